// The display layer on the recording device: formats, intervals, windows,
// device creation, reset and loss.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/gpu/recording.h"
#include "platform/window.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/display.h"
#include "vorn/gfx/statecache.h"

namespace {

// Each test edits facts_ first, then calls Start, which runs Init against them. Tests that loop
// over several cards call TearDown by hand between rows and set context_ to null themselves.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    facts_ = gpu::DefaultFacts();
    // The library's windows on SDL's dummy driver (no display is probed).
    ASSERT_TRUE(os::InitVideo("dummy"));
  }
  void TearDown() override {
    // The pointer is deleted but not cleared here. The framework calls TearDown once more after
    // the test body, so a test that has already called it must null context_, or the context would
    // be deleted twice.
    if (context_) {
      context_->UnregisterSymbols();
      delete context_;
    }
    VORN::UseRecordingAdapter(nullptr);
    os::FlushWindowMessages();
    WINDOW_resetstate();
  }
  // A context on the recording adapter with the facts, and a target.
  // (Without `mustInit` the adapter serves even when no capability record
  // could be had.)
  void Start(uint32_t width = 640, uint32_t height = 480, bool mustInit = true) {
    VORN::UseRecordingAdapter(&facts_);
    context_ = new VORN::Context;
    const bool initialised = context_->Init();
    if (mustInit) {
      // A failed assertion returns from Start alone, before the target is made; the calling test
      // still runs on.
      ASSERT_TRUE(initialised);
    }
    target_ = context_->CreateRenderTarget();
    // Start stops short of Open, so that a test can still set bit depth, display mode and
    // callbacks, which Open then acts on.
    target_->SetSize(static_cast<float>(width), static_cast<float>(height));
  }
  VORN::Device& Dev() { return target_->GetDevice(); }
  // Looked up on each call instead of being stored, so it follows whichever device target_ holds
  // at that moment.
  gpu::RecordingDevice* Rec() { return gpu::RecordingDevice::From(target_->GetGpuDevice()); }
  // Reads the value back from the device itself, not from the library's cached copies, so it shows
  // what was really sent.
  uint32_t State(uint32_t state) {
    uint32_t v = 0;
    target_->GetGpuDevice()->GetRenderState(state, &v);
    return v;
  }

  gpu::AdapterFacts facts_;
  // Owned by the fixture and deleted in TearDown.
  VORN::Context* context_ = nullptr;
  // Obtained from the context and never deleted by the fixture. After DestroyRenderTarget or
  // TearDown it must not be used until Start sets it again.
  VORN::RenderTarget* target_ = nullptr;
};

// Tests both edges of the range with a width: 20 gives 24 bits and 30 gives 16, while 19 and 31
// give 0. A depth format gives 0 too, so the function is of no use for sizing depth buffers.
TEST(DisplayFormatTest, BitsPerPixel) {
  const struct {
    uint32_t format, bits;
  } cases[] = {{19, 0}, {20, 24}, {21, 32}, {22, 32}, {23, 16}, {24, 16}, {25, 16}, {26, 16},
               {27, 8}, {28, 8},  {29, 16}, {30, 16}, {31, 0},  {0, 0},   {gpu::FMT_D16, 0}};
  for (const auto& c : cases) EXPECT_EQ(VORN::FormatBitsPerPixel(c.format), c.bits) << c.format;
}

TEST_F(DisplayTest, FullScreenWithoutDeepModesFallsBackTo16Bits) {
  facts_.modes = {{640, 480, 60, gpu::FMT_R5G6B5}, {1024, 768, 60, gpu::FMT_R5G6B5}};
  Start();
  target_->SetBitDepth(32);
  target_->SetDepthBits(16);
  // Mode 0 is full screen on a window of the library, and mode 1 is windowed. Modes 2 and 3 use a
  // window supplied by the host.
  Dev().SetDisplayMode(0);
  ASSERT_EQ(target_->Open(), 1);
  EXPECT_EQ(target_->GetBitDepth(), 16u);
  // The fallback is written over the request as well: 32 was asked for, and both getters now say
  // 16.
  EXPECT_EQ(target_->GetRequestedBitDepth(), 16u);
  EXPECT_EQ(Dev().GetBackBufferFormat(), gpu::FMT_R5G6B5);
  EXPECT_EQ(VORN::gPresentParameters.windowed, 0u);
  EXPECT_EQ(target_->GetDepthStencilFormat(), gpu::FMT_D16);
}

