// The outfield players' plain movement tasks, 0 to 3 of the task table.
//
// Task 0 waits at a dead ball near the player's formation place (the team
// positioning's target for his slot, kept onside and on the pitch) and hands
// him to task 3 once the ball is in play or the restart is being placed; the
// setting "STUPID_TEAM" freezes a side in it (bit side + 1). Task 1 faces the
// ball for 50 ticks, then waits in task 0. Task 2 carries out an ordered run
// (PLAYER_orderRunTo, PLAYER_startRun): the run order's target, kind (1 a run
// a human's teammate may steer, 2 steered, other kinds the CPU's own),
// steering tick and offside-check count live in MatchPlayer::positioning
// (POSWORD_RUN_*), and the run ends into task 3 by OUTFIELD_shouldEndRun.
// Task 3 is free play, the task every special task hands back to: in play a
// CPU player (or a human whose stick follows the automatic positioning)
// follows the team positioning's run for him; at a dead ball he keeps clear
// of the restart while it is being placed, and a human walks to his stick.
//
// The follow rate is the body's acceleration limit (its largest change of
// speed a frame), which the tasks set (tasks 2 and 3 keep their own,
// TASKF_OWN_ACCEL). A task that wants a player to stand clears his movement
// target: without one the body wants no speed, whatever was requested (a
// requested speed of 0 with the target kept would stand him short of it,
// and the waits that read whether he still runs to it would never end).
//
// Distances are units (48 a yard), headings turns, speeds units a tick. Main
// thread only, inside the AI tick; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;

// The task table's updates.
void OUTFIELD_waitDeadBall(MatchPlayer* player);  // task 0
void OUTFIELD_faceBall(MatchPlayer* player);      // task 1
void OUTFIELD_orderedRun(MatchPlayer* player);    // task 2
void OUTFIELD_play(MatchPlayer* player);          // task 3

// Task 2's end test against his side's offside line z (the reasons in order:
// not in play, goalkeeper, human, the owner a goalkeeper or an opponent, the
// intended receiver an opponent, a loose ball that is his team's to fetch or
// that he touched last, within 32 of the run target, in the owner's way,
// offside beyond OUTFIELD_runOffsideMargin, outside the pitch shrunk by 100,
// in front of a goal).
bool OUTFIELD_shouldEndRun(MatchPlayer* player, float offsideLine);
// How far beyond the offside line a run of that kind may go before it ends:
// clamp(attribute 3 x 0.96 + 24, 24, 120) / 2, halved again for kind 3.
float OUTFIELD_runOffsideMargin(const MatchPlayer* player, int runKind);
// Within 48 of the offside line while offside checks are left: he faces the
// ball, a target within 64 moves 64 toward -x, the speed drops to 1.5 and
// one check is used.
void OUTFIELD_holdOffsideLine(MatchPlayer* player, float offsideLine, float* target, float* speed);
// Task 3's clearing of a restart: false (and target = his formation place,
// onside, which he is sent to) while he still has to move away; true when he
// need not, or once he has tried for 750 ticks.
bool OUTFIELD_clearRestartArea(MatchPlayer* player, float* target);
// A human's stick target at a dead ball: his formation place while a
// kick-off is being placed, his own target kept onside at goal kicks and free
// kicks, and at a kick-off at least 32 inside his own half.
void OUTFIELD_limitDeadBallTarget(MatchPlayer* player, float* target);

// The sides "STUPID_TEAM" freezes (bit side + 1), bound at AI init.
void OUTFIELD_bindSettings();
