// The adapter's answers and the device's state keeping, checks and loss, on
// the recording back end.
#include <gtest/gtest.h>

#include <cstring>

#include "os/gpu/readback.h"
#include "os/gpu/recording.h"

namespace {

// Drives the adapter and the device through a back end that logs calls, so no window or display is
// needed. GpuRecordingTest makes an adapter with the default facts, a 64x48 device and the
// recording view of that device; its tests act on device_ and then look at result codes, state
// read back, pixels, or the log and counts in rec_. The adapter tests and the clear test build
// their own objects, as they need other facts, formats or sizes. Windowed supplies the present
// parameters they start from.
gpu::PresentParameters Windowed(uint32_t w, uint32_t h) {
  return gpu::PresentParameters{w, h, gpu::FMT_X8R8G8B8, 1, 0, gpu::SWAPEFFECT_DISCARD, nullptr, 1, 1, gpu::FMT_D24S8, 0, 0, 0};
}

// TearDown gives back device_ and adapter_ but not rec_, which is a view of device_ and must not
// be used once the device is released.
class GpuRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter_ = gpu::Adapter::CreateRecording(gpu::SDK_VERSION, gpu::DefaultFacts());
    // Other tests lean on this size: the viewport limits and the depth surface that is too small
    // are chosen against 64x48.
    gpu::PresentParameters pp = Windowed(64, 48);
    ASSERT_EQ(adapter_->CreateDevice(0, gpu::DEVTYPE_HAL, nullptr, gpu::CREATE_MIXED_VERTEXPROCESSING, &pp, &device_),
              gpu::OK);
    rec_ = gpu::RecordingDevice::From(device_);
    ASSERT_NE(rec_, nullptr);
  }
  void TearDown() override {
    if (device_) device_->Release();
    adapter_->Release();
  }
  // A vertex buffer of `count` xyz+diffuse vertices bound to stream 0.
  gpu::VertexBuffer* BindVertices(uint32_t count, uint32_t pool = gpu::POOL_MANAGED) {
    gpu::VertexBuffer* vb = nullptr;
    // Code 0x42 is three floats and a colour, 16 bytes, and the stride given to SetStreamSource
    // has to agree. The caller gets the buffer's reference and must release it.
    EXPECT_EQ(device_->CreateVertexBuffer(count * 16, gpu::USAGE_WRITEONLY, 0x42, pool, &vb), gpu::OK);
    EXPECT_EQ(device_->SetStreamSource(0, vb, 16), gpu::OK);
    EXPECT_EQ(device_->SetVertexShader(0x42), gpu::OK);
    return vb;
  }
  gpu::Adapter* adapter_ = nullptr;
  gpu::Device* device_ = nullptr;
  gpu::RecordingDevice* rec_ = nullptr;
};

