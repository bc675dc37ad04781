// The GL back end on a virtual X server (Mesa's software rasteriser in CI):
// pixel rules, texture sampling, depth, viewport, culling, buffer locks,
// loss and readback, read from the back buffer.
#include "os/gpu/tests/gl_fixture.h"
#include "platform/alloccount.h"

// SDL's X11 video keeps a D-Bus connection that only SDL_Quit gives back; the
// leak checker is told about that library's blocks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using gputest::GpuGlTest;
using gputest::kRhwFvf;
using gputest::kXyzFvf;
using gputest::RhwVertex;
using gputest::XyzVertex;

// The quad spans 10 to 20 but lights pixels 10 to 19: pixels on its left and top edges are drawn,
// and those on its right and bottom edges are not. The loop starts and ends outside the quad, so
// an extra pixel is noticed as well as a missing one.
TEST_F(GpuGlTest, ScreenQuadCoversWholePixelsFromItsTopLeftCorner) {
  Begin();
  Quad(10, 10, 20, 20, 0.5f, 0xFFFFFFFF);
  gpu::Picture p = End();
  for (uint32_t i = 8; i < 23; ++i) {
    bool inside = i >= 10 && i <= 19;
    EXPECT_EQ(p.Argb(i, 15) == 0xFFFFFFFF, inside) << "x " << i;
    EXPECT_EQ(p.Argb(15, i) == 0xFFFFFFFF, inside) << "y " << i;
  }
}

TEST_F(GpuGlTest, AdapterListsTheDisplaysModesInBothFormats) {
  gpu::AdapterIdentifier id;
  ASSERT_EQ(adapter_->GetAdapterIdentifier(0, 0, &id), gpu::OK);
  EXPECT_NE(id.description[0], '\0');  // the GL renderer's name
  EXPECT_EQ(id.vendorId, gpu::NEUTRAL_VENDOR_ID);
  uint32_t count = adapter_->GetAdapterModeCount(0);
  ASSERT_GT(count, 0u);
  for (uint32_t i = 0; i < count; ++i) {
    gpu::DisplayMode m;
    ASSERT_EQ(adapter_->EnumAdapterModes(0, i, &m), gpu::OK);
    uint32_t other = m.format == gpu::FMT_X8R8G8B8 ? gpu::FMT_R5G6B5 : gpu::FMT_X8R8G8B8;
    bool paired = false;
    for (uint32_t j = 0; j < count; ++j) {
      gpu::DisplayMode n;
      adapter_->EnumAdapterModes(0, j, &n);
      // A mode cannot pair with itself, since the format must differ. The partner may sit anywhere
      // in the list, so the whole list is searched for each mode.
      paired |= n.width == m.width && n.height == m.height && n.refreshRate == m.refreshRate && n.format == other;
    }
    EXPECT_TRUE(paired) << m.width << "x" << m.height;
  }
  gpu::DisplayMode desktop;
  ASSERT_EQ(adapter_->GetAdapterDisplayMode(0, &desktop), gpu::OK);
  EXPECT_EQ(desktop.width, 640u);  // the virtual screen
}

// One drawn pixel is enough to fix both the row order and the byte order: it must be at offset 0,
// and its neighbours to the right and below must keep the clear colour.
TEST_F(GpuGlTest, TopLeftPixelIsTheFirstByteOfTheReadback) {
  Begin(0xFF000000);
  Quad(0, 0, 1, 1, 0.5f, 0xFF102030);
  gpu::Picture p = End();
  ASSERT_EQ(p.format, gpu::FMT_X8R8G8B8);
  EXPECT_EQ(p.bytes[0], 0x30);  // blue, green, red in memory
  EXPECT_EQ(p.bytes[1], 0x20);
  EXPECT_EQ(p.bytes[2], 0x10);
  EXPECT_EQ(p.bytes[4], 0x00);  // (1, 0) is not drawn
  // One pitch further on is pixel (0, 1), the row below.
  EXPECT_EQ(p.bytes[p.pitch], 0x00);
}

