// The match clock's and the score's texts that the indicators' clock
// element draws, rebuilt by the scene image's clock object (reached by
// name) only when what they show has changed.
//
// The clock text is the clock seconds as minutes and seconds, the minutes
// without leading zeros ("0:59", "10:00", "100:00"). The score text always
// fills seven places so that the hyphen stands still as the score moves:
// the home score's tens or a blank, its units, " - ", then the away score's
// two digits, or its units and a blank (" 2 - 1 ", "12 - 10").
//
// Nothing is rebuilt while the clock is hidden (the HUD switch of the
// scene update); RMCLOCK_init forgets the cached values, so the first
// frame shown rebuilds both texts. Main thread only.
#pragma once

struct SGRObject;

void RMCLOCK_init(SGRObject* object, void* argument);
void RMCLOCK_render(SGRObject* object, void* argument);

// Zero-terminated texts; empty until the first render that shows them.
const char* RMCLOCK_getScoreText();
const char* RMCLOCK_getClockText();
// 1 in the frame whose render found a score different from the cached one
// (a goal), 0 in every other shown frame.
int RMCLOCK_scoreChanged();

// The text rules alone (tests and the indicators' previews): out holds 7
// bytes for the clock, 8 for the score.
void RMCLOCK_formatClock(int seconds, char out[7]);
void RMCLOCK_formatScore(int home, int away, char out[8]);
