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
#include "os/window.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/memory.h"

namespace VORN {

class RenderTarget;
class ViewPort;
struct Frustum;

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
// The library's own bookkeeping: frames presented, the current target.
void ResetFrameCounter();
void CountFrame();
void SetCurrentRenderTarget(RenderTarget* target);

// Tests and headless tools: Context::Init makes a recording adapter with
// these facts instead of the machine's (null: the machine's again).
void UseRecordingAdapter(const gpu::AdapterFacts* facts);

// The device side of a render target: the settings that change one render
// state each, the display settings that the next RenderTarget::Open uses,
// and the display layer's steps (display.cpp).
class Device {
 public:
  using Callback = void (*)();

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

  // Display settings. Modes: 0 full screen in a window of the library's, 1
  // windowed in one, 2 full screen in the host's window, 3 windowed in it.
  void SetDisplayMode(int32_t mode);
  // The host's window for modes 2 and 3 (read at each open).
  void SetExternalWindow(os::WindowHandle* window);
  // Copied when shorter than 256 characters; false otherwise.
  bool SetWindowName(const char* name);
  void SetBackBufferCount(uint32_t count);
  // 0..3: discard, flip, copy, copy with vertical sync.
  void SetSwapEffect(uint32_t selector);
  void SetStencilBits(uint32_t bits);
  // Called on every pass of the wait for a lost device (default: sleep 1 ms).
  void SetLostDeviceCallback(Callback f);
  // After the device came back (default: nothing).
  void SetRestoredCallback(Callback f);
  // When it could not be reset (default: a close request to the window).
  void SetRestoreFailedCallback(Callback f);
  uint32_t GetMultiSampleType() const;
  uint32_t GetBackBufferFormat() const;

  // Whether the adapter can show `colourDepth` bits with that depth-stencil
  // combination: (16, 0), (15, 1), (24, 0), (24, 8), (24, 4), (32, any).
  bool IsDisplaySupported(uint32_t adapter, uint32_t colourDepth, uint32_t depthBits, uint32_t stencilBits,
                          bool windowed);
  // Presents until the back-buffer index is 0, so the last frame drawn is
  // on the front buffer.
  void PresentToFront();
  // A buffer for the back buffer's pixels (width x height x 2, 3 or 4 bytes
  // by the colour depth, tag "Image Buffer"); *size gets its size, for Free.
  uint8_t* CreateImageBuffer(uint32_t* size);
  // Copies the back buffer's rows into such a buffer.
  bool ReadBackBuffer(uint8_t* buffer);

  // The display layer's steps (RenderTarget::Open runs them).
  int OpenFullScreen();
  int OpenWindowed();
  int OpenExternal(bool windowed);
  bool ChooseFullScreenFormats();
  void ChooseWindowedFormats();
  // The depth-stencil format for *depthBits and *stencilBits, which become
  // the format's; 0 when none suits.
  uint32_t ChooseDepthStencilFormat(uint32_t* depthBits, uint32_t* stencilBits);
  gpu::Result CreateDevice();
  gpu::Result ResetDevice();
  // Waits while the device is lost, resets it, and starts the caches afresh.
  void WaitAndRestore();
  // Lights 0..2 on, the rest of min(max lights, 16) off; lighting, material
  // and ambient from the render manager's settings.
  void ApplyLightsAndMaterial();

 private:
  int OpenOwnWindow(bool fullScreen);
  int FinishOpen(bool windowed);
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

  uint32_t GetRequestedBitDepth() const { return requestedDepth_; }
  uint32_t GetBitDepth() const { return usedDepth_; }
  uint32_t GetDepthBits() const { return depthBits_; }
  uint32_t GetStencilBits() const { return stencilBits_; }
  int32_t GetDisplayMode() const { return displayMode_; }
  int32_t GetPreviousDisplayMode() const { return previousDisplayMode_; }
  uint32_t GetBackBufferIndex() const { return backBufferIndex_; }
  uint32_t GetLightsEnabled() const { return lightsEnabled_; }
  uint32_t GetDisplayFormat() const { return displayFormat_; }
  uint32_t GetDepthStencilFormat() const { return depthStencilFormat_; }

