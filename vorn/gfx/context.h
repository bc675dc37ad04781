// The library context, the screen render target and its view ports: the
// skeleton of every drawn frame.
//
// A frame: RenderTarget::BeginFrame (statistics zeroed, window messages
// pumped), ViewPort::Begin of the main view port, Clear, draws (other view
// ports may be begun and ended inside: ending one resumes the one it
// suspended), ViewPort::End, RenderTarget::Present. While a view port is
// begun its view, projection and view x projection matrices are published
// in ViewPort::gp* (registered in the symbol pool under their names) and
// RenderMethodConstants::gScreenInfo holds its size.
//
// Objects are allocated through the memory hooks (memory.h) and freed with
// the size they were allocated with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/gpu/device.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/memory.h"

namespace VORN {

class RenderTarget;
class ViewPort;

// Allocation of library objects through the hooks.
struct HookAllocated {
  static void* operator new(size_t size) { return Alloc(static_cast<uint32_t>(size), nullptr); }
  static void operator delete(void* block, size_t size) { Free(block, static_cast<uint32_t>(size)); }
};

class Context : public HookAllocated {
 public:
  // Becomes the global context; detects the processor; no current target.
  Context();
  ~Context();

  void SetMaxVertexBuffers(uint32_t n) { self_->maxVertexBuffers_ = n; }
  uint32_t GetMaxVertexBuffers() const { return self_->maxVertexBuffers_; }
  void SetMaxIndexBuffers(uint32_t n) { self_->maxIndexBuffers_ = n; }
  uint32_t GetMaxIndexBuffers() const { return self_->maxIndexBuffers_; }
  uint32_t GetFontGlyphCapacity() const { return self_->glyphCapacity_; }
  void SetWindowedCaps() { self_->windowedCaps_ = 1; }
  bool UsesWindowedCaps() const { return self_->windowedCaps_ != 0; }

  // Identity, context pointer, the constructor types, the published
  // matrices and the render-method constants by name, then the adapter:
  // true only when it exists and answers a capability record.
  bool Init();
  bool IsInitialised() const { return initialised_; }

  RenderTarget* CreateRenderTarget();
  void DestroyRenderTarget(RenderTarget* target);
  RenderTarget* FirstRenderTarget() const { return targets_; }

  // Shutdown: constant names and types removed, pool and registries
  // destroyed, every target destroyed, the adapter released.
  void UnregisterSymbols();

 private:
  Context* self_;
  uint32_t maxVertexBuffers_ = 255;
  uint32_t maxIndexBuffers_ = 255;
  uint32_t glyphCapacity_ = 1024;
  uint8_t windowedCaps_ = 0;
  RenderTarget* targets_ = nullptr;  // newest first
  bool initialised_ = false;
};

Context* GetContext();
RenderTarget* GetCurrentRenderTarget();
gpu::Adapter* GetAdapter();
const Matrix44& GetIdentityMatrix();
uint32_t GetFrameCounter();

// The capability record: the device's when one exists, else the adapter's
// for the hardware device; null without an adapter.
const gpu::Caps* GetDeviceCaps();

// Tests and headless tools: Context::Init makes a recording adapter with
// these facts instead of the machine's (null: the machine's again).
void UseRecordingAdapter(const gpu::AdapterFacts* facts);

// The device settings of a render target that change one render state each.
class Device {
 public:
  explicit Device(RenderTarget* owner) : owner_(owner) {}
  bool SetStencilEnable(uint32_t on);
  bool SetStencilFail(uint32_t op);
  bool SetStencilZFail(uint32_t op);
  bool SetStencilPass(uint32_t op);
  bool SetStencilFunc(uint32_t func);
  bool SetStencilRef(uint32_t ref);
  bool SetStencilMask(uint32_t mask);
  bool SetStencilWriteMask(uint32_t mask);
  // Only with a device whose caps can mask colour writes (0x80).
  bool SetColourWriteEnable(uint32_t mask);

 private:
  RenderTarget* owner_;
};

class RenderTarget : public HookAllocated {
 public:
  using Callback = void (*)();

  explicit RenderTarget(Context* context);
  virtual ~RenderTarget();

