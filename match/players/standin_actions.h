// Player-action services that the AI frame calls: human controllers,
// goalkeeper state, stumbles, difficulty, kick power-up, sniper passes, the
// look-at update and the attribute thresholds.
//
// Stand-in until the player-action issues land: each call counts itself in
// the match core's stand-in log (match/core/standin_calls.h); the power-up
// level and kind per side come from ACTIONS_standin().
#pragma once

#include <cstdint>

struct MatchPlayer;

// The control switching's two switch-request words cleared.
void CONTROLLER_clearSwitchRequests();
void GOALIE_init();
void GOALIE_resetAll();
void CONTACT_initTasks();
void STUMBLE_init();
void STUMBLE_exit();
void DIFFICULTY_init();
void DIFFICULTY_tick();
void PLAYER_updateLookAt(MatchPlayer* player);
void POWERUP_resetAll();
float POWERUP_getLevel(int side);
int POWERUP_getKind(int side);  // 1 pass, 2 shot, 4 cross or set play
bool PASS_isSniperMode();
// Closes the sniper window when its target is gone (the frame's check).
void PASS_updateSniperMode();
MatchPlayer* PASS_getSniperTarget();
MatchPlayer* PASS_getCurrentReceiver();
// The remaining ticks of the body's current animation, or -1 when it is not
// animating (the stand-in: never).
float PLAYER_remainingAnimationTime(const MatchPlayer* player);

struct ActionsStandin {
  float powerLevel[2] = {0.0f, 0.0f};
  int powerKind[2] = {0, 0};
};
ActionsStandin& ACTIONS_standin();
void ACTIONS_standinReset();
