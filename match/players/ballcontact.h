// The ball-contact services the rest of the match calls on a player:
// cancelling his reception, a kick struck at once to a receiver, the
// reception's stored run heading and kick power, the first-touch heading
// refinement, how fast two players close on each other and whether the
// body plays the dribble controller. (The tasks themselves are the
// reception, match/players/receive.h, and the trap, match/players/traptask.h;
// skill moves are match/players/skill.h.) Main thread only; nothing
// allocates.
#pragma once

#include <cstdint>

#include "match/players/skill.h"

struct MatchPlayer;

constexpr int CONTACT_TASK_RECEIVE = 27;
constexpr int CONTACT_TASK_TRAP = 28;

// A player in task 27 or 28 has his reception ended (RECEIVE_end); anybody
// else is left alone.
void CONTACT_cancelReception(MatchPlayer* player, int flag);
// Strikes the ball at once toward the target to arrive in `ticks` and sets
// the receiver up to take it (his trap stand): mode 2 rolls it along the
// ground (a pass), 1 throws it to the point. The kick of the contact layer
// (FIRSTTIME_strike, match/players/firsttimekick.h): the touch is resolved,
// the kick annotated and the keeper alerted as for any kick; the caller's
// contact kind stays and the caller posts the kick's event.
void CONTACT_kickToReceiver(MatchPlayer* kicker, const float* target, int32_t ticks, MatchPlayer* receiver,
                            int mode);
// The heading the reception stores for the run with the ball (task 27 or
// 28); the body's heading for anybody else.
float PLAYER_getStoredDribbleHeading(MatchPlayer* player);
// The power of the open kick request (the shot's roll), only while the
// request byte is 1 in task 27 or 28.
void PLAYER_setPendingKickPower(MatchPlayer* player, float value);
// The first-touch heading refined toward a pass within [low, high] of it.
// No passing rule moves it: the heading comes back unchanged.
float PASS_refineFirstTouchHeading(MatchPlayer* player, const float* ball, float heading, float low, float high);
// Their planar distance now minus their distance once each has moved one
// tick along his heading at his speed (positive while they close).
float PLAYER_getClosingSpeed(MatchPlayer* player, MatchPlayer* opponent);
// The body's current node is the dribble controller (type 4,
// AnimatedBody::IsCurrentNodeType4).
bool PLAYER_isInDribbleNode(MatchPlayer* player);
// Task 35's update (its row of the task table; no code switches a player
// into it): the body stays where it stands.
void CONTACT_holdTask(MatchPlayer* player);
