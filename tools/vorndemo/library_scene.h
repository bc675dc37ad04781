// A scene drawn through the graphics library: the recording adapter's facts
// when the device records, a context, a render target attached to the
// scene's device and a view port over the whole target. The scene releases
// what it made (render methods, TARs) in its own destructor; the context
// goes after it.
#pragma once

#include "os/gpu/recording.h"
#include "tools/vorndemo/scene.h"
#include "vorn/gfx/context.h"

namespace vorndemo {

class LibraryScene : public Scene {
 public:
  ~LibraryScene() override;

 protected:
  // False when the target does not attach; `*width` and `*height` are the
  // target's size.
  bool StartLibrary(gpu::Device* device, float* width, float* height);

  gpu::AdapterFacts facts_;
  VORN::Context* context_ = nullptr;
  VORN::RenderTarget* target_ = nullptr;
  VORN::ViewPort* port_ = nullptr;
};

}  // namespace vorndemo