TEST(GpuAdapterTest, VersionIdentityModesAndFormats) {
  // A version that does not match gives a null adapter, with no result code to ask for.
  EXPECT_EQ(gpu::Adapter::CreateRecording(219, gpu::DefaultFacts()), nullptr);
  EXPECT_EQ(gpu::Adapter::Create(221), nullptr);
  gpu::Adapter* a = gpu::Adapter::CreateRecording(gpu::SDK_VERSION, gpu::DefaultFacts());
  gpu::AdapterIdentifier id;
  ASSERT_EQ(a->GetAdapterIdentifier(0, 2, &id), gpu::OK);
  EXPECT_EQ(id.vendorId, gpu::NEUTRAL_VENDOR_ID);
  EXPECT_NE(id.vendorId, 0x10DEu);
  EXPECT_EQ(a->GetAdapterIdentifier(1, 0, &id), gpu::ERR_INVALIDCALL);
  // 5 sizes x 3 rates x 2 formats.
  ASSERT_EQ(a->GetAdapterModeCount(0), 30u);
  gpu::DisplayMode m;
  ASSERT_EQ(a->EnumAdapterModes(0, 0, &m), gpu::OK);
  EXPECT_EQ(m.width, 640u);
  EXPECT_EQ(m.refreshRate, 60u);
  // Modes are numbered from 0 to 29, so 30 is the first index past the end.
  EXPECT_EQ(a->EnumAdapterModes(0, 30, &m), gpu::ERR_INVALIDCALL);

  struct Case {
    uint32_t usage, type, format;
    gpu::Result result;
  };
  // A format the adapter lacks is an answer, ERR_NOTAVAILABLE, and not a misuse; the bad adapter
  // number above gave ERR_INVALIDCALL instead. The last row shows that the resource type counts
  // too: A8R8G8B8 is refused for volume textures.
  const Case cases[] = {
      {gpu::USAGE_DEPTHSTENCIL, gpu::RTYPE_SURFACE, gpu::FMT_D16, gpu::OK},
      {gpu::USAGE_DEPTHSTENCIL, gpu::RTYPE_SURFACE, gpu::FMT_D24X8, gpu::OK},
      {gpu::USAGE_DEPTHSTENCIL, gpu::RTYPE_SURFACE, gpu::FMT_D24S8, gpu::OK},
      {gpu::USAGE_DEPTHSTENCIL, gpu::RTYPE_SURFACE, gpu::FMT_D15S1, gpu::ERR_NOTAVAILABLE},
      {gpu::USAGE_DEPTHSTENCIL, gpu::RTYPE_SURFACE, gpu::FMT_D32, gpu::ERR_NOTAVAILABLE},
      {0, gpu::RTYPE_TEXTURE, gpu::FMT_DXT3, gpu::OK},
      {0, gpu::RTYPE_TEXTURE, gpu::FMT_P8, gpu::OK},
      {0, gpu::RTYPE_TEXTURE, gpu::FMT_V8U8, gpu::OK},
      {0, gpu::RTYPE_TEXTURE, gpu::FMT_DXT2, gpu::ERR_NOTAVAILABLE},
      {0, gpu::RTYPE_TEXTURE, gpu::FMT_L8, gpu::ERR_NOTAVAILABLE},
      {0, gpu::RTYPE_TEXTURE, gpu::FMT_R3G3B2, gpu::ERR_NOTAVAILABLE},
      {0, gpu::RTYPE_VOLUMETEXTURE, gpu::FMT_A8R8G8B8, gpu::ERR_NOTAVAILABLE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a->CheckDeviceFormat(0, gpu::DEVTYPE_HAL, gpu::FMT_X8R8G8B8, c.usage, c.type, c.format), c.result)
        << std::hex << c.format;
  }
  EXPECT_EQ(a->CheckDeviceType(0, gpu::DEVTYPE_HAL, gpu::FMT_X8R8G8B8, gpu::FMT_A8R8G8B8, 0), gpu::OK);
  EXPECT_EQ(a->CheckDeviceType(0, gpu::DEVTYPE_HAL, gpu::FMT_R5G6B5, gpu::FMT_R5G6B5, 0), gpu::OK);
  // This check and the next each differ from the accepted R5G6B5 pair in one argument: first the
  // back buffer format, then the final flag.
  EXPECT_EQ(a->CheckDeviceType(0, gpu::DEVTYPE_HAL, gpu::FMT_R5G6B5, gpu::FMT_X8R8G8B8, 0), gpu::ERR_NOTAVAILABLE);
  EXPECT_EQ(a->CheckDeviceType(0, gpu::DEVTYPE_HAL, gpu::FMT_R5G6B5, gpu::FMT_R5G6B5, 1), gpu::ERR_NOTAVAILABLE);
  EXPECT_EQ(a->CheckDepthStencilMatch(0, gpu::DEVTYPE_HAL, gpu::FMT_X8R8G8B8, gpu::FMT_X8R8G8B8, gpu::FMT_D24S8),
            gpu::OK);
  a->Release();
}

// DefaultFacts reads the variables while it runs, so they can be unset right after the call and
// the checks work on the returned facts. Left set, they would change the ids seen by later tests
// in the same process. One value is hexadecimal and the other decimal, and both forms must parse.
TEST(GpuAdapterTest, ASettingOverridesTheIds) {
  setenv("KIVO_GPU_VENDOR_ID", "0x1002", 1);
  setenv("KIVO_GPU_DEVICE_ID", "20823", 1);
  gpu::AdapterFacts facts = gpu::DefaultFacts();
  unsetenv("KIVO_GPU_VENDOR_ID");
  unsetenv("KIVO_GPU_DEVICE_ID");
  EXPECT_EQ(facts.identifier.vendorId, 0x1002u);
  EXPECT_EQ(facts.identifier.deviceId, 20823u);
  setenv("KIVO_GPU_VENDOR_ID", "0x10000", 1);  // not a 16-bit id: the neutral one stays
  EXPECT_EQ(gpu::DefaultFacts().identifier.vendorId, gpu::NEUTRAL_VENDOR_ID);
  unsetenv("KIVO_GPU_VENDOR_ID");
}

// The facts handed in reach every answer checked here: the identifier, the light limit in the
// device's caps, and the texture formats. With R5G6B5 as the only format, DXT1 is ERR_NOTAVAILABLE
// when asked about but ERR_INVALIDCALL when a texture of it is created.
TEST(GpuAdapterTest, TheTestSetsTheFacts) {
  gpu::AdapterFacts facts = gpu::DefaultFacts();
  facts.identifier.vendorId = 0x10DE;
  facts.caps.maxActiveLights = 2;
  facts.textureFormats = {gpu::FMT_R5G6B5};
  gpu::Adapter* a = gpu::Adapter::CreateRecording(gpu::SDK_VERSION, facts);
  gpu::AdapterIdentifier id;
  a->GetAdapterIdentifier(0, 0, &id);
  EXPECT_EQ(id.vendorId, 0x10DEu);
  EXPECT_EQ(a->CheckDeviceFormat(0, 1, gpu::FMT_X8R8G8B8, 0, gpu::RTYPE_TEXTURE, gpu::FMT_DXT1), gpu::ERR_NOTAVAILABLE);
  gpu::PresentParameters pp = Windowed(32, 32);
  gpu::Device* d = nullptr;
  ASSERT_EQ(a->CreateDevice(0, 1, nullptr, gpu::CREATE_SOFTWARE_VERTEXPROCESSING, &pp, &d), gpu::OK);
  gpu::Caps caps;
  d->GetDeviceCaps(&caps);
  EXPECT_EQ(caps.maxActiveLights, 2u);
  EXPECT_EQ(caps.vertexShaderVersion, 0u);
  gpu::Texture* t = nullptr;
  EXPECT_EQ(d->CreateTexture(4, 4, 1, 0, gpu::FMT_DXT1, gpu::POOL_MANAGED, &t), gpu::ERR_INVALIDCALL);
  d->Release();
  a->Release();
}

