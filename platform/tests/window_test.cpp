/*
 * Drives the window layer with window messages and checks what comes out of it: queued keys, the
 * key-down table, mouse position, activation, the handler table and the single-instance check. The
 * fixture opens a window on SDL's dummy video driver and installs a fake input service; GameProc
 * passes the window's messages to the handler table. Most tests call that table directly, while
 * posted messages and pushed SDL events get there when pumpmainwindow runs. The layer's state is
 * shared by the whole process, so it is reset around the tests.
 */
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

#include "os/input.h"
#include "os/single_instance.h"
#include "platform/dinput.h"
#include "platform/exit.h"
#include "platform/tests/fake_input.h"

namespace {

// An unhandled message goes on to the default procedure; r starts at 0, so a handler that sets no
// result answers 0.
os::LResult GameProc(os::WindowHandle w, uint32_t m, os::WParam wp, os::LParam lp) {
  os::LResult r = 0;
  if (callmessagehandler(w, m, wp, lp, &r)) return r;
  return os::DefaultWindowProc(w, m, wp, lp);
}

// Packs a key message's parameter: repeat count from bit 0, scan code from bit 16, then the
// extended flag. Repeat 2 with scan 0x1E gives 0x001E0002.
os::LParam KeyLParam(int repeat, int scan, bool extended = false) {
  return static_cast<os::LParam>(static_cast<uint32_t>(repeat) | (static_cast<uint32_t>(scan) << 16) |
                                 (extended ? os::KEYLP_EXTENDED : 0u));
}

class WindowLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WINDOW_resetstate();
    old_ = os::SetInputService(&service_);
    ASSERT_TRUE(os::InitVideo("dummy"));
    window_ = os::CreateAppWindow("KIVO test", 0, 0, 640, 480, 0, GameProc);
    ASSERT_NE(window_, nullptr);
    setmainwindow(window_, window_, 0);
    os::FlushWindowMessages();
  }
  // service_ dies with the fixture, so the keyboard is shut down and the mouse and input exit
  // handlers are taken off the list while it is still alive; the old service goes back in at the
  // end.
  void TearDown() override {
    KEYBOARD_shutdown();
    removeexithandler(MOUSE_shutdown);
    removeexithandler(INPUT_shutdown);
    os::DestroyAppWindow(window_);
    os::FlushWindowMessages();
    WINDOW_resetstate();
    os::SetInputService(old_);
  }
  // Calls the handler table directly, without the queue or GameProc, so the answer tells whether a
  // handler took the message.
  bool Send(uint32_t message, os::WParam wparam, os::LParam lparam, os::LResult* result = nullptr) {
    return callmessagehandler(window_, message, wparam, lparam, result);
  }

  fake::Service service_;
  os::InputService* old_ = nullptr;
  os::WindowHandle window_ = nullptr;
};

TEST(WindowHandlerTable, HoldsAtMost128SortedHandlersAndRemovesByNull) {
  WINDOW_resetstate();
  static int calls[200];
  auto handler = [](WindowRecord*, os::WindowHandle, uint32_t m, os::WParam, os::LParam, os::LResult* r) {
    ++calls[static_cast<int32_t>(m) < 0 ? 199 : m % 199];
    *r = static_cast<os::LResult>(m);
    return 1;
  };
  // Negative numbers (as signed) sort first; add in a scrambled order.
  std::vector<uint32_t> messages;
  // 127 is prime, so i * 37 % 127 gives 127 different numbers, 1000 to 1126, out of order.
  // 0x80000000 makes it 128 and, though added last, has to sort in front of them all.
  for (int i = 0; i < 127; ++i) messages.push_back(static_cast<uint32_t>((i * 37) % 127 + 1000));
  messages.push_back(0x80000000u);
  for (uint32_t m : messages) ASSERT_EQ(setmessagehandler(m, handler), 1) << m;
  EXPECT_EQ(setmessagehandler(5000, handler), 0);  // the 129th is refused
  EXPECT_EQ(getmessagehandler(5000), nullptr);
  for (uint32_t m : messages) {
    os::LResult r = 0;
    ASSERT_TRUE(callmessagehandler(nullptr, m, 0, 0, &r)) << m;
    EXPECT_EQ(r, static_cast<os::LResult>(m));
  }
  EXPECT_EQ(setmessagehandler(1050, nullptr), 1);
  EXPECT_EQ(getmessagehandler(1050), nullptr);
  EXPECT_FALSE(callmessagehandler(nullptr, 1050, 0, 0, nullptr));
  // Taking out one entry must leave the others reachable by the lookup.
  for (uint32_t m : messages)
    if (m != 1050) {
      EXPECT_NE(getmessagehandler(m), nullptr) << m;
    }
  EXPECT_EQ(setmessagehandler(5000, handler), 1);  // room again
  disablemessagehandlers();
  EXPECT_FALSE(callmessagehandler(nullptr, 5000, 0, 0, nullptr));
  enablemessagehandlers();
  EXPECT_TRUE(callmessagehandler(nullptr, 5000, 0, 0, nullptr));
  WINDOW_resetstate();
}

