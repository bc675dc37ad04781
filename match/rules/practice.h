// Practice drills: instead of a match the rules repeat one restart.
// "PRACTICE_MODE" (AI_state.practiceMode) 3 and 4 practise corners from one
// side; 5 to 16 free kicks from one of six regions of the set-play zones,
// 11 to 16 with a play of the set-play library, 5 to 10 without. The
// set-ups below prepare the next attempt; the rules call them when an
// attempt ends (the ball out of play), the period start and the ball and
// goalkeeper code call them too.
//
// Both do nothing while the attempt flag (AI_state.practiceFlag) is set and
// set it; it is cleared when the ball comes into play again, so a second
// call in one stoppage changes nothing. The practising team is team 1 when
// it has players, else team 0. Draws are the match generator's. Main
// thread, inside the AI tick; nothing allocates.
#pragma once

// Corners (modes 3 and 4; other modes: nothing): the out point's x becomes
// +-1200 by the practising team's end (mode 3: -1200 when its attacking
// flag is set, corner side 0; mode 4: -1200 when it is clear, side 1), the
// team's corner taker for the side is chosen and the set-play kick tick is
// now. A nonzero post then posts event 49 (a corner, restart kind 2, the
// practising team).
void RULES_setupPracticeKick(int post);
// Free kicks (modes 5 to 16), only while the foul record holds no
// offender: the free kick takes a library play in modes 11 to 16; the foul
// lies in region mode - 4 (5-10) or mode - 10 (11-16) at x = x from +
// remainder(draw, |x to - x from|) toward x to (|x from| + the remainder,
// negated, for a region at negative x; a region across the long axis is
// crossed from x from), z = z from + remainder(draw, z to - z from), both
// negated when needed so that
// the kick goes toward the goal the practising team attacks. The victim is
// the team's free-kick taker, the offender the opposing team's first player
// (none without opponents); the victim becomes the set-play taker, the
// focus the foul position, the set-play kick tick now. A region without
// zones (none loaded) sets nothing up. A nonzero post then posts event 56
// (award the foul, restart kind word 1, the victim's team).
void RULES_setupPracticeSetPiece(int post);
// The practising team: 1 when team 1 has players, else 0.
int RULES_practisingTeam();