// Every row asks for 24 depth and 8 stencil bits and checks what Open wrote back to the target. On
// the 16-bit desktop the answer is 16 and 0 even where the card also accepts D24S8.
TEST_F(DisplayTest, WindowedDepthStencilFollowsTheDesktop) {
  const struct {
    uint32_t desktop;
    std::vector<uint32_t> depthFormats;
    uint32_t format, depth, stencil, colour;
  } cases[] = {
      {gpu::FMT_X8R8G8B8, {gpu::FMT_D16, gpu::FMT_D24X8, gpu::FMT_D24S8}, gpu::FMT_D24S8, 24, 8, 32},
      // 16-bit desktop: the depth takes its 16 bits, and D16 is used.
      {gpu::FMT_R5G6B5, {gpu::FMT_D16, gpu::FMT_D24X8, gpu::FMT_D24S8}, gpu::FMT_D16, 16, 0, 16},
      {gpu::FMT_R5G6B5, {gpu::FMT_D16}, gpu::FMT_D16, 16, 0, 16},
  };
  for (const auto& c : cases) {
    // Starts again from the defaults, because SetUp does not run between rows and the last row's
    // formats would otherwise remain.
    facts_ = gpu::DefaultFacts();
    facts_.desktop.format = c.desktop;
    facts_.depthFormats = c.depthFormats;
    Start();
    target_->SetDepthBits(24);
    Dev().SetStencilBits(8);
    Dev().SetDisplayMode(1);
    ASSERT_EQ(target_->Open(), 1) << c.desktop;
    EXPECT_EQ(target_->GetDepthStencilFormat(), c.format) << c.desktop;
    EXPECT_EQ(target_->GetDepthBits(), c.depth) << c.desktop;
    EXPECT_EQ(target_->GetStencilBits(), c.stencil) << c.desktop;
    EXPECT_EQ(target_->GetBitDepth(), c.colour) << c.desktop;
    EXPECT_EQ(VORN::gPresentParameters.windowed, 1u);
    // Takes this row's context and windows down before the next Start, which overwrites context_
    // without deleting what it held.
    TearDown();
    context_ = nullptr;
  }
}

// The two arguments are both request and result. A chosen format writes its own bits back, so
// asking for 32 and 0 on a card with only D24S8 returns 24 and 8. When nothing fits, the result is
// FMT_UNKNOWN and both values stay as asked, as in the row with 40.
TEST_F(DisplayTest, DepthStencilLadder) {
  using V = std::vector<uint32_t>;
  // The first list holds the formats the card accepts at all, the second those among them that
  // fail the match with the display format. A format has to pass both tests to be chosen.
  const struct {
    V accepted, mismatched;
    uint32_t d, s;
    uint32_t format, wantD, wantS;
  } cases[] = {
      {{gpu::FMT_D16}, {}, 16, 0, gpu::FMT_D16, 16, 0},
      {{gpu::FMT_D15S1}, {}, 15, 1, gpu::FMT_D15S1, 15, 1},
      {{gpu::FMT_D24X8}, {}, 24, 0, gpu::FMT_D24X8, 24, 0},
      {{gpu::FMT_D24S8}, {}, 24, 8, gpu::FMT_D24S8, 24, 8},
      {{gpu::FMT_D24X4S4}, {}, 24, 4, gpu::FMT_D24X4S4, 24, 4},
      // D24X4S4 exists but does not match: D16 instead.
      {{gpu::FMT_D24X4S4, gpu::FMT_D16}, {gpu::FMT_D24X4S4}, 24, 4, gpu::FMT_D16, 16, 0},
      // ... and without D16 the fallbacks reach it again: it must match.
      {{gpu::FMT_D24X4S4}, {gpu::FMT_D24X4S4}, 24, 4, gpu::FMT_UNKNOWN, 24, 4},
      // D16 does not match: the next step that fits takes over.
      {{gpu::FMT_D16, gpu::FMT_D24S8}, {gpu::FMT_D16}, 16, 0, gpu::FMT_D24S8, 24, 8},
      {{gpu::FMT_D16, gpu::FMT_D32}, {}, 40, 0, gpu::FMT_UNKNOWN, 40, 0},
      {{gpu::FMT_D32, gpu::FMT_D24S8}, {}, 32, 0, gpu::FMT_D32, 32, 0},
      {{gpu::FMT_D24S8}, {}, 32, 0, gpu::FMT_D24S8, 24, 8},
      {{gpu::FMT_D24X4S4}, {}, 32, 0, gpu::FMT_D24X4S4, 24, 4},
      {{gpu::FMT_D24X8}, {}, 32, 8, gpu::FMT_D24X8, 24, 0},
      {{gpu::FMT_D32, gpu::FMT_D24S8}, {gpu::FMT_D32}, 32, 0, gpu::FMT_UNKNOWN, 32, 0},
      {{}, {}, 16, 0, gpu::FMT_UNKNOWN, 16, 0},
  };
  int row = 0;
  for (const auto& c : cases) {
    facts_ = gpu::DefaultFacts();
    facts_.depthFormats = c.accepted;
    facts_.depthMismatches = c.mismatched;
    // Init is not required to succeed here, since a row may describe a card with no depth format
    // at all and only the choice of format is under test.
    Start(640, 480, false);
    Dev().ChooseWindowedFormats();  // the display format the checks use
    // Copies, because the call overwrites both values and the table is const.
    uint32_t d = c.d, s = c.s;
    EXPECT_EQ(Dev().ChooseDepthStencilFormat(&d, &s), c.format) << "row " << row;
    EXPECT_EQ(d, c.wantD) << "row " << row;
    EXPECT_EQ(s, c.wantS) << "row " << row;
    TearDown();
    context_ = nullptr;
    ++row;
  }
}

