/*
 * Builds effect descriptions word by word, creates effects from them on a recording device, and
 * checks which techniques prove valid and which one each slot selects. Validation happens inside
 * Create, so a test first sets the device's answers or edits the capability record and only then
 * builds. A valid technique is applied through the current slot, GetPassCount and SetPass, and the
 * results are read back from the device and the state caches. Messages from the library are
 * collected through a print hook. Malformed descriptions must be refused before anything reaches
 * the device.
 */
#include "vorn/gfx/effect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/gfx/caps.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/shaders.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tar.h"
#include "vorn/gfx/tests/recording_target.h"
#include "vorn/testing/effect_builder.h"

namespace {

using VORN::ETTObject;
using VORN::TextureStageBlock;
using VORN::testing::EffectBuilder;

// Global, because the print hook is a plain function; emptied in SetUp for each test.
std::vector<std::string> g_messages;
void Capture(int, const char* text) { g_messages.emplace_back(text); }

// Position from stream 0, then the end token.
const std::vector<uint32_t> kDeclaration = {0x20000000u, 0x40020000u, 0xFFFFFFFFu};
// A version word for vertex shader 1.1 and the end token, with no instructions between. Validation
// needs no more than that.
const std::vector<uint32_t> kVertexShader11 = {0xFFFE0101u, 0x0000FFFFu};
const std::vector<uint32_t> kPixelShader11 = {0xFFFF0101u, 0x0000FFFFu};
// Version 1.4, above the 1.1 that AdjustFacts grants the card.
const std::vector<uint32_t> kPixelShader14 = {0xFFFF0104u, 0x0000FFFFu};
constexpr uint32_t kFvf = 0x142;

TextureStageBlock DefaultBlock() {
  TextureStageBlock b;
  b.SetDefaults();
  return b;
}

// A fixed-function pass: format, no pixel shader, the default stages.
EffectBuilder& FixedPass(EffectBuilder& e) {
  // Returns the builder, so that further calls can be chained to the pass.
  return e.Pass().FixedFunction(kFvf).PixelShader({}).StageBlock(DefaultBlock());
}

class EffectTest : public RecordingTargetTest {
 protected:
  // Both shader versions are fixed at 1.1, so the tests can build shaders on either side of the
  // limit.
  void AdjustFacts(gpu::AdapterFacts* facts) override {
    facts->caps.vertexShaderVersion = 0xFFFE0101u;
    facts->caps.pixelShaderVersion = 0xFFFF0101u;
  }
  void SetUp() override {
    RecordingTargetTest::SetUp();
    // After the base SetUp and before the hook, so that the count of messages begins with the
    // test.
    g_messages.clear();
    VORN::SetPrintHook(&Capture);
  }
  void TearDown() override {
    // The hook goes first, so nothing printed while the target is taken down is collected.
    VORN::SetPrintHook(nullptr);
    RecordingTargetTest::TearDown();
  }

  // Builds the effect; the test owns it.
  ETTObject* Build(const EffectBuilder& e) {
    // Kept in a member, so the words stay in place after Create returns, until the next Build
    // replaces them.
    words_ = e.Words();
    EXPECT_FALSE(words_.empty());
    return ETTObject::Create(words_.data(), static_cast<uint32_t>(words_.size()));
  }
  // Changes the capability record and has the next effect copy it again.
  VORN::CapabilityRecord* Caps() {
    // Forgets the copy before handing out the record; otherwise the next effect would be checked
    // against old values. The pointer leads to the library's own record, so an edit lasts until
    // the test undoes it.
    VORN::ForgetEffectCaps();
    return VORN::GetDeviceCaps();
  }