  // Opens the display as the settings say (display.cpp): window, formats,
  // device made or reset, starting states, a black frame presented, fresh
  // caches. 1 on success, 0 on failure.
  int Open();
  // The starting states and caches on a device the host made (a reference
  // is taken), and the render methods and buffer manager started as a first
  // open starts them: the demo scenes that make their device themselves.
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

  // The fog the render methods' section header reads (start and end in view
  // depth; modes as the device's fog modes).
  void SetFog(uint8_t enable, uint32_t vertexMode, uint32_t tableMode, float start, float end, float density) {
    fogEnable_ = enable;
    fogVertexMode_ = vertexMode;
    fogTableMode_ = tableMode;
    fogStart_ = start;
    fogEnd_ = end;
    fogDensity_ = density;
  }
  uint8_t GetFogEnable() const { return fogEnable_; }
  uint32_t GetFogVertexMode() const { return fogVertexMode_; }
  uint32_t GetFogTableMode() const { return fogTableMode_; }
  float GetFogStart() const { return fogStart_; }
  float GetFogEnd() const { return fogEnd_; }
  float GetFogDensity() const { return fogDensity_; }


 private:
  friend class Context;
  friend class Device;
  friend class ViewPort;
  friend void SetCurrentRenderTarget(RenderTarget* target);
  void ApplyStartingStates();
  void ResetCaches();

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
  os::WindowHandle* externalWindow_ = nullptr;
  uint32_t deviceType_ = 1;
  uint8_t firstOpen_ = 1;
  uint32_t presentFlags_ = 0;
  uint32_t windowNameSize_ = 256;
  char* windowName_;
  uint8_t classRegistered_ = 0;
  uint8_t retrieving_ = 0;  // opened only to read the capabilities
  char className_[256] = {};  // the class registered for this target's window
  uint8_t ownsWindow_ = 0;    // this target made the library's window
  Callback lostCallback_;
  Callback restoredCallback_;
  Callback restoreFailedCallback_;
  gpu::Surface* backBuffer_ = nullptr;
  gpu::Surface* depthStencil_ = nullptr;
  Context* context_;
  gpu::Device* gpuDevice_ = nullptr;  // made by Open, released with the target
  gpu::GammaRamp savedGamma_{};
  uint8_t gammaSaved_ = 0;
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
  // The rectangle as last given, before clamping (the culling volume's
  // edge factors come from it).
  void GetRequestedRectangle(float* x, float* y, float* width, float* height) const {
    *x = requested_[0];
    *y = requested_[1];
    *width = requested_[2];
    *height = requested_[3];
  }
  // Horizontal field of view in degrees; right-handed; at the next Begin.
  void SetPerspective(float fov, float aspect, float nearZ, float farZ);
  // Pixel units, y downwards.
  void SetOrthographic(float nearZ, float farZ);
  void GetProjectionParams(float* fov, float* aspect, float* nearZ, float* farZ) const;
  // Republished at once when begun.
  void SetViewMatrix(const Matrix44& view);
  const Matrix44* GetViewMatrix() const { return &view_; }
  void SetClearColour(uint32_t argb) { clearColour_ = argb; }
  uint32_t ClearColour() const { return clearColour_; }

  void Begin();
  void End();
  void Restart();
  // Bit 0 colour, bit 1 depth, bit 2 stencil.
  void Clear(uint32_t flags);
  // False when the sphere is certainly outside the begun view port's volume.
  bool SphereVisibility(const float centre[3], float radius) const;

  // 0 when the box (world space, by the published view matrix) is wholly
  // outside one of the frustum's planes, else 1 (frustum.h).
  static int IsBoxVisible(const Frustum& frustum, const float min[3], const float max[3]);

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
  // Publishes m as the model matrix, with its view and view-projection
  // products, for a draw.
  static void PublishModelMatrix(const Matrix44& m);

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
  float requested_[4] = {0, 0, 0, 0};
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
