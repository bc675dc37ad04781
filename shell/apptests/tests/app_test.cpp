// The application shell: title, user folder, locale, system parameters, the
// main window's procedure, the application start-up and score submission.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "apptest.h"
#include "net/online.h"
#include "os/sysinfo.h"
#include "platform/exit.h"
#include "platform/ticks.h"
#include "platform/window.h"
#include "render/sgr/display.h"
#include "render/sgr/pacing.h"
#include "shell/loop_input.h"
#include "shell/matchstep.h"

namespace {

using apptest::AppShellTest;
using apptest::S;

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(AppShellTest, TitleAndProgramFacts) {
  EXPECT_STREQ(APP_getTitle(), "KIVO 2005");
  // The title is asked for again after the setting changes, so it has to follow DEMO_MODE on each
  // call and cannot be kept from the first one.
  S()->SetInt("DEMO_MODE", 1);
  EXPECT_STREQ(APP_getTitle(), "KIVO 2005 - Demo");
  EXPECT_STREQ(APP_getProgramName(), "KIVO2005.EXE");
  EXPECT_EQ(APP_getProductYear(), 2005);
}

TEST_F(AppShellTest, UserFolderIsTheTitleUnderTheDataFolderAndIsMadeOnFirstUse) {
  const std::string want = temp_ / "share/KIVO 2005";
  // The fixture points the data folder into a new temporary folder, so the folder found after the
  // call can only have been made by APP_getSaveFolder.
  EXPECT_FALSE(IsFolder(want));
  EXPECT_EQ(std::string(APP_getSaveFolder()), want);
  EXPECT_TRUE(IsFolder(want));
  // Computed once: a later change of the environment is not seen.
  setenv("XDG_DATA_HOME", (temp_ / "elsewhere").c_str(), 1);
  EXPECT_EQ(std::string(APP_getSaveFolder()), want);
  APP_clearSaveFolder();
  EXPECT_EQ(std::string(APP_getSaveFolder()), temp_ / "elsewhere/KIVO 2005");
}

TEST_F(AppShellTest, UserFolderIsNotMadeWhenTheSettingSaysSo) {
  // Set before the first APP_getSaveFolder call, because the path is computed, and the folder
  // made, on that call only.
  S()->SetInt("DO_NOT_CREATE_SAVE_FOLDER", 1);
  const std::string want = temp_ / "share/KIVO 2005";
  EXPECT_EQ(std::string(APP_getSaveFolder()), want);
  EXPECT_TRUE(IsFolder(temp_ / "share"));  // the data folder itself is made
  EXPECT_FALSE(IsFolder(want));
}

TEST_F(AppShellTest, UserFolderWithoutAHomeOrTooLongIsEmpty) {
  // Relative data folders are ignored; no home folder either.
  const char* home = std::getenv("HOME");
  // A copy is needed because setenv may invalidate the pointer getenv returned; from here on, home
  // is only tested for null.
  const std::string oldHome = home ? home : "";
  setenv("XDG_DATA_HOME", "relative/share", 1);
  setenv("HOME", "relative", 1);
  // Each case clears the stored path first, so that it computes its own result and does not read
  // back that of the case before.
  APP_clearSaveFolder();
  EXPECT_STREQ(APP_getSaveFolder(), "");
  EXPECT_FALSE(IsFolder("relative"));
  // A data folder too long for the path buffer.
  setenv("XDG_DATA_HOME", ("/" + std::string(300, 'x')).c_str(), 1);
  APP_clearSaveFolder();
  EXPECT_STREQ(APP_getSaveFolder(), "");
  // "/tmp/" and 250 letters make 255 characters, below APP_MAXPATH (260); "/" and the nine
  // characters of the title bring it to 265.
  setenv("XDG_DATA_HOME", ("/tmp/" + std::string(250, 'y')).c_str(), 1);  // fits, but not with the title
  APP_clearSaveFolder();
  EXPECT_STREQ(APP_getSaveFolder(), "");
  // This folder lies outside the test's temporary folder, so the fixture's clean-up would not
  // remove it if the call above made it.
  std::filesystem::remove_all("/tmp/" + std::string(250, 'y'));
  if (home) setenv("HOME", oldHome.c_str(), 1);
}

TEST_F(AppShellTest, DirectoryPathsAreMadeLevelByLevel) {
  // Both separators occur in one path and the last one ends it: the levels are a, b and c, and the
  // closing "/" must not count as a further, empty level.
  EXPECT_TRUE(APP_createDirectoryPath((temp_ / "a/b\\c/").c_str()));
  EXPECT_TRUE(IsFolder(temp_ / "a/b/c"));
  EXPECT_TRUE(APP_createDirectoryPath((temp_ / "a/b/c").c_str()));  // existing levels are fine
  apptest::WriteFile(temp_ / "file", "x");
  // A plain file stands where a level is needed, so the level below it cannot be made and the call
  // has to report failure.
  EXPECT_FALSE(APP_createDirectoryPath((temp_ / "file/sub").c_str()));
  EXPECT_FALSE(APP_createDirectoryPath(("/tmp/" + std::string(300, 'z')).c_str()));
  EXPECT_FALSE(APP_createDirectoryPath(""));
}

TEST_F(AppShellTest, LocalesMapToLocaleNumbersAndBelgiumGetsItsKits) {
  struct Case {
    const char* posix;
    const char* locale;
    int belgium;
  };
  // The low ten bits hold the language and the bits above them the regional variant: French is
  // 0x0c, and Belgium's variant 2 adds 0x0800, giving 080c. An unknown country falls back to the
  // language alone, so fr_XX gives the same 040c as fr, while an unknown language gives no text.
  const Case cases[] = {
      {"fr_BE.UTF-8", "0000080c", 1},
      {"nl_BE.UTF-8", "00000813", 1},
      {"nl_NL.UTF-8", "00000413", 0},
      {"en_GB.UTF-8", "00000809", 0},
      {"de_AT", "00000c07", 0},
      {"fr", "0000040c", 0},
      {"fr_XX.UTF-8", "0000040c", 0},
      {"C", "", 0},
      {"POSIX", "", 0},
      {"xx_YY", "", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    setenv("LC_ALL", c.posix, 1);
    char locale[257];
    APP_readUserLocale(locale, sizeof(locale));
    EXPECT_STREQ(locale, c.locale) << c.posix;
    APP_setLocaleOptions();
    // The store is not emptied between rows, so the 0 wanted for nl_NL right after nl_BE shows
    // that the option is written back and not only switched on.
    EXPECT_EQ(S()->GetInt("SPECIAL_BELGIUM_KITS"), c.belgium) << c.posix;
  }
  // LC_ALL is looked at before LC_MESSAGES, so it has to go before the second variable can take
  // effect.
  unsetenv("LC_ALL");
  setenv("LC_MESSAGES", "nl_BE", 1);
  char locale[16];
  APP_readUserLocale(locale, sizeof(locale));
  EXPECT_STREQ(locale, "00000813");
  unsetenv("LC_MESSAGES");
}

TEST_F(AppShellTest, ShortLocaleTextsArePaddedToEightDigits) {
  char text[16] = "80c";
  APP_padLocale(text, sizeof(text));
  EXPECT_STREQ(text, "0000080c");
  char full[16] = "12345678";
  // Eight characters are still below the limit of nine, yet no zeros are missing, so the text must
  // come back unchanged.
  APP_padLocale(full, sizeof(full));
  EXPECT_STREQ(full, "12345678");
  char small[4] = "1";
  APP_padLocale(small, sizeof(small));  // no room: left alone
  EXPECT_STREQ(small, "1");
}

TEST_F(AppShellTest, ScreenSaverIsOffWhileRunningAndRestoredAfterwards) {
  ASSERT_TRUE(os::InitVideo());
  os::SetScreenSaverAllowed(true);
  APP_restoreSystemParameters();  // nothing saved yet: left alone
  EXPECT_TRUE(os::IsScreenSaverAllowed());
  // Saving records the present state and switches the screen saver off in one step; the restore
  // below brings back what was recorded.
  APP_saveSystemParameters();
  EXPECT_FALSE(os::IsScreenSaverAllowed());
  APP_restoreSystemParameters();
  EXPECT_TRUE(os::IsScreenSaverAllowed());
  // A screen saver the user had off stays off.
  os::SetScreenSaverAllowed(false);
  APP_saveSystemParameters();
  APP_restoreSystemParameters();
  EXPECT_FALSE(os::IsScreenSaverAllowed());
  os::SetScreenSaverAllowed(true);
  os::ShutdownVideo();
}

class AppWindowTest : public AppShellTest {
 protected:
  // The base set-up resets the shell before the window is made, and the video layer has to run
  // before a window can exist. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    AppShellTest::SetUp();
    WINDOW_resetstate();
    ASSERT_TRUE(os::InitVideo());
    window_ = APP_createMainWindow();
    ASSERT_NE(window_, nullptr);
  }
  // The shell is reset and waiting messages are dropped while the video layer is still up. The
  // base class then resets the shell a second time, so APP_resetState has to bear being called
  // twice.
  void TearDown() override {
    APP_resetState();
    os::FlushWindowMessages();
    os::ShutdownVideo();
    WINDOW_resetstate();
    AppShellTest::TearDown();
  }
  os::WindowHandle window_ = nullptr;
};

TEST_F(AppWindowTest, TheMainWindowIsMadeOnceAndHandedToThePlatformAndTheRenderer) {
  EXPECT_EQ(APP_createMainWindow(), window_);
  EXPECT_EQ(getmainwindow(), window_);
  EXPECT_EQ(os::GetWindowProc(window_), &APP_windowProc);
  EXPECT_EQ(SGR_getWindow(), window_);
  EXPECT_EQ(os::FindAppWindowByTitle("KIVO 2005"), window_);
  // The renderer's mode change resizes the window through the switch.
  SGR_setVideoMode(800.0f, 600.0f, 32, 32, 32, 1);
  int w = 0, h = 0;
  ASSERT_TRUE(os::GetClientSize(window_, &w, &h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

TEST_F(AppWindowTest, WindowProcedureHandlesCloseDeactivationAndCursor) {
  // Cleared first, so that the quit code read below can only come from the close message.
  BE_setExitCode(0);
  os::SendWindowMessage(window_, os::WMSG_CLOSE, 0, 0);
  EXPECT_EQ(BE_getExitCode(), BE_EXIT_QUIT);
  EXPECT_TRUE(os::IsAppWindow(window_));  // the platform's handler took the close

  // The wparam is 0 when the application loses the focus and 1 when it gains it. Of the three
  // sends, only the loss while connected may raise focusLostFlags.
  os::SendWindowMessage(window_, os::WMSG_ACTIVATEAPP, 0, 0);
  EXPECT_EQ(ONLINE_shellStandin().focusLostFlags, 0);  // offline
  ONLINE_standin().connected = true;
  os::SendWindowMessage(window_, os::WMSG_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(ONLINE_shellStandin().focusLostFlags, 0);  // activation
  os::SendWindowMessage(window_, os::WMSG_ACTIVATEAPP, 0, 0);
  EXPECT_EQ(ONLINE_shellStandin().focusLostFlags, 1);
  ONLINE_standin().connected = false;

  // With no shape set beforehand, the arrow found afterwards must have been set by the window
  // procedure.
  os::SetCursorShape(nullptr);
  EXPECT_EQ(os::SendWindowMessage(window_, os::WMSG_SETCURSOR, 0, os::MakeLParam(1, os::WMSG_MOUSEMOVE)), 1);
  EXPECT_EQ(os::GetCursorShape(), os::ArrowCursor());
}

TEST_F(AppWindowTest, SizeMessagesReachTheOnlineEnginesWindowWhileItIsShown) {
  int seen = 0;
  // A lambda has to be without captures to serve as a window procedure, so it reaches the local
  // count through this static pointer, which is set anew on each run.
  static int* counter = nullptr;
  counter = &seen;
  os::WindowHandle child =
      os::CreateAppWindow("engine", 0, 0, 64, 64, os::WINDOW_HIDDEN,
                          [](os::WindowHandle, uint32_t m, os::WParam, os::LParam) -> os::LResult {
                            if (m == os::WMSG_SIZE) ++*counter;
                            return 0;
                          });
  ASSERT_NE(child, nullptr);
  os::SendWindowMessage(window_, os::WMSG_SIZE, 0, 0);
  EXPECT_EQ(seen, 0);
  // The first size message was sent before this window was known and left the count at 0; from
  // here the procedure has a window to pass the message on to.
  ONLINE_shellStandin().frontEndWindow = child;
  os::SendWindowMessage(window_, os::WMSG_SIZE, 0, 0);
  EXPECT_EQ(seen, 1);
  os::DestroyAppWindow(child);
}

TEST_F(AppWindowTest, CursorShowsAndHidesByTheDisplayCounter) {
  APP_showCursor(false);
  EXPECT_FALSE(APP_isCursorShown());
  // ShowPointer returns the counter after its own step, so each probe reads the old value plus or
  // minus one, and the opposite call after it undoes the step.
  EXPECT_LT(os::ShowPointer(true), 1);  // hidden: the counter was below 0
  os::ShowPointer(false);
  APP_showCursor(true);
  EXPECT_TRUE(APP_isCursorShown());
  EXPECT_EQ(os::ShowPointer(false), -1);  // shown: the counter was exactly 0
  os::ShowPointer(true);
  APP_clearCursor();
  EXPECT_EQ(os::GetCursorShape(), nullptr);
  APP_setGameCursor();
  EXPECT_EQ(os::GetCursorShape(), os::ArrowCursor());
}

TEST_F(AppWindowTest, StartupSetsTheRendererUpAndAddsTheFocusCheck) {
  SGR_state().videoMemoryMB = 8;
  S()->SetInt("LIGHTS/FORCE_DIRECTIONAL", 1);
  S()->SetFloat("PLAYER_MIPMAP_BIAS", -0.5f);
  os::SetWaveOutputDeviceCount(0);
  // The sync tasks are started first because APP_startup adds the focus check to them, and
  // SYNCTASK_run below runs it.
  SYNCTASK_init();
  APP_startup();
  const SGRState& r = SGR_state();
  EXPECT_STREQ(r.windowTitle, "KIVO 2005");
  // -0.5 has an exact binary form, so the floats can be compared with plain equality.
  EXPECT_EQ(r.playerMipmapBias, -0.5f);
  EXPECT_EQ(SGR_getHalfSizeTextures(), 1);  // below 16 MB
  EXPECT_FALSE(r.pointLightsAllowed);
  EXPECT_EQ(r.poll, &APP_pollPlatform);
  // With no output device AUDIO must be stored as 0 and not just be absent; the large-card test,
  // with two devices, wants no such key.
  EXPECT_TRUE(S()->Exists("AUDIO"));
  EXPECT_EQ(S()->GetInt("AUDIO"), 0);
  EXPECT_TRUE(S()->Exists("OPTIONS/DEFAULTRESOLUTION"));
  EXPECT_TRUE(S()->Exists("OPTIONS/QUALITY"));
  // The focus check is a sync task now: with focus it returns at once.
  EXPECT_EQ(SYNCTASK_run(0), 0);
  EXPECT_EQ(APP_isFocusLost(), 0);
  // The main loop asks this module for the focus; the renderer paces its
  // presents (the loop's clock is not virtual).
  EXPECT_FALSE(LOOP_isFocusLost());
  APP_setFocusLost(1);
  EXPECT_TRUE(LOOP_isFocusLost());
  APP_setFocusLost(0);
  EXPECT_GE(SGR_presentSlackNanos(), 0);
  // Start-up leaves a focus query, present pacing, an exit handler and a changed screen saver
  // setting behind; each is undone here so that later tests and the end of the process do not meet
  // them.
  LOOP_setFocusQuery(nullptr);
  SGR_setPresentPacing(0);
  os::SetWaveOutputDeviceCount(-1);
  removeexithandler(APP_onExit);
  APP_restoreSystemParameters();
}

TEST_F(AppShellTest, StartupKeepsFullTexturesOnALargeCard) {
  SGR_state().videoMemoryMB = 64;
  os::SetWaveOutputDeviceCount(2);
  APP_startup();
  EXPECT_EQ(SGR_getHalfSizeTextures(), 0);
  EXPECT_FALSE(S()->Exists("AUDIO"));
  os::SetWaveOutputDeviceCount(-1);
  removeexithandler(APP_onExit);
  APP_restoreSystemParameters();
}

TEST_F(AppShellTest, ScoresAreSubmittedOnlyWhileTheEngineReportsAGame) {
  TICKS_setfrequency(100);
  // The interval is multiplied by the tick frequency: 2 x 100 = 200 ticks.
  S()->SetInt("VELT_SCORE_SUBMISSION_INTERVAL", 2);  // 200 ticks
  auto advance = [](int ticks) {
    for (int i = 0; i < ticks; ++i) TICKS_advance();
  };
  APP_scoreSubmissionTick();
  advance(500);
  APP_scoreSubmissionTick();  // no game reported: nothing counts
  // The 500 ticks before this state must not count; otherwise they and the 150 below would make
  // 650 and submit too early.
  ONLINE_shellStandin().frontEndState = 2;
  APP_scoreSubmissionTick();
  advance(150);
  APP_scoreSubmissionTick();
  EXPECT_EQ(ONLINE_shellStandin().scoreSubmissions, 0);
  advance(60);
  APP_scoreSubmissionTick();  // 210 > 200: submitted, 10 carried
  EXPECT_EQ(ONLINE_shellStandin().scoreSubmissions, 1);
  // The 10 carried ticks and these 190 make exactly 200, and one more makes 201. Without the carry
  // the sum would stop at 191 and the second submission would not come.
  advance(190);
  APP_scoreSubmissionTick();  // 200 is not above 200
  EXPECT_EQ(ONLINE_shellStandin().scoreSubmissions, 1);
  advance(1);
  APP_scoreSubmissionTick();
  EXPECT_EQ(ONLINE_shellStandin().scoreSubmissions, 2);
  TICKS_setfrequency(0);
}

}  // namespace
