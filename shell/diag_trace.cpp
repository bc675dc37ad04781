// The diagnostic trace of whole-program runs ("DIAG_TRACE").
#include <cstdarg>
#include <cstdio>

#include "match/core/hashstate.h"
#include "os/clock.h"
#include "platform/settings.h"
#include "render/sgr/frame.h"
#include "shell/diag.h"
#include "shell/loop.h"
#include "shell/matchsetup.h"

namespace {

// Null until the first event written while the setting is on, and null again after
// DIAG_traceClose. An event after a close opens the file in "w" mode again, which empties what the
// earlier trace wrote.
std::FILE* g_trace = nullptr;
uint64_t g_traceStart = 0;

// The figures at the start of a match pass.
struct PassStart {
  // The counters run on across passes, so a pass's own figures are the end values minus this
  // snapshot.
  int64_t renders = 0;
  int64_t aiTicks = 0;
  int presents = 0;
  int vsyncPresents = 0;
  uint64_t nanos = 0;
} g_pass;

}  // namespace

bool DIAG_traceOn() { return Settings_GetInt("DIAG_TRACE") == 1; }

void DIAG_trace(const char* format, ...) {
  if (!DIAG_traceOn()) return;
  if (!g_trace) {
    g_trace = std::fopen(DIAG_TRACEFILE, "w");
    // A failed open leaves g_trace null, so this event is dropped and the next one tries to open
    // the file again.
    if (!g_trace) return;
    g_traceStart = os::MonotonicNanos();
  }
  // The integer division drops the fraction: 1,999,999 ns after the opening is printed as 1.
  std::fprintf(g_trace, "%llu ",
               static_cast<unsigned long long>((os::MonotonicNanos() - g_traceStart) / 1000000u));
  va_list args;
  va_start(args, format);
  std::vfprintf(g_trace, format, args);
  va_end(args);
  std::fputc('\n', g_trace);
  std::fflush(g_trace);
}

void DIAG_traceMatchPassStart() {
  if (!DIAG_traceOn()) return;
  g_pass.renders = LOOPSTAT_total(LOOPSTAT_RENDER);
  g_pass.aiTicks = LOOPSTAT_total(LOOPSTAT_AI);
  g_pass.presents = SGR_state().framesPresented;
  g_pass.vsyncPresents = SGR_state().vsyncPresents;
  g_pass.nanos = os::MonotonicNanos();
  DIAG_trace("BE_PASS");
}

void DIAG_traceMatchPassEnd(int exitCode) {
  if (!DIAG_traceOn()) return;
  const double seconds = static_cast<double>(os::MonotonicNanos() - g_pass.nanos) / 1e9;
  const int64_t renders = LOOPSTAT_total(LOOPSTAT_RENDER) - g_pass.renders;
  const GameTime* time = GameTime::Instance();
  const SGRState& display = SGR_state();
  const MatchSetup* setup = MatchSetup::Instance();
  // A missing GameTime prints gametime=-1.000 and a missing MatchSetup prints home=-1 away=-1,
  // which keeps them apart from a real zero. The rate is guarded against zero elapsed time: 1800
  // renders in 30 seconds give fps=60.00, and no elapsed time gives 0.00.
  DIAG_trace(
      "BE_END exit=%d renders=%lld seconds=%.3f fps=%.2f gametime=%.3f aiticks=%lld presents=%d "
      "vsyncpresents=%d mode=%dx%d vsync=%d frontenddisplay=%d hash=%016llx home=%d away=%d",
      exitCode, static_cast<long long>(renders), seconds, seconds > 0.0 ? renders / seconds : 0.0,
      time ? static_cast<double>(time->Seconds()) : -1.0,
      static_cast<long long>(LOOPSTAT_total(LOOPSTAT_AI) - g_pass.aiTicks),
      display.framesPresented - g_pass.presents, display.vsyncPresents - g_pass.vsyncPresents,
      static_cast<int>(display.screenWidth), static_cast<int>(display.screenHeight), display.vsync,
      display.frontEndDisplay,
      static_cast<unsigned long long>(AI_hashState()), setup ? setup->teams[0].stats[MATCHSTAT_GOALS] : -1,
      setup ? setup->teams[1].stats[MATCHSTAT_GOALS] : -1);
}

void DIAG_traceClose() {
  // The check lets this run when no trace was ever opened, since fclose must not be given a null
  // stream.
  if (g_trace) std::fclose(g_trace);
  g_trace = nullptr;
}