// Depth and stencil are asked for as a pair, with no stepping down to a neighbour: 24 with 2 is
// refused although formats with 4 and 8 stencil bits are there.
TEST_F(DisplayTest, IsDisplaySupportedTestsOneFormatPerCombination) {
  facts_.depthFormats = {gpu::FMT_D16, gpu::FMT_D15S1, gpu::FMT_D24X8, gpu::FMT_D24S8, gpu::FMT_D24X4S4, gpu::FMT_D32};
  Start();
  const struct {
    // The pair 32 and 8 counts as supported although none of the six formats holds both, so a true
    // answer does not promise stencil bits at that depth.
    uint32_t d, s;
  } supported[] = {{16, 0}, {15, 1}, {24, 0}, {24, 8}, {24, 4}, {32, 0}, {32, 8}};
  for (bool windowed : {true, false}) {
    for (const auto& c : supported) EXPECT_TRUE(Dev().IsDisplaySupported(0, 32, c.d, c.s, windowed)) << c.d << c.s;
    EXPECT_FALSE(Dev().IsDisplaySupported(0, 32, 16, 8, windowed));
    EXPECT_FALSE(Dev().IsDisplaySupported(0, 32, 24, 2, windowed));
  }
  EXPECT_EQ(Dev().GetBackBufferFormat(), facts_.desktop.format);  // the windowed question set it
}

// The card has D16 alone. A query for 24 and 8 is refused outright, whereas
// ChooseDepthStencilFormat may settle for another format.
TEST_F(DisplayTest, IsDisplaySupportedRefusesAFormatTheCardLacks) {
  facts_.depthFormats = {gpu::FMT_D16};
  Start();
  EXPECT_TRUE(Dev().IsDisplaySupported(0, 16, 16, 0, false));
  EXPECT_FALSE(Dev().IsDisplaySupported(0, 16, 24, 8, false));
}