  std::vector<uint32_t> words_;
};

// The shader technique comes first and the fixed-function one second, so the selected index tells
// which of them passed. An effect with no valid technique is still created; it merely selects -1.
TEST_F(EffectTest, TheFirstTechniqueTheDeviceValidatesIsSelected) {
  struct Case {
    bool runsShaders;
    gpu::Result answer;
    uint32_t passes;
    int32_t selected;
  };
  const Case cases[] = {
      {true, gpu::OK, 1, 0},       // the vertex-shader technique validates
      {false, gpu::OK, 1, 1},      // a bound shader fails: the fixed-function one
      {true, gpu::E_FAIL, 0, -1},  // nothing validates
      {true, gpu::OK, 2, -1},      // two passes are not one
  };
  for (const Case& c : cases) {
    rec_->SetRunsShaderPrograms(c.runsShaders);
    // The first value is the device's result, the second the number of passes it claims to need.
    // Success with two passes still counts as invalid, because a pass of the effect must draw in
    // one.
    rec_->SetValidateAnswer(c.answer, c.passes);
    EffectBuilder e(1);
    e.Declaration(kDeclaration);
    e.Technique(0);
    e.Pass().VertexShader(kVertexShader11).PixelShader({}).StageBlock(DefaultBlock());
    e.Technique(0).FixedFunction(kFvf);
    FixedPass(e);
    ETTObject* effect = Build(e);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetSelectedIndex(0), c.selected) << c.runsShaders << " " << c.passes;
    EXPECT_EQ(effect->GetSelectedTechnique(0), c.selected < 0 ? nullptr : effect->GetTechnique(c.selected));
    // Validation leaves the device as every effect finds it.
    uint32_t handle = 1;
    device_->GetPixelShader(&handle);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(VORN::CachedStageTexture(0), nullptr);
    gpu::Texture* bound = nullptr;
    device_->GetTexture(3, &bound);
    EXPECT_EQ(bound, nullptr);
    // Row 0 holds the colour operation of each stage. A 1 at stage 0 means the stage is off again
    // after validation.
    EXPECT_EQ(TextureStageBlock::Cache().rows[0][1], 1u);
    delete effect;
  }
  // The shader records went with their effects.
  EXPECT_EQ(VORN::VertexShaderRecord::Head(), nullptr);
  // Shaders made for techniques that failed must be deleted as well, so both counts have to agree.
  EXPECT_EQ(rec_->Count(gpu::Call::kCreateVertexShader), rec_->Count(gpu::Call::kDeleteVertexShader));
}

// Three different checks can fail here: the version against the card's limit, the card's id, and
// the device's own refusal of a shader without an end token.
TEST_F(EffectTest, PixelShadersAboveTheDevicesVersionInvalidateTheirTechnique) {
  rec_->SetRunsShaderPrograms(true);
  struct Case {
    std::vector<uint32_t> shader;
    uint32_t card;
    bool valid;
  };
  const Case cases[] = {
      {kPixelShader11, 0, true},
      {kPixelShader14, 0, false},
      {{}, 0, true},  // no pixel shader
      {kPixelShader11, 0x10390330u, false},
      {{0xFFFF0101u, 0x12345678u}, 0, false},  // no end token: the device makes none
  };
  // Kept so that each row which changes the id can put it back; the record outlives the effect.
  const uint32_t card = VORN::GetDeviceCaps()->cardId;
  for (const Case& c : cases) {
    if (c.card) Caps()->cardId = c.card;
    EffectBuilder e(1);
    e.Technique(0);
    e.Pass().FixedFunction(kFvf).PixelShader(c.shader).StageBlock(DefaultBlock());
    ETTObject* effect = Build(e);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->IsTechniqueValid(0), c.valid) << c.shader.size() << " card " << c.card;
    delete effect;
    if (c.card) Caps()->cardId = card;
  }
  // Refused shaders are never made; the one without an end the device refused.
  EXPECT_EQ(rec_->Count(gpu::Call::kCreatePixelShader), 2u);
  EXPECT_EQ(rec_->Count(gpu::Call::kDeletePixelShader), 1u);
}

