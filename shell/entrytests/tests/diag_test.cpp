#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/checksum.h"
#include "platform/memory.h"
#include "platform/ticks.h"
#include "shell/entrytests/tests/entry_testutil.h"
#include "shell/matchstep.h"

namespace {

using entrytest::EntryTest;

// The fixture starts the store afresh before and after each test, so a key set through this does
// not carry over.
SettingsStore* S() { return SettingsStore::Instance(); }

// Binary mode keeps line ends as they were written, which the exact comparisons with "\n" rely on.
// A file that cannot be opened gives an empty string.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const char* path) { return std::ifstream(path).good(); }

TEST_F(EntryTest, AutoExitPasses) {
  // n front-end passes: the count reaches 0 on the n-th entry, and the run
  // is due once more frames than the limit were counted in that pass.
  AUTOEXIT_configure(true, 2, 5, 3);
  // The first of two passes leaves one to go, so even ten frames against a limit of 3 do not make
  // the run due.
  AUTOEXIT_enterFrontEnd();
  for (int i = 0; i < 10; ++i) AUTOEXIT_countFrame();
  EXPECT_FALSE(AUTOEXIT_isDue());
  AUTOEXIT_enterFrontEnd();
  EXPECT_EQ(AUTOEXIT_state().frontEndPassesLeft, 0);
  // The limit itself is still allowed: frame 3 is not due, frame 4 is.
  for (int frames = 1; frames <= 4; ++frames) {
    AUTOEXIT_countFrame();
    EXPECT_EQ(AUTOEXIT_isDue(), frames > 3) << frames;
  }
  // The match's passes count apart.
  AUTOEXIT_enterMatch();
  // Five match passes were configured and this is the first, so ten frames past the limit of 3 are
  // not enough here either. The frame count restarts from 0 on entry.
  EXPECT_EQ(AUTOEXIT_state().kind, 2);
  EXPECT_EQ(AUTOEXIT_state().frames, 0);
  for (int i = 0; i < 10; ++i) AUTOEXIT_countFrame();
  EXPECT_FALSE(AUTOEXIT_isDue());
  // Disabled: nothing counts.
  AUTOEXIT_configure(false, 0, 0, 0);
  AUTOEXIT_enterFrontEnd();
  AUTOEXIT_countFrame();
  EXPECT_EQ(AUTOEXIT_state().frames, 0);
  EXPECT_FALSE(AUTOEXIT_isDue());
}

// A count that is not a number is reported and read as absent.
TEST_F(EntryTest, AutoExitCountsThatAreNotNumbersAreIgnored) {
  S()->SetInt("AUTO_EXIT_ENABLED", 1);
  S()->SetInt("AUTO_EXIT_BE_PASSES", 2);
  S()->SetString("AUTO_EXIT_TIMEOUT_IN_FRAMES", "abc");
  // Both output streams are captured and joined, so the check holds whichever one the report goes
  // to.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  AUTOEXIT_readSettings();
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("AUTO_EXIT_TIMEOUT_IN_FRAMES \"abc\" IS NOT A NUMBER"), std::string::npos) << out;
  EXPECT_TRUE(AUTOEXIT_state().enabled);
  EXPECT_EQ(AUTOEXIT_state().matchPassesLeft, 2);
  // Only the unreadable limit falls back to 0; the enable flag and the pass count read beside it
  // still take effect.
  EXPECT_EQ(AUTOEXIT_state().frameLimit, 0);
}

