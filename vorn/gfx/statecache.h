// The device state cache, the draw wrappers and the draw statistics.
//
// All drawing of the library reaches the device through these functions.
// Each cached setter compares with the last value given and makes no device
// call when nothing would change. Indices are bound in two phases: the
// pending buffer and base vertex are set freely, and ApplyIndices, right
// before an indexed draw, talks to the device. The draws use the current
// primitive type and count what they draw; the frame metrics read the six
// statistics, which BeginFrame zeroes.
#pragma once

#include <cstdint>

#include "os/gpu/device.h"
#include "vorn/gfx/buffers.h"

namespace VORN {

// The device the library draws on (null until a target opens).
void SetDevice(gpu::Device* device);
gpu::Device* GetDevice();

// Point list 1, line list 2, line strip 3, triangle list 4, strip 5, fan 6.
void SetPrimitiveType(uint32_t type);
uint32_t GetPrimitiveType();
// (vertices or indices - subtrahend) / divisor for the type; 0 for a count
// too small to make one primitive or an unknown type.
uint32_t PrimitiveCount(uint32_t type, uint32_t count);

struct DrawStatistics {
  uint32_t vertices;
  uint32_t primitives;
  uint32_t drawCalls;
  uint32_t vertexShaderChanges;
  uint32_t pixelShaderChanges;
  uint32_t streamChanges;  // stream sources and index buffers
};
extern DrawStatistics gDrawStatistics;

uint32_t GetVerticesDrawn();
uint32_t GetPrimitivesDrawn();
uint32_t GetDrawCalls();
uint32_t GetVertexShaderChanges();
uint32_t GetPixelShaderChanges();
uint32_t GetStreamChanges();
void ResetDrawStatistics();

// Cached setters.
void SetVertexShader(uint32_t handle);
void SetVertexShader(const uint32_t* handle);
void SetPixelShader(uint32_t handle);
void ClearPixelShader();
uint32_t GetPixelShader();
// The new stream-change count, or 0 when the stream already had the buffer.
uint32_t SetStreamSource(uint32_t stream, const VertexBuffer* buffer);
void SetPendingIndices(const IndexBuffer* buffer);
void SetPendingBaseVertex(uint32_t index);
void ApplyIndices();
void SetTextureFactor(uint32_t argb);
// A change resets every other cache first (the device forgets its stream and
// shader bindings across the switch). Returns true.
bool SetSoftwareVertexProcessing(bool on);

// Uncached.
void SetVertexShaderConstant(uint32_t first, const void* data, uint32_t count);
void SetPixelShaderConstant(uint32_t first, const void* data, uint32_t count);

// Draws. DrawIndexed returns the device's cooperative-level code without
// drawing when it is not 0; the draws from memory skip only on device loss
// (returning its code) and afterwards forget stream 0 and the indices, which
// the device unbinds. Otherwise the device's result.
gpu::Result DrawIndexed(uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t unused,
                        uint32_t primitiveCount);
gpu::Result DrawPrimitive(uint32_t startVertex, uint32_t vertexCount, uint32_t primitiveCount);
gpu::Result DrawPrimitiveUP(uint32_t vertexCount, const void* vertices, uint32_t stride);
gpu::Result DrawIndexedUP(uint32_t minVertexIndex, uint32_t vertexCount, const void* vertices,
                          uint32_t stride, uint32_t indexCount, const uint16_t* indices);

// Streams, shaders and indices forgotten; texture factor unknown, and the
// device's set to 0xFFFFFFFF.
void ResetDeviceStateCache();
void ForgetStreams();
void ForgetIndices();
// A buffer going away: the stream's entry, or the pending (and applied)
// index binding, forgets it when it holds it.
void ForgetStreamBuffer(uint32_t stream, const VertexBuffer* buffer);
void ForgetIndexBuffer(const IndexBuffer* buffer);
// When a target opens or the device is restored: every cache, the software
// processing and z-write caches unknown too, no pixel shader.
void ResetAllDeviceCaches();

// The z-write enable value last given to the device (-2: unknown), shared
// with the primitive state's application.
extern int32_t gZWriteCache;

}  // namespace VORN
