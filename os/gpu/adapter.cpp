/*
 * Gathers what the machine's graphics can do into one record of facts and turns a checked request
 * into a device. Create starts from fixed defaults, overlays what SDL and the OpenGL probe report,
 * and picks the back end. The query methods then answer from that record alone and accept adapter
 * number 0 only. CreateDevice puts the caller's parameters through the same checks, fills in the
 * values left open, and gives the completed copy to the maker of the chosen back end.
 */
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/glprobe.h"
#include "os/gpu/backends.h"
#include "os/gpu/device.h"
#include "os/gpu/ffp/key.h"
#include "os/window.h"

namespace gpu {

namespace {

// Reads a 16-bit number from the environment. Base 0 lets strtoul take decimal, hex or octal, so
// "0x1F" gives 31 and "010" gives 8. Unset or empty text, trailing characters ("12a") and values
// above 0xFFFF all give the fallback, with no message.
uint32_t Setting(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 0);
  return (end && *end == '\0' && v <= 0xFFFF) ? static_cast<uint32_t>(v) : fallback;
}

// Appends a mode unless all four fields match one already there. The list keeps the order of first
// arrival, which is the order EnumAdapterModes numbers the modes in.
void AddMode(std::vector<DisplayMode>* modes, uint32_t w, uint32_t h, uint32_t hz, uint32_t format) {
  for (const DisplayMode& m : *modes) {
    if (m.width == w && m.height == h && m.refreshRate == hz && m.format == format) return;
  }
  modes->push_back(DisplayMode{w, h, hz, format});
}

}  // namespace

// Fields not assigned here stay 0 from the value initialisation, which reads as "not supported"
// for a capability mask. Device copies this block and enforces some of the limits itself, so
// raising a number here also widens what CreateTexture and CheckDraw accept.
Caps DefaultCaps() {
  Caps c{};
  c.deviceType = DEVTYPE_HAL;
  c.presentationIntervals = PRESENT_INTERVAL_ONE | PRESENT_INTERVAL_IMMEDIATE;
  c.devCaps = DEVCAPS_HWRASTERIZATION | DEVCAPS_HWTRANSFORMANDLIGHT | 0x10 /* vertices in system memory */ |
              0x40 /* vertices in video memory */ | 0x200 /* textures in video memory */ |
              0x4000 /* draw primitives version 2 */;
  c.primitiveMiscCaps = 0x2 /* mask z */ | 0x10 /* cull none */ | 0x20 /* cull cw */ | 0x40 /* cull ccw */ |
                        PMISCCAPS_COLORWRITEENABLE | PMISCCAPS_TSSARGTEMP | PMISCCAPS_BLENDOP;
  c.rasterCaps = 0x1 /* dither */ | RASTERCAPS_ZTEST | RASTERCAPS_FOGVERTEX | RASTERCAPS_FOGTABLE | RASTERCAPS_WFOG |
                 0x2000 /* level-of-detail bias */ | 0x4000 /* depth bias */ | 0x20000 /* anisotropy */;
  c.zCmpCaps = 0xFF;
  c.alphaCmpCaps = 0xFF;
  // Thirteen bits, one for each blend factor from BLEND_ZERO to BLEND_BOTHINVSRCALPHA.
  c.srcBlendCaps = 0x1FFF;
  c.destBlendCaps = 0x1FFF;
  c.shadeCaps = 0x8 /* colour gouraud */ | 0x200 /* specular gouraud */ | 0x4000 /* alpha gouraud */ |
                0x80000 /* fog gouraud */;
  c.textureCaps = 0x1 /* perspective */ | 0x4 /* alpha */ | 0x40 /* alpha palette */ | 0x4000 /* mip maps */;
  // Point, linear and anisotropic minification and magnification; point
  // and linear mip filters.
  c.textureFilterCaps = 0x100 | 0x200 | 0x400 | 0x10000 | 0x20000 | 0x40000 | 0x1000000 | 0x2000000;
  c.textureAddressCaps = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 /* mirror once */ | 0x20 /* U and V apart */;
  c.lineCaps = 0x2 | 0x4 | 0x8 | 0x10;
  c.maxTextureWidth = c.maxTextureHeight = 4096;
  c.maxTextureRepeat = 8192;
  c.maxTextureAspectRatio = 4096;
  c.maxAnisotropy = 16;
  c.maxVertexW = 1e10f;
  c.guardBandLeft = c.guardBandTop = -8192.0f;
  c.guardBandRight = c.guardBandBottom = 8192.0f;
  c.stencilCaps = 0xFF;
  c.fvfCaps = 8 /* texture coordinate sets */;
  c.textureOpCaps = ffp::kTextureOpCaps;
  c.maxTextureBlendStages = STAGE_COUNT;
  c.maxSimultaneousTextures = STAGE_COUNT;
  c.vertexProcessingCaps = 0x1 /* texgen */ | 0x2 /* material source */ | 0x8 /* directional lights */ |
                           0x10 /* positional lights */ | 0x20 /* local viewer */;
  c.maxActiveLights = 8;
  c.maxUserClipPlanes = 0;
  c.maxVertexBlendMatrices = 4;
  c.maxPointSize = 64.0f;
  c.maxPrimitiveCount = 0xFFFFF;
  // The highest vertex number a 16-bit index can name; CreateIndexBuffer accepts no wider index
  // format.
  c.maxVertexIndex = 0xFFFF;
  c.maxStreams = STREAM_COUNT;
  c.maxStreamStride = 255;
  // Zero versions and constant counts tell callers that no shader programs are on offer, which
  // steers them to the fixed-function path.
  c.vertexShaderVersion = 0;
  c.maxVertexShaderConst = 0;
  c.pixelShaderVersion = 0;
  c.maxPixelShaderValue = 0;
  return c;
}