TEST_F(EntryTest, AutoExitShutdownWritesTheMarkerAndQuits) {
  S()->SetInt("AUTO_EXIT_ENABLED", 1);
  S()->SetInt("AUTO_EXIT_BE_PASSES", 1);
  S()->SetInt("AUTO_EXIT_TIMEOUT_IN_FRAMES", 2);
  S()->SetInt("DUMP_FRAMERATE_INFO", 1);
  S()->SetInt("DUMP_TIMER_INFO", 1);
  AUTOEXIT_readSettings();
  AUTOEXIT_enterMatch();
  // Set so that the last expectation shows the shutdown itself stopping the front end.
  FE_setRunning(true);
  // Entering the match used up its single pass, so the limit of 2 now applies: two checks leave
  // the match running, and the third goes over and closes the run.
  AUTOEXIT_check();
  AUTOEXIT_check();
  EXPECT_FALSE(Exists("finished.txt"));
  EXPECT_EQ(BE_getExitCode(), BE_EXIT_RUNNING);
  AUTOEXIT_check();
  EXPECT_TRUE(Exists("finished.txt"));
  EXPECT_TRUE(Exists("mem_out.csv"));
  EXPECT_TRUE(Exists("prof_out.csv"));
  EXPECT_TRUE(Exists("TimerMetrics.csv"));
  EXPECT_EQ(BE_getExitCode(), BE_EXIT_QUIT);
  EXPECT_TRUE(FE_isQuitting());
  EXPECT_FALSE(FE_isRunning());
}

// A match played to its end closes the run only when it was the last match
// pass; the match keeps its exit code.
TEST_F(EntryTest, FinishedMatchEndsTheRunOnlyOnTheLastMatchPass) {
  struct Case {
    bool enabled;
    int matchPasses;
    bool inMatch;
    bool ends;
  };
  // Only the first case ends the run. The others each break one condition: a match pass is still
  // left, auto exit is off, or the last pass entered was a front-end one.
  const Case cases[] = {{true, 1, true, true}, {true, 2, true, false}, {false, 1, true, false}, {true, 1, false, false}};
  for (const Case& c : cases) {
    // The first case writes the marker, which would otherwise still be there for the cases that
    // expect none.
    std::remove("finished.txt");
    // The huge frame limit keeps the time-out from ending the run, leaving the finished match as
    // the only cause.
    AUTOEXIT_configure(c.enabled, 1, c.matchPasses, 100000);
    if (c.inMatch) {
      AUTOEXIT_enterMatch();
    } else {
      AUTOEXIT_enterFrontEnd();
    }
    BE_setExitCode(BE_EXIT_FINISHED);
    EXPECT_EQ(AUTOEXIT_endAfterFinishedMatch(), c.ends) << c.matchPasses << c.enabled << c.inMatch;
    EXPECT_EQ(Exists("finished.txt"), c.ends);
    EXPECT_EQ(BE_getExitCode(), BE_EXIT_FINISHED);
  }
  AUTOEXIT_configure(false, 0, 0, 0);
}

TEST_F(EntryTest, DumpsFollowTheFrameRateKey) {
  struct Case {
    bool set;
    int value;
    bool mem, prof;
  };
  // A missing key writes nothing, 0 writes the memory dump alone, 1 adds the frame report, and 2
  // writes neither. A key set to 0 is therefore not the same as no key.
  for (const Case& c : {Case{false, 0, false, false}, Case{true, 0, true, false}, Case{true, 1, true, true},
                        Case{true, 2, false, false}}) {
    SCOPED_TRACE(c.set * 10 + c.value);
    std::remove("mem_out.csv");
    std::remove("prof_out.csv");
    // Restarting the store removes the key left by the previous case, which setting it to 0 would
    // not do.
    S()->Shutdown();
    S()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    if (c.set) S()->SetInt("DUMP_FRAMERATE_INFO", c.value);
    DIAG_writeDumps();
    EXPECT_EQ(Exists("mem_out.csv"), c.mem);
    EXPECT_EQ(Exists("prof_out.csv"), c.prof);
    EXPECT_FALSE(Exists("TimerMetrics.csv"));
  }
}

