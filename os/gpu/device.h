// The adapter and the device: the calls the render code makes, with the PC
// device interface's numbers, over a back end (GL or recording).
//
// `Adapter` answers the questions asked before a device exists (identity,
// display modes, which formats and combinations work) from its `AdapterFacts`
// and makes devices. `Device` keeps every piece of state the render code can
// set and read back (render and stage states with the interface's defaults,
// transforms, viewport, lights and material, streams, indices, textures,
// palettes, shaders and their constants, gamma ramp), checks every call's
// arguments against the objects bound (a draw never reads past a buffer) and
// hands the back end only calls that are sound: clears, draws, present,
// reset, uploads of changed buffer ranges and texture levels.
//
// Conventions for every back end: matrices take row vectors (v' = v * M,
// world, then view, then projection); clip-space z runs 0..w; viewports are
// measured from the top-left corner; pixel centres are at whole coordinates,
// so an XYZRHW quad from (10, 10) to (20, 20) covers pixels 10..19.
//
// Device loss: `TestCooperativeLevel` answers ERR_DEVICELOST while the device
// is lost (a minimised full-screen window, or `SimulateLoss`), then
// ERR_DEVICENOTRESET until `Reset` succeeds. `Reset` is refused
// (ERR_INVALIDCALL) while a DEFAULT-pool buffer, texture or a shader lives;
// MANAGED and SYSTEMMEM objects keep their contents across it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/gpu/codes.h"
#include "os/gpu/layout.h"
#include "os/gpu/resource.h"

namespace gpu {

class Device;

// Everything an adapter answers from.
struct AdapterFacts {
  AdapterIdentifier identifier;
  std::vector<DisplayMode> modes;  // in the order EnumAdapterModes gives them
  DisplayMode desktop;             // the current display mode
  Caps caps;
  std::vector<uint32_t> textureFormats;       // accepted for textures
  std::vector<uint32_t> depthFormats;         // accepted as depth-stencil
  std::vector<uint32_t> renderTargetFormats;  // accepted as render targets and back buffers
  // Depth formats that pass the format check but match no render target
  // (CheckDepthStencilMatch refuses them).
  std::vector<uint32_t> depthMismatches;
  // Vertex-processing behaviour flags CreateDevice refuses (ERR_NOTAVAILABLE).
  uint32_t refusedProcessing = 0;
};

// The vendor and device id the layer reports unless a setting (environment
// KIVO_GPU_VENDOR_ID / KIVO_GPU_DEVICE_ID, decimal or 0x hex) overrides
// them: a vendor that belongs to no graphics card maker, so no card-specific
// correction of the render code applies.
constexpr uint32_t NEUTRAL_VENDOR_ID = 0x4B56;  // "KV"
constexpr uint32_t NEUTRAL_DEVICE_ID = 0x2005;

// The facts of the recording back end and of a display-less machine: the
// modes 640x480 to 1600x1200 at 60, 75 and 85 Hz in formats 22 and 23, a
// 1024x768 desktop in format 22, the layer's capability block.
AdapterFacts DefaultFacts();
// The layer's capability block (shader versions 0: fixed function only).
Caps DefaultCaps();

enum class Backend : uint8_t { kGl, kRecording };

class Adapter : public Unknown {
 public:
  // The adapter of the machine (GL back end): SDL's display modes, the GL
  // renderer's name. Headless (no display, no GL) it is the null device: the
  // default facts over the recording back end. Null for any version but
  // SDK_VERSION (220).
  static Adapter* Create(uint32_t sdkVersion);
  // An adapter whose devices record their calls; the facts are the test's.
  static Adapter* CreateRecording(uint32_t sdkVersion, const AdapterFacts& facts);

