/*
 * Checks that a GeoPrimState turns its fields into device render states and that it can be filled
 * from text. Most tests fill a state object, call Apply on a recording device, then read a render
 * state back or count the logged calls. Apply passes through a cache that drops values the device
 * already holds, so a result depends on what was applied earlier and on where the log was cleared.
 * The PrimStateText tests need no device; they parse names and calls and read the errors through a
 * print hook that fills a global list.
 */
#include "vorn/gfx/primstate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vorn/gfx/caps.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/symbols.h"
#include "vorn/gfx/tar.h"
#include "vorn/gfx/tests/recording_target.h"

namespace {

std::vector<std::string> g_messages;
void Collect(int, const char* text) { g_messages.emplace_back(text); }

class PrimStateTest : public RecordingTargetTest {
 protected:
  // The caches are reset by free functions, apart from the context, so a value left by an earlier
  // test could count as already set and the new device would miss it. The hook goes in last, so
  // start-up messages are not collected.
  void SetUp() override {
    RecordingTargetTest::SetUp();
    VORN::ResetPrimStateCache();
    VORN::ResetTextureStageCache();
    g_messages.clear();
    VORN::SetPrintHook(Collect);
  }
  void TearDown() override {
    VORN::SetPrintHook(nullptr);
    RecordingTargetTest::TearDown();
  }
  uint32_t State(uint32_t state) const {
    uint32_t v = 0;
    device_->GetRenderState(state, &v);
    return v;
  }
  uint32_t StateCalls() const { return rec_->Count(gpu::Call::kSetRenderState); }
  // Builds a state from a semicolon-separated list of items through the runtime constructor.
  // Without `keep`, both output words land in the same local and are dropped. The caller owns the
  // result and hands it to RuntimeAllocGeoPrimStateDestructor.
  VORN::GeoPrimState* Construct(const char* text, uint32_t* keep = nullptr) {
    uint32_t unused = 0;
    return static_cast<VORN::GeoPrimState*>(
        Constructors::RuntimeAllocGeoPrimStateConstructor(text, nullptr, &unused, keep ? keep : &unused, ""));
  }
};

TEST_F(PrimStateTest, ApplyingTheSameStateTwiceSetsNothingTheSecondTime) {
  VORN::GeoPrimState state;
  state.SetAlphaBlendMode(VORN::ABM_ADD);
  state.SetCullEnable(true);
  state.SetNumPatchSegments(2.5f);
  state.SetTransparencyMethod(1);
  rec_->ClearLog();
  state.Apply();
  EXPECT_GT(StateCalls(), 0u);
  EXPECT_EQ(State(gpu::RS_SRCBLEND), 5u);
  EXPECT_EQ(State(gpu::RS_DESTBLEND), 2u);
  EXPECT_EQ(State(gpu::RS_ALPHABLENDENABLE), 1u);
  // The state takes the float's bits: 2.5 is 1.25 times 2, so exponent 128 and fraction 0.25 give
  // 0x40200000.
  EXPECT_EQ(State(164), 0x40200000u);  // 2.5
  rec_->ClearLog();
  state.Apply();
  EXPECT_EQ(StateCalls(), 0u);
  EXPECT_EQ(VORN::GetPrimitiveType(), 4u);

  // Any word in the segment count (an effect may write one) is sent as it
  // is, and only when it changes.
  for (uint32_t bits : {0x7F800000u, 0x7FC00000u, 0x68C20000u, 0xE8C20000u}) {
    // The words are infinity, a quiet NaN and a huge number with either sign. A NaN differs from
    // itself as a float, so the second Apply can stay silent only if the cache compares bits.
    float f;
    std::memcpy(&f, &bits, sizeof f);
    state.SetNumPatchSegments(f);
    state.Apply();
    EXPECT_EQ(State(164), bits);
    rec_->ClearLog();
    state.Apply();
    EXPECT_EQ(StateCalls(), 0u);
  }
  state.SetNumPatchSegments(2.5f);

  // After a cache reset everything is set again.
  VORN::ResetPrimStateCache();
  rec_->ClearLog();
  state.Apply();
  EXPECT_GT(StateCalls(), 10u);
}

TEST_F(PrimStateTest, ZWriteMinusOneRestoresTheTargetsOwnSetting) {
  target_->SetZWriteEnable(1);
  VORN::GeoPrimState off;
  off.SetZWriteEnable(0);
  VORN::GeoPrimState own;  // -1
  // Applying `off` first puts 0 on the device, so the 1 that follows must come from the target and
  // is no leftover.
  off.Apply();
  EXPECT_EQ(State(gpu::RS_ZWRITEENABLE), 0u);
  own.Apply();
  EXPECT_EQ(State(gpu::RS_ZWRITEENABLE), 1u);
  // The cache compares the resolved value: the device already holds the target's 1, so -1 sends
  // nothing.
  rec_->ClearLog();
  own.Apply();
  EXPECT_EQ(StateCalls(), 0u);
}

TEST_F(PrimStateTest, BlendOperationNeedsTheCapabilityUnlessSetWithTheFactors) {
  ASSERT_NE(VORN::gCurrentCaps, nullptr);
  // Without this bit an operation given on its own is dropped and the field keeps 1. The bit is
  // cleared before Construct because the text is read there, not in Apply.
  VORN::gCurrentCaps->caps.primitiveMiscCaps &= ~gpu::PMISCCAPS_BLENDOP;
  VORN::GeoPrimState* a = Construct("PCEXTOBJ_SetBlendOperation=VORN::PCBO_MAX");
  EXPECT_EQ(a->blendOperation, 1);
  // The three-value form stores its operation, 3, without asking for the capability. Had the
  // second item been read, the two factors would be equal instead of 9 and 6.
  VORN::GeoPrimState* b = Construct(
      "PCEXTOBJ_SetAlphaBlend=VORN::PCBF_DESTCOLOR,VORN::PCBF_INVSRCALPHA,VORN::PCBO_REVSUBTRACT;"
      "PCEXTOBJ_SetAlphaBlend=VORN::PCBF_ONE,VORN::PCBF_ONE");  // two values: ignored
  EXPECT_EQ(b->sourceBlend, 9);
  EXPECT_EQ(b->destinationBlend, 6);
  EXPECT_EQ(b->blendOperation, 3);
  VORN::gCurrentCaps->caps.primitiveMiscCaps |= gpu::PMISCCAPS_BLENDOP;
  VORN::GeoPrimState* c = Construct("PCEXTOBJ_SetBlendOperation=VORN::PCBO_MAX");
  EXPECT_EQ(c->blendOperation, 5);
  EXPECT_TRUE(g_messages.empty());
  for (auto* s : {a, b, c}) Constructors::RuntimeAllocGeoPrimStateDestructor(s, 0);
}

TEST_F(PrimStateTest, RuntimeConstructorReadsEveryItemKind) {
  uint32_t keep = 0;
  // Items apply in order, so the bad fill mode stands after the good one to show that it replaces
  // the value rather than being skipped.
  VORN::GeoPrimState* s = Construct(
      "UID;SetPrimitiveType=VORN::PT_LINESTRIP;SetCullEnable=true;PCEXTOBJ_SetCullDirection=VORN::PCCD_CW;"
      "PCEXTOBJ_SetFillMode=VORN::PCFM_WIREFRAME;PCEXTOBJ_SetNumPatchSegments=3.5;"
      "PCEXTOBJ_SetZWritesEnable=true;SetAlphaCompareValue=200;PCEXTOBJ_SetFillMode=VORN::PCFM_DOTS",
      &keep);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(keep, 1u);
  EXPECT_EQ(s->primitiveType, 3);
  EXPECT_EQ(s->cullEnable, 1);
  EXPECT_EQ(s->cullDirection, 0);
  EXPECT_EQ(s->fillMode, 0);  // the unknown value after the good one
  EXPECT_EQ(s->patchSegments, 3.5f);
  EXPECT_EQ(s->zWrite, 1);
  EXPECT_EQ(s->alphaCompareValue, 200);
  EXPECT_EQ(s->depthTest, 4);  // untouched defaults
  EXPECT_EQ(s->alphaTestMethod, 5);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "INTERNAL ERROR: Invalid GeoPrimState value VORN::PCFM_DOTS\n");
  Constructors::RuntimeAllocGeoPrimStateDestructor(s, 0);
}

