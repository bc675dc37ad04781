/*
 * Remembers in file-level variables what the device was last given, so that setters can skip
 * repeated calls, and wraps the draws so that they are counted. Shaders and streams go to the
 * device as soon as they change; indices wait as a pending pair until ApplyIndices, which has to
 * run before DrawIndexed. Setters record their value even without a device. The forget and reset
 * functions drop remembered values that the device may no longer hold.
 */
#include "vorn/gfx/statecache.h"

namespace VORN {

DrawStatistics gDrawStatistics = {};
int32_t gZWriteCache = -2;

namespace {

struct Divisor {
  uint32_t divisor, subtrahend;
};
// Indexed by primitive type, with entry 0 as filler because types start at 1. A triangle list of 7
// vertices gives 7 / 3 = 2 primitives, a strip of 5 gives (5 - 2) / 1 = 3.
constexpr Divisor kPrimitiveRule[7] = {{1, 0}, {1, 0}, {2, 0}, {1, 1}, {3, 0}, {1, 2}, {1, 2}};

gpu::Device* g_device = nullptr;
uint32_t g_primitiveType = gpu::PT_TRIANGLELIST;

uint32_t g_pixelShader = 0;
uint32_t g_vertexShader = 0;
const VertexBuffer* g_streams[16] = {};
const IndexBuffer* g_pendingIndices = nullptr;
uint32_t g_pendingBase = 0;
// Neither null nor a real buffer, so the first ApplyIndices reaches the device even when the
// pending buffer is null.
const IndexBuffer* g_appliedIndices = reinterpret_cast<const IndexBuffer*>(-1);
int64_t g_appliedBase = -1;
// Wider than the value it caches: -1 means unknown, and every 32-bit colour, 0xFFFFFFFF included,
// remains a real value.
int64_t g_textureFactor = -1;
int32_t g_softwareProcessing = -1;

const IndexBuffer* const kUnknownIndices = reinterpret_cast<const IndexBuffer*>(-1);

void Count(uint32_t vertices, uint32_t primitives) {
  gDrawStatistics.vertices += vertices;
  gDrawStatistics.primitives += primitives;
  ++gDrawStatistics.drawCalls;
}

}  // namespace

// Changes the pointer alone. The caches go on describing the earlier device until
// ResetAllDeviceCaches runs.
void SetDevice(gpu::Device* device) { g_device = device; }
gpu::Device* GetDevice() { return g_device; }

void SetPrimitiveType(uint32_t type) { g_primitiveType = type; }
uint32_t GetPrimitiveType() { return g_primitiveType; }

uint32_t PrimitiveCount(uint32_t type, uint32_t count) {
  if (type < 1 || type > 6) return 0;
  const Divisor& d = kPrimitiveRule[type];
  // The comparison comes first because the subtraction is unsigned: a strip of 1 vertex would wrap
  // round to a huge count.
  return count < d.subtrahend ? 0 : (count - d.subtrahend) / d.divisor;
}

uint32_t GetVerticesDrawn() { return gDrawStatistics.vertices; }
uint32_t GetPrimitivesDrawn() { return gDrawStatistics.primitives; }
uint32_t GetDrawCalls() { return gDrawStatistics.drawCalls; }
uint32_t GetVertexShaderChanges() { return gDrawStatistics.vertexShaderChanges; }
uint32_t GetPixelShaderChanges() { return gDrawStatistics.pixelShaderChanges; }
uint32_t GetStreamChanges() { return gDrawStatistics.streamChanges; }
void ResetDrawStatistics() { gDrawStatistics = {}; }

void SetVertexShader(uint32_t handle) {
  if (handle == g_vertexShader) return;
  g_vertexShader = handle;
  if (g_device) g_device->SetVertexShader(handle);
  ++gDrawStatistics.vertexShaderChanges;
}

void SetVertexShader(const uint32_t* handle) { SetVertexShader(*handle); }

void SetPixelShader(uint32_t handle) {
  if (handle == g_pixelShader) return;
  g_pixelShader = handle;
  if (g_device) g_device->SetPixelShader(handle);
  ++gDrawStatistics.pixelShaderChanges;
}

// Unlike SetPixelShader(0), this leaves the shader-change statistic as it is.
void ClearPixelShader() {
  if (g_pixelShader == 0) return;
  g_pixelShader = 0;
  if (g_device) g_device->SetPixelShader(0);
}

uint32_t GetPixelShader() { return g_pixelShader; }

uint32_t SetStreamSource(uint32_t stream, const VertexBuffer* buffer) {
  // Compares the address of the VertexBuffer, not its contents. If its device buffer or stride
  // changes while it is bound, the stream has to be forgotten before the change can reach the
  // device. A stream number of 16 or more also returns 0.
  if (stream >= 16 || g_streams[stream] == buffer) return 0;
  g_streams[stream] = buffer;
  if (g_device)
    g_device->SetStreamSource(stream, buffer ? buffer->buffer : nullptr, buffer ? buffer->stride : 0);
  return ++gDrawStatistics.streamChanges;
}

void SetPendingIndices(const IndexBuffer* buffer) { g_pendingIndices = buffer; }
void SetPendingBaseVertex(uint32_t index) { g_pendingBase = index; }

void ApplyIndices() {
  // The device takes buffer and base vertex in one call, so a new base alone is enough to send
  // both.
  if (g_pendingIndices == g_appliedIndices && int64_t{g_pendingBase} == g_appliedBase) return;
  g_appliedIndices = g_pendingIndices;
  g_appliedBase = g_pendingBase;
  if (g_device) g_device->SetIndices(g_pendingIndices ? g_pendingIndices->buffer : nullptr, g_pendingBase);
  ++gDrawStatistics.streamChanges;
}

void SetTextureFactor(uint32_t argb) {
  if (int64_t{argb} == g_textureFactor) return;
  g_textureFactor = argb;
  if (g_device) g_device->SetRenderState(gpu::RS_TEXTUREFACTOR, argb);
}

bool SetSoftwareVertexProcessing(bool on) {
  const int32_t value = on ? 1 : 0;
  if (value == g_softwareProcessing) return true;
  // Callers have to set shaders, streams, indices and texture factor again after a change. The
  // reset leaves g_softwareProcessing alone, so the next line records the new mode.
  ResetDeviceStateCache();
  g_softwareProcessing = value;
  if (g_device) g_device->SetRenderState(gpu::RS_SOFTWAREVERTEXPROCESSING, static_cast<uint32_t>(value));
  return true;
}

void SetVertexShaderConstant(uint32_t first, const void* data, uint32_t count) {
  if (g_device) g_device->SetVertexShaderConstant(first, data, count);
}

void SetPixelShaderConstant(uint32_t first, const void* data, uint32_t count) {
  if (g_device) g_device->SetPixelShaderConstant(first, data, count);
}

gpu::Result DrawIndexed(uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t /*unused*/,
                        uint32_t primitiveCount) {
  if (!g_device) return gpu::ERR_INVALIDCALL;
  const gpu::Result level = g_device->TestCooperativeLevel();
  // Returning before Count keeps skipped draws out of the statistics.
  if (level != gpu::OK) return level;
  Count(vertexCount, primitiveCount);
  return g_device->DrawIndexedPrimitive(g_primitiveType, minIndex, vertexCount, startIndex, primitiveCount);
}

gpu::Result DrawPrimitive(uint32_t startVertex, uint32_t vertexCount, uint32_t primitiveCount) {
  if (!g_device) return gpu::ERR_INVALIDCALL;
  // Counted before the call, whatever result the device gives.
  Count(vertexCount, primitiveCount);
  return g_device->DrawPrimitive(g_primitiveType, startVertex, primitiveCount);
}

gpu::Result DrawPrimitiveUP(uint32_t vertexCount, const void* vertices, uint32_t stride) {
  if (!g_device) return gpu::ERR_INVALIDCALL;
  if (g_device->TestCooperativeLevel() == gpu::ERR_DEVICELOST) return gpu::ERR_DEVICELOST;
  const uint32_t primitives = PrimitiveCount(g_primitiveType, vertexCount);
  Count(vertexCount, primitives);
  const gpu::Result r = g_device->DrawPrimitiveUP(g_primitiveType, primitives, vertices, stride);
  g_streams[0] = nullptr;
  g_pendingIndices = nullptr;
  g_pendingBase = 0;
  return r;
}

gpu::Result DrawIndexedUP(uint32_t minVertexIndex, uint32_t vertexCount, const void* vertices,
                          uint32_t stride, uint32_t indexCount, const uint16_t* indices) {
  if (!g_device) return gpu::ERR_INVALIDCALL;
  if (g_device->TestCooperativeLevel() == gpu::ERR_DEVICELOST) return gpu::ERR_DEVICELOST;
  // Derived from the indices, not the vertices: 4 vertices with 6 indices as a triangle list make
  // 2 primitives.
  const uint32_t primitives = PrimitiveCount(g_primitiveType, indexCount);
  Count(vertexCount, primitives);
  const gpu::Result r = g_device->DrawIndexedPrimitiveUP(
      g_primitiveType, minVertexIndex, vertexCount, primitives, indices, gpu::FMT_INDEX16, vertices, stride);
  g_streams[0] = nullptr;
  // The applied pair becomes unknown as well, so the next ApplyIndices calls the device even for
  // the same buffer and base.
  ForgetIndices();
  return r;
}

void ForgetStreams() {
  for (auto& s : g_streams) s = nullptr;
}

void ForgetIndices() {
  g_pendingIndices = nullptr;
  g_pendingBase = 0;
  g_appliedIndices = kUnknownIndices;
  g_appliedBase = -1;
}

// Needed before a buffer is freed: a new one could get the same address, compare equal to the
// stale entry and never be bound.
void ForgetStreamBuffer(uint32_t stream, const VertexBuffer* buffer) {
  if (stream < 16 && g_streams[stream] == buffer) g_streams[stream] = nullptr;
}

void ForgetIndexBuffer(const IndexBuffer* buffer) {
  if (g_pendingIndices == buffer) {
    g_pendingIndices = nullptr;
    g_pendingBase = 0;
  }
  if (g_appliedIndices == buffer) {
    // Unknown rather than null, so that a pending null is still sent to the device.
    g_appliedIndices = kUnknownIndices;
    g_appliedBase = -1;
  }
}

void ResetDeviceStateCache() {
  ForgetStreams();
  g_pixelShader = 0;
  g_vertexShader = 0;
  ForgetIndices();
  g_textureFactor = -1;
  // The cache stays at unknown although the device's value is set here, so the next
  // SetTextureFactor is sent whatever its colour.
  if (g_device) g_device->SetRenderState(gpu::RS_TEXTUREFACTOR, 0xFFFFFFFFu);
}

void ResetAllDeviceCaches() {
  ResetDeviceStateCache();
  // Called directly because the reset has just set the cached handle to 0, and both
  // SetPixelShader(0) and ClearPixelShader would skip the call.
  if (g_device) g_device->SetPixelShader(0);
  // Makes the next SetSoftwareVertexProcessing reach the device for either mode, which resets the
  // other caches once more.
  g_softwareProcessing = -1;
  gZWriteCache = -2;
}

}  // namespace VORN
