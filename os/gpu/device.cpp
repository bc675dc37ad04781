/*
 * Keeps the complete state of a graphics device and checks each request before any drawing
 * happens. Setters validate, store and record the call through Note; draws gather the stored state
 * into a DrawRequest, check it against the bound buffers, and pass it to IssueDraw. Work that
 * depends on the back end goes through the Do calls. Init must succeed before use, since it makes
 * the back buffer and sets the default states. Bound objects hold a reference each, and a lost
 * device accepts state and draws but shows nothing until Reset succeeds.
 */
#include "os/gpu/device.h"

#include <cmath>
#include <cstring>

#include "os/gpu/ffp/key.h"
#include "os/gpu/format.h"

namespace gpu {

namespace {

// Copies the bits of a float into an integer so that Note can record the exact value; memcpy
// avoids the undefined behaviour of a pointer cast.
uint32_t FloatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Render states whose default is not 0.
struct StateDefault {
  uint32_t state;
  uint32_t value;
};
// Values are raw 32-bit words, so float states hold the bits of the float: 0x3F800000 is 1.0. The
// depth-test and software-processing states are missing because they depend on how the device was
// created; SetDefaultStates adds them after this table.
const StateDefault kRenderDefaults[] = {
    {RS_FILLMODE, 3},          {RS_SHADEMODE, 2},         {10, 0},  // line pattern
    {RS_ZWRITEENABLE, 1},      {RS_LASTPIXEL, 1},         {RS_SRCBLEND, BLEND_ONE},
    {RS_DESTBLEND, BLEND_ZERO}, {RS_CULLMODE, CULL_CCW},  {RS_ZFUNC, CMP_LESSEQUAL},
    {RS_ALPHAFUNC, CMP_ALWAYS}, {RS_FOGEND, 0x3F800000},  {RS_FOGDENSITY, 0x3F800000},
    {RS_STENCILFAIL, 1},       {RS_STENCILZFAIL, 1},      {RS_STENCILPASS, 1},
    {RS_STENCILFUNC, CMP_ALWAYS}, {RS_STENCILMASK, 0xFFFFFFFF}, {RS_STENCILWRITEMASK, 0xFFFFFFFF},
    {RS_TEXTUREFACTOR, 0xFFFFFFFF}, {136, 1},  // clipping
    {RS_LIGHTING, 1},          {141, 1},  // colour vertex
    {142, 1},                  // local viewer
    {145, 1},                  // diffuse material source: colour 1
    {146, 2},                  // specular material source: colour 2
    {154, 0x3F800000},         // point size 1.0
    {155, 0x3F800000},         // point size min 1.0
    {158, 0x3F800000},         // point scale A 1.0
    {161, 1},                  // multisample antialias
    {162, 0xFFFFFFFF},         // multisample mask
    {164, 0x3F800000},         // patch segments 1.0
    {166, 0x42800000},         // point size max 64.0
    {RS_COLORWRITEENABLE, 0xF}, {RS_BLENDOP, 1},
};

// Guards each caller-supplied index into transforms_. The numbers have gaps: 2, 3, 16 to 23 and
// 256 to 511 pass, while 4 or 24 is refused.
bool ValidTransform(uint32_t state) {
  return state == TS_VIEW || state == TS_PROJECTION || (state >= TS_TEXTURE0 && state <= TS_TEXTURE7) ||
         (state >= TS_WORLD && state <= TS_WORLD_LAST);
}

Matrix Identity() {
  Matrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

}  // namespace

// --- Life

Device::Device(Adapter* adapter, const CreationParameters& creation, const PresentParameters& parameters)
    : adapter_(adapter), creation_(creation), parameters_(parameters), caps_(adapter->Facts().caps) {
  // The reference keeps the adapter alive as long as the device, which reads its facts later in
  // Reset and in the creation checks; the destructor gives it back.
  adapter_->AddRef();
  caps_.adapterOrdinal = creation.adapterOrdinal;
  // One block holds all palettes end to end, 256 entries each and zeroed by the trailing
  // parentheses. Palette 2 starts at entry 512.
  palettes_.reset(new PaletteEntry[size_t{PALETTE_COUNT} * 256]());
  for (int i = 0; i < 256; ++i) {
    // A linear ramp over the full 16-bit range: 0 gives 0, 128 gives 32896 and 255 gives exactly
    // 65535.
    uint16_t v = static_cast<uint16_t>(i * 257);
    gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = v;
  }
  lights_.resize(16);
  vertexShaders_.reserve(64);
  pixelShaders_.reserve(16);
}

Device::~Device() {
  // Objects the caller still holds outlive the device, detached from it.
  dying_ = true;
  // With dying_ set, objects freed by these releases still leave objects_ through ObjectGone, but
  // no longer reach DoForget.
  Unbind();
  if (renderTarget_) renderTarget_->Release();
  if (depthTarget_) depthTarget_->Release();
  // These two surfaces belong to the device and were never passed to Adopt, so the loop over
  // objects_ below would not reach them.
  for (Surface* s : {backBuffer_, depthStencil_}) {
    if (s) {
      s->device_ = nullptr;
      delete s;
    }
  }
  for (Unknown* object : objects_) object->Detach();
  adapter_->Release();
}

// Makes the back buffer and the automatic depth surface from parameters_, both for a new device
// and for Reset. False means an allocation failed.
bool Device::MakeBackBuffer() {
  const PresentParameters& pp = parameters_;
  auto remake = [this](Surface** slot, SurfaceKind kind, uint32_t format, uint32_t usage) {
    // An existing surface is changed in place instead of replaced, so pointers to it stay valid
    // across a Reset.
    if (*slot) {
      (*slot)->width_ = parameters_.backBufferWidth;
      (*slot)->height_ = parameters_.backBufferHeight;
      (*slot)->format_ = format;
    } else {
      *slot = new Surface(this, kind, format, parameters_.backBufferWidth, parameters_.backBufferHeight, usage,
                          POOL_DEFAULT);
    }
    return (*slot)->Allocate();
  };
  if (!remake(&backBuffer_, SurfaceKind::kBackBuffer, pp.backBufferFormat, USAGE_RENDERTARGET)) return false;
  if (pp.enableAutoDepthStencil) {
    if (!remake(&depthStencil_, SurfaceKind::kDepthStencil, pp.autoDepthStencilFormat, USAGE_DEPTHSTENCIL)) {
      return false;
    }
  } else if (depthStencil_) {
    depthStencil_->device_ = nullptr;
    delete depthStencil_;
    depthStencil_ = nullptr;
  }
  return true;
}

// Surfaces come first because the default states use the back buffer as render target.
bool Device::Init() {
  if (!MakeBackBuffer()) return false;
  SetDefaultStates();
  return true;
}

// Puts all state back to the start, for Init and after a successful Reset. Shader slots are not
// touched.
void Device::SetDefaultStates() {
  std::memset(renderStates_, 0, sizeof(renderStates_));
  for (const StateDefault& d : kRenderDefaults) renderStates_[d.state] = d.value;
  // Depth testing starts on only when the device made its own depth surface.
  renderStates_[RS_ZENABLE] = parameters_.enableAutoDepthStencil ? 1 : 0;
  renderStates_[RS_SOFTWAREVERTEXPROCESSING] =
      (creation_.behaviorFlags & CREATE_SOFTWARE_VERTEXPROCESSING) ? 1 : 0;
  for (uint32_t s = 0; s < STAGE_COUNT; ++s) {
    uint32_t* st = stageStates_[s];
    std::memset(st, 0, sizeof(stageStates_[s]));
    // Stage 0 starts by modulating texture and current colour, and stages 1 to 7 start disabled.
    st[TSS_COLOROP] = s == 0 ? TOP_MODULATE : TOP_DISABLE;
    st[TSS_COLORARG1] = TA_TEXTURE;
    st[TSS_COLORARG2] = TA_CURRENT;
    st[TSS_ALPHAOP] = s == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
    st[TSS_ALPHAARG1] = TA_TEXTURE;
    st[TSS_ALPHAARG2] = TA_CURRENT;
    // Each stage reads the coordinate set of its own number until told otherwise.
    st[TSS_TEXCOORDINDEX] = s;
    st[TSS_ADDRESSU] = st[TSS_ADDRESSV] = st[TSS_ADDRESSW] = TADDRESS_WRAP;
    st[TSS_MAGFILTER] = st[TSS_MINFILTER] = TEXF_POINT;
    st[TSS_MIPFILTER] = TEXF_NONE;
    st[TSS_MAXANISOTROPY] = 1;
    st[TSS_COLORARG0] = st[TSS_ALPHAARG0] = st[TSS_RESULTARG] = TA_CURRENT;
  }
  Matrix id = Identity();
  for (Matrix& m : transforms_) m = id;
  viewport_ = Viewport{0, 0, parameters_.backBufferWidth, parameters_.backBufferHeight, 0.0f, 1.0f};
  material_ = Material{};
  // Slots are cleared but the vector keeps its size, so a list grown by SetLight stays grown.
  for (LightSlot& l : lights_) l = LightSlot{};
  irradianceOn_ = false;
  Unbind();
  // Neither a shader nor a vertex format is selected now, so CheckDraw refuses draws until
  // SetVertexShader succeeds.
  vertexShader_ = 0;
  fvfValid_ = false;
  pixelShader_ = 0;
  std::memset(vsConstants_, 0, sizeof(vsConstants_));
  std::memset(psConstants_, 0, sizeof(psConstants_));
  // 0xFFFF matches no palette number, so the first valid SetCurrentTexturePalette always counts as
  // a change.
  currentPalette_ = 0xFFFF;
  ++paletteGeneration_;
  // The new reference is taken before the old one is dropped, because the current target may be
  // this same back buffer. On the first call there is no old target, hence the test.
  backBuffer_->AddRef();
  if (renderTarget_) renderTarget_->Release();
  renderTarget_ = backBuffer_;
  if (depthTarget_) depthTarget_->Release();
  depthTarget_ = depthStencil_;
  if (depthTarget_) depthTarget_->AddRef();
  inScene_ = false;
  DoRenderTargetChanged();
}

// Enters an object in the list the destructor detaches. The list itself takes no reference.
void Device::Adopt(Unknown* object) { objects_.push_back(object); }

// Called when an object ends. The last entry moves into the gap, so removal does not shift the
// list and its order means nothing.
void Device::ObjectGone(Unknown* object, uint32_t pool, bool counts) {
  for (size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i] == object) {
      objects_[i] = objects_.back();
      objects_.pop_back();
      break;
    }
  }
  if (dying_) return;
  // Frees the object's share of the count that blocks Reset; only default-pool objects that were
  // counted on creation apply.
  if (counts && pool == POOL_DEFAULT && defaultObjects_ > 0) --defaultObjects_;
  DoForget(object);
}

