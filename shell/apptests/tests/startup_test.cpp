// Start-up checks: the heap budget, the graphics version from the device
// probe, the memory-mapping check with its system message, the platform
// start and the graphics-card check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "apptest.h"
#include "os/glprobe.h"
#include "os/msgbox.h"
#include "os/sysinfo.h"
#include "platform/allocator.h"
#include "platform/exit.h"
#include "platform/filedevice.h"
#include "platform/memory.h"
#include "vorn/gfx/memory.h"

namespace {

using apptest::AppShellTest;
using apptest::S;

TEST(StartupHeap, BudgetFollowsPhysicalMemory) {
  struct Case {
    int mb;
    uint32_t budget, pool;
    bool half;
  };
  const Case cases[] = {
      {32, 0x3300000, 0x600000, true},
      {70, 0x3300000, 0x600000, true},
      {71, 0x4B00000, 0x1200000, false},
      {4096, 0x4B00000, 0x1200000, false},
  };
  for (const Case& c : cases) {
    const HeapPlan plan = APP_planHeap(c.mb);
    EXPECT_EQ(plan.budget, c.budget) << c.mb;
    EXPECT_EQ(plan.texturePool, c.pool) << c.mb;
    EXPECT_EQ(plan.halfSizeTextures, c.half) << c.mb;
  }
}

// Probes standing for machines' graphics.
template <int kind, int major, int minor>
bool Probe(os::GraphicsCaps* caps) {
  *caps = os::GraphicsCaps{};
  caps->kind = kind;
  caps->glMajor = major;
  caps->glMinor = minor;
  return kind != os::GRAPHICS_NONE;
}

TEST(StartupGraphics, VersionFromTheDeviceProbe) {
  struct Case {
    os::GraphicsProbeFn probe;
    int want;
  };
  const Case cases[] = {
      {Probe<os::GRAPHICS_NONE, 0, 0>, 0},       {Probe<os::GRAPHICS_CONTEXT, 1, 5>, 2048},
      {Probe<os::GRAPHICS_CONTEXT, 2, 0>, 2048}, {Probe<os::GRAPHICS_CONTEXT, 2, 1>, 2049},
      {Probe<os::GRAPHICS_CONTEXT, 4, 6>, 2049}, {Probe<os::GRAPHICS_NULL, 2, 1>, 2049},
      {Probe<os::GRAPHICS_CONTEXT, 3, 0>, 2049},
  };
  for (const Case& c : cases) {
    os::SetGraphicsProbe(c.probe);
    EXPECT_EQ(APP_getDirectXVersion(), c.want);
  }
  os::SetGraphicsProbe(nullptr);
}

TEST(StartupGraphics, HeadlessTheProbeDescribesTheNullDevice) {
  ASSERT_TRUE(os::InitVideo("dummy"));
  os::SetGraphicsProbe(nullptr);
  os::GraphicsCaps caps;
  ASSERT_TRUE(os::ProbeGraphics(&caps));
  EXPECT_EQ(caps.kind, os::GRAPHICS_NULL);
  EXPECT_EQ(APP_getDirectXVersion(), 2049);
  // The card check runs on the null device (its objects on the game heap,
  // which the start-up has made by then).
  ASSERT_TRUE(VORN::UseGameHeap(32u << 20));
  SGR_resetCardFlags();
  SGR_applyCardQuirks();
  EXPECT_EQ(SGR_isCardSupported(), 1);
  EXPECT_EQ(SGR_getVideoMemoryMB(), 64);
  EXPECT_EQ(SGR_hasShadowSupport(), 1);
  EXPECT_GT(os::DesktopColourDepth(), 7);
  os::SetGraphicsProbe(nullptr);
  os::ShutdownVideo();
}

class StartupDeathTest : public AppShellTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AppShellTest::SetUp();
    os::SetMessageBoxHeadless(true);
  }
  void TearDown() override {
    os::SetMessageBoxHeadless(false);
    os::SetGraphicsProbe(nullptr);
    AppShellTest::TearDown();
  }
};

// The system messages take their texts from the shipped language database.
const char* DataSet() { return std::getenv("KIVO_BINARY_DIR"); }

// In the shipped data set's folder with the heap and the file system up, as
// the game is when it shows a message.
void EnterDataSet() {
  std::filesystem::current_path(DataSet());
  NuvelMemory::Startup(64u << 20);
  removeexithandler(MEM_shutdown);  // as the platform start does
  FILESYS_init(0, 0, 0);
}

TEST_F(StartupDeathTest, MappableMemoryPassesAndTooMuchAsksAndCancelLeaves) {
  EXPECT_TRUE(APP_checkPageFile(APP_PAGEFILEMEGABYTES));
  EXPECT_TRUE(os::CanMapMemory(1u << 20));
  EXPECT_FALSE(os::CanMapMemory(0));
  if (!DataSet()) GTEST_SKIP() << "KIVO_BINARY_DIR is not set";
  // More than the address space holds: retry or cancel; the headless answer
  // is cancel, which leaves with code 1.
  EXPECT_EXIT(
      {
        EnterDataSet();
        APP_checkPageFile(1 << 30);
      },
      ::testing::ExitedWithCode(1), "1073741824");
}

TEST_F(StartupDeathTest, AnOldGraphicsDeviceIsRefused) {
  if (!DataSet()) GTEST_SKIP() << "KIVO_BINARY_DIR is not set";
  EXPECT_EXIT(
      {
        std::filesystem::current_path(DataSet());
        os::SetGraphicsProbe(Probe<os::GRAPHICS_CONTEXT, 1, 4>);
        APP_startupChecks();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "needs a newer graphics driver");
}

TEST_F(StartupDeathTest, ThePlatformStartsWithTheBudgetOfTheMachine) {
  EXPECT_EXIT(
      {
        os::SetGraphicsProbe(Probe<os::GRAPHICS_NULL, 2, 1>);
        APP_startupChecks();
        const HeapPlan plan = APP_planHeap(static_cast<int>(os::PhysicalMemoryBytes() >> 20));
        bool ok = APP_getHeapBudget() == plan.budget && NuvelMemory::Instance() != nullptr &&
                  SGR_state().texturePoolBudget == plan.texturePool && APP_isFocusLost() == 0 &&
                  MEM_totalfree(0) >= plan.budget;
        void* block = MEM_alloc("TEST::block", 1 << 20, 0);
        ok = ok && block != nullptr;
        MEM_free(block);
        std::fprintf(stderr, ok ? "platform up\n" : "platform wrong\n");
        std::exit(ok ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "platform up");
}

TEST_F(StartupDeathTest, SystemInformationAndTheGraphicsCard) {
  ASSERT_TRUE(os::InitVideo("dummy"));
  ASSERT_TRUE(VORN::UseGameHeap(32u << 20));
  SGR_resetCardFlags();
  APP_collectSystemInfo();
  const SystemInfo& info = APP_systemInfo();
  EXPECT_GE(info.processorMHz, 0);
  EXPECT_EQ(info.constant4, 4);
  EXPECT_GT(info.physicalMB, 0);
  EXPECT_EQ(SGR_cardFlags().stencilShadows, 1);  // the card check ran
  EXPECT_TRUE(APP_checkGraphicsCard());
  // An unsupported card: a fatal message once the language database is up.
  SGR_cardFlags().hardwareDevice = 0;
  if (!DataSet()) GTEST_SKIP() << "KIVO_BINARY_DIR is not set";
  S()->SetString("AVAILABLE_LANGS", "eng,fre,ger");
  EXPECT_EXIT(
      {
        EnterDataSet();
        APP_checkGraphicsCard();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "is not supported");
}

}  // namespace