TEST_F(WindowLayerTest, RightArrowWithRepeatFiveQueuesFiveKeys) {
  EXPECT_TRUE(Send(os::WMSG_KEYDOWN, os::VKEY_RIGHT, KeyLParam(5, 0x4D, true)));
  EXPECT_EQ(getkeydowntable()[0x4D], 1);
  // A queued key has its scan code from bit 16 up and its key code below: 0x4D and 0x4D00 here. An
  // empty queue reads as 0.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(getkey(), 0x004D4D00u) << i;
  EXPECT_EQ(getkey(), 0u);
  // A repeat count beyond the queue size is cut to it.
  EXPECT_TRUE(Send(os::WMSG_KEYDOWN, os::VKEY_F1, KeyLParam(1000, 0x3B)));
  int n = 0;
  while (getkey() == 0x003B3B00u) ++n;
  EXPECT_EQ(n, WINDOW_KEYQUEUESIZE);
  // Keys without a key code are left to their characters.
  EXPECT_FALSE(Send(os::WMSG_KEYDOWN, 'A', KeyLParam(1, 0x1E)));
  EXPECT_TRUE(Send(os::WMSG_CHAR, 'a', KeyLParam(2, 0x1E)));
  EXPECT_EQ(getkey(), 0x001E0061u);
  EXPECT_EQ(getkey(), 0x001E0061u);
  EXPECT_EQ(getkey(), 0u);
}

TEST_F(WindowLayerTest, FullQueueDropsTheOldestKey) {
  // The queue holds 32 keys after a reset, so the 33rd pushes out number 1 and reading begins at
  // 2.
  for (int i = 1; i <= 33; ++i) queuekey(0x100 + i, i);
  for (int i = 2; i <= 33; ++i) ASSERT_EQ(getkey(), static_cast<uint32_t>((i << 16) | (0x100 + i))) << i;
  EXPECT_EQ(getkey(), 0u);
  queuekey(0x41, 1);
  setkeyqueuesize(4);  // a new size empties the queue
  EXPECT_EQ(getkey(), 0u);
  // Five keys go into four places: 0x41 is lost and 0x42 is the oldest left.
  for (int i = 1; i <= 5; ++i) queuekey(0x40 + i, 0);
  EXPECT_EQ(peekkey(), 0x42u);
  EXPECT_EQ(getkey(), 0x42u);  // peeking does not consume
}