// Has the back end forget what it holds for each object while the objects themselves, and the
// list, stay.
void Device::ForgetAll() {
  for (Unknown* object : objects_) DoForget(object);
  DoForget(backBuffer_);
  if (depthStencil_) DoForget(depthStencil_);
}

// Drops the references held by texture stages, streams and indices. It bypasses the setters, so
// none of this is recorded by Note.
void Device::Unbind() {
  for (uint32_t s = 0; s < STAGE_COUNT; ++s) {
    if (textures_[s]) textures_[s]->Release();
    textures_[s] = nullptr;
  }
  for (StreamSlot& slot : streams_) {
    if (slot.buffer) slot.buffer->Release();
    slot = StreamSlot{};
  }
  if (indices_) indices_->Release();
  indices_ = nullptr;
  baseVertexIndex_ = 0;
}

// --- Cooperative level

void Device::SimulateLoss(uint32_t times) {
  // With 2, the next two TestCooperativeLevel calls answer ERR_DEVICELOST and the third
  // ERR_DEVICENOTRESET. With 0 the device is ready for Reset at once.
  lossAnswers_ = times;
  level_ = times > 0 ? Level::kLost : Level::kNotReset;
}

// Drives the device from lost through not-reset; only Reset returns it to kOk. A lost window wins
// over a simulated loss and does not use up one of its answers.
Result Device::TestCooperativeLevel() {
  Result r = OK;
  if (DoWindowLost()) {
    level_ = Level::kLost;
    r = ERR_DEVICELOST;
  } else if (level_ == Level::kLost && lossAnswers_ > 0) {
    // The answer that uses up the count is still "lost"; the changed level shows from the next
    // call on.
    if (--lossAnswers_ == 0) level_ = Level::kNotReset;
    r = ERR_DEVICELOST;
  } else if (level_ != Level::kOk) {
    // Reached when the window is back or the simulated loss has run out, and on each later call
    // until Reset.
    level_ = Level::kNotReset;
    r = ERR_DEVICENOTRESET;
  }
  Note(Call::kTestCooperativeLevel, r);
  return r;
}

