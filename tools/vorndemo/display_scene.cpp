// "display": the graphics library opens the display itself (a window of its
// own, full screen or windowed), and the device scene is drawn on it frame
// by frame through the library's target; a simulated loss is waited out
// and the frames resume.
#include <cstdio>
#include <memory>

#include "os/gpu/readback.h"
#include "os/thread.h"
#include "os/window.h"
#include "platform/window.h"
#include "tools/vorndemo/scene.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/display.h"

namespace vorndemo {

namespace {

bool g_quit = false;
// Counts calls of the lost-device callback, which sleeps a millisecond each time, so it tells
// roughly how long the loss was waited out.
uint32_t g_lostPasses = 0;
uint32_t g_restores = 0;

int OnClose(WindowRecord*, os::WindowHandle, uint32_t, os::WParam, os::LParam, os::LResult* result) {
  g_quit = true;
  *result = 0;
  return 1;
}

// Returning 0 leaves other keys to further handling; Escape is claimed with 1 and ends the loop as
// closing the window does.
int OnKey(WindowRecord*, os::WindowHandle, uint32_t, os::WParam wparam, os::LParam, os::LResult* result) {
  if (wparam != os::VKEY_ESCAPE) return 0;
  g_quit = true;
  *result = 0;
  return 1;
}

}  // namespace

// Returns 0, or 1 after a failure. Failures break out of the do block, so the teardown after it
// runs on every path.
int RunDisplayScene(const DisplayOptions& o) {
  gpu::AdapterFacts facts = gpu::DefaultFacts();
  // Must precede Init, which looks for the device. The pointer refers to a local and is cleared
  // before returning.
  if (o.null) VORN::UseRecordingAdapter(&facts);
  auto* context = new VORN::Context;
  int rc = 0;
  VORN::RenderTarget* target = nullptr;
  std::unique_ptr<Scene> scene;
  do {
    if (!context->Init()) {
      std::fprintf(stderr, "vorndemo: the graphics library found no device\n");
      rc = 1;
      break;
    }
    const VORN::CapabilityRecord* caps = VORN::GetDeviceCaps();
    target = context->CreateRenderTarget();
    VORN::Device& device = target->GetDevice();
    device.SetWindowName("vorndemo");
    device.SetDisplayMode(o.mode);
    target->SetSize(static_cast<float>(o.width), static_cast<float>(o.height));
    target->SetBitDepth(32);
    target->SetDepthBits(24);
    device.SetStencilBits(8);
    target->SetVSync(1);
    // The short sleep keeps the wait for the device from taking a whole processor core.
    device.SetLostDeviceCallback([] {
      ++g_lostPasses;
      os::SleepMs(1);
    });
    device.SetRestoredCallback([] { ++g_restores; });
    setmessagehandler(os::WMSG_CLOSE, OnClose);
    setmessagehandler(os::WMSG_KEYDOWN, OnKey);
    enablemessagehandlers();
    if (!target->Open()) {
      std::fprintf(stderr, "vorndemo: the display did not open in mode %d\n", o.mode);
      rc = 1;
      break;
    }
    int ww = 0, wh = 0;
    // The window is asked for its real client size, which need not equal the back buffer size
    // requested above.
    os::GetClientSize(VORN::GetMainWindow(), &ww, &wh);
    std::printf("vorndemo: scene display, mode %d, %ux%u back buffer in a %dx%d window, %u bits, %s\n", o.mode,
                o.width, o.height, ww, wh, target->GetBitDepth(), caps ? caps->description : "?");
    gpu::Device* gpuDevice = target->GetGpuDevice();
    // Made after Open, because Create needs the gpu device of the opened target.
    scene.reset(MakeDeviceScene());
    if (!scene->Create(gpuDevice)) {
      std::fprintf(stderr, "vorndemo: the scene could not be made\n");
      rc = 1;
      break;
    }
    // With o.frames at 0 the loop runs until the window is closed or Escape is pressed.
    for (uint32_t frame = 0; (o.frames == 0 || frame < o.frames) && !g_quit; ++frame) {
      target->BeginFrame();
      if (frame == o.loseAt) {
        std::printf("vorndemo: device lost at frame %u\n", frame);
        gpuDevice->SimulateLoss(30);
      }
      if (!scene->Draw(gpuDevice, frame)) {
        std::fprintf(stderr, "vorndemo: frame %u was refused\n", frame);
        rc = 1;
        break;
      }
      // Saved before Present, while the back buffer still holds the frame. A failed save sets the
      // exit code, but the frame is still shown.
      if (frame + 1 == o.frames && !o.png.empty()) {
        gpu::Picture picture;
        std::string error;
        // WritePng runs only after a successful read back, so when the read itself fails the
        // message ends with an empty reason.
        if (gpu::ReadBackBuffer(gpuDevice, &picture) != gpu::OK || !gpu::WritePng(o.png, picture, &error)) {
          std::fprintf(stderr, "vorndemo: no picture saved %s\n", error.c_str());
          rc = 1;
        } else {
          std::printf("vorndemo: frame %u saved to %s\n", frame, o.png.c_str());
        }
      }
      target->Present();
    }
    // Stays silent in a run without a loss, as the restored callback has then not counted
    // anything.
    if (g_restores) {
      std::printf("vorndemo: restored %u time(s) after %u lost pass(es); %u frames since\n", g_restores, g_lostPasses,
                  VORN::GetFrameCounter());
    }
  } while (false);
  // The scene releases its texture and buffers here, before the context that provided the device
  // is deleted.
  scene.reset();
  setmessagehandler(os::WMSG_CLOSE, nullptr);
  setmessagehandler(os::WMSG_KEYDOWN, nullptr);
  context->UnregisterSymbols();
  delete context;
  VORN::UseRecordingAdapter(nullptr);
  return rc;
}

}  // namespace vorndemo
