/*
 * Checks how SDL events become window messages and how the keyboard device reports keys. Most
 * tests build an event by hand and pass it straight to the translator; the keyboard and queue
 * tests push events through SDL instead. The translator keeps state between events: a text event
 * takes its scan code, Alt state and filter key from the key press before it, and mouse buttons
 * stay down until released. The order of the calls within a test therefore matters. The fixture
 * gives each test a fresh window on SDL's dummy video driver.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "os/input.h"
#include "os/window.h"

namespace {

// Adds nothing to the default handling, as the tests look at the messages themselves.
os::LResult Proc(os::WindowHandle w, uint32_t m, os::WParam wp, os::LParam lp) {
  return os::DefaultWindowProc(w, m, wp, lp);
}

class AdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(os::InitVideo("dummy"));
    window_ = os::CreateAppWindow("adapter", 0, 0, 320, 200, 0, Proc);
    ASSERT_NE(window_, nullptr);
    id_ = SDL_GetWindowID(window_);
    // Creating the window may leave messages behind; they go now so that a test sees only its own.
    os::FlushWindowMessages();
    // The filter belongs to no window, so one left by an earlier test would still be in force.
    os::SetCharFilter(nullptr);
  }
  void TearDown() override {
    os::SetCharFilter(nullptr);
    os::DestroyAppWindow(window_);
    os::FlushWindowMessages();
  }

  // Skips the message queue and returns just what one event produced. The longest result in these
  // tests is 7 messages, well within the 16 slots.
  std::vector<os::WindowMessage> Translate(const SDL_Event& e) {
    os::WindowMessage out[16];
    int n = os::TranslateSdlEvent(e, out, 16);
    return std::vector<os::WindowMessage>(out, out + n);
  }
  // The window id has to be the fixture's, since events for other windows are dropped. The key
  // symbol is needed only where a key may type a character itself, so it defaults to unknown.
  SDL_Event Key(bool down, SDL_Scancode sc, Uint16 mod = KMOD_NONE, SDL_Keycode sym = SDLK_UNKNOWN) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id_;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
  }
  SDL_Event Text(const char* utf8) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id_;
    SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
    return e;
  }

  os::WindowHandle window_ = nullptr;
  Uint32 id_ = 0;
};

TEST_F(AdapterTest, KeysCarrySetOneScanCodesExtendedFlagAndVirtualKey) {
  struct Case {
    SDL_Scancode sc;
    Uint16 mod;
    uint32_t message;
    uint32_t vk;
    uint32_t lparam;
  };
  // The low word of lparam is the repeat count 1, the scan code starts at bit 16 and the flags lie
  // above it. Keypad 8 keeps scan code 0x48 whatever Num Lock says, but its virtual key changes
  // from the digit to Up, and the missing extended flag tells it from the arrow key. Alt+F4 and
  // F10 are both system keys, yet F10 alone carries no Alt flag.
  const Case cases[] = {
      {SDL_SCANCODE_RIGHT, KMOD_NONE, os::WMSG_KEYDOWN, os::VKEY_RIGHT,
       1u | (0x4Du << 16) | os::KEYLP_EXTENDED},
      {SDL_SCANCODE_Q, KMOD_NONE, os::WMSG_KEYDOWN, 'Q', 1u | (0x10u << 16)},
      {SDL_SCANCODE_KP_8, KMOD_NUM, os::WMSG_KEYDOWN, os::VKEY_NUMPAD0 + 8, 1u | (0x48u << 16)},
      {SDL_SCANCODE_KP_8, KMOD_NONE, os::WMSG_KEYDOWN, os::VKEY_UP, 1u | (0x48u << 16)},
      {SDL_SCANCODE_F4, KMOD_LALT, os::WMSG_SYSKEYDOWN, os::VKEY_F1 + 3, 1u | (0x3Eu << 16) | os::KEYLP_ALT},
      {SDL_SCANCODE_F10, KMOD_NONE, os::WMSG_SYSKEYDOWN, os::VKEY_F10, 1u | (0x44u << 16)},
  };
  for (const Case& c : cases) {
    auto m = Translate(Key(true, c.sc, c.mod));
    // One message means that the key press alone typed no character.
    ASSERT_EQ(m.size(), 1u) << c.sc;
    EXPECT_EQ(m[0].window, window_);
    EXPECT_EQ(m[0].message, c.message) << c.sc;
    EXPECT_EQ(m[0].wparam, c.vk) << c.sc;
    EXPECT_EQ(static_cast<uint32_t>(m[0].lparam), c.lparam) << c.sc;
  }
  auto up = Translate(Key(false, SDL_SCANCODE_RIGHT));
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].message, os::WMSG_KEYUP);
  // A release keeps the count and scan code of the press and adds the was-down and up flags.
  EXPECT_EQ(static_cast<uint32_t>(up[0].lparam),
            1u | (0x4Du << 16) | os::KEYLP_EXTENDED | os::KEYLP_WASDOWN | os::KEYLP_UP);
}

// A key pressed and let go before the keyboard is read again (both events in
// one pump, as on a loaded machine) reads as down once, then up; a held key
// reads down as long as it is held.
TEST_F(AdapterTest, KeyboardShowsAKeyPressedAndLetGoBetweenReadsOnce) {
  os::InputService* service = os::GetInputService();
  ASSERT_TRUE(service->Start());
  std::unique_ptr<os::InputDevice> keyboard = service->CreateKeyboard();
  ASSERT_NE(keyboard, nullptr);
  // The format is set before Acquire, and Acquire comes before the first read.
  ASSERT_EQ(keyboard->SetDataFormat(os::DEVTYPE_KEYBOARD), os::IN_OK);
  ASSERT_EQ(keyboard->Acquire(), os::IN_OK);
  uint8_t keys[os::KEYBOARD_STATESIZE];
  // This first read shows the key up, so the change below can only come from the pushed events.
  ASSERT_EQ(keyboard->ReadState(keys, sizeof keys), os::IN_OK);
  const int two = os::InputKeyFromSdlScancode(SDL_SCANCODE_2);
  EXPECT_EQ(keys[two], 0);
  SDL_Event down = Key(true, SDL_SCANCODE_2), up = Key(false, SDL_SCANCODE_2);
  // Both events are queued before the next read, so by then the key is already up again. A device
  // that reported only the current state would miss the press.
  ASSERT_EQ(SDL_PushEvent(&down), 1);
  ASSERT_EQ(SDL_PushEvent(&up), 1);
  ASSERT_EQ(keyboard->ReadState(keys, sizeof keys), os::IN_OK);
  // A key that is down reads as 0x80, and this read uses up the latched press.
  EXPECT_EQ(keys[two], 0x80);
  ASSERT_EQ(keyboard->ReadState(keys, sizeof keys), os::IN_OK);
  EXPECT_EQ(keys[two], 0);
  // Unacquired, it forgets what it latched.
  ASSERT_EQ(SDL_PushEvent(&down), 1);
  // There is no read between the press and Unacquire, so a press that survived would show as 0x80
  // after the next Acquire.
  keyboard->Unacquire();
  ASSERT_EQ(keyboard->Acquire(), os::IN_OK);
  ASSERT_EQ(keyboard->ReadState(keys, sizeof keys), os::IN_OK);
  EXPECT_EQ(keys[two], 0);
  // The device goes before the service that made it is stopped.
  keyboard.reset();
  service->Stop();
  os::FlushWindowMessages();
}

TEST_F(AdapterTest, InputKeyCodesAreScanCodesPlus128ForExtendedKeys) {
  EXPECT_EQ(os::InputKeyFromSdlScancode(SDL_SCANCODE_A), 0x1E);
  // Right has scan code 0x4D and is extended: 0x4D + 0x80 = 0xCD. Keypad Enter likewise goes from
  // 0x1C to 0x9C, while F12 is not extended and stays 0x58.
  EXPECT_EQ(os::InputKeyFromSdlScancode(SDL_SCANCODE_RIGHT), 0xCD);
  EXPECT_EQ(os::InputKeyFromSdlScancode(SDL_SCANCODE_KP_ENTER), 0x9C);
  EXPECT_EQ(os::InputKeyFromSdlScancode(SDL_SCANCODE_RCTRL), 0x9D);
  EXPECT_EQ(os::InputKeyFromSdlScancode(SDL_SCANCODE_RALT), 0xB8);
  EXPECT_EQ(os::InputKeyFromSdlScancode(SDL_SCANCODE_PAUSE), 0xC5);
  EXPECT_EQ(os::InputKeyFromSdlScancode(SDL_SCANCODE_0), 0x0B);
  EXPECT_EQ(os::InputKeyFromSdlScancode(SDL_SCANCODE_F12), 0x58);
  // Keys without a scan code give 0, so 0 never stands for a real key.
  EXPECT_EQ(os::InputKeyFromSdlScancode(SDL_SCANCODE_UNKNOWN), 0);
  EXPECT_EQ(os::InputKeyFromSdlScancode(SDL_SCANCODE_AUDIOMUTE), 0);
}

TEST_F(AdapterTest, ControlKeysTypeTheirCharacters) {
  struct Case {
    SDL_Scancode sc;
    Uint16 mod;
    SDL_Keycode sym;
    int ch;
  };
  // Four keys type their ASCII control codes. With Ctrl a letter types its place in the alphabet,
  // so C gives 3.
  const Case cases[] = {{SDL_SCANCODE_RETURN, KMOD_NONE, SDLK_RETURN, 13},
                        {SDL_SCANCODE_ESCAPE, KMOD_NONE, SDLK_ESCAPE, 27},
                        {SDL_SCANCODE_BACKSPACE, KMOD_NONE, SDLK_BACKSPACE, 8},
                        {SDL_SCANCODE_TAB, KMOD_NONE, SDLK_TAB, 9},
                        {SDL_SCANCODE_C, KMOD_LCTRL, SDLK_c, 3}};
  for (const Case& c : cases) {
    auto m = Translate(Key(true, c.sc, c.mod, c.sym));
    // The key message comes first and the character second, both from one event and with the same
    // lparam.
    ASSERT_EQ(m.size(), 2u) << c.sc;
    EXPECT_EQ(m[1].message, os::WMSG_CHAR);
    EXPECT_EQ(m[1].wparam, static_cast<os::WParam>(c.ch));
    EXPECT_EQ(m[1].lparam, m[0].lparam);
  }
  // Alt+Tab types nothing.
  EXPECT_EQ(Translate(Key(true, SDL_SCANCODE_TAB, KMOD_LALT, SDLK_TAB)).size(), 1u);
}

TEST_F(AdapterTest, TextTypedWithTheLeftAltIsASystemCharacter) {
  struct Case {
    Uint16 mod;
    uint32_t message;
  };
  const Case cases[] = {{KMOD_LALT, os::WMSG_SYSCHAR},
                        {KMOD_LALT | KMOD_LSHIFT, os::WMSG_SYSCHAR},
                        {KMOD_RALT, os::WMSG_CHAR},  // AltGr on many layouts
                        {KMOD_NONE, os::WMSG_CHAR}};
  // A text event carries no modifiers, so its kind depends on the key press translated just before
  // it.
  for (const Case& c : cases) {
    auto down = Translate(Key(true, SDL_SCANCODE_Q, c.mod, SDLK_q));
    ASSERT_EQ(down.size(), 1u) << c.mod;
    // KMOD_ALT covers both Alt keys, so the right one also makes a system key press, even though
    // its text stays an ordinary character.
    EXPECT_EQ(down[0].message, (c.mod & KMOD_ALT) ? os::WMSG_SYSKEYDOWN : os::WMSG_KEYDOWN) << c.mod;
    auto text = Translate(Text("q"));
    ASSERT_EQ(text.size(), 1u) << c.mod;
    EXPECT_EQ(text[0].message, c.message) << c.mod;
  }
}

TEST_F(AdapterTest, TextBecomesUtf16UnitsWithTheKeysScanCode) {
  // Only the remembered scan code matters here: E is 0x12, which the characters below must carry.
  Translate(Key(true, SDL_SCANCODE_E));
  auto m = Translate(Text("e\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));  // e é € U+1F600
  std::vector<os::WParam> units;
  for (auto& x : m) {
    EXPECT_EQ(x.message, os::WMSG_CHAR);
    units.push_back(x.wparam);
  }
  // Four characters make five units, because U+1F600 lies above 0xFFFF. Less 0x10000 it is 0xF600;
  // the upper ten bits 0x3D give 0xD83D and the lower ten 0x200 give 0xDE00.
  EXPECT_EQ(units, (std::vector<os::WParam>{'e', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ((m[0].lparam >> 16) & 0xFF, 0x12);
  // Malformed sequences: a bad continuation, a stray byte, an overlong form,
  // a cut-off sequence at the end.
  m = Translate(Text("\xC3\x28\xFF\xC0\xAF\xE2\x82"));
  units.clear();
  for (auto& x : m) units.push_back(x.wparam);
  EXPECT_EQ(units, (std::vector<os::WParam>{0xFFFD, '(', 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}));
}

TEST_F(AdapterTest, FilterDropsTheCharactersOfFilteredKeys) {
  // The filter is asked about the virtual key, not the character, so the 8 of the keypad is
  // dropped while the 8 of the main row still types.
  os::SetCharFilter([](int vk) { return vk == os::VKEY_NUMPAD0 + 8; });
  Translate(Key(true, SDL_SCANCODE_KP_8, KMOD_NUM));
  EXPECT_TRUE(Translate(Text("8")).empty());
  Translate(Key(true, SDL_SCANCODE_8));
  EXPECT_EQ(Translate(Text("8")).size(), 1u);
}

TEST_F(AdapterTest, MouseButtonsMotionAndWheel) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = id_;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.clicks = 1;
  e.button.x = 10;
  e.button.y = 20;
  auto m = Translate(e);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, os::WMSG_LBUTTONDOWN);
  // Only the masked bits are compared, so other state in wparam does not matter.
  EXPECT_EQ(m[0].wparam & 0x13u, os::MK_LEFT);
  EXPECT_EQ(m[0].lparam, os::MakeLParam(10, 20));
  // A click count of 2 gives the double-click message in place of the button-down one.
  e.button.clicks = 2;
  e.button.button = SDL_BUTTON_MIDDLE;
  m = Translate(e);
  EXPECT_EQ(m[0].message, os::WMSG_MBUTTONDBLCLK);
  // No release was sent for the left button, so it still counts as held beside the middle one.
  EXPECT_EQ(m[0].wparam & 0x13u, os::MK_LEFT | os::MK_MIDDLE);

  SDL_zero(e);
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = id_;
  e.motion.x = -3;
  e.motion.y = 7;
  m = Translate(e);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].message, os::WMSG_SETCURSOR);
  EXPECT_EQ(m[1].message, os::WMSG_MOUSEMOVE);
  // Coordinates left of the window are negative, so each half of lparam must be read as a signed
  // 16-bit word; -3 is stored as 0xFFFD.
  EXPECT_EQ(os::LowWordSigned(m[1].lparam), -3);
  EXPECT_EQ(os::HighWordSigned(m[1].lparam), 7);

  SDL_zero(e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = id_;
  e.wheel.y = -2;
  m = Translate(e);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, os::WMSG_MOUSEWHEEL);
  // Each wheel step counts 120, so two steps back give -240 in the upper half of wparam, read as
  // signed.
  EXPECT_EQ(static_cast<int16_t>(m[0].wparam >> 16), -240);
}

TEST_F(AdapterTest, FocusAndCloseBecomeActivationAndCloseMessages) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id_;
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  auto m = Translate(e);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].message, os::WMSG_ACTIVATEAPP);
  EXPECT_EQ(m[0].wparam, 1u);
  EXPECT_EQ(m[1].message, os::WMSG_ACTIVATE);
  EXPECT_EQ(m[1].wparam, os::ACTIVATE_ACTIVE);
  e.window.event = SDL_WINDOWEVENT_MINIMIZED;
  m = Translate(e);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].message, os::WMSG_ACTIVATE);
  // The upper half of wparam is nonzero when the window is minimised.
  EXPECT_NE(m[1].wparam >> 16, 0u);
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  m = Translate(e);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, os::WMSG_CLOSE);
  // Events for windows that are not ours are dropped.
  e.window.windowID = id_ + 1000;
  EXPECT_TRUE(Translate(e).empty());
}

TEST_F(AdapterTest, PostedAndSdlMessagesArriveInOrderAndQuitEndsTheWait) {
  // Pushed before the other message is posted, so the order seen below comes from the queue's rule
  // and not from the order of arrival.
  SDL_Event e = Key(true, SDL_SCANCODE_A);
  SDL_PushEvent(&e);
  std::thread poster([this] { os::PostWindowMessage(window_, os::WMSG_USER + 1, 7, 9); });
  // The join makes sure that the posted message is in the queue before the wait begins.
  poster.join();
  os::WindowMessage m;
  ASSERT_EQ(os::WaitWindowMessage(&m), 1);
  EXPECT_EQ(m.message, os::WMSG_USER + 1);  // posted messages come first
  EXPECT_EQ(m.wparam, 7u);
  // With false the message is left in the queue, so the next peek returns it again; with true it
  // is taken out.
  ASSERT_TRUE(os::PeekWindowMessage(&m, false));
  EXPECT_EQ(m.message, os::WMSG_KEYDOWN);
  ASSERT_TRUE(os::PeekWindowMessage(&m, true));
  EXPECT_EQ(m.message, os::WMSG_KEYDOWN);
  os::PostQuit(0);
  // The wait returns 1 for a message and 0 for the quit request, which lets a message loop end on
  // it.
  EXPECT_EQ(os::WaitWindowMessage(&m), 0);
  EXPECT_FALSE(os::PostWindowMessage(nullptr, os::WMSG_USER, 0, 0));
}

}  // namespace