TEST(GpuAdapterTest, CreateDeviceChecksItsArguments) {
  gpu::Adapter* a = gpu::Adapter::CreateRecording(gpu::SDK_VERSION, gpu::DefaultFacts());
  struct Case {
    uint32_t adapter, type, behaviour;
    gpu::PresentParameters pp;
    gpu::Result result;
  };
  gpu::PresentParameters badSwap = Windowed(32, 32);
  badSwap.swapEffect = 0;
  gpu::PresentParameters noSize = Windowed(0, 32);
  gpu::PresentParameters badDepth = Windowed(32, 32);
  badDepth.autoDepthStencilFormat = gpu::FMT_D32;
  // A 16-bit back buffer is accepted here because the device is full screen, at 640x480 and 60 Hz.
  gpu::PresentParameters fullScreen16{640, 480, gpu::FMT_R5G6B5, 1, 0, 1, nullptr, 0, 1, gpu::FMT_D16, 0, 60,
                                      gpu::PRESENT_INTERVAL_IMMEDIATE};
  // Each refused row spoils one argument. For the behaviour, 0 has no bit set and 0xA0 has two,
  // and both are turned down.
  const Case cases[] = {
      {0, 1, gpu::CREATE_MIXED_VERTEXPROCESSING, Windowed(32, 32), gpu::OK},
      {0, 1, gpu::CREATE_SOFTWARE_VERTEXPROCESSING, fullScreen16, gpu::OK},
      {1, 1, gpu::CREATE_MIXED_VERTEXPROCESSING, Windowed(32, 32), gpu::ERR_INVALIDCALL},
      {0, 2, gpu::CREATE_MIXED_VERTEXPROCESSING, Windowed(32, 32), gpu::ERR_NOTAVAILABLE},
      {0, 1, 0, Windowed(32, 32), gpu::ERR_INVALIDCALL},
      {0, 1, 0xA0, Windowed(32, 32), gpu::ERR_INVALIDCALL},
      {0, 1, 0x80, badSwap, gpu::ERR_INVALIDCALL},
      {0, 1, 0x80, noSize, gpu::ERR_INVALIDCALL},
      {0, 1, 0x80, badDepth, gpu::ERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    // CreateDevice takes a pointer it can write through and the table is const, so each case
    // passes its own copy.
    gpu::PresentParameters pp = c.pp;
    gpu::Device* d = nullptr;
    EXPECT_EQ(a->CreateDevice(c.adapter, c.type, nullptr, c.behaviour, &pp, &d), c.result);
    // The device pointer must stay null on failure, so a caller can test either the result or the
    // pointer.
    EXPECT_EQ(d != nullptr, c.result == gpu::OK);
    if (d) d->Release();
  }
  a->Release();
}

TEST_F(GpuRecordingTest, StatesStartAtTheirDefaultsAndReadBackAsSet) {
  struct Case {
    uint32_t state, value;
  };
  // States are raw 32-bit words, so a float state holds the float's bits: 0x3F800000 is 1.0f.
  const Case defaults[] = {{gpu::RS_ZENABLE, 1},          {gpu::RS_CULLMODE, gpu::CULL_CCW},
                           {gpu::RS_ZFUNC, gpu::CMP_LESSEQUAL}, {gpu::RS_SRCBLEND, gpu::BLEND_ONE},
                           {gpu::RS_FOGEND, 0x3F800000},  {gpu::RS_LIGHTING, 1},
                           {gpu::RS_STENCILMASK, 0xFFFFFFFF}, {gpu::RS_COLORWRITEENABLE, 0xF},
                           {gpu::RS_ALPHABLENDENABLE, 0}};
  for (const Case& c : defaults) {
    uint32_t v = 0;
    ASSERT_EQ(device_->GetRenderState(c.state, &v), gpu::OK);
    EXPECT_EQ(v, c.value) << c.state;
  }
  // Stage 0 starts out modulating and stage 1 starts disabled, while stage 3 takes coordinate set
  // 3, its own number.
  uint32_t v = 0;
  device_->GetTextureStageState(0, gpu::TSS_COLOROP, &v);
  EXPECT_EQ(v, gpu::TOP_MODULATE);
  device_->GetTextureStageState(1, gpu::TSS_COLOROP, &v);
  EXPECT_EQ(v, gpu::TOP_DISABLE);
  device_->GetTextureStageState(3, gpu::TSS_TEXCOORDINDEX, &v);
  EXPECT_EQ(v, 3u);
  // Any state number below 256 is kept, even one the layer does not act on.
  ASSERT_EQ(device_->SetRenderState(250, 0x12345678), gpu::OK);
  device_->GetRenderState(250, &v);
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_EQ(device_->SetRenderState(256, 1), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device_->SetTextureStageState(8, 1, 1), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device_->SetTextureStageState(0, 29, 1), gpu::ERR_INVALIDCALL);

  gpu::Matrix m{};
  m.m[3][0] = 5;
  // The accepted numbers sit at the edges of three ranges, 2 to 3, 16 to 23 and 256 to 511; the
  // refused ones below include the first number past each range.
  for (uint32_t ts : {2u, 3u, 16u, 23u, 256u, 511u}) EXPECT_EQ(device_->SetTransform(ts, &m), gpu::OK) << ts;
  for (uint32_t ts : {0u, 1u, 4u, 24u, 512u}) EXPECT_EQ(device_->SetTransform(ts, &m), gpu::ERR_INVALIDCALL) << ts;
  gpu::Matrix back;
  device_->GetTransform(256, &back);
  EXPECT_EQ(back.m[3][0], 5.0f);

  gpu::GammaRamp ramp{};
  ramp.red[5] = 77;
  device_->SetGammaRamp(0, &ramp);
  gpu::GammaRamp got;
  device_->GetGammaRamp(&got);
  EXPECT_EQ(got.red[5], 77);

  float c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The range has to end within 96 registers: 94 + 2 = 96 just fits and 95 + 2 = 97 does not. For
  // pixel shaders the limit is 8, so register 7 is the last.
  EXPECT_EQ(device_->SetVertexShaderConstant(94, c, 2), gpu::OK);
  EXPECT_EQ(device_->SetVertexShaderConstant(95, c, 2), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device_->SetPixelShaderConstant(7, c, 1), gpu::OK);
  EXPECT_EQ(device_->SetPixelShaderConstant(8, c, 1), gpu::ERR_INVALIDCALL);
  // The two calls are state 250 and the refused 256: a refused call is counted as well, and the
  // defaults set up with the device are not.
  EXPECT_EQ(rec_->Count(gpu::Call::kSetRenderState), 2u);
}

TEST_F(GpuRecordingTest, CreationRefusesBadSizesFormatsAndPools) {
  struct Case {
    uint32_t width, height, levels, usage, format, pool;
  };
  // Each row has one fault. A 4x4 texture has 3 levels (4, 2 and 1), so asking for 4 is one too
  // many; the last row is a render target outside the default pool.
  const Case textures[] = {
      {0, 4, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED},     {4, 8192, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED},
      {4, 4, 4, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED},     {4, 4, 1, 0, gpu::FMT_A8R8G8B8, 3},
      {4, 4, 1, 0, gpu::FMT_D24S8, gpu::POOL_MANAGED},        {4, 4, 1, 0x4000, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED},
      {4, 4, 1, gpu::USAGE_RENDERTARGET, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED},
  };
  for (const Case& c : textures) {
    // Starts as a non-null value that is never dereferenced, so the null check below proves that a
    // failed call clears the caller's pointer.
    gpu::Texture* t = reinterpret_cast<gpu::Texture*>(1);
    EXPECT_EQ(device_->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &t), gpu::ERR_INVALIDCALL)
        << c.width << "x" << c.height << " " << c.levels << " " << c.format;
    EXPECT_EQ(t, nullptr);
  }
  gpu::VertexBuffer* vb = nullptr;
  EXPECT_EQ(device_->CreateVertexBuffer(0, 0, 0, gpu::POOL_MANAGED, &vb), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device_->CreateVertexBuffer(64, 0, 0x8001, gpu::POOL_MANAGED, &vb), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device_->CreateVertexBuffer(8, 0, 0x42, gpu::POOL_MANAGED, &vb), gpu::ERR_INVALIDCALL);  // < one vertex
  gpu::IndexBuffer* ib = nullptr;
  EXPECT_EQ(device_->CreateIndexBuffer(64, 0, gpu::FMT_INDEX32, gpu::POOL_MANAGED, &ib), gpu::ERR_INVALIDCALL);
  // One byte cannot hold even a single 16-bit index.
  EXPECT_EQ(device_->CreateIndexBuffer(1, 0, gpu::FMT_INDEX16, gpu::POOL_MANAGED, &ib), gpu::ERR_INVALIDCALL);
  gpu::Surface* s = nullptr;
  EXPECT_EQ(device_->CreateDepthStencilSurface(64, 48, gpu::FMT_D32, 0, &s), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device_->CreateRenderTarget(64, 48, gpu::FMT_A8R8G8B8, 2, 0, &s), gpu::ERR_INVALIDCALL);
  // A depth surface smaller than the target cannot be set with it.
  ASSERT_EQ(device_->CreateDepthStencilSurface(32, 32, gpu::FMT_D16, 0, &s), gpu::OK);
  // 32x32 does not cover the 64x48 target. The surface itself is valid, so the refusal comes from
  // the pairing and not from its creation.
  EXPECT_EQ(device_->SetRenderTarget(nullptr, s), gpu::ERR_INVALIDCALL);
  s->Release();
}

