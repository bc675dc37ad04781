// A real window on a virtual X server: keys typed with xdotool arrive in the
// key queue and in the keyboard device's key state.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "os/input.h"
#include "os/testing/xvfb.h"
#include "os/window.h"
#include "platform/dinput.h"
#include "platform/exit.h"
#include "platform/window.h"

// After GoogleTest: the X11 headers define macros (None, Bool) that its
// headers use as names.
#include <SDL_syswm.h>

// SDL's X11 video keeps a D-Bus connection that only SDL_Quit gives back; the
// leak checker is told about that library's blocks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

os::LResult GameProc(os::WindowHandle w, uint32_t m, os::WParam wp, os::LParam lp) {
  os::LResult r = 0;
  if (callmessagehandler(w, m, wp, lp, &r)) return r;
  return os::DefaultWindowProc(w, m, wp, lp);
}

// Pumps the window's messages until the condition holds; gives up after a
// generous while (a stuck X server must not hang the suite).
template <typename Cond>
bool PumpUntil(Cond cond) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pumpmainwindow();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class XvfbKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WINDOW_resetstate();
    os::SetInputService(nullptr);
    std::string reason;
    if (!xvfb_.Start(&reason)) GTEST_SKIP() << reason;
    display_ = xvfb_.Name();
    os::ShutdownVideo();
    ASSERT_TRUE(os::InitVideo("x11")) << SDL_GetError();
  }
  void TearDown() override {
    KEYBOARD_shutdown();
    if (window_) os::DestroyAppWindow(window_);
    os::FlushWindowMessages();
    os::ShutdownVideo();
    WINDOW_resetstate();
    xvfb_.Stop();
  }
  int Xdotool(const std::string& args) {
    std::string cmd = "DISPLAY=" + display_ + " xdotool " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
  }

  ostest::XvfbDisplay xvfb_;
  std::string display_;
  os::WindowHandle window_ = nullptr;
};

TEST_F(XvfbKeysTest, TypedKeysReachTheQueueAndTheKeyState) {
  ASSERT_TRUE(ostest::OnPath("xdotool")) << "xdotool is not installed (apt-get install xdotool)";
  EXPECT_FALSE(os::IsHeadless());
  window_ = os::CreateAppWindow("KIVO xdotool", 0, 0, 320, 240, 0, GameProc);
  ASSERT_NE(window_, nullptr);
  setmainwindow(window_, window_, 0);
  KEYBOARD_init();

  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &wm));
  ASSERT_EQ(wm.subsystem, SDL_SYSWM_X11);
  std::string id = std::to_string(static_cast<unsigned long>(wm.info.x11.window));
  pumpmainwindow();
  ASSERT_EQ(Xdotool("windowfocus --sync " + id), 0);
  ASSERT_TRUE(PumpUntil([&] { return os::IsForegroundWindow(window_); })) << "the window never got focus";

  ASSERT_EQ(Xdotool("key Right a"), 0);
  uint32_t keys[2] = {0, 0};
  int got = 0;
  ASSERT_TRUE(PumpUntil([&] {
    while (got < 2) {
      uint32_t k = getkey();
      if (!k) break;
      keys[got++] = k;
    }
    return got == 2;
  }));
  EXPECT_EQ(keys[0], 0x004D4D00u);  // Right: key code 0x4D00, scan code 77
  EXPECT_EQ(keys[1], 0x001E0061u);  // 'a' with its scan code 30

  // Alt+Q is a system key: it queues nothing, so the next key is the 'b'.
  ASSERT_EQ(Xdotool("key alt+q b"), 0);
  uint32_t next = 0;
  ASSERT_TRUE(PumpUntil([&] { return (next = getkey()) != 0; }));
  EXPECT_EQ(next, 0x00300062u);

  ASSERT_EQ(Xdotool("keydown Left"), 0);
  auto leftDown = [] {
    return (static_cast<const uint8_t*>(KEYBOARD_getstate(INPUT_STATE_READ))[0xCB] & 0x80) != 0;
  };
  ASSERT_TRUE(PumpUntil(leftDown));
  EXPECT_TRUE(PumpUntil([] { return getkeydowntable()[0x4B] == 1; }));
  ASSERT_EQ(Xdotool("keyup Left"), 0);
  ASSERT_TRUE(PumpUntil([&] { return !leftDown(); }));
  EXPECT_TRUE(PumpUntil([] { return getkeydowntable()[0x4B] == 0; }));
}

}  // namespace
