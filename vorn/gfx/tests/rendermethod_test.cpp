/*
 * Runs small hand-written Pcode blocks through RenderMethod and checks the device calls, buffers
 * and patched block words that result. A test builds a block with Method, lets Prepare verify it
 * and make its static buffers, points the geoprim's variables at its data and calls Run. The
 * effect is a fake behind gEffectHooks, which sets the pass count and logs the passes. The library
 * writes buffer addresses and flags back into the block, so many checks index its words directly
 * and depend on the exact op lengths. Device state is cached between runs, hence the cache resets
 * before repeated measurements.
 */
#include "vorn/gfx/rendermethod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "vorn/gfx/buffers.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/effect.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tests/recording_target.h"

namespace {

using VORN::OpWord;

// Fills an op's buffer word while there is no buffer; the library later puts a 32-bit address
// there.
constexpr uint32_t kNone = 0xFFFFFFFFu;

std::vector<std::string> g_messages;
void Capture(int, const char* text) { g_messages.emplace_back(text); }

// A Pcode block on the game heap with its size word in front.
uint32_t* Block(std::initializer_list<uint32_t> words) {
  // The size word counts bytes and includes itself: five words give (5 + 1) * 4 = 24. The returned
  // pointer is one word past the start of the allocation, so it must be freed with FreeBlock,
  // which steps back, and not with delete[].
  auto* b = new uint32_t[words.size() + 1];
  b[0] = static_cast<uint32_t>((words.size() + 1) * 4);
  std::copy(words.begin(), words.end(), b + 1);
  return b + 1;
}
void FreeBlock(uint32_t* block) { delete[] (block - 1); }

// The length counts the op word itself plus its operands, so Op(9, 3) is followed by two words. A
// pass block's length also covers the ops nested in it.
uint32_t Op(uint32_t op, uint32_t length) { return OpWord(op, length); }

// A stand-in effect for these tests: two slots selecting sections 0 and 1,
// a settable pass count; every pass set is logged.
struct FakeEffect {
  uint32_t passes = 1;
  uint32_t slot = 0;
  std::vector<uint32_t> setPasses;
} g_effect;
// Only an address to hand around: the fake hooks ignore the pointer they get and work on g_effect.
VORN::ETTObject* const kEffect = reinterpret_cast<VORN::ETTObject*>(&g_effect);

VORN::EffectHooks FakeHooks() {
  VORN::EffectHooks h{};
  h.build = [](const uint32_t*) { return kEffect; };
  h.destroy = [](VORN::ETTObject*) {};
  h.slotCount = [](const VORN::ETTObject*) { return 2u; };
  // Slot n selects technique n, so slot 0 runs a block's first section and slot 1 its second. Many
  // blocks here have just one section, and preparing those reports the missing one for slot 1.
  h.selectedTechnique = [](const VORN::ETTObject*, uint32_t slot) { return static_cast<int32_t>(slot); };
  h.setCurrentSlot = [](VORN::ETTObject*, uint32_t slot) { g_effect.slot = slot; };
  h.passCount = [](VORN::ETTObject*, VORN::GeoPrimState*) { return g_effect.passes; };
  h.setPass = [](VORN::ETTObject*, uint32_t pass, VORN::GeoPrimState*) { g_effect.setPasses.push_back(pass); };
  h.endPasses = [](VORN::ETTObject*) {};
  return h;
}

const Ptr32<const char> kNames[] = {"Parameters", "A", "B", "C", Ptr32<const char>()};

// Geoprim with up to four variables; params in variable 0.
struct TestGeoprim {
  // Run is given only the head and finds the variables behind it, so `vars` has to follow
  // directly.
  VORN::Geoprim head;
  VORN::RenderVariable vars[4];
};

class RenderMethodTest : public RecordingTargetTest {
 protected:
  // The base class comes first because the view port needs the open target. The real hooks are
  // saved before the fake ones replace them, and the fake ones must be in place before a test
  // calls Prepare. The near and far planes, 1 and 100, are used again in the fog test. Clearing
  // the log last hides all of this from the counts.
  void SetUp() override {
    RecordingTargetTest::SetUp();
    g_messages.clear();
    VORN::SetPrintHook(&Capture);
    g_effect = FakeEffect{};
    saved_ = VORN::gEffectHooks;
    VORN::gEffectHooks = FakeHooks();
    VORN::gDataFrame = 0;
    VORN::ResetPcodeCaches();
    port_ = target_->CreateViewPort();
    port_->SetPerspective(90, 1, 1, 100);
    port_->Begin();
    params_ = new VORN::DrawParameters{6, 6, 2, 0};
    geo_ = new TestGeoprim{};
    geo_->vars[0] = {1, params_};
    rec_->ClearLog();
  }
  void TearDown() override {
    for (VORN::RenderMethod* m : methods_) {
      // Methods go before the base class tears the device down, as Release gives up their buffers.
      // The block pointer is read before `m` is deleted, and it is freed here only if the method
      // does not own it.
      VORN::RenderMethod::Release(m);
      VORN::RenderMethod::Unlist(m);
      uint32_t* block = m->ownsPcode ? nullptr : m->pcode.get();
      delete m;
      if (block) FreeBlock(block);
    }
    port_->End();
    delete geo_;
    delete params_;
    VORN::gEffectHooks = saved_;
    VORN::SetPrintHook(nullptr);
    RecordingTargetTest::TearDown();
  }

