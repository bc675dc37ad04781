// Dynamic models on the recording device, over a method of our own (state,
// a dynamic stream and dynamic indices, an indexed draw counted from the
// index count): the bound arrays and counts at each draw, the parameters
// block, the published matrix, and what a frame allocates.
#include <gtest/gtest.h>

#include <cstring>

#include "vorn/gfx/batch.h"
#include "vorn/gfx/dynamicmodel.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/tests/recording_target.h"

namespace {

// The position in this list is the variable's index: Parameters is 0 and Indices is 3. The empty
// pointer at the end closes the list.
const Ptr32<const char> kNames[] = {"Parameters", "State", "Vertices", "Indices", Ptr32<const char>()};

// Four variables directly behind the head, one for each name in kNames, so both have to change
// together.
struct Record {
  VORN::Geoprim head;
  VORN::RenderVariable vars[4];
};

// Global, because the allocation hook is a lambda without captures.
uint32_t g_allocations = 0;

// Builds one method, one record and one model for every test, with the viewport begun in SetUp and
// ended only in TearDown, so tests can draw at once.
class DynamicModelTest : public RecordingTargetTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VORN::UseGameHeap(32u << 20));
    RecordingTargetTest::SetUp();
    port_ = target_->CreateViewPort();
    port_->Begin();
    using VORN::OpWord;
    const uint32_t words[] = {OpWord(69, 2), 1, OpWord(0, 1), OpWord(10, 1), OpWord(5, 6), 0, 16, 0x42,
                              0xFFFFFFFFu,   0, OpWord(8, 3), 2, 0xFFFFFFFFu, OpWord(48, 1), 0, 0};
    block_ = new uint32_t[sizeof words / 4 + 1];
    // The word in front of the method's code holds the block's size in bytes, itself included: 16
    // words make 64, plus 4 gives 68. The method receives the address behind it, so block_ is what
    // must be deleted.
    block_[0] = static_cast<uint32_t>(sizeof words + 4);
    std::memcpy(block_ + 1, words, sizeof words);
    method_ = new VORN::RenderMethod(block_ + 1, nullptr, nullptr, kNames, 1, "Test");
    VORN::RenderMethod::Prepare(method_, nullptr);
    record_ = new Record{};
    record_->head.method = method_;
    model_ = new VORN::DynamicModel;
    ASSERT_TRUE(model_->SetRenderMethod(&record_->head));
    state_ = new VORN::GeoPrimState;
    // Room for 16384 vertices of four floats, the limit Draw cuts its counts to, so even the
    // largest draw stays inside the arrays.
    vertices_ = new float[16384 * 4]();
    indices_ = new uint16_t[16384]();
    // Last, so that the counts in a test begin at zero.
    rec_->ClearLog();
  }
  void TearDown() override {
    // Taken down in order of use: the model first, as it refers to the record, then the method,
    // and only then the block that holds the method's words.
    model_->Release();
    delete model_;
    VORN::RenderMethod::Release(method_);
    VORN::RenderMethod::Unlist(method_);
    delete method_;
    delete[] block_;
    delete record_;
    delete state_;
    delete[] vertices_;
    delete[] indices_;
    port_->End();
    // Removes the hook even if a test ended early with it still installed.
    VORN::SetAllocFunction(nullptr);
    RecordingTargetTest::TearDown();
  }
  // Binds the state, vertices and indices, and the two special variables.
  void Bind() {
    // Variables are bound between BeginUpdate and EndUpdate; while an update is open, Draw
    // refuses. The last argument of SetVariable is the size of one element: 16 for four floats, 2
    // for an index. The state passes 0, and its count stays 1 whatever is drawn.
    model_->BeginUpdate();
    EXPECT_TRUE(model_->SetParametersVariable("Parameters"));
    EXPECT_TRUE(model_->SetCountVariable("Indices"));
    EXPECT_TRUE(model_->SetVariable("State", state_, 0));
    EXPECT_TRUE(model_->SetVariable("Vertices", vertices_, 16));
    EXPECT_TRUE(model_->SetVariable("Indices", indices_, 2));
    model_->EndUpdate();
  }
  uint32_t IndexedDraws() const { return rec_->Count(gpu::Call::kDrawIndexedPrimitive); }

  VORN::ViewPort* port_ = nullptr;
  uint32_t* block_ = nullptr;
  VORN::RenderMethod* method_ = nullptr;
  Record* record_ = nullptr;
  VORN::DynamicModel* model_ = nullptr;
  VORN::GeoPrimState* state_ = nullptr;
  float* vertices_ = nullptr;
  uint16_t* indices_ = nullptr;
};

// The overlap is the number of vertices a strip shares with its continuation: one for type 3, two
// for type 5, none for the other accepted types.
TEST_F(DynamicModelTest, PrimitiveTypesAndTheirOverlap) {
  struct Row {
    uint32_t type;
    bool taken;
    uint32_t overlap;
  };
  const Row rows[] = {{0, false, 0}, {1, true, 0}, {2, true, 0}, {3, true, 1},
                      {4, true, 0},  {5, true, 2}, {6, false, 0}, {99, false, 0}};
  for (const Row& r : rows) {
    // Back to a known type, so that a refused one can be seen to leave 4 and its overlap of 0 in
    // place.
    model_->SetPrimitiveType(4);
    EXPECT_EQ(model_->SetPrimitiveType(r.type), r.taken) << r.type;
    EXPECT_EQ(model_->PrimitiveType(), r.taken ? r.type : 4u) << r.type;
    EXPECT_EQ(model_->Overlap(), r.taken ? r.overlap : 0u) << r.type;
  }
}

