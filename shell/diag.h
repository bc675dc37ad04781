// Diagnostics: switchable instruments for soak tests, overnight runs and
// load-time measurements. All of them are off unless a settings key or a
// marker file asks for them; the files they write go to the working folder.
//
//   auto-exit      "AUTO_EXIT_ENABLED", "AUTO_EXIT_FE_PASSES",
//                  "AUTO_EXIT_BE_PASSES", "AUTO_EXIT_TIMEOUT_IN_FRAMES";
//                  writes "finished.txt" when it ends the program
//   CD timing      "CD_TIMING_ON": "TIME {...}" lines on the console
//   night run      "DISPLAY_NIGHTRUN_INFO", "DUMP_FRAMERATE_INFO": frame
//                  statistics per phase, load times; "mem_out.csv",
//                  "prof_out.csv", "TimerMetrics.csv" ("DUMP_TIMER_INFO")
//   memory log     a file "DO_MEM": "MEMORY_LOG.csv"
//   heap dump      "STC_BE_ENTER.csv" at match entry with "GENERATE_DUMP" 1
//   debug camera   "CAMERA/OVERRIDE", "PITCH_SHADOW_CAPTURE"
//   on-screen      ONSCREEN_message / ONSCREEN_printf
//   trace          "DIAG_TRACE" 1 (ours): "diag_trace.txt", the events
//                  whole-program tests check (see DIAG_trace)
#pragma once

#include <cstddef>
#include <cstdint>

// ---- diagnostic phase --------------------------------------------------------
enum DiagPhase {
  DIAGPHASE_DISABLED = 0,
  DIAGPHASE_FE = 1,
  DIAGPHASE_BE = 2,
  DIAGPHASE_NIS = 3,  // a match frame while a camera shot is active
  DIAGPHASE_LOADING = 4,
  DIAGPHASE_COUNT = 5,
};
void DIAG_setPhase(int phase);
int DIAG_getPhase();
const char* DIAG_phaseName(int phase);
// A phase change's label: the CD timing line and the memory log's label.
void DIAG_phaseLabel(const char* name);
// The end of every front-end and match render: the night-run frame hook,
// then the auto-exit count and check.
void DIAG_renderEnd();

// ---- auto-exit ---------------------------------------------------------------
void AUTOEXIT_configure(bool enabled, int frontEndPasses, int matchPasses, int frameLimit);
// From "AUTO_EXIT_ENABLED", "AUTO_EXIT_FE_PASSES", "AUTO_EXIT_BE_PASSES" and
// "AUTO_EXIT_TIMEOUT_IN_FRAMES".
void AUTOEXIT_readSettings();
void AUTOEXIT_countFrame();
void AUTOEXIT_enterFrontEnd();
void AUTOEXIT_enterMatch();
bool AUTOEXIT_isDue();
// Counts a frame, and when due ends the run: EndOfRun, the dumps, the
// on-screen "Autoexit shutdown", then AUTOEXIT_shutdown ("finished.txt").
void AUTOEXIT_check();
// Creates the marker file, EndOfRun again, and requests the quit.
void AUTOEXIT_shutdown(const char* markerFile);
// After a match played to its end: when it was the last match pass, ends the
// run as the frame limit would (EndOfRun, the dumps, "Autoexit shutdown",
// "finished.txt") and returns true; the match keeps its exit code (2). A
// whole match then ends the run without a frame limit longer than the match.
bool AUTOEXIT_endAfterFinishedMatch();
struct AutoExitState {
  bool enabled;
  int frontEndPassesLeft;
  int matchPassesLeft;
  int frameLimit;
  int kind;  // 0 none, 1 front end, 2 match
  int frames;
};
const AutoExitState& AUTOEXIT_state();

// Creates the file (write mode) and closes it at once.
void DIAG_createMarkerFile(const char* name);

// ---- CD timing ---------------------------------------------------------------
void CDTIMING_print(const char* label);