  VORN::RenderMethod* Method(std::initializer_list<uint32_t> words, bool streams = false) {
    auto* m = new VORN::RenderMethod(Block(words), nullptr, nullptr, kNames, streams ? 0 : 1, "Test");
    // The stream block starts at the size word, one before the first op. Tests with static or
    // skinning streams need it set.
    if (streams) m->streamBlock = m->pcode.get() - 1;
    methods_.push_back(m);
    return m;
  }
  void Run(VORN::RenderMethod* m) {
    geo_->head.method = m;
    VORN::RenderMethod::Run(&geo_->head);
  }
  std::vector<gpu::Call> Kinds(std::initializer_list<gpu::Call> keep) const {
    std::vector<gpu::Call> out;
    for (const gpu::CallRecord& c : rec_->Log()) {
      for (gpu::Call k : keep) {
        if (c.kind == k) out.push_back(c.kind);
      }
    }
    return out;
  }

  VORN::ViewPort* port_ = nullptr;
  VORN::DrawParameters* params_ = nullptr;
  TestGeoprim* geo_ = nullptr;
  std::vector<VORN::RenderMethod*> methods_;
  VORN::EffectHooks saved_{};
};

TEST(PcodeTest, VerifyRefusesMalformedBlocksWithoutReadingPastThem) {
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    bool good;
  };
  // A good block is a header (op 69), ops and a draw, then one 0 that ends the section and a
  // second that ends the block. In the good pass block, Op(64, 4) covers itself, op 0 and two op
  // 68s. The open one has length 3 and ends on op 0, but a pass block has to end on op 68.
  const std::vector<Case> cases = {
      {"plain section", {Op(69, 2), 1, Op(16, 1), 0, 0}, true},
      {"pass block", {Op(69, 2), 1, Op(64, 4), Op(0, 1), Op(68, 1), Op(68, 1), 0, 0}, true},
      {"length 0", {Op(69, 2), 1, Op(10, 0), Op(16, 1), 0, 0}, false},
      {"op 78", {Op(69, 2), 1, Op(78, 1), Op(16, 1), 0, 0}, false},
      {"open pass block", {Op(69, 2), 1, Op(64, 3), Op(68, 1), Op(0, 1), 0, 0}, false},
      {"no draw", {Op(69, 2), 1, Op(10, 1), 0, 0}, false},
      {"op 4 frame count 0", {Op(69, 2), 1, Op(4, 10), 0, 12, 2, 0, 0, 0, 3, 0, 0, Op(16, 1), 0, 0}, false},
      {"length past the end", {Op(69, 2), 1, Op(16, 9), 0, 0}, false},
      {"missing header", {Op(16, 1), 0, 0}, false},
      {"no closing word", {Op(69, 2), 1, Op(16, 1), 0}, false},
      {"draw before the end", {Op(69, 2), 1, Op(16, 1), Op(10, 1), 0, 0}, false},
      {"stage slot 8", {Op(69, 2), 1, Op(9, 3), 8, 0, Op(16, 1), 0, 0}, false},
      {"variable 9 of 4", {Op(69, 2), 1, Op(51, 2), 9, Op(16, 1), 0, 0}, false},
      {"skinning stride 16 with normals",
       {Op(69, 2), 1, Op(75, 12), 0, 16, 0x12, 0, 0, 0, 1, 1, 0, 0, 0, Op(16, 1), 0, 0}, false},
      {"empty", {0}, false},
  };
  for (const Case& c : cases) {
    // Exactly the words, so that a read past them is the sanitizer's.
    std::vector<uint32_t> words = c.words;
    // The block is checked against four variables, so indices 0 to 3 are valid and the 9 in the
    // table is refused.
    VORN::Pcode::Layout layout{};
    uint32_t where = 0;
    const char* error =
        VORN::Pcode::Verify(words.data(), static_cast<uint32_t>(words.size()), 4, &layout, &where);
    EXPECT_EQ(error == nullptr, c.good) << c.what << ": " << (error ? error : "accepted");
    if (c.good) EXPECT_EQ(layout.words, words.size()) << c.what;
  }
}

TEST(PcodeTest, FindSectionCountsSectionsByTheirDraws) {
  // Section 0 takes words 0 to 3: header, operand, draw and the closing 0. Section 1 takes words 4
  // to 9, since its pass block is three words long, and section 2 begins at 10. The 0 operand in
  // word 5 must not be taken for the end of a section.
  uint32_t block[] = {Op(69, 2), 1, Op(16, 1), 0, Op(69, 2), 0, Op(64, 3), Op(0, 1), Op(68, 1), 0,
                      Op(69, 2), 1, Op(17, 1), 0, 0};
  EXPECT_EQ(VORN::Pcode::FindSection(0, block), block);
  EXPECT_EQ(VORN::Pcode::FindSection(1, block), block + 4);
  EXPECT_EQ(VORN::Pcode::FindSection(2, block), block + 10);
  EXPECT_EQ(VORN::Pcode::FindSection(-1, block), nullptr);
  EXPECT_EQ(VORN::Pcode::FindSection(0, nullptr), nullptr);
}

TEST_F(RenderMethodTest, OperandCursorGivesTheHeaderAndSecondOpVariableZero) {
  static int a = 0, b = 0;
  geo_->vars[1] = {1, &a};
  geo_->vars[2] = {1, &b};
  // Ops without a variable index of their own take variables by position. The header and the op
  // after it both get variable 0, the next op gets 1 and the one after that 2. This is why many
  // blocks here begin with Op(0, 1): it uses up the second turn at variable 0, so the op behind it
  // reads variable 1.
  VORN::RenderMethod* m =
      Method({Op(69, 2), 1, Op(9, 3), 0, 0, Op(9, 3), 1, 0, Op(9, 3), 2, 0, Op(16, 1), 0, 0});
  ASSERT_EQ(VORN::RenderMethod::Prepare(m, nullptr), 2u);
  Run(m);
  EXPECT_EQ(static_cast<void*>(VORN::gStageTextureTable[0]), static_cast<void*>(params_));
  EXPECT_EQ(static_cast<void*>(VORN::gStageTextureTable[1]), static_cast<void*>(&a));
  EXPECT_EQ(static_cast<void*>(VORN::gStageTextureTable[2]), static_cast<void*>(&b));
  EXPECT_EQ(rec_->Count(gpu::Call::kDrawPrimitive), 1u);
}

