// The demo's scenes: each draws one frame through the device layer.
#pragma once

#include <cstdint>

#include "os/gpu/device.h"

namespace vorndemo {

class Scene {
 public:
  virtual ~Scene() = default;
  // Makes the scene's textures and buffers; false when the device refuses.
  virtual bool Create(gpu::Device* device) = 0;
  // Draws frame `frame` (clear, scene, no present).
  virtual bool Draw(gpu::Device* device, uint32_t frame) = 0;
};

// "device": a cube turning about two axes over a textured quad.
Scene* MakeDeviceScene();
// "stages": a tile per texture-stage operation, blend setting, fog mode and
// address mode, and three lit spheres.
Scene* MakeStagesScene();
// "viewports": nested view ports of the graphics library, each with its own
// clear colour and a perspective cube; one hangs off the left edge.
Scene* MakeViewportsScene();

}  // namespace vorndemo
