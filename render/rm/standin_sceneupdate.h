// The back-end scene update before each frame (RM_updateBEScene): the render
// manager's variables moved to the match or replay state.
//
// Stand-in until the scene update is built, with what the frame needs: the
// camera block from the playback state's view (REPLAY_getState, the live
// state), each of the 25 figures' record position and transform (identity
// turned into a translation to the figure's position; figures 0-10 home,
// 11-21 away, 22 the referee, 23 and 24 the linesmen) and whether it is on
// the field (a body stands behind it), and the ball's transform (its
// orientation, at its position raised by its radius). It reads the match
// through the state only and writes nothing of it. Its calls are noted in
// the stand-in log (match/core/servicelog.h).
#pragma once

#include <cstdint>

void RM_updateBEScene();
// The figure flag of the frame (the player-figure throttle's; kept).
void RM_setPlayerFrameFlag(uint8_t flag);