// A bad assignment does not stop the effect from being created, it only makes its technique
// invalid. The offset is the byte position of the word inside the primitive state.
TEST_F(EffectTest, PrimitiveStateAssignmentsAreCheckedAgainstTheCaps) {
  struct Case {
    uint32_t offset, value;
    void (*caps)(gpu::Caps*);
    bool valid;
  };
  // A comparison or blend value v needs bit v - 1 of its caps word. Value 8 needs 0x80; value 5
  // needs 0x10, which 0x0F lacks; value 11 needs 0x400, which 0x3FF lacks. Value 0 has no bit and
  // is refused.
  const Case cases[] = {
      {16, 8, [](gpu::Caps*) {}, true},
      {16, 8, [](gpu::Caps* c) { c->zCmpCaps &= ~0x80u; }, false},  // ALWAYS missing
      {16, 0, [](gpu::Caps*) {}, false},                            // outside the flags
      {32, 5, [](gpu::Caps* c) { c->alphaCmpCaps = 0x0F; }, false},
      {48, 1, [](gpu::Caps* c) { c->primitiveMiscCaps &= ~gpu::PMISCCAPS_BLENDOP; }, false},
      {48, 1, [](gpu::Caps*) {}, true},
      {52, 11, [](gpu::Caps* c) { c->srcBlendCaps = 0x3FF; }, false},
      {56, 6, [](gpu::Caps* c) { c->destBlendCaps = 0x20; }, true},
      {60, 0xDEAD, [](gpu::Caps*) {}, true},  // other words are not checked
  };
  const gpu::Caps saved = VORN::GetDeviceCaps()->caps;
  for (const Case& c : cases) {
    VORN::CapabilityRecord* record = Caps();
    // Starts each row from the saved caps, so that bits removed by an earlier row are back.
    record->caps = saved;
    c.caps(&record->caps);
    EffectBuilder e(1);
    e.Technique(0).PrimState(c.offset, c.value);
    FixedPass(e);
    ETTObject* effect = Build(e);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->IsTechniqueValid(0), c.valid) << c.offset << " = " << c.value;
    delete effect;
  }
}

// Each row changes one cell of a block that is otherwise valid, so the verdict depends on that
// cell and the caps alone.
TEST_F(EffectTest, StageBlocksAreCheckedAgainstTheCaps) {
  struct Case {
    uint32_t row, stage, value;
    void (*caps)(VORN::CapabilityRecord*);
    bool valid;
  };
  auto none = [](VORN::CapabilityRecord*) {};
  // The value 5 in row 1 needs two things at once, an operation bit and the misc bit 0x400; taking
  // away either one invalidates it. Stage 2 lies past the last stage in use, so even 99 there is
  // ignored.
  const Case cases[] = {
      {0, 0, 4, none, true},
      {0, 0, 23, none, false},  // bump mapping: no op caps bit on this device
      {0, 0, 27, none, false},
      {4, 1, 0, none, false},  // stage 1 is in use
      {1, 0, 5, [](VORN::CapabilityRecord* r) { r->caps.textureOpCaps &= ~0x3000000u; }, false},
      {1, 0, 5, [](VORN::CapabilityRecord* r) { r->caps.primitiveMiscCaps &= ~0x400u; }, false},
      {1, 0, 5, none, true},
      {2, 1, 3, [](VORN::CapabilityRecord* r) { r->cardId = 0x10025050u; }, false},  // TFACTOR
      {2, 1, 3, none, true},
      {8, 0, 5, [](VORN::CapabilityRecord* r) { r->caps.primitiveMiscCaps &= ~0x400u; }, false},
      {0, 2, 99, none, true},  // past the last stage: not examined
  };
  const VORN::CapabilityRecord saved = *VORN::GetDeviceCaps();
  for (const Case& c : cases) {
    VORN::CapabilityRecord* record = Caps();
    // The rows touch only the caps and the card id, so restoring these two is enough.
    record->caps = saved.caps;
    record->cardId = saved.cardId;
    c.caps(record);
    TextureStageBlock block = DefaultBlock();
    // Two stages are in use, and stage 1 gets a colour and an alpha operation, before the row's
    // own value is written over one cell.
    block.lastStage = 1;
    block.rows[0][1] = 4;
    block.rows[4][1] = 2;
    block.rows[c.row][c.stage] = c.value;
    EffectBuilder e(1);
    e.Technique(0);
    e.Pass().FixedFunction(kFvf).PixelShader({}).StageBlock(block);
    ETTObject* effect = Build(e);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->IsTechniqueValid(0), c.valid)
        << "row " << c.row << " stage " << c.stage << " = " << c.value;
    delete effect;
  }
  // More stages than the device blends.
  Caps()->caps.maxTextureBlendStages = 1;
  TextureStageBlock block = DefaultBlock();
  block.lastStage = 1;
  EffectBuilder e(1);
  // lastStage 1 means two stages, one more than the limit just set.
  e.Technique(0).StageTexture(1, 0);
  e.Pass().FixedFunction(kFvf).PixelShader({}).StageBlock(block);
  ETTObject* effect = Build(e);
  ASSERT_NE(effect, nullptr);
  EXPECT_FALSE(effect->IsTechniqueValid(0));
  delete effect;
}

