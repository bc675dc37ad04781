// The reach test of an aerial reception: can a player run from `from` to
// `to` in the `ticks` before the contact, when the contact animation
// itself carries him over its last `contactTicks`? Unchallenged he covers
// 5 a tick on his own and 2 a tick inside the animation, at most 5 a tick
// overall; challenged he may use 4 a tick of the animation only.
//
// The aerial reception: when a high or hard ball comes to a player asked
// to play it first time, he picks a contact animation (header, volley,
// bicycle kick, two-player header duel), finds along the ball's prediction
// the tick at which the ball meets its contact point, runs or anticipates
// toward that point and plays the contact through reception step 3, where
// the first-time kick starts at the contact tick. Main thread only; nothing
// allocates.
#pragma once

#include <cstdint>

bool AERIAL_canReach(const float* from, const float* to, int ticks, int contactTicks, bool challenged);

struct MatchPlayer;

// Aerial request flags, one per attempt.
constexpr int AERIAL_VOLLEY_REACH = 0x1;  // a volley at a reach distance (kind bits 0x10)
constexpr int AERIAL_VOLLEY = 0x2;        // kind bits 0x20
constexpr int AERIAL_SHOT_VARIANT = 0x4;  // kind bits 0x40 (shot) or 0x80 (pass)
constexpr int AERIAL_FIRST_TIME = 0x8;    // the first-time kick's choosers
constexpr int AERIAL_TWO_PLAYER = 0x10;   // the two-player header duel
constexpr int AERIAL_FLAIR = 0x20;        // bicycle kicks
constexpr int AERIAL_MAX_ATTEMPTS = 4;

// The situation that orders the attempts.
struct AerialSituation {
  int action;           // the request's: 1 kick to a point, 2 pass, 4 shot
  bool challenged;
  float ballToTarget;
  bool inBox, inGoalArea;  // of the end his team attacks
  int random;              // the kick's random value mod 100
  bool challengerBehind;
  int flairGrade;          // grade of attribute 4
  bool practice;
};
// The attempts in order (see AERIAL_tryReception); returns their count.
int AERIAL_attempts(const AerialSituation& situation, int* out);

// With a kick requested and not started, the attempts of AERIAL_attempts
// until one starts; none when the challenger is already playing the ball
// first time himself (his kick started or his contest flag set) unless this
// player's own contest flag is set. Called by the trap.
bool AERIAL_tryReception(MatchPlayer* player);
// With a kick requested and not started: AERIAL_startReception (0x8).
bool AERIAL_tryRequested(MatchPlayer* player);
// Chooses the animation and the contact tick along the ball's prediction,
// checks the run to it and enters reception step 3 (see the header).
bool AERIAL_startReception(MatchPlayer* player, int flags);
// The first prediction tick (from 0) whose ball is no higher than height,
// or the tick before when its height is nearer; -1 when the prediction
// ends, or the ball is stopped for the search, first.
int AERIAL_findHeightTick(float height);
// The anticipation run's speed: the run's distance spread over the ticks
// before the contact animation, scaled by the run against the contact
// distance; 0 for a contact distance of 0.
float AERIAL_anticipationSpeed(float run, int ticks, int contactTicks, float contactDistance);
// Step 3: at the contact tick the stored animation starts as a first-time
// kick; with the end-after-kick byte the reception ends there.
void RECEIVE_secondTouchStep(MatchPlayer* player);

// Aerial receptions started, the two-player headers among them, and those
// headers played at their contact tick: a read-out for the headless runner.
struct AerialStats {
  int32_t started;
  int32_t twoPlayer;
  int32_t twoPlayerPlayed;
};
AerialStats& AERIAL_stats();
