#include "render/sgr/grab.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/gpu/readback.h"
#include "render/sgr/state.h"
#include "vorn/gfx/context.h"

namespace {

constexpr int kRequests = 8;
constexpr size_t kPathChars = 256;

struct Request {
  int frame;
  char path[kPathChars];
};
Request g_requests[kRequests];
int g_requestCount = 0;
int g_frames = 0;

void Save(int frame) {
  const char* path = SGR_framePngPath(frame);
  VORN::RenderTarget* target = SGR_state().target;
  if (!*path || !target || !target->GetGpuDevice()) return;
  gpu::Picture picture;
  std::string error;
  if (gpu::Failed(gpu::ReadBackBuffer(target->GetGpuDevice(), &picture)) || !gpu::WritePng(path, picture, &error))
    std::printf("render: frame %d not saved: %s\n", frame, error.c_str());
}

}  // namespace

void SGR_initGrab() {
  g_requestCount = 0;
  g_frames = 0;
  const char* ask = std::getenv("KIVO_FRAME_PNG");
  while (ask && *ask && g_requestCount < kRequests) {
    char* rest = nullptr;
    const long frame = std::strtol(ask, &rest, 10);
    if (!rest || rest == ask || *rest != ':') break;
    const char* end = std::strchr(rest + 1, ';');
    const size_t length = end ? static_cast<size_t>(end - rest - 1) : std::strlen(rest + 1);
    if (length > 0 && length < kPathChars && frame >= 0) {
      Request& r = g_requests[g_requestCount++];
      r.frame = static_cast<int>(frame);
      std::memcpy(r.path, rest + 1, length);
      r.path[length] = '\0';
    }
    ask = end ? end + 1 : nullptr;
  }
}

const char* SGR_framePngPath(int frame) {
  for (int i = 0; i < g_requestCount; ++i) {
    if (g_requests[i].frame == frame) return g_requests[i].path;
  }
  return "";
}

void SGR_performPendingGrab(bool ending) {
  if (!ending) return;
  ++g_frames;
  if (g_requestCount) Save(g_frames);
}

void SGR_grabAtShutdown() {
  if (g_requestCount) Save(0);
}

int SGR_getGrabFrameCount() { return g_frames; }

VORN::TAR* SGR_getGrabTexture() { return nullptr; }