TEST_F(GpuRecordingTest, ViewportAndClear) {
  // Ends exactly at the bottom edge, 10 + 38 = 48. The next one starts a row lower and ends at 49,
  // one row too far.
  gpu::Viewport vp{0, 10, 64, 38, 0.0f, 1.0f};
  ASSERT_EQ(device_->SetViewport(&vp), gpu::OK);
  gpu::Viewport outside{0, 11, 64, 38, 0.0f, 1.0f};
  EXPECT_EQ(device_->SetViewport(&outside), gpu::ERR_INVALIDCALL);
  // The size fits, but the near depth 0.5 lies beyond the far depth 0.25.
  gpu::Viewport depth{0, 0, 8, 8, 0.5f, 0.25f};
  EXPECT_EQ(device_->SetViewport(&depth), gpu::ERR_INVALIDCALL);
  ASSERT_EQ(device_->Clear(0, nullptr, gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER | gpu::CLEAR_STENCIL, 0xFF336699, 1.0f, 0),
            gpu::OK);
  EXPECT_EQ(device_->Clear(0, nullptr, 8, 0, 1.0f, 0), gpu::ERR_INVALIDCALL);
  // The refused clear is logged with its result, so the good clear is the last record but one, and
  // its colour is in args[2].
  const gpu::CallRecord& last = rec_->Log().back();
  EXPECT_EQ(last.kind, gpu::Call::kClear);
  EXPECT_EQ(last.result, gpu::ERR_INVALIDCALL);
  EXPECT_EQ(rec_->Log()[rec_->Log().size() - 2].args[2], 0xFF336699u);
  gpu::Picture picture;
  ASSERT_EQ(gpu::ReadBackBuffer(device_, &picture), gpu::OK);
  // A clear without rectangles still keeps to the viewport: row 9 holds its old black and row 10
  // is the first one filled.
  EXPECT_EQ(picture.Argb(5, 9), 0xFF000000u);  // above the viewport
  EXPECT_EQ(picture.Argb(5, 10), 0xFF336699u);
  EXPECT_EQ(picture.Argb(63, 47), 0xFF336699u);
}