  uint32_t GetAdapterCount() const { return 1; }
  Result GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* out) const;
  uint32_t GetAdapterModeCount(uint32_t adapter) const;
  Result EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayMode* out) const;
  Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode* out) const;
  // Display format 22 with back buffer 21 or 22, 23 with 23, or 24 with 24
  // (each back buffer listed as a render target); windowed: the display
  // format must be the desktop's, full screen one of the modes' formats.
  Result CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat, uint32_t backBufferFormat,
                         uint32_t windowed) const;
  Result CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                           uint32_t resourceType, uint32_t checkFormat) const;
  Result CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                uint32_t renderTargetFormat, uint32_t depthStencilFormat) const;
  Result GetDeviceCaps(uint32_t adapter, uint32_t deviceType, Caps* out) const;
  // Adapter 0, type HAL (1), behaviour with mixed (0x80), software (0x20)
  // or hardware (0x40) vertex processing, and present parameters that hold
  // (a window; a windowed device takes the window's size for a width or
  // height of 0). On success *out holds the new device.
  Result CreateDevice(uint32_t adapter, uint32_t deviceType, void* focusWindow, uint32_t behaviorFlags,
                      PresentParameters* parameters, Device** out);

  const AdapterFacts& Facts() const { return facts_; }
  Backend GetBackend() const { return backend_; }

 private:
  Adapter(Backend backend, const AdapterFacts& facts) : backend_(backend), facts_(facts) {}
  static bool Has(const std::vector<uint32_t>& list, uint32_t format);
  Backend backend_;
  AdapterFacts facts_;
};

// Kinds of calls, for the recording device's log and counts.
enum class Call : uint8_t {
  kTestCooperativeLevel,
  kReset,
  kPresent,
  kBeginScene,
  kEndScene,
  kClear,
  kSetViewport,
  kSetTransform,
  kSetRenderState,
  kSetTextureStageState,
  kSetTexture,
  kSetPaletteEntries,
  kSetCurrentTexturePalette,
  kSetLight,
  kLightEnable,
  kSetMaterial,
  kSetStreamSource,
  kSetIndices,
  kCreateVertexShader,
  kSetVertexShader,
  kDeleteVertexShader,
  kSetVertexShaderConstant,
  kCreatePixelShader,
  kSetPixelShader,
  kDeletePixelShader,
  kSetPixelShaderConstant,
  kCreateTexture,
  kCreateVertexBuffer,
  kCreateIndexBuffer,
  kCreateSurface,
  kSetRenderTarget,
  kDrawPrimitive,
  kDrawIndexedPrimitive,
  kDrawPrimitiveUP,
  kDrawIndexedPrimitiveUP,
  kValidateDevice,
  kSetGammaRamp,
  kBufferUpload,
  kTextureUpload,
  kSetIrradiance,
  kCount
};

struct CallRecord {
  Call kind;
  Result result;
  uint64_t args[5];
};

// A draw as the back end receives it: checked, resolved to its sources.
struct DrawRequest {
  uint32_t primitive;
  uint32_t primitiveCount;
  uint32_t vertexCount;  // indices for indexed draws
  const VertexLayout* layout;
  // Vertices: from the bound streams from `firstVertex` (plus each index,
  // plus `baseVertex`), or from memory (`memoryVertices`, `memoryStride`,
  // `memoryVertexBytes`).
  uint32_t firstVertex;
  int32_t baseVertex;
  const uint8_t* memoryVertices;
  uint32_t memoryStride;
  size_t memoryVertexBytes;
  // Indices: none, the bound index buffer from `firstIndex`, or memory.
  bool indexed;
  uint32_t firstIndex;
  const uint16_t* memoryIndices;
  uint32_t maxIndex;  // the largest index (vertex) the draw reads, bound included
};

// What the fixed-function pipeline of a back end has done (GL only).
struct PipelineStats {
  uint64_t programsMade;    // generated and linked since the device started
  uint32_t programsCached;  // held now (at most 256)
  uint64_t evictions;       // programs dropped for a newer key
  uint64_t failures;        // programs that did not build (their draws are skipped)
};

class Device : public Unknown {
 public:
  // Cooperative level and loss.
  Result TestCooperativeLevel();
  Result Reset(PresentParameters* parameters);
  Result Present(const Rect* source, const Rect* dest, void* overrideWindow, const void* dirtyRegion);