TEST_F(RenderMethodTest, DynamicStreamGrowsToFourTimesTheCountAndSkipsUploadedData) {
  // Room for 401 vertices of 16 bytes, the largest count used below, so that an upload stays
  // inside the array.
  static uint8_t vertices[401 * 16];
  geo_->vars[1] = {100, vertices};
  VORN::RenderMethod* m = Method({Op(69, 2), 1, Op(0, 1), Op(5, 6), 0, 16, 0x42, kNone, 0, Op(16, 1), 0, 0});
  VORN::RenderMethod::Prepare(m, nullptr);
  // Skips the two header words and Op(0, 1). From here op[4] is the buffer address and op[5] the
  // number of vertices it has room for.
  uint32_t* op = m->pcode.get() + 3;
  Run(m);
  EXPECT_EQ(op[5], 400u);
  ASSERT_EQ(rec_->Count(gpu::Call::kCreateVertexBuffer), 1u);
  const uint32_t first = op[4];
  // 300 fits into the 400 made for the first 100, so the buffer stays.
  geo_->vars[1].count = 300;
  Run(m);
  EXPECT_EQ(op[4], first);
  EXPECT_EQ(rec_->Count(gpu::Call::kCreateVertexBuffer), 1u);
  const uint32_t uploads = rec_->Count(gpu::Call::kBufferUpload);
  params_->uploaded = 1;
  Run(m);
  EXPECT_EQ(rec_->Count(gpu::Call::kBufferUpload), uploads);
  // 401 does not fit, so a buffer for 4 * 401 = 1604 vertices is made, even though the data is
  // flagged as uploaded.
  geo_->vars[1].count = 401;
  Run(m);
  EXPECT_EQ(op[5], 1604u);
  EXPECT_EQ(rec_->Count(gpu::Call::kCreateVertexBuffer), 2u);
}

TEST_F(RenderMethodTest, DynamicIndicesAlreadyUploadedBindTheOldData) {
  static uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  geo_->vars[1] = {6, indices};
  VORN::RenderMethod* m = Method({Op(69, 2), 1, Op(0, 1), Op(8, 3), 2, kNone, Op(17, 1), 0, 0});
  VORN::RenderMethod::Prepare(m, nullptr);
  Run(m);
  const uint32_t uploads = rec_->Count(gpu::Call::kBufferUpload);
  params_->uploaded = 1;
  Run(m);
  EXPECT_EQ(rec_->Count(gpu::Call::kCreateIndexBuffer), 1u);
  EXPECT_EQ(rec_->Count(gpu::Call::kBufferUpload), uploads);
  // Word 5 is op 8's buffer word: two header words, Op(0, 1), op 8 and its first operand come
  // before it. The skipped upload must still leave this buffer bound for the draw.
  EXPECT_EQ(VORN::gPcode.indices, reinterpret_cast<VORN::IndexBuffer*>(uintptr_t{m->pcode.get()[5]}));
  EXPECT_EQ(rec_->Count(gpu::Call::kDrawIndexedPrimitive), 2u);
}

// A draw's dynamic data belongs to its owner, which frees it while the
// method's buffers live on (a particle system gone at the end of a match):
// a device reset after that must not refill the buffers from it, and the
// next draw writes its own data again even when it says it is uploaded.
TEST_F(RenderMethodTest, DynamicBuffersAreNotRefilledFromTheDrawsFreedDataAtAReset) {
  // Both arrays are on the heap so that they can be freed in the middle of the test, where a late
  // read would touch released memory.
  auto vertices = std::make_unique<std::vector<uint8_t>>(6 * 16, uint8_t{0x11});
  auto indices = std::make_unique<std::vector<uint16_t>>(std::initializer_list<uint16_t>{0, 1, 2, 2, 1, 3});
  geo_->vars[1] = {6, vertices->data()};
  geo_->vars[2] = {6, indices->data()};
  VORN::RenderMethod* m = Method(
      {Op(69, 2), 1, Op(0, 1), Op(5, 6), 0, 16, 0x42, kNone, 0, Op(8, 3), 2, kNone, Op(17, 1), 0, 0});
  VORN::RenderMethod::Prepare(m, nullptr);
  Run(m);
  // Op 5 starts at word 3 and keeps its buffer in word 7; op 8 starts at word 9 and keeps its
  // buffer in word 11.
  const uint32_t* block = m->pcode.get();
  auto* vb = reinterpret_cast<VORN::VertexBuffer*>(uintptr_t{block[7]});
  auto* ib = reinterpret_cast<VORN::IndexBuffer*>(uintptr_t{block[11]});
  ASSERT_TRUE(vb && ib && vb->buffer && ib->buffer);
  ASSERT_EQ(std::memcmp(vb->buffer->Data(), vertices->data(), 96), 0);

  vertices.reset();
  indices.reset();
  geo_->vars[1] = geo_->vars[2] = {0, nullptr};
  rec_->ClearLog();
  rec_->SimulateLoss(1);
  target_->GetDevice().WaitAndRestore();
  ASSERT_EQ(rec_->Count(gpu::Call::kReset), 1u);
  ASSERT_TRUE(vb->buffer && ib->buffer);
  EXPECT_EQ(rec_->Count(gpu::Call::kBufferUpload), 0u);  // nothing read from the freed data
  // With `filled` back at 0 the next draw cannot rely on the uploaded flag and has to write its
  // data.
  EXPECT_EQ(vb->filled, 0u);
  EXPECT_EQ(ib->filled, 0u);

  const std::vector<uint8_t> fresh(6 * 16, uint8_t{0x22});
  static uint16_t freshIndices[6] = {3, 2, 1, 1, 2, 0};
  geo_->vars[1] = {6, const_cast<uint8_t*>(fresh.data())};
  geo_->vars[2] = {6, freshIndices};
  // Set on purpose although the new arrays have never been uploaded; only the emptied buffers make
  // Run copy them.
  params_->uploaded = 1;
  Run(m);
  EXPECT_EQ(std::memcmp(vb->buffer->Data(), fresh.data(), 96), 0);
  EXPECT_EQ(std::memcmp(ib->buffer->Data(), freshIndices, 12), 0);
  // Filled again, the buffers keep what the flag says they hold.
  const uint32_t uploads = rec_->Count(gpu::Call::kBufferUpload);
  Run(m);
  EXPECT_EQ(rec_->Count(gpu::Call::kBufferUpload), uploads);
  EXPECT_EQ(rec_->Count(gpu::Call::kDrawIndexedPrimitive), 2u);
}