TEST_F(EntryTest, CdTiming) {
  TICKS_setcounts(500, 500);
  CDTIMING_print("BE_ENTER");  // off without "CD_TIMING_ON"
  S()->SetInt("CD_TIMING_ON", 1);
  testing::internal::CaptureStdout();
  CDTIMING_print("FIRST");
  CDTIMING_print("Should be 0 here");  // no tick passed: nothing
  TICKS_setcounts(525, 525);
  CDTIMING_print("Should be 0 here");
  CDTIMING_print("LATER");
  const std::string out = testing::internal::GetCapturedStdout();
  // Braces hold the ticks since the last label, parentheses the same in seconds, and brackets the
  // total. At 100 ticks a second, going from 500 to 525 gives 25, 0.25 and 5.25. LATER prints
  // although no tick passed; only the "Should be 0" labels stay silent then.
  EXPECT_EQ(out,
            "TIME {  0} (0.00)[5.00] (FIRST)\n"
            "TIME { 25} (0.25)[5.25] (Should be 0 here)\n"
            "TIME {  0} (0.00)[5.25] (LATER)\n");
}

// The match start's timing labels. The "Should be 0" ones print only when a
// platform tick passed since the previous label.
TEST_F(EntryTest, MatchStartTimingLabels) {
  S()->SetInt("CD_TIMING_ON", 1);
  AICMD_allocFrameData();
  AICMD_reset();
  struct Case {
    bool restart;
    int audio;
    int32_t ticks;
    std::vector<std::string> labels;
  };
  // On a first start "Audio - Starting" takes up the jump in ticks. A restart does not print that
  // label, so a "Should be 0" one meets the jump and shows.
  const Case cases[] = {
      {false, 1, 1000, {"Audio - Starting", "Audio - AiAUDIO_init (done Audio)"}},
      {true, 1, 2000, {"Should be 0", "Audio - AiAUDIO_init (done Audio)"}},
      {true, 0, 3000, {"Should be 0"}},
  };
  for (const Case& c : cases) {
    S()->SetInt("AUDIO", c.audio);
    // Each case moves the ticks on by 1000, so its first label sees time passed since the case
    // before.
    TICKS_setcounts(c.ticks, c.ticks);
    testing::internal::CaptureStdout();
    BE_startMatch(c.restart);
    std::istringstream out(testing::internal::GetCapturedStdout());
    std::vector<std::string> labels;
    for (std::string line; std::getline(out, line);) {
      const size_t at = line.find("] (");
      // Skips the three characters of the separator and drops the closing parenthesis. In a
      // 31-character line with the separator at 22, this takes 5 characters from 25: FIRST.
      if (at != std::string::npos) labels.push_back(line.substr(at + 3, line.size() - at - 4));
    }
    EXPECT_EQ(labels, c.labels) << c.restart << c.audio;
  }
}

