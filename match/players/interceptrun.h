// The receiver's run onto a moving ball (the animation system's intercept
// run, anim/interceptrun.h) as the trapping code plays it: the match answers
// the run's questions (where the ball will be, how long the receiver needs,
// how pressed he is, which penalty area a point lies in, where he meets the
// ball) from its own ball prediction, intercept search and pressure.
#pragma once

struct MatchPlayer;
namespace Animation::Bank {
class AnimationControllerType7;
}

// An intercept run for the player from his stand (his pace, heading and
// stride) on the run set, no faster than the speed limit; count 0, or null
// when the pool is exhausted or the bank has no run set. An injured player's
// run is flagged: it searches with the small margin.
Animation::Bank::AnimationControllerType7* PLAYER_makeInterceptRun(MatchPlayer* player, float speedLimit);
// The body's current controller as an intercept run, or null.
Animation::Bank::AnimationControllerType7* PLAYER_interceptRun(const MatchPlayer* player);