TEST_F(GpuGlTest, CheckerSamplesExactTexelsWithLinearFiltering) {
  std::vector<uint8_t> bytes(4 * 4 * 4);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      uint32_t c = ((x + y) & 1) ? 0xFFFFFFFF : 0xFF0000FF;
      // The checker alone looks the same after a half turn or with x and y swapped, so one odd
      // texel is needed to reveal either.
      if (x == 3 && y == 0) c = 0xFF00FF00;  // a marker for the orientation
      std::memcpy(&bytes[(y * 4 + x) * 4], &c, 4);
    }
  }
  gpu::Texture* t = MakeTexture(4, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, bytes);
  device_->SetTexture(0, t);
  device_->SetTextureStageState(0, gpu::TSS_MINFILTER, gpu::TEXF_LINEAR);
  device_->SetTextureStageState(0, gpu::TSS_MAGFILTER, gpu::TEXF_LINEAR);
  Begin();
  // Pixel centres lie on whole coordinates, so the half-pixel shift puts them on texel centres:
  // pixel 0 is 0.5 of 4 units in, at u = 0.125, the middle of texel 0. Linear filtering then has
  // nothing to blend. Without the shift, samples would fall on texel borders and mix neighbours.
  Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xFFFFFFFF);
  gpu::Picture p = End();
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      uint32_t want;
      std::memcpy(&want, &bytes[(y * 4 + x) * 4], 4);
      EXPECT_EQ(p.Argb(x, y), want) << x << "," << y;
    }
  }
  EXPECT_EQ(p.Argb(4, 0), 0xFF000000u);
  device_->SetTexture(0, nullptr);
  t->Release();
}

// The quads overlap from 20 to 40. Drawing order alone would give the overlap to a different quad
// in each round, so only the depth comparison can make both rounds agree.
TEST_F(GpuGlTest, DepthOrderHoldsInBothDrawingOrders) {
  for (bool nearFirst : {true, false}) {
    Begin();
    if (nearFirst) {
      Quad(0, 0, 40, 40, 0.25f, 0xFF00FF00);
      Quad(20, 20, 60, 60, 0.75f, 0xFFFF0000);
    } else {
      Quad(20, 20, 60, 60, 0.75f, 0xFFFF0000);
      Quad(0, 0, 40, 40, 0.25f, 0xFF00FF00);
    }
    gpu::Picture p = End();
    EXPECT_EQ(p.Argb(30, 30), 0xFF00FF00u) << nearFirst;  // the near quad wins the overlap
    EXPECT_EQ(p.Argb(50, 50), 0xFFFF0000u) << nearFirst;
  }
}