// A clear fills exactly its rectangles (clipped to the view port) in the
// back buffer's own pixel layout, and nothing around them.
TEST(GpuRecordingClearTest, RectanglesFillExactlyTheirPixelsInEitherLayout) {
  struct Case {
    uint32_t format;
    uint32_t cleared;  // 0xFF3366CC as the layout keeps it, read back
  };
  // In 5-6-5 the low bits are dropped and refilled from the high ones. Red 0x33 keeps 6 of 31 and
  // reads back as 48 + 1 = 0x31, green 0x66 becomes 0x65 and blue 0xCC becomes 0xCE.
  for (const Case& c : {Case{gpu::FMT_X8R8G8B8, 0xFF3366CCu}, Case{gpu::FMT_R5G6B5, 0xFF3165CEu}}) {
    gpu::Adapter* adapter = gpu::Adapter::CreateRecording(gpu::SDK_VERSION, gpu::DefaultFacts());
    // Full screen at 640 x 480: a windowed back buffer takes the desktop's
    // layout.
    gpu::PresentParameters pp = Windowed(640, 480);
    pp.backBufferFormat = c.format;
    pp.windowed = 0;
    pp.fullScreenRefreshRate = 60;
    gpu::Device* device = nullptr;
    ASSERT_EQ(adapter->CreateDevice(0, gpu::DEVTYPE_HAL, nullptr, gpu::CREATE_MIXED_VERTEXPROCESSING, &pp, &device),
              gpu::OK);
    // The second rectangle runs past the target: it is cut at its edge.
    const gpu::Rect rects[] = {{3, 5, 10, 9}, {630, 470, 700, 500}};
    ASSERT_EQ(device->Clear(2, rects, gpu::CLEAR_TARGET, 0xFF3366CC, 1.0f, 0), gpu::OK);
    gpu::Picture picture;
    ASSERT_EQ(gpu::ReadBackBuffer(device, &picture), gpu::OK);
    // Looks at every pixel, so paint one row or column outside a rectangle fails. ASSERT stops at
    // the first wrong pixel instead of reporting up to 307,200 of them.
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        // Right and bottom edges are exclusive: the first rectangle covers 7 x 4 pixels. The
        // second needs no upper bound here, as the loops end where the target does, leaving 10 x
        // 10 pixels.
        const bool inside = (x >= 3 && x < 10 && y >= 5 && y < 9) || (x >= 630 && y >= 470);
        ASSERT_EQ(picture.Argb(x, y), inside ? c.cleared : 0xFF000000u) << c.format << " at " << x << "," << y;
      }
    }
    device->Release();
    adapter->Release();
  }
}

// A long run (the game on the null device) keeps the log bounded: it starts
// again when full, and the per-kind counts go on.
TEST_F(GpuRecordingTest, TheLogStartsAgainWhenFullAndTheCountsGoOn) {
  // The log must start empty, or it would fill up before the loop ends and the size check after it
  // would fail.
  rec_->ClearLog();
  const size_t full = gpu::RecordingDevice::kMaxLogRecords;
  for (size_t i = 0; i < full; ++i) device_->SetRenderState(gpu::RS_ZENABLE, static_cast<uint32_t>(i & 1));
  EXPECT_EQ(rec_->Log().size(), full);
  ASSERT_EQ(device_->Clear(0, nullptr, gpu::CLEAR_TARGET, 0xFF102030u, 1.0f, 0), gpu::OK);
  // The call that finds the log full empties it and then adds its own record, hence one record and
  // not zero or full + 1.
  ASSERT_EQ(rec_->Log().size(), 1u);
  EXPECT_EQ(rec_->Log()[0].kind, gpu::Call::kClear);
  // A restart leaves the counts alone, unlike ClearLog, which sets them back to zero as well;
  // BufferLocksUploadTheirRange relies on that.
  EXPECT_GE(rec_->Count(gpu::Call::kSetRenderState), full);
  EXPECT_GE(rec_->Count(gpu::Call::kClear), 1u);
}

