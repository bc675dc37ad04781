// The fixed-function pipeline without GL: what goes into a program's key,
// the program cache's eviction, and validation of the stage chain and of
// bound shader programs on the recording device.
#include <gtest/gtest.h>

#include <functional>

#include "os/gpu/device.h"
#include "os/gpu/ffp/cache.h"
#include "os/gpu/ffp/key.h"

namespace {

using namespace gpu;

// These tests check three layers that need no GL context: which device states alter a program key,
// which slot the cache gives up when it is full, and which stage and shader setups ValidateDevice
// accepts. The key and cache tests fill a States snapshot, change a few entries and turn it into a
// key by BuildKey, so they compare plain values without a device. The validation tests drive a
// recording device made with the parameters below. State set by one step there stays in force for
// the next, so the order of the steps matters.
gpu::PresentParameters Windowed() {
  return gpu::PresentParameters{32, 32, FMT_X8R8G8B8, 1, 0, SWAPEFFECT_DISCARD, nullptr, 1, 1, FMT_D24S8, 0, 0, 0};
}

// Device defaults for the states the key reads.
struct States {
  // Both arrays start at zero, so a state the constructor does not name goes into the key as 0.
  // Fog, alpha test and normalised normals are therefore off until a case sets them.
  uint32_t rs[RENDER_STATE_COUNT] = {};
  uint32_t st[STAGE_COUNT][STAGE_STATE_COUNT] = {};
  VertexLayout layout;
  States() {
    rs[RS_LIGHTING] = 1, rs[RS_COLORVERTEX] = 1, rs[RS_LOCALVIEWER] = 1;
    rs[RS_DIFFUSEMATERIALSOURCE] = 1, rs[RS_SPECULARMATERIALSOURCE] = 2, rs[RS_SHADEMODE] = 2;
    for (uint32_t s = 0; s < STAGE_COUNT; ++s) {
      // Only stage 0 starts active. Colour operation 1 disables a stage and ends the chain, so
      // stage 2 cannot matter while stage 1 keeps this default.
      st[s][TSS_COLOROP] = s == 0 ? 4 : 1;
      st[s][TSS_ALPHAOP] = s == 0 ? 2 : 1;
      // Code 2 in the first arguments makes stage 0 read its texture; the cases that want a stage
      // sampling nothing must replace both the colour and the alpha one.
      st[s][TSS_COLORARG1] = st[s][TSS_ALPHAARG1] = 2;
      st[s][TSS_COLORARG2] = st[s][TSS_ALPHAARG2] = 1;
      st[s][TSS_COLORARG0] = st[s][TSS_ALPHAARG0] = st[s][TSS_RESULTARG] = 1;
      st[s][TSS_TEXCOORDINDEX] = s;
    }
    // Every snapshot has the same vertex format, so two keys can differ only by the states or by
    // the textured argument.
    LayoutFromFvf(FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | 0x200, &layout);
  }
  // The inputs point into this object, which must stay alive while BuildKey runs. With textured at
  // 1, stage 0 has a texture bound; with 0, no stage has.
  ffp::Key Key(uint8_t textured = 1) const {
    ffp::KeyInputs in{};
    in.renderStates = rs;
    in.stageStates = st;
    in.layout = &layout;
    in.texturedStages = textured;
    ffp::Key k;
    ffp::BuildKey(in, &k);
    return k;
  }
};

// Each case applies its change to a fresh default snapshot and compares the result with the
// default key. A false entry guards against making a second program for a value that does not
// shape it; a true entry guards against two different programs sharing one key.
TEST(FfpKeyTest, OnlyStatesThatShapeTheProgramChangeTheKey) {
  const States base;
  const ffp::Key k0 = base.Key();
  struct Case {
    const char* name;
    std::function<void(States*)> change;
    bool changes;
  };
  // An entry may set several states at once, and one of them is enough to make it true. The
  // SELECTARG1 entry, for example, moves the colour operation from 4 to 2 along with the second
  // argument.
  const Case kCases[] = {
      {"alpha reference (a uniform)", [](States* s) { s->rs[RS_ALPHAREF] = 0x40; }, false},
      {"fog colour and distances", [](States* s) { s->rs[RS_FOGCOLOR] = 1, s->rs[RS_FOGEND] = 7; }, false},
      {"fog mode while fog is off", [](States* s) { s->rs[RS_FOGTABLEMODE] = 3; }, false},
      {"a stage past the first DISABLE", [](States* s) { s->st[2][TSS_COLOROP] = 7; }, false},
      {"arg2 of SELECTARG1", [](States* s) { s->st[0][TSS_COLOROP] = 2, s->st[0][TSS_COLORARG2] = 3; }, true},
      {"coordinates of a stage sampling nothing",
       [](States* s) { s->st[0][TSS_COLORARG1] = 0, s->st[0][TSS_ALPHAARG1] = 0, s->st[0][TSS_TEXCOORDINDEX] = 1; },
       true},
      {"light ambient (a uniform)", [](States* s) { s->rs[RS_AMBIENT] = 0x202020; }, false},
      {"colour operation", [](States* s) { s->st[0][TSS_COLOROP] = 5; }, true},
      {"argument modifier", [](States* s) { s->st[0][TSS_COLORARG1] = 0x12; }, true},
      {"result to TEMP", [](States* s) { s->st[0][TSS_RESULTARG] = 5; }, true},
      {"second stage enabled", [](States* s) { s->st[1][TSS_COLOROP] = 2; }, true},
      {"table fog", [](States* s) { s->rs[RS_FOGENABLE] = 1, s->rs[RS_FOGTABLEMODE] = 3; }, true},
      {"flat shading", [](States* s) { s->rs[RS_SHADEMODE] = 1; }, true},
      {"alpha test", [](States* s) { s->rs[RS_ALPHATESTENABLE] = 1, s->rs[RS_ALPHAFUNC] = 7; }, true},
      {"texture transform", [](States* s) { s->st[0][TSS_TEXTURETRANSFORMFLAGS] = 2; }, true},
      {"generated coordinates", [](States* s) { s->st[0][TSS_TEXCOORDINDEX] = TCI_CAMERASPACENORMAL; }, true},
      {"normalised normals", [](States* s) { s->rs[RS_NORMALIZENORMALS] = 1; }, true},
  };
  for (const Case& c : kCases) {
    States s;
    c.change(&s);
    ffp::Key k = s.Key();
    EXPECT_EQ(!ffp::SameKey(k, k0), c.changes) << c.name;
    // Equal keys must hash alike. Different keys could collide in principle, so the true cases
    // hold for these particular keys and could need another value if the hash function changes.
    EXPECT_EQ(ffp::HashKey(k) != ffp::HashKey(k0), c.changes) << c.name;
  }
  // "Coordinates of a stage sampling nothing" changed the key only through
  // its arguments: the coordinate index itself is left out.
  States a, b;
  // Both arguments have to leave the texture. If one still read it, the stage would sample and
  // index 3 in b would count against index 0 in a.
  for (States* s : {&a, &b}) s->st[0][TSS_COLORARG1] = 0, s->st[0][TSS_ALPHAARG1] = 0;
  b.st[0][TSS_TEXCOORDINDEX] = 3;
  EXPECT_TRUE(ffp::SameKey(a.Key(), b.Key()));
  // A bound texture matters only to a stage that samples.
  EXPECT_FALSE(ffp::SameKey(base.Key(1), base.Key(0)));
  EXPECT_TRUE(ffp::SameKey(a.Key(1), a.Key(0)));
}

// A hit in Find counts as a use, so the order of the lookups is part of the test: looking up key 1
// before the extra insert would make key 2 the one to go.
TEST(FfpCacheTest, TheLeastRecentlyUsedKeyMakesRoom) {
  ffp::ProgramCache cache;
  // Spreads i over two six-bit arguments, so i = 70 gives colour argument 6 and alpha argument 1.
  // The pairs repeat after 4096 values, so kCapacity must stay below that for the extra key to be
  // new.
  auto key = [](int i) {
    States s;
    s.rs[RS_AMBIENT] = 0;
    // Operation 2 selects the first argument, so the varied value is one the program uses. The
    // alpha operation is already 2 by default.
    s.st[0][TSS_COLOROP] = 2;
    s.st[0][TSS_COLORARG1] = static_cast<uint32_t>(i & 0x3F);  // 64 argument codes
    s.st[0][TSS_ALPHAARG1] = static_cast<uint32_t>((i >> 6) & 0x3F);
    return s.Key();
  };
  bool evicted = false;
  for (int i = 0; i < ffp::ProgramCache::kCapacity; ++i) {
    ffp::Key k = key(i);
    // The miss also proves that key i differs from every key inserted before it.
    ASSERT_EQ(cache.Find(k, ffp::HashKey(k)), -1) << i;
    // Free slots are handed out in order, which puts key i in slot i. The slot numbers expected
    // further down rest on this.
    ASSERT_EQ(cache.Insert(k, ffp::HashKey(k), &evicted), i);
    ASSERT_FALSE(evicted);
  }
  // Key 0 is used again; key 1 is now the least recently used.
  ffp::Key k0 = key(0), k1 = key(1), extra = key(ffp::ProgramCache::kCapacity);
  EXPECT_EQ(cache.Find(k0, ffp::HashKey(k0)), 0);
  // No slot is free, so the new key takes over slot 1 from key 1 and the size stays at kCapacity.
  int slot = cache.Insert(extra, ffp::HashKey(extra), &evicted);
  EXPECT_TRUE(evicted);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(cache.Size(), ffp::ProgramCache::kCapacity);
  EXPECT_EQ(cache.Find(k1, ffp::HashKey(k1)), -1);
  EXPECT_EQ(cache.Find(k0, ffp::HashKey(k0)), 0);
  EXPECT_EQ(cache.Find(extra, ffp::HashKey(extra)), 1);
  EXPECT_EQ(cache.Evictions(), 1u);
}

class FfpValidateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter_ = Adapter::CreateRecording(SDK_VERSION, DefaultFacts());
    PresentParameters pp = Windowed();
    ASSERT_EQ(adapter_->CreateDevice(0, DEVTYPE_HAL, nullptr, CREATE_MIXED_VERTEXPROCESSING, &pp, &device_), OK);
  }
  // The null check covers a SetUp that failed in CreateDevice, since TearDown still runs then. The
  // device is released before the adapter that made it.
  void TearDown() override {
    if (device_) device_->Release();
    adapter_->Release();
  }
  Result Validate() {
    // Neither outcome expects 99, so the check shows that the call writes the count on failure as
    // well as on success.
    uint32_t passes = 99;
    Result r = device_->ValidateDevice(&passes);
    EXPECT_EQ(passes, Failed(r) ? 0u : 1u);
    return r;
  }
  Adapter* adapter_ = nullptr;
  Device* device_ = nullptr;
};