// The order of checks decides the answer: a null record, then a device still lost, then
// default-pool objects still alive. Textures and buffers in POOL_DEFAULT and undeleted shaders all
// count, so a caller must free them first.
Result Device::Reset(PresentParameters* parameters) {
  Result r = OK;
  if (!parameters) {
    r = ERR_INVALIDCALL;
  } else if (level_ == Level::kLost && (lossAnswers_ > 0 || DoWindowLost())) {
    r = ERR_DEVICELOST;
  } else if (defaultObjects_ > 0) {
    r = ERR_INVALIDCALL;
  } else {
    PresentParameters pp = *parameters;
    if (pp.backBufferCount == 0) pp.backBufferCount = 1;
    // A size left at 0 keeps the present one, unlike CreateDevice, which asks the window.
    if (pp.backBufferWidth == 0) pp.backBufferWidth = parameters_.backBufferWidth;
    if (pp.backBufferHeight == 0) pp.backBufferHeight = parameters_.backBufferHeight;
    if (pp.windowed && pp.backBufferFormat == FMT_UNKNOWN) pp.backBufferFormat = adapter_->Facts().desktop.format;
    const AdapterFacts& f = adapter_->Facts();
    bool formatOk = false;
    for (uint32_t fmt : f.renderTargetFormats) formatOk |= fmt == pp.backBufferFormat;
    // Without an automatic depth surface the depth format is not examined at all.
    bool depthOk = !pp.enableAutoDepthStencil;
    for (uint32_t fmt : f.depthFormats) depthOk |= fmt == pp.autoDepthStencilFormat;
    if (!formatOk || !depthOk || pp.backBufferWidth > 8192 || pp.backBufferHeight > 8192 || pp.backBufferCount > 3 ||
        pp.multiSampleType != 0) {
      r = ERR_INVALIDCALL;
    } else {
      PresentParameters old = parameters_;
      parameters_ = pp;
      if (!MakeBackBuffer()) {
        // MakeBackBuffer works in place from parameters_, so going back means restoring the old
        // record and running it again.
        parameters_ = old;
        MakeBackBuffer();
        r = ERR_OUTOFVIDEOMEMORY;
      } else {
        r = DoReset();
        if (!Failed(r)) {
          SetDefaultStates();
          level_ = Level::kOk;
          lossAnswers_ = 0;
          *parameters = pp;
        }
      }
    }
  }
  Note(Call::kReset, r, parameters ? parameters->backBufferWidth : 0, parameters ? parameters->backBufferHeight : 0);
  return r;
}

// The rectangles, window and region arguments are ignored: the whole frame is shown. Both lost and
// not-reset answer ERR_DEVICELOST here, and only TestCooperativeLevel tells them apart. Presenting
// between BeginScene and EndScene is refused.
Result Device::Present(const Rect*, const Rect*, void*, const void*) {
  Result r = OK;
  if (DoWindowLost()) level_ = Level::kLost;
  if (level_ != Level::kOk) {
    r = ERR_DEVICELOST;
  } else if (inScene_) {
    r = ERR_INVALIDCALL;
  } else {
    r = DoPresent();
  }
  Note(Call::kPresent, r);
  return r;
}

// --- Surfaces

Result Device::GetBackBuffer(uint32_t index, uint32_t type, Surface** out) {
  // Any index below the back-buffer count is valid, yet all of them return the same single
  // surface, with a reference the caller must release.
  if (!out || index >= parameters_.backBufferCount || type != BACKBUFFER_TYPE_MONO) return ERR_INVALIDCALL;
  backBuffer_->AddRef();
  *out = backBuffer_;
  return OK;
}

Result Device::GetDepthStencilSurface(Surface** out) {
  if (!out) return ERR_INVALIDCALL;
  *out = depthTarget_;
  // The output has already been set to null here, so a caller that ignores the result still sees
  // no surface.
  if (!depthTarget_) return ERR_NOTAVAILABLE;
  depthTarget_->AddRef();
  return OK;
}

Result Device::GetRenderTarget(Surface** out) {
  if (!out) return ERR_INVALIDCALL;
  renderTarget_->AddRef();
  *out = renderTarget_;
  return OK;
}

// A null target keeps the current one, while a null depth removes the depth surface. Everything is
// checked before anything changes, so a refused call leaves both bindings alone.
Result Device::SetRenderTarget(Surface* target, Surface* depth) {
  Result r = OK;
  if (target && (target->device_ != this ||
                 (target->kind_ != SurfaceKind::kBackBuffer && target->kind_ != SurfaceKind::kRenderTarget))) {
    r = ERR_INVALIDCALL;
  } else if (depth && (depth->device_ != this || !IsDepthFormat(depth->format_))) {
    r = ERR_INVALIDCALL;
  } else {
    Surface* t = target ? target : renderTarget_;
    // The depth surface may be larger than the target but not smaller: 640x480 depth under an
    // 800x600 target is refused.
    if (depth && (depth->width_ < t->width_ || depth->height_ < t->height_)) {
      r = ERR_INVALIDCALL;
    } else {
      // Taking the reference first matters when the target is the current one, whose count could
      // otherwise reach zero in the release.
      t->AddRef();
      renderTarget_->Release();
      renderTarget_ = t;
      if (depth) depth->AddRef();
      if (depthTarget_) depthTarget_->Release();
      depthTarget_ = depth;
      // A new target resets the viewport to its full area, so a caller's own viewport must be set
      // after this call.
      viewport_ = Viewport{0, 0, t->width_, t->height_, 0.0f, 1.0f};
      DoRenderTargetChanged();
    }
  }
  Note(Call::kSetRenderTarget, r, reinterpret_cast<uintptr_t>(target), reinterpret_cast<uintptr_t>(depth));
  return r;
}

// Sizes run from 1 to 4096 a side, and the adapter must list the format for render targets.
// Refusals return early without a Note; only a success is recorded.
Result Device::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample, uint32_t,
                                  Surface** out) {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  if (multiSample != 0 || width == 0 || height == 0 || width > 4096 || height > 4096 ||
      Failed(adapter_->CheckDeviceFormat(0, DEVTYPE_HAL, 0, USAGE_RENDERTARGET, RTYPE_SURFACE, format))) {
    return ERR_INVALIDCALL;
  }
  Surface* s = new Surface(this, SurfaceKind::kRenderTarget, format, width, height, USAGE_RENDERTARGET, POOL_DEFAULT);
  if (!s->Allocate()) {
    // The surface was not adopted yet, so it is cut loose from the device before being released.
    s->device_ = nullptr;
    s->Release();
    return E_OUTOFMEMORY;
  }
  Adopt(s);
  Note(Call::kCreateSurface, OK, width, height, format, USAGE_RENDERTARGET);
  *out = s;
  return OK;
}

Result Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                         Surface** out) {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  if (multiSample != 0 || width == 0 || height == 0 || width > 4096 || height > 4096 ||
      Failed(adapter_->CheckDeviceFormat(0, DEVTYPE_HAL, 0, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, format))) {
    return ERR_INVALIDCALL;
  }
  Surface* s = new Surface(this, SurfaceKind::kDepthStencil, format, width, height, USAGE_DEPTHSTENCIL, POOL_DEFAULT);
  if (!s->Allocate()) {
    s->device_ = nullptr;
    s->Release();
    return E_OUTOFMEMORY;
  }
  Adopt(s);
  Note(Call::kCreateSurface, OK, width, height, format, USAGE_DEPTHSTENCIL);
  *out = s;
  return OK;
}

// A plain system-memory image. Any format GetFormatInfo knows will do, apart from depth formats,
// and the adapter's lists are not asked.
Result Device::CreateImageSurface(uint32_t width, uint32_t height, uint32_t format, Surface** out) {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  FormatInfo info;
  if (width == 0 || height == 0 || width > 4096 || height > 4096 || !GetFormatInfo(format, &info) ||
      IsDepthFormat(format)) {
    return ERR_INVALIDCALL;
  }
  Surface* s = new Surface(this, SurfaceKind::kImage, format, width, height, 0, POOL_SYSTEMMEM);
  if (!s->Allocate()) {
    s->device_ = nullptr;
    s->Release();
    return E_OUTOFMEMORY;
  }
  Adopt(s);
  Note(Call::kCreateSurface, OK, width, height, format, 0);
  *out = s;
  return OK;
}

