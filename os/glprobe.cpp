/*
 * Finds out what OpenGL offers by creating a small hidden window with a context, querying it and
 * destroying both. ProbeGraphics runs the probe once and keeps the answer, failure included, until
 * SetGraphicsProbe clears it. A headless run that gets no context receives a fixed description
 * instead of a failure.
 */
#include "os/glprobe.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "os/window.h"

namespace os {

namespace {

// OpenGL numbers the probe asks about (from the API's registry).
constexpr unsigned kGlVendor = 0x1F00;
constexpr unsigned kGlRenderer = 0x1F01;
constexpr unsigned kGlVersion = 0x1F02;
constexpr unsigned kGlNoError = 0;
constexpr unsigned kGpuMemoryTotalNvx = 0x9048;      // kilobytes
constexpr unsigned kTextureFreeMemoryAti = 0x87FC;   // four values, kilobytes
constexpr int kGlxRendererVideoMemoryMesa = 0x8187;  // megabytes

using GetStringFn = const unsigned char* (*)(unsigned);
using GetIntegervFn = void (*)(unsigned, int*);
using GetErrorFn = unsigned (*)();
using QueryRendererIntFn = int (*)(int, unsigned*);

GraphicsProbeFn g_probe = nullptr;
bool g_kept = false;
GraphicsCaps g_caps;

void CopyText(char* destination, size_t size, const unsigned char* text) {
  std::snprintf(destination, size, "%s", text ? reinterpret_cast<const char*>(text) : "");
}

bool HasExtension(GetStringFn getString, const char* name) {
  // The extension list (GL_EXTENSIONS) of a compatibility context.
  const unsigned char* list = getString(0x1F03);
  if (!list) return false;
  const char* p = reinterpret_cast<const char*>(list);
  const size_t n = std::strlen(name);
  while ((p = std::strstr(p, name)) != nullptr) {
    // The match must end at a space or at the end of the list, so a longer extension name that
    // merely begins with this one is passed over.
    if (p[n] == ' ' || p[n] == '\0') return true;
    p += n;
  }
  return false;
}

void DescribeNullDevice(GraphicsCaps* caps) {
  *caps = GraphicsCaps{};
  caps->kind = GRAPHICS_NULL;
  caps->glMajor = 2;
  caps->glMinor = 1;
  std::snprintf(caps->vendor, sizeof(caps->vendor), "KIVO");
  std::snprintf(caps->renderer, sizeof(caps->renderer), "null device");
  std::snprintf(caps->version, sizeof(caps->version), "2.1 null");
  caps->videoMemoryMB = 64;
  caps->stencil = true;
}

bool RealProbe(GraphicsCaps* caps) {
  *caps = GraphicsCaps{};
  if (!IsVideoUp() && !InitVideo()) return false;
  // These attributes are global to SDL: resetting them here drops earlier settings, and resetting
  // them on each way out keeps the stencil request from reaching windows made later.
  SDL_GL_ResetAttributes();
  // Must come before the window is created, because SDL chooses the pixel format then.
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_Window* window = SDL_CreateWindow("KIVO probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    if (window) SDL_DestroyWindow(window);
    SDL_GL_ResetAttributes();
    if (IsHeadless()) {
      DescribeNullDevice(caps);
      return true;
    }
    return false;
  }
  auto getString = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
  auto getIntegerv = reinterpret_cast<GetIntegervFn>(SDL_GL_GetProcAddress("glGetIntegerv"));
  auto getError = reinterpret_cast<GetErrorFn>(SDL_GL_GetProcAddress("glGetError"));
  if (getString && getIntegerv && getError) {
    caps->kind = GRAPHICS_CONTEXT;
    CopyText(caps->vendor, sizeof(caps->vendor), getString(kGlVendor));
    CopyText(caps->renderer, sizeof(caps->renderer), getString(kGlRenderer));
    CopyText(caps->version, sizeof(caps->version), getString(kGlVersion));
    // "major.minor[.release] vendor text"; an unreadable version stays 0.0.
    if (std::sscanf(caps->version, "%d.%d", &caps->glMajor, &caps->glMinor) != 2) {
      caps->glMajor = caps->glMinor = 0;
    }
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
      if (std::strstr(caps->renderer, soft)) caps->software = true;
    }
    // Clears errors left by earlier calls, so that the check after a memory query reports that
    // query alone.
    while (getError() != kGlNoError) {
    }
    // Four slots are needed because the ATI query writes four values; only the first is used.
    int kb[4] = {0, 0, 0, 0};
    if (HasExtension(getString, "GL_NVX_gpu_memory_info")) {
      getIntegerv(kGpuMemoryTotalNvx, kb);
      // Kilobytes become megabytes: 8388608 gives 8192.
      if (getError() == kGlNoError && kb[0] > 0) caps->videoMemoryMB = kb[0] / 1024;
    } else if (HasExtension(getString, "GL_ATI_meminfo")) {
      getIntegerv(kTextureFreeMemoryAti, kb);
      if (getError() == kGlNoError && kb[0] > 0) caps->videoMemoryMB = kb[0] / 1024;
    }
    // Last resort when neither extension gave a size. The answer is already in megabytes, and zero
    // or anything from 1048576 up is discarded as implausible.
    if (caps->videoMemoryMB == 0) {
      auto query =
          reinterpret_cast<QueryRendererIntFn>(SDL_GL_GetProcAddress("glXQueryCurrentRendererIntegerMESA"));
      unsigned mb = 0;
      if (query && query(kGlxRendererVideoMemoryMesa, &mb) && mb > 0 && mb < 0x100000) {
        caps->videoMemoryMB = static_cast<int>(mb);
      }
    }
    int stencil = 0;
    // The 8 bits were only a request, so the context is asked what it really got.
    caps->stencil = SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil) == 0 && stencil > 0;
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_GL_ResetAttributes();
  return caps->kind != GRAPHICS_NONE;
}

}  // namespace

bool ProbeGraphics(GraphicsCaps* out) {
  if (!g_kept) {
    GraphicsProbeFn probe = g_probe ? g_probe : RealProbe;
    // A failed probe may leave other fields filled in, so kind is what marks the failure; it is
    // kept too and not tried again on the next call.
    if (!probe(&g_caps)) g_caps.kind = GRAPHICS_NONE;
    g_kept = true;
  }
  if (out) *out = g_caps;
  return g_caps.kind != GRAPHICS_NONE;
}

// A null result means that the real probe was in use, and passing it back restores that.
GraphicsProbeFn SetGraphicsProbe(GraphicsProbeFn probe) {
  GraphicsProbeFn old = g_probe;
  g_probe = probe;
  g_kept = false;
  g_caps = GraphicsCaps{};
  return old;
}

int DesktopColourDepth() {
  if (!IsVideoUp()) return 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  // Counts the bits that carry colour, not the storage size: a four-byte format with an unused
  // byte gives 24.
  return static_cast<int>(SDL_BITSPERPIXEL(mode.format));
}

}  // namespace os