TEST_F(FfpValidateTest, EveryEmulatedOperationPassesAndTheCapsSayWhich) {
  Caps caps;
  ASSERT_EQ(device_->GetDeviceCaps(&caps), OK);
  EXPECT_EQ(caps.primitiveMiscCaps & (PMISCCAPS_TSSARGTEMP | PMISCCAPS_BLENDOP), PMISCCAPS_TSSARGTEMP | PMISCCAPS_BLENDOP);
  EXPECT_EQ(caps.maxTextureBlendStages, 8u);
  EXPECT_EQ(caps.maxSimultaneousTextures, 8u);
  // The mask includes DEVCAPS_PUREDEVICE but the expected value does not, so that bit must be
  // clear while the other two are set.
  EXPECT_EQ(caps.devCaps & (DEVCAPS_HWRASTERIZATION | DEVCAPS_HWTRANSFORMANDLIGHT | DEVCAPS_PUREDEVICE),
            DEVCAPS_HWRASTERIZATION | DEVCAPS_HWTRANSFORMANDLIGHT);
  for (uint32_t op = 1; op <= 26; ++op) {
    bool emulated = op != 17 && op != 22 && op != 23;
    // Operation op is reported in bit op - 1, so operation 17 is bit 16.
    EXPECT_EQ((caps.textureOpCaps >> (op - 1)) & 1, emulated ? 1u : 0u) << op;
    for (uint32_t stage : {0u, 7u}) {
      // The stages before the tested one need a working operation, because a disabled stage would
      // end the chain before stage 7 was reached.
      for (uint32_t s = 0; s <= stage; ++s) {
        device_->SetTextureStageState(s, TSS_COLOROP, s == stage ? op : TOP_SELECTARG1);
        device_->SetTextureStageState(s, TSS_ALPHAOP, TOP_SELECTARG1);
      }
      Result want = emulated ? OK : ERR_UNSUPPORTEDCOLOROPERATION;
      EXPECT_EQ(Validate(), op == 1 ? OK : want) << "op " << op << " at stage " << stage;
      // A refused colour operation left here would fail the stage by itself and hide the verdict
      // on the alpha operation.
      device_->SetTextureStageState(stage, TSS_COLOROP, TOP_SELECTARG1);
      device_->SetTextureStageState(stage, TSS_ALPHAOP, op);
      EXPECT_EQ(Validate(), emulated ? OK : ERR_UNSUPPORTEDALPHAOPERATION) << "alpha op " << op;
    }
    // Shortens the chain to stage 0 for the next operation. Otherwise alpha operation 17, left at
    // stage 7, would make operation 18 fail at stage 0. Stage 0 itself was put back by the pass
    // for stage 7.
    for (uint32_t s = 1; s < STAGE_COUNT; ++s) device_->SetTextureStageState(s, TSS_COLOROP, TOP_DISABLE);
  }
}

