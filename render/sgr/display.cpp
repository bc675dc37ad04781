/*
 * Stores display settings in the shared renderer state and passes them to the graphics device once
 * a render target exists. A mode change stores the request, lets the device's answers settle
 * colour, depth and stencil bits, hands the settled values to the target and then opens it again.
 * That order matters, because the later steps read what the format choice wrote into the state.
 * Without a target most setters just store their value for later use.
 */
#include "render/sgr/display.h"

#include <cstring>

#include "platform/settings.h"
#include "render/sgr/frame.h"
#include "render/sgr/quirks.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/font.h"

namespace {

// The font layer's shape type for text drawn into textures: 16-bit 4-4-4-4.
constexpr int kFontShapeType = 109;

struct Candidate {
  int colour, depth, stencil;
  bool deepOnly;  // only for a 32-bit back buffer
};
constexpr Candidate kWithStencil[] = {{32, 24, 8, true}, {16, 24, 8, false}, {16, 15, 1, false}};
constexpr Candidate kWithoutStencil[] = {{32, 32, 0, true}, {32, 16, 0, true}, {16, 32, 0, false}, {16, 16, 0, false}};

// The first usable row wins and is written to the state; on failure the state is untouched, so a
// second ladder can be tried with the same back-buffer depth.
template <size_t N>
bool Choose(SGRState& s, VORN::Device& device, const Candidate (&ladder)[N]) {
  for (const Candidate& c : ladder) {
    if (c.deepOnly && s.backBits != 32) continue;
    if (!device.IsDisplaySupported(0, static_cast<uint32_t>(c.colour), static_cast<uint32_t>(c.depth),
                                   static_cast<uint32_t>(c.stencil), s.windowed != 0))
      continue;
    s.displayBits = s.backBits = c.colour;
    s.depthBits = c.depth;
    s.stencilBits = c.stencil;
    return true;
  }
  return false;
}

// With stencil wanted and 32 back bits, a device refusing (32, 24, 8) but taking (16, 24, 8) ends
// at 16 colour bits: stencil comes before colour depth. The 32-bit rows without stencil are
// reached only when the whole first ladder fails.
void ChooseDepthFormat(SGRState& s) {
  if (!s.target) return;
  VORN::Device& device = s.target->GetDevice();
  if (SGR_cardFlags().stencilShadows && Choose(s, device, kWithStencil)) return;
  s.stencilBits = 0;
  Choose(s, device, kWithoutStencil);
}

}  // namespace

void SGR_applyDisplaySettings() {
  SGRState& s = SGR_state();
  VORN::RenderTarget* target = s.target;
  // No title given: the library keeps its own window name.
  if (target && s.windowTitle[0]) target->GetDevice().SetWindowName(s.windowTitle);
  ChooseDepthFormat(s);
  // This must follow the format choice, which settles the stencil bits.
  s.clearFlags = s.stencilBits > 0 ? 7 : 3;
  if (target) {
    VORN::Device& device = target->GetDevice();
    if (s.window) device.SetExternalWindow(&s.window);
    const bool own = s.window != nullptr;
    // Host window and windowed gives 3, host window and full screen 2; with the library's own
    // window the values are 1 and 0.
    device.SetDisplayMode(s.windowed ? (own ? 3 : 1) : (own ? 2 : 0));
    device.SetStencilBits(static_cast<uint32_t>(s.stencilBits));
  }
  VORN::Font::SetTargetShapeType(kFontShapeType);
  if (s.modeChange)
    s.modeChange(static_cast<int>(s.screenWidth), static_cast<int>(s.screenHeight), s.windowed ? 1 : 0);
}

