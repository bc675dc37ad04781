/*
 * Brings the graphics library up on a scene's device and takes it down again; a derived scene
 * calls StartLibrary first and draws through the pointers it sets.
 */
#include "tools/vorndemo/library_scene.h"

namespace vorndemo {

LibraryScene::~LibraryScene() {
  if (context_) {
    context_->UnregisterSymbols();
    delete context_;
  }
  // The library was given the address of facts_, a member that ends with this object.
  VORN::UseRecordingAdapter(nullptr);
}

bool LibraryScene::StartLibrary(gpu::Device* device, float* width, float* height) {
  if (gpu::RecordingDevice::From(device)) {
    facts_ = gpu::DefaultFacts();
    VORN::UseRecordingAdapter(&facts_);
  }
  context_ = new VORN::Context;
  context_->Init();
  target_ = context_->CreateRenderTarget();
  if (!target_->Attach(device)) return false;
  target_->GetSize(width, height);
  port_ = target_->CreateViewPort();
  port_->SetRectangle(0, 0, *width, *height, 0, 1);
  return true;
}

}  // namespace vorndemo
