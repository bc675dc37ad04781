// The video frame drawer (framedrawer.h).
#include "vorn/av/framedrawer.h"

#include <new>

#include "os/gpu/device.h"
#include "platform/shape.h"
#include "vorn/av/avmemory.h"
#include "vorn/av/yuvconvert.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/tar.h"

namespace AV {

namespace {

int ShapeFormatOf(int kind) {
  switch (kind) {
    case OUTPUT_1555:
      return 1555;
    case OUTPUT_565:
      return 565;
    default:
      return 8888;
  }
}

}  // namespace

// Doubles from 1, so 480 gives 512, 512 stays as it is, and zero or less gives 1.
int TextureSide(int side) {
  int n = 1;
  while (n < side) n <<= 1;
  return n;
}

// Being noexcept, a null from here makes the new expression yield null without running the
// constructor, which Create tests for.
void* VideoFrameDrawer::operator new(size_t size) noexcept { return AV_alloc("AV::VideoFrameDrawer", size, 16); }
void VideoFrameDrawer::operator delete(void* block) { AV_free(block); }

VideoFrameDrawer* VideoFrameDrawer::Create(DecoderHolder* holder, MAD_FRAME* first, VORN::Context*,
                                           VORN::RenderTarget* target, VORN::ImmediateBatch* batch, int outputKind) {
  if (!first || !first->m_Shape || !batch) return nullptr;
  YuvTablesFor(false);
  YuvTablesFor(true);
  auto* d = new VideoFrameDrawer();
  if (!d) return nullptr;
  d->holder_ = holder;
  d->batch_ = batch;
  FrameRenderer& r = d->renderer_;
  r.width = first->m_Shape->Width();
  r.height = first->m_Shape->Height();
  r.kind = YuvOutputKind(outputKind);
  r.bytesPerPixel = YuvBytesPerPixel(r.kind);
  // Without a target the frame's own size stands in, which puts the picture at (0, 0). A 320-wide
  // frame in a 640-wide target starts at x = 160.
  float tw = static_cast<float>(r.width), th = static_cast<float>(r.height);
  if (target) target->GetSize(&tw, &th);
  r.x = (tw - static_cast<float>(r.width)) / 2;
  r.y = (th - static_cast<float>(r.height)) / 2;
  r.shape = SHAPE_create(TextureSide(r.width), TextureSide(r.height), ShapeFormatOf(r.kind), 0, 0, 0, 0, 0);
  void* memory = VORN::Alloc(sizeof(VORN::TAR), "VORN::TAR new");
  // The TAR is not constructed yet and r.tar is still null, so its raw memory is freed by hand
  // while the destructor frees the shape.
  if (!r.shape || !memory) {
    if (memory) VORN::Free(memory, sizeof(VORN::TAR));
    delete d;
    return nullptr;
  }
  d->Convert(first);
  r.tar = new (memory) VORN::TAR();
  r.tar->SetShape(r.shape);
  r.tar->clamp = VORN::CM_CLAMP;
  r.tar->addressU = r.tar->addressV = r.tar->addressW = VORN::CM_CLAMP;
  // This also gives the first frame back to the codec, so after a successful Create the caller no
  // longer holds it. The failure returns above leave it with the caller.
  d->ShowFrame(first);
  return d;
}

VideoFrameDrawer::~VideoFrameDrawer() {
  // Members may still be null when Create gave up part way. The TAR goes before the shape it was
  // given.
  if (renderer_.tar) {
    renderer_.tar->Release();
    VORN::Free(renderer_.tar, sizeof(VORN::TAR));
  }
  if (renderer_.shape) SHAPE_free(renderer_.shape);
}

void VideoFrameDrawer::SetPosition(float x, float y, float z) {
  renderer_.x = x;
  renderer_.y = y;
  renderer_.z = z;
}

void VideoFrameDrawer::SetScale(float sx, float sy) {
  renderer_.sx = sx;
  renderer_.sy = sy;
}

void VideoFrameDrawer::Convert(const MAD_FRAME* frame) {
  // On a size mismatch the texture keeps its last picture; ShowFrame still releases the frame and
  // draws.
  const NuvelShape::Shape* s = frame->m_Shape;
  // A frame of another size than the first would not fit the texture.
  if (s->Width() != renderer_.width || s->Height() != renderer_.height) return;
  uint8_t* out = SHAPE_leveldata(renderer_.shape);
  YuvConvert(renderer_.kind, MAD_FrameY(frame), MAD_FrameCb(frame), MAD_FrameCr(frame), renderer_.width,
             renderer_.height, out, static_cast<size_t>(SHAPE_pitch(renderer_.shape)));
}

void VideoFrameDrawer::ShowFrame(MAD_FRAME* frame) {
  if (frame) {
    Convert(frame);
    if (renderer_.tar) renderer_.tar->Refresh();
    // Released only after Convert has copied the pixels out, since the codec may reuse the frame
    // from here on.
    if (holder_ && holder_->codec) holder_->codec->ReleaseFrame(frame);
  }
  Draw();
}

void VideoFrameDrawer::Redraw() { Draw(); }

void VideoFrameDrawer::Draw() {
  const FrameRenderer& r = renderer_;
  const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
  // Only part of the texture holds picture: a 640-wide frame in a 1024-wide texture ends at u =
  // 0.625.
  const float u = w / static_cast<float>(TextureSide(r.width));
  const float v = h / static_cast<float>(TextureSide(r.height));
  // Scaling keeps the (x, y) corner fixed, so a scaled picture is no longer centred unless
  // SetPosition moves it.
  const float x1 = r.x + r.sx * w, y1 = r.y + r.sy * h;
  batch_->SetTexture(r.tar);
  batch_->SetPrimitiveTypeTextured(gpu::PT_TRIANGLESTRIP);
  batch_->AddTexturedVertex(r.x, r.y, r.z, 1, 0xFFFFFFFFu, 0, 0, 1);
  batch_->AddTexturedVertex(x1, r.y, r.z, 1, 0xFFFFFFFFu, u, 0, 1);
  batch_->AddTexturedVertex(r.x, y1, r.z, 1, 0xFFFFFFFFu, 0, v, 1);
  batch_->AddTexturedVertex(x1, y1, r.z, 1, 0xFFFFFFFFu, u, v, 1);
  batch_->FlushIfFullTextured();
  batch_->FlushTextured();
}

}  // namespace AV
