/*
 * Keeps the state that every drawn frame rests on: a context with its list of render targets, each
 * target with its device, settings and view ports, and the matrices a begun view port publishes
 * for draws. Context::Init fills the symbol pool and type registries before it finds the adapter,
 * and UnregisterSymbols takes all of that down. SetRectangle has to come before the projection
 * setters, which read its results, and both before Begin, which copies the finished matrices into
 * shared statics. View ports nest through previous_ and g_switching, so ending one begins the one
 * it suspended.
 */
#include "vorn/gfx/context.h"

#include <cmath>
#include <cstring>

#include "os/thread.h"
#include "os/window.h"
#include "platform/cpu.h"
#include "vorn/gfx/buffers.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/display.h"
#include "vorn/gfx/model.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/rendermethod.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/symbols.h"
#include "vorn/gfx/tar.h"

namespace VORN {

Matrix44 ViewPort::gpViewMatrix;
Matrix44 ViewPort::gpProjectionMatrix;
Matrix44 ViewPort::gpViewProjectionMatrix;
Matrix44 ViewPort::gpModelMatrix;
Matrix44 ViewPort::gpModelViewMatrix;
Matrix44 ViewPort::gpModelViewProjectionMatrix;

// Relies on the view matrices that Begin published last, so a model matrix published before a
// Begin or a view change has stale products and must be published again. MultiplyBy puts its
// argument on the right: the model transform applies first, then the view and projection.
void ViewPort::PublishModelMatrix(const Matrix44& m) {
  gpModelMatrix = m;
  gpModelViewProjectionMatrix = m;
  gpModelViewProjectionMatrix.MultiplyBy(gpViewProjectionMatrix);
  gpModelViewMatrix = m;
  gpModelViewMatrix.MultiplyBy(gpViewMatrix);
}

namespace RenderMethodConstants {
float gReflectionConstants[4];
float gSkinningConstants[4];
float gZeroOneTwoThree[4] = {0.0f, 1.0f, 2.0f, 3.0f};
float gShadowColour[4];
Matrix44 gShadowProjectionMatrix;
float gEnvMapConstants[4];
// Written by ViewPort::Begin, which rewrites it only when the size of the begun port changes.
float gScreenInfo[4];
float gFogParameters[4];
}  // namespace RenderMethodConstants

namespace {

Context* g_context = nullptr;
RenderTarget* g_currentTarget = nullptr;
gpu::Adapter* g_adapter = nullptr;
// Held as a pointer, not a copy, and read only when Init creates an adapter, so the facts must
// live until then.
const gpu::AdapterFacts* g_recordingFacts = nullptr;
uint32_t g_frameCounter = 0;
// Becomes the identity in Context::Init; GetIdentityMatrix should not be relied on earlier.
Matrix44 g_identity;
// True while Begin is swapping view ports. It tells the End called from there to leave previous_
// alone and resume nothing.
bool g_switching = false;

// A marker for "begun with nothing suspended", distinct from null, which means no begin is
// outstanding. It is not a real object, so compare against it before following previous_.
ViewPort* const kNothingBefore = reinterpret_cast<ViewPort*>(1);

struct ConstantName {
  const char* name;
  void* address;
};
// Both Init and UnregisterSymbols walk this table, so an entry added here is registered and
// removed without further code. The leading ampersand is part of the name and must be there in
// lookups too.
const ConstantName kConstants[8] = {
    {"&VORN::RenderMethodConstants::gReflectionConstants", RenderMethodConstants::gReflectionConstants},
    {"&VORN::RenderMethodConstants::gSkinningConstants", RenderMethodConstants::gSkinningConstants},
    {"&VORN::RenderMethodConstants::gZeroOneTwoThree", RenderMethodConstants::gZeroOneTwoThree},
    {"&VORN::RenderMethodConstants::gShadowColour", RenderMethodConstants::gShadowColour},
    {"&VORN::RenderMethodConstants::gShadowProjectionMatrix",
     &RenderMethodConstants::gShadowProjectionMatrix},
    {"&VORN::RenderMethodConstants::gEnvMapConstants", RenderMethodConstants::gEnvMapConstants},
    {"&VORN::RenderMethodConstants::gScreenInfo", RenderMethodConstants::gScreenInfo},
    {"&VORN::RenderMethodConstants::gFogParameters", RenderMethodConstants::gFogParameters},
};

// Returns a fresh identity by value, so a view port's constructor does not depend on g_identity
// having been set by Init.
Matrix44 Identity() {
  Matrix44 m;
  m.SetIdentity();
  return m;
}

}  // namespace

// Context.

Context::Context() : self_(this) {
  g_context = this;
  CPU_detect();
  g_currentTarget = nullptr;
}

Context::~Context() {
  // A context made later takes over g_context; destroying the older one then must not shut down
  // buffers that the newer one is using.
  if (g_context != this) return;
  // The buffers the library made go with it.
  BufferManager::Shutdown();
  g_context = nullptr;
}

bool Context::Init() {
  // Set before anything can fail, so it records that Init ran, not that an adapter was found. The
  // return value tells that.
  initialised_ = true;
  g_identity.SetIdentity();
  g_context = this;
  // The constructor types of the loader.
  gConstructorTypes.Register("VORN::TAR", FunctionAddress(Constructors::TARConstructor),
                             FunctionAddress(Constructors::TARDestructor));
  gConstructorTypes.Register("RenderMethod", FunctionAddress(Constructors::RenderMethodConstructor),
                             FunctionAddress(Constructors::RenderMethodDestructor));
  gConstructorTypes.Register("Model", FunctionAddress(Constructors::ModelConstructor),
                             FunctionAddress(Constructors::ModelDestructor));
  // A second registry with its own function pairs: "VORN::TAR" stands in both, with different
  // constructors and destructors in each.
  gRuntimeAllocTypes.Register("VORN::GeoPrimState",
                              FunctionAddress(Constructors::RuntimeAllocGeoPrimStateConstructor),
                              FunctionAddress(Constructors::RuntimeAllocGeoPrimStateDestructor));
  gRuntimeAllocTypes.Register("VORN::TAR", FunctionAddress(Constructors::RuntimeAllocTARConstructor),
                              FunctionAddress(Constructors::RuntimeAllocTARDestructor));
  ViewPort::PublishMatrixSymbols();
  for (const ConstantName& c : kConstants) gSymbolPool.AddSymbol(c.name, c.address);
  // An adapter left from an earlier Init is kept, so a change of recording facts has no effect
  // until UnregisterSymbols has released it.
  if (!g_adapter) {
    g_adapter = g_recordingFacts ? gpu::Adapter::CreateRecording(gpu::SDK_VERSION, *g_recordingFacts)
                                 : gpu::Adapter::Create(gpu::SDK_VERSION);
  }
  // The capability query comes last because it may have to make a throw-away device, which needs
  // the adapter.
  return g_adapter && GetDeviceCaps();
}

RenderTarget* Context::CreateRenderTarget() {
  auto* target = new RenderTarget(this);
  target->next_ = targets_;
  targets_ = target;
  g_currentTarget = target;
  return target;
}

// Unlinks the target before deleting it. If it was the current one, the newest remaining target of
// kind 0 takes its place, or null when there is none.
void Context::DestroyRenderTarget(RenderTarget* target) {
  for (RenderTarget** p = &targets_; *p; p = &(*p)->next_) {
    if (*p == target) {
      *p = target->next_;
      break;
    }
  }
  delete target;
  if (g_currentTarget == target) {
    g_currentTarget = nullptr;
    for (RenderTarget* t = targets_; t; t = t->next_) {
      if (t->kind_ == 0) {
        g_currentTarget = t;
        break;
      }
    }
  }
}

void Context::UnregisterSymbols() {
  for (const ConstantName& c : kConstants) gSymbolPool.RemoveSymbol(c.name);
  gSymbolPool.Destroy();
  gConstructorTypes.Destroy();
  gRuntimeAllocTypes.Destroy();
  while (targets_) {
    RenderTarget* t = targets_;
    // The head moves on before the delete, because next_ is gone with the target. Targets go
    // before the adapter is released below.
    targets_ = t->next_;
    delete t;
  }
  g_currentTarget = nullptr;
  if (g_adapter) {
    g_adapter->Release();
    g_adapter = nullptr;
  }
  // The record described the adapter just released.
  ForgetDeviceCaps(false);
}

Context* GetContext() { return g_context; }
RenderTarget* GetCurrentRenderTarget() { return g_currentTarget; }
gpu::Adapter* GetAdapter() { return g_adapter; }
const Matrix44& GetIdentityMatrix() { return g_identity; }
uint32_t GetFrameCounter() { return g_frameCounter; }
void ResetFrameCounter() { g_frameCounter = 0; }
void CountFrame() { ++g_frameCounter; }
void SetCurrentRenderTarget(RenderTarget* target) {
  // Only a target in the context's list is accepted. Null, an unlisted pointer or a call without a
  // context leaves the current target as it was.
  for (RenderTarget* t = g_context ? g_context->FirstRenderTarget() : nullptr; t; t = t->next_) {
    if (t == target) {
      g_currentTarget = target;
      return;
    }
  }
}
void UseRecordingAdapter(const gpu::AdapterFacts* facts) { g_recordingFacts = facts; }

// Render target.

RenderTarget::RenderTarget(Context* context)
    : device_(this),
      lostCallback_(DefaultLostDevice),
      restoredCallback_(DefaultDeviceRestored),
      restoreFailedCallback_(DefaultRestoreFailed),
      context_(context) {
  // The size comes from the member's initialiser, 256 bytes, and the buffer is zeroed so that the
  // name is followed by zeros to its end.
  windowName_ = static_cast<char*>(Alloc(windowNameSize_, "Window Name"));
  std::memset(windowName_, 0, windowNameSize_);
  std::strcpy(windowName_, "VORN PC");
}

int RenderTarget::BeginFrame() {
  g_currentTarget = this;
  ResetDrawStatistics();
  os::WindowMessage m;
  while (os::PeekWindowMessage(&m, true)) os::DispatchWindowMessage(m);
  return 0;
}

void RenderTarget::GetSize(float* width, float* height) const {
  *width = static_cast<float>(width_);
  *height = static_cast<float>(height_);
}

// Fractions are cut off, so 640.9 becomes 640. Sizes must not be negative, since converting such a
// float to unsigned is undefined.
void RenderTarget::SetSize(float width, float height) {
  width_ = static_cast<uint32_t>(width);
  height_ = static_cast<uint32_t>(height);
}

void RenderTarget::SetBitDepth(uint32_t bits) { requestedDepth_ = usedDepth_ = bits; }

int RenderTarget::Attach(gpu::Device* device) {
  // A target takes one device only: a second call, or a null device, changes nothing and returns
  // 0.
  if (!device || gpuDevice_) return 0;
  // The target's own reference; the host keeps and releases its own separately.
  device->AddRef();
  gpuDevice_ = device;
  const gpu::PresentParameters& pp = device->Parameters();
  width_ = pp.backBufferWidth;
  height_ = pp.backBufferHeight;
  displayFormat_ = backBufferFormat_ = pp.backBufferFormat;
  depthStencilFormat_ = pp.autoDepthStencilFormat;
  device->GetBackBuffer(0, gpu::BACKBUFFER_TYPE_MONO, &backBuffer_);
  device->GetDepthStencilSurface(&depthStencil_);
  SetDevice(device);
  ApplyStartingStates();
  backBufferIndex_ = 1;
  // As a first open: the render methods prepared, the buffer manager started.
  if (firstOpen_) {
    firstOpen_ = 0;
    if (gDisplayHooks.prepareRenderMethods) gDisplayHooks.prepareRenderMethods();
  }
  if (gDisplayHooks.initBufferManager) {
    gDisplayHooks.initBufferManager(context_->GetMaxVertexBuffers(), context_->GetMaxIndexBuffers());
  }
  ResetCaches();
  return 1;
}

bool RenderTarget::SetZWriteEnable(uint8_t on) {
  zWrite_ = on;
  // The device is told only when the value differs from gZWriteCache. Code that sets this render
  // state by another route must update the cache too, or a needed change would be skipped here.
  // Without a device only the target's own field changes.
  if (gpuDevice_ && int32_t{on} != gZWriteCache) {
    gZWriteCache = on;
    gpuDevice_->SetRenderState(gpu::RS_ZWRITEENABLE, on);
  }
  return true;
}

ViewPort* RenderTarget::CreateViewPort() {
  auto* vp = new ViewPort(this);
  vp->next_ = viewPorts_;
  viewPorts_ = vp;
  return vp;
}

void RenderTarget::DestroyViewPort(ViewPort* viewPort) {
  for (ViewPort** p = &viewPorts_; *p; p = &(*p)->next_) {
    if (*p == viewPort) {
      *p = viewPort->next_;
      break;
    }
  }
  // Keeps the target from holding a deleted port. The previous_ links of other ports are not
  // searched, so a suspended port must outlive the one that suspended it.
  if (currentViewPort_ == viewPort) currentViewPort_ = nullptr;
  delete viewPort;
}

// Device settings.

namespace {
// Keeps the value in the target even when there is no device yet, and passes it on at once when
// there is one. The result is true in both cases.
bool Store(RenderTarget* target, gpu::Device* device, uint32_t* field, uint32_t state, uint32_t value) {
  (void)target;
  *field = value;
  if (device) device->SetRenderState(state, value);
  return true;
}
}  // namespace

bool Device::SetStencilEnable(uint32_t on) {
  // Both the stored field and the device get the low byte only, so they agree: 0x100 counts as off
  // in each.
  owner_->stencilEnable_ = static_cast<uint8_t>(on);
  if (owner_->gpuDevice_) owner_->gpuDevice_->SetRenderState(gpu::RS_STENCILENABLE, on & 0xFF);
  return true;
}
bool Device::SetStencilFail(uint32_t op) {
  return Store(owner_, owner_->gpuDevice_, &owner_->stencilFail_, gpu::RS_STENCILFAIL, op);
}
bool Device::SetStencilZFail(uint32_t op) {
  return Store(owner_, owner_->gpuDevice_, &owner_->stencilZFail_, gpu::RS_STENCILZFAIL, op);
}
bool Device::SetStencilPass(uint32_t op) {
  return Store(owner_, owner_->gpuDevice_, &owner_->stencilPass_, gpu::RS_STENCILPASS, op);
}
bool Device::SetStencilFunc(uint32_t func) {
  return Store(owner_, owner_->gpuDevice_, &owner_->stencilFunc_, gpu::RS_STENCILFUNC, func);
}
bool Device::SetStencilRef(uint32_t ref) {
  return Store(owner_, owner_->gpuDevice_, &owner_->stencilRef_, gpu::RS_STENCILREF, ref);
}
bool Device::SetStencilMask(uint32_t mask) {
  return Store(owner_, owner_->gpuDevice_, &owner_->stencilMask_, gpu::RS_STENCILMASK, mask);
}
bool Device::SetStencilWriteMask(uint32_t mask) {
  return Store(owner_, owner_->gpuDevice_, &owner_->stencilWriteMask_, gpu::RS_STENCILWRITEMASK, mask);
}
bool Device::SetColourWriteEnable(uint32_t mask) {
  // Stored before the capability check, so the mask is remembered even when the answer is false.
  // Capabilities are asked for only with a device present.
  owner_->colourWriteMask_ = mask;
  const CapabilityRecord* rec = owner_->gpuDevice_ ? GetDeviceCaps() : nullptr;
  if (!rec || !(rec->caps.primitiveMiscCaps & gpu::PMISCCAPS_COLORWRITEENABLE)) return false;
  owner_->gpuDevice_->SetRenderState(gpu::RS_COLORWRITEENABLE, mask);
  return true;
}

// View port.

ViewPort::ViewPort(RenderTarget* owner)
    : self_(this), owner_(owner), projection_(Identity()), view_(Identity()), viewProjection_(Identity()) {}

// Works out the visible part of the rectangle and the corrections that keep the picture from being
// squeezed into it. The projection is not rebuilt here, so call SetPerspective or SetOrthographic
// again after a change.
void ViewPort::SetRectangle(float x, float y, float w, float h, float minZ, float maxZ) {
  requested_[0] = x;
  requested_[1] = y;
  requested_[2] = w;
  requested_[3] = h;
  float W, H;
  owner_->GetSize(&W, &H);
  // Right and bottom are the last pixels inside, not one past them: x = 0 with w = 640 gives right
  // = 639. The + 1 in the widths below undoes this.
  float left = x, top = y, right = x + w - 1, bottom = y + h - 1;
  auto clamp = [](float v, float size) {
    if (v < 0) return 0.0f;
    // At or beyond the edge: the last pixel (a right edge of exactly W
    // would make the rectangle one pixel wider than the target).
    if (v >= size) return size - 1;
    return v;
  };
  left = clamp(left, W);
  right = clamp(right, W);
  top = clamp(top, H);
  bottom = clamp(bottom, H);
  rect_.x = static_cast<uint32_t>(left);
  rect_.y = static_cast<uint32_t>(top);
  rect_.width = static_cast<uint32_t>(right) - rect_.x + 1;
  rect_.height = static_cast<uint32_t>(bottom) - rect_.y + 1;
  rect_.minZ = minZ;
  rect_.maxZ = maxZ;

  const float rw = right - left + 1, rh = bottom - top + 1;
  auto defaults = [this] {
    scaleX_ = scaleY_ = 1;
    offsetX_ = offsetY_ = 0;
    ratioLeft_ = ratioRight_ = ratioTop_ = ratioBottom_ = 1;
  };
  // Nothing was cut off, so the projection needs no correction.
  if (rw == w && rh == h) {
    defaults();
  } else if (rect_.width * rect_.height == 0 || w <= 0 || h <= 0) {
    // An empty request becomes an all-zero rectangle with neutral factors, which also avoids the
    // divisions by w, h, rw and rh below.
    rect_.x = rect_.y = rect_.width = rect_.height = 0;
    defaults();
  } else {
    // For a 640-wide target, x = -100 and w = 200 leave pixels 0 to 99, so rw = 100. Then scaleX_
    // = 2, offsetX_ = 2 * (0 - 50) / 100 = -1, ratioLeft_ = 0 and ratioRight_ = 1: the view's
    // centre lies on the left edge and only its right half shows.
    const float cx = x + w / 2, cy = y + h / 2;
    const float rcx = left + rw / 2, rcy = top + rh / 2;
    scaleX_ = w / rw;
    scaleY_ = h / rh;
    offsetX_ = 2 * (cx - rcx) / rw;
    offsetY_ = 2 * (rcy - cy) / rh;
    ratioLeft_ = (cx - left) / (w / 2);
    ratioRight_ = (right + 1 - cx) / (w / 2);
    ratioTop_ = (cy - top) / (h / 2);
    ratioBottom_ = (bottom + 1 - cy) / (h / 2);
  }
}

void ViewPort::GetRectangle(float* x, float* y, float* width, float* height, float* minZ, float* maxZ) const {
  *x = static_cast<float>(rect_.x);
  *y = static_cast<float>(rect_.y);
  *width = static_cast<float>(rect_.width);
  *height = static_cast<float>(rect_.height);
  *minZ = rect_.minZ;
  *maxZ = rect_.maxZ;
}

// Points ahead have negative view z, and depth runs from 0 at nearZ to 1 at farZ. With 1 and 101,
// m[2][2] and m[3][2] are both -1.01: z = -1 gives 0, and z = -101 gives 101 / 101 = 1. nearZ and
// farZ must differ, and fov must lie between 0 and 180.
void ViewPort::SetPerspective(float fov, float aspect, float nearZ, float farZ) {
  const float half = fov * 0.017453293f / 2;
  const float c = 1.0f / std::tan(half);
  Matrix44& m = projection_;
  std::memset(m.m, 0, sizeof m.m);
  m.m[0][0] = scaleX_ * c;
  m.m[1][1] = scaleY_ * c * aspect;
  // The offset sits in the z row because the later division by w = -z turns it into a constant
  // shift across the screen, the same at each depth.
  m.m[2][0] = -offsetX_;
  m.m[2][1] = -offsetY_;
  m.m[2][2] = farZ / (nearZ - farZ);
  m.m[2][3] = -1;
  m.m[3][2] = nearZ * farZ / (nearZ - farZ);
  fov_ = fov;
  aspect_ = aspect;
  near_ = nearZ;
  far_ = farZ;
  orthographic_ = 0;
  const float e = std::tan(half);
  auto plane = [](float angle) { return Plane{std::tan(angle), std::cos(angle)}; };
  // Each side plane keeps a signed tangent, negative for left and bottom, and the cosine that
  // turns an offset along an axis into a distance from the plane. At 90 degrees with aspect 4/3
  // and nothing cut off, right_ has tangent 1 and top_ 0.75.
  left_ = plane(std::atan(-e * ratioLeft_));
  right_ = plane(std::atan(e * ratioRight_));
  top_ = plane(std::atan(e * ratioTop_ / aspect));
  bottom_ = plane(std::atan(-e * ratioBottom_ / aspect));
}

// Maps pixel (0, 0) to the top left corner (-1, 1) and (width, height) to (1, -1). It divides by
// the clamped rectangle, which must not be empty. The side planes keep their old values, as
// SphereVisibility does not use them in this mode.
void ViewPort::SetOrthographic(float nearZ, float farZ) {
  Matrix44& m = projection_;
  std::memset(m.m, 0, sizeof m.m);
  const float w = static_cast<float>(rect_.width), h = static_cast<float>(rect_.height);
  m.m[0][0] = 2 / w;
  m.m[1][1] = -2 / h;
  m.m[2][2] = 1 / (nearZ - farZ);
  m.m[3][0] = -1;
  m.m[3][1] = 1;
  m.m[3][2] = nearZ / (nearZ - farZ);
  m.m[3][3] = 1;
  fov_ = 0;
  aspect_ = 1.0f;
  near_ = nearZ;
  far_ = farZ;
  orthographic_ = 1;
}

void ViewPort::GetProjectionParams(float* fov, float* aspect, float* nearZ, float* farZ) const {
  *fov = fov_;
  *aspect = aspect_;
  *nearZ = near_;
  *farZ = far_;
}

void ViewPort::SetViewMatrix(const Matrix44& view) {
  view_ = view;
  // Begin is what publishes the matrices, so a port in use has to go through it again for the new
  // view to be seen.
  if (begun_) Restart();
}

// If this port had suspended another, End resumes that one for a moment and Begin suspends it
// again, so the nesting is the same afterwards.
void ViewPort::Restart() {
  End();
  Begin();
}

void ViewPort::Begin() {
  g_switching = true;
  RenderTarget* t = owner_;
  ViewPort* before = nullptr;
  if (t->currentViewPort_ && t->currentViewPort_->begun_) {
    before = t->currentViewPort_;
    // Ends the open scene before the new one begins. With g_switching set, the suspended port
    // keeps its own previous_, which it needs when it is resumed.
    before->End();
  }
  // A port resumed after the one that suspended it ended keeps what it had
  // suspended, so begins nest to any depth.
  if (before) {
    previous_ = before;
  } else if (!previous_) {
    previous_ = kNothingBefore;
  }
  t->currentViewPort_ = this;
  if (gpu::Device* d = t->gpuDevice_) {
    // Draws may have gone to another surface in between, so a screen target binds its own back
    // buffer and depth surface before the scene starts.
    if (t->kind_ == 0 && t->backBuffer_) d->SetRenderTarget(t->backBuffer_, t->depthStencil_);
    d->BeginScene();
    d->SetViewport(&rect_);
  }
  begun_ = 1;
  viewProjection_ = view_;
  viewProjection_.MultiplyBy(projection_);
  gpViewMatrix = view_;
  gpProjectionMatrix = projection_;
  gpViewProjectionMatrix = viewProjection_;
  const float w = static_cast<float>(rect_.width), h = static_cast<float>(rect_.height);
  float* info = RenderMethodConstants::gScreenInfo;
  // Comparing two values is enough, as the other two follow from the same width and height.
  if (info[0] != -w / 2 || info[1] != -h / 2) {
    info[0] = -w / 2;
    info[1] = -h / 2;
    info[2] = 2 / w;
    info[3] = -2 / h;
  }
  g_switching = false;
}

void ViewPort::End() {
  owner_->currentViewPort_ = nullptr;
  if (gpu::Device* d = owner_->gpuDevice_) d->EndScene();
  begun_ = 0;
  if (g_switching) return;  // suspended: previous_ survives
  ViewPort* before = previous_;
  // Cleared before the other port is begun, so this port's next Begin does not find an old link.
  previous_ = nullptr;
  if (before && before != kNothingBefore) before->Begin();
}

void ViewPort::Clear(uint32_t flags) {
  // The mask drops unknown bits; stencil is cleared to 0.
  if (gpu::Device* d = owner_->gpuDevice_) d->Clear(0, nullptr, flags & 7, clearColour_, clearDepth_, 0);
}

// Uses the published view matrix but this port's own planes, so the answer holds only while this
// port is begun. The test is cautious: a sphere near a corner may count as visible although it is
// outside.
bool ViewPort::SphereVisibility(const float centre[3], float radius) const {
  const Matrix44& v = gpViewMatrix;
  const float vx = centre[0] * v.m[0][0] + centre[1] * v.m[1][0] + centre[2] * v.m[2][0] + v.m[3][0];
  const float vy = centre[0] * v.m[0][1] + centre[1] * v.m[1][1] + centre[2] * v.m[2][1] + v.m[3][1];
  const float vz = centre[0] * v.m[0][2] + centre[1] * v.m[1][2] + centre[2] * v.m[2][2] + v.m[3][2];
  if (vz + near_ > radius) return false;
  if (-(vz + far_) > radius) return false;
  if (orthographic_) return true;
  // Positive when the centre lies beyond the right plane. With tangent 1 and a centre at view (15,
  // 0, -10), t is 5 and the distance 5 * 0.707 = 3.5, so radius 3 is rejected and radius 4 kept.
  const float t = vz * right_.tangent + vx;
  if (t > 0) {
    if (t * right_.cosine > radius) return false;
  } else {
    const float t2 = vz * left_.tangent + vx;
    if (t2 < 0 && -(t2 * left_.cosine) > radius) return false;
  }
  const float u = vz * top_.tangent + vy;
  if (u > 0) {
    if (u * top_.cosine > radius) return false;
  } else {
    const float u2 = vz * bottom_.tangent + vy;
    if (u2 < 0 && -(u2 * bottom_.cosine) > radius) return false;
  }
  return true;
}

// Registers addresses, not values, so whoever looked a matrix up sees each later publish without
// asking again.
void ViewPort::PublishMatrixSymbols() {
  gSymbolPool.AddSymbol("VORN::ViewPort::gpProjectionMatrix", &gpProjectionMatrix);
  gSymbolPool.AddSymbol("VORN::ViewPort::gpViewMatrix", &gpViewMatrix);
  gSymbolPool.AddSymbol("VORN::ViewPort::gpModelMatrix", &gpModelMatrix);
  gSymbolPool.AddSymbol("VORN::ViewPort::gpModelViewMatrix", &gpModelViewMatrix);
  gSymbolPool.AddSymbol("VORN::ViewPort::gpViewProjectionMatrix", &gpViewProjectionMatrix);
  gSymbolPool.AddSymbol("VORN::ViewPort::gpModelViewProjectionMatrix", &gpModelViewProjectionMatrix);
}

// These getters follow the pointer unchecked, so a handle made without a view port must not be
// asked.
float ViewPortHandle::GetNear() const { return viewPort_->near_; }
float ViewPortHandle::GetFar() const { return viewPort_->far_; }
float ViewPortHandle::GetFov() const { return viewPort_->fov_; }
float ViewPortHandle::GetAspect() const { return viewPort_->aspect_; }

}  // namespace VORN