void Device::SetGammaRamp(uint32_t flags, const GammaRamp* ramp) {
  // A null ramp keeps the stored one; the call is recorded either way.
  if (ramp) gamma_ = *ramp;
  Note(Call::kSetGammaRamp, OK, flags);
}

// --- Scenes, viewport, clear

Result Device::BeginScene() {
  // A second BeginScene fails but leaves the scene open, so one EndScene still closes it.
  Result r = inScene_ ? ERR_INVALIDCALL : OK;
  inScene_ = true;
  Note(Call::kBeginScene, r);
  return r;
}

Result Device::EndScene() {
  Result r = inScene_ ? OK : ERR_INVALIDCALL;
  inScene_ = false;
  Note(Call::kEndScene, r);
  return r;
}

// The rectangle must lie inside the render target and have an area. On a target 640 wide, x 600
// with width 100 reaches 700 and is refused.
Result Device::SetViewport(const Viewport* v) {
  Result r = OK;
  // The sums use 64 bits so that a huge x cannot wrap round and pass. The depth test is written as
  // a negated range so that a NaN fails it.
  if (!v || uint64_t{v->x} + v->width > renderTarget_->width_ || uint64_t{v->y} + v->height > renderTarget_->height_ ||
      v->width == 0 || v->height == 0 || !(v->minZ >= 0.0f && v->minZ <= v->maxZ && v->maxZ <= 1.0f)) {
    r = ERR_INVALIDCALL;
  } else {
    viewport_ = *v;
  }
  Note(Call::kSetViewport, r, v ? v->x : 0, v ? v->y : 0, v ? v->width : 0, v ? v->height : 0);
  return r;
}

Result Device::GetViewport(Viewport* out) const {
  if (!out) return ERR_INVALIDCALL;
  *out = viewport_;
  return OK;
}

// Depth or stencil flags need a depth surface, and stencil needs the FMT_D24S8 format. On a device
// that is not kOk, a valid call returns OK without clearing.
Result Device::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  Result r = OK;
  if ((flags & ~(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL)) || flags == 0 || (count > 0 && !rects) ||
      ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !depthTarget_) ||
      ((flags & CLEAR_STENCIL) && depthTarget_ && depthTarget_->format_ != FMT_D24S8) || !(z >= 0.0f && z <= 1.0f)) {
    r = ERR_INVALIDCALL;
  } else if (level_ == Level::kOk) {
    Rect vp{static_cast<int32_t>(viewport_.x), static_cast<int32_t>(viewport_.y),
            static_cast<int32_t>(viewport_.x + viewport_.width), static_cast<int32_t>(viewport_.y + viewport_.height)};
    if (count == 0) {
      DoClear(vp, flags, colour, z, stencil);
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        // Rectangles are in target coordinates and are cut to the viewport: with a viewport from
        // 100 to 300, a rectangle from 50 to 150 clears 100 to 150. One that misses the viewport
        // is skipped.
        Rect a{rects[i].left > vp.left ? rects[i].left : vp.left, rects[i].top > vp.top ? rects[i].top : vp.top,
               rects[i].right < vp.right ? rects[i].right : vp.right,
               rects[i].bottom < vp.bottom ? rects[i].bottom : vp.bottom};
        if (a.left < a.right && a.top < a.bottom) DoClear(a, flags, colour, z, stencil);
      }
    }
  }
  Note(Call::kClear, r, count, flags, colour, FloatBits(z), stencil);
  return r;
}

// --- Transforms and states

Result Device::SetTransform(uint32_t state, const Matrix* matrix) {
  Result r = matrix && ValidTransform(state) ? OK : ERR_INVALIDCALL;
  if (!Failed(r)) transforms_[state] = *matrix;
  Note(Call::kSetTransform, r, state);
  return r;
}

Result Device::GetTransform(uint32_t state, Matrix* out) const {
  if (!out || !ValidTransform(state)) return ERR_INVALIDCALL;
  *out = transforms_[state];
  return OK;
}

// Stores matrix * current. With row vectors the new matrix therefore acts on a vertex before the
// old one. The result goes through SetTransform, so the call is recorded as a kSetTransform.
Result Device::MultiplyTransform(uint32_t state, const Matrix* matrix) {
  if (!matrix || !ValidTransform(state)) return ERR_INVALIDCALL;
  // The product is built in a separate matrix because each result row reads all rows of the old
  // one.
  Matrix a = transforms_[state], out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += matrix->m[i][k] * a.m[k][j];
      out.m[i][j] = s;
    }
  }
  return SetTransform(state, &out);
}

Result Device::SetRenderState(uint32_t state, uint32_t value) {
  // Every number below 256 is kept and can be read back, whether or not the layer has a name for
  // it. Values are not checked.
  Result r = state < RENDER_STATE_COUNT ? OK : ERR_INVALIDCALL;
  if (!Failed(r)) renderStates_[state] = value;
  Note(Call::kSetRenderState, r, state, value);
  return r;
}

Result Device::GetRenderState(uint32_t state, uint32_t* value) const {
  if (!value || state >= RENDER_STATE_COUNT) return ERR_INVALIDCALL;
  *value = renderStates_[state];
  return OK;
}

Result Device::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
  Result r = stage < STAGE_COUNT && state < STAGE_STATE_COUNT ? OK : ERR_INVALIDCALL;
  if (!Failed(r)) stageStates_[stage][state] = value;
  Note(Call::kSetTextureStageState, r, stage, state, value);
  return r;
}

Result Device::GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) const {
  if (!value || stage >= STAGE_COUNT || state >= STAGE_STATE_COUNT) return ERR_INVALIDCALL;
  *value = stageStates_[stage][state];
  return OK;
}

// --- Textures and palettes

Result Device::SetTexture(uint32_t stage, Texture* texture) {
  Result r = stage < STAGE_COUNT && (!texture || texture->device_ == this) ? OK : ERR_INVALIDCALL;
  // Setting the texture already bound changes no references. Otherwise the new one gains its
  // reference before the old one loses its own, and a texture of another device is refused.
  if (!Failed(r) && textures_[stage] != texture) {
    if (texture) texture->AddRef();
    if (textures_[stage]) textures_[stage]->Release();
    textures_[stage] = texture;
  }
  Note(Call::kSetTexture, r, stage, reinterpret_cast<uintptr_t>(texture));
  return r;
}

Result Device::GetTexture(uint32_t stage, Texture** out) {
  if (!out || stage >= STAGE_COUNT) return ERR_INVALIDCALL;
  *out = textures_[stage];
  // The caller receives its own reference and must release it; an empty stage gives null and OK.
  if (*out) (*out)->AddRef();
  return OK;
}