TEST_F(WindowLayerTest, KeyUpClearsBothShiftsAndScanCodesAreMasked) {
  Send(os::WMSG_KEYDOWN, os::VKEY_SHIFT, KeyLParam(1, 42));
  Send(os::WMSG_KEYDOWN, os::VKEY_SHIFT, KeyLParam(1, 54));
  // Both Shift keys arrive as VKEY_SHIFT, so releasing 54 has to clear 42 as well, or a Shift
  // could stay stuck down.
  Send(os::WMSG_KEYUP, os::VKEY_SHIFT, KeyLParam(1, 54) | static_cast<os::LParam>(os::KEYLP_UP));
  EXPECT_EQ(getkeydowntable()[42], 0);
  EXPECT_EQ(getkeydowntable()[54], 0);
  // Bits 16-22 only: the extended bit and bit 23 never index past the table.
  Send(os::WMSG_KEYDOWN, 0, static_cast<os::LParam>(0x01FF0001u));
  EXPECT_EQ(getkeydowntable()[0x7F], 1);
  uint8_t map[128] = {};
  // The entry sends scan 0x10 to 0xFF, which is cut to 0x7F, so nothing is marked at 0x10.
  map[0x10] = 0xFF;  // a map entry is masked too
  setscancodemap(map);
  Send(os::WMSG_KEYDOWN, 'Q', KeyLParam(1, 0x10));
  EXPECT_EQ(getkeydowntable()[0x7F], 1);
  EXPECT_EQ(getkeydowntable()[0x10], 0);
  setscancodemap(nullptr);
  // Losing activation clears the table.
  EXPECT_TRUE(Send(os::WMSG_ACTIVATE, os::ACTIVATE_INACTIVE, 0));
  EXPECT_EQ(getkeydowntable()[0x7F], 0);
}

TEST_F(WindowLayerTest, RawScanModeQueuesScanCodesTranslatedOnRead) {
  KEYBOARD_init();
  setrawscanmode(1);
  EXPECT_TRUE(Send(os::WMSG_KEYDOWN, 'Q', KeyLParam(1, 0x10)));
  // Set after the key was queued: translation happens at the read, so the Shift state at that
  // moment decides, and scan 0x10 becomes 'Q' (0x51).
  service_.keyboard.state[42] = 0x80;  // Shift held
  EXPECT_EQ(getkey(), 0x00100051u);
  // A scan code without a key (Caps Lock toggles) is dropped.
  service_.keyboard.state[42] = 0;
  Send(os::WMSG_KEYDOWN, os::VKEY_CAPITAL, KeyLParam(1, 58));
  Send(os::WMSG_KEYDOWN, 'Q', KeyLParam(1, 0x10));
  EXPECT_EQ(peekkey(), 0x00100051u);  // Caps on: capital Q
  EXPECT_EQ(getkey(), 0x00100051u);   // the peek did not toggle Caps again
  setrawscanmode(0);
  KEYBOARD_translate(58);  // Caps off again
}

TEST_F(WindowLayerTest, DefaultHandlersAnswerSystemMessages) {
  struct Case {
    int fullscreen;
    uint32_t message;
    os::WParam wparam;
    bool handled;
    os::LResult result;
  };
  const Case cases[] = {
      {1, os::WMSG_SYSCOMMAND, os::SYSCMD_SCREENSAVE, true, 0},
      {1, os::WMSG_SYSCOMMAND, os::SYSCMD_MINIMISE | 3, false, -1},
      {1, os::WMSG_SYSCOMMAND, os::SYSCMD_CLOSE, false, -1},
      {0, os::WMSG_SYSCOMMAND, os::SYSCMD_SCREENSAVE, false, -1},
      {0, os::WMSG_POWERBROADCAST, 0, true, WINDOW_POWERDENY},
      {1, os::WMSG_ERASEBKGND, 0, true, 1},
      {0, os::WMSG_ERASEBKGND, 0, false, -1},
      {0, os::WMSG_PAINT, 0, true, 1},
  };
  for (const Case& c : cases) {
    setmainwindow(window_, window_, c.fullscreen);
    // Starting at -1 shows that an unhandled message leaves the result alone, while a handled one
    // writes its own.
    os::LResult r = -1;
    EXPECT_EQ(Send(c.message, c.wparam, 0, &r), c.handled) << c.message << " " << c.wparam;
    EXPECT_EQ(r, c.result) << c.message << " " << c.wparam;
  }
  // Messages for other windows are left alone.
  os::LResult r = -1;
  EXPECT_FALSE(callmessagehandler(reinterpret_cast<os::WindowHandle>(&r), os::WMSG_SYSCOMMAND,
                                  os::SYSCMD_SCREENSAVE, 0, &r));
}

