// Human control switching: which teammate takes over a human controller,
// on the switch press (manual) and without one (auto, a strength per side
// from the options). One score prefers a teammate near the ball and
// goal-side of it; cooldowns and hysteresis keep control from flickering.
// The hand-over itself is CONTROLLER_switchPlayer (match/players/handover.h).
//
// One global switch state per match; main thread, no allocation.
#pragma once

struct MatchPlayer;

constexpr float SWITCH_TOO_FAR = 100000.0f;

struct SwitchState {
  int lastSwitchTick;
  float stickHeadingAtSwitch;
  float autoSwitchScale;  // "AUTO_SWITCH_SCALE", read at match start
  // A switch asked for on each side. The switch press goes straight to the
  // hand-over (CONTROLLER_switchFromPlayer), so nothing sets one; a change
  // of the controller assignment and the restart set-up clear them.
  int switchRequest[2];
};
SwitchState& CONTROLLER_switchState();
// Clears the state and reads the scale.
void CONTROLLER_startMatchSwitching();
// Both sides' switch requests cleared (the tick, after the controller
// assignment changed).
void CONTROLLER_clearSwitchRequests();
// The restart set-up's refresh of one side's switching: its switch request
// is dropped, so nothing asked for in play carries into the restart. A side
// outside 0-1 is ignored.
void CONTROLLER_refreshSwitching(int side);

// Score in [0, 1], lower is better; 100000 when the candidate is more than
// 5000 (|dx| + |dz|) from the reference player (the out terms then stay as
// they were). The receiver and controlled arguments are not read.
float CONTROLLER_scoreSwitchCandidate(const MatchPlayer* candidate, const MatchPlayer* receiver,
                                      const MatchPlayer* controlled, int scoreType, float* angleTerm,
                                      float* distanceTerm);
bool CONTROLLER_findSwitchCandidate(MatchPlayer* controlled, bool automatic, float level);
// The per-tick auto switch of the off-ball update.
void CONTROLLER_autoSwitchTick();
bool CONTROLLER_isSwitchStickHeld(MatchPlayer* player);

struct SwitchCandidatePair {
  int player;
  float score;
};
int CONTROLLER_compareCandidateScores(const SwitchCandidatePair* a, const SwitchCandidatePair* b);
void CONTROLLER_clearSwitchScratch(float* a, float* b, int* count);

// Team queries that move a controller to a player.
// The controlled teammate (other than leaveOut) farthest from the player
// gives up his controller; 1 when moved.
int CONTROLLER_switchToPlayer(MatchPlayer* player, MatchPlayer* leaveOut);
int CONTROLLER_autoSwitchToReceiver(MatchPlayer* player);
