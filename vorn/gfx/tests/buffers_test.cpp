/*
 * Drives the buffer manager, the skinning vertex buffers and the shader records on a recording
 * device, and reads the outcome from the device's call log and from the bytes its buffers hold.
 * Each test starts with a manager restarted at four vertex and two index buffers, and printed
 * messages go into a shared vector so that refusals can be counted. Skinning draws pass through a
 * helper that reserves and unlocks one region; regions come round again only after the frame
 * counter moves on. A lost device is simulated on the recorder and restored through the target's
 * display device.
 */
#include "vorn/gfx/buffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vorn/gfx/context.h"
#include "vorn/gfx/display.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/shaders.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tests/recording_target.h"

namespace {

// Global because Capture is a free function with no object to write to; SetUp empties it, so each
// test counts its messages from zero.
std::vector<std::string> g_messages;
void Capture(int, const char* text) { g_messages.emplace_back(text); }

const uint32_t kDeclaration[] = {(1u << 29), (2u << 29) | (2u << 16), 0xFFFFFFFFu};
const uint32_t kFunction[] = {0xFFFE0101u, 0x0000FFFFu};

class BufferManagerTest : public RecordingTargetTest {
 protected:
  void SetUp() override {
    RecordingTargetTest::SetUp();
    ASSERT_TRUE(VORN::BufferManager::IsInitialised());  // the open started it
    // The manager is restarted with arrays small enough for a test to fill.
    VORN::BufferManager::Shutdown();
    VORN::BufferManager::Init(4, 2);
    g_messages.clear();
    VORN::SetPrintHook(&Capture);
  }
  void TearDown() override {
    // The hook comes off first, so nothing printed during the shutdown lands in g_messages. The
    // manager then stops before the base teardown, the reverse of the order in SetUp.
    VORN::SetPrintHook(nullptr);
    VORN::BufferManager::Shutdown();
    RecordingTargetTest::TearDown();
  }

  // The lock flags of the uploads of `buffer` since the log was cleared.
  std::vector<uint64_t> UploadFlags(const gpu::VertexBuffer* buffer) const {
    std::vector<uint64_t> flags;
    for (const gpu::CallRecord& c : rec_->Log()) {
      // The log holds the buffer's address in args[0] and the lock flags in args[3], so uploads to
      // other buffers are skipped.
      if (c.kind == gpu::Call::kBufferUpload && c.args[0] == reinterpret_cast<uintptr_t>(buffer)) {
        flags.push_back(c.args[3]);
      }
    }
    return flags;
  }

  // Checks that the loss leads to exactly one reset and that it succeeded. The log is cleared at
  // the start and left filled, so a caller can go on to count what the restore created.
  void LoseAndRestore() {
    rec_->ClearLog();
    rec_->SimulateLoss(1);
    target_->GetDevice().WaitAndRestore();
    ASSERT_EQ(rec_->Count(gpu::Call::kReset), 1u);
    for (const gpu::CallRecord& c : rec_->Log()) {
      if (c.kind == gpu::Call::kReset) {
        EXPECT_EQ(c.result, gpu::OK);
      }
    }
  }