// The two wishes are not treated alike. Without vertical sync, a card offering only
// PRESENT_INTERVAL_ONE still opens and uses that interval; with vertical sync, a card offering
// only PRESENT_INTERVAL_IMMEDIATE makes Open return 0.
TEST_F(DisplayTest, PresentationIntervals) {
  const uint32_t both = gpu::PRESENT_INTERVAL_ONE | gpu::PRESENT_INTERVAL_IMMEDIATE;
  const struct {
    uint32_t vsync, offered;
    int opens;
    uint32_t interval;
  } cases[] = {
      {0, both, 1, gpu::PRESENT_INTERVAL_IMMEDIATE},
      {1, both, 1, gpu::PRESENT_INTERVAL_ONE},
      {0, gpu::PRESENT_INTERVAL_ONE, 1, gpu::PRESENT_INTERVAL_ONE},
      // Vertical sync wanted from a card that cannot wait for it.
      {1, gpu::PRESENT_INTERVAL_IMMEDIATE, 0, 0},
  };
  for (const auto& c : cases) {
    facts_ = gpu::DefaultFacts();
    facts_.caps.presentationIntervals = c.offered;
    Start();
    // The retrieval asks for one frame per refresh whatever the card says.
    EXPECT_EQ(VORN::gPresentParameters.fullScreenPresentationInterval, gpu::PRESENT_INTERVAL_ONE);
    target_->SetBitDepth(32);
    target_->SetVSync(c.vsync);
    // Full screen, because the parameter under test is the full-screen interval.
    Dev().SetDisplayMode(0);
    ASSERT_EQ(target_->Open(), c.opens) << c.vsync << " " << c.offered;
    if (c.opens) {
      EXPECT_EQ(VORN::gPresentParameters.fullScreenPresentationInterval, c.interval);
    }
    TearDown();
    context_ = nullptr;
  }
}

// The number of presents equals the number of back buffers: one buffer needs one, two need two.
// The index drops from 1 to 0 as a result, and with the index at 0 a further call does nothing.
TEST_F(DisplayTest, PresentToFrontPresentsUntilTheFrontBufferHoldsTheLastFrame) {
  for (uint32_t count : {1u, 2u}) {
    Start();
    Dev().SetBackBufferCount(count);
    Dev().SetDisplayMode(1);
    ASSERT_EQ(target_->Open(), 1);
    EXPECT_EQ(target_->GetBackBufferIndex(), 1u);
    // Drops whatever was logged up to here, so the count covers PresentToFront alone.
    Rec()->ClearLog();
    Dev().PresentToFront();
    EXPECT_EQ(Rec()->Count(gpu::Call::kPresent), count);
    EXPECT_EQ(target_->GetBackBufferIndex(), 0u);
    Dev().PresentToFront();
    // The log was not cleared in between, so an unchanged total proves that the second call
    // presented nothing.
    EXPECT_EQ(Rec()->Count(gpu::Call::kPresent), count);
    TearDown();
    context_ = nullptr;
  }
}

// Follows the main window from the library's own to the host's, then to a new one of the
// library's, and finally through the target's destruction. The host's window has to survive every
// step.
TEST_F(DisplayTest, ModeSwitchesDestroyOnlyTheLibrarysWindow) {
  Start();
  Dev().SetWindowName("Switching");
  Dev().SetDisplayMode(0);
  ASSERT_EQ(target_->Open(), 1);
  os::WindowHandle own = VORN::GetMainWindow();
  ASSERT_TRUE(os::IsAppWindow(own));
  EXPECT_TRUE(VORN::LibraryOwnsWindow());
  EXPECT_STREQ(SDL_GetWindowTitle(own), "Switching");
  EXPECT_TRUE(os::IsWindowClassRegistered("Switching"));
  // The global function and the namespaced one must name the same window.
  EXPECT_EQ(getmainwindow(), own);
  int sw = 0, sh = 0, ww = 0, wh = 0;
  ASSERT_TRUE(os::GetScreenSize(&sw, &sh));
  os::GetClientSize(own, &ww, &wh);
  EXPECT_EQ(ww, sw);  // the desktop's size; the back buffer is 640x480
  EXPECT_EQ(wh, sh);

  // Created and destroyed by the test; the library only borrows it.
  os::WindowHandle host = os::CreateAppWindow("host", 0, 0, 320, 240, os::WINDOW_OPENGL, os::DefaultWindowProc);
  ASSERT_NE(host, nullptr);
  Dev().SetExternalWindow(&host);
  Dev().SetDisplayMode(2);
  // The mode being left is recorded as soon as the new one is set, before Open acts on it.
  EXPECT_EQ(target_->GetPreviousDisplayMode(), 0);
  ASSERT_EQ(target_->Open(), 1);
  // Open with the host's window destroys the library's own, which nobody would use any more.
  EXPECT_FALSE(os::IsAppWindow(own));
  EXPECT_EQ(VORN::GetMainWindow(), host);
  EXPECT_FALSE(VORN::LibraryOwnsWindow());

  Dev().SetDisplayMode(0);
  ASSERT_EQ(target_->Open(), 1);
  EXPECT_TRUE(os::IsAppWindow(host));
  EXPECT_NE(VORN::GetMainWindow(), host);
  os::WindowHandle second = VORN::GetMainWindow();
  EXPECT_TRUE(os::IsAppWindow(second));

  // target_ dangles from here on. TearDown touches only context_, so that does no harm.
  context_->DestroyRenderTarget(target_);
  EXPECT_FALSE(os::IsAppWindow(second));
  // The window class, registered under the window's name, goes together with the library's window.
  EXPECT_FALSE(os::IsWindowClassRegistered("Switching"));
  EXPECT_TRUE(os::IsAppWindow(host));
  os::DestroyAppWindow(host);
}

