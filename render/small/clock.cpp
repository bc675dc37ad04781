/*
 * The render compares the HUD state with cached values and calls the two formatters only on a
 * difference; the getters hand out pointers to the same static buffers, whose contents change with
 * a later render. The clock and the score are cached apart, so a ticking clock does not rebuild
 * the score.
 */
#include "render/small/clock.h"

#include "render/rm/sceneupdate.h"
#include "render/sgr/grab.h"
#include "shell/diag.h"

namespace {

struct ClockTexts {
  char score[8];
  char clock[7];
  int scoreChanged;
  int home, away, seconds;  // cached; -1 forces a rebuild
};
ClockTexts g_clock = {{}, {}, 0, -1, -1, -1};

char Digit(int d) { return static_cast<char>('0' + d); }

}  // namespace

void RMCLOCK_formatClock(int seconds, char out[7]) {
  // A clock that has not started yet reads 0:00 rather than digits below '0'.
  const int s = seconds < 0 ? 0 : seconds;
  // For 6065 seconds the digits are 1, 0, 1, 0 and 5, which gives "101:05". The hundreds wrap at
  // 1000 minutes, so the text never outgrows six characters and its terminator.
  const int m100 = s / 6000 % 10, m10 = s / 600 % 10, m1 = s / 60 % 10, s10 = s % 60 / 10, s1 = s % 10;
  int n = 0;
  if (m100 > 0) out[n++] = Digit(m100);
  // A zero tens digit must still be written after a hundreds digit, or 100 minutes would read
  // "10:00".
  if (m100 > 0 || m10 > 0) out[n++] = Digit(m10);
  out[n++] = Digit(m1);
  out[n++] = ':';
  out[n++] = Digit(s10);
  out[n++] = Digit(s1);
  out[n] = '\0';
}

void RMCLOCK_formatScore(int home, int away, char out[8]) {
  const int h = home < 0 ? 0 : home, a = away < 0 ? 0 : away;
  // Scores are shown modulo 100: 105 gives no tens digit and reads as 5, which keeps the text at
  // seven places.
  const int homeTens = h % 100 / 10, awayTens = a % 100 / 10;
  out[0] = homeTens ? Digit(homeTens) : ' ';
  out[1] = Digit(h % 10);
  out[2] = ' ';
  out[3] = '-';
  out[4] = ' ';
  if (awayTens) {
    out[5] = Digit(awayTens);
    out[6] = Digit(a % 10);
  } else {
    out[5] = Digit(a % 10);
    out[6] = ' ';
  }
  out[7] = '\0';
}

void RMCLOCK_init(SGRObject*, void*) { g_clock.home = g_clock.away = g_clock.seconds = -1; }

void RMCLOCK_render(SGRObject*, void*) {
  const RMHudState& hud = RM_scene.hud;
  if (!hud.clockShown) return;
  if (hud.clockSeconds != g_clock.seconds) {
    RMCLOCK_formatClock(hud.clockSeconds, g_clock.clock);
    g_clock.seconds = hud.clockSeconds;
  }
  // This runs only while the clock is shown, so a hidden clock leaves the flag at its last value.
  g_clock.scoreChanged = 0;
  if (hud.homeScore != g_clock.home || hud.awayScore != g_clock.away) {
    g_clock.scoreChanged = 1;
    // The whole-program tests find the frames after a goal by this line.
    DIAG_trace("RM_SCORE frame=%d home=%d away=%d", SGR_getGrabFrameCount() + 1, hud.homeScore, hud.awayScore);
    RMCLOCK_formatScore(hud.homeScore, hud.awayScore, g_clock.score);
    g_clock.home = hud.homeScore;
    g_clock.away = hud.awayScore;
  }
}

const char* RMCLOCK_getScoreText() { return g_clock.score; }
const char* RMCLOCK_getClockText() { return g_clock.clock; }
int RMCLOCK_scoreChanged() { return g_clock.scoreChanged; }
