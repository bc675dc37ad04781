// The shot probe of a matchrun soak: does each shot leave the foot as its
// shooter decided it?
//
// After every AI tick SHOTPROBE_tick looks for a new shot launch (the
// shot's launch note, match/players/shot.h) and follows its ball until it
// crosses the attacked goal line, someone touches or owns it, play stops or
// 150 ticks pass. Per shot it compares the horizontal speed the shot chose
// with the one struck and the one flying at the end of the strike's tick
// (the goalkeeper's alert may launch the ball again to meet his save), and
// where the ball crossed the goal line with the point the shot was solved
// to. The sums are kept by the kick's kind and by the launch's branch and
// printed over the run; the endings are split by whether the alert
// re-aimed the ball. With KIVO_SHOTPROBE_TRACE set in the environment each
// crossing is also written to stderr. Nothing allocates.
#pragma once

#include <cstdio>

// A match starts: the follow is dropped (the run's sums are kept).
void SHOTPROBE_start();
// After each AI tick.
void SHOTPROBE_tick();
// The run's figures.
void SHOTPROBE_print(std::FILE* out);