// The whole answer for a headless run and the base that Create overlays otherwise. The two
// identifier numbers are read from the environment on each call, so they can be changed without a
// rebuild.
AdapterFacts DefaultFacts() {
  AdapterFacts f{};
  std::snprintf(f.identifier.driver, sizeof(f.identifier.driver), "kivo-gpu");
  std::snprintf(f.identifier.description, sizeof(f.identifier.description), "null device");
  f.identifier.vendorId = Setting("KIVO_GPU_VENDOR_ID", NEUTRAL_VENDOR_ID);
  f.identifier.deviceId = Setting("KIVO_GPU_DEVICE_ID", NEUTRAL_DEVICE_ID);
  static const uint32_t kSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
  // Two formats, five sizes and three refresh rates make 30 modes, with all the 32-bit ones first.
  for (uint32_t format : {FMT_X8R8G8B8, FMT_R5G6B5}) {
    for (const auto& size : kSizes) {
      for (uint32_t hz : {60u, 75u, 85u}) AddMode(&f.modes, size[0], size[1], hz, format);
    }
  }
  f.desktop = DisplayMode{1024, 768, 60, FMT_X8R8G8B8};
  f.caps = DefaultCaps();
  f.textureFormats = {FMT_R8G8B8, FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5, FMT_A1R5G5B5,
                      FMT_A4R4G4B4, FMT_A8, FMT_P8, FMT_V8U8, FMT_DXT1, FMT_DXT3, FMT_DXT5};
  f.depthFormats = {FMT_D16, FMT_D24X8, FMT_D24S8};
  // CheckDeviceType also consults this list for back buffers. FMT_X1R5G5B5 is absent, so with
  // these facts its otherwise valid display and back-buffer pair is refused.
  f.renderTargetFormats = {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5};
  return f;
}

