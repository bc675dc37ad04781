/*
 * Creates, fills and releases vertex and index buffers, and keeps the ones it creates in two slot
 * arrays so that a device loss and reset can be carried through them. Creation first looks for a
 * free slot, then makes the device buffer, then registers the record; release undoes this and
 * tells the state cache first. The arrays, their capacities and live counts are globals that
 * BufferManager::Init sets up, so creation is refused before it. On loss ReleaseDeviceObjects
 * drops the device buffers but keeps the records, and RecreateDeviceObjects later remakes them
 * from size, usage and source.
 */
#include "vorn/gfx/buffers.h"

#include <algorithm>
#include <cstring>

#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/shaders.h"
#include "vorn/gfx/statecache.h"

namespace VORN {

namespace {

bool g_initialised = false;
uint32_t g_vertexCapacity = 0, g_indexCapacity = 0;
VertexBuffer** g_vertexBuffers = nullptr;
IndexBuffer** g_indexBuffers = nullptr;
uint32_t g_liveVertexBuffers = 0, g_liveIndexBuffers = 0;
// One message per filling of an array.
bool g_vertexFullReported = false, g_indexFullReported = false;

// The flag silences repeats until Unregister frees a slot or Init runs again, so a caller that
// retries at each draw does not flood the log.
void ReportFull(bool* reported, uint32_t capacity, const char* what) {
  if (*reported) return;
  *reported = true;
  Print(1, "VORN::BufferManager: no free %s buffer slot (%u); buffer refused\n", what, capacity);
}

// Takes the first null slot, so slots freed by Unregister are used again. A null array or a
// capacity of 0 counts as full.
template <typename T>
bool Register(T** array, uint32_t capacity, uint32_t* live, bool* reported, T* buffer, const char* what) {
  for (uint32_t i = 0; array && i < capacity; ++i) {
    if (!array[i]) {
      array[i] = buffer;
      ++*live;
      return true;
    }
  }
  ReportFull(reported, capacity, what);
  return false;
}

// Clears the slot and rearms the full message. A buffer that is not in the array changes nothing,
// so the live count stays in step with the slots.
template <typename T>
void Unregister(T** array, uint32_t capacity, uint32_t* live, bool* reported, const T* buffer) {
  for (uint32_t i = 0; array && i < capacity; ++i) {
    if (array[i] == buffer) {
      array[i] = nullptr;
      --*live;
      *reported = false;
      return;
    }
  }
}

// Lets the Create methods refuse before a record and a device buffer are made, rather than after.
bool HasFreeSlot(void* const* array, uint32_t capacity) {
  for (uint32_t i = 0; array && i < capacity; ++i) {
    if (!array[i]) return true;
  }
  return false;
}

}  // namespace

// The two kinds are judged by different flags from caps.cpp: a card can have hardware transform
// and still run vertex shaders in software. Both flags start false, so buffers made before
// DecideHardwareProcessing get the software bit; a usage of 0x8 then becomes 0x18.
uint32_t BufferUsage(uint32_t usage, uint32_t kind) {
  const bool hardware = kind == kVertexShaderPipeline ? UseHardwareVertexShaders() : HasHardwareTnL();
  return hardware ? usage : usage | gpu::USAGE_SOFTWAREPROCESSING;
}

// Vertex buffers.

VertexBuffer::~VertexBuffer() = default;

void VertexBuffer::ReleaseDevice() {
  if (buffer) buffer->Release();
  buffer = nullptr;
  // With a source, filled is kept because Recreate needs it as the number of bytes to copy back.
  if (!source) filled = 0;
}

void VertexBuffer::Recreate() {
  // A record that still has its device buffer is left alone. If the device refuses, the record
  // stays without one and a later Recreate tries again.
  if (buffer || !MakeDeviceBuffer(gpu::POOL_DEFAULT)) return;
  if (source && filled) Fill(0, source, filled, 0);
}

bool VertexBuffer::MakeDeviceBuffer(uint32_t pool) {
  gpu::Device* device = GetDevice();
  gpu::VertexBuffer* made = nullptr;
  // The size comes from the record, so Describe must have run first. The member is set only on
  // success, so a refusal leaves buffer as it was.
  if (!device || gpu::Failed(device->CreateVertexBuffer(size, usage, fvf, pool, &made))) return false;
  buffer = made;
  return true;
}

bool VertexBuffer::Fill(uint32_t offset, const void* data, uint32_t bytes, uint32_t flags) {
  // The room left is found by subtraction because offset + bytes could wrap around. With size 1000
  // and offset 900, 200 bytes are refused since only 100 are left.
  if (!buffer || !data || bytes == 0 || offset > size || bytes > size - offset) return false;
  uint8_t* p = nullptr;
  if (gpu::Failed(buffer->Lock(offset, bytes, &p, flags))) return false;
  std::memcpy(p, data, bytes);
  buffer->Unlock();
  return true;
}

namespace {

VertexBuffer* RegisterVertexBuffer(VertexBuffer* vb) {
  if (!Register(g_vertexBuffers, g_vertexCapacity, &g_liveVertexBuffers, &g_vertexFullReported, vb, "vertex")) {
    delete vb;
    return nullptr;
  }
  return vb;
}

// The record's fields before its device buffer is made.
void Describe(VertexBuffer* vb, uint32_t bytes, uint32_t stride, uint32_t usage, uint32_t fvf, uint32_t kind) {
  vb->size = bytes;
  vb->stride = stride;
  vb->usage = BufferUsage(usage, kind);
  // A format of 0 tells Direct3D that the layout comes from the vertex shader's declaration
  // instead.
  vb->fvf = kind == kFixedFunctionPipeline ? fvf : 0;
}

}  // namespace

VertexBuffer* VertexBuffer::Create(uint32_t bytes, uint32_t stride, uint32_t usage, uint32_t fvf, uint32_t kind,
                                   uint32_t capacity) {
  if (!HasFreeSlot(reinterpret_cast<void* const*>(g_vertexBuffers), g_vertexCapacity)) {
    ReportFull(&g_vertexFullReported, g_vertexCapacity, "vertex");
    return nullptr;
  }
  auto* vb = new VertexBuffer;
  // A capacity above bytes leaves room for later, larger writes: bytes 400 with capacity 1000
  // gives a size of 1000, and Fill checks against that size.
  Describe(vb, capacity ? capacity : bytes, stride, usage, fvf, kind);
  if (!vb->MakeDeviceBuffer(gpu::POOL_DEFAULT)) {
    delete vb;
    return nullptr;
  }
  return RegisterVertexBuffer(vb);
}

VertexBuffer* VertexBuffer::CreateFilled(uint32_t bytes, uint32_t stride, uint32_t usage, uint32_t fvf,
                                         const void* data, uint32_t kind) {
  VertexBuffer* vb = Create(bytes, stride, usage, fvf, kind, 0);
  if (vb && data) {
    vb->Fill(0, data, bytes, 0);
    vb->filled = bytes;
    vb->source = data;
  }
  return vb;
}

bool VertexBuffer::Upload(const void* data, uint32_t bytes) {
  // Write clears source, so the new source has to be set after it. When Write refuses, the old
  // source and filled count stay.
  if (!Write(data, bytes)) return false;
  source = data;
  return true;
}

bool VertexBuffer::Write(const void* data, uint32_t bytes) {
  if (!Fill(0, data, bytes, 0)) return false;
  filled = bytes;
  source = nullptr;
  return true;
}

void VertexBuffer::Release(VertexBuffer** slot, uint32_t stream) {
  VertexBuffer* vb = slot ? *slot : nullptr;
  if (!vb) return;
  *slot = nullptr;
  // While others share the record only the caller's pointer is cleared; the device buffer and the
  // slot stay.
  if (vb->refs > 1) {
    --vb->refs;
    return;
  }
  // The state cache must let go before the record is deleted, or it would keep a pointer to freed
  // memory.
  ForgetStreamBuffer(stream, vb);
  Unregister(g_vertexBuffers, g_vertexCapacity, &g_liveVertexBuffers, &g_vertexFullReported, vb);
  vb->ReleaseDevice();
  delete vb;
}

// Skinning vertex buffers.

SkinningVertexBuffer* SkinningVertexBuffer::Create(uint32_t frames, uint32_t bytes, uint32_t stride, uint32_t usage,
                                                   uint32_t fvf, const void* data, uint32_t kind, bool singleRegion) {
  if (!HasFreeSlot(reinterpret_cast<void* const*>(g_vertexBuffers), g_vertexCapacity)) {
    ReportFull(&g_vertexFullReported, g_vertexCapacity, "vertex");
    return nullptr;
  }
  // Both values are divisors: stride just below, and the region size in Reserve when an offset is
  // turned into a vertex index.
  if (bytes == 0 || stride == 0) return nullptr;
  auto* sb = new SkinningVertexBuffer;
  Describe(sb, bytes, stride, usage, fvf, kind);
  sb->regionSize = bytes;
  sb->verticesPerRegion = bytes / stride;
  // At least one slot must exist, because Reserve and MarkDirty fall back to slot 0 for frames out
  // of range.
  sb->slotCount = std::max<uint32_t>(1, frames);
  sb->slots = static_cast<FrameSlot*>(
      Alloc(static_cast<uint32_t>(sizeof(FrameSlot)) * sb->slotCount, "VORN::SkinningVertexBuffer::mFrames"));
  sb->singleRegion = singleRegion;
  sb->ResetSlots();
  for (uint32_t i = 0; i < sb->slotCount; ++i) {
    FrameSlot& s = sb->slots[i];
    s.capacity = kRegionsPerSlot;
    s.dirty = 1;
    // An offset of -1 makes Reserve call Grow the first time that draw position is reached. Only
    // slot 0 starts with a region; the others get theirs when first drawn.
    for (int32_t& o : s.offsets) o = -1;
  }
  sb->slots[0].offsets[0] = 0;
  sb->regions = 1;
  if (!sb->MakeDeviceBuffer(gpu::POOL_DEFAULT)) {
    delete sb;
    return nullptr;
  }
  if (data) sb->Fill(0, data, bytes, 0);
  sb->filled = bytes;
  sb->source = data;
  return static_cast<SkinningVertexBuffer*>(RegisterVertexBuffer(sb));
}

SkinningVertexBuffer::~SkinningVertexBuffer() {
  if (slots) Free(slots, static_cast<uint32_t>(sizeof(FrameSlot)) * slotCount);
}

// Stamps the slots with a frame other than the current one, so the next Reserve sees a new frame
// and starts again at the slot's first region. The offsets are left alone: regions keep their
// places across a device reset.
void SkinningVertexBuffer::ResetSlots() {
  locksThisFrame = 0;
  resetFrame = GetFrameCounter() - 1;
  for (uint32_t i = 0; i < slotCount; ++i) {
    slots[i].frame = resetFrame;
    slots[i].useCount = 0;
  }
}

void SkinningVertexBuffer::ReleaseDevice() {
  VertexBuffer::ReleaseDevice();
  ResetSlots();
}

void SkinningVertexBuffer::Recreate() {
  // size includes the regions added by Grow, so the new device buffer is as large as the lost one
  // and the stored offsets still fit.
  if (!buffer) MakeDeviceBuffer(gpu::POOL_DEFAULT);
  // Nothing is copied here. The dirty flags make each slot refill its regions from the caller's
  // data at its next Reserve.
  for (uint32_t i = 0; i < slotCount; ++i) slots[i].dirty = 1;
  ResetSlots();
}

void SkinningVertexBuffer::MarkDirty(int32_t frame) {
  const uint32_t i = frame < 0 ? 0u : static_cast<uint32_t>(frame);
  slots[i < slotCount ? i : 0].dirty = 1;
}

// Appends one region by making a larger device buffer, copying the old contents to the same
// offsets and swapping it in. Existing slot offsets therefore stay valid, and the old size is the
// new region's offset: growing 8192 bytes by 4096 returns 8192.
int32_t SkinningVertexBuffer::Grow(const void* src) {
  gpu::Device* device = GetDevice();
  // The size test keeps old + regionSize from wrapping to a small buffer.
  if (!device || !buffer || size > UINT32_MAX - regionSize) return -1;
  const uint32_t old = size;
  gpu::VertexBuffer* made = nullptr;
  // System memory is tried only when the default pool refuses. If both fail, the old buffer is
  // untouched and -1 is returned.
  if (gpu::Failed(device->CreateVertexBuffer(old + regionSize, usage, fvf, gpu::POOL_DEFAULT, &made)) &&
      gpu::Failed(device->CreateVertexBuffer(old + regionSize, usage, fvf, gpu::POOL_SYSTEMMEM, &made))) {
    return -1;
  }
  uint8_t* from = nullptr;
  uint8_t* to = nullptr;
  if (!gpu::Failed(buffer->Lock(0, old, &from, gpu::LOCK_NOOVERWRITE))) {
    if (!gpu::Failed(made->Lock(0, old, &to, gpu::LOCK_DISCARD))) {
      std::memcpy(to, from, old);
      made->Unlock();
    }
    buffer->Unlock();
  }
  if (src && !gpu::Failed(made->Lock(old, regionSize, &to, gpu::LOCK_NOOVERWRITE))) {
    std::memcpy(to, src, regionSize);
    made->Unlock();
  }
  buffer->Release();
  buffer = made;
  size = old + regionSize;
  filled = size;
  // The device buffer behind this record has changed, so a stream binding remembered from before
  // would name the released one.
  ForgetStreams();
  return static_cast<int32_t>(old);
}

// Picks the slot for the data frame, takes its next region for this draw, growing the buffer if
// there is none yet, refills the slot if dirty and leaves the region locked for the caller. A
// result of 0 or more must be followed by Unlock; after -1 nothing is locked.
int32_t SkinningVertexBuffer::Reserve(uint8_t** out, const void* src, uint32_t frame) {
  *out = nullptr;
  if (!buffer) return -1;
  // With a single region each draw writes the same memory from vertex 0, so frame and the use
  // counts play no part.
  if (singleRegion) {
    if (slots[0].dirty) {
      if (src) Fill(0, src, regionSize, 0);
      slots[0].dirty = 0;
      ForgetStreams();
    }
    if (gpu::Failed(buffer->Lock(0, regionSize, out, 0))) return -1;
    return 0;
  }
  // A frame out of range uses slot 0, as in MarkDirty: with 4 slots, frame 6 goes to slot 0.
  FrameSlot& slot = slots[slotCount == 1 || frame >= slotCount ? 0 : frame];
  const uint32_t now = GetFrameCounter();
  // The slot's first draw in this frame starts again at its first region, which is how regions are
  // reused from frame to frame.
  if (slot.frame != now) {
    locksThisFrame = 0;
    slot.frame = now;
    slot.useCount = 0;
  }
  // This also keeps useCount a valid index into offsets. The message is printed once in the
  // buffer's life.
  if (slot.useCount >= kRegionsPerSlot) {
    if (!refusedReported_) {
      refusedReported_ = true;
      Print(1, "VORN::SkinningVertexBuffer: more than %u draws of one data frame in a frame; draw skipped\n",
            kRegionsPerSlot);
    }
    return -1;
  }
  // A reference, so that the offset from Grow is stored in the slot and found again in later
  // frames.
  int32_t& offset = slot.offsets[slot.useCount];
  if (offset < 0) {
    const int32_t grown = Grow(src);
    if (grown < 0) return -1;
    offset = grown;
    slot.dirty = 1;
    ++regions;
  }
  ++slot.useCount;
  if (slot.dirty) {
    // Offsets are handed out in order, so the first -1 ends the regions this slot owns. Without
    // src nothing is copied, but the slot still counts as refilled.
    for (uint32_t i = 0; src && i < kRegionsPerSlot && slot.offsets[i] >= 0; ++i) {
      Fill(static_cast<uint32_t>(slot.offsets[i]), src, regionSize, 0);
    }
    slot.dirty = 0;
    ForgetStreams();
  }
  // The plain first lock may wait until the device has finished with the buffer. Later locks
  // promise not to touch data in use, which holds because each draw of the slot gets a region of
  // its own.
  const uint32_t flags = locksThisFrame == 0 ? 0u : static_cast<uint32_t>(gpu::LOCK_NOOVERWRITE);
  if (gpu::Failed(buffer->Lock(static_cast<uint32_t>(offset), regionSize, out, flags))) {
    *out = nullptr;
    return -1;
  }
  ++locksThisFrame;
  // With regions of 4096 bytes and a stride of 32 a region has 128 vertices, so offset 8192 is
  // region 2 and gives vertex 256.
  return static_cast<int32_t>(static_cast<uint32_t>(offset) / regionSize * verticesPerRegion);
}

void SkinningVertexBuffer::Unlock() {
  if (buffer) buffer->Unlock();
}

// Index buffers.

namespace {

bool MakeIndexDeviceBuffer(IndexBuffer* ib) {
  gpu::Device* device = GetDevice();
  gpu::IndexBuffer* made = nullptr;
  if (!device ||
      gpu::Failed(device->CreateIndexBuffer(ib->size, ib->usage, gpu::FMT_INDEX16, gpu::POOL_DEFAULT, &made))) {
    return false;
  }
  ib->buffer = made;
  return true;
}

bool FillIndices(IndexBuffer* ib, const void* data, uint32_t bytes) {
  if (!ib->buffer || !data || bytes == 0 || bytes > ib->size) return false;
  uint8_t* p = nullptr;
  // A length of 0 locks the whole buffer, and DISCARD gives up its old contents, so indices beyond
  // bytes from an earlier, longer fill must not be drawn.
  if (gpu::Failed(ib->buffer->Lock(0, 0, &p, gpu::LOCK_DISCARD))) return false;
  std::memcpy(p, data, bytes);
  ib->buffer->Unlock();
  return true;
}

}  // namespace

IndexBuffer* IndexBuffer::Create(uint32_t bytes, uint32_t kind, uint32_t usage) {
  if (!HasFreeSlot(reinterpret_cast<void* const*>(g_indexBuffers), g_indexCapacity)) {
    ReportFull(&g_indexFullReported, g_indexCapacity, "index");
    return nullptr;
  }
  auto* ib = new IndexBuffer;
  ib->size = bytes;
  ib->usage = BufferUsage(usage, kind);
  if (!MakeIndexDeviceBuffer(ib)) {
    delete ib;
    return nullptr;
  }
  Register(g_indexBuffers, g_indexCapacity, &g_liveIndexBuffers, &g_indexFullReported, ib, "index");
  return ib;
}

IndexBuffer* IndexBuffer::CreateFilled(uint32_t bytes, const void* data, uint32_t usage, uint32_t kind) {
  IndexBuffer* ib = Create(bytes, kind, usage);
  if (ib && data) ib->Upload(data, bytes);
  return ib;
}

bool IndexBuffer::Upload(const void* data, uint32_t bytes) {
  if (!Write(data, bytes)) return false;
  source = data;
  return true;
}

bool IndexBuffer::Write(const void* data, uint32_t bytes) {
  if (!FillIndices(this, data, bytes)) return false;
  filled = bytes;
  source = nullptr;
  return true;
}

// Index buffers have no reference count: the first Release destroys the record, so there must be
// one owner.
void IndexBuffer::Release(IndexBuffer** slot) {
  IndexBuffer* ib = slot ? *slot : nullptr;
  if (!ib) return;
  *slot = nullptr;
  ForgetIndexBuffer(ib);
  if (ib->buffer) ib->buffer->Release();
  Unregister(g_indexBuffers, g_indexCapacity, &g_liveIndexBuffers, &g_indexFullReported, ib);
  delete ib;
}

// The manager.

namespace BufferManager {

void Init(uint32_t vertexCapacity, uint32_t indexCapacity) {
  // A second call is ignored and its capacities with it; Shutdown must come first for other sizes
  // to take effect.
  if (g_initialised) return;
  g_vertexCapacity = vertexCapacity;
  g_indexCapacity = indexCapacity;
  g_vertexBuffers = static_cast<VertexBuffer**>(
      Alloc(static_cast<uint32_t>(sizeof(VertexBuffer*)) * vertexCapacity, "VORN::BufferManager::mVertexBufferArray"));
  g_indexBuffers = static_cast<IndexBuffer**>(
      Alloc(static_cast<uint32_t>(sizeof(IndexBuffer*)) * indexCapacity, "VORN::BufferManager::mIndexBufferArray"));
  // Null marks a free slot, so the arrays must be zeroed before the first Register.
  if (g_vertexBuffers) std::memset(g_vertexBuffers, 0, sizeof(VertexBuffer*) * vertexCapacity);
  if (g_indexBuffers) std::memset(g_indexBuffers, 0, sizeof(IndexBuffer*) * indexCapacity);
  g_liveVertexBuffers = g_liveIndexBuffers = 0;
  g_vertexFullReported = g_indexFullReported = false;
  g_initialised = true;
}

void Shutdown() {
  if (!g_initialised) return;
  for (uint32_t i = 0; i < g_indexCapacity; ++i) {
    // Release nulls the pointer it is given, here a local copy; the array's own slot is cleared by
    // Unregister.
    IndexBuffer* ib = g_indexBuffers[i];
    if (ib) IndexBuffer::Release(&ib);
  }
  for (uint32_t i = 0; i < g_vertexCapacity; ++i) {
    VertexBuffer* vb = g_vertexBuffers[i];
    if (!vb) continue;
    // Forces the last reference, since Release would otherwise only count down and leave the
    // record alive after the arrays are freed.
    vb->refs = 1;
    VertexBuffer::Release(&vb, 0);
  }
  Free(g_vertexBuffers, static_cast<uint32_t>(sizeof(VertexBuffer*)) * g_vertexCapacity);
  Free(g_indexBuffers, static_cast<uint32_t>(sizeof(IndexBuffer*)) * g_indexCapacity);
  g_vertexBuffers = nullptr;
  g_indexBuffers = nullptr;
  g_vertexCapacity = g_indexCapacity = 0;
  g_liveVertexBuffers = g_liveIndexBuffers = 0;
  g_initialised = false;
}

void ReleaseAll() {
  for (uint32_t i = 0; i < g_vertexCapacity; ++i) {
    // A virtual call: a skinning buffer also resets its frame slots here.
    if (g_vertexBuffers[i]) g_vertexBuffers[i]->ReleaseDevice();
  }
  for (uint32_t i = 0; i < g_indexCapacity; ++i) {
    IndexBuffer* ib = g_indexBuffers[i];
    if (!ib) continue;
    if (ib->buffer) ib->buffer->Release();
    ib->buffer = nullptr;
    if (!ib->source) ib->filled = 0;
  }
}

void RecreateAll() {
  for (uint32_t i = 0; i < g_vertexCapacity; ++i) {
    if (g_vertexBuffers[i]) g_vertexBuffers[i]->Recreate();
  }
  for (uint32_t i = 0; i < g_indexCapacity; ++i) {
    IndexBuffer* ib = g_indexBuffers[i];
    // A failed creation skips just this buffer; its source and filled count stay, so a later call
    // can still restore it.
    if (!ib || ib->buffer || !MakeIndexDeviceBuffer(ib)) continue;
    if (ib->source && ib->filled) FillIndices(ib, ib->source, ib->filled);
  }
}

bool IsInitialised() { return g_initialised; }
uint32_t LiveVertexBuffers() { return g_liveVertexBuffers; }
uint32_t LiveIndexBuffers() { return g_liveIndexBuffers; }

}  // namespace BufferManager

void ReleaseDeviceObjects() {
  // The device keeps what is bound to it: unbind it so that the buffers and
  // shaders really go and the device can be reset.
  if (gpu::Device* device = GetDevice()) {
    for (uint32_t s = 0; s < 16; ++s) device->SetStreamSource(s, nullptr, 0);
    device->SetIndices(nullptr, 0);
    device->SetPixelShader(0);
  }
  // The device was unbound directly above, so the cached bindings must go too, before the buffers
  // they name are released.
  ForgetStreams();
  ForgetIndices();
  BufferManager::ReleaseAll();
  VertexShaderRecord::ReleaseAll();
  PixelShaderRecord::ReleaseAll();
}

void RecreateDeviceObjects() {
  BufferManager::RecreateAll();
  VertexShaderRecord::RecreateAll();
  PixelShaderRecord::RecreateAll();
}

}  // namespace VORN