TEST_F(RenderMethodTest, TwoPassBlockRunsEachPassesOpsBeforeItsDraw) {
  static gpu::Matrix world{}, view{};
  geo_->vars[1] = {1, &world};
  geo_->vars[2] = {1, &view};
  g_effect.passes = 2;
  // Op(64, 7) covers two groups, each an op with its operand followed by op 68, which draws. Pass
  // 0 runs op 51 on variable 1 and draws; pass 1 goes on from there with op 52 on variable 2 and
  // draws again.
  VORN::RenderMethod* m = Method({Op(69, 2), 1, Op(0, 1), Op(64, 7), Op(51, 2), 1, Op(68, 1), Op(52, 2), 2,
                                  Op(68, 1), 0, 0});
  VORN::RenderMethod::Prepare(m, nullptr);
  Run(m);
  EXPECT_EQ(Kinds({gpu::Call::kSetTransform, gpu::Call::kDrawPrimitive}),
            (std::vector<gpu::Call>{gpu::Call::kSetTransform, gpu::Call::kDrawPrimitive,
                                    gpu::Call::kSetTransform, gpu::Call::kDrawPrimitive}));
  EXPECT_EQ(g_effect.setPasses, (std::vector<uint32_t>{0, 1}));
  // A third pass that the block has no ops for draws without running past it.
  g_effect.passes = 3;
  rec_->ClearLog();
  Run(m);
  EXPECT_EQ(rec_->Count(gpu::Call::kDrawPrimitive), 3u);
  EXPECT_EQ(rec_->Count(gpu::Call::kSetTransform), 2u);
}

TEST_F(RenderMethodTest, WorldScreenSetsViewAndProjectionOnceAndCountedDrawsCountByType) {
  static gpu::Matrix world{};
  geo_->vars[1] = {1, &world};
  static VORN::GeoPrimState strip;
  strip.primitiveType = gpu::PT_TRIANGLESTRIP;
  geo_->vars[2] = {1, &strip};
  // Op 62 names variable 1 in its operand. Op 10 has none and gets variable 2 by position, which
  // is the primitive state whose type op 47 uses to turn the vertex count into a primitive count.
  VORN::RenderMethod* m = Method({Op(69, 2), 1, Op(0, 1), Op(62, 2), 1, Op(10, 1), Op(47, 1), 0, 0});
  VORN::RenderMethod::Prepare(m, nullptr);
  params_->vertices = 10;
  Run(m);
  Run(m);
  EXPECT_EQ(rec_->Count(gpu::Call::kSetTransform), 4u);  // world, projection, view; world
  ASSERT_GE(rec_->Log().size(), 1u);
  for (const gpu::CallRecord& c : rec_->Log()) {
    // Each triangle after the first adds one vertex to a strip, so 10 vertices make 10 - 2 = 8. A
    // line strip loses only one: 5 vertices make 4 lines.
    if (c.kind == gpu::Call::kDrawPrimitive) EXPECT_EQ(c.args[2], 8u);
  }
  strip.primitiveType = 3;  // line strip
  params_->vertices = 5;
  rec_->ClearLog();
  Run(m);
  for (const gpu::CallRecord& c : rec_->Log()) {
    if (c.kind == gpu::Call::kDrawPrimitive) EXPECT_EQ(c.args[2], 4u);
  }
}

TEST_F(RenderMethodTest, TechniqueVariableSelectsTheSlotOnlyWhenSet) {
  static int16_t select[2] = {1, 0};
  geo_->vars[1] = {1, select};
  // The first section draws with op 16 and the second with op 17, so the kind of draw call shows
  // which section ran.
  VORN::RenderMethod* m = Method({Op(69, 2), 1, Op(0, 1), Op(16, 1), 0, Op(69, 2), 1, Op(0, 1), Op(17, 1), 0, 0});
  VORN::RenderMethod::Prepare(m, nullptr);
  // Variable 1 already holds slot 1, but the method has not been told to read it, so slot 0 is
  // used.
  Run(m);
  EXPECT_EQ(rec_->Count(gpu::Call::kDrawPrimitive), 1u);
  EXPECT_EQ(g_effect.slot, 0u);
  m->techniqueVariable = 1;
  Run(m);
  EXPECT_EQ(g_effect.slot, 1u);
  EXPECT_EQ(rec_->Count(gpu::Call::kDrawIndexedPrimitive), 1u);
  select[0] = 5;  // beyond the slots: nothing drawn
  rec_->ClearLog();
  Run(m);
  EXPECT_EQ(rec_->Count(gpu::Call::kDrawPrimitive) + rec_->Count(gpu::Call::kDrawIndexedPrimitive), 0u);
}