TEST_F(FfpValidateTest, UnknownArgumentsAndShaderProgramsFail) {
  device_->SetTextureStageState(0, TSS_COLORARG1, 6);  // no such argument
  EXPECT_EQ(Validate(), ERR_UNSUPPORTEDCOLORARG);
  device_->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE | 0x30);  // both modifiers
  EXPECT_EQ(Validate(), OK);
  // The low bits hold a valid argument code, 0, but 0x40 lies above the modifier bits 0x30 and
  // makes the whole value unknown.
  device_->SetTextureStageState(0, TSS_ALPHAARG1, 0x40);
  EXPECT_EQ(Validate(), ERR_UNSUPPORTEDALPHAARG);
  device_->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
  // A bump map past a DISABLE stage is never reached.
  device_->SetTextureStageState(2, TSS_COLOROP, 22);
  EXPECT_EQ(Validate(), OK);

  // A declaration alone runs; one with function tokens cannot.
  const uint32_t decl[] = {(1u << 29), (2u << 29) | (2u << 16), 0xFFFFFFFFu};
  // The same two tokens later serve as the pixel shader's function. They only have to be accepted
  // at creation, as nothing is drawn here.
  const uint32_t function[] = {0xFFFE0101u, 0x0000FFFFu};
  uint32_t plain = 0, program = 0;
  ASSERT_EQ(device_->CreateVertexShader(decl, 3, nullptr, &plain, 0), OK);
  ASSERT_EQ(device_->CreateVertexShader(decl, 3, function, &program, 0), OK);
  ASSERT_EQ(device_->SetVertexShader(plain), OK);
  EXPECT_EQ(Validate(), OK);
  // Creating a shader with a function succeeds; the refusal comes from validation once it is
  // bound.
  ASSERT_EQ(device_->SetVertexShader(program), OK);
  EXPECT_TRUE(Failed(Validate()));
  // An FVF code in place of a handle takes the program out of use, so the pixel shader check
  // starts from a state that passes.
  ASSERT_EQ(device_->SetVertexShader(FVF_XYZ), OK);
  EXPECT_EQ(Validate(), OK);
  uint32_t pixel = 0;
  ASSERT_EQ(device_->CreatePixelShader(function, 2, &pixel), OK);
  ASSERT_EQ(device_->SetPixelShader(pixel), OK);
  EXPECT_TRUE(Failed(Validate()));
  ASSERT_EQ(device_->SetPixelShader(0), OK);
  EXPECT_EQ(Validate(), OK);
  device_->DeletePixelShader(pixel);
  device_->DeleteVertexShader(plain);
  device_->DeleteVertexShader(program);
}

}  // namespace