  // Slot 0: current target, statistics 0, every pending window message
  // dispatched. Returns 0.
  virtual int BeginFrame();
  // Slot 1: presents the back buffer; counts the frame.
  virtual int Present();
  // Slot 2.
  virtual void GetSize(float* width, float* height) const;

  void SetSize(float width, float height);
  void SetBitDepth(uint32_t bits);
  uint32_t GetUsedBitDepth() const { return usedDepth_; }
  void SetDepthBits(uint32_t bits) { depthBits_ = bits; }
  void SetVSync(uint32_t on) { vsync_ = on; }

  // Opens a windowed device on `window` (the back buffer the size set, or
  // the window's): depth-stencil D24S8, the starting render states, fresh
  // caches. 1 on success, 0 on failure.
  int Open(void* window);
  // The same on a device the host made (a reference is taken): the demo and
  // tools that make their device themselves.
  int Attach(gpu::Device* device);

  bool SetZWriteEnable(uint8_t on);
  uint8_t GetZWriteEnable() const { return zWrite_; }

  ViewPort* CreateViewPort();
  void DestroyViewPort(ViewPort* viewPort);
  ViewPort* GetCurrentViewPort() const { return currentViewPort_; }

  Device& GetDevice() { return device_; }
  gpu::Device* GetGpuDevice() const { return gpuDevice_; }
  gpu::Surface* BackBufferSurface() const { return backBuffer_; }
  gpu::Surface* DepthSurface() const { return depthStencil_; }
  uint32_t Kind() const { return kind_; }
  const char* GetWindowName() const { return windowName_; }

  void SetLostDeviceCallback(Callback f) { lostCallback_ = f; }

 private:
  friend class Context;
  friend class Device;
  friend class ViewPort;
  int Started(gpu::Device* device);

  uint32_t kind_ = 0;
  Device device_;
  RenderTarget* next_ = nullptr;
  ViewPort* currentViewPort_ = nullptr;
  ViewPort* viewPorts_ = nullptr;  // newest first
  uint32_t displayFormat_ = 0, backBufferFormat_ = 0, depthStencilFormat_ = 0;
  uint32_t multiSample_ = 0, swapEffect_ = 0;
  uint32_t width_ = 0, height_ = 0;
  uint32_t requestedDepth_ = 0, usedDepth_ = 0, stencilBits_ = 0, depthBits_ = 0;
  uint32_t backBufferCount_ = 1, vsync_ = 1;
  // Render-state defaults applied at open.
  uint32_t cullMode_ = 3, dither_ = 0, zEnable_ = 1;
  uint32_t stencilZFail_ = 1, stencilPass_ = 1, stencilFail_ = 1, stencilFunc_ = 8, stencilRef_ = 0;
  uint32_t stencilMask_ = 0xFFFFFFFFu, stencilWriteMask_ = 0xFFFFFFFFu, colourWriteMask_ = 15;
  uint8_t stencilEnable_ = 0, zWrite_ = 1, fogEnable_ = 0;
  uint32_t fogTableMode_ = 0, fogVertexMode_ = 0;
  float fogStart_ = 0.0f, fogEnd_ = 1.0f, fogDensity_ = 1.0f;
  uint32_t backBufferIndex_ = 0, adapterOrdinal_ = 0, lightsEnabled_ = 0, refreshChoice_ = 0;
  int32_t displayMode_ = 0, previousDisplayMode_ = -1;
  void* externalWindow_ = nullptr;
  uint32_t deviceType_ = 1;
  uint8_t firstOpen_ = 1;
  uint32_t presentFlags_ = 0;
  uint32_t windowNameSize_ = 256;
  char* windowName_;
  uint8_t classRegistered_ = 0;
  Callback lostCallback_;
  Callback restoredCallback_;
  Callback restoreFailedCallback_;
  gpu::Surface* backBuffer_ = nullptr;
  gpu::Surface* depthStencil_ = nullptr;
  Context* context_;
  gpu::Device* gpuDevice_ = nullptr;  // made by Open, released with the target
};

// Shader-constant blocks that render methods bind by name.
namespace RenderMethodConstants {
extern float gReflectionConstants[4];
extern float gSkinningConstants[4];
extern float gZeroOneTwoThree[4];
extern float gShadowColour[4];
extern Matrix44 gShadowProjectionMatrix;
extern float gEnvMapConstants[4];
// {-Width/2, -Height/2, 2/Width, -2/Height} of the begun view port.
extern float gScreenInfo[4];
extern float gFogParameters[4];
}  // namespace RenderMethodConstants

class ViewPort : public HookAllocated {
 public:
  explicit ViewPort(RenderTarget* owner);