// Open fails both when no external window was ever set and when the handle passed in is null.
TEST_F(DisplayTest, ExternalModesNeedTheHostsWindow) {
  Start();
  Dev().SetDisplayMode(3);
  EXPECT_EQ(target_->Open(), 0);
  os::WindowHandle none = nullptr;
  Dev().SetExternalWindow(&none);
  EXPECT_EQ(target_->Open(), 0);
}

// With its terminator a name of 255 characters takes 256 bytes, the most that is accepted. One
// character more is refused, not cut, and the earlier name stays.
TEST_F(DisplayTest, WindowNamesBelow256Characters) {
  Start();
  EXPECT_TRUE(Dev().SetWindowName(std::string(255, 'a').c_str()));
  EXPECT_EQ(std::string(target_->GetWindowName()), std::string(255, 'a'));
  EXPECT_FALSE(Dev().SetWindowName(std::string(256, 'b').c_str()));
  EXPECT_EQ(std::string(target_->GetWindowName()), std::string(255, 'a'));
}

TEST_F(DisplayTest, MixedProcessingRefusedFallsBackToSoftware) {
  facts_.refusedProcessing = gpu::CREATE_MIXED_VERTEXPROCESSING;
  Start();
  Dev().SetDisplayMode(1);
  ASSERT_EQ(target_->Open(), 1);
  gpu::CreationParameters cp{};
  target_->GetGpuDevice()->GetCreationParameters(&cp);
  // Compared for equality, so the fallback must drop the mixed flag and not merely add the
  // software one.
  EXPECT_EQ(cp.behaviorFlags, gpu::CREATE_SOFTWARE_VERTEXPROCESSING);

  // Neither: no device, not even for the capabilities.
  facts_.refusedProcessing |= gpu::CREATE_SOFTWARE_VERTEXPROCESSING;
  TearDown();
  context_ = nullptr;
  // TearDown leaves facts_ alone, so this second context meets both refusals. Init is allowed to
  // fail, as no device can be made to read capabilities from.
  Start(640, 480, false);
  EXPECT_EQ(VORN::GetDeviceCaps(), nullptr);
  Dev().SetDisplayMode(1);
  EXPECT_EQ(target_->Open(), 0);
}

TEST_F(DisplayTest, ARefusedResetIsTriedOnceMore) {
  Start();
  Dev().SetDisplayMode(1);
  ASSERT_EQ(target_->Open(), 1);
  gpu::Device* device = target_->GetGpuDevice();
  // Refuses just the next reset. The log then shows two: the refused one and the retry that
  // succeeds.
  Rec()->RefuseResets(1);
  Rec()->ClearLog();
  target_->SetSize(800, 600);
  ASSERT_EQ(target_->Open(), 1);  // the device exists: reset
  // The same pointer shows that the device was reset in place and not created anew.
  EXPECT_EQ(target_->GetGpuDevice(), device);
  EXPECT_EQ(Rec()->Count(gpu::Call::kReset), 2u);
  EXPECT_EQ(device->Parameters().backBufferWidth, 800u);
  EXPECT_FALSE(os::IsMinimised(VORN::GetMainWindow()));
  ASSERT_NE(target_->BackBufferSurface(), nullptr);

  // Two refusals use up the single retry, so Open reports failure.
  Rec()->RefuseResets(2);
  EXPECT_EQ(target_->Open(), 0);
}