TEST_F(GpuGlTest, ViewportIsMeasuredFromTheTop) {
  // This clear runs before the viewport is set and gives the rows above it a known black.
  device_->Clear(0, nullptr, gpu::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
  gpu::Viewport vp{0, 50, 320, 190, 0.0f, 1.0f};
  ASSERT_EQ(device_->SetViewport(&vp), gpu::OK);
  // No rectangle is passed, yet the clear must stay inside the viewport, which covers rows 50 to
  // 239.
  device_->Clear(0, nullptr, gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
  gpu::Picture cleared;
  ASSERT_EQ(gpu::ReadBackBuffer(device_, &cleared), gpu::OK);
  EXPECT_EQ(cleared.Argb(300, 49), 0xFF000000u);
  EXPECT_EQ(cleared.Argb(300, 50), 0xFFFFFFFFu);
  EXPECT_EQ(cleared.Argb(0, 239), 0xFFFFFFFFu);
  // A model-space triangle through the viewport's whole height: identity
  // transforms put y = 1 at the viewport's top row.
  device_->BeginScene();
  XyzVertex tri[3] = {{-1, 1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFFFF0000}, {-1, -1, 0.5f, 0xFFFF0000}};
  device_->SetVertexShader(kXyzFvf);
  ASSERT_EQ(device_->DrawPrimitiveUP(gpu::PT_TRIANGLELIST, 1, tri, sizeof(XyzVertex)), gpu::OK);
  gpu::Picture p = End();
  EXPECT_EQ(p.Argb(300, 49), 0xFF000000u);
  EXPECT_EQ(p.Argb(2, 51), 0xFFFF0000u);  // the triangle's top edge is the viewport's
  EXPECT_EQ(p.Argb(2, 48), 0xFF000000u);
  // The triangle fills the part where x / 320 + (y - 50) / 190 is below 1. Here the sum is about
  // 0.94 + 0.95, well past the diagonal, so the white of the clear remains.
  EXPECT_EQ(p.Argb(300, 230), 0xFFFFFFFFu);  // below its diagonal
}

TEST_F(GpuGlTest, ClipDepthRunsFromZeroToW) {
  // Identity transforms: z 0.5 is drawn; z -0.25 lies in front of the near
  // plane and is clipped, although GL's own range would keep it.
  for (float z : {0.5f, -0.25f}) {
    Begin();
    XyzVertex tri[3] = {{-1, 1, z, 0xFFFFFFFF}, {1, 1, z, 0xFFFFFFFF}, {-1, -1, z, 0xFFFFFFFF}};
    device_->SetVertexShader(kXyzFvf);
    device_->DrawPrimitiveUP(gpu::PT_TRIANGLELIST, 1, tri, sizeof(XyzVertex));
    gpu::Picture p = End();
    // Pixel (5, 5) is well inside the triangle's outline for both depths, so only clipping by z
    // can leave it undrawn.
    EXPECT_EQ(p.Argb(5, 5) == 0xFFFFFFFF, z >= 0.0f) << z;
  }
}

TEST_F(GpuGlTest, CullModesCullByTurnOnScreen) {
  struct Case {
    uint32_t cull;
    bool clockwise;
    bool drawn;
  };
  const Case cases[] = {{gpu::CULL_NONE, true, true}, {gpu::CULL_NONE, false, true}, {gpu::CULL_CW, true, false},
                        {gpu::CULL_CW, false, true},  {gpu::CULL_CCW, true, true},   {gpu::CULL_CCW, false, false}};
  for (const Case& c : cases) {
    device_->SetRenderState(gpu::RS_CULLMODE, c.cull);
    Begin();
    // Clockwise on screen (y down): top left, top right, bottom left.
    RhwVertex cw[3] = {{10, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {50, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                       {10, 50, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    // Swapping two corners reverses the turn but covers the same area, so one probe at (15, 15)
    // serves both directions.
    if (!c.clockwise) std::swap(cw[1], cw[2]);
    device_->SetVertexShader(kRhwFvf);
    device_->DrawPrimitiveUP(gpu::PT_TRIANGLELIST, 1, cw, sizeof(RhwVertex));
    gpu::Picture p = End();
    EXPECT_EQ(p.Argb(15, 15) == 0xFFFFFFFF, c.drawn) << c.cull << " " << c.clockwise;
  }
}

// Fills one buffer in three parts and draws each part straight after its fill, all within one
// scene. A later fill must not disturb a quad already issued from an earlier part.
TEST_F(GpuGlTest, NoOverwriteFillsOfOneBufferDrawTheirOwnContents) {
  gpu::VertexBuffer* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(3 * 4 * sizeof(RhwVertex), gpu::USAGE_DYNAMIC | gpu::USAGE_WRITEONLY, kRhwFvf,
                                        gpu::POOL_DEFAULT, &vb),
            gpu::OK);
  device_->SetStreamSource(0, vb, sizeof(RhwVertex));
  device_->SetVertexShader(kRhwFvf);
  const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  Begin();
  for (uint32_t i = 0; i < 3; ++i) {
    uint8_t* p = nullptr;
    uint32_t bytes = 4 * sizeof(RhwVertex);
    // The first lock discards the old contents. The other two promise to leave data in use alone,
    // which holds because each pass writes its own range of four vertices.
    ASSERT_EQ(vb->Lock(i * bytes, bytes, &p, i == 0 ? gpu::LOCK_DISCARD : gpu::LOCK_NOOVERWRITE), gpu::OK);
    float x0 = 10.0f + 30.0f * i;
    RhwVertex v[4] = {{x0, 10, 0.5f, 1, colours[i], 0, 0}, {x0 + 20, 10, 0.5f, 1, colours[i], 0, 0},
                      {x0, 30, 0.5f, 1, colours[i], 0, 0}, {x0 + 20, 30, 0.5f, 1, colours[i], 0, 0}};
    std::memcpy(p, v, sizeof(v));
    vb->Unlock();
    // The first vertex, i * 4, matches the byte offset locked above, and the strip's four vertices
    // make two triangles.
    ASSERT_EQ(device_->DrawPrimitive(gpu::PT_TRIANGLESTRIP, i * 4, 2), gpu::OK);
  }
  gpu::Picture p = End();
  // Quad i runs from 10 + 30 * i to 30 + 30 * i, so the probe hits its middle.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(p.Argb(20 + 30 * i, 20), colours[i]) << i;
  device_->SetStreamSource(0, nullptr, 0);
  vb->Release();
}

// Walks a device through loss, a refused reset and a good one, then draws again from a texture
// whose bytes the test never supplies a second time.
TEST_F(GpuGlTest, ManagedTextureDrawsTheSameAfterLossAndReset) {
  // A DXT1 block of c0 red, c1 blue, every index 2: the shape library's
  // 5/8 : 3/8 mix.
  std::vector<uint8_t> block = {0x00, 0xF8, 0x1F, 0x00, 0xAA, 0xAA, 0xAA, 0xAA};
  gpu::Texture* t = MakeTexture(4, gpu::FMT_DXT1, gpu::POOL_MANAGED, block);
  gpu::VertexBuffer* vb = nullptr;
  // This buffer is never drawn from; it is here to make the first Reset fail while it exists.
  ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, gpu::POOL_DEFAULT, &vb), gpu::OK);
  device_->SetTexture(0, t);
  auto draw = [&] {
    Begin();
    Quad(0, 0, 8, 8, 0.5f, 0xFFFFFFFF);
    return End().Argb(2, 2);
  };
  uint32_t before = draw();
  EXPECT_EQ(before, 0xFF9F005Fu);

  // The count of 3 is the number of polls that answer lost. The fourth reports that the device can
  // be reset, and only then does the test call Reset.
  gpu::SimulateLoss(device_, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(device_->TestCooperativeLevel(), gpu::ERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), gpu::ERR_DEVICENOTRESET);
  EXPECT_EQ(device_->Reset(&pp_), gpu::ERR_INVALIDCALL);  // the DEFAULT buffer lives
  vb->Release();
  ASSERT_EQ(device_->Reset(&pp_), gpu::OK);
  // Reset returns device state to its defaults, so lighting, culling and the texture binding are
  // set again; otherwise the second draw would not be comparable with the first.
  device_->SetRenderState(gpu::RS_LIGHTING, 0);
  device_->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  device_->SetTexture(0, t);
  EXPECT_EQ(draw(), before);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), gpu::OK);
  device_->SetTexture(0, nullptr);
  t->Release();
}

// Repeats a frame that clears, draws a quad, refills a vertex buffer, draws it by index and
// presents, then compares the allocation counters around thirty of them.
TEST_F(GpuGlTest, FramesAllocateNothingOnceMade) {
  gpu::Texture* t = MakeTexture(4, gpu::FMT_R5G6B5, gpu::POOL_MANAGED, std::vector<uint8_t>(32, 0x1F));
  gpu::VertexBuffer* vb = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(RhwVertex), 0, kRhwFvf, gpu::POOL_MANAGED, &vb), gpu::OK);
  gpu::IndexBuffer* ib = nullptr;
  ASSERT_EQ(device_->CreateIndexBuffer(12, 0, gpu::FMT_INDEX16, gpu::POOL_MANAGED, &ib), gpu::OK);
  uint8_t* p = nullptr;
  ib->Lock(0, 0, &p, 0);
  // Both triangles, 0 1 2 and 1 3 2, turn the same way and share the edge between corners 1 and 2.
  // The six 16-bit indices fill the 12-byte buffer.
  const uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
  std::memcpy(p, idx, sizeof(idx));
  ib->Unlock();
  // The offset n moves the second quad, so the vertex data changes from frame to frame.
  auto frame = [&](int n) {
    device_->Clear(0, nullptr, gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->BeginScene();
    device_->SetTexture(0, t);
    Quad(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
    vb->Lock(0, 0, &p, gpu::LOCK_DISCARD);
    RhwVertex v[4] = {{20.0f + n, 0, 0.5f, 1, 0xFFFF0000, 0, 0}, {40.0f + n, 0, 0.5f, 1, 0xFFFF0000, 1, 0},
                      {20.0f + n, 20, 0.5f, 1, 0xFFFF0000, 0, 1}, {40.0f + n, 20, 0.5f, 1, 0xFFFF0000, 1, 1}};
    std::memcpy(p, v, sizeof(v));
    vb->Unlock();
    device_->SetStreamSource(0, vb, sizeof(RhwVertex));
    device_->SetIndices(ib, 0);
    device_->DrawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 4, 0, 2);
    device_->EndScene();
    device_->Present(nullptr, nullptr, nullptr, nullptr);
  };
  // Five warm-up frames let anything made on first use be allocated before the counters are read.
  for (int n = 0; n < 5; ++n) frame(n);
  AllocCounts before = ALLOC_counts();
  for (int n = 0; n < 30; ++n) frame(n);
  AllocCounts after = ALLOC_counts();
  EXPECT_EQ(after.news, before.news);
  EXPECT_EQ(after.memAllocs, before.memAllocs);
  device_->SetTexture(0, nullptr);
  device_->SetStreamSource(0, nullptr, 0);
  device_->SetIndices(nullptr, 0);
  ib->Release();
  vb->Release();
  t->Release();
}