TEST_F(EntryTest, NightRunStatistics) {
  NIGHTRUN_reset(6000);  // 100 ticks a sixtieth
  EXPECT_EQ(NIGHTRUN_ticksPerSixtieth(), 100);
  DIAG_setPhase(DIAGPHASE_FE);
  NIGHTRUN_frame(5000);  // the first frame is only counted
  // A sixtieth of a second is 263 hsyncs and the buckets are 20 wide, so 100 ticks fall in 263 /
  // 20 = 13. The 101-tick frame gives about 265, the same bucket, but is over the sixtieth and so
  // counts as bad.
  NIGHTRUN_frame(100);   // 263 hsyncs: bucket 13
  NIGHTRUN_frame(101);   // bad
  NIGHTRUN_frame(1000);  // 2630 hsyncs: the last bucket, the worst
  const NightRunPhase& fe = NIGHTRUN_getPhase(DIAGPHASE_FE);
  EXPECT_EQ(fe.frames, 4);
  // 100 + 101 + 1000: the first frame's 5000 ticks are left out, though it does count among the
  // four frames.
  EXPECT_EQ(fe.totalTicks, 1201);
  EXPECT_EQ(fe.badFrames, 2);
  EXPECT_EQ(fe.worstTicks, 1000);
  EXPECT_EQ(fe.worstFrame, 4);
  EXPECT_EQ(fe.histogram[13], 2);
  EXPECT_EQ(fe.histogram[14], 1);
  // A match frame during a camera shot counts as NIS.
  DIAG_setPhase(DIAGPHASE_BE);
  PRESENTATION_standin().cameraShot = 3;
  NIGHTRUN_frame(10);
  EXPECT_EQ(NIGHTRUN_getPhase(DIAGPHASE_NIS).frames, 1);
  EXPECT_EQ(NIGHTRUN_getPhase(DIAGPHASE_BE).frames, 0);
  // The on-screen lines.
  S()->SetInt("DISPLAY_NIGHTRUN_INFO", 1);
  SGR_drawDebugTexts();  // the queue empty
  // The camera shot is still set, so this frame is shown under NIS. 6000 ticks a second over 100
  // ticks gives the 60 fps line.
  NIGHTRUN_frame(100);
  ASSERT_GE(SGR_getDebugTextCount(), 3);
  EXPECT_STREQ(SGR_getDebugText(0)->text, "Nightrun: NIS");
  EXPECT_STREQ(SGR_getDebugText(1)->text, "last    60 fps   ");
  EXPECT_STREQ(SGR_getDebugText(2)->text, "last   263 hsync");

  // The report.
  ASSERT_TRUE(DIAG_writeFrameReport("prof_out.csv"));
  const std::string report = ReadFile("prof_out.csv");
  EXPECT_EQ(report.rfind("Buildtype: Release\n\nTarget hsyncs per frame, 263\n\n"
                         "Nightrun internally using hsyncs per frame, 100\n\n",
                         0),
            0u);
  // The average is over the three timed frames, not all four: 1201 / 3 is about 400 ticks, or 1052
  // hsyncs.
  EXPECT_NE(
      report.find(
          "Total Frames FE,4\nAve,1052\nWorst,2630\nWorst Frame,4\nBad Frames,2\n\nHISTOGRAM\n0-19,0\n"),
      std::string::npos);
  EXPECT_NE(report.find("260-279,2\n280+,1\n\n\n"), std::string::npos);
}

TEST_F(EntryTest, LoadTimes) {
  NIGHTRUN_reset(100);
  TICKS_setcounts(1000, 1000);
  NIGHTRUN_markTime(2);  // not started: nothing
  NIGHTRUN_startLoad(2);
  TICKS_setcounts(1100, 1100);
  NIGHTRUN_startLoad(2);  // already started: the first start stands
  TICKS_setcounts(1250, 1250);
  NIGHTRUN_markTime(2);
  TICKS_setcounts(1300, 1300);
  NIGHTRUN_markTime(2);  // done: kept
  // Counted from the first start at 1000 to the first mark at 1250. With 100 ticks a second the
  // file shows this as 2.5 seconds.
  EXPECT_EQ(NIGHTRUN_loadTicks(2), 250);
  // A load never measured reads as -1 here, while the file writes it as 0.
  EXPECT_EQ(NIGHTRUN_loadTicks(1), -1);
  ASSERT_TRUE(DIAG_writeLoadTimes("TimerMetrics.csv"));
  EXPECT_EQ(ReadFile("TimerMetrics.csv"),
            "Buildtype: Release\n\nBoot to FE loading time, 0.000000\n\n"
            "FE to BE loading time, 2.500000\n\nBE to FE loading time, 0.000000\n\n");
  // Rearming lets the finished load be timed again, from 1300 to 1400.
  NIGHTRUN_rearmLoads();
  NIGHTRUN_startLoad(2);
  TICKS_setcounts(1400, 1400);
  NIGHTRUN_markTime(2);
  EXPECT_EQ(NIGHTRUN_loadTicks(2), 100);
}