Result Device::SetPaletteEntries(uint32_t palette, const PaletteEntry* entries) {
  Result r = palette < PALETTE_COUNT && entries ? OK : ERR_INVALIDCALL;
  if (!Failed(r)) {
    std::memcpy(&palettes_[size_t{palette} * 256], entries, 256 * sizeof(PaletteEntry));
    // The generation number tells users of the current palette that its colours changed. Editing
    // another palette leaves it alone.
    if (palette == currentPalette_) ++paletteGeneration_;
  }
  Note(Call::kSetPaletteEntries, r, palette);
  return r;
}

Result Device::GetPaletteEntries(uint32_t palette, PaletteEntry* entries) const {
  if (palette >= PALETTE_COUNT || !entries) return ERR_INVALIDCALL;
  std::memcpy(entries, &palettes_[size_t{palette} * 256], 256 * sizeof(PaletteEntry));
  return OK;
}

Result Device::SetCurrentTexturePalette(uint32_t palette) {
  Result r = palette < PALETTE_COUNT ? OK : ERR_INVALIDCALL;
  // Choosing the palette already in use does not raise the generation, so repeated calls cost no
  // refresh.
  if (!Failed(r) && palette != currentPalette_) {
    currentPalette_ = palette;
    ++paletteGeneration_;
  }
  Note(Call::kSetCurrentTexturePalette, r, palette);
  return r;
}

Result Device::GetCurrentTexturePalette(uint32_t* palette) const {
  if (!palette) return ERR_INVALIDCALL;
  *palette = currentPalette_;
  return OK;
}

// --- Lights and material

Result Device::SetLight(uint32_t index, const Light* light) {
  // The index limit bounds how far the list can grow. Setting light 20 on the first 16 slots
  // enlarges the list to 21.
  Result r = index < 256 && light && light->type >= 1 && light->type <= 3 ? OK : ERR_INVALIDCALL;
  if (!Failed(r)) {
    if (index >= lights_.size()) lights_.resize(index + 1);
    // Only the values change; a light that was enabled stays enabled.
    lights_[index].light = *light;
    lights_[index].set = true;
  }
  Note(Call::kSetLight, r, index);
  return r;
}

Result Device::GetLight(uint32_t index, Light* out) const {
  if (!out || index >= lights_.size() || !lights_[index].set) return ERR_INVALIDCALL;
  *out = lights_[index].light;
  return OK;
}

Result Device::LightEnable(uint32_t index, bool enable) {
  Result r = index < 256 ? OK : ERR_INVALIDCALL;
  if (!Failed(r)) {
    if (index >= lights_.size()) lights_.resize(index + 1);
    LightSlot& slot = lights_[index];
    // This also happens when the call disables the light, so GetLight and GetLightEnable succeed
    // on that index afterwards.
    if (!slot.set) {
      // Enabling a light never set gives it the default light: white,
      // directional, pointing along +z.
      slot.light = Light{};
      slot.light.type = 3;
      slot.light.diffuse = ColourValue{1, 1, 1, 0};
      slot.light.direction = Vector3{0, 0, 1};
      slot.set = true;
    }
    slot.enabled = enable;
  }
  Note(Call::kLightEnable, r, index, enable);
  return r;
}

Result Device::GetLightEnable(uint32_t index, bool* enable) const {
  // A slot that exists only because the list grew past it counts as unknown until SetLight or
  // LightEnable has touched it.
  if (!enable || index >= lights_.size() || !lights_[index].set) return ERR_INVALIDCALL;
  *enable = lights_[index].enabled;
  return OK;
}

// Takes a record of 40 floats, or null to switch irradiance off. One NaN or infinity refuses the
// whole record and leaves the earlier one, and its on or off state, in force.
Result Device::SetIrradiance(const float* record) {
  Result r = OK;
  if (record) {
    for (int i = 0; i < 40; ++i) {
      if (!std::isfinite(record[i])) r = ERR_INVALIDCALL;
    }
  }
  if (!Failed(r)) {
    irradianceOn_ = record != nullptr;
    if (record) std::memcpy(irradiance_, record, sizeof irradiance_);
  }
  Note(Call::kSetIrradiance, r, record != nullptr);
  return r;
}

// A null output is allowed and merely asks whether irradiance is on.
bool Device::GetIrradiance(float* out) const {
  if (!irradianceOn_) return false;
  if (out) std::memcpy(out, irradiance_, sizeof irradiance_);
  return true;
}

Result Device::SetMaterial(const Material* material) {
  Result r = material ? OK : ERR_INVALIDCALL;
  if (material) material_ = *material;
  Note(Call::kSetMaterial, r);
  return r;
}

Result Device::GetMaterial(Material* out) const {
  if (!out) return ERR_INVALIDCALL;
  *out = material_;
  return OK;
}

// --- Streams and indices

Result Device::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) {
  // A bound buffer needs a stride from 1 to 255, in step with maxStreamStride in the capabilities.
  // For a null buffer the stride is ignored and stored as 0.
  Result r = stream < STREAM_COUNT && (!buffer || (buffer->device_ == this && stride > 0 && stride <= 255))
                 ? OK
                 : ERR_INVALIDCALL;
  if (!Failed(r)) {
    StreamSlot& slot = streams_[stream];
    // Reference before release, so that binding the same buffer again with another stride cannot
    // free it.
    if (buffer) buffer->AddRef();
    if (slot.buffer) slot.buffer->Release();
    slot.buffer = buffer;
    slot.stride = buffer ? stride : 0;
  }
  Note(Call::kSetStreamSource, r, stream, reinterpret_cast<uintptr_t>(buffer), stride);
  return r;
}

Result Device::GetStreamSource(uint32_t stream, VertexBuffer** out, uint32_t* stride) {
  if (!out || !stride || stream >= STREAM_COUNT) return ERR_INVALIDCALL;
  *out = streams_[stream].buffer;
  *stride = streams_[stream].stride;
  if (*out) (*out)->AddRef();
  return OK;
}

Result Device::SetIndices(IndexBuffer* buffer, uint32_t baseVertexIndex) {
  Result r = !buffer || buffer->device_ == this ? OK : ERR_INVALIDCALL;
  if (!Failed(r)) {
    if (buffer) buffer->AddRef();
    if (indices_) indices_->Release();
    indices_ = buffer;
    // The base is added to each index at draw time, so it belongs to this binding and not to the
    // buffer.
    baseVertexIndex_ = baseVertexIndex;
  }
  Note(Call::kSetIndices, r, reinterpret_cast<uintptr_t>(buffer), baseVertexIndex);
  return r;
}

Result Device::GetIndices(IndexBuffer** out, uint32_t* baseVertexIndex) {
  if (!out || !baseVertexIndex) return ERR_INVALIDCALL;
  *out = indices_;
  *baseVertexIndex = baseVertexIndex_;
  if (indices_) indices_->AddRef();
  return OK;
}

// --- Shaders