  // Surfaces.
  Result GetBackBuffer(uint32_t index, uint32_t type, Surface** out);
  Result GetDepthStencilSurface(Surface** out);
  Result GetRenderTarget(Surface** out);
  // A render-target surface (from this device) and a depth surface or null.
  Result SetRenderTarget(Surface* target, Surface* depth);
  Result CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                            uint32_t lockable, Surface** out);
  Result CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                   Surface** out);
  Result CreateImageSurface(uint32_t width, uint32_t height, uint32_t format, Surface** out);

  // Gamma ramp (kept; the picture does not change).
  void SetGammaRamp(uint32_t flags, const GammaRamp* ramp);
  void GetGammaRamp(GammaRamp* out) const { *out = gamma_; }

  // Scenes, viewport, clear.
  Result BeginScene();
  Result EndScene();
  // The viewport must lie inside the render target; MinZ <= MaxZ in 0..1.
  Result SetViewport(const Viewport* viewport);
  Result GetViewport(Viewport* out) const;
  // Clears the viewport, or the given rectangles within it. ZBUFFER and
  // STENCIL need a depth-stencil surface (STENCIL one with stencil bits).
  Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z, uint32_t stencil);

  // Transforms: VIEW 2, PROJECTION 3, TEXTURE0-7 16-23, WORLD 256 (world
  // matrices 256..511).
  Result SetTransform(uint32_t state, const Matrix* matrix);
  Result GetTransform(uint32_t state, Matrix* out) const;
  Result MultiplyTransform(uint32_t state, const Matrix* matrix);

  // Render states 0..255 and texture-stage states 0..28 of stages 0..7:
  // every value is kept and read back as set.
  Result SetRenderState(uint32_t state, uint32_t value);
  Result GetRenderState(uint32_t state, uint32_t* value) const;
  Result SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
  Result GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) const;

  // Textures and palettes (palette numbers 0..255).
  Result SetTexture(uint32_t stage, Texture* texture);
  Result GetTexture(uint32_t stage, Texture** out);
  Result SetPaletteEntries(uint32_t palette, const PaletteEntry* entries);
  Result GetPaletteEntries(uint32_t palette, PaletteEntry* entries) const;
  Result SetCurrentTexturePalette(uint32_t palette);
  Result GetCurrentTexturePalette(uint32_t* palette) const;

  // Lights (indices 0..255) and material.
  Result SetLight(uint32_t index, const Light* light);
  Result GetLight(uint32_t index, Light* out) const;
  Result LightEnable(uint32_t index, bool enable);
  Result GetLightEnable(uint32_t index, bool* enable) const;
  Result SetMaterial(const Material* material);
  Result GetMaterial(Material* out) const;
  // Ours, beyond the interface (which lights fixed-function vertices only by
  // its lights): an irradiance record, 10 rows of 4 floats, the coefficients
  // of a quadratic form of the unit normal (row 0 constant, rows 1-3 x², y²,
  // z², rows 4-6 xy, xz, yz, rows 7-9 x, y, z). While one is set and
  // lighting is on, a vertex is lit by the form's red, green and blue over
  // its world-space normal plus its fourth channel over its view-space normal
  // (a light that follows the camera), each at least 0, instead of by the
  // lights and the ambient colour: colour = emissive + diffuse material x
  // that light. Null switches it off; a record with a value that is not
  // finite is refused (ERR_INVALIDCALL) and the form stays as it was.
  Result SetIrradiance(const float* record);
  // False when none is set; else the record into `out` (40 floats).
  bool GetIrradiance(float* out) const;

  // Streams 0..15 and 16-bit indices.
  Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride);
  Result GetStreamSource(uint32_t stream, VertexBuffer** out, uint32_t* stride);
  Result SetIndices(IndexBuffer* buffer, uint32_t baseVertexIndex);
  Result GetIndices(IndexBuffer** out, uint32_t* baseVertexIndex);

  // Vertex shaders: a vertex format code (bit 0 clear) or a handle from
  // CreateVertexShader (odd). The layer runs fixed function only: a shader
  // is a declaration (`words` tokens at most) that maps the streams for it.
  // A shader made with function tokens gets a handle, but its function
  // never runs: draws use the fixed function over its declaration, and
  // ValidateDevice fails while it is bound.
  Result CreateVertexShader(const uint32_t* declaration, size_t words, const uint32_t* function,
                            uint32_t* handle, uint32_t usage);
  Result SetVertexShader(uint32_t handle);
  Result GetVertexShader(uint32_t* handle) const;
  Result DeleteVertexShader(uint32_t handle);
  Result SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count);
  Result GetVertexShaderConstant(uint32_t reg, void* data, uint32_t count) const;
  // Pixel shaders: the function's tokens (up to the end token 0x0000FFFF
  // within `words`) are kept; drawing does not run them, and ValidateDevice
  // fails while one is bound.
  Result CreatePixelShader(const uint32_t* function, size_t words, uint32_t* handle);
  Result SetPixelShader(uint32_t handle);
  Result GetPixelShader(uint32_t* handle) const;
  Result DeletePixelShader(uint32_t handle);
  Result SetPixelShaderConstant(uint32_t reg, const void* data, uint32_t count);
  Result GetPixelShaderConstant(uint32_t reg, void* data, uint32_t count) const;

  // Object creation. Textures: levels 0 = the whole chain down to 1x1.
  Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                       uint32_t pool, Texture** out);
  Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool, VertexBuffer** out);
  // 16-bit indices only (FMT_INDEX16).
  Result CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool, IndexBuffer** out);

  // Draws (inside a scene). Every vertex and index a draw reads must lie in
  // the bound buffers or the given memory, or the draw is refused with
  // ERR_INVALIDCALL; while the device is lost draws do nothing and succeed.
  // The draws from memory unbind stream 0 (and the indices) afterwards.
  Result DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount);
  Result DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                              uint32_t primitiveCount);
  Result DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride);
  Result DrawIndexedPrimitiveUP(uint32_t type, uint32_t minVertexIndex, uint32_t vertexCount,
                                uint32_t primitiveCount, const void* indices, uint32_t indexFormat,
                                const void* vertices, uint32_t stride);

  // Fails (passes 0) while a shader program is bound, or when a stage up to
  // the first DISABLE uses an operation or argument the fixed-function
  // pipeline lacks (bump maps, PREMODULATE, unknown codes).
  Result ValidateDevice(uint32_t* passes);
  Result GetDeviceCaps(Caps* out) const;
  Result GetDirect3D(Adapter** out);
  Result GetCreationParameters(CreationParameters* out) const;
  Result GetDisplayMode(DisplayMode* out) const;
  const PresentParameters& Parameters() const { return parameters_; }
  virtual PipelineStats GetPipelineStats() const { return PipelineStats{}; }
  // Draws handed to the back end since the device started (a draw the
  // device refuses, or one while the device is lost, is not counted).
  uint64_t DrawsIssued() const { return drawsIssued_; }
  // Waits until the back end has finished every command given so far
  // (benchmarks bracket their work with it; nothing on the recording
  // device).
  virtual void Finish() {}

  // Tests: the next `times` cooperative-level checks answer lost, then not
  // reset until Reset.
  void SimulateLoss(uint32_t times);

  // Number of indices or vertices a primitive count takes (0 for an unknown
  // type or a count of 0).
  static uint32_t VerticesFor(uint32_t type, uint32_t primitiveCount);

 protected:
  Device(Adapter* adapter, const CreationParameters& creation, const PresentParameters& parameters);
  ~Device() override;
  // Second stage of construction: back buffer and depth surface, defaults.
  bool Init();

  // Back end.
  virtual void OnCall(const CallRecord&) {}
  virtual void DoClear(const Rect& area, uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;
  virtual void DoDraw(const DrawRequest& draw) = 0;
  virtual Result DoPresent() = 0;
  // Resizes what belongs to the back buffer after Parameters() changed.
  virtual Result DoReset() = 0;
  // Makes a surface's memory hold its picture (before a lock of a target).
  virtual void DoReadSurface(Surface* surface) = 0;
  virtual void DoBufferChanged(Buffer* buffer, uint32_t offset, uint32_t size, uint32_t flags) = 0;
  virtual void DoTextureChanged(Texture* texture, uint32_t level) = 0;
  virtual void DoRenderTargetChanged() {}
  virtual void DoForget(Unknown* object) = 0;  // an object of this device goes
  virtual Result DoValidate(uint32_t* passes) = 0;
  // True when the back end runs shader programs (ValidateDevice then leaves
  // a bound one to DoValidate).
  virtual bool DoRunsPrograms() const { return false; }
  // True while the window cannot show the device (minimised full screen).
  virtual bool DoWindowLost() { return false; }

  void Note(Call kind, Result result, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0, uint64_t d = 0,
            uint64_t e = 0) {
    OnCall(CallRecord{kind, result, {a, b, c, d, e}});
  }
  void SetDefaultStates();
  bool MakeBackBuffer();
  Result CheckDraw(DrawRequest* draw);
  Result CheckStreams(DrawRequest* draw, uint64_t vertexEnd);

  friend class Surface;
  friend class Texture;
  friend class Buffer;
  void Adopt(Unknown* object);
  void ObjectGone(Unknown* object, uint32_t pool, bool counts);
  void Unbind();
  // Back ends call this from their destructor: DoForget for every object.
  void ForgetAll();
  std::vector<Unknown*> objects_;  // live objects made by this device
  bool dying_ = false;

  // State (read by back ends).
  Adapter* adapter_;
  CreationParameters creation_;
  PresentParameters parameters_;
  Caps caps_;
  uint32_t renderStates_[RENDER_STATE_COUNT];
  uint32_t stageStates_[STAGE_COUNT][STAGE_STATE_COUNT];
  Matrix transforms_[512];  // by transform state number
  Viewport viewport_;
  Material material_;
  struct LightSlot {
    Light light;
    bool set = false;
    bool enabled = false;
  };
  std::vector<LightSlot> lights_;
  bool irradianceOn_ = false;
  float irradiance_[40] = {};
  struct StreamSlot {
    VertexBuffer* buffer = nullptr;
    uint32_t stride = 0;
  };
  StreamSlot streams_[STREAM_COUNT];
  IndexBuffer* indices_ = nullptr;
  uint32_t baseVertexIndex_ = 0;
  Texture* textures_[STAGE_COUNT] = {};
  std::unique_ptr<PaletteEntry[]> palettes_;  // PALETTE_COUNT x 256
  uint32_t currentPalette_ = 0xFFFF;
  uint32_t paletteGeneration_ = 1;  // changes whenever the current palette's colours may have
  uint32_t vertexShader_ = 0;
  VertexLayout fvfLayout_;  // of the current format code
  bool fvfValid_ = false;
  struct VertexShaderSlot {
    VertexLayout layout;
    bool live = false;
    bool program = false;  // made with function tokens: it cannot run
  };
  std::vector<VertexShaderSlot> vertexShaders_;
  struct PixelShaderSlot {
    std::vector<uint32_t> tokens;
    bool live = false;
  };
  std::vector<PixelShaderSlot> pixelShaders_;
  uint32_t pixelShader_ = 0;
  float vsConstants_[VS_CONSTANT_COUNT][4] = {};
  float psConstants_[PS_CONSTANT_COUNT][4] = {};
  GammaRamp gamma_;
  Surface* backBuffer_ = nullptr;
  Surface* depthStencil_ = nullptr;  // the automatic one
  Surface* renderTarget_ = nullptr;  // current (a reference held)
  Surface* depthTarget_ = nullptr;   // current (a reference held) or null
  bool inScene_ = false;
  enum class Level : uint8_t { kOk, kLost, kNotReset } level_ = Level::kOk;
  uint32_t lossAnswers_ = 0;
  uint32_t defaultObjects_ = 0;  // DEFAULT-pool buffers and textures, and shaders
  uint64_t drawsIssued_ = 0;
  void IssueDraw(const DrawRequest& d) {
    ++drawsIssued_;
    DoDraw(d);
  }
};

}  // namespace gpu
