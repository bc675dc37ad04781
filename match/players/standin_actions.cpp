#include "match/players/standin_actions.h"

#include "anim/body.h"
#include "anim/seqbank.h"
#include "match/core/matchteam.h"
#include "match/core/standin_calls.h"

namespace {
ActionsStandin g_actions;
}

void CONTROLLER_clearSwitchRequests() { STANDINCALLS_note("CONTROLLER_clearSwitchRequests"); }
void GOALIE_init() { STANDINCALLS_note("GOALIE_init"); }
void STUMBLE_init() { STANDINCALLS_note("STUMBLE_init"); }
void STUMBLE_exit() { STANDINCALLS_note("STUMBLE_exit"); }
ReceptionRecord& RECEPTION_record() { return g_actions.reception; }
bool PLAYER_isLyingInTask6(const MatchPlayer* player) {
  const Animation::Sequence* seq = player && player->body ? player->body->GetCurrentSequence() : nullptr;
  return player && player->task == 6 && seq && seq->kind == 17;
}
float PLAYER_remainingAnimationTime(const MatchPlayer*) { return -1.0f; }

ActionsStandin& ACTIONS_standin() { return g_actions; }
void ACTIONS_standinReset() { g_actions = ActionsStandin{}; }