Result Device::CreateVertexShader(const uint32_t* declaration, size_t words, const uint32_t* function,
                                  uint32_t* handle, uint32_t usage) {
  Result r = OK;
  VertexLayout layout;
  if (!handle || !LayoutFromDeclaration(declaration, words, &layout)) {
    r = ERR_INVALIDCALL;
  } else {
    // A deleted slot is used again before the list grows, so a new shader can receive the handle
    // of a deleted one.
    size_t slot = 0;
    while (slot < vertexShaders_.size() && vertexShaders_[slot].live) ++slot;
    if (slot == vertexShaders_.size()) vertexShaders_.emplace_back();
    vertexShaders_[slot].layout = layout;
    vertexShaders_[slot].live = true;
    vertexShaders_[slot].program = function != nullptr;
    *handle = static_cast<uint32_t>(slot) * 2 + 0x10001;
    // Live shaders count among the objects that block Reset.
    ++defaultObjects_;
  }
  Note(Call::kCreateVertexShader, r, words, usage, handle && !Failed(r) ? *handle : 0);
  return r;
}

namespace {
// A shader handle's slot, or -1.
long ShaderSlot(uint32_t handle, size_t slots) {
  if (handle < 0x10001 || !(handle & 1)) return -1;
  size_t slot = (handle - 0x10001) / 2;
  return slot < slots ? static_cast<long>(slot) : -1;
}
}  // namespace

// The low bit decides the meaning: odd is a shader handle, even is a vertex format code. A format
// is decoded into a local layout first, so a bad one leaves the current layout usable.
Result Device::SetVertexShader(uint32_t handle) {
  Result r = OK;
  if (handle & 1) {
    long slot = ShaderSlot(handle, vertexShaders_.size());
    if (slot < 0 || !vertexShaders_[slot].live) r = ERR_INVALIDCALL;
  } else {
    VertexLayout layout;
    if (!LayoutFromFvf(handle, &layout)) {
      r = ERR_INVALIDCALL;
    } else {
      fvfLayout_ = layout;
    }
  }
  if (!Failed(r)) {
    vertexShader_ = handle;
    fvfValid_ = !(handle & 1);
  }
  Note(Call::kSetVertexShader, r, handle);
  return r;
}

Result Device::GetVertexShader(uint32_t* handle) const {
  if (!handle) return ERR_INVALIDCALL;
  *handle = vertexShader_;
  return OK;
}

Result Device::DeleteVertexShader(uint32_t handle) {
  long slot = ShaderSlot(handle, vertexShaders_.size());
  Result r = slot >= 0 && vertexShaders_[slot].live ? OK : ERR_INVALIDCALL;
  if (!Failed(r)) {
    vertexShaders_[slot].live = false;
    --defaultObjects_;
    // With handle 0 selected, CheckDraw finds no slot and refuses draws until another shader or
    // format is set.
    if (vertexShader_ == handle) vertexShader_ = 0;
  }
  Note(Call::kDeleteVertexShader, r, handle);
  return r;
}

Result Device::SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) {
  // The register is tested before the subtraction, which therefore cannot wrap. From register 90,
  // a count of 6 fits the 96 registers and 7 is refused. Each register is 16 bytes.
  Result r = data && reg < VS_CONSTANT_COUNT && count <= VS_CONSTANT_COUNT - reg ? OK : ERR_INVALIDCALL;
  if (!Failed(r)) std::memcpy(vsConstants_[reg], data, size_t{count} * 16);
  Note(Call::kSetVertexShaderConstant, r, reg, count);
  return r;
}

Result Device::GetVertexShaderConstant(uint32_t reg, void* data, uint32_t count) const {
  if (!data || reg >= VS_CONSTANT_COUNT || count > VS_CONSTANT_COUNT - reg) return ERR_INVALIDCALL;
  std::memcpy(data, vsConstants_[reg], size_t{count} * 16);
  return OK;
}

// Copies the words up to and including the end token 0x0000FFFF. If none turns up within the given
// number of words, no shader is made.
Result Device::CreatePixelShader(const uint32_t* function, size_t words, uint32_t* handle) {
  Result r = ERR_INVALIDCALL;
  if (function && handle) {
    for (size_t i = 0; i < words; ++i) {
      if (function[i] == 0x0000FFFFu) {
        size_t slot = 0;
        while (slot < pixelShaders_.size() && pixelShaders_[slot].live) ++slot;
        if (slot == pixelShaders_.size()) pixelShaders_.emplace_back();
        pixelShaders_[slot].tokens.assign(function, function + i + 1);
        pixelShaders_[slot].live = true;
        *handle = static_cast<uint32_t>(slot) * 2 + 0x10001;
        ++defaultObjects_;
        r = OK;
        break;
      }
    }
  }
  Note(Call::kCreatePixelShader, r, words);
  return r;
}

Result Device::SetPixelShader(uint32_t handle) {
  long slot = ShaderSlot(handle, pixelShaders_.size());
  // Handle 0 is valid here and means no pixel shader.
  Result r = handle == 0 || (slot >= 0 && pixelShaders_[slot].live) ? OK : ERR_INVALIDCALL;
  if (!Failed(r)) pixelShader_ = handle;
  Note(Call::kSetPixelShader, r, handle);
  return r;
}

Result Device::GetPixelShader(uint32_t* handle) const {
  if (!handle) return ERR_INVALIDCALL;
  *handle = pixelShader_;
  return OK;
}

Result Device::DeletePixelShader(uint32_t handle) {
  long slot = ShaderSlot(handle, pixelShaders_.size());
  Result r = slot >= 0 && pixelShaders_[slot].live ? OK : ERR_INVALIDCALL;
  if (!Failed(r)) {
    pixelShaders_[slot].live = false;
    // Frees the token contents at once, while the slot stays for the next CreatePixelShader.
    pixelShaders_[slot].tokens.clear();
    --defaultObjects_;
    if (pixelShader_ == handle) pixelShader_ = 0;
  }
  Note(Call::kDeletePixelShader, r, handle);
  return r;
}

Result Device::SetPixelShaderConstant(uint32_t reg, const void* data, uint32_t count) {
  // Same bounds rule as the vertex constants, but with 8 registers: register 6 takes at most 2.
  Result r = data && reg < PS_CONSTANT_COUNT && count <= PS_CONSTANT_COUNT - reg ? OK : ERR_INVALIDCALL;
  if (!Failed(r)) std::memcpy(psConstants_[reg], data, size_t{count} * 16);
  Note(Call::kSetPixelShaderConstant, r, reg, count);
  return r;
}

Result Device::GetPixelShaderConstant(uint32_t reg, void* data, uint32_t count) const {
  if (!data || reg >= PS_CONSTANT_COUNT || count > PS_CONSTANT_COUNT - reg) return ERR_INVALIDCALL;
  std::memcpy(data, psConstants_[reg], size_t{count} * 16);
  return OK;
}

// --- Creation