TEST_F(EntryTest, MemoryLogWithMarkerFile) {
  MEMLOG_init(false);
  EXPECT_FALSE(MEMLOG_isEnabled());
  // The marker file in the working folder turns the log on even though the argument is false.
  std::ofstream("DO_MEM").close();
  MEMLOG_init(false);
  ASSERT_TRUE(MEMLOG_isEnabled());
  MEMLOG_label("BE_ENTER");
  auto* block = static_cast<uint8_t*>(MEM_alloc("TEST::logged", 100, 0));
  ASSERT_NE(block, nullptr);
  // A non-zero fill, so that zeros found after the free must come from the hook.
  std::memset(block, 0xAB, 100);
  MEM_free(block);
  // The release hook cleared the freed block (past the free list's links).
  int nonZero = 0;
  for (int i = 16; i < 100; ++i) nonZero += block[i] != 0;
  EXPECT_EQ(nonZero, 0);
  EndOfRun();
  EXPECT_FALSE(MEMLOG_isEnabled());
  // The heap is shared by every test in the process, so the log's hooks are taken off by hand
  // before the next one allocates.
  MEM_sethooks(nullptr, nullptr, nullptr, nullptr);
  MEM_outofmemoryhook = nullptr;
  const std::string log = ReadFile("MEMORY_LOG.csv");
  EXPECT_EQ(log.rfind("LABEL,", 0), 0u);
  EXPECT_NE(log.find(",BE_ENTER\n"), std::string::npos);
  char alloc[128];
  std::snprintf(alloc, sizeof alloc, "ALLOC,TEST::logged,%p,100,RAM,", static_cast<void*>(block));
  EXPECT_NE(log.find(alloc), std::string::npos) << log.substr(0, 400);
  char freed[128];
  std::snprintf(freed, sizeof freed, "FREE,,%p,100,RAM,", static_cast<void*>(block));
  EXPECT_NE(log.find(freed), std::string::npos);
  EXPECT_NE(log.find(",EndOfRun\n"), std::string::npos);
}

TEST_F(EntryTest, HeapDump) {
  auto* block = static_cast<uint8_t*>(MEM_alloc("TEST::dumped", 64, 0));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i);
  // Written while the block is still allocated, so that it has a row of its own to find.
  ASSERT_TRUE(DIAG_writeHeapDump(0, "STC_BE_ENTER.csv"));
  const std::string dump = ReadFile("STC_BE_ENTER.csv");
  MEM_free(block);
  EXPECT_EQ(dump.rfind("name,address,size,next,type,,sentinel\n", 0), 0u);
  char line[96];
  std::snprintf(line, sizeof line, ",0x%x,64,", static_cast<unsigned>(reinterpret_cast<uintptr_t>(block)));
  const size_t at = dump.find(line);
  ASSERT_NE(at, std::string::npos);
  const size_t end = dump.find('\n', at);
  const std::string row = dump.substr(at, end - at);
  uint8_t expected[64];
  for (int i = 0; i < 64; ++i) expected[i] = static_cast<uint8_t>(i);
  char tail[16];
  // The row's last column is a checksum of the block's contents, in hex. It is worked out here
  // from a separate copy of the bytes, as the block has been freed by now.
  std::snprintf(tail, sizeof tail, ",%x", CRC16_update(expected, 64, 0xFBEA));
  EXPECT_EQ(row.substr(row.size() - std::strlen(tail)), tail) << row;
  EXPECT_NE(dump.find("\nTOTAL FREE MEMORY:,"), std::string::npos);
  // A file that cannot be opened is skipped.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(DIAG_writeHeapDump(0, "no/such/folder/dump.csv"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n\n\nCannot open no/such/folder/dump.csv for writing\n");
}

