// The "buffers" scene: 100 wobbling meshes drawn through the graphics
// library's buffers and effects. Each mesh is a 5 x 5 grid of transformed,
// coloured vertices bent on the processor every frame: every draw reserves a
// region of one skinning vertex buffer (rest pose as its source), writes the
// bent vertices into it and draws it with a shared index buffer. The effect
// offers a shader technique, a bump-mapped one and a plain one; the device
// picks the first it can run. The library owns the display (its window, its
// loss and reset), so a simulated loss exercises the buffers' release and
// re-making.
#pragma once

#include <cstdint>

#include "os/gpu/readback.h"
#include "vorn/gfx/context.h"

namespace vorndemo {

constexpr uint32_t kBufferMeshes = 100;
constexpr uint32_t kBuffersBackground = 0xFF182028u;

class BuffersScene {
 public:
  BuffersScene() = default;
  ~BuffersScene();
  BuffersScene(const BuffersScene&) = delete;
  BuffersScene& operator=(const BuffersScene&) = delete;

  // On an open target: the buffers, the effect and a view port.
  bool Create(VORN::RenderTarget* target);
  // One frame at animation time `frame` (BeginFrame to the end of the view
  // port; the caller presents). False when a draw was refused.
  bool Draw(uint32_t frame);
  // The technique the effect chose for slot 0 (-1: none).
  int32_t Technique() const;
  uint32_t Draws() const { return draws_; }

 private:
  struct Impl;
  Impl* impl_ = nullptr;
  uint32_t draws_ = 0;
};

}  // namespace vorndemo