// Returns null for an interface version other than SDK_VERSION. Video is started only if it is not
// up yet; if it cannot start, or runs headless, the adapter gets the recording back end with the
// default facts untouched.
Adapter* Adapter::Create(uint32_t sdkVersion) {
  if (sdkVersion != SDK_VERSION) return nullptr;
  AdapterFacts f = DefaultFacts();
  if (!(os::IsVideoUp() || os::InitVideo()) || os::IsHeadless()) return new Adapter(Backend::kRecording, f);
  {
    os::GraphicsCaps gc;
    // The probe supplies only the description text. Its failure does not change the back end, so a
    // missing context shows up later, when CreateDevice returns ERR_NOTAVAILABLE.
    if (os::ProbeGraphics(&gc) && gc.kind == os::GRAPHICS_CONTEXT) {
      std::snprintf(f.identifier.description, sizeof(f.identifier.description), "%s", gc.renderer);
    }
    {
      std::vector<DisplayMode> modes;
      int n = SDL_GetNumDisplayModes(0);
      for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        // A mode SDL cannot describe, or one with no area, is skipped and the rest of the list is
        // still read.
        if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
        // SDL reports 0 for an unspecified refresh rate; 60 stands in for it so that no listed
        // mode carries a zero.
        uint32_t hz = m.refresh_rate > 0 ? static_cast<uint32_t>(m.refresh_rate) : 60;
        // Each size is listed in both formats whatever pixel format SDL gave. SDL modes that
        // differ only in pixel format therefore collapse into one pair through AddMode.
        for (uint32_t format : {FMT_X8R8G8B8, FMT_R5G6B5}) {
          AddMode(&modes, static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h), hz, format);
        }
      }
      // The defaults are replaced as a whole, never mixed with real modes, and stay when SDL
      // yields no usable one.
      if (!modes.empty()) f.modes = modes;
      SDL_DisplayMode d;
      if (SDL_GetDesktopDisplayMode(0, &d) == 0 && d.w > 0 && d.h > 0) {
        // Only a depth of exactly 16 selects FMT_R5G6B5. Any other answer, including 0 for
        // unknown, counts as 32-bit.
        f.desktop = DisplayMode{static_cast<uint32_t>(d.w), static_cast<uint32_t>(d.h),
                                d.refresh_rate > 0 ? static_cast<uint32_t>(d.refresh_rate) : 60u,
                                os::DesktopColourDepth() == 16 ? FMT_R5G6B5 : FMT_X8R8G8B8};
      }
    }
  }
  return new Adapter(Backend::kGl, f);
}

// Takes the facts from the caller instead of the machine, so a test can describe a card of its
// choice without touching video.
Adapter* Adapter::CreateRecording(uint32_t sdkVersion, const AdapterFacts& facts) {
  if (sdkVersion != SDK_VERSION) return nullptr;
  return new Adapter(Backend::kRecording, facts);
}

bool Adapter::Has(const std::vector<uint32_t>& list, uint32_t format) {
  for (uint32_t f : list) {
    if (f == format) return true;
  }
  return false;
}

Result Adapter::GetAdapterIdentifier(uint32_t adapter, uint32_t, AdapterIdentifier* out) const {
  if (adapter != 0 || !out) return ERR_INVALIDCALL;
  *out = facts_.identifier;
  return OK;
}

uint32_t Adapter::GetAdapterModeCount(uint32_t adapter) const {
  return adapter == 0 ? static_cast<uint32_t>(facts_.modes.size()) : 0;
}

// Mode numbers run from 0 to GetAdapterModeCount - 1; a number past the end fails and leaves the
// output as it was.
Result Adapter::EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayMode* out) const {
  if (adapter != 0 || !out || mode >= facts_.modes.size()) return ERR_INVALIDCALL;
  *out = facts_.modes[mode];
  return OK;
}

Result Adapter::GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) const {
  if (adapter != 0 || !out) return ERR_INVALIDCALL;
  *out = facts_.desktop;
  return OK;
}

