/*
 * Player-action calls around one shared reception record, which callers change in place through a
 * reference.
 */
#include "match/players/standin_actions.h"

#include "anim/body.h"
#include "anim/seqbank.h"
#include "match/core/matchteam.h"
#include "match/core/servicelog.h"

namespace {
ActionsStandin g_actions;
}

void CONTROLLER_clearSwitchRequests() { STANDINCALLS_note("CONTROLLER_clearSwitchRequests"); }
ReceptionRecord& RECEPTION_record() { return g_actions.reception; }
float PLAYER_remainingAnimationTime(const MatchPlayer*) { return -1.0f; }

ActionsStandin& ACTIONS_standin() { return g_actions; }
// Assigned in place, so references handed out earlier stay valid and see the defaults.
void ACTIONS_standinReset() { g_actions = ActionsStandin{}; }