TEST_F(WindowLayerTest, ActivationCloseAndPostedMessages) {
  EXPECT_EQ(iswindowactive(), 1);
  Send(os::WMSG_ACTIVATEAPP, 0, 0);
  EXPECT_EQ(iswindowactive(), 0);
  Send(os::WMSG_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(iswindowactive(), 1);

  EXPECT_TRUE(Send(os::WMSG_CLOSE, 0, 0));
  os::WindowMessage m;
  ASSERT_TRUE(os::PeekWindowMessage(&m, true));
  EXPECT_EQ(m.message, os::WMSG_QUIT);

  static int seen = 0;
  // The handler captures nothing, so the counter is static and has to be cleared for repeated runs
  // in one process.
  seen = 0;
  setmessagehandler(os::WMSG_USER + 5, [](WindowRecord*, os::WindowHandle, uint32_t, os::WParam wp,
                                          os::LParam lp, os::LResult*) {
    seen += static_cast<int>(wp + lp);
    return 1;
  });
  EXPECT_TRUE(postmainwindowmessage(os::WMSG_USER + 5, 2, 1, 1));  // notify on the window's thread: at once
  EXPECT_EQ(seen, 3);
  // From another thread the same message is queued, so seen stays at 3 until the pump adds 20 +
  // 10.
  std::thread other([] { EXPECT_TRUE(postmainwindowmessage(os::WMSG_USER + 5, 20, 10, 1)); });
  other.join();
  EXPECT_EQ(seen, 3);
  static int quits;
  quits = 0;
  setquitcallback([] { ++quits; });
  os::PostQuit(0);
  EXPECT_EQ(pumpmainwindow(), 1);
  EXPECT_EQ(seen, 33);
  EXPECT_EQ(quits, 1);

  WINDOW_resetstate();
  EXPECT_FALSE(postmainwindowmessage(os::WMSG_USER + 5, 0, 0, 0));
}

TEST_F(WindowLayerTest, MouseIsClampedToItsArea) {
  setmousearea(0, 0, 639, 479);
  Send(os::WMSG_MOUSEMOVE, os::MK_LEFT | os::MK_MIDDLE, os::MakeLParam(700, -5));
  int buttons = -1, x = -1, y = -1;
  getmousewindowstate(&buttons, &x, &y);
  // Left is 1, right 2 and middle 4, so 5 is left with middle. The area's last values are
  // inclusive: 700 becomes 639 and -5 becomes 0.
  EXPECT_EQ(buttons, 5);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 0);
  Send(os::WMSG_RBUTTONDOWN, os::MK_RIGHT, os::MakeLParam(100, 200));
  getmousewindowstate(&buttons, &x, &y);
  EXPECT_EQ(buttons, 2);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
  setmousearea(0, 0, 50, 50);  // the current position moves into a new area
  getmousewindowstate(nullptr, &x, &y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 50);
  warpmouse(-10, 20);
  getmousewindowstate(nullptr, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 20);
  resetmousearea();  // no area: positions are taken as they come
  Send(os::WMSG_MOUSEMOVE, 0, os::MakeLParam(300, 301));
  getmousewindowstate(nullptr, &x, &y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 301);
}

TEST_F(WindowLayerTest, SdlKeysReachTheQueueThroughTheAdapter) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(window_);
  e.key.keysym.scancode = SDL_SCANCODE_KP_8;
  // With Num Lock on, keypad 8 also yields text, so one press brings a key event and then a text
  // event.
  e.key.keysym.mod = KMOD_NUM;
  SDL_PushEvent(&e);
  SDL_Event t;
  SDL_zero(t);
  t.type = SDL_TEXTINPUT;
  t.text.windowID = e.key.windowID;
  SDL_strlcpy(t.text.text, "8", sizeof(t.text.text));
  SDL_PushEvent(&t);  // keypad 8 queues its key code, not also its digit
  SDL_zero(t);
  t.type = SDL_TEXTINPUT;
  t.text.windowID = e.key.windowID;
  SDL_strlcpy(t.text.text, "z", sizeof(t.text.text));
  SDL_PushEvent(&t);
  pumpmainwindow();
  EXPECT_EQ(getkey(), 0x00484800u);
  // Text brings no scan code, so 'z' has 0 in the upper half.
  EXPECT_EQ(getkey(), 0x0000007Au);
  EXPECT_EQ(getkey(), 0u);
  EXPECT_EQ(getkeydowntable()[0x48], 1);
}

