// What the reception (task 27) calls in modules not built yet, each call
// counted in the match core's stand-in log (match/core/standin_calls.h):
// - SETTLE_start: the settling task is not built; the player goes back to
//   positioning (task 3).
// - DUEL_notifyTurn, GESTURE_recordTick: the side-by-side duel and the skill
//   moves' gesture ring are not built; the calls are only recorded.
// - RECEIVE_trickStep: the trick step (5) ends the reception
//   (RECEIVE_end (player, false)), as no trick starts yet.
// Stand-in until the jostling, skill-move and first-time issues land.
#pragma once

struct MatchPlayer;
namespace Animation {
struct Sequence;
}

void SETTLE_start(MatchPlayer* player, bool collide, const Animation::Sequence* animation);
void DUEL_notifyTurn(MatchPlayer* player, int ticks);
void GESTURE_recordTick(MatchPlayer* player);
void RECEIVE_trickStep(MatchPlayer* player);