  // Reserves and unlocks one region of data frame `frame`.
  int32_t Draw(VORN::SkinningVertexBuffer* sb, const void* source, uint32_t frame) {
    uint8_t* p = nullptr;
    const int32_t first = sb->Reserve(&p, source, frame);
    // A negative result is a refusal, and only a granted region is unlocked.
    if (first >= 0) {
      EXPECT_NE(p, nullptr);
      sb->Unlock();
    }
    return first;
  }
};

TEST_F(BufferManagerTest, FullArrayRefusesWithOneMessageAndFreedSlotsAreReused) {
  uint8_t data[64] = {};
  VORN::VertexBuffer* vbs[4];
  for (auto& vb : vbs) {
    vb = VORN::VertexBuffer::CreateFilled(64, 16, 0, 0x142, data, VORN::kFixedFunctionPipeline);
    ASSERT_NE(vb, nullptr);
  }
  EXPECT_EQ(VORN::BufferManager::LiveVertexBuffers(), 4u);
  // Plain and skinning buffers take slots from the same array of four, so both are refused here,
  // and the two refusals print a single message between them.
  EXPECT_EQ(VORN::VertexBuffer::Create(64, 16, 0, 0x142, VORN::kFixedFunctionPipeline, 0), nullptr);
  EXPECT_EQ(VORN::SkinningVertexBuffer::Create(1, 64, 16, 0, 0x142, data, VORN::kFixedFunctionPipeline, false),
            nullptr);
  EXPECT_EQ(g_messages.size(), 1u);
  VORN::VertexBuffer::Release(&vbs[2], 0);
  EXPECT_EQ(vbs[2], nullptr);
  EXPECT_EQ(VORN::BufferManager::LiveVertexBuffers(), 3u);
  // The freed slot is taken again. With 128 as the last argument the buffer's size is 128, not the
  // 64 given first.
  vbs[2] = VORN::VertexBuffer::Create(64, 16, 0, 0x142, VORN::kFixedFunctionPipeline, 128);
  ASSERT_NE(vbs[2], nullptr);
  EXPECT_EQ(vbs[2]->size, 128u);

  uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  VORN::IndexBuffer* ibs[2];
  for (auto& ib : ibs) ASSERT_NE(ib = VORN::IndexBuffer::CreateFilled(12, indices, 0, 0), nullptr);
  EXPECT_EQ(VORN::IndexBuffer::Create(12, 0, 0), nullptr);
  // Index buffers have a message of their own: the vertex message was already printed, yet the
  // count goes from 1 to 2.
  EXPECT_EQ(g_messages.size(), 2u);
  EXPECT_EQ(VORN::BufferManager::LiveIndexBuffers(), 2u);
  // Shutdown releases whatever is left.
}

TEST_F(BufferManagerTest, ReleasingABufferForgetsItsStreamAndIndexBindings) {
  VORN::VertexBuffer* vb = VORN::VertexBuffer::Create(64, 16, 0, 0x142, VORN::kFixedFunctionPipeline, 0);
  VORN::IndexBuffer* ib = VORN::IndexBuffer::Create(12, 0, 0);
  ASSERT_NE(vb, nullptr);
  ASSERT_NE(ib, nullptr);
  EXPECT_NE(VORN::SetStreamSource(3, vb), 0u);
  VORN::SetPendingIndices(ib);
  VORN::ApplyIndices();
  VORN::VertexBuffer::Release(&vb, 3);
  VORN::IndexBuffer::Release(&ib);
  // Stream 3 no longer holds the released record: setting null changes
  // nothing. The index binding is given to the device again, as null.
  EXPECT_EQ(VORN::SetStreamSource(3, nullptr), 0u);
  // Cleared so that the count below covers this one ApplyIndices and not the earlier binding.
  rec_->ClearLog();
  VORN::ApplyIndices();
  ASSERT_EQ(rec_->Count(gpu::Call::kSetIndices), 1u);
  EXPECT_EQ(rec_->Log().back().args[0], 0u);

  // A second reference keeps the buffer.
  vb = VORN::VertexBuffer::Create(64, 16, 0, 0x142, VORN::kFixedFunctionPipeline, 0);
  ASSERT_NE(vb, nullptr);
  // With two references, the release through `other` drops one and nulls only that pointer; vb
  // stays live and keeps its device buffer.
  ++vb->refs;
  VORN::VertexBuffer* other = vb;
  VORN::VertexBuffer::Release(&other, 0);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(VORN::BufferManager::LiveVertexBuffers(), 1u);
  EXPECT_NE(vb->buffer, nullptr);
}

TEST_F(BufferManagerTest, SkinningRegionsGrowToTheDrawsOfAFrameAndAreReused) {
  uint8_t source[64];
  for (int i = 0; i < 64; ++i) source[i] = static_cast<uint8_t>(i * 3);
  VORN::SkinningVertexBuffer* sb =
      VORN::SkinningVertexBuffer::Create(2, 64, 16, 0, 0x142, source, VORN::kFixedFunctionPipeline, false);
  ASSERT_NE(sb, nullptr);
  // 64 bytes at a stride of 16 make 4 vertices, so the regions start at vertices 0, 4 and 8.
  EXPECT_EQ(sb->verticesPerRegion, 4u);

  VORN::CountFrame();
  rec_->ClearLog();
  EXPECT_EQ(Draw(sb, source, 0), 0);
  EXPECT_EQ(Draw(sb, source, 0), 4);
  EXPECT_EQ(Draw(sb, source, 0), 8);
  EXPECT_EQ(sb->regions, 3u);
  EXPECT_EQ(sb->size, 192u);
  // The first draw fits the buffer as created; the second and third each need one region more,
  // which takes a new device buffer both times. Three regions of 64 bytes give the 192.
  EXPECT_EQ(rec_->Count(gpu::Call::kCreateVertexBuffer), 2u);
  // Regions filled before a growth must have the right bytes in the larger buffer too, not just
  // the newest one.
  for (uint32_t r = 0; r < 3; ++r) {
    EXPECT_EQ(std::memcmp(sb->buffer->Data() + r * 64, source, 64), 0) << "region " << r;
  }

  VORN::CountFrame();
  rec_->ClearLog();
  EXPECT_EQ(Draw(sb, source, 0), 0);
  EXPECT_EQ(Draw(sb, source, 0), 4);
  EXPECT_EQ(Draw(sb, source, 0), 8);
  EXPECT_EQ(rec_->Count(gpu::Call::kCreateVertexBuffer), 0u);
  // No refill: just the three draws' locks, the first without NOOVERWRITE.
  EXPECT_EQ(UploadFlags(sb->buffer), (std::vector<uint64_t>{0, gpu::LOCK_NOOVERWRITE, gpu::LOCK_NOOVERWRITE}));

  // Another data frame has regions of its own; a dirty slot refills them.
  EXPECT_EQ(Draw(sb, source, 1), 12);
  sb->MarkDirty(-5);  // slot 0
  VORN::CountFrame();
  rec_->ClearLog();
  EXPECT_EQ(Draw(sb, source, 0), 0);
  EXPECT_EQ(UploadFlags(sb->buffer).size(), 4u);  // three refills and the lock

  // 128 draws of one data frame in a frame, then refused with one message.
  VORN::CountFrame();
  for (int32_t i = 0; i < 128; ++i) ASSERT_GE(Draw(sb, source, 1), 0) << "draw " << i;
  // Data frame 0 has three regions and data frame 1 already had one, so 128 draws of data frame 1
  // add 127: 4 + 127 = 131.
  EXPECT_EQ(sb->regions, 4u + 127u);
  EXPECT_EQ(Draw(sb, source, 1), -1);
  EXPECT_EQ(Draw(sb, source, 1), -1);
  EXPECT_EQ(g_messages.size(), 1u);
  // The next frame starts over.
  VORN::CountFrame();
  // The first region of data frame 1 is the fourth in the buffer, so it starts at vertex 3 * 4 =
  // 12.
  EXPECT_EQ(Draw(sb, source, 1), 12);
}

TEST_F(BufferManagerTest, BuffersAndShadersSurviveALossAndReset) {
  // The vertices, indices and skin bytes all differ, so a buffer refilled from the wrong source
  // would show.
  uint8_t vertices[96];
  for (int i = 0; i < 96; ++i) vertices[i] = static_cast<uint8_t>(i + 7);
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  uint8_t skin[64];
  std::memset(skin, 0x5A, sizeof skin);
  VORN::VertexBuffer* vb = VORN::VertexBuffer::CreateFilled(96, 24, 0, 0x152, vertices, VORN::kFixedFunctionPipeline);
  VORN::IndexBuffer* ib = VORN::IndexBuffer::CreateFilled(12, indices, 0, VORN::kFixedFunctionPipeline);
  VORN::SkinningVertexBuffer* sb =
      VORN::SkinningVertexBuffer::Create(1, 64, 16, 0, 0x142, skin, VORN::kFixedFunctionPipeline, false);
  ASSERT_TRUE(vb && ib && sb);
  VORN::CountFrame();
  Draw(sb, skin, 0);
  Draw(sb, skin, 0);
  // Bound buffers and shaders must not keep the device from its reset.
  VORN::SetStreamSource(0, vb);
  VORN::SetPendingIndices(ib);
  VORN::ApplyIndices();
  auto* shader = new VORN::VertexShaderRecord(kDeclaration, kFunction, 2);
  auto* pixel = new VORN::PixelShaderRecord(kFunction, 2);
  ASSERT_NE(shader->handle, 0u);
  ASSERT_NE(pixel->handle, 0u);
  VORN::SetVertexShader(shader->handle);
  VORN::SetPixelShader(pixel->handle);

  LoseAndRestore();
  ASSERT_NE(vb->buffer, nullptr);
  ASSERT_NE(ib->buffer, nullptr);
  ASSERT_NE(sb->buffer, nullptr);
  EXPECT_EQ(std::memcmp(vb->buffer->Data(), vertices, 96), 0);
  EXPECT_EQ(std::memcmp(ib->buffer->Data(), indices, 12), 0);
  EXPECT_NE(shader->handle, 0u);
  EXPECT_NE(pixel->handle, 0u);
  // LoseAndRestore cleared the log, so these creations are the restore's own, one for each record.
  EXPECT_EQ(rec_->Count(gpu::Call::kCreateVertexShader), 1u);
  EXPECT_EQ(rec_->Count(gpu::Call::kCreatePixelShader), 1u);

  // Every region of the skinning buffer refills at its first use.
  rec_->ClearLog();
  VORN::CountFrame();
  EXPECT_EQ(Draw(sb, skin, 0), 0);
  // The two draws before the loss left two regions: two refills and the draw's own lock make three
  // uploads.
  EXPECT_EQ(UploadFlags(sb->buffer), (std::vector<uint64_t>{0, 0, 0}));
  EXPECT_EQ(std::memcmp(sb->buffer->Data() + 64, skin, 64), 0);

  delete shader;
  delete pixel;
}

TEST_F(BufferManagerTest, EqualVertexShadersShareOneDeviceShader) {
  rec_->ClearLog();
  auto* a = new VORN::VertexShaderRecord(kDeclaration, kFunction, 2);
  auto* b = new VORN::VertexShaderRecord(kDeclaration, kFunction, 2);
  // Same declaration as the others but a different function, so c must not share their handle.
  const uint32_t otherFunction[] = {0xFFFE0101u, 0x00000001u, 0x0000FFFFu};
  VORN::VertexShaderRecord c(kDeclaration, otherFunction, 3);
  VORN::VertexShaderRecord fixed(0x142u);
  EXPECT_EQ(a->handle, b->handle);
  EXPECT_NE(c.handle, a->handle);
  EXPECT_EQ(fixed.handle, 0x142u);
  // Four records cost two creations: a and b share one, c needs its own, and fixed simply takes
  // the given value as its handle.
  EXPECT_EQ(rec_->Count(gpu::Call::kCreateVertexShader), 2u);
  delete a;
  EXPECT_EQ(rec_->Count(gpu::Call::kDeleteVertexShader), 0u);
  // The user count is shared between the records; deleting a leaves 1, and the device shader goes
  // only with the last user.
  EXPECT_EQ(*b->users, 1u);
  delete b;
  EXPECT_EQ(rec_->Count(gpu::Call::kDeleteVertexShader), 1u);
}

}  // namespace