// Globals, because the callbacks are lambdas without captures and a plain function, none of which
// can reach the fixture. The test zeroes them itself.
int g_lostPasses = 0, g_restored = 0, g_handled = 0;
constexpr uint32_t kProbeMessage = os::WMSG_USER + 77;
int CountMessage(WindowRecord*, os::WindowHandle, uint32_t, os::WParam, os::LParam, os::LResult* result) {
  ++g_handled;
  *result = 0;
  return 1;
}

// Simulates a loss lasting three passes of the wait loop. Each pass runs the lost-device callback
// and handles one message, then a single reset and the restored callback follow, all inside one
// Present.
TEST_F(DisplayTest, ALostDeviceIsWaitedForAndRestored) {
  Start();
  Dev().SetDisplayMode(1);
  ASSERT_EQ(target_->Open(), 1);
  g_lostPasses = g_restored = g_handled = 0;
  Dev().SetLostDeviceCallback([] { ++g_lostPasses; });
  Dev().SetRestoredCallback([] { ++g_restored; });
  setmessagehandler(kProbeMessage, CountMessage);
  enablemessagehandlers();
  // Five are posted but only three passes follow, so a loop that emptied the whole queue in one
  // pass would be caught.
  for (int i = 0; i < 5; ++i) os::PostWindowMessage(VORN::GetMainWindow(), kProbeMessage, 0, 0);
  for (int i = 0; i < 4; ++i) target_->Present();
  EXPECT_EQ(VORN::GetFrameCounter(), 4u);
  // A known value to be overwritten: a reset puts render states back to their defaults, so a
  // remembered 1 would be stale. The -2 seen afterwards shows that the cache was invalidated.
  VORN::gZWriteCache = 1;

  Rec()->SimulateLoss(3);
  Rec()->ClearLog();
  target_->Present();
  EXPECT_EQ(g_lostPasses, 3);
  EXPECT_EQ(g_handled, 3);  // one message a pass
  EXPECT_EQ(g_restored, 1);
  EXPECT_EQ(Rec()->Count(gpu::Call::kReset), 1u);
  EXPECT_EQ(VORN::gZWriteCache, -2);
  EXPECT_EQ(VORN::GetFrameCounter(), 1u);  // counted from the restore
  EXPECT_EQ(target_->GetGpuDevice()->TestCooperativeLevel(), gpu::OK);
  setmessagehandler(kProbeMessage, nullptr);
}

TEST_F(DisplayTest, AFailedRestoreAsksTheWindowToClose) {
  Start();
  Dev().SetDisplayMode(1);
  ASSERT_EQ(target_->Open(), 1);
  // Empties the queue first, so a close message found later must come from WaitAndRestore.
  os::FlushWindowMessages();
  Rec()->SimulateLoss(1);
  // Two refusals, to defeat the first attempt and its retry alike.
  Rec()->RefuseResets(2);
  Dev().WaitAndRestore();
  os::WindowMessage m{};
  // Accumulated over the whole queue, since other messages may lie around the one sought.
  bool closed = false;
  while (os::PeekWindowMessage(&m, true)) closed |= m.message == os::WMSG_CLOSE && m.window == VORN::GetMainWindow();
  EXPECT_TRUE(closed);
}