TEST_F(GpuRecordingTest, DrawsThatReadPastTheirSourcesAreRefused) {
  gpu::VertexBuffer* vb = BindVertices(6);
  gpu::IndexBuffer* ib = nullptr;
  // 12 bytes hold exactly the six indices written below.
  ASSERT_EQ(device_->CreateIndexBuffer(12, 0, gpu::FMT_INDEX16, gpu::POOL_MANAGED, &ib), gpu::OK);
  uint8_t* p = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), gpu::OK);
  const uint16_t indices[6] = {0, 1, 2, 3, 5, 6};  // the last names a seventh vertex
  std::memcpy(p, indices, 12);
  ib->Unlock();
  device_->SetIndices(ib, 0);
  // Vertices, layout and indices are already bound, so the absent scene is the only thing left to
  // refuse.
  EXPECT_EQ(device_->DrawPrimitive(gpu::PT_TRIANGLELIST, 0, 2), gpu::ERR_INVALIDCALL);  // outside a scene
  ASSERT_EQ(device_->BeginScene(), gpu::OK);
  EXPECT_EQ(device_->BeginScene(), gpu::ERR_INVALIDCALL);
  struct Case {
    uint32_t type, start, count;
    gpu::Result result;
  };
  // Six vertices are bound. Two listed triangles take 6, so a start of 1 would need a seventh; two
  // triangles in a strip take 4, so 2 + 4 = 6 fits and 3 + 4 = 7 does not. The start of 0xFFFFFFFF
  // plus a line's 2 vertices wraps to 1 in 32 bits, so the range check must not be fooled by the
  // overflow.
  const Case draws[] = {
      {gpu::PT_TRIANGLELIST, 0, 2, gpu::OK},       {gpu::PT_TRIANGLELIST, 1, 2, gpu::ERR_INVALIDCALL},
      {gpu::PT_TRIANGLESTRIP, 2, 2, gpu::OK},      {gpu::PT_TRIANGLESTRIP, 3, 2, gpu::ERR_INVALIDCALL},
      {gpu::PT_TRIANGLELIST, 0, 0, gpu::ERR_INVALIDCALL}, {7, 0, 1, gpu::ERR_INVALIDCALL},
      {gpu::PT_LINELIST, 0xFFFFFFFF, 1, gpu::ERR_INVALIDCALL},
  };
  for (const Case& c : draws) EXPECT_EQ(device_->DrawPrimitive(c.type, c.start, c.count), c.result) << c.start;
  // The fourth argument is the first index to read. From 0 the triangle uses indices 0, 1, 2; from
  // 3 it uses 3, 5, 6, and 6 is outside the six vertices; from 4 it would need a seventh index.
  // The single point at 4 reads index 5, the last vertex.
  EXPECT_EQ(device_->DrawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 6, 0, 1), gpu::OK);
  EXPECT_EQ(device_->DrawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 6, 3, 1), gpu::ERR_INVALIDCALL);  // index 6
  EXPECT_EQ(device_->DrawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 6, 4, 1), gpu::ERR_INVALIDCALL);  // past the end
  EXPECT_EQ(device_->DrawIndexedPrimitive(gpu::PT_POINTLIST, 0, 6, 4, 1), gpu::OK);
  // The base is added to each index before the check: 5 + 1 = 6.
  device_->SetIndices(ib, 1);  // base vertex 1 moves index 5 past the end
  EXPECT_EQ(device_->DrawIndexedPrimitive(gpu::PT_POINTLIST, 0, 6, 4, 1), gpu::ERR_INVALIDCALL);
  // A stride shorter than the layout, a layout without position.
  device_->SetStreamSource(0, vb, 8);
  EXPECT_EQ(device_->DrawPrimitive(gpu::PT_POINTLIST, 0, 1), gpu::ERR_INVALIDCALL);
  device_->SetStreamSource(0, vb, 16);
  device_->SetVertexShader(0x40);
  EXPECT_EQ(device_->DrawPrimitive(gpu::PT_POINTLIST, 0, 1), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device_->SetVertexShader(0x8001), gpu::ERR_INVALIDCALL);  // no such shader

  // From memory: the indices must stay inside min + count vertices.
  device_->SetVertexShader(0x42);
  float vertices[4 * 4] = {};
  const uint16_t up[3] = {0, 1, 3};
  // The four vertices are numbered 0 to 3, so index 3 is fine with a count of 4 and out of range
  // with the count of 3 in the next call. 32-bit indices are refused here just as in
  // CreateIndexBuffer.
  EXPECT_EQ(device_->DrawIndexedPrimitiveUP(gpu::PT_TRIANGLELIST, 0, 4, 1, up, gpu::FMT_INDEX16, vertices, 16),
            gpu::OK);
  EXPECT_EQ(device_->DrawIndexedPrimitiveUP(gpu::PT_TRIANGLELIST, 0, 3, 1, up, gpu::FMT_INDEX16, vertices, 16),
            gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device_->DrawIndexedPrimitiveUP(gpu::PT_TRIANGLELIST, 0, 4, 1, up, gpu::FMT_INDEX32, vertices, 16),
            gpu::ERR_INVALIDCALL);
  // 0x42 needs 16 bytes a vertex, so a stride of 12 would make vertices overlap.
  EXPECT_EQ(device_->DrawPrimitiveUP(gpu::PT_TRIANGLELIST, 1, vertices, 12), gpu::ERR_INVALIDCALL);
  // A draw from memory unbinds stream 0 and the indices.
  gpu::VertexBuffer* bound = nullptr;
  uint32_t stride = 0;
  device_->GetStreamSource(0, &bound, &stride);
  EXPECT_EQ(bound, nullptr);
  // Starts as ib, so a getter that wrote nothing would fail the null check.
  gpu::IndexBuffer* boundIndices = ib;
  uint32_t base = 9;
  device_->GetIndices(&boundIndices, &base);
  EXPECT_EQ(boundIndices, nullptr);
  ASSERT_EQ(device_->EndScene(), gpu::OK);
  // The terms are the accepted draws in order: the list, the strip, the indexed triangle, the
  // indexed point and the triangle from memory. Refused draws add nothing.
  EXPECT_EQ(rec_->DrawnPrimitives(), 2u + 2u + 1u + 1u + 1u);
  ib->Release();
  vb->Release();
}

