// The projection, the view matrix and the view ports of the scene renderer
// (frame.h).
#include <cmath>
#include <cstring>

#include "render/sgr/debug.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "vorn/gfx/context.h"

namespace {

constexpr float kDegrees = 57.29578f;
constexpr float kRadians = 0.017453292f;
// Doubles as the widening factor in AppliedFov, since 16:9 divided by 4:3 is again 4:3.
constexpr float kFourThree = 1.3333334f;
constexpr float kSixteenNine = 1.7777778f;
constexpr float kSmallestPort = 32.0f;

// The aspect of the selected view port: the screen's field for port 0,
// the port's own width / height for the others.
float Aspect(const SGRState& s) {
  if (s.selected == 0 || !s.current) return s.aspect;
  float x, y, w, h, zn, zf;
  s.current->GetRectangle(&x, &y, &w, &h, &zn, &zf);
  // A port with no height would divide by zero, so it falls back to the screen's aspect.
  return h > 0.0f ? w / h : s.aspect;
}

// The horizontal field of view applied: with widescreen the vertical one of
// a 4:3 picture is kept and the horizontal one widens.
float AppliedFov(const SGRState& s) {
  if (!s.widescreen) return s.fov;
  // The widening acts on the tangent of the half angle, not on the angle itself: 90 degrees gives
  // tan 45 = 1, times 4/3, and back through atan about 106.3 degrees.
  return 2.0f * std::atan(std::tan(s.fov * kRadians / 2.0f) * kFourThree) * kDegrees;
}

// Fills s.projection for row vectors and a view space that looks down -z: clip w becomes -z, and
// depth runs from -1 at nearZ to 1 at farZ. fov is the horizontal angle in degrees. nearZ and farZ
// must differ and aspect must not be zero, as both cases end in a division by zero.
void MakePerspective(SGRState& s, float fov, float aspect) {
  const float h = fov * kRadians / 2.0f;
  const float n = s.nearZ, f = s.farZ;
  // x is half the near plane's height and y half its width. At 90 degrees and an aspect of 4:3 the
  // scales below are 1 across and 1.333 up.
  const float x = n * std::tan(h) / aspect;
  const float y = x * aspect;
  std::memset(s.projection.m, 0, sizeof s.projection.m);
  s.projection.m[0][0] = 2.0f * n / (2.0f * y);
  s.projection.m[1][1] = 2.0f * n / (2.0f * x);
  s.projection.m[2][2] = -(f + n) / (f - n);
  s.projection.m[2][3] = -1.0f;
  s.projection.m[3][2] = -2.0f * f * n / (f - n);
  // In pixels: a screen 640 wide at 90 degrees gives 320.
  s.focalLength = s.screenWidth / (2.0f * std::tan(h));
}

bool Restarting(const SGRState& s) { return s.inFrame && s.current && s.current->IsBegun(); }

}  // namespace

void SGR_applyProjection() {
  SGRState& s = SGR_state();
  VORN::ViewPort* port = s.current;
  if (!port) return;
  // Read before End, since the answer depends on the port still being begun.
  const bool restart = Restarting(s);
  if (restart) port->End();
  // The 2-D branch changes the port alone. s.view and s.projection keep the scene's matrices, so
  // SKETCH_project can still read them and mode 2 can put the view back.
  if (s.viewMode == 1) {
    port->SetOrthographic(-1000.0f, 1000.0f);
    VORN::Matrix44 pixelCentres;
    pixelCentres.MakeTranslation(-0.5f, -0.5f, 0.0f);
    port->SetViewMatrix(pixelCentres);
  } else if (s.viewMode == 2) {
    const float fov = AppliedFov(s);
    const float aspect = Aspect(s);
    MakePerspective(s, fov, aspect);
    port->SetPerspective(fov, aspect, s.nearZ, s.farZ);
    port->SetViewMatrix(s.view);
  }
  // Fog depths follow the view range; 2-D draws none.
  SGR_applyFog();
  if (restart) port->Begin();
}

// Records the setting without touching the port; the new field of view takes effect when
// SGR_applyProjection next runs.
void SGR_setWidescreen(bool on) {
  SGRState& s = SGR_state();
  s.widescreen = on;
  s.aspect = on ? kSixteenNine : kFourThree;
}

void SGR_setViewMode(bool twoD) {
  SGRState& s = SGR_state();
  const int mode = twoD ? 1 : 2;
  if (mode == s.viewMode) return;
  s.viewMode = mode;
  SGR_applyProjection();
}

void SGR_setPerspective(float fov, float nearZ, float farZ) {
  SGRState& s = SGR_state();
  s.fov = fov;
  s.nearZ = nearZ;
  s.farZ = farZ;
  // Set directly, because SGR_setViewMode returns early when 3-D is already on and the new range
  // would not reach the port.
  s.viewMode = 2;
  SGR_applyProjection();
}

void SGR_resetProjection() { SGR_applyProjection(); }

void SGR_setViewMatrix(const VORN::Matrix44& view) {
  SGRState& s = SGR_state();
  s.view = view;
  if (s.current) s.current->SetViewMatrix(view);
}

void SGR_getViewMatrix(VORN::Matrix44* out) { *out = SGR_state().view; }

void SGR_getProjectionMatrix(VORN::Matrix44* out) {
  if (!SGR_state().inFrame) SGR_log("warning: attempting to read perspective matrix outside begin/end frame pair\n");
  *out = SGR_state().projection;
}

void SGR_resetMatrices() {
  SGRState& s = SGR_state();
  s.view.SetIdentity();
  s.projection.SetIdentity();
}

void SGR_selectViewPort(int index) {
  SGRState& s = SGR_state();
  if (index == s.selected || index < 0 || index >= s.viewPortCount || !s.viewPorts[index]) return;
  // The old port has to be ended while s.current still points at it.
  if (Restarting(s)) s.current->End();
  s.current = s.viewPorts[index];
  s.selected = index;
  float x, y, w, h, zn, zf;
  s.current->GetRectangle(&x, &y, &w, &h, &zn, &zf);
  if (index == 0) SGR_setVideoMode(w, h, s.displayBits, s.backBits, s.depthBits, s.windowed);
  if (s.target) s.target->SetSize(s.screenWidth, s.screenHeight);
  if (s.inFrame) s.current->Begin();
}

// Size comes before position here, the reverse of SetRectangle. Sizes under 32 are raised to 32,
// so a width of 10 becomes 32.
void SGR_setViewPortRect(int index, float width, float height, float x, float y) {
  SGRState& s = SGR_state();
  if (index < 0 || index >= s.viewPortCount || !s.viewPorts[index]) return;
  if (width < kSmallestPort) width = kSmallestPort;
  if (height < kSmallestPort) height = kSmallestPort;
  const bool selected = index == s.selected;
  // A selected port that is open is closed around the change and begun again afterwards; for the
  // others only the rectangle changes.
  if (selected) {
    if (Restarting(s)) s.current->End();
    if (index == 0) SGR_setVideoMode(width, height, s.displayBits, s.backBits, s.depthBits, s.windowed);
  }
  s.viewPorts[index]->SetRectangle(x, y, width, height, 0.0f, 1.0f);
  if (selected) {
    if (s.target) s.target->SetSize(s.screenWidth, s.screenHeight);
    if (s.inFrame) s.current->Begin();
  }
}

void SGR_resetViewPortRect() {
  SGRState& s = SGR_state();
  if (s.current) s.current->SetRectangle(0.0f, 0.0f, s.screenWidth, s.screenHeight, 0.0f, 1.0f);
}

int SGR_getViewPortIndex() { return SGR_state().selected; }