// Draw fills in the counts of the bound variables and the parameters block before the method runs,
// so the record can be examined after each call.
TEST_F(DynamicModelTest, DrawBindsArraysCountsAndTheParametersBlock) {
  Bind();
  VORN::Matrix44 m;
  m.MakeTranslation(1, 2, 3);
  model_->SetModelMatrix(m);
  ASSERT_TRUE(model_->Draw(30, 0));
  const VORN::RenderVariable* v = record_->head.Variables();
  EXPECT_EQ(v[1].data.get(), state_);
  EXPECT_EQ(v[1].count, 1u);
  EXPECT_EQ(v[2].data.get(), vertices_);
  EXPECT_EQ(v[2].count, 30u);
  EXPECT_EQ(v[3].count, 30u);  // the index count: the vertex count when 0
  ASSERT_EQ(v[0].data.get(), &model_->Parameters());
  EXPECT_EQ(v[0].count, 1u);
  // A copy, since later draws change the model's block.
  const VORN::DrawParameters p0 = model_->Parameters();
  EXPECT_EQ(p0.elements, 30u);
  EXPECT_EQ(p0.vertices, 30u);
  EXPECT_EQ(p0.primitives, 0u);
  EXPECT_EQ(p0.uploaded, 0u);  // the first draw after an update uploads
  EXPECT_EQ(IndexedDraws(), 1u);
  EXPECT_EQ(std::memcmp(&VORN::ViewPort::gpModelMatrix, &m, sizeof m), 0);
  EXPECT_EQ(VORN::gDataFrame, 0u);

  // No update came in between, so the data of the first draw is used again and uploaded becomes 1.
  // The index count is now 12 while the vertices keep 30.
  ASSERT_TRUE(model_->Draw(30, 12));
  EXPECT_EQ(model_->Parameters().uploaded, 1u);
  EXPECT_EQ(model_->Parameters().elements, 12u);
  EXPECT_EQ(v[3].count, 12u);
  EXPECT_EQ(v[2].count, 30u);

  // Counts above the limit are cut to it.
  ASSERT_TRUE(model_->Draw(20000, 40000));
  EXPECT_EQ(v[2].count, 16384u);
  EXPECT_EQ(model_->Parameters().elements, 16384u);

  // Open for update: nothing drawn. Reopened: the next draw uploads again.
  model_->BeginUpdate();
  const uint32_t before = IndexedDraws();
  EXPECT_FALSE(model_->Draw(30, 0));
  EXPECT_EQ(IndexedDraws(), before);
  model_->EndUpdate();
  ASSERT_TRUE(model_->Draw(30, 0));
  EXPECT_EQ(model_->Parameters().uploaded, 0u);
}

// Names are matched with regard to case. A setter that finds no match returns false and leaves the
// earlier bindings, as the draw at the end shows.
TEST_F(DynamicModelTest, UnknownNamesChangeNothing) {
  Bind();
  EXPECT_EQ(model_->FindVariable("Vertices"), 2);
  EXPECT_EQ(model_->FindVariable("vertices"), -1);
  int dummy = 0;
  EXPECT_FALSE(model_->SetVariable("Colours", &dummy, 4));
  EXPECT_FALSE(model_->SetParametersVariable("Params"));
  EXPECT_FALSE(model_->SetCountVariable(""));
  ASSERT_TRUE(model_->Draw(6, 0));
  EXPECT_EQ(record_->head.Variables()[0].data.get(), &model_->Parameters());
  EXPECT_EQ(record_->head.Variables()[2].data.get(), vertices_);
}

TEST_F(DynamicModelTest, FramesAfterTheFirstAllocateNothing) {
  Bind();
  auto* batch = new VORN::ColourBatch;
  ASSERT_TRUE(batch->Init());
  auto frame = [&] {
    ASSERT_TRUE(model_->Draw(300, 0));
    batch->SetPrimitiveType(2);
    for (int i = 0; i < 20000; ++i) batch->AddVertex(static_cast<float>(i % 100), 0, 0, 1, 0xFFFFFFFFu);
    batch->Flush();
  };
  frame();  // the method's buffers are made at its first draw
  g_allocations = 0;
  // The hook replaces the allocator, so it must still return real memory besides counting.
  VORN::SetAllocFunction([](uint32_t size, const char*) -> void* {
    ++g_allocations;
    return ::operator new(size);
  });
  for (int i = 0; i < 3; ++i) frame();
  // Taken out before the batch is released, so that only the three frames are counted.
  VORN::SetAllocFunction(nullptr);
  EXPECT_EQ(g_allocations, 0u);
  batch->Release();
  delete batch;
}

}  // namespace
