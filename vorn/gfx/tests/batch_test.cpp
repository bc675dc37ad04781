// Immediate batches on the recording device: the overflow rule over long
// primitives of every type, flushes at a type change and at a primitive's
// end, the stored vertices and what a flush sets on the device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vorn/gfx/batch.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/tests/recording_target.h"

namespace {

class BatchTest : public RecordingTargetTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VORN::UseGameHeap(32u << 20));
    RecordingTargetTest::SetUp();
    port_ = target_->CreateViewPort();
    port_->Begin();
    batch_ = new VORN::ColourBatch;
    ASSERT_TRUE(batch_->Init());
    rec_->ClearLog();
  }
  void TearDown() override {
    batch_->Release();
    delete batch_;
    port_->End();
    RecordingTargetTest::TearDown();
  }

  // The primitive counts of the draws from memory since the log was cleared.
  std::vector<uint64_t> Draws() const {
    std::vector<uint64_t> out;
    for (const gpu::CallRecord& c : rec_->Log()) {
      if (c.kind == gpu::Call::kDrawPrimitiveUP) out.push_back(c.args[1]);
    }
    return out;
  }
  // The colour word of the batch's vertex i (the tests number vertices by
  // their colours).
  uint32_t ColourOf(uint32_t i) const {
    uint32_t c;
    std::memcpy(&c, batch_->Vertex(i) + 3, 4);
    return c;
  }

  VORN::ViewPort* port_ = nullptr;
  VORN::ColourBatch* batch_ = nullptr;
};

TEST_F(BatchTest, LongPrimitivesAreDrawnWholeAcrossDraws) {
  struct Case {
    const char* what;
    uint32_t type;
    uint32_t added;
    // Vertices held right after vertex 16384 was added (numbered from 0 by
    // their colours): what the next draw starts from.
    std::vector<uint32_t> carried;
    std::vector<uint64_t> draws;  // primitive counts, the final flush included
  };
  const Case cases[] = {
      // The 16383rd vertex completes 5461 triangles: drawn at once.
      {"triangle list", 4, 16386, {16383}, {5461, 1}},
      {"line list", 2, 20000, {}, {8192, 1808}},
      {"point list", 1, 20000, {}, {16384, 3616}},
      // Two strips sharing vertex 16383: 19999 lines in all.
      {"line strip", 3, 20000, {16383}, {16383, 3616}},
      {"triangle strip", 5, 20000, {16382, 16383}, {16382, 3616}},
      // Two fans sharing the centre and vertex 16383: 19998 triangles.
      {"triangle fan", 6, 20000, {0, 16383}, {16382, 3616}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    batch_->SetPrimitiveType(c.type);
    rec_->ClearLog();
    for (uint32_t i = 0; i < c.added; ++i) {
      batch_->AddVertex(static_cast<float>(i % 640), 1.0f, 0.5f, 1.0f, i);
      if (i == 16383) {
        ASSERT_EQ(batch_->VertexCount(), c.carried.size());
        for (size_t k = 0; k < c.carried.size(); ++k) EXPECT_EQ(ColourOf(static_cast<uint32_t>(k)), c.carried[k]);
      }
    }
    batch_->Flush();
    EXPECT_EQ(Draws(), c.draws);
    EXPECT_EQ(batch_->VertexCount(), 0u);
  }
}

TEST_F(BatchTest, TypeChangeAndPrimitiveEndDrawWhatTheBatchHolds) {
  batch_->SetPrimitiveType(4);
  for (int i = 0; i < 6; ++i) batch_->AddVertex(static_cast<float>(i), 0, 0, 1, 0xFF000000u);
  batch_->SetPrimitiveType(4);  // no change: nothing drawn
  EXPECT_TRUE(Draws().empty());
  batch_->FlushIfFull();  // a triangle list goes on in the same draw
  EXPECT_TRUE(Draws().empty());
  batch_->SetPrimitiveType(3);
  EXPECT_EQ(Draws(), std::vector<uint64_t>{2});
  EXPECT_EQ(batch_->State().primitiveType, 3);
  batch_->AddVertex(0, 0, 0, 1, 0);
  batch_->AddVertex(1, 0, 0, 1, 0);
  batch_->FlushIfFull();  // a strip ends with its primitive
  EXPECT_EQ(Draws(), (std::vector<uint64_t>{2, 1}));

  // A new state keeps the batch's type.
  VORN::GeoPrimState s;
  s.SetPrimitiveType(6);
  s.SetDepthTestMethod(8);
  batch_->SetGeoPrimState(s);
  EXPECT_EQ(batch_->State().primitiveType, 3);
  EXPECT_EQ(batch_->State().depthTest, 8);
}

TEST_F(BatchTest, VerticesAreStoredDividedAndDrawnWithIdentityWorld) {
  batch_->SetPrimitiveType(4);
  batch_->AddVertex(2.0f, 4.0f, 6.0f, 2.0f, 0x80112233u);
  const float* v = batch_->Vertex(0);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 2.0f);
  EXPECT_EQ(v[2], 3.0f);
  EXPECT_EQ(ColourOf(0), 0x80112233u);
  batch_->AddVertex(0, 0, 0, 1, 0);
  batch_->AddVertex(0, 1, 0, 1, 0);
  batch_->Flush();
  ASSERT_EQ(Draws(), std::vector<uint64_t>{1});
  gpu::Matrix world{}, view{};
  ASSERT_EQ(device_->GetTransform(gpu::TS_WORLD, &world), gpu::OK);
  ASSERT_EQ(device_->GetTransform(gpu::TS_VIEW, &view), gpu::OK);
  EXPECT_EQ(std::memcmp(&world, &VORN::GetIdentityMatrix(), sizeof world), 0);
  EXPECT_EQ(std::memcmp(&view, &VORN::ViewPort::gpViewMatrix, sizeof view), 0);
  uint32_t shader = 0;
  device_->GetVertexShader(&shader);
  EXPECT_EQ(shader, 0x42u);
  for (const gpu::CallRecord& c : rec_->Log()) {
    if (c.kind == gpu::Call::kDrawPrimitiveUP) {
      EXPECT_EQ(c.args[2], 16u);  // stride
    }
  }

  // The textured batch: u / q and v / q, its own format and stride.
  auto* t = new VORN::ImmediateBatch;
  ASSERT_TRUE(t->InitTextured());
  t->SetPrimitiveTypeTextured(4);
  t->AddTexturedVertex(4, 4, 4, 4, 0xFFFFFFFFu, 1.0f, 3.0f, 2.0f);
  EXPECT_EQ(t->Vertex(0)[0], 1.0f);
  EXPECT_EQ(t->Vertex(0)[4], 0.5f);
  EXPECT_EQ(t->Vertex(0)[5], 1.5f);
  t->AddTexturedVertex(0, 0, 0, 1, 0, 0, 0, 1);
  t->AddTexturedVertex(1, 0, 0, 1, 0, 0, 0, 1);
  rec_->ClearLog();
  t->FlushTextured();
  ASSERT_EQ(Draws(), std::vector<uint64_t>{1});
  device_->GetVertexShader(&shader);
  EXPECT_EQ(shader, 0x142u);
  t->Release();
  delete t;
}

}  // namespace
