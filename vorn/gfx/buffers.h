// The library's vertex and index buffers and the buffer manager.
//
// Every buffer made through Create / CreateFilled is registered in the
// manager's slot arrays, so that when the device is lost all of them give up
// their device buffers (ReleaseAll) and, when it is reset, make them again and
// refill them from the caller's data they were last filled from
// (RecreateAll). The source data is not owned: its owner keeps it alive while
// the buffer lives. A full slot array refuses a new buffer (null and a
// message): an unregistered buffer would not survive a reset.
//
// Data that may go before the buffer does (a draw's dynamic vertices and
// indices, which their owner frees or moves while a shared method's buffer
// lives on) is written with Write: the buffer keeps no source, so a reset
// leaves it empty (filled 0) instead of refilling it from freed memory, and
// its user writes it again at its next draw.
//
// A skinning vertex buffer holds regions of its creation size, handed out by
// Reserve to the draws of a frame: for each data frame (a frame slot) the
// n-th draw of a frame reuses the n-th region of earlier frames, so the
// buffer grows only to the largest number of draws per frame and data frame,
// and dynamic data is written with no-overwrite locks into regions the frame
// has not drawn from yet.
//
// Records made by hand (a device buffer and a stride) still serve the state
// cache; they are not registered and their owner releases the device buffer.
#pragma once

#include <cstdint>

#include "os/gpu/resource.h"
#include "vorn/gfx/memory.h"

namespace VORN {

// The pipeline a buffer or shader is made for.
enum PipelineKind : uint32_t { kFixedFunctionPipeline = 0, kVertexShaderPipeline = 1 };

// The caller's usage plus SOFTWAREPROCESSING (0x10) when the pipeline does
// not run in hardware on this device.
uint32_t BufferUsage(uint32_t usage, uint32_t kind);

class VertexBuffer : public HookAllocated {
 public:
  VertexBuffer() = default;
  VertexBuffer(const VertexBuffer&) = delete;
  VertexBuffer& operator=(const VertexBuffer&) = delete;
  virtual ~VertexBuffer();
  // Device lost: the device buffer released (and with it the contents of a
  // buffer that has no source: filled becomes 0).
  virtual void ReleaseDevice();
  // Device reset: the device buffer made again and refilled from the source.
  virtual void Recreate();

  // An empty buffer of `capacity` bytes (`bytes` when capacity is 0). The
  // vertex format is kept only for the fixed-function pipeline. Null when the
  // slot array is full or the device refuses.
  static VertexBuffer* Create(uint32_t bytes, uint32_t stride, uint32_t usage, uint32_t fvf, uint32_t kind,
                              uint32_t capacity);
  // A buffer of `bytes` filled from `data` (which becomes its source).
  static VertexBuffer* CreateFilled(uint32_t bytes, uint32_t stride, uint32_t usage, uint32_t fvf,
                                    const void* data, uint32_t kind);
  // Copies `bytes` of `data` from offset 0 (no lock flags); `data` becomes
  // the source. False when it does not fit or the lock is refused.
  bool Upload(const void* data, uint32_t bytes);
  // As Upload, but `data` is read during the call only: the buffer forgets
  // any source, and a device loss empties it.
  bool Write(const void* data, uint32_t bytes);
  // Drops one reference; at the last the stream cache forgets the buffer on
  // `stream` when it holds it, the record goes and `*slot` becomes null.
  static void Release(VertexBuffer** slot, uint32_t stream);

  gpu::VertexBuffer* buffer = nullptr;
  uint32_t stride = 0;
  uint32_t filled = 0;
  uint32_t size = 0;
  const void* source = nullptr;
  uint32_t usage = 0;
  uint32_t fvf = 0;
  uint32_t refs = 1;

 protected:
  // Makes the device buffer (size, usage, fvf, the default pool).
  bool MakeDeviceBuffer(uint32_t pool);
  // Copies `bytes` of `data` to `offset` under a lock with `flags`.
  bool Fill(uint32_t offset, const void* data, uint32_t bytes, uint32_t flags);
};

class SkinningVertexBuffer : public VertexBuffer {
 public:
  static constexpr uint32_t kRegionsPerSlot = 128;
  struct FrameSlot {
    uint32_t frame;
    uint32_t useCount;
    uint32_t capacity;  // kRegionsPerSlot
    uint8_t dirty;
    int32_t offsets[kRegionsPerSlot];  // -1: none yet
  };

  // One region of `bytes` filled from `data`, max(1, frames) frame slots,
  // all dirty and stamped with the frame counter - 1; slot 0 owns region 0.
  static SkinningVertexBuffer* Create(uint32_t frames, uint32_t bytes, uint32_t stride, uint32_t usage, uint32_t fvf,
                                      const void* data, uint32_t kind, bool singleRegion);
  ~SkinningVertexBuffer() override;
  void ReleaseDevice() override;
  void Recreate() override;

  // Locks a region for this draw of data frame `frame` and fills it from
  // `source` when it needs it; `*out` is the locked memory (unlock through
  // Unlock). Returns the region's first vertex index, or -1 when the slot has
  // had all its regions' draws this frame or the device refuses (the caller
  // skips the draw).
  int32_t Reserve(uint8_t** out, const void* source, uint32_t frame);
  void Unlock();
  // Slot `frame` (slot 0 when outside; negative counts as 0) is refilled at
  // its next use.
  void MarkDirty(int32_t frame);

  uint32_t resetFrame = 0;
  uint32_t regions = 0;
  uint32_t locksThisFrame = 0;
  uint32_t regionSize = 0;
  uint32_t verticesPerRegion = 0;
  uint32_t slotCount = 0;
  FrameSlot* slots = nullptr;
  bool singleRegion = false;

 private:
  // One more region; its offset, or -1 when no device buffer could be made.
  int32_t Grow(const void* source);
  void ResetSlots();
  bool refusedReported_ = false;
};

struct IndexBuffer : HookAllocated {
  gpu::IndexBuffer* buffer = nullptr;
  uint32_t filled = 0;
  uint32_t size = 0;
  uint32_t usage = 0;
  const void* source = nullptr;

  // 16-bit indices, the default pool. Null when the slot array is full or
  // the device refuses.
  static IndexBuffer* Create(uint32_t bytes, uint32_t kind, uint32_t usage);
  static IndexBuffer* CreateFilled(uint32_t bytes, const void* data, uint32_t usage, uint32_t kind);
  // The whole buffer locked with DISCARD; `data` becomes the source.
  bool Upload(const void* data, uint32_t bytes);
  // As Upload, but `data` is read during the call only: the buffer forgets
  // any source, and a device loss empties it.
  bool Write(const void* data, uint32_t bytes);
  // The pending index binding forgets the buffer when it is this one; the
  // record goes and `*slot` becomes null.
  static void Release(IndexBuffer** slot);
};

namespace BufferManager {
// First call only: the two slot arrays.
void Init(uint32_t vertexCapacity, uint32_t indexCapacity);
// Every registered buffer released, the arrays freed.
void Shutdown();
void ReleaseAll();
void RecreateAll();
bool IsInitialised();
uint32_t LiveVertexBuffers();
uint32_t LiveIndexBuffers();
}  // namespace BufferManager

// The display layer's loss and reset work: the buffers, then the vertex
// shader records, then the pixel shader records (released on loss, made
// again on reset). The display layer's hooks call them.
void ReleaseDeviceObjects();
void RecreateDeviceObjects();

}  // namespace VORN