TEST_F(WindowLayerTest, ScreenSaverIsSavedOnceAndRestored) {
  os::SetScreenSaverAllowed(true);
  screensaver(0);
  EXPECT_FALSE(os::IsScreenSaverAllowed());
  screensaver(1);
  EXPECT_TRUE(os::IsScreenSaverAllowed());
  // Turned off again before the restore, which has to go back to the setting from the start, not
  // to this last one.
  screensaver(0);
  restorescreensaver();
  EXPECT_TRUE(os::IsScreenSaverAllowed());
}

TEST_F(WindowLayerTest, OwnWindowPathOpensAndCloses) {
  // The fixture has already handed window_ to the layer; the reset detaches it so that the layer
  // can open a window of its own.
  WINDOW_resetstate();
  os::WindowHandle w = openmainwindow(320, 240, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(getmainwindow(), w);
  EXPECT_EQ(getwindowrecord()->owned, 1);
  EXPECT_EQ(iswindowlayerup(), 1);
  EXPECT_FALSE(os::IsScreenSaverAllowed());
  // The layer's own procedure hands messages to the table.
  EXPECT_EQ(os::SendWindowMessage(w, os::WMSG_POWERBROADCAST, 0, 0), WINDOW_POWERDENY);
  EXPECT_TRUE(postmainwindowmessage(WINDOW_MSG_DESTROYREQUEST, 0, 0, 0));
  pumpmainwindow();
  EXPECT_EQ(getmainwindow(), nullptr);
  EXPECT_FALSE(os::IsAppWindow(w));
  closemainwindow();
  EXPECT_EQ(iswindowlayerup(), 0);
}

// ------------------------------------------------------------- single instance

class SingleInstanceTest : public WindowLayerTest {
 protected:
  // A fresh runtime directory keeps the lock and socket apart from those of other runs. The
  // variable is set before the base set-up, and the old value is copied because setenv may
  // invalidate the pointer from getenv.
  void SetUp() override {
    char tmpl[] = "/tmp/kivo-si-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    chmod(dir_.c_str(), 0700);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    hadOld_ = old != nullptr;
    if (old) oldDir_ = old;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    WindowLayerTest::SetUp();
  }
  void TearDown() override {
    WindowLayerTest::TearDown();
    if (hadOld_)
      setenv("XDG_RUNTIME_DIR", oldDir_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string dir_, oldDir_;
  bool hadOld_ = false;
};

TEST_F(SingleInstanceTest, SecondInstanceExitsAndTheFirstIsAskedToRaise) {
  // The fast style forks at the check. A child started afresh would run the test from the top with
  // its own process id and directory, and so would be a first copy itself.
  GTEST_FLAG_SET(death_test_style, "fast");
  static int raises = 0;
  raises = 0;
  const std::string name = "KIVO instance " + std::to_string(getpid());
  ASSERT_FALSE(singleinstance(name.c_str(), 1));
  setmessagehandler(os::WMSG_RAISE,
                    [](WindowRecord*, os::WindowHandle w, uint32_t, os::WParam, os::LParam, os::LResult*) {
                      if (w == getmainwindow()) ++raises;
                      return 1;
                    });
  // It says why it leaves, naming the lock file the first copy holds.
  EXPECT_EXIT(singleinstance(name.c_str(), 1), ::testing::ExitedWithCode(0),
              "another copy is running and holds the lock file " + dir_ + "/.*\\.lock");
  // The second copy ended only after the first had queued the request.
  pumpmainwindow();
  // The second copy is a forked process with its own raises, so a count of 1 here means the
  // request crossed over to this one.
  EXPECT_EQ(raises, 1);
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/" + os::InstanceFileName(name.c_str()) + ".sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

}  // namespace