// A slot looks for a valid technique in its own group first and then in the groups after it, never
// in those before.
TEST_F(EffectTest, SlotsWithoutAValidTechniqueTakeTheNextGroups) {
  // Invalid: a stage the device does not have.
  auto add = [](EffectBuilder& e, uint32_t slot, bool valid) {
    // The texture is assigned to stage 9, which is enough to invalidate the technique while its
    // pass remains correct.
    e.Technique(slot).StageTexture(valid ? 0 : 9, 0);
    FixedPass(e);
  };
  struct Case {
    std::vector<std::pair<uint32_t, bool>> techniques;
    std::vector<int32_t> selected;
  };
  // In the second row technique 0 fails, so slot 0 takes technique 1, the first of slot 1's group,
  // and both slots select 1. In the fourth row the only valid technique belongs to slot 0, so
  // slots 1 and 2 get -1.
  const Case cases[] = {
      {{{0, true}, {0, true}, {1, true}, {2, true}}, {0, 2, 3}},
      {{{0, false}, {1, true}, {1, true}, {2, true}}, {1, 1, 3}},  // slot 0 spills into slot 1's group
      {{{0, false}, {1, false}, {2, true}}, {2, 2, 2}},            // through two groups
      {{{0, true}, {1, false}, {2, false}}, {0, -1, -1}},          // nothing follows
      {{{0, true}, {2, true}}, {0, 1, 1}},                         // slot 1 has no group
  };
  for (const Case& c : cases) {
    EffectBuilder e(3);
    for (const auto& [slot, valid] : c.techniques) add(e, slot, valid);
    ETTObject* effect = Build(e);
    ASSERT_NE(effect, nullptr);
    for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(effect->GetSelectedIndex(s), c.selected[s]) << "slot " << s;
    delete effect;
  }
}

