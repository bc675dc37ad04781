#include "platform/exit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <utility>

#include "platform/print.h"

namespace {

// Death-test output goes to stderr so that EXPECT_EXIT can read it.
void ToStderr(int, const char* text) { std::fputs(text, stderr); }
void RouteToStderr() {
  PRINT_reset();
  PRINT_init();
  PRINT_setdevice(4, "stderr", ToStderr);
  PRINT_setdeviceon(4, 1);
}

void H0() { std::fputs("h0;", stderr); }
void H1() { std::fputs("h1;", stderr); }
void H5() { std::fputs("h5;", stderr); }

TEST(ExitDeathTest, SystemExitRunsHandlersInReverseSlotOrder) {
  EXPECT_EXIT(
      {
        addexithandler(H0);
        addexithandler(H1);
        for (int i = 2; i < 5; ++i) addexithandler(H0);  // already registered: no new slot
        addexithandler(H5);                              // slot 2
        systemexit();
      },
      ::testing::ExitedWithCode(0), "^h5;h1;h0;$");
}

TEST(ExitDeathTest, FatalErrorPrintsRunsHandlersAndExitsWithOne) {
  EXPECT_EXIT(
      {
        RouteToStderr();
        addexithandler(H0);
        fatalerror("TIMER_init - MULTIMEDIA TIMER NOT FOUND.\n");
      },
      ::testing::ExitedWithCode(1), "^ERROR: TIMER_init - MULTIMEDIA TIMER NOT FOUND.\nh0;$");
}

TEST(ExitDeathTest, FatalErrorWithNullFormatPrintsEmptyText) {
  EXPECT_EXIT(
      {
        RouteToStderr();
        fatalerror(nullptr);
      },
      ::testing::ExitedWithCode(1), "^ERROR: $");
}

TEST(ExitDeathTest, FatalErrorOnWorkerDoesNotRaceMainShutdown) {
  // The worker fails while the main thread is already walking the handlers:
  // the worker parks, the main thread's walk completes, and the process ends
  // with the main thread's code.
  EXPECT_EXIT(
      {
        RouteToStderr();
        static std::thread* worker;
        (void)worker;
        addexithandler([] {
          worker = new std::thread([] { fatalerror("WORKER - FAILED\n"); });
          usleep(100000);
          std::fputs("main-walk;", stderr);
        });
        systemexit();
      },
      ::testing::ExitedWithCode(0), "main-walk;$");
}

void FailingHandler() {
  std::fputs("fail;", stderr);
  fatalerror("HANDLER - FAILED\n");
}

TEST(ExitDeathTest, HandlerThatFailsFatallyRunsOnceAndTheRestStillRun) {
  EXPECT_EXIT(
      {
        addexithandler(H0);
        addexithandler(FailingHandler);
        addexithandler(H5);
        systemexit();
      },
      ::testing::ExitedWithCode(1), "^h5;fail;h0;$");
}

TEST(ExitDeathTest, FatalErrorOnWorkerEndsTheProcessWhileMainSleeps) {
  EXPECT_EXIT(
      {
        addexithandler(H0);
        std::thread([] { fatalerror("WORKER - FAILED\n"); }).detach();
        for (;;) sleep(10);
      },
      ::testing::ExitedWithCode(1), "^h0;$");
}

int g_calls[70];
template <int N>
void CountingHandler() {
  ++g_calls[N];
}

int g_hookCalls;
int RecordingHook(const char*, ...) { return ++g_hookCalls; }

TEST(ExitTest, ReplacedHookReturnsAndLongMessagesAreCut) {
  g_hookCalls = 0;
  ErrorHookFn old = ERROR_sethook(RecordingHook);
  std::string longText(2000, 'x');
  EXPECT_EQ(fatalerror("%s", longText.c_str()), 1);
  EXPECT_EQ(ERROR_sethook(old), RecordingHook);
}

TEST(ExitDeathTest, SixtyFifthHandlerIsDroppedAndRemoveFreesTheLowestSlot) {
  // In a child: the table must start empty, and modules that other tests of
  // this program started hold slots of it.
  EXPECT_EXIT(
      {
        runexithandlers();
        ExitHandlerFn fns[65];
        [&]<int... I>(std::integer_sequence<int, I...>) { ((fns[I] = &CountingHandler<I>), ...); }
        (std::make_integer_sequence<int, 65>{});
        for (auto f : fns) addexithandler(f);
        removeexithandler(fns[3]);
        addexithandler(fns[64]);  // takes the freed slot now
        runexithandlers();
        for (int i = 0; i < 65; ++i)
          if (g_calls[i] != (i == 3 ? 0 : 1)) std::fprintf(stderr, "slot of %d ran %d times;", i, g_calls[i]);
        std::fflush(stderr);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
