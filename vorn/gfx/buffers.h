// The library's vertex and index buffer records as the device state cache
// reads them: the device buffer and, for vertices, the stride. The buffer
// manager (loss and reset handling, the manager's slots) is not built yet;
// its records extend these.
#pragma once

#include <cstdint>

#include "os/gpu/resource.h"

namespace VORN {

struct VertexBuffer {
  gpu::VertexBuffer* buffer = nullptr;
  uint32_t stride = 0;
};

struct IndexBuffer {
  gpu::IndexBuffer* buffer = nullptr;
};

}  // namespace VORN