// Follows one effect through drawing: GetPassCount applies what belongs to the technique, then
// SetPass applies what belongs to one pass.
TEST_F(EffectTest, DrawingAppliesTheSelectedTechniqueAndItsPasses) {
  TextureStageBlock block = DefaultBlock();
  block.lastStage = 1;
  block.rows[0][1] = 4;  // stage 1 modulates
  block.rows[4][1] = 2;
  EffectBuilder e(2);
  e.Technique(0).PrimState(VORN::kSourceBlendOffset, 2).FixedFunction(kFvf);
  // StageTexture(1, 3) names entry 3 of the stage texture table for stage 1. The pass stores no
  // texture itself, so the table must be filled before SetPass.
  e.Pass().StageTexture(1, 3).PixelShader({}).StageBlock(block);
  FixedPass(e);
  ETTObject* effect = Build(e);
  ASSERT_NE(effect, nullptr);

  VORN::TAR* tar = VORN::TAR::CreateFromShape(nullptr);
  ASSERT_NE(tar, nullptr);
  VORN::gStageTextureTable[3] = tar;
  VORN::GeoPrimState state;
  effect->SetCurrentSlot(0);
  uint32_t passes = 0;
  EXPECT_EQ(effect->GetPassCount(&passes, &state), 2u);
  EXPECT_EQ(passes, 2u);
  // GetPassCount has written the technique's blend assignment into the caller's state and set its
  // vertex format on the device, before any pass is set.
  EXPECT_EQ(state.sourceBlend, 2);
  uint32_t shader = 0;
  device_->GetVertexShader(&shader);
  EXPECT_EQ(shader, kFvf);
  effect->SetPass(0, &state);
  EXPECT_EQ(tar->stage, 1);
  EXPECT_EQ(VORN::CachedStageTexture(1), tar->Private()->texture);
  uint32_t op = 0;
  device_->GetTextureStageState(1, gpu::TSS_COLOROP, &op);
  EXPECT_EQ(op, 4u);
  // The second pass carries the default block, so stage 1 goes from modulating back to 1, off.
  // Nothing of the first pass may linger there.
  effect->SetPass(1, &state);
  device_->GetTextureStageState(1, gpu::TSS_COLOROP, &op);
  EXPECT_EQ(op, 1u);
  rec_->ClearLog();
  effect->SetPass(2, &state);  // no such pass
  EXPECT_TRUE(rec_->Log().empty());

  // Slot 1 has no technique: no passes, reported once.
  effect->SetCurrentSlot(1);
  EXPECT_EQ(effect->GetPassCount(&passes, &state), 0u);
  EXPECT_EQ(passes, 0u);
  effect->SetPass(0, &state);
  // GetPassCount and SetPass both met the empty slot, yet only one message came, and the device
  // received no calls.
  EXPECT_EQ(g_messages.size(), 1u);
  EXPECT_TRUE(rec_->Log().empty());

  // The table is cleared before the texture is released, so it never holds a pointer to freed
  // memory.
  VORN::ClearStageTextureTable();
  tar->Release();
  VORN::Free(tar, sizeof(VORN::TAR));
  delete effect;
}

// The device answers every validation with a loss. The effect restores it with one reset and asks
// once more; the second loss is final, so the technique is invalid and creation does not loop.
TEST_F(EffectTest, ALostDeviceDuringValidationIsRestoredAndAskedAgain) {
  rec_->SetValidateAnswer(gpu::ERR_DEVICELOST, 0);
  rec_->SimulateLoss(1);
  EffectBuilder e(1);
  e.Technique(0);
  FixedPass(e);
  rec_->ClearLog();
  ETTObject* effect = Build(e);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(rec_->Count(gpu::Call::kValidateDevice), 2u);
  EXPECT_EQ(rec_->Count(gpu::Call::kReset), 1u);
  EXPECT_FALSE(effect->IsTechniqueValid(0));
  delete effect;

  // The earlier failure leaves nothing behind: the same description validates once the device
  // answers normally.
  rec_->SetValidateAnswer(gpu::OK, 1);
  effect = Build(e);
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(effect->IsTechniqueValid(0));
  delete effect;
}