TEST_F(RenderMethodTest, SharedStaticStreamHasOneBufferForEveryFrame) {
  static float frame[3][4] = {};
  const uint32_t live = VORN::BufferManager::LiveVertexBuffers();
  // The frame count of -2 means two frames that share one buffer: the table still has an entry for
  // each frame, and both name the same buffer. The data is one frame of three 16-byte vertices.
  VORN::RenderMethod* m =
      Method({Op(69, 2), 1, Op(4, 10), 0, 16, 0x42, 0, 0, Ptr32<float>(&frame[0][0]).word(), 3, uint32_t(-2), 0,
              Op(16, 1), 0, 0},
             true);
  VORN::RenderMethod::Prepare(m, nullptr);
  g_messages.clear();  // slot 1's section is missing here
  uint32_t* op = m->pcode.get() + 2;
  auto* table = reinterpret_cast<VORN::StaticStreamEntry*>(uintptr_t{op[4]});
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[0].buffer, table[1].buffer);
  EXPECT_EQ(op[9], 1u);
  EXPECT_EQ(VORN::BufferManager::LiveVertexBuffers(), live + 1);
  VORN::gDataFrame = 1;
  Run(m);
  VORN::gDataFrame = 7;  // beyond the table: entry 0, one message
  Run(m);
  Run(m);
  EXPECT_EQ(g_messages.size(), 1u) << (g_messages.empty() ? "" : g_messages[0]);
  // Release also clears the table word, which matters because TearDown releases this method a
  // second time.
  VORN::RenderMethod::Release(m);
  EXPECT_EQ(op[4], 0u);
  EXPECT_EQ(VORN::BufferManager::LiveVertexBuffers(), live);
}

