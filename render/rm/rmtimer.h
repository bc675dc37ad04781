// The render side's timer: what drawn animations paced by time read (the
// screen transitions' frames, the corner flags' waving, the HUD's pulses and
// caption clock).
//
// Normally the platform's timer ticks (platform/ticks.h). While the main
// loop runs on its virtual clock (shell/loop.h, "LOOP_VIRTUAL_CLOCK"), the
// virtual clock's time in ticks of the same rate instead: a virtual run
// renders as fast as the machine goes, and animations paced by the wall
// clock would then pass in a number of frames that depends on the machine
// (the kick-off fade's 31 frames in three slow first frames on a software
// rasteriser, or over hundreds of fast headless ones). On the virtual clock
// every run draws the same animation frame at the same loop frame.
// Nothing here touches match state. Main thread.
#pragma once

#include <cstdint>

// Ticks at RM_timerFrequency() a second; they wrap as the platform's do.
int32_t RM_timerTicks();
// The platform timer's rate; on the virtual clock 100 (the platform's
// default) while no timer runs. 0 without a timer off the virtual clock.
int32_t RM_timerFrequency();
