// The message log, the debug-text queue and the frame timer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "render/sgr/debug.h"

namespace {

// Copies the held lines from index 0, the newest, upward, so a case can compare the whole log at
// once; an empty log gives an empty vector.
std::vector<std::string> Log() {
  std::vector<std::string> lines;
  for (int i = 0; i < SGR_getLogLineCount(); ++i) lines.push_back(SGR_getLogLine(i));
  return lines;
}

TEST(MessageLog, SplitsMessagesIntoLinesNewestFirst) {
  const std::string a80(80, 'a'), b80(80, 'b'), c40(40, 'c');
  struct Case {
    const char* what;
    std::vector<std::string> messages;
    std::vector<std::string> lines;  // newest first
  };
  // The first two cases differ in where the line feed arrives: in the same message it ends the
  // 40-character rest as a third line, in the next message it finds that rest gone and makes an
  // empty line. The two full 80-character lines stay in both.
  const Case cases[] = {
      {"200 characters then a line feed", {a80 + b80 + c40 + "\n"}, {c40, b80, a80}},
      {"a message's unended tail is dropped", {a80 + b80 + c40, "\n"}, {"", b80, a80}},
      {"no line end: nothing", {"abc"}, {}},
      {"text after the last line end is dropped", {"one\ntwo"}, {"one"}},
      {"carriage return ends a line too", {"one\rtwo\n"}, {"two", "one"}},
      {"exactly 80 then a line feed: one line", {a80 + "\n"}, {a80}},
      {"an empty line is a line", {"\n"}, {""}},
  };
  for (const Case& c : cases) {
    // The log outlives a case, so without this reset its lines would show up in the next
    // comparison.
    SGR_resetDebugState();
    for (const std::string& m : c.messages) SGR_log("%s", m.c_str());
    EXPECT_EQ(Log(), c.lines) << c.what;
  }
}

TEST(MessageLog, KeepsTheNewestSixteenLinesAndTakesTheLibrarysMessages) {
  SGR_resetDebugState();
  for (int i = 1; i <= 17; ++i) SGR_log("line %d\n", i);
  ASSERT_EQ(SGR_getLogLineCount(), SGR_LOGLINES);
  EXPECT_STREQ(SGR_getLogLine(0), "line 17");
  EXPECT_STREQ(SGR_getLogLine(15), "line 2");
  EXPECT_EQ(SGR_getLogLine(16), nullptr);
  SGR_libraryPrint(1, "library says %d\n");  // already formatted: taken as it stands
  EXPECT_STREQ(SGR_getLogLine(0), "library says %d");
}

TEST(DebugTexts, QueueUpToThirtyTwoCutAtEightyAndEmptyWhenDrawn) {
  SGR_resetDebugState();
  const std::string long100(100, 'x');
  SGR_printf(1.5f, 2.5f, "%s", long100.c_str());
  // With the long text in slot 0, i = 1 to 31 fills slots 1 to 31 and i = 32 is the one too many.
  for (int i = 1; i < 33; ++i) SGR_printf(static_cast<float>(i), 0.0f, "text %d", i);
  ASSERT_EQ(SGR_getDebugTextCount(), SGR_MAXPRINTLINES);
  EXPECT_EQ(std::string(SGR_getDebugText(0)->text), long100.substr(0, 80));
  EXPECT_EQ(SGR_getDebugText(0)->x, 1.5f);
  EXPECT_EQ(SGR_getDebugText(0)->y, 2.5f);
  EXPECT_STREQ(SGR_getDebugText(31)->text, "text 31");  // the 33rd was dropped
  SGR_drawDebugTexts();
  EXPECT_EQ(SGR_getDebugTextCount(), 0);
  SGR_printf(0, 0, "next frame");
  EXPECT_EQ(SGR_getDebugTextCount(), 1);
  SGR_drawDebugTexts();
}

TEST(FrameTimer, RateIsZeroUntilTimedThenLagsTheFrameTimeByOneFrame) {
  SGR_startFrameTimer();
  EXPECT_EQ(SGR_getFramesPerSecond(), 0.0f);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  SGR_advanceFrameTimer();
  EXPECT_EQ(SGR_getFramesPerSecond(), 0.0f);  // the ring held no time yet
  const float first = SGR_getFrameTime();
  EXPECT_GE(first, 0.002f);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  SGR_advanceFrameTimer();
  // The rate comes from the frame before: after a first frame of 0.002 s and a second of 0.005 s
  // it reads 1 / 0.002 = 500, not 200.
  EXPECT_FLOAT_EQ(SGR_getFramesPerSecond(), 1.0f / first);
  EXPECT_GE(SGR_getFrameTime(), 0.005f);
  EXPECT_FLOAT_EQ(SGR_getTotalTime(), first + SGR_getFrameTime());
}

}  // namespace
