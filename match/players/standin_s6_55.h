// What the trap choice and the trap task call in modules not built yet,
// each call counted in the stand-in log (match/core/standin_calls.h):
// - first-time play: AERIAL_tryReception, AERIAL_tryRequested and
//   RECEIVE_trySlidingPass start nothing (false);
// - jostling and tackle starts: JOSTLE_isInFrontOf answers false,
//   JOSTLE_startSideTask and BODY_clearMoveOffset are recorded;
// - skill moves: GESTURE_recordTick is recorded; the player record keeps no
//   fake-shot flag yet (PLAYER_hasFakeShotFlag: false);
// - the reception (task 27): RECEIVE_tick ends the reception (false) once
//   somebody else owns the ball; otherwise it steers a CPU receiver at the body
//   heading at 7.0, leaving his facing-ball flag as the CPU set it (a human
//   one along his stick, facing the ball when it points within 0.125 turn of
//   it) and answers true;
//   RECEIVE_setWaitTick, RECEIVE_exitTask and
//   RECEIVE_resetChallengerAnimation are recorded;
//   CONTEST_winsAgainstChallenger answers false.
// Each is replaced by its module's own, under the same name and signature.
#pragma once

struct MatchPlayer;

bool AERIAL_tryReception(MatchPlayer* player);
bool AERIAL_tryRequested(MatchPlayer* player);
bool RECEIVE_trySlidingPass(MatchPlayer* player);
bool JOSTLE_isInFrontOf(MatchPlayer* player, MatchPlayer* other);
void JOSTLE_startSideTask(MatchPlayer* player, MatchPlayer* other);
void BODY_clearMoveOffset(MatchPlayer* player);
void GESTURE_recordTick(MatchPlayer* player);
bool PLAYER_hasFakeShotFlag(const MatchPlayer* player);
bool RECEIVE_tick(MatchPlayer* player);
void RECEIVE_setWaitTick(MatchPlayer* player);
void RECEIVE_exitTask(MatchPlayer* player);
void RECEIVE_resetChallengerAnimation(MatchPlayer* challenger);
bool CONTEST_winsAgainstChallenger(MatchPlayer* player);
