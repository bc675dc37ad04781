// The video frame drawer: shows the stream player's decoded frames as a
// screen-aligned quad through the textured immediate batch.
//
// The frame renderer converts each frame (yuvconvert.h) into a texture
// shape whose sides are the frame's rounded up to powers of two, re-uploads
// it through its own TAR (all address modes clamp) and draws the frame's
// part of it: a strip of four vertices, colour 0xFFFFFFFF, corners (x, y),
// (x + sx w, y), (x, y + sy h), (x + sx w, y + sy h) with texture
// coordinates from (0, 0) to (w / texture width, h / texture height). The
// frame sits centred in the render target until SetPosition moves it. The
// caller's view port maps its coordinates (an orthographic one in pixel
// units for the usual full-screen picture).
//
// Everything is made at creation; showing and redrawing a frame allocate
// nothing.
#pragma once

#include <cstdint>

#include "vorn/av/madcodec.h"
#include "vorn/av/streamplayer.h"

namespace NuvelShape {
struct Shape;
}

namespace VORN {
class Context;
class ImmediateBatch;
class RenderTarget;
class TAR;
}  // namespace VORN

namespace AV {

// Texture side for a frame side: the smallest power of two at least as
// large.
int TextureSide(int side);

// The frame renderer's state.
struct FrameRenderer {
  float x = 0, y = 0, z = 0;
  float sx = 1, sy = 1;
  int width = 0, height = 0;
  int bytesPerPixel = 4;
  int kind = 1;  // the conversion done (yuvconvert.h)
  NuvelShape::Shape* shape = nullptr;
  VORN::TAR* tar = nullptr;
};

class VideoFrameDrawer {
 public:
  // Null when the frame is null or the texture cannot be made.
  static VideoFrameDrawer* Create(DecoderHolder* holder, MAD_FRAME* first, VORN::Context* context,
                                  VORN::RenderTarget* target, VORN::ImmediateBatch* batch, int outputKind);

  virtual ~VideoFrameDrawer();
  virtual void SetPosition(float x, float y, float z);
  virtual void SetScale(float sx, float sy);
  // Writes the frame into the texture, gives it back to the codec and
  // draws; a null frame draws the last one again.
  virtual void ShowFrame(MAD_FRAME* frame);
  virtual void Redraw();
  virtual void EmptyMethod() {}

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block);

  const FrameRenderer& Renderer() const { return renderer_; }

 private:
  VideoFrameDrawer() = default;
  void Convert(const MAD_FRAME* frame);
  void Draw();

  DecoderHolder* holder_ = nullptr;
  VORN::ImmediateBatch* batch_ = nullptr;
  FrameRenderer renderer_;
};

}  // namespace AV