// One valid description is cut short and altered in many ways, and each result has to be refused
// with the right reason.
TEST_F(EffectTest, MalformedDescriptionsAreRefusedBeforeAnythingIsMade) {
  EffectBuilder e(2);
  e.Declaration(kDeclaration);
  e.Technique(0).VertexShader(kVertexShader11).PrimState(16, 4);
  e.Pass().StageTexture(0, 1).PixelShader(kPixelShader11).StageBlock(DefaultBlock());
  e.Technique(1).FixedFunction(kFvf);
  FixedPass(e);
  const std::vector<uint32_t> good = e.Words();
  ASSERT_TRUE(VORN::CheckEffectDescription(good.data(), static_cast<uint32_t>(good.size()), nullptr, 0));

  // Cut anywhere.
  for (size_t n = 0; n < good.size(); ++n) {
    // A copy of exactly n words, so that a read past the given size would also leave the vector.
    std::vector<uint32_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(VORN::CheckEffectDescription(cut.data(), static_cast<uint32_t>(n), nullptr, 0))
        << n << " words";
  }
  // Words changed in place: header 0 slots, 1, 2 declaration count, 3..5
  // tokens, 6 technique count, 7.. first technique (7 unread, 8 slot, 9 a,
  // 10 b, 11 kind 6, 12 its count, 15 kind 5, 16 offset).
  struct Case {
    size_t at;
    uint32_t value;
    const char* why;
  };
  // The huge counts aim at arithmetic that wraps: 0x40000000 words are 2 to the 32nd bytes, which
  // is 0 in 32 bits. A check that multiplied or added first would let them through.
  const Case cases[] = {
      {0, 100000, "too many technique slots"},
      {2, 0x7FFFFFFF, "the declaration runs past the end"},
      {5, 0, "the declaration has no end token"},
      {6, 0x40000000, "the technique count runs past the end"},
      {8, 2, "a technique's slot is past the slot count"},
      {9, 0xFFFFFFFF, "an assignment count runs past the end"},
      {11, 9, "an assignment of unknown kind"},
      {12, 0xFFFFFFF0, "a shader's tokens run past the end"},
      {16, 66, "a primitive-state offset is outside the state"},
      {16, 68, "a primitive-state offset is outside the state"},
  };
  // Ties the word positions listed above to the builder's real output; if the layout changed, the
  // rows would alter the wrong words.
  ASSERT_EQ(good[11], VORN::kAssignVertexShader);
  ASSERT_EQ(good[15], VORN::kAssignPrimState);
  for (const Case& c : cases) {
    // A fresh copy for each row, so exactly one word is wrong and the reason given belongs to it.
    std::vector<uint32_t> bad = good;
    bad[c.at] = c.value;
    char why[96];
    EXPECT_FALSE(
        VORN::CheckEffectDescription(bad.data(), static_cast<uint32_t>(bad.size()), why, sizeof why));
    EXPECT_STREQ(why, c.why) << "word " << c.at;
  }
  // The last technique's fixed-function assignment with no format, a stage
  // texture slot past the table.
  EffectBuilder f(1);
  f.Technique(0).FixedFunction(kFvf);
  FixedPass(f);
  std::vector<uint32_t> bad = f.Words();
  ASSERT_EQ(bad[8], VORN::kAssignFixedFunction);
  // The count becomes 0 and the format word is removed with it, so the remaining words still line
  // up and the missing format is the only error.
  bad[9] = 0;
  bad.erase(bad.begin() + 10);
  EXPECT_FALSE(VORN::CheckEffectDescription(bad.data(), static_cast<uint32_t>(bad.size()), nullptr, 0));
  EffectBuilder g(1);
  g.Technique(0).StageTexture(0, 8);
  FixedPass(g);
  bad = g.Words();
  EXPECT_FALSE(VORN::CheckEffectDescription(bad.data(), static_cast<uint32_t>(bad.size()), nullptr, 0));

  // Create refuses with one message and makes nothing on the device.
  std::vector<uint32_t> cut(good.begin(), good.end() - 1);
  rec_->ClearLog();
  EXPECT_EQ(ETTObject::Create(cut.data(), static_cast<uint32_t>(cut.size())), nullptr);
  EXPECT_EQ(ETTObject::Create(nullptr, 5), nullptr);
  // One message for the cut description and one for the null pointer; the empty log shows that the
  // device was not touched.
  EXPECT_EQ(g_messages.size(), 2u);
  EXPECT_TRUE(rec_->Log().empty());
}

}  // namespace