TEST_F(PrimStateTest, AlphaBlendPresetsAndCustomFactors) {
  struct Row {
    int32_t mode;
    int32_t source, destination, op;
    bool result;
  };
  // The last two rows have no preset: ABM_CUSTOM and the unknown 42 return false and leave the
  // factors, yet the mode itself is stored.
  const Row rows[] = {{VORN::ABM_OFF, 2, 1, 1, true},      {VORN::ABM_BLEND, 5, 6, 1, true},
                      {VORN::ABM_ADD, 5, 2, 1, true},      {VORN::ABM_ATTENUATE, 5, 1, 1, true},
                      {VORN::ABM_MODULATE, 9, 1, 1, true}, {VORN::ABM_SUBTRACT, 2, 2, 3, true},
                      {VORN::ABM_CUSTOM, 7, 8, 4, false},  {42, 7, 8, 4, false}};
  for (const Row& r : rows) {
    VORN::GeoPrimState s;
    // No preset uses 7, 8 and 4, so a row that still has them shows that SetAlphaBlendMode left
    // the factors alone.
    EXPECT_TRUE(s.SetCustomBlend(7, 8, 4));
    EXPECT_EQ(s.SetAlphaBlendMode(r.mode), r.result) << r.mode;
    EXPECT_EQ(s.alphaBlendMode, r.mode);
    EXPECT_EQ(s.sourceBlend, r.source) << r.mode;
    EXPECT_EQ(s.destinationBlend, r.destination) << r.mode;
    EXPECT_EQ(s.blendOperation, r.op) << r.mode;
  }
  VORN::GeoPrimState a, b;
  a.SetCustomBlend(3, 4, 2);
  a.SetZWriteEnable(0);
  b.CopyFrom(a);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST_F(PrimStateTest, CullAndShadingBecomeTheirDeviceStates) {
  struct Cull {
    bool enable;
    int32_t direction;
    uint32_t mode;
  };
  // 2 and 3 (the enumerators' values) mean clockwise and counter-clockwise.
  const Cull culls[] = {{false, 0, 1}, {false, 3, 1}, {true, 0, 2}, {true, 1, 3}, {true, 2, 2}, {true, 3, 3}};
  // With culling off the mode is 1 whatever the direction. With it on, 0 and 2 both give 2, and 1
  // and 3 both give 3, because the text constructor stores PCCD_CW as 0 while CD_CLOCKWISE is 2.
  for (const Cull& c : culls) {
    VORN::GeoPrimState s;
    s.SetCullEnable(c.enable);
    s.SetCullDirection(c.direction);
    s.Apply();
    EXPECT_EQ(State(gpu::RS_CULLMODE), c.mode) << c.enable << c.direction;
  }
  struct Shade {
    int32_t shading;
    uint32_t mode, specular;
  };
  const Shade shades[] = {{0, 1, 0}, {1, 2, 0}, {2, 2, 1}};
  for (const Shade& sh : shades) {
    VORN::GeoPrimState s;
    s.SetShading(sh.shading);
    s.Apply();
    EXPECT_EQ(State(gpu::RS_SHADEMODE), sh.mode) << sh.shading;
    EXPECT_EQ(State(gpu::RS_SPECULARENABLE), sh.specular) << sh.shading;
  }
  VORN::GeoPrimState odd;
  odd.SetShading(7);
  rec_->ClearLog();
  // Apart from the shading, this state equals the one applied last in the loop, so the cache
  // already holds the rest and a call could come only from the 7.
  odd.Apply();
  EXPECT_EQ(StateCalls(), 0u);  // other values set nothing
}

TEST_F(PrimStateTest, TexturingOffUnbindsEveryBoundStage) {
  VORN::TAR* tar = VORN::TAR::CreateFromShape(nullptr);
  tar->SetStage(3);
  tar->Apply();
  ASSERT_NE(VORN::CachedStageTexture(3), nullptr);
  VORN::GeoPrimState s;
  s.SetTextureEnable(false);
  rec_->ClearLog();
  s.Apply();
  // The single call is for stage 3; stages with nothing bound are skipped.
  EXPECT_EQ(rec_->Count(gpu::Call::kSetTexture), 1u);
  gpu::Texture* bound = nullptr;
  device_->GetTexture(3, &bound);
  EXPECT_EQ(bound, nullptr);
  tar->Release();
  // Release does not free the object itself; its block goes back here, and Free is told the size.
  VORN::Free(tar, sizeof(VORN::TAR));
}

// Names of different families share numbers: PT_LINELIST, S_SPECULAR and ABM_ADD are all 2. The
// caller has to know which field a value is for.
TEST(PrimStateText, ParseEnumKnowsEveryName) {
  struct Row {
    const char* text;
    int32_t value;
  };
  const Row rows[] = {
      {"VORN::PT_POINTLIST", 1},    {"VORN::PT_LINELIST", 2},        {"VORN::PT_LINESTRIP", 3},
      {"VORN::PT_TRIANGLELIST", 4}, {"VORN::PT_TRIANGLESTRIP", 5},   {"VORN::PT_TRIANGLEFAN", 6},
      {"VORN::PT_LINELOOP", -1},    {"VORN::PT_QUADLIST", -1},       {"VORN::PT_QUADSTRIP", -1},
      {"VORN::PT_POLYGON", -1},     {"VORN::PT_SPRITE", -1},         {"VORN::S_FLAT", 0},
      {"VORN::S_GOURAUD", 1},       {"VORN::S_SPECULAR", 2},         {"VORN::ABM_OFF", 0},
      {"VORN::ABM_BLEND", 1},       {"VORN::ABM_ADD", 2},            {"VORN::ABM_ATTENUATE", 3},
      {"VORN::ABM_MODULATE", 4},    {"VORN::ABM_SUBTRACT", 5},       {"VORN::ABM_CUSTOM", 6},
      {"VORN::ATM_NEVER", 1},       {"VORN::ATM_LESS", 2},           {"VORN::ATM_EQUAL", 3},
      {"VORN::ATM_LEQUAL", 4},      {"VORN::ATM_GREATER", 5},        {"VORN::ATM_NOTEQUAL", 6},
      {"VORN::ATM_GEQUAL", 7},      {"VORN::ATM_ALWAYS", 8},         {"VORN::TM_OPAQUE", 0},
      {"VORN::TM_ALPHA", 1},        {"VORN::TM_CHROMAKEY", 2},       {"VORN::DTM_NEVER", 1},
      {"VORN::DTM_LESS", 2},        {"VORN::DTM_EQUAL", 3},          {"VORN::DTM_LEQUAL", 4},
      {"VORN::DTM_GREATER", 5},     {"VORN::DTM_NOTEQUAL", 6},       {"VORN::DTM_GEQUAL", 7},
      {"VORN::DTM_ALWAYS", 8},      {"VORN::TCT_STQ", 0},            {"VORN::TCT_UV", 1},
      {"VORN::CD_CLOCKWISE", 2},    {"VORN::CD_COUNTERCLOCKWISE", 3}, {"VORN::DBT_NONE", 0},
      {"VORN::DBT_Z", 1},           {"VORN::DBT_W", 2},
  };
  g_messages.clear();
  VORN::SetPrintHook(Collect);
  for (const Row& r : rows) EXPECT_EQ(VORN::GeoPrimState::ParseEnum(r.text), r.value) << r.text;
  EXPECT_TRUE(g_messages.empty());  // the platform's missing primitives too

  // Whole names only; unknown names and prefixes give 0 with the message.
  for (const char* bad : {"VORN::PT_HEXAGONLIST", "VORN::PT_TRIANGLELISTS", "VORN::ATM_", "VORN::XYZ", "ALWAYS", ""}) {
    g_messages.clear();
    // 0 is also the proper value of S_FLAT and ABM_OFF, so only the message tells a failed parse
    // from a good one.
    EXPECT_EQ(VORN::GeoPrimState::ParseEnum(bad), 0) << bad;
    ASSERT_EQ(g_messages.size(), 1u) << bad;
    EXPECT_EQ(g_messages[0], "INTERNAL ERROR: Invalid GeoPrimState function parameter '" + std::string(bad) + "'\n");
  }
  VORN::SetPrintHook(nullptr);
}

TEST(PrimStateText, TextCallsSetTheirWordsAndIgnoreOtherShapes) {
  auto call = [](VORN::GeoPrimState* s, const char* name, std::vector<const char*> args) {
    VORN::GeoPrimState::ApplyTextCall(s, VORN::TextCall{name, static_cast<uint32_t>(args.size()), args.data()});
  };
  VORN::GeoPrimState s;
  s.SetCullEnable(true);
  call(&s, "SetCullEnable", {"TRUE"});
  EXPECT_EQ(s.cullEnable, 0);  // only "true" is true
  call(&s, "SetCullEnable", {"true"});
  EXPECT_EQ(s.cullEnable, 1);
  call(&s, "SetAlphaCompareValue", {"128"});
  EXPECT_EQ(s.alphaCompareValue, 128);
  // 1 is the default; taking either argument would have given 0 or 2.
  call(&s, "SetShading", {"VORN::S_FLAT", "VORN::S_SPECULAR"});  // two arguments: ignored
  EXPECT_EQ(s.shading, 1);
  // An empty vector gives a count of 0 and its data pointer may be null, so the count has to be
  // checked before an argument is read.
  call(&s, "SetShading", {});
  EXPECT_EQ(s.shading, 1);
  call(&s, "SetShading", {"VORN::S_SPECULAR"});
  EXPECT_EQ(s.shading, 2);
  call(&s, "SetPrimitiveType", {"VORN::PT_TRIANGLEFAN"});
  call(&s, "SetTextureEnable", {"false"});
  call(&s, "SetDepthTestMethod", {"VORN::DTM_GEQUAL"});
  call(&s, "SetTransparencyMethod", {"VORN::TM_ALPHA"});
  call(&s, "SetAlphaBlendMode", {"VORN::ABM_BLEND"});
  call(&s, "SetAlphaTestEnable", {"no"});
  call(&s, "SetAlphaTestMethod", {"VORN::ATM_ALWAYS"});
  // This call, the next one and the unknown name have no check of their own; they must only return
  // and leave the fields checked below alone.
  call(&s, "SetChromaColour", {"0xff00ff"});
  call(&s, "SetTextureCoordType", {"VORN::TCT_UV"});
  call(&s, "SetUnknownThing", {"1"});
  EXPECT_EQ(s.primitiveType, 6);
  EXPECT_EQ(s.textureEnable, 0);
  EXPECT_EQ(s.depthTest, 7);
  EXPECT_EQ(s.transparency, 1);
  EXPECT_EQ(s.alphaBlendMode, 1);
  EXPECT_EQ(s.alphaTestEnable, 0);
  EXPECT_EQ(s.alphaTestMethod, 8);
}

}  // namespace

namespace {

// The fixture's Init has done the registering. TAR is in both tables with a different function in
// each, so a lookup has to use the right table.
TEST_F(PrimStateTest, ContextInitRegistersTheConstructorTypes) {
  EXPECT_EQ(VORN::gConstructorTypes.FindConstructor("VORN::TAR"),
            VORN::FunctionAddress(Constructors::TARConstructor));
  EXPECT_EQ(VORN::gConstructorTypes.FindDestructor("VORN::TAR"), VORN::FunctionAddress(Constructors::TARDestructor));
  EXPECT_EQ(VORN::gRuntimeAllocTypes.FindConstructor("VORN::TAR"),
            VORN::FunctionAddress(Constructors::RuntimeAllocTARConstructor));
  EXPECT_EQ(VORN::gRuntimeAllocTypes.FindConstructor("VORN::GeoPrimState"),
            VORN::FunctionAddress(Constructors::RuntimeAllocGeoPrimStateConstructor));
  EXPECT_EQ(VORN::gRuntimeAllocTypes.FindDestructor("VORN::GeoPrimState"),
            VORN::FunctionAddress(Constructors::RuntimeAllocGeoPrimStateDestructor));
}

}  // namespace