TEST_F(GpuRecordingTest, BufferLocksUploadTheirRange) {
  gpu::VertexBuffer* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(64, gpu::USAGE_DYNAMIC, 0, gpu::POOL_DEFAULT, &vb), gpu::OK);
  uint8_t* p = nullptr;
  struct Case {
    uint32_t offset, size, flags;
    gpu::Result result;
  };
  // The buffer has 64 bytes. 48 + 16 = 64 just fits and 48 + 17 = 65 does not; 0xFFFFFFF0 + 32
  // wraps to 16 in 32 bits and must still be refused.
  const Case cases[] = {
      {0, 0, 0, gpu::OK},
      {16, 16, gpu::LOCK_NOOVERWRITE, gpu::OK},
      {48, 16, gpu::LOCK_DISCARD, gpu::OK},
      {48, 17, 0, gpu::ERR_INVALIDCALL},
      {65, 0, 0, gpu::ERR_INVALIDCALL},
      {64, 0, 0, gpu::ERR_INVALIDCALL},  // nothing left to lock
      {0xFFFFFFF0u, 32, 0, gpu::ERR_INVALIDCALL},
      {0, 4, 0x4, gpu::ERR_INVALIDCALL},  // unknown flag
  };
  for (const Case& c : cases) {
    // Zeroes the counts too, so each case can expect exactly one upload.
    rec_->ClearLog();
    EXPECT_EQ(vb->Lock(c.offset, c.size, &p, c.flags), c.result) << c.offset << " " << c.size;
    if (c.result != gpu::OK) continue;
    // The refused second lock must leave the first in force, since the Unlock that follows still
    // has to succeed.
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), gpu::ERR_INVALIDCALL);  // already locked
    ASSERT_EQ(vb->Unlock(), gpu::OK);
    ASSERT_EQ(rec_->Count(gpu::Call::kBufferUpload), 1u);
    const gpu::CallRecord& up = rec_->Log().back();
    EXPECT_EQ(up.args[1], c.offset);
    // A size of 0 means up to the end, and the log holds the resolved length: offset 0 gives 64 -
    // 0 = 64.
    EXPECT_EQ(up.args[2], c.size ? c.size : 64 - c.offset);
    EXPECT_EQ(up.args[3], c.flags);
  }
  // The cases after the last good one all failed to lock, so there is no lock left to undo.
  EXPECT_EQ(vb->Unlock(), gpu::ERR_INVALIDCALL);
  vb->Release();
}