// Every texel holds index 5, so the whole quad shows that one palette entry.
TEST_F(GpuGlTest, PalettedTextureFollowsThePalette) {
  gpu::Texture* t = MakeTexture(4, gpu::FMT_P8, gpu::POOL_MANAGED, std::vector<uint8_t>(16, 5));
  gpu::PaletteEntry entries[256] = {};
  entries[5] = {255, 0, 0, 255};
  device_->SetPaletteEntries(3, entries);
  device_->SetCurrentTexturePalette(3);
  device_->SetTexture(0, t);
  Begin();
  Quad(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
  EXPECT_EQ(End().Argb(1, 1), 0xFFFF0000u);
  entries[5] = {0, 0, 255, 255};
  // Only the palette's contents change: neither the texture nor the current palette is set again,
  // so the next draw has to notice the new entries by itself.
  device_->SetPaletteEntries(3, entries);
  Begin();
  Quad(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
  EXPECT_EQ(End().Argb(1, 1), 0xFF0000FFu);
  device_->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GpuGlTest, SixteenBitBackBufferReadsBackInItsOwnFormat) {
  device_->Release();
  // Clearing the pointer keeps it from naming the released device if the creation below fails.
  device_ = nullptr;
  gpu::PresentParameters pp{64, 32, gpu::FMT_R5G6B5, 1, 0, gpu::SWAPEFFECT_DISCARD, window_, 0, 1, gpu::FMT_D16,
                            0, 0, gpu::PRESENT_INTERVAL_IMMEDIATE};
  ASSERT_EQ(adapter_->CreateDevice(0, 1, window_, gpu::CREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device_), gpu::OK);
  device_->Clear(0, nullptr, gpu::CLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
  gpu::Picture p;
  ASSERT_EQ(gpu::ReadBackBuffer(device_, &p), gpu::OK);
  // A row is 64 pixels of 2 bytes, without padding.
  EXPECT_EQ(p.pitch, 128u);
  // Full red keeps its top five bits in R5G6B5, giving 0xF800, stored low byte first.
  EXPECT_EQ(p.bytes[0] | (p.bytes[1] << 8), 0xF800);
  std::string error;
  std::string path = ::testing::TempDir() + "gpu_readback.png";
  // The picture is passed on in its 16-bit format, so writing the PNG has to cope with that layout
  // too.
  EXPECT_TRUE(gpu::WritePng(path, p, &error)) << error;
}

}  // namespace