void SGR_setVideoMode(float width, float height, int displayBits, int backBits, int depthBits, int windowed) {
  SGRState& s = SGR_state();
  // The stored bits are the ones settled on, so asking again for a depth the device had replaced
  // does not count as unchanged.
  if (width == s.screenWidth && height == s.screenHeight && displayBits == s.displayBits && backBits == s.backBits &&
      depthBits == s.depthBits && windowed == s.windowed)
    return;
  s.screenWidth = width;
  s.screenHeight = height;
  s.displayBits = displayBits;
  s.backBits = backBits;
  s.depthBits = depthBits;
  s.windowed = windowed;
  SGR_applyDisplaySettings();
  if (s.target) {
    s.target->SetSize(s.screenWidth, s.screenHeight);
    // The state's bits are passed, not the arguments, because applying the settings may have
    // changed them.
    s.target->SetBitDepth(static_cast<uint32_t>(s.backBits));
    s.target->SetDepthBits(static_cast<uint32_t>(s.depthBits));
  }
  if (s.current) {
    float x, y, w, h, zn, zf;
    s.current->GetRectangle(&x, &y, &w, &h, &zn, &zf);
    s.current->SetRectangle(x, y, s.screenWidth, s.screenHeight, 0.0f, 1.0f);
  }
  SGR_openTarget();
}

void SGR_openTarget() {
  SGRState& s = SGR_state();
  VORN::RenderTarget* target = s.target;
  if (!target) return;
  ++s.targetOpens;
  target->Open();
  // The depth is read back from the opened target, so the state holds what was really obtained.
  s.displayBits = s.backBits = static_cast<int>(target->GetBitDepth());
  VORN::ViewPort* port = target->GetCurrentViewPort();
  if (!port) port = s.current;
  if (!port) return;
  // A view port open in the current frame is ended first, as the loop below begins and ends it
  // itself; it is begun again afterwards.
  if (s.inFrame && port->IsBegun()) port->End();
  port->SetRectangle(0.0f, 0.0f, s.screenWidth, s.screenHeight, 0.0f, 1.0f);
  port->SetClearColour(0xFF000000u);
  // Every back buffer of a swap chain of up to three is black.
  for (int i = 0; i < 3; ++i) {
    target->BeginFrame();
    port->Begin();
    port->Clear(1);
    port->End();
    target->Present();
  }
  if (s.inFrame) port->Begin();
}

void SGR_setWindowTitle(const char* title) {
  char* out = SGR_state().windowTitle;
  if (!title) title = "";
  std::strncpy(out, title, SGR_TITLECHARS - 1);
  // strncpy writes no terminator when the title fills the buffer, so the last byte is set by hand.
  out[SGR_TITLECHARS - 1] = '\0';
}

void SGR_setWindow(os::WindowHandle window) { SGR_state().window = window; }
os::WindowHandle SGR_getWindow() { return SGR_state().window; }
// This stores only a request; the windowed value in use stays as it is.
void SGR_setWindowed(int flag) { SGR_state().windowedRequest = flag != 0; }
void SGR_setModeChangeCallback(SGRModeChangeFn callback) { SGR_state().modeChange = callback; }

void SGR_setPollFunction(void (*poll)()) {
  SGR_state().poll = poll;
  if (VORN::RenderTarget* target = SGR_state().target) target->GetDevice().SetLostDeviceCallback(poll);
}

void SGR_setVSync(int on) {
  SGRState& s = SGR_state();
  s.vsync = on != 0;
  if (s.target) s.target->GetDevice().SetBackBufferCount(on ? 2 : 1);
}

void SGR_setFrontEndDisplay(int flag) { SGR_state().frontEndDisplay = flag; }

void SGR_setFilterQuality(int quality) { SGR_state().filterQuality = quality; }
// The flag is stored inverted: 1 forbids point lights, 0 allows them.
void SGR_setDirectionalLightsOnly(int flag) { SGR_state().pointLightsAllowed = flag == 0; }

void SGR_loadPlayerMipmapBias() {
  // When the store is not ready or lacks the value, the earlier bias stays.
  SettingsStore* store = SettingsStore::Instance();
  if (store->IsInitialised() && store->Exists("PLAYER_MIPMAP_BIAS")) SGR_state().playerMipmapBias = store->GetFloat("PLAYER_MIPMAP_BIAS");
}

void SGR_setTexturePoolSize(uint32_t bytes) { SGR_state().texturePoolBudget = bytes; }

int64_t SGR_getVideoMemory() {
  if (!SGR_state().target) return 0;
  const int64_t memory = VORN::GetVideoMemory();
  return memory > 0 ? memory : 0;
}