// Walks a device through loss and recovery. Two things stand in the way of Reset, the default-pool
// buffer and the vertex shader, and they are removed one at a time to show that each blocks it.
// The managed texture stays alive throughout and must keep its contents.
TEST_F(GpuRecordingTest, LossThenResetOnceDefaultObjectsAreGone) {
  gpu::VertexBuffer* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, gpu::POOL_DEFAULT, &vb), gpu::OK);
  gpu::Texture* managed = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &managed), gpu::OK);
  gpu::LockedRect locked;
  managed->LockRect(0, &locked, nullptr, 0);
  // A marker byte, looked for again after the Reset.
  static_cast<uint8_t*>(locked.bits)[0] = 0xAB;
  managed->UnlockRect(0);
  // The same tokens the layout tests build: stream 0, an element of type 2 in register 0, and the
  // end.
  const uint32_t decl[] = {(1u << 29), (2u << 29) | (2u << 16), 0xFFFFFFFFu};
  uint32_t shader = 0;
  ASSERT_EQ(device_->CreateVertexShader(decl, 3, nullptr, &shader, 0), gpu::OK);
  uint32_t program = 0;
  ASSERT_EQ(device_->CreateVertexShader(decl, 3, decl, &program, 0), gpu::OK);  // a handle; it never runs
  // Deleted at once, so that shader is the only vertex shader left to hold up the Reset below.
  ASSERT_EQ(device_->DeleteVertexShader(program), gpu::OK);

  // The 3 is how many times TestCooperativeLevel reports the device lost. After that it answers
  // ERR_DEVICENOTRESET, and asking again does not change this; only a successful Reset brings back
  // OK.
  gpu::SimulateLoss(device_, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(device_->TestCooperativeLevel(), gpu::ERR_DEVICELOST) << i;
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), gpu::ERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), gpu::ERR_DEVICENOTRESET);
  EXPECT_EQ(device_->TestCooperativeLevel(), gpu::ERR_DEVICENOTRESET);
  // While lost, draws do nothing and succeed.
  device_->BeginScene();
  float v[12] = {};
  // Position only, 12 bytes a vertex, which matches the stride of the draw. The call is valid in
  // itself, so the zero count below is due to the loss.
  device_->SetVertexShader(0x2);
  EXPECT_EQ(device_->DrawPrimitiveUP(gpu::PT_TRIANGLELIST, 1, v, 12), gpu::OK);
  device_->EndScene();
  EXPECT_EQ(rec_->DrawnPrimitives(), 0u);

  gpu::PresentParameters pp = Windowed(32, 16);
  // A refused Reset leaves the device waiting, so the same call can be tried again once the
  // objects are gone.
  EXPECT_EQ(device_->Reset(&pp), gpu::ERR_INVALIDCALL);
  vb->Release();
  EXPECT_EQ(device_->Reset(&pp), gpu::ERR_INVALIDCALL);  // the shader still lives
  device_->DeleteVertexShader(shader);
  ASSERT_EQ(device_->Reset(&pp), gpu::OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), gpu::OK);
  gpu::Surface* bb = nullptr;
  device_->GetBackBuffer(0, 0, &bb);
  // The width comes from the parameters given to Reset and not from the fixture's 64.
  EXPECT_EQ(bb->Width(), 32u);
  // GetBackBuffer handed out a reference, which is given back before the device is reset again.
  bb->Release();
  uint32_t cull = 0;
  device_->GetRenderState(gpu::RS_CULLMODE, &cull);
  EXPECT_EQ(cull, gpu::CULL_CCW);
  EXPECT_EQ(managed->LevelSurface(0)->Bits()[0], 0xAB);

  // A minimised full-screen window is lost until it comes back.
  rec_->SetWindowLost(true);
  EXPECT_EQ(device_->TestCooperativeLevel(), gpu::ERR_DEVICELOST);
  EXPECT_EQ(device_->Reset(&pp), gpu::ERR_DEVICELOST);
  rec_->SetWindowLost(false);
  EXPECT_EQ(device_->TestCooperativeLevel(), gpu::ERR_DEVICENOTRESET);
  EXPECT_EQ(device_->Reset(&pp), gpu::OK);
  managed->Release();
}

TEST_F(GpuRecordingTest, PalettesLightsAndValidation) {
  gpu::PaletteEntry entries[256] = {};
  entries[1] = {1, 2, 3, 4};
  EXPECT_EQ(device_->SetPaletteEntries(255, entries), gpu::OK);
  EXPECT_EQ(device_->SetPaletteEntries(256, entries), gpu::ERR_INVALIDCALL);
  EXPECT_EQ(device_->SetCurrentTexturePalette(255), gpu::OK);
  gpu::PaletteEntry back[256];
  device_->GetPaletteEntries(255, back);
  // The entry's fields run red, green, blue, so the third value set is the blue one.
  EXPECT_EQ(back[1].blue, 3);

  gpu::Light light{};
  // A zeroed light has type 0, which is not a valid type, so nothing is stored.
  EXPECT_EQ(device_->SetLight(0, &light), gpu::ERR_INVALIDCALL);  // type 0
  light.type = 1;
  light.range = 9;
  // Light numbers may have gaps: 40 works with no lower one set, and 41, never set, cannot be
  // read.
  EXPECT_EQ(device_->SetLight(40, &light), gpu::OK);
  gpu::Light got;
  ASSERT_EQ(device_->GetLight(40, &got), gpu::OK);
  EXPECT_EQ(got.range, 9.0f);
  EXPECT_EQ(device_->GetLight(41, &got), gpu::ERR_INVALIDCALL);
  // Enabling a light that was never set creates it, with type 3 and a direction along +z, so the
  // GetLight after it succeeds.
  ASSERT_EQ(device_->LightEnable(2, true), gpu::OK);  // a default light
  ASSERT_EQ(device_->GetLight(2, &got), gpu::OK);
  EXPECT_EQ(got.type, 3u);
  EXPECT_EQ(got.direction.z, 1.0f);

  uint32_t passes = 0;
  EXPECT_EQ(device_->ValidateDevice(&passes), gpu::OK);
  // Sets what ValidateDevice answers from now on, and the code must come back to the caller
  // unchanged.
  rec_->SetValidateAnswer(0x88760818u, 0);
  EXPECT_EQ(device_->ValidateDevice(&passes), 0x88760818u);
}

}  // namespace
