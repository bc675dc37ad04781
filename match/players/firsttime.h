// The small rules around a first-time kick that the reception, the trap
// and the CPU receiver share: whether a touch still counts as playing the
// ball first time, how far a receiver must twist to meet it, when a header
// may be played, and the CPU defender's rule for hooking a ball clear from
// near his own goal. Read the player's reception scratch (tasks 27 and 28),
// his body, the ball's prediction and the pitch; keep no state; allocate
// nothing.
#pragma once

struct MatchPlayer;

// How far the body must twist from its heading to its target heading:
// 0 within 55 degrees, 1 beyond 130, else 2 when the target lies on the
// negative side and 3 on the positive.
int TRAP_classifyTurn(const MatchPlayer* player);
// The same from the two headings (turns).
int TRAP_classifyTurnBetween(float bodyHeading, float targetHeading);

// The first touch always; the second while the ball is 9.6 high or more or
// farther than 96 away on the ground; never after. False outside tasks 27
// and 28.
bool RECEIVE_isFirstTimePlay(const MatchPlayer* player);

// A header may meet the ball for twist index D unless the ball would have to
// be turned back across the body: always for D other than 0 and below speed
// 3; else when the kick heading and the ball's reversed travel lie on the
// same side of the target heading, or together within 181 degrees of it.
bool FIRSTTIME_headerAllowed(const MatchPlayer* player, int twist);
// The same test from the headings (turns) and the body speed.
bool FIRSTTIME_headerAllowedFor(int twist, float speed, float targetHeading, float kickHeading,
                                float ballTravelHeading);

// Whether a defender should clear a ball he meets at `point` (the reserved
// touch, else the landing of a ball above 80, takes its place): only near
// his own goal (a human side's band is narrower), at once when he faces it
// in the box's heart, else when pressed.
bool RECEIVE_shouldClear(MatchPlayer* player, const float* point);
// The CPU receiver's clearance toward the touch line on his own third line;
// false (nothing started) when the ball is out of reach, he keeps goal or
// the rule says no.
bool RECEIVE_startClearance(MatchPlayer* player);
// The clearance's aim point: the touch line on the ball's side, on the
// third line of the team's own half.
void RECEIVE_getClearanceAim(const MatchPlayer* player, const float* ball, float* out);
