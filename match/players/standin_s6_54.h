// What the reception (task 27) calls in modules not built yet, each call
// counted in the match core's stand-in log (match/core/standin_calls.h):
// - SETTLE_start: the settling task is not built; the player goes back to
//   positioning (task 3).
// - DUEL_notifyTurn: the side-by-side duel is not built; the call is only
//   recorded.
// - RECEIVE_kickWaitStep, RECEIVE_secondTouchStep: the first-time and
//   aerial steps (2, 3) end the reception (RECEIVE_end (player, false)), as
//   no first-time kick starts yet.
// Stand-in until the jostling and first-time issues land.
#pragma once

struct MatchPlayer;
namespace Animation {
struct Sequence;
}

void SETTLE_start(MatchPlayer* player, bool collide, const Animation::Sequence* animation);
void DUEL_notifyTurn(MatchPlayer* player, int ticks);
void RECEIVE_kickWaitStep(MatchPlayer* player);
void RECEIVE_secondTouchStep(MatchPlayer* player);