TEST_F(EntryTest, OnScreenPrompt) {
  // Without the scene renderer: 1 at once, nothing drawn.
  EXPECT_EQ(ONSCREEN_printf("hello %d", 1), 1);
  EXPECT_EQ(ONSCREEN_message("hello"), 1);
  EXPECT_EQ(SGR_state().framesPresented, 0);

  // A renderer that counts as started (on no device: frames draw nothing).
  SGR_state().initialised = true;
  // With a renderer the prompt returns 0 instead of 1, having opened, presented and closed one
  // frame of its own.
  EXPECT_EQ(ONSCREEN_printf("score %d", 3), 0);
  EXPECT_FALSE(SGR_isInFrame());
  EXPECT_EQ(SGR_state().framesPresented, 1);
  EXPECT_EQ(SGR_screenTextRecord().font, 5);
  const auto& texts = SGR_screenTextRecord().texts;
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Onscreen Print");
  EXPECT_EQ(texts[1].text, "Message: \nscore 3");
  ASSERT_EQ(SGR_screenTextRecord().rects.size(), 1u);
  EXPECT_EQ(SGR_screenTextRecord().rects[0].colour, 0x99000000u);

  // A long text is cut at the 256-byte line.
  const std::string longText(1000, 'x');
  // The record gathers texts across prompts, so it is emptied to leave just this prompt's title
  // and body.
  SGR_resetScreenTextRecord();
  ONSCREEN_printf("%s", longText.c_str());
  ASSERT_EQ(SGR_screenTextRecord().texts.size(), 2u);
  EXPECT_EQ(SGR_screenTextRecord().texts[1].text.size(), 255u);

  // Enter held when the prompt opens keeps it up until it is let go; a
  // caller inside a frame gets its frame back open.
  KEYBOARDPAD_script() = {0x1, 0x1, 0x1, 0x0};
  SGR_beginFrame(1);
  // Taken while the caller's frame is still open, so the prompt's closing of that frame is part of
  // the difference checked below.
  const int presented = SGR_state().framesPresented;
  EXPECT_EQ(ONSCREEN_message("wait"), 0);
  EXPECT_TRUE(SGR_isInFrame());
  EXPECT_TRUE(KEYBOARDPAD_script().empty());
  // The caller's frame, then one for each poll that did not release.
  EXPECT_EQ(SGR_state().framesPresented - presented, 1 + 3);
  SGR_endFrame();
}

TEST_F(EntryTest, DebugCamera) {
  DEBUGCAM_readSettings();
  float angles[3], position[3];
  DEBUGCAM_getCamera(angles, position);
  // The defaults are in degrees and come back in radians, as does the lens angle.
  EXPECT_FLOAT_EQ(angles[0], -15.56f * 3.14159265f / 180.0f);
  EXPECT_FLOAT_EQ(position[1], 2.01f);
  float lens, nearValue, farValue;
  DEBUGCAM_getCameraExtra(&lens, &nearValue, &farValue);
  EXPECT_FLOAT_EQ(lens, 60.0f * 3.14159265f / 180.0f);
  EXPECT_EQ(nearValue, 20.0f);
  EXPECT_EQ(farValue, 17500.0f);
  EXPECT_EQ(S()->GetInt("USE_DEBUG_CAMERA"), 0);

  // This key alone switches the debug camera on and points it straight down.
  S()->SetInt("PITCH_SHADOW_CAPTURE", 1);
  DEBUGCAM_readSettings();
  EXPECT_EQ(S()->GetInt("USE_DEBUG_CAMERA"), 1);
  const float* d = DEBUGCAM_getDirection();
  EXPECT_NEAR(d[0], 0.0f, 1e-6f);
  EXPECT_NEAR(d[1], -1.0f, 1e-6f);
  EXPECT_NEAR(d[2], 0.0f, 1e-6f);
  // The rotations, then the negated position as the translation row.
  const float* m = DEBUGCAM_getMatrix();
  EXPECT_NEAR(m[12], 0.0f, 1e-3f);
  // The camera stands 3400 up, hence the minus sign. Floats of this size are about 0.00024 apart,
  // so the tolerance is wider than for the direction.
  EXPECT_NEAR(m[13], -3400.0f, 1e-3f);
  EXPECT_NEAR(m[14], 0.0f, 1e-3f);
  EXPECT_NEAR(m[15], 1.0f, 1e-6f);
}

}  // namespace