  // The rectangle in target pixels, clamped to the target; a part that hangs
  // off an edge keeps its image (scale, offset) and its culling planes shrink
  // to the visible part. Takes effect at the next Begin.
  void SetRectangle(float x, float y, float width, float height, float minZ, float maxZ);
  void GetRectangle(float* x, float* y, float* width, float* height, float* minZ, float* maxZ) const;
  // Horizontal field of view in degrees; right-handed; at the next Begin.
  void SetPerspective(float fov, float aspect, float nearZ, float farZ);
  // Pixel units, y downwards.
  void SetOrthographic(float nearZ, float farZ);
  void GetProjectionParams(float* fov, float* aspect, float* nearZ, float* farZ) const;
  // Republished at once when begun.
  void SetViewMatrix(const Matrix44& view);
  const Matrix44* GetViewMatrix() const { return &view_; }
  void SetClearColour(uint32_t argb) { clearColour_ = argb; }

  void Begin();
  void End();
  void Restart();
  // Bit 0 colour, bit 1 depth, bit 2 stencil.
  void Clear(uint32_t flags);
  // False when the sphere is certainly outside the begun view port's volume.
  bool SphereVisibility(const float centre[3], float radius) const;

  bool IsBegun() const { return begun_ != 0; }
  const gpu::Viewport& DeviceRectangle() const { return rect_; }
  const Matrix44& Projection() const { return projection_; }
  void GetProjectionScale(float* x, float* y) const {
    *x = scaleX_;
    *y = scaleY_;
  }
  void GetProjectionOffset(float* x, float* y) const {
    *x = offsetX_;
    *y = offsetY_;
  }
  // Left, right, top, bottom.
  void GetRatios(float out[4]) const {
    out[0] = ratioLeft_;
    out[1] = ratioRight_;
    out[2] = ratioTop_;
    out[3] = ratioBottom_;
  }
  bool IsOrthographic() const { return orthographic_ != 0; }

  // The published matrices.
  static Matrix44 gpViewMatrix;
  static Matrix44 gpProjectionMatrix;
  static Matrix44 gpViewProjectionMatrix;
  static Matrix44 gpModelMatrix;
  static Matrix44 gpModelViewMatrix;
  static Matrix44 gpModelViewProjectionMatrix;
  // Adds the six to the symbol pool.
  static void PublishMatrixSymbols();

 private:
  friend class RenderTarget;
  friend class ViewPortHandle;
  struct Plane {
    float tangent, cosine;
  };

  ViewPort* self_;
  ViewPort* previous_ = nullptr;  // while begun: null, a view port or kNothingBefore
  gpu::Viewport rect_ = {0, 0, 0, 0, 0.0f, 1.0f};
  RenderTarget* owner_;
  uint8_t orthographic_ = 0;
  uint32_t clearColour_ = 0;
  Matrix44 projection_, view_, viewProjection_;
  float fov_ = 0, aspect_ = 1, near_ = 0, far_ = 1;
  float scaleX_ = 1, scaleY_ = 1;
  float offsetX_ = 0, offsetY_ = 0;
  Plane left_ = {0, 1}, right_ = {0, 1}, top_ = {0, 1}, bottom_ = {0, 1};
  float ratioLeft_ = 1, ratioRight_ = 1, ratioTop_ = 1, ratioBottom_ = 1;
  float clearDepth_ = 1.0f;
  uint8_t begun_ = 0;
  ViewPort* next_ = nullptr;  // in the target's list
};

// One word holding a view port, as render-method operations keep it.
class ViewPortHandle {
 public:
  explicit ViewPortHandle(ViewPort* viewPort = nullptr) : viewPort_(viewPort) {}
  ViewPort* Get() const { return viewPort_; }
  float GetNear() const;
  float GetFar() const;
  float GetFov() const;
  float GetAspect() const;

 private:
  ViewPort* viewPort_;
};

}  // namespace VORN