// Op 75's streams: slot 0's section makes a skinning buffer with a frame slot
// per data frame and a packed copy of every frame's first 32 bytes a vertex;
// a section whose pipeline needs the other usage makes its own buffer (one
// region when its pass block has a static stream) and takes the packed copy.
TEST_F(RenderMethodTest, SkinningStreamsAreMadeSharedAndReleased) {
  static float vertices[2 * 3 * 9];  // two frames of three vertices, 36 bytes each
  for (size_t i = 0; i < std::size(vertices); ++i) vertices[i] = static_cast<float>(i);
  // Word 3 of each nine-word vertex is read as a palette entry, so the running numbers from the
  // loop above must not stay there.
  for (size_t i = 3; i < std::size(vertices); i += 9) vertices[i] = 0.0f;  // the palette entry: 0
  static float still[3 * 4] = {};
  const uint32_t data = Ptr32<float>(vertices).word();
  const uint32_t live = VORN::BufferManager::LiveVertexBuffers();
  // Op 75 of section 0 starts at word 2. Section 1 starts at word 16 and its pass block at 18, so
  // the static stream is at 19 and, ten words on, the nested op 75 at 29. The length 24 is 1 + 10
  // + 12 + 1.
  VORN::RenderMethod* m = Method({Op(69, 2), 1, Op(75, 12), 0, 36, 0x12, 0, 0, data, 3, 2, 0, 0, 0,
                                  Op(16, 1), 0,
                                  Op(69, 2), 0, Op(64, 24),
                                  Op(4, 10), 1, 16, 0x2, 0, 0, Ptr32<float>(still).word(), 3, 1, 0,
                                  Op(75, 12), 0, 36, 0x12, 0, 0, data, 3, 2, 0, 0, 0, Op(68, 1), 0, 0},
                                 true);
  // Section 0 is fixed function and section 1 uses a vertex shader. Only on a device with hardware
  // transform but without hardware vertex shaders do the two need different buffer usages, which
  // is what keeps them from sharing one.
  ASSERT_TRUE(VORN::HasHardwareTnL());
  ASSERT_FALSE(VORN::UseHardwareVertexShaders());
  VORN::RenderMethod::Prepare(m, nullptr);
  ASSERT_TRUE(g_messages.empty()) << g_messages[0];
  uint32_t* first = m->pcode.get() + 2;
  uint32_t* nested = m->pcode.get() + 19 + 10;
  auto* own = reinterpret_cast<VORN::SkinningVertexBuffer*>(uintptr_t{first[4]});
  auto* other = reinterpret_cast<VORN::SkinningVertexBuffer*>(uintptr_t{nested[4]});
  ASSERT_NE(own, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(own, other);
  EXPECT_EQ(own->slotCount, 2u);
  EXPECT_FALSE(own->singleRegion);
  EXPECT_TRUE(other->singleRegion);
  EXPECT_NE(other->usage & gpu::USAGE_SOFTWAREPROCESSING, own->usage & gpu::USAGE_SOFTWAREPROCESSING);
  EXPECT_EQ(nested[9], 1u);
  EXPECT_EQ(nested[10], first[10]);
  const auto* packed = reinterpret_cast<const float*>(uintptr_t{first[10]});
  ASSERT_NE(packed, nullptr);
  // The source has nine words a vertex and the packed copy eight, so vertex 1 starts at source
  // word 9 and packed word 8. The ninth word is dropped.
  for (int v = 0; v < 6; ++v) {  // eight words of each vertex of both frames
    for (int k = 0; k < 8; ++k) EXPECT_EQ(packed[v * 8 + k], vertices[v * 9 + k]) << v << "," << k;
  }
  EXPECT_EQ(VORN::BufferManager::LiveVertexBuffers(), live + 3);  // two skinning buffers, the static stream
  VORN::RenderMethod::Release(m);
  EXPECT_EQ(VORN::BufferManager::LiveVertexBuffers(), live);
  EXPECT_EQ(first[4], 0u);
  EXPECT_EQ(first[10], 0u);
  EXPECT_EQ(nested[4], kNone);
  EXPECT_EQ(nested[9], 0u);
}

// Morphed data: op 4 uploads the current frame only when its dirty bit is
// set (and clears it); op 75 refreshes its packed source (the current frame
// with normals) and has the skinning buffer refill the current frame.
TEST_F(RenderMethodTest, MorphedStreamsUploadTheDirtyCurrentFrame) {
  // The library gets only the address of the data, so the dirty words must directly follow the
  // vertices: 2 frames of 3 vertices of 16 bytes put them at byte 96.
  struct StaticMorph {
    float vertices[2][3][4];
    uint32_t dirty[2];
  };
  static StaticMorph loaded{}, morphed{};
  static float skinLoaded[2 * 3 * 8] = {}, skinMorphed[2 * 3 * 8];
  for (size_t i = 0; i < std::size(skinMorphed); ++i) skinMorphed[i] = static_cast<float>(i + 1);
  for (size_t i = 3; i < std::size(skinMorphed); i += 8) skinMorphed[i] = 0.0f;  // the palette entry: 0
  morphed.vertices[1][2][0] = 5.0f;
  VORN::RenderMethod* m = Method({Op(69, 2), 1, Op(0, 1),
                                  Op(4, 10), 0, 16, 0x2, 0, 0, Ptr32<StaticMorph>(&loaded).word(), 3, 2, 0,
                                  Op(75, 12), 1, 32, 0x12, 0, 0, Ptr32<float>(skinLoaded).word(), 3, 2, 0, 0, 0,
                                  Op(16, 1), 0, 0},
                                 true);
  VORN::RenderMethod::Prepare(m, nullptr);
  g_messages.clear();  // slot 1's section is missing here
  uint32_t* stream = m->pcode.get() + 3;
  uint32_t* skin = m->pcode.get() + 13;
  const auto* table = reinterpret_cast<VORN::StaticStreamEntry*>(uintptr_t{stream[4]});
  auto* sb = reinterpret_cast<VORN::SkinningVertexBuffer*>(uintptr_t{skin[4]});
  ASSERT_NE(table, nullptr);
  ASSERT_NE(sb, nullptr);
  // Preparation may leave the slots marked; clearing them shows which one the upload marks.
  sb->slots[0].dirty = sb->slots[1].dirty = 0;
  // By position op 4 reads variable 1 and op 75 reads variable 2. The upload takes the morphed
  // data from there instead of the loaded data named in the block.
  geo_->vars[1] = {1, &morphed};
  geo_->vars[2] = {1, skinMorphed};
  geo_->head.method = m;
  VORN::gDataFrame = 1;
  rec_->ClearLog();
  VORN::RenderMethod::UploadMorphedStreams(m, &geo_->head);  // not dirty: nothing uploaded
  EXPECT_EQ(rec_->Count(gpu::Call::kBufferUpload), 0u);
  // 3 has bits 0 and 1 set. Only bit 0 asks for the upload and is cleared, so 2 remains.
  morphed.dirty[1] = 3;
  VORN::RenderMethod::UploadMorphedStreams(m, &geo_->head);
  EXPECT_EQ(morphed.dirty[1], 2u);
  EXPECT_EQ(rec_->Count(gpu::Call::kBufferUpload), 1u);
  const auto* frame1 = reinterpret_cast<const VORN::VertexBuffer*>(uintptr_t{table[1].buffer});
  EXPECT_EQ(frame1->source, &morphed.vertices[1][0][0]);
  const auto* packed = reinterpret_cast<const float*>(uintptr_t{skin[10]});
  // A frame is 3 vertices of 8 words, so frame 1 starts at word 24. Frame 0 keeps the zeros of the
  // loaded data because only the current frame is packed again.
  for (int i = 0; i < 3 * 8; ++i) {
    EXPECT_EQ(packed[i], 0.0f) << "frame 0 kept, word " << i;
    EXPECT_EQ(packed[24 + i], skinMorphed[24 + i]) << "frame 1 refreshed, word " << i;
  }
  EXPECT_EQ(sb->slots[0].dirty, 0u);
  EXPECT_EQ(sb->slots[1].dirty, 1u);
}

TEST_F(RenderMethodTest, CopyMadeBeforeItsParentHasAnEffectWaitsForTheNextSetUp) {
  VORN::RenderMethod* parent = Method({Op(69, 2), 1, Op(16, 1), 0, 0});
  // The parent has not been prepared and has no effect to pass on, so the copy can only be marked
  // as pending. It is not in methods_, which is why the test releases and deletes it itself.
  auto* copy = new VORN::RenderMethod(*parent);
  EXPECT_TRUE(copy->IsPending());
  VORN::RenderMethod::Unlist(parent);  // only these two on the lists
  VORN::RenderMethod* others = VORN::RenderMethod::FirstMethod();
  (void)others;
  VORN::RenderMethod::Prepare(parent, nullptr);
  // The next set-up completes it.
  VORN::RenderMethod::PrepareAll();
  EXPECT_FALSE(copy->IsPending());
  ASSERT_NE(copy->pcode.get(), nullptr);
  // The copy gets its own block: the library patches buffer addresses into the words, and two
  // methods must not write into the same ones.
  EXPECT_NE(copy->pcode.get(), parent->pcode.get());
  EXPECT_EQ(copy->effect.get(), kEffect);
  Run(copy);
  EXPECT_EQ(rec_->Count(gpu::Call::kDrawPrimitive), 1u);
  VORN::RenderMethod::Release(copy);
  delete copy;
}

TEST_F(RenderMethodTest, StripRepeatedSetupNopsStateOpsFromTheSecondGeoprim) {
  VORN::RenderMethod* m = Method({Op(69, 2), 1, Op(10, 1), Op(2, 3), 0, 4, Op(16, 1), 0, 0});
  VORN::RenderMethod::StripRepeatedSetup(m, &geo_->head, 0);
  EXPECT_EQ(VORN::OpIndex(m->pcode.get()[2]), 10u);
  // The filler, op 1, takes the length of the op it replaces, 1 and then 3, so the draw behind
  // them stays where it was and the old operands are stepped over.
  VORN::RenderMethod::StripRepeatedSetup(m, &geo_->head, 1);
  EXPECT_EQ(m->pcode.get()[2], Op(1, 1));
  EXPECT_EQ(m->pcode.get()[3], Op(1, 3));
}

TEST_F(RenderMethodTest, MalformedBlockIsRefusedOnceAndDrawsNothing) {
  VORN::RenderMethod* m = Method({Op(69, 2), 1, Op(64, 3), Op(0, 1), Op(0, 1), 0, 0});
  // The pass block ends on op 0 instead of op 68. Prepare still returns 2, as it does for a good
  // block, so a refusal shows only in the message and in the null section.
  EXPECT_EQ(VORN::RenderMethod::Prepare(m, nullptr), 2u);
  EXPECT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(m->Section(0), nullptr);
  Run(m);
  EXPECT_EQ(rec_->Count(gpu::Call::kDrawPrimitive), 0u);
}

// Fog of a fixed-function section: start and end through the projection,
// negated on cards with the reversed-fog quirk, as they are with W fog; a
// vertex-shader section fills the fog constants.
TEST_F(RenderMethodTest, SectionHeaderConvertsFogForTheDevice) {
  target_->SetFog(1, 0, 3, 10, 50, 0.5f);
  VORN::RenderMethod* m = Method({Op(69, 2), 1, Op(16, 1), 0, 0});
  VORN::RenderMethod::Prepare(m, nullptr);
  // Returns the last value logged for the state, read back from its bits as a float. If the state
  // was not set the result is NaN, which fails every comparison below.
  auto stateValue = [&](uint32_t state) {
    float v = NAN;
    for (const gpu::CallRecord& c : rec_->Log()) {
      if (c.kind == gpu::Call::kSetRenderState && c.args[0] == state) {
        const uint32_t bits = static_cast<uint32_t>(c.args[1]);
        std::memcpy(&v, &bits, 4);
      }
    }
    return v;
  };
  VORN::CapabilityRecord* caps = VORN::GetDeviceCaps();
  ASSERT_NE(caps, nullptr);
  const uint32_t quirks = caps->quirks, raster = caps->caps.rasterCaps;
  caps->caps.rasterCaps &= ~0x100000u;  // no W fog
  // Depth after projection with the near plane at 1 and the far plane at 100. For a distance of
  // 10, z is 9 and the result is (900 + 100) / 99 / 9, about 1.1223; for 50 it is 5000 / 99 / 49,
  // about 1.0307.
  auto expected = [](float d) {
    const float n = 1, f = 100, z = d - n;
    return (z * f / (n - f) + n * f / (n - f)) / -z;
  };
  Run(m);
  EXPECT_NEAR(stateValue(gpu::RS_FOGSTART), expected(10), 1e-5);
  EXPECT_NEAR(stateValue(gpu::RS_FOGEND), expected(50), 1e-5);

  caps->quirks |= VORN::QUIRK_NEGATED_FOG_RANGE;
  // Without the reset the fog could count as already set, and the changed quirk would not show in
  // the log.
  VORN::ResetPcodeCaches();
  rec_->ClearLog();
  Run(m);
  EXPECT_NEAR(stateValue(gpu::RS_FOGSTART), -expected(10), 1e-5);
  caps->quirks = quirks;
  // With W fog the device takes distances as they are, so 10 and 50 arrive unconverted.
  caps->caps.rasterCaps |= 0x100000u;
  VORN::ResetPcodeCaches();
  rec_->ClearLog();
  Run(m);
  EXPECT_EQ(stateValue(gpu::RS_FOGSTART), 10.0f);
  EXPECT_EQ(stateValue(gpu::RS_FOGEND), 50.0f);
  caps->caps.rasterCaps = raster;

  target_->SetFog(1, 1, 0, 10, 50, 0.5f);
  VORN::RenderMethod* shader = Method({Op(69, 2), 0, Op(16, 1), 0, 0});
  VORN::RenderMethod::Prepare(shader, nullptr);
  Run(shader);
  const float* fog = VORN::RenderMethodConstants::gFogParameters;
  // The first two constants form a line over the distance: -1 / (50 - 10) = -0.025 and 50 / 40 =
  // 1.25, which gives 1 at distance 10 and 0 at 50. The last one is the density over ln 2: 0.5 /
  // 0.693147.
  EXPECT_NEAR(fog[0], -0.025f, 1e-7);
  EXPECT_NEAR(fog[1], 1.25f, 1e-6);
  EXPECT_NEAR(fog[3], 0.7213475f, 1e-6);
  target_->SetFog(0, 0, 0, 0, 1, 1);
}

// Op 77 packs truncated bytes; op 50 packs the ambient colour rounded, sets
// it only when it changed, and sets min(device maximum, 3) directional lights
// facing away from the record's directions.
TEST_F(RenderMethodTest, TextureFactorAndLightingOpsSetTheirDeviceState) {
  static float factor[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  // Three rows of directions, then three diffuse colours from word 12 and the ambient colour from
  // word 24.
  static float lighting[28] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,  // light i's direction: component i
                               0.9f, 0.1f, 0.1f, 1, 0.1f, 0.9f, 0.1f, 1, 0.1f, 0.1f, 0.9f, 1,
                               0.5f, 0.25f, 1.0f, 1.0f};
  geo_->vars[1] = {1, factor};
  geo_->vars[2] = {1, lighting};
  VORN::RenderMethod* m =
      Method({Op(69, 2), 1, Op(0, 1), Op(77, 2), 1, Op(50, 3), 2, 1, Op(16, 1), 0, 0});
  VORN::RenderMethod::Prepare(m, nullptr);
  auto states = [&](uint32_t state) {
    std::vector<uint32_t> values;
    for (const gpu::CallRecord& c : rec_->Log()) {
      if (c.kind == gpu::Call::kSetRenderState && c.args[0] == state) values.push_back(static_cast<uint32_t>(c.args[1]));
    }
    return values;
  };
  VORN::CapabilityRecord* caps = VORN::GetDeviceCaps();
  ASSERT_NE(caps, nullptr);
  const uint32_t lights = caps->caps.maxActiveLights;
  struct Case {
    uint32_t deviceLights, lightsSet;
  };
  for (const Case c : {Case{8, 3}, Case{2, 2}, Case{0, 0}}) {
    SCOPED_TRACE(c.deviceLights);
    caps->caps.maxActiveLights = c.deviceLights;
    // Clearing the pcode caches makes the ambient colour go out again in each case, and setting
    // the factor to 0 ensures that op 77 has a change to send.
    VORN::ResetPcodeCaches();
    VORN::SetTextureFactor(0);
    rec_->ClearLog();
    Run(m);
    ASSERT_FALSE(states(gpu::RS_TEXTUREFACTOR).empty());
    // Alpha comes first. 0.5 * 255 is 127.5, which truncates to 7F here but rounds to 80 in the
    // ambient colour; there 0.25 * 255 = 63.75 becomes 40.
    EXPECT_EQ(states(gpu::RS_TEXTUREFACTOR).back(), 0xFFFF7F00u);
    EXPECT_EQ(states(gpu::RS_AMBIENT), std::vector<uint32_t>{0xFF8040FFu});
    EXPECT_EQ(states(gpu::RS_LIGHTING), (std::vector<uint32_t>{0, 1}));  // the header, then the op
    EXPECT_EQ(rec_->Count(gpu::Call::kSetLight), c.lightsSet);
  }
  caps->caps.maxActiveLights = 8;
  // The last case set no lights, so the device still holds those of the earlier ones. Light i's
  // direction has a 1 in component i, which must arrive as -1.
  for (uint32_t i = 0; i < 3; ++i) {
    gpu::Light light{};
    ASSERT_EQ(device_->GetLight(i, &light), gpu::OK);
    EXPECT_EQ(light.type, gpu::LIGHT_DIRECTIONAL);
    EXPECT_EQ((&light.direction.x)[i], -1.0f);
    EXPECT_EQ(light.diffuse.r, lighting[12 + 4 * i]);
    EXPECT_EQ(light.range + light.specular.r + light.position.x, 0.0f);
  }
  rec_->ClearLog();
  Run(m);  // unchanged: the ambient colour is not set again
  EXPECT_TRUE(states(gpu::RS_AMBIENT).empty());
  lighting[24] = 0.0f;
  Run(m);
  EXPECT_EQ(states(gpu::RS_AMBIENT), std::vector<uint32_t>{0xFF0040FFu});
  // Word 7 is the second operand of op 50, which starts at word 5.
  m->pcode.get()[7] = 0;  // lighting off: neither ambient nor lights
  rec_->ClearLog();
  Run(m);
  EXPECT_TRUE(states(gpu::RS_AMBIENT).empty());
  EXPECT_EQ(rec_->Count(gpu::Call::kSetLight), 0u);
  caps->caps.maxActiveLights = lights;
}

TEST_F(RenderMethodTest, RunsAfterPreparationAllocateNothing) {
  static uint8_t vertices[64 * 16];
  geo_->vars[1] = {64, vertices};
  VORN::RenderMethod* m = Method({Op(69, 2), 1, Op(0, 1), Op(5, 6), 0, 16, 0x42, kNone, 0, Op(16, 1), 0, 0});
  VORN::RenderMethod::Prepare(m, nullptr);
  // The first run makes the dynamic buffer, so it has to come before the counting starts. The
  // later runs keep the same count and find enough room.
  Run(m);
  static uint32_t allocations = 0;
  VORN::SetAllocFunction([](uint32_t size, const char*) -> void* {
    ++allocations;
    return ::operator new(size);
  });
  for (int i = 0; i < 1000; ++i) Run(m);
  // The library's own allocator is put back before TearDown, so the counting function serves only
  // the thousand runs.
  VORN::SetAllocFunction(nullptr);
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
