// The main window on a virtual X server: titled "KIVO 2005"; while another
// window holds the focus the game loop stands still inside the focus check,
// which writes "FOCUS LOST.." and "FOCUS GAINED.." to the debugger output.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "apptest.h"
#include "os/testing/xvfb.h"
#include "platform/ticks.h"
#include "platform/window.h"

// After GoogleTest: the X11 headers define macros that its headers use.
#include <SDL_syswm.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using apptest::AppShellTest;
using apptest::S;

// What the focus callback saw, and the loop's iteration count at that moment.
std::atomic<int> g_iterations{0};
std::atomic<int> g_lostAt{-1};
std::atomic<int> g_gainedAt{-1};
std::atomic<int> g_lostCalls{0};
std::atomic<int> g_gainedCalls{0};

void RecordFocus(int lost, int) {
  if (lost) {
    g_lostAt = g_iterations.load();
    ++g_lostCalls;
  } else {
    g_gainedAt = g_iterations.load();
    ++g_gainedCalls;
  }
}

class XvfbFocusTest : public AppShellTest {
 protected:
  void SetUp() override {
    AppShellTest::SetUp();
    WINDOW_resetstate();
    std::string reason;
    if (!xvfb_.Start(&reason)) GTEST_SKIP() << reason;
    display_ = xvfb_.Name();
    unsetenv("SDL_VIDEODRIVER");  // the other tests run on the dummy driver
    os::ShutdownVideo();
    ASSERT_TRUE(os::InitVideo("x11")) << SDL_GetError();
  }
  void TearDown() override {
    if (other_) os::DestroyAppWindow(other_);
    APP_resetState();
    os::FlushWindowMessages();
    os::ShutdownVideo();
    WINDOW_resetstate();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    xvfb_.Stop();
    AppShellTest::TearDown();
  }
  std::string Xdotool(const std::string& args) {
    std::string cmd = "DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (fgets(buf, sizeof(buf), p)) out += buf;
      pclose(p);
    }
    return out;
  }
  static std::string XId(os::WindowHandle window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return "";
    return std::to_string(static_cast<unsigned long>(wm.info.x11.window));
  }
  // One iteration of a game loop: the messages of the frame, then the sync
  // tasks (the focus check among them).
  static void Iterate() {
    os::WindowMessage m;
    while (os::PeekWindowMessage(&m, true)) {
      if (m.message != os::WMSG_QUIT) os::DispatchWindowMessage(m);
    }
    SYNCTASK_run(0);
    ++g_iterations;
  }
  template <typename Cond>
  static bool IterateUntil(Cond cond) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Iterate();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  ostest::XvfbDisplay xvfb_;
  std::string display_;
  os::WindowHandle other_ = nullptr;
};

TEST_F(XvfbFocusTest, TheGameStandsStillWhileAnotherWindowHoldsTheFocus) {
  ASSERT_TRUE(ostest::OnPath("xdotool")) << "xdotool is not installed (apt-get install xdotool)";
  EXPECT_FALSE(os::IsHeadless());
  S()->SetInt("WINDOWED", 1);
  os::WindowHandle window = APP_createMainWindow();
  ASSERT_NE(window, nullptr);
  other_ = os::CreateAppWindow("Another program", 0, 0, 200, 150, 0, os::DefaultWindowProc);
  ASSERT_NE(other_, nullptr);
  const std::string mainId = XId(window), otherId = XId(other_);
  ASSERT_FALSE(mainId.empty());
  Iterate();
  // The X server knows the window by its title.
  EXPECT_EQ(Xdotool("search --name '^KIVO 2005$'"), mainId + "\n");

  SYNCTASK_init();
  SYNCTASK_add(APP_checkFocus, -1, 0);
  ASSERT_TRUE(APP_addFocusLostCallback(RecordFocus));
  g_iterations = 0;
  g_lostAt = g_gainedAt = -1;
  g_lostCalls = g_gainedCalls = 0;
  Xdotool("windowfocus --sync " + mainId);
  ASSERT_TRUE(IterateUntil([&] { return os::IsForegroundWindow(window); })) << "the window never got focus";
  EXPECT_EQ(g_lostCalls, 0);

  // Another window takes the focus; a helper gives it back once the game
  // has noticed (from inside the focus check, the loop cannot).
  testing::internal::CaptureStderr();
  std::thread helper([&] {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_lostCalls == 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Xdotool("windowfocus --sync " + mainId);
  });
  Xdotool("windowfocus --sync " + otherId);
  const bool regained = IterateUntil([] { return g_gainedCalls > 0; });
  helper.join();
  const std::string debugger = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(regained) << "focus never came back";

  EXPECT_EQ(g_lostCalls, 1);
  EXPECT_EQ(g_gainedCalls, 1);
  // Not one loop iteration between losing and regaining the focus.
  EXPECT_EQ(g_lostAt.load(), g_gainedAt.load());
  const size_t lost = debugger.find("FOCUS LOST..\n");
  const size_t gained = debugger.find("FOCUS GAINED..\n");
  ASSERT_NE(lost, std::string::npos) << debugger;
  ASSERT_NE(gained, std::string::npos) << debugger;
  EXPECT_LT(lost, gained);
  EXPECT_NE(debugger.find("Not FOREGROUND WINDOW!!\n", lost), std::string::npos);
  EXPECT_EQ(AUDIO_focusStandin().suspends, 1);
  EXPECT_EQ(AUDIO_focusStandin().resumes, 1);
  EXPECT_EQ(APP_isFocusLost(), 0);

  // With "NOLOSSFOCUS" the game keeps running in the background.
  S()->SetInt("NOLOSSFOCUS", 1);
  Xdotool("windowfocus --sync " + otherId);
  ASSERT_TRUE(IterateUntil([&] { return !os::IsForegroundWindow(window); }));
  const int before = g_iterations;
  Iterate();
  Iterate();
  EXPECT_EQ(g_iterations, before + 2);
  EXPECT_EQ(g_lostCalls, 1);
  EXPECT_EQ(APP_isFocusLost(), 0);
  SYNCTASK_remove(APP_checkFocus);
  APP_removeFocusLostCallback(RecordFocus);
}

}  // namespace