Result Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                             uint32_t pool, Texture** out) {
  Result r = OK;
  if (out) *out = nullptr;
  uint32_t chain = 1;
  while ((width >> chain) > 0 || (height >> chain) > 0) ++chain;
  // Size limits come from the capability block. Only the render-target and dynamic usages are
  // allowed, and a render target must live in the default pool.
  if (!out || width == 0 || height == 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight ||
      pool > POOL_SYSTEMMEM || levels > chain || (usage & ~(USAGE_RENDERTARGET | USAGE_DYNAMIC)) ||
      Failed(adapter_->CheckDeviceFormat(0, DEVTYPE_HAL, 0, usage & USAGE_RENDERTARGET, RTYPE_TEXTURE, format)) ||
      ((usage & USAGE_RENDERTARGET) && pool != POOL_DEFAULT)) {
    r = ERR_INVALIDCALL;
  } else {
    // Zero levels asks for the full mip chain. A 256x64 texture gets 9 levels, since the longer
    // side halves from 256 down to 1.
    Texture* t = new Texture(this, width, height, levels ? levels : chain, usage, format, pool);
    if (!t->Allocate()) {
      // The texture was neither adopted nor counted yet, so it leaves the device before its
      // release.
      t->device_ = nullptr;
      t->Release();
      r = ERR_INVALIDCALL;
    } else {
      Adopt(t);
      if (pool == POOL_DEFAULT) ++defaultObjects_;
      *out = t;
    }
  }
  Note(Call::kCreateTexture, r, width, height, levels, format, pool);
  return r;
}

Result Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool, VertexBuffer** out) {
  Result r = OK;
  if (out) *out = nullptr;
  // A format code of 0 leaves the contents open. Any other must decode to a vertex size, and the
  // buffer must hold at least one such vertex.
  if (!out || length == 0 || length > 0x4000000 || pool > POOL_SYSTEMMEM ||
      (usage & ~(USAGE_WRITEONLY | USAGE_SOFTWAREPROCESSING | USAGE_DONOTCLIP | USAGE_POINTS | USAGE_DYNAMIC)) ||
      (fvf != 0 && FvfStride(fvf) == 0) || (fvf != 0 && length < FvfStride(fvf))) {
    r = ERR_INVALIDCALL;
  } else {
    if (pool == POOL_DEFAULT) ++defaultObjects_;
    *out = new VertexBuffer(this, length, usage, fvf, pool);
    Adopt(*out);
  }
  Note(Call::kCreateVertexBuffer, r, length, usage, fvf, pool);
  return r;
}

Result Device::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                 IndexBuffer** out) {
  Result r = OK;
  if (out) *out = nullptr;
  // Only 16-bit indices are taken, so the shortest buffer is one index of 2 bytes.
  if (!out || length < 2 || length > 0x4000000 || pool > POOL_SYSTEMMEM || format != FMT_INDEX16 ||
      (usage & ~(USAGE_WRITEONLY | USAGE_SOFTWAREPROCESSING | USAGE_DONOTCLIP | USAGE_POINTS | USAGE_DYNAMIC))) {
    r = ERR_INVALIDCALL;
  } else {
    if (pool == POOL_DEFAULT) ++defaultObjects_;
    *out = new IndexBuffer(this, length, usage, pool);
    Adopt(*out);
  }
  Note(Call::kCreateIndexBuffer, r, length, usage, format, pool);
  return r;
}

// --- Draws

uint32_t Device::VerticesFor(uint32_t type, uint32_t n) {
  if (n == 0) return 0;
  switch (type) {
    case PT_POINTLIST:
      return n;
    case PT_LINELIST:
      return n * 2;
    case PT_LINESTRIP:
      return n + 1;
    case PT_TRIANGLELIST:
      return n * 3;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN:
      return n + 2;
    default:
      return 0;
  }
}

// The checks shared by all four draw calls; it also fills in the vertex count and the layout. The
// layout pointer refers to the device's own storage, so it holds only for the duration of the
// draw.
Result Device::CheckDraw(DrawRequest* d) {
  // The primitive limit is tested before VerticesFor multiplies the count.
  if (!inScene_ || d->primitiveCount > caps_.maxPrimitiveCount) return ERR_INVALIDCALL;
  d->vertexCount = VerticesFor(d->primitive, d->primitiveCount);
  if (d->vertexCount == 0) return ERR_INVALIDCALL;
  if (fvfValid_) {
    d->layout = &fvfLayout_;
  } else {
    long slot = ShaderSlot(vertexShader_, vertexShaders_.size());
    if (slot < 0 || !vertexShaders_[slot].live) return ERR_INVALIDCALL;
    d->layout = &vertexShaders_[slot].layout;
  }
  if (!d->layout->Find(VR_POSITION)) return ERR_INVALIDCALL;
  return OK;
}

// Every stream the layout reads must be bound with room for `vertexEnd`
// vertices, and each element must fit in the stream's stride.
Result Device::CheckStreams(DrawRequest* d, uint64_t vertexEnd) {
  for (int i = 0; i < d->layout->count; ++i) {
    const VertexElement& e = d->layout->elements[i];
    const StreamSlot& s = streams_[e.stream];
    // An element may end exactly at the stride: 4 bytes at offset 28 fit a stride of 32.
    if (!s.buffer || e.offset + VertexTypeSize(e.type) > s.stride) return ERR_INVALIDCALL;
    // The product is 64-bit, so it cannot wrap. The last vertex needs a full stride too: 100
    // vertices of 32 bytes require 3200 bytes.
    if (vertexEnd * s.stride > s.buffer->Length()) return ERR_INVALIDCALL;
  }
  return OK;
}

Result Device::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
  DrawRequest d{};
  d.primitive = type;
  d.primitiveCount = primitiveCount;
  d.firstVertex = startVertex;
  Result r = CheckDraw(&d);
  // One past the last vertex: a strip of 5 triangles from vertex 10 uses 7 vertices, so the end is
  // 17 and maxIndex becomes 16.
  uint64_t end = uint64_t{startVertex} + d.vertexCount;
  if (!Failed(r)) r = CheckStreams(&d, end);
  // On a lost device a valid draw returns OK and draws nothing, so a caller need not test each
  // draw.
  if (!Failed(r) && level_ == Level::kOk) {
    d.maxIndex = static_cast<uint32_t>(end - 1);
    IssueDraw(d);
  }
  Note(Call::kDrawPrimitive, r, type, startVertex, primitiveCount);
  return r;
}

