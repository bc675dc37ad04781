/*
 * Gathers the program's run-time diagnostics: frame and load timing, an automatic exit after a set
 * number of passes, a memory log, report files, a debug camera and on-screen prompts. State sits
 * in file-level variables that DIAG_resetState puts back. DIAG_renderEnd is the per-frame entry:
 * it times the frame under the current phase and then checks whether the run is due to end. An
 * ending run closes the memory log, writes the reports that the settings ask for, leaves a marker
 * file and, through AUTOEXIT_shutdown, requests the quit. NIGHTRUN_reset supplies the tick rate
 * and should come before frames are timed; MEMLOG_init installs the memory hooks.
 */
#include "shell/diag.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "os/debugout.h"
#include "platform/checksum.h"
#include "platform/file.h"
#include "platform/filehandle.h"
#include "platform/lock.h"
#include "platform/math.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "platform/ticks.h"
#include "presentation/standin_camera.h"
#include "presentation/standin_presentation.h"
#include "render/sgr/debug.h"
#include "render/sgr/frame.h"
#include "render/screentext.h"
#include "shell/matchstep.h"

namespace {

// ---- state -------------------------------------------------------------------
int g_phase = DIAGPHASE_DISABLED;

AutoExitState g_autoExit = {};

bool g_cdTimingStarted = false;
int32_t g_cdTimingPrevious = 0;

// Timing of one load. It goes from idle to started to done, and the duration counts only once done
// is set.
struct LoadPhase {
  bool started;
  int32_t start;
  bool done;
  int32_t duration;
};
// Frame statistics by phase, plus the load times. ticksPerSixtieth is the tick budget of one frame
// at 60 per second.
struct NightRun {
  NightRunPhase phases[DIAGPHASE_COUNT];
  int tickRate;
  int ticksPerSixtieth;
  LoadPhase loads[4];  // 1 to 3
  bool hookStarted;
  int32_t hookLast;
};
NightRun g_night = {};

// Lines collect in the buffer and reach the file when it fills, at a label or at the end of the
// run. The lock guards buffer, total and file, because allocation hooks may run on several
// threads. lockMade stays set once the lock exists, so it is not initialised twice.
struct MemLog {
  bool enabled;
  std::FILE* file;
  char buffer[MEMLOG_BUFFERSIZE];
  size_t used;
  int64_t total;
  bool lockMade;
  LockObject lock;
};
MemLog g_memlog = {};

// Angles and lens are in degrees here and are converted when handed out. extra holds the near and
// far values. matrix and direction are derived and change only in DEBUGCAM_update.
struct DebugCam {
  float pitch, heading, lens;
  float position[3];
  float extra[2];
  MathMat4 matrix;
  float direction[3];
};
DebugCam g_cam = {};

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

const char* const kPhaseNames[DIAGPHASE_COUNT] = {"DISABLED", "FE", "BE", "NIS", "LOADING"};

// ---- memory log ----------------------------------------------------------------

void MemLogWriteOut() {
  if (g_memlog.file && g_memlog.used > 0) {
    std::fwrite(g_memlog.buffer, 1, g_memlog.used, g_memlog.file);
    std::fflush(g_memlog.file);
  }
  g_memlog.used = 0;
}

void MemLogLine(const char* kind, const MemHookRecord* record, int64_t delta) {
  // A quick test without the lock, so that allocations cost little while the log is off. lockMade
  // must be checked before the lock is touched.
  if (!g_memlog.enabled || !g_memlog.lockMade) return;
  if ((record->flags & MEMF_HEAPMASK) != 0 || record->data == nullptr) return;
  MUTEX_lock(&g_memlog.lock);
  // Tested again under the lock, because EndOfRun may have closed the log while this thread was
  // waiting.
  if (g_memlog.enabled) {
    // The total is updated before the line is built, so it stays right even when the line is
    // dropped.
    g_memlog.total += delta;
    const MemHeap* heap = MEM_getheap(0);
    char line[256];
    const int n =
        std::snprintf(line, sizeof line, "%s,%s,%p,%i,%s,%i,%i\n", kind, record->tag ? record->tag : "",
                      record->data, static_cast<int>(record->size), heap ? heap->name : "",
                      static_cast<int>(TIMER_getticks()), static_cast<int>(g_memlog.total));
    // Lines of 256 characters or more are dropped.
    if (n > 0 && n < static_cast<int>(sizeof line)) {
      // The buffer is written out before the copy, so a line is not split between two writes.
      if (g_memlog.used + static_cast<size_t>(n) > sizeof g_memlog.buffer) MemLogWriteOut();
      std::memcpy(g_memlog.buffer + g_memlog.used, line, static_cast<size_t>(n));
      g_memlog.used += static_cast<size_t>(n);
    }
  }
  MUTEX_unlock(&g_memlog.lock);
}

void AfterAllocHook(const MemHookRecord* record) {
  if (record->data) MemLogLine("ALLOC", record, record->size);
}

// The block is cleared while it is still allocated, and this happens with the log off too. The
// negative size takes the block off the running total.
void BeforeFreeHook(const MemHookRecord* record) {
  if (record->data && record->size > 0) std::memset(record->data, 0, record->size);
  MemLogLine("FREE", record, -static_cast<int64_t>(record->size));
}

int OutOfMemory(const char* tag, size_t size, uint32_t) {
  // The log is closed first, so that it is complete on disc before the message waits for a key.
  EndOfRun();
  PRINT_alert("\nERROR\nOut of memory allocating: %s, size: %i\n\n", tag ? tag : "", static_cast<int>(size));
  ONSCREEN_message("\nERROR\nOut of memory allocating: %s, size: %i\n\n", tag ? tag : "",
                   static_cast<int>(size));
  return 0;
}

// A marker file in the working folder (checked before the file system may
// have started).
bool MarkerExists(const char* name) {
  std::FILE* f = std::fopen(name, "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// ---- night run -----------------------------------------------------------------

int Hsyncs(int ticks) {
  const int tps = g_night.ticksPerSixtieth > 0 ? g_night.ticksPerSixtieth : 1;
  return static_cast<int>(static_cast<int64_t>(ticks) * NIGHTRUN_HSYNCS / tps);
}

// 263 hsyncs give 60 and 526 give 30. Zero gives 0 instead of a division by zero.
int Fps(int hsyncs) { return hsyncs > 0 ? static_cast<int>(std::lround(15780.0 / hsyncs)) : 0; }

// ---- on-screen prompt ------------------------------------------------------------

constexpr size_t kPromptText = 4096;
constexpr size_t kPromptLine = 256;

// Begins a frame and leaves it open, so the caller can add to it and has to end it.
void DrawPromptFrame(const char* text) {
  SGR_selectFont(5);
  SGR_beginFrame(1);
  SGR_drawText(60.0f, 40.0f, "Onscreen Print", 0xFFFFFFFFu);
  SGR_fillRect(40.0f, 40.0f, 440.0f, 500.0f, 0x99000000u);
  // "Message: " and the text in a 256-byte line: a longer text is cut at the
  // line's end.
  char line[kPromptLine];
  // The heading takes 10 bytes and the terminator 1, which leaves 245 bytes for the text.
  std::snprintf(line, sizeof line, "Message: \n%s", text);
  SGR_drawText(60.0f, 70.0f, line, 0xFFFFFFFFu);
}

// Shows the text and, when a choice is given, waits for the button. Returns 1 if the renderer is
// not running, in which case the text has gone only to the debug output, and 0 otherwise.
int Prompt(const char* text, const char* choice) {
  PRINT_alert("\n************\nONSCREEN PRINT: %s \n************\n", text);
  if (!SGR_isInitialized()) {
    os::DebugOutput("\nERROR: Render Manager system not initialized.\n");
    return 1;
  }
  const bool wasInFrame = SGR_isInFrame();
  if (wasInFrame) SGR_endFrame();
  KeyboardPad pad;
  DrawPromptFrame(text);
  if (choice == nullptr) {
    SGR_endFrame();
    return 0;
  }
  // There is no time limit: the prompt is redrawn frame by frame until the button is released. The
  // break leaves the last frame open, and it is ended below only if the caller was not inside a
  // frame.
  for (;;) {
    SGR_drawText(60.0f, 220.0f, "Press A, Enter or Spacebar", 0xFFFFFFFFu);
    SGR_drawText(110.0f, 250.0f, choice, 0xFFF0000Fu);
    SGR_drawText(60.0f, 250.0f, "xxxx", 0xFFFFFFFFu);
    pad.Poll();
    if (pad.Released() & 0x1u) break;
    SGR_endFrame();
    DrawPromptFrame(text);
  }
  if (!wasInFrame) SGR_endFrame();
  return 0;
}

// Formats the message once, cut at 4095 characters. The alert in Prompt prints the result through
// "%s", so percent signs in it are not read as a format again.
int VPrompt(const char* choice, const char* format, va_list args) {
  char text[kPromptText];
  std::vsnprintf(text, sizeof text, format, args);
  os::DebugOutput(text);
  return Prompt(text, choice);
}

std::FILE* OpenReport(const char* path) {
  std::FILE* f = std::fopen(path, "w");
  if (!f) std::printf("\n\n\nCannot open %s for writing\n", path);
  return f;
}

void WriteBuildType(std::FILE* f) {
  std::fputs(g_memlog.enabled ? "Buildtype: Release Mem-Logging\n\n" : "Buildtype: Release\n\n", f);
}

}  // namespace

// ---- diagnostic phase --------------------------------------------------------

void DIAG_setPhase(int phase) {
  g_phase = phase >= 0 && phase < DIAGPHASE_COUNT ? phase : DIAGPHASE_DISABLED;
}
int DIAG_getPhase() { return g_phase; }
const char* DIAG_phaseName(int phase) {
  return phase >= 0 && phase < DIAGPHASE_COUNT ? kPhaseNames[phase] : kPhaseNames[0];
}

void DIAG_phaseLabel(const char* name) {
  CDTIMING_print(name);
  MEMLOG_label(name);
}

// The frame is counted before the exit check, so a report written on the last frame includes it.
void DIAG_renderEnd() {
  NIGHTRUN_frameHook();
  AUTOEXIT_check();
}

// ---- auto-exit ---------------------------------------------------------------

void AUTOEXIT_configure(bool enabled, int frontEndPasses, int matchPasses, int frameLimit) {
  g_autoExit = AutoExitState{enabled, frontEndPasses, matchPasses, frameLimit, 0, 0};
}

namespace {

// A count of the auto-exit: a text that is not a number ("abc") is reported
// and read as absent, rather than as whatever its first characters give.
int AutoExitCount(const char* key) {
  SettingsStore* settings = SettingsStore::Instance();
  if (settings->Exists(key) && settings->GetType(key) == SETTINGS_STRING) {
    const char* text = settings->GetString(key);
    PRINT_alert("AUTOEXIT - %s \"%s\" IS NOT A NUMBER, IGNORED\n", key, text ? text : "");
    return 0;
  }
  return settings->GetInt(key);
}

}  // namespace

void AUTOEXIT_readSettings() {
  AUTOEXIT_configure(AutoExitCount("AUTO_EXIT_ENABLED") != 0, AutoExitCount("AUTO_EXIT_FE_PASSES"),
                     AutoExitCount("AUTO_EXIT_BE_PASSES"), AutoExitCount("AUTO_EXIT_TIMEOUT_IN_FRAMES"));
}

void AUTOEXIT_countFrame() {
  if (g_autoExit.enabled) ++g_autoExit.frames;
}

// Passes are counted down on entry. With 2 passes set, the first entry leaves 1 and the second
// leaves 0, which allows the exit. The frame count restarts, so the limit runs from the latest
// entry.
void AUTOEXIT_enterFrontEnd() {
  if (!g_autoExit.enabled) return;
  --g_autoExit.frontEndPassesLeft;
  g_autoExit.kind = 1;
  g_autoExit.frames = 0;
}

void AUTOEXIT_enterMatch() {
  if (!g_autoExit.enabled) return;
  --g_autoExit.matchPassesLeft;
  g_autoExit.kind = 2;
  g_autoExit.frames = 0;
}

// The limit has to be passed, not just reached: with a limit of 100 the exit is due at the 101st
// frame after entry. Only the passes of the kind entered last are looked at.
bool AUTOEXIT_isDue() {
  const AutoExitState& a = g_autoExit;
  return a.enabled &&
         ((a.kind == 1 && a.frontEndPassesLeft <= 0) || (a.kind == 2 && a.matchPassesLeft <= 0)) &&
         a.frames > a.frameLimit;
}

void AUTOEXIT_check() {
  AUTOEXIT_countFrame();
  if (!AUTOEXIT_isDue()) return;
  EndOfRun();
  DIAG_writeDumps();
  ONSCREEN_printf("Autoexit shutdown");
  AUTOEXIT_shutdown("finished.txt");
}

// Ends the run at the close of the last match without waiting for the frame limit. It does not
// request the quit itself; true tells the caller that the run is over.
bool AUTOEXIT_endAfterFinishedMatch() {
  const AutoExitState& a = g_autoExit;
  if (!a.enabled || a.kind != 2 || a.matchPassesLeft > 0) return false;
  EndOfRun();
  DIAG_writeDumps();
  ONSCREEN_printf("Autoexit shutdown");
  DIAG_createMarkerFile("finished.txt");
  return true;
}

void AUTOEXIT_shutdown(const char* markerFile) {
  DIAG_createMarkerFile(markerFile);
  // Does nothing if the caller has already ended the log, so both orders of calls work.
  EndOfRun();
  GAME_requestQuit();
}

const AutoExitState& AUTOEXIT_state() { return g_autoExit; }

// Leaves an empty file and empties one that already exists. A failed open is ignored, and the
// handle is closed only if it was opened.
void DIAG_createMarkerFile(const char* name) {
  int32_t handle = 0;
  if (FILE_open(name, FILEOPEN_CREATE | FILEOPEN_TRUNCATE, 100, &handle)) FILE_close(handle, 100);
}

// ---- CD timing ---------------------------------------------------------------

void CDTIMING_print(const char* label) {
  if (Settings_GetInt("CD_TIMING_ON") == 0 || label == nullptr) return;
  const int32_t now = TIMER_getticks();
  // The first call has nothing to measure from, so it reports a time of 0.
  if (!g_cdTimingStarted) {
    g_cdTimingStarted = true;
    g_cdTimingPrevious = now;
  }
  const int32_t since = now - g_cdTimingPrevious;
  // Labels whose eleventh character is '0' are left out when no time has passed, which keeps
  // repeated steps from filling the output.
  if (std::strlen(label) > 10 && label[10] == '0' && since == 0) return;
  // Ticks are shown as hundredths of a second: 250 ticks print as 2.50.
  std::printf("TIME {%3d} (%2.2f)[%2.2f] (%s)\n", static_cast<int>(since), since * 0.01, now * 0.01, label);
  std::fflush(stdout);
  g_cdTimingPrevious = now;
}

// ---- night run ---------------------------------------------------------------

void NIGHTRUN_reset(int tickRate) {
  g_night = NightRun{};
  g_night.tickRate = tickRate;
  g_night.ticksPerSixtieth = tickRate / 60;
}

void NIGHTRUN_setPhase(int phase) { DIAG_setPhase(phase); }

// Adds one frame of t ticks to the statistics of the current phase.
void NIGHTRUN_frame(int t) {
  int phase = g_phase;
  // A match frame seen through any camera shot other than 0 counts as NIS, so it does not affect
  // the figures for play.
  if (phase == DIAGPHASE_BE && CAMERA_getShot() != 0) phase = DIAGPHASE_NIS;
  NightRunPhase& p = g_night.phases[phase];
  ++p.frames;
  if (p.frames == 1) return;  // the first frame of a phase is only counted
  p.totalTicks += t;
  if (t > g_night.ticksPerSixtieth) ++p.badFrames;
  if (t > p.worstTicks) {
    p.worstTicks = t;
    p.worstFrame = p.frames;
  }
  const int hsyncs = Hsyncs(t);
  // Buckets are 20 hsyncs wide, so 263 falls in bucket 13, which covers 260 to 279. Longer frames
  // collect in the last bucket and a negative time goes to the first, which keeps the index inside
  // the array.
  int bucket = hsyncs / 20;
  if (bucket > NIGHTRUN_BUCKETS - 1) bucket = NIGHTRUN_BUCKETS - 1;
  if (bucket < 0) bucket = 0;
  ++p.histogram[bucket];

  if (Settings_GetInt("DISPLAY_NIGHTRUN_INFO") == 1) {
    // The first frame added no ticks, so it is left out of the average as well.
    const int counted = p.frames - 1;
    const int average = counted > 0 ? Hsyncs(static_cast<int>(p.totalTicks / counted)) : 0;
    const int worst = Hsyncs(p.worstTicks);
    float y = 40.0f;
    SGR_printf(40.0f, y, "Nightrun: %s", DIAG_phaseName(phase));
    SGR_printf(40.0f, y += 12, "last  %4d fps   ", Fps(hsyncs));
    SGR_printf(40.0f, y += 12, "last  %4d hsync", hsyncs);
    SGR_printf(40.0f, y += 12, "worse %4d fps   ", Fps(worst));
    SGR_printf(40.0f, y += 12, "worse %4d hsync", worst);
    SGR_printf(40.0f, y += 12, "ave   %4d fps   ", Fps(average));
    SGR_printf(40.0f, y += 12, "ave   %4d hsync", average);
    const float rate = g_night.tickRate > 0 ? static_cast<float>(g_night.tickRate) : 100.0f;
    SGR_printf(40.0f, y += 12, "Nightrun: Load Times");
    SGR_printf(40.0f, y += 12, "Boot to FE: %6.1f s", g_night.loads[1].duration / rate);
    SGR_printf(40.0f, y += 12, "FE to BE:   %6.1f s", g_night.loads[2].duration / rate);
    SGR_printf(40.0f, y += 12, "BE to FE:   %6.1f s", g_night.loads[3].duration / rate);
  }
}

void NIGHTRUN_frameHook() {
  if (Settings_GetInt("DISPLAY_NIGHTRUN_INFO") != 1 && Settings_GetInt("DUMP_FRAMERATE_INFO") != 1) return;
  const int32_t now = TIMER_getticks();
  // The first call has no earlier time to subtract, so it passes 0.
  NIGHTRUN_frame(g_night.hookStarted ? now - g_night.hookLast : 0);
  g_night.hookStarted = true;
  g_night.hookLast = now;
}

// Starts the clock of load 1, 2 or 3. A second start is ignored until NIGHTRUN_rearmLoads, so the
// earliest one counts.
void NIGHTRUN_startLoad(int n) {
  if (n < 1 || n > 3 || g_night.loads[n].started) return;
  g_night.loads[n].started = true;
  g_night.loads[n].start = TIMER_getticks();
}

void NIGHTRUN_markTime(int n) {
  if (n < 1 || n > 3) return;
  LoadPhase& l = g_night.loads[n];
  // Only the first mark after a start counts; a mark without a start is ignored.
  if (!l.started || l.done) return;
  l.done = true;
  l.duration = TIMER_getticks() - l.start;
}

// Rearms finished loads only; one still running keeps its start. The old duration stays, so
// displays and reports show it until the next mark, while NIGHTRUN_loadTicks returns -1.
void NIGHTRUN_rearmLoads() {
  for (int n = 1; n <= 3; ++n) {
    if (g_night.loads[n].done) {
      g_night.loads[n].started = false;
      g_night.loads[n].done = false;
    }
  }
}

const NightRunPhase& NIGHTRUN_getPhase(int phase) {
  return g_night.phases[phase >= 0 && phase < DIAGPHASE_COUNT ? phase : 0];
}
int NIGHTRUN_ticksPerSixtieth() { return g_night.ticksPerSixtieth; }
int NIGHTRUN_loadTicks(int n) {
  if (n < 1 || n > 3 || !g_night.loads[n].done) return -1;
  return g_night.loads[n].duration;
}

// ---- memory log --------------------------------------------------------------

void MEMLOG_init(bool force) {
  if (force || MarkerExists("DO_MEM")) {
    if (!g_memlog.lockMade) {
      MUTEX_init(&g_memlog.lock);
      g_memlog.lockMade = true;
    }
    g_memlog.file = std::fopen("MEMORY_LOG.csv", "w");
    g_memlog.used = 0;
    g_memlog.total = 0;
    // Set last, so that the hooks find the lock, the file and the cleared counters ready. If the
    // file cannot be opened, the log stays off.
    g_memlog.enabled = g_memlog.file != nullptr;
  }
  // Installed with or without the log, because clearing freed blocks and reporting lack of memory
  // do not depend on it.
  MEM_sethooks(nullptr, AfterAllocHook, BeforeFreeHook, nullptr);
  MEM_outofmemoryhook = OutOfMemory;
}

void MEMLOG_label(const char* name) {
  if (!g_memlog.enabled || !g_memlog.file) return;
  MUTEX_lock(&g_memlog.lock);
  // Buffered lines go out first, so the label lands after the allocations that came before it.
  MemLogWriteOut();
  std::fprintf(g_memlog.file, "LABEL,%i,%s\n", static_cast<int>(TIMER_getticks()), name);
  std::fflush(g_memlog.file);
  MUTEX_unlock(&g_memlog.lock);
}

bool MEMLOG_isEnabled() { return g_memlog.enabled; }

void EndOfRun() {
  if (!g_memlog.enabled) return;
  // Called before the lock is taken, because MEMLOG_label takes it itself.
  MEMLOG_label("EndOfRun");
  MUTEX_lock(&g_memlog.lock);
  MemLogWriteOut();
  // Switched off under the lock, so a hook that gets the lock next sees it and does not write to
  // the closed file.
  g_memlog.enabled = false;
  if (g_memlog.file) std::fclose(g_memlog.file);
  g_memlog.file = nullptr;
  MUTEX_unlock(&g_memlog.lock);
  // The lock stays made: a hook on another thread may be waiting for it.
}

// ---- reports -----------------------------------------------------------------

void DIAG_writeDumps() {
  // The key has to be present for 0 to count. 0 writes the heap dump alone, 1 adds the frame
  // report, and a missing key or another value writes neither.
  if (Settings_HasKey("DUMP_FRAMERATE_INFO")) {
    const int dump = Settings_GetInt("DUMP_FRAMERATE_INFO");
    if (dump == 0 || dump == 1) {
      ONSCREEN_printf("Writing mem_out.csv to disc");
      DIAG_writeHeapDump(0, "mem_out.csv");
    }
    if (dump == 1) {
      ONSCREEN_printf("Writing prof_out.csv to disc");
      DIAG_writeFrameReport("prof_out.csv");
    }
  }
  if (Settings_GetInt("DUMP_TIMER_INFO") == 1) DIAG_writeLoadTimes("TimerMetrics.csv");
}

// Writes one line for each block reached in the heap's chain and the sum of the free ones. The
// heap's lock, if it has one, is held during the walk so that the chain cannot change.
bool DIAG_writeHeapDump(int heapIndex, const char* path) {
  std::FILE* f = OpenReport(path);
  if (!f) return false;
  std::fprintf(f, "%s,%s,%s,%s,%s,%s,%s\n", "name", "address", "size", "next", "type", "", "sentinel");
  MemHeap* heap = MEM_getheap(heapIndex);
  long total = 0;
  if (heap) {
    if (heap->hasLock) heap->lock.Enter();
    uint32_t cur = heap->firstBlock;
    // Bounded walk: at most one block per 16 bytes of the heap.
    uint64_t limit = (static_cast<uint64_t>(heap->lastBlock) - heap->firstBlock) / 16 + 2;
    while (cur && limit--) {
      const MemBlockHeader* b = reinterpret_cast<const MemBlockHeader*>(static_cast<uintptr_t>(cur));
      const bool last = cur == heap->lastBlock;
      // Distance to the next header, with this block's own 16-byte header included. A block at
      // 0x1000 with its next at 0x1040 gives 64, and its data starts at 0x1010. The last block, or
      // a next that does not lie ahead, gives 0.
      const uint32_t distance = (!last && b->next > cur) ? b->next - cur : 0;
      const uint32_t data = cur + 16;
      if (b->magic == MEMMAGIC_FREE) {
        std::fprintf(f, "SPACE,0x%x,%d,%d,%x,%x\n", data, static_cast<int>(distance),
                     static_cast<int>(distance), static_cast<unsigned>(b->flags), 0u);
        total += distance;
      } else {
        unsigned crc = 0;
        const bool sentinel = b->magic == MEMMAGIC_SENTINEL;
        // The checksum reads the block's data, so it is taken only when the size fits before the
        // next block. Sentinels, empty blocks and blocks with flag 0x8000 show 0.
        if (!sentinel && b->size != 0 && !(b->flags & 0x8000u) && b->size <= distance)
          crc = CRC16_update(reinterpret_cast<const void*>(static_cast<uintptr_t>(data)), b->size, 0xFBEA);
        std::fprintf(f, "%s,0x%x,%d,%d,%x,%x\n", sentinel ? "SENTINEL" : "BLOCK", data,
                     static_cast<int>(b->size), static_cast<int>(distance), static_cast<unsigned>(b->flags),
                     crc);
      }
      // Addresses have to rise and stay within the last block. A damaged link ends the walk
      // instead of sending it in a circle or out of the heap.
      if (last || b->next <= cur || b->next > heap->lastBlock) break;
      cur = b->next;
    }
    if (heap->hasLock) heap->lock.Leave();
  }
  std::fprintf(f, "TOTAL FREE MEMORY:,%d,($%x)\n", static_cast<int>(total), static_cast<unsigned>(total));
  std::fclose(f);
  return true;
}

bool DIAG_writeFrameReport(const char* path) {
  std::FILE* f = OpenReport(path);
  if (!f) return false;
  WriteBuildType(f);
  std::fprintf(f, "Target hsyncs per frame, %d\n\n", NIGHTRUN_HSYNCS);
  std::fprintf(f, "Nightrun internally using hsyncs per frame, %d\n\n", g_night.ticksPerSixtieth);
  for (int i = 0; i < DIAGPHASE_COUNT; ++i) {
    const NightRunPhase& p = g_night.phases[i];
    // A phase with one frame or none has no timed frames, so its average is written as 0.
    const int counted = p.frames > 1 ? p.frames - 1 : 0;
    const int average = counted > 0 ? Hsyncs(static_cast<int>(p.totalTicks / counted)) : 0;
    std::fprintf(f, "Total Frames %s,%d\nAve,%d\nWorst,%d\nWorst Frame,%d\nBad Frames,%d\n\n", kPhaseNames[i],
                 p.frames, average, Hsyncs(p.worstTicks), p.worstFrame, p.badFrames);
    std::fputs("HISTOGRAM\n", f);
    // Bucket 1 is written as "20-39". The last bucket has no upper end and is written on its own
    // below.
    for (int b = 0; b < NIGHTRUN_BUCKETS - 1; ++b)
      std::fprintf(f, "%d-%d,%d\n", b * 20, b * 20 + 19, p.histogram[b]);
    std::fprintf(f, "%d+,%d\n", (NIGHTRUN_BUCKETS - 1) * 20, p.histogram[NIGHTRUN_BUCKETS - 1]);
    std::fputs("\n\n", f);
  }
  std::fclose(f);
  return true;
}

bool DIAG_writeLoadTimes(const char* path) {
  std::FILE* f = OpenReport(path);
  if (!f) return false;
  WriteBuildType(f);
  // A rate of 100 stands in when none was set, which avoids a division by zero. A load that was
  // not marked is written as 0.
  const double rate = g_night.tickRate > 0 ? g_night.tickRate : 100;
  std::fprintf(f, "Boot to FE loading time, %f\n\n", g_night.loads[1].duration / rate);
  std::fprintf(f, "FE to BE loading time, %f\n\n", g_night.loads[2].duration / rate);
  std::fprintf(f, "BE to FE loading time, %f\n\n", g_night.loads[3].duration / rate);
  std::fclose(f);
  return true;
}

// ---- debug camera ------------------------------------------------------------

void DEBUGCAM_readSettings() {
  g_cam.pitch = 15.56f;
  g_cam.heading = -165.9f;
  g_cam.lens = 60.0f;
  g_cam.position[0] = 0.75f;
  g_cam.position[1] = 2.01f;
  g_cam.position[2] = 0.16f;
  g_cam.extra[0] = 20.0f;
  g_cam.extra[1] = 17500.0f;
  SettingsStore* s = SettingsStore::Instance();
  if (s->GetInt("CAMERA/OVERRIDE") == 1) {
    g_cam.pitch = s->GetFloat("CAMERA/PITCH");
    g_cam.heading = s->GetFloat("CAMERA/HEADING");
    g_cam.lens = s->GetFloat("CAMERA/LENSANGLE");
    g_cam.position[0] = s->GetFloat("CAMERA/X");
    g_cam.position[1] = s->GetFloat("CAMERA/Y");
    g_cam.position[2] = s->GetFloat("CAMERA/Z");
    DEBUGCAM_update();
    s->SetInt("USE_DEBUG_CAMERA", 1);
  }
  if (s->GetInt("PITCH_SHADOW_CAPTURE") != 0) {
    // Looks straight down from a height of 3400: DEBUGCAM_update turns a pitch of 90 into the
    // direction (0, -1, 0).
    g_cam.pitch = 90.0f;
    g_cam.heading = -90.0f;
    g_cam.lens = 90.0f;
    g_cam.position[0] = 0.0f;
    g_cam.position[1] = 3400.0f;
    g_cam.position[2] = 0.0f;
    DEBUGCAM_update();
    s->SetInt("USE_DEBUG_CAMERA", 1);
  }
}

void DEBUGCAM_update() {
  MathMat4 m = {};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  // Angles in degrees become turns for the matrix functions.
  MATH_mat4rotatez(&m, 0.0f, &m);
  MATH_mat4rotatex(&m, g_cam.pitch / 360.0f, &m);
  MATH_mat4rotatey(&m, g_cam.heading / 360.0f, &m);
  const MathVec4 t = {-g_cam.position[0], -g_cam.position[1], -g_cam.position[2], 1.0f};
  MATH_mat4translate(&m, &t, &m);
  g_cam.matrix = m;
  // The direction is worked out from the angles, not taken from the matrix. Pitch 0 and heading 0
  // give a = -90 and h = 180 degrees, hence (0, 0, -1).
  const float a = (g_cam.pitch - 90.0f) * kDegToRad;
  const float h = (180.0f - g_cam.heading) * kDegToRad;
  g_cam.direction[0] = -std::sin(a) * std::sin(h);
  g_cam.direction[1] = -std::cos(a);
  g_cam.direction[2] = -std::sin(a) * std::cos(h);
}

// Builds a view matrix in row-vector order, turning about y, then x, then z. The angles are
// negated because the world turns against the camera. The result does not touch the stored camera.
void DEBUGCAM_buildMatrix(float out[16], float roll, float pitch, float heading, const float position[3]) {
  // Rotations about one axis, row vectors (a turn by a about y takes +z to
  // (sin a, 0, cos a)).
  const auto rotation = [](int axis, float degrees, float m[3][3]) {
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) m[r][k] = r == k ? 1.0f : 0.0f;
    m[i][i] = c;
    m[i][j] = s;
    m[j][i] = -s;
    m[j][j] = c;
  };
  const auto multiply = [](const float a[3][3], const float b[3][3], float r[3][3]) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  };
  float y[3][3], x[3][3], z[3][3], yx[3][3], m[3][3];
  rotation(1, -heading, y);
  rotation(0, -pitch, x);
  rotation(2, -roll, z);
  multiply(y, x, yx);
  multiply(yx, z, m);
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) out[r * 4 + k] = m[r][k];
    out[r * 4 + 3] = 0.0f;
  }
  // The translation is the negated position carried through the rotation, so a point at the
  // camera's position lands on the origin.
  for (int k = 0; k < 3; ++k)
    out[12 + k] = -(position[0] * m[0][k] + position[1] * m[1][k] + position[2] * m[2][k]);
  out[15] = 1.0f;
}