// Sets the library's globals before Open and reads their effect back from the device. The card is
// shaped so that two values cannot pass unchanged: it has no table fog, and it offers more lights
// than the target uses.
TEST_F(DisplayTest, OpenAppliesTheTargetAndTheRenderManagersSettings) {
  facts_.caps.rasterCaps &= ~gpu::RASTERCAPS_FOGTABLE;
  facts_.caps.maxActiveLights = 40;
  Start();
  VORN::gGlobalFog = {1, 3, 2, 0.25f};
  VORN::gMaterialLevel = 0.5f;
  VORN::gAmbientColour = 0xFF102030u;
  VORN::gLightingEnable = 0;
  Dev().SetDisplayMode(1);
  ASSERT_EQ(target_->Open(), 1);
  EXPECT_EQ(State(gpu::RS_FOGENABLE), 1u);
  EXPECT_EQ(State(gpu::RS_FOGTABLEMODE), 0u);  // no table fog on this card
  EXPECT_EQ(State(gpu::RS_FOGVERTEXMODE), 2u);
  float density = 0;
  // Render states are 32-bit words, so the float travels as its bit pattern and is copied back
  // with memcpy instead of being converted.
  uint32_t bits = State(gpu::RS_FOGDENSITY);
  std::memcpy(&density, &bits, sizeof density);
  EXPECT_EQ(density, 0.25f);
  EXPECT_EQ(State(gpu::RS_FOGCOLOR), 0xFFFFFFFFu);
  EXPECT_EQ(State(gpu::RS_LIGHTING), 0u);
  EXPECT_EQ(State(gpu::RS_AMBIENT), 0xFF102030u);
  // The card offers 40 lights and the target takes 16 of them. The loop below shows that of these
  // only the first three are switched on.
  EXPECT_EQ(target_->GetLightsEnabled(), 16u);
  for (uint32_t i = 0; i < 16; ++i) {
    bool on = false;
    target_->GetGpuDevice()->GetLightEnable(i, &on);
    EXPECT_EQ(on, i < 3) << i;
  }
  gpu::Material m{};
  target_->GetGpuDevice()->GetMaterial(&m);
  EXPECT_EQ(m.ambient.r, 0.5f);
  EXPECT_EQ(m.ambient.a, 0.5f);
  EXPECT_EQ(m.diffuse.r, 0.0f);
  EXPECT_EQ(VORN::gScreenWidth, 640.0f);
  // These globals outlive the fixture, so they are set back for the tests that follow.
  VORN::gGlobalFog = {0, 0, 0, 1.0f};
  VORN::gMaterialLevel = 1.0f;
  VORN::gAmbientColour = 0;
  VORN::gLightingEnable = 1;

  // The first frame is opaque black, read back through the image buffer.
  uint32_t size = 0;
  uint8_t* image = Dev().CreateImageBuffer(&size);
  // 640 by 480 pixels at four bytes each make 1228800 bytes. The caller owns the buffer and must
  // hand the same size to VORN::Free.
  ASSERT_EQ(size, 640u * 480u * 4u);
  ASSERT_TRUE(Dev().ReadBackBuffer(image));
  bool black = true;
  for (uint32_t i = 0; i < size; i += 4) black &= image[i] == 0 && image[i + 1] == 0 && image[i + 2] == 0 && image[i + 3] == 0xFF;
  EXPECT_TRUE(black);
  VORN::Free(image, size);
}

// Bits are rounded up to whole bytes with a minimum of two. The target has 10 by 3, thus 30
// pixels: depth 8 gives 60 bytes, 17 gives 90 and 25 gives 120. No Open is needed, as size and
// depth come from the target's settings.
TEST_F(DisplayTest, ImageBuffersTakeTwoThreeOrFourBytesAPixel) {
  Start();
  target_->SetSize(10, 3);
  const struct {
    uint32_t depth, bytes;
  } cases[] = {{8, 60}, {16, 60}, {17, 90}, {24, 90}, {25, 120}, {32, 120}};
  for (const auto& c : cases) {
    target_->SetBitDepth(c.depth);
    uint32_t size = 0;
    uint8_t* buffer = Dev().CreateImageBuffer(&size);
    EXPECT_EQ(size, c.bytes) << c.depth;
    VORN::Free(buffer, size);
  }
  EXPECT_FALSE(Dev().ReadBackBuffer(nullptr));
}

TEST_F(DisplayTest, TheGammaRampComesBackWhenTheTargetGoes) {
  Start();
  Dev().SetDisplayMode(1);
  ASSERT_EQ(target_->Open(), 1);
  gpu::Device* device = target_->GetGpuDevice();
  gpu::GammaRamp before, dark{}, after;
  device->GetGammaRamp(&before);
  device->SetGammaRamp(0, &dark);
  // An extra reference keeps the device alive after its target is destroyed, so that the ramp can
  // still be read. The Release at the end balances it.
  device->AddRef();
  context_->DestroyRenderTarget(target_);
  device->GetGammaRamp(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  device->Release();
}

}  // namespace