// The stated vertex range is only recorded. For an indexed draw, d.vertexCount is the number of
// indices to read.
Result Device::DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                    uint32_t primitiveCount) {
  DrawRequest d{};
  d.primitive = type;
  d.primitiveCount = primitiveCount;
  d.indexed = true;
  d.firstIndex = startIndex;
  d.baseVertex = static_cast<int32_t>(baseVertexIndex_);
  Result r = CheckDraw(&d);
  // Two bytes an index, summed in 64 bits. This must pass before the loop below reads the buffer.
  if (!Failed(r) && (!indices_ || (uint64_t{startIndex} + d.vertexCount) * 2 > indices_->Length())) {
    r = ERR_INVALIDCALL;
  }
  if (!Failed(r)) {
    // The vertices the indices name, not the range the caller states, must
    // lie in the streams.
    const uint8_t* p = indices_->Data() + size_t{startIndex} * 2;
    uint32_t top = 0;
    for (uint32_t i = 0; i < d.vertexCount; ++i) {
      // Indices are put together from bytes, low byte first.
      uint32_t v = p[i * 2] | (p[i * 2 + 1] << 8);
      if (v > top) top = v;
    }
    // Holds the largest index before the base is added, unlike DrawPrimitive, where the first
    // vertex is included. With a top of 99 and a base of 50, the streams must hold 150 vertices.
    d.maxIndex = top;
    r = CheckStreams(&d, uint64_t{top} + baseVertexIndex_ + 1);
  }
  if (!Failed(r) && level_ == Level::kOk) IssueDraw(d);
  Note(Call::kDrawIndexedPrimitive, r, type, minIndex, vertexCount, startIndex, primitiveCount);
  return r;
}

Result Device::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
  DrawRequest d{};
  d.primitive = type;
  d.primitiveCount = primitiveCount;
  Result r = CheckDraw(&d);
  // The caller's stride may exceed the layout's size, which leaves unused bytes between vertices,
  // but may not be smaller.
  if (!Failed(r) && (!vertices || stride == 0 || stride > 255 || d.layout->strides[0] > stride)) r = ERR_INVALIDCALL;
  for (int i = 0; !Failed(r) && i < d.layout->count; ++i) {
    // One block of memory can only stand for stream 0, so a layout that reads another stream is
    // refused.
    if (d.layout->elements[i].stream != 0) r = ERR_INVALIDCALL;
  }
  if (!Failed(r)) {
    d.memoryVertices = static_cast<const uint8_t*>(vertices);
    d.memoryStride = stride;
    d.memoryVertexBytes = size_t{d.vertexCount} * stride;
    d.maxIndex = d.vertexCount - 1;
    if (level_ == Level::kOk) IssueDraw(d);
    // Stream 0 is left unbound after the draw, even on a lost device, so a caller must bind its
    // buffer again. The unbinding leaves its own record ahead of this call's.
    SetStreamSource(0, nullptr, 0);
  }
  Note(Call::kDrawPrimitiveUP, r, type, primitiveCount, stride);
  return r;
}

Result Device::DrawIndexedPrimitiveUP(uint32_t type, uint32_t minVertexIndex, uint32_t vertexCount,
                                      uint32_t primitiveCount, const void* indices, uint32_t indexFormat,
                                      const void* vertices, uint32_t stride) {
  DrawRequest d{};
  d.primitive = type;
  d.primitiveCount = primitiveCount;
  d.indexed = true;
  Result r = CheckDraw(&d);
  if (!Failed(r) && (!vertices || !indices || indexFormat != FMT_INDEX16 || stride == 0 || stride > 255 ||
                     d.layout->strides[0] > stride || vertexCount == 0)) {
    r = ERR_INVALIDCALL;
  }
  for (int i = 0; !Failed(r) && i < d.layout->count; ++i) {
    if (d.layout->elements[i].stream != 0) r = ERR_INVALIDCALL;
  }
  if (!Failed(r)) {
    // The vertex memory holds minVertexIndex + vertexCount vertices: every
    // index must name one of them.
    const uint16_t* idx = static_cast<const uint16_t*>(indices);
    // With a minimum of 10 and a count of 20 the limit is 30: index 29 passes and 30 is refused.
    // An index below the minimum is accepted.
    uint64_t limit = uint64_t{minVertexIndex} + vertexCount;
    uint32_t top = 0;
    for (uint32_t i = 0; i < d.vertexCount; ++i) {
      uint16_t v;
      // memcpy reads the index without relying on the alignment of the caller's memory.
      std::memcpy(&v, idx + i, 2);
      if (v >= limit) r = ERR_INVALIDCALL;
      if (v > top) top = v;
    }
    if (!Failed(r)) {
      d.memoryVertices = static_cast<const uint8_t*>(vertices);
      d.memoryStride = stride;
      // The size counts from vertex 0, not from the minimum, because the indices are offsets from
      // the start of the caller's memory.
      d.memoryVertexBytes = static_cast<size_t>(limit) * stride;
      d.memoryIndices = idx;
      d.maxIndex = top;
      if (level_ == Level::kOk) IssueDraw(d);
      SetStreamSource(0, nullptr, 0);
      SetIndices(nullptr, 0);
    }
  }
  Note(Call::kDrawIndexedPrimitiveUP, r, type, minVertexIndex, vertexCount, primitiveCount, stride);
  return r;
}

// --- Queries

Result Device::ValidateDevice(uint32_t* passes) {
  Result r = passes ? OK : ERR_INVALIDCALL;
  if (!Failed(r)) {
    // A shader program cannot run; the stage chain must use operations and
    // arguments the fixed-function pipeline draws.
    long vs = ShaderSlot(vertexShader_, vertexShaders_.size());
    // A vertex shader made from a declaration alone does not count as a program. With a vertex
    // format selected the slot is -1, so only the pixel shader matters.
    bool program = !DoRunsPrograms() && (pixelShader_ != 0 || (vs >= 0 && vertexShaders_[vs].program));
    r = program ? E_FAIL : ffp::ValidateStages(stageStates_);
    if (Failed(r)) {
      *passes = 0;
    } else {
      r = DoValidate(passes);
    }
  }
  Note(Call::kValidateDevice, r);
  return r;
}

Result Device::GetDeviceCaps(Caps* out) const {
  if (!out) return ERR_INVALIDCALL;
  *out = caps_;
  return OK;
}

Result Device::GetDirect3D(Adapter** out) {
  if (!out) return ERR_INVALIDCALL;
  // The caller gets its own reference to the adapter and must release it.
  adapter_->AddRef();
  *out = adapter_;
  return OK;
}

Result Device::GetCreationParameters(CreationParameters* out) const {
  if (!out) return ERR_INVALIDCALL;
  *out = creation_;
  return OK;
}

Result Device::GetDisplayMode(DisplayMode* out) const {
  if (!out) return ERR_INVALIDCALL;
  // A windowed device reports the desktop's mode. For full screen the mode is built from the back
  // buffer: a refresh rate of 0 reads as 60, and a format with alpha reads as its counterpart
  // without, the same mapping CreateDevice uses.
  if (parameters_.windowed) {
    *out = adapter_->Facts().desktop;
  } else {
    *out = DisplayMode{parameters_.backBufferWidth, parameters_.backBufferHeight,
                       parameters_.fullScreenRefreshRate ? parameters_.fullScreenRefreshRate : 60,
                       parameters_.backBufferFormat == FMT_A8R8G8B8 ? FMT_X8R8G8B8 : parameters_.backBufferFormat};
  }
  return OK;
}

}  // namespace gpu