// Tells whether a back-buffer format can be shown on a display format. A windowed device must
// match the desktop's format, while a full-screen one needs some listed mode in that format; size
// and refresh rate play no part.
Result Adapter::CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                uint32_t backBufferFormat, uint32_t windowed) const {
  if (adapter != 0) return ERR_INVALIDCALL;
  if (deviceType != DEVTYPE_HAL) return ERR_NOTAVAILABLE;
  if (windowed && displayFormat != facts_.desktop.format) return ERR_NOTAVAILABLE;
  if (!windowed) {
    bool listed = false;
    for (const DisplayMode& m : facts_.modes) listed |= m.format == displayFormat;
    if (!listed) return ERR_NOTAVAILABLE;
  }
  // Formats must agree exactly, except that an FMT_X8R8G8B8 display also takes a back buffer with
  // alpha.
  bool pair = (displayFormat == FMT_X8R8G8B8 && (backBufferFormat == FMT_X8R8G8B8 || backBufferFormat == FMT_A8R8G8B8)) ||
              (displayFormat == FMT_R5G6B5 && backBufferFormat == FMT_R5G6B5) ||
              (displayFormat == FMT_X1R5G5B5 && backBufferFormat == FMT_X1R5G5B5);
  return pair && Has(facts_.renderTargetFormats, backBufferFormat) ? OK : ERR_NOTAVAILABLE;
}

// Usage picks the list to search, and depth is tested first, so a request with both usage bits set
// is judged as a depth format. Other usage bits are ignored, and resource types besides surface
// and texture are refused.
Result Adapter::CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t, uint32_t usage,
                                  uint32_t resourceType, uint32_t checkFormat) const {
  if (adapter != 0) return ERR_INVALIDCALL;
  if (deviceType != DEVTYPE_HAL) return ERR_NOTAVAILABLE;
  if (usage & USAGE_DEPTHSTENCIL) {
    return resourceType == RTYPE_SURFACE && Has(facts_.depthFormats, checkFormat) ? OK : ERR_NOTAVAILABLE;
  }
  if (usage & USAGE_RENDERTARGET) {
    return (resourceType == RTYPE_SURFACE || resourceType == RTYPE_TEXTURE) &&
                   Has(facts_.renderTargetFormats, checkFormat)
               ? OK
               : ERR_NOTAVAILABLE;
  }
  if (resourceType == RTYPE_TEXTURE || resourceType == RTYPE_SURFACE) {
    return Has(facts_.textureFormats, checkFormat) ? OK : ERR_NOTAVAILABLE;
  }
  return ERR_NOTAVAILABLE;
}

// A pair matches when both formats are listed and the depth format is not in depthMismatches. That
// list is applied whatever the render target format is.
Result Adapter::CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t, uint32_t renderTargetFormat,
                                       uint32_t depthStencilFormat) const {
  if (adapter != 0) return ERR_INVALIDCALL;
  if (deviceType != DEVTYPE_HAL) return ERR_NOTAVAILABLE;
  return Has(facts_.renderTargetFormats, renderTargetFormat) && Has(facts_.depthFormats, depthStencilFormat) &&
                 !Has(facts_.depthMismatches, depthStencilFormat)
             ? OK
             : ERR_NOTAVAILABLE;
}

Result Adapter::GetDeviceCaps(uint32_t adapter, uint32_t deviceType, Caps* out) const {
  if (adapter != 0 || !out) return ERR_INVALIDCALL;
  if (deviceType != DEVTYPE_HAL) return ERR_NOTAVAILABLE;
  *out = facts_.caps;
  return OK;
}