// ---- night run ---------------------------------------------------------------
constexpr int NIGHTRUN_BUCKETS = 15;
constexpr int NIGHTRUN_HSYNCS = 263;  // hsyncs in a sixtieth of a second
struct NightRunPhase {
  int frames;
  int64_t totalTicks;
  int badFrames;
  int worstTicks;
  int worstFrame;
  int histogram[NIGHTRUN_BUCKETS];
};
void NIGHTRUN_reset(int tickRate);
void NIGHTRUN_setPhase(int phase);
void NIGHTRUN_frame(int frameTicks);
void NIGHTRUN_frameHook();
void NIGHTRUN_startLoad(int n);
void NIGHTRUN_markTime(int n);
void NIGHTRUN_rearmLoads();
const NightRunPhase& NIGHTRUN_getPhase(int phase);
int NIGHTRUN_ticksPerSixtieth();
// Duration of load phase n (1 to 3) in ticks; -1 until it is done.
int NIGHTRUN_loadTicks(int n);

// ---- memory log --------------------------------------------------------------
constexpr size_t MEMLOG_BUFFERSIZE = 1024;
// Enabled when forced or when a file "DO_MEM" exists; opens
// "MEMORY_LOG.csv". The heap hooks and the out-of-memory callback are
// installed in every case.
void MEMLOG_init(bool force);
void MEMLOG_label(const char* name);
bool MEMLOG_isEnabled();
// Label "EndOfRun", flush, disable.
void EndOfRun();

// ---- reports -----------------------------------------------------------------
void DIAG_writeDumps();
// Writes the heap's blocks; false when the file cannot be opened.
bool DIAG_writeHeapDump(int heap, const char* path);
bool DIAG_writeFrameReport(const char* path);
bool DIAG_writeLoadTimes(const char* path);

// ---- debug camera ------------------------------------------------------------
void DEBUGCAM_readSettings();
void DEBUGCAM_update();
// The three angles (pitch, heading, roll) negated in radians and the
// position.
void DEBUGCAM_getCamera(float angles[3], float position[3]);
// The lens angle in radians and the two further values.
void DEBUGCAM_getCameraExtra(float* lens, float* near, float* far);
const float* DEBUGCAM_getMatrix();     // 16 floats, row-major
// A view matrix (16 floats, row-major, row vectors): the identity rotated
// about z, x and y by minus the angles (degrees: roll, pitch, heading),
// then translated by minus the position; that is, a point is moved by minus
// the position, then turned by minus the heading, the pitch and the roll.
void DEBUGCAM_buildMatrix(float out[16], float roll, float pitch, float heading, const float position[3]);
const float* DEBUGCAM_getDirection();  // 3 floats

// ---- on-screen prompt --------------------------------------------------------
// Shows the text and waits for Enter or Space to be let go; 0, or 1 when
// the scene renderer is not initialised.
int ONSCREEN_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Shows the text for one frame.
int ONSCREEN_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- trace (ours) -------------------------------------------------------------
// With "DIAG_TRACE" 1 the game writes "diag_trace.txt" in the working folder,
// one line per event and flushed at once, each led by the milliseconds of
// the monotonic clock since the trace opened: the phase entries, the input
// that reached the front end and the match (per tick), the match's requests
// and interrupts, focus changes, and each match pass's figures (renders,
// wall seconds, game time, presentation). Whole-program tests read it.
// With "DIAG_TICKHASH" 1 besides, the match step writes the state hash
// after every AI tick ("BE_TICKHASH tick=N hash=H").
bool DIAG_traceOn();
void DIAG_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The trace file's name.
constexpr const char* DIAG_TRACEFILE = "diag_trace.txt";
// The figures of one match pass: started before the pass's loop runs,
// written (a "BE_END" line) after it.
void DIAG_traceMatchPassStart();
void DIAG_traceMatchPassEnd(int exitCode);
// Closes the trace (tests).
void DIAG_traceClose();

// Every diagnostic back to its start (tests).
void DIAG_resetState();