// Gives pitch, heading and roll in radians with the sign turned. The stored camera has no roll, so
// the third angle is zero.
void DEBUGCAM_getCamera(float angles[3], float position[3]) {
  angles[0] = -g_cam.pitch * kDegToRad;
  angles[1] = -g_cam.heading * kDegToRad;
  angles[2] = -0.0f;
  for (int i = 0; i < 3; ++i) position[i] = g_cam.position[i];
}

// Each output may be null and is then skipped. The lens angle is converted to radians; near and
// far are passed on as stored.
void DEBUGCAM_getCameraExtra(float* lens, float* nearValue, float* farValue) {
  if (lens) *lens = g_cam.lens * kDegToRad;
  if (nearValue) *nearValue = g_cam.extra[0];
  if (farValue) *farValue = g_cam.extra[1];
}

// Points into the stored camera, so the values behind it change with the next DEBUGCAM_update.
const float* DEBUGCAM_getMatrix() { return &g_cam.matrix.m[0][0]; }
const float* DEBUGCAM_getDirection() { return g_cam.direction; }

// ---- on-screen prompt --------------------------------------------------------

int ONSCREEN_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = VPrompt("Skip past this message", format, args);
  va_end(args);
  return result;
}

// Draws a single frame and returns without waiting, which is why the automatic exit uses it.
int ONSCREEN_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = VPrompt(nullptr, format, args);
  va_end(args);
  return result;
}

void DIAG_resetState() {
  g_phase = DIAGPHASE_DISABLED;
  g_autoExit = AutoExitState{};
  g_cdTimingStarted = false;
  g_cdTimingPrevious = 0;
  g_night = NightRun{};
  // The log is ended first, so buffered lines reach the file before the counters are cleared.
  // g_memlog is not replaced as a whole, because its lock has to outlive the reset.
  if (g_memlog.enabled) EndOfRun();
  g_memlog.used = 0;
  g_memlog.total = 0;
  // This sets the camera to zeros, not to its defaults; DEBUGCAM_readSettings brings those back.
  g_cam = DebugCam{};
}