// Works on a copy of the parameters. The caller's record receives the completed values only when a
// device was made, and the output pointer is null after any failure past the first check.
Result Adapter::CreateDevice(uint32_t adapter, uint32_t deviceType, void* focusWindow, uint32_t behaviorFlags,
                             PresentParameters* parameters, Device** out) {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  if (adapter != 0 || !parameters) return ERR_INVALIDCALL;
  if (deviceType != DEVTYPE_HAL) return ERR_NOTAVAILABLE;
  uint32_t processing = behaviorFlags & (CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_HARDWARE_VERTEXPROCESSING |
                                         CREATE_MIXED_VERTEXPROCESSING);
  // Exactly one processing mode must be set: 0x40 passes, while 0 and 0x60 (software and hardware
  // together) are refused.
  if (processing != CREATE_SOFTWARE_VERTEXPROCESSING && processing != CREATE_HARDWARE_VERTEXPROCESSING &&
      processing != CREATE_MIXED_VERTEXPROCESSING) {
    return ERR_INVALIDCALL;
  }
  // The facts can veto single modes, which lets a described card lack, say, hardware vertex
  // processing.
  if (processing & facts_.refusedProcessing) return ERR_NOTAVAILABLE;
  PresentParameters pp = *parameters;
  if (!pp.deviceWindow) pp.deviceWindow = focusWindow;
  // The GL back end needs a window to draw in; the recording one runs without any.
  if (!pp.deviceWindow && backend_ == Backend::kGl) return ERR_INVALIDCALL;
  if (pp.backBufferCount > 3 || pp.swapEffect < SWAPEFFECT_DISCARD || pp.swapEffect > SWAPEFFECT_COPY_VSYNC ||
      pp.multiSampleType != 0) {
    return ERR_INVALIDCALL;
  }
  // A windowed request may leave either size at 0 to take it from the window's client area. A
  // width of 0 with a height of 480 fills in the width alone.
  if (pp.windowed && (pp.backBufferWidth == 0 || pp.backBufferHeight == 0) && pp.deviceWindow &&
      backend_ == Backend::kGl) {
    int w = 0, h = 0;
    if (os::GetClientSize(static_cast<os::WindowHandle>(pp.deviceWindow), &w, &h)) {
      if (pp.backBufferWidth == 0) pp.backBufferWidth = static_cast<uint32_t>(w);
      if (pp.backBufferHeight == 0) pp.backBufferHeight = static_cast<uint32_t>(h);
    }
  }
  // Catches sizes still unknown after the step above, such as a full-screen request with 0 or an
  // empty window.
  if (pp.backBufferWidth == 0 || pp.backBufferHeight == 0 || pp.backBufferWidth > 8192 ||
      pp.backBufferHeight > 8192) {
    return ERR_INVALIDCALL;
  }
  if (pp.windowed) {
    // The format must be filled in before CheckDeviceType runs, since FMT_UNKNOWN matches no pair
    // there.
    if (pp.backBufferFormat == FMT_UNKNOWN) pp.backBufferFormat = facts_.desktop.format;
    if (pp.fullScreenRefreshRate != 0 || pp.fullScreenPresentationInterval != 0) return ERR_INVALIDCALL;
  }
  // Full screen has no separate display format, so it is derived from the back buffer:
  // FMT_A8R8G8B8 is checked against FMT_X8R8G8B8 modes, because display modes carry no alpha. Any
  // refusal is reported as ERR_INVALIDCALL.
  if (Failed(CheckDeviceType(0, deviceType, pp.windowed ? facts_.desktop.format : pp.backBufferFormat == FMT_A8R8G8B8
                                                                                        ? FMT_X8R8G8B8
                                                                                        : pp.backBufferFormat,
                             pp.backBufferFormat, pp.windowed))) {
    return ERR_INVALIDCALL;
  }
  if (pp.enableAutoDepthStencil && !Has(facts_.depthFormats, pp.autoDepthStencilFormat)) return ERR_INVALIDCALL;
  // Zero means one back buffer, and the caller sees the 1 in the returned record.
  if (pp.backBufferCount == 0) pp.backBufferCount = 1;
  CreationParameters creation{adapter, deviceType, focusWindow, behaviorFlags};
  Device* device = backend_ == Backend::kGl ? MakeGlDevice(this, creation, pp) : MakeRecordingDevice(this, creation, pp);
  if (!device) return ERR_NOTAVAILABLE;
  *parameters = pp;
  *out = device;
  return OK;
}

}  // namespace gpu
