// The restart set-up (referee state 2) and the restart spots.
#include <cmath>

#include "anim/body.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/controlswitch.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/core/teamquery.h"
#include "match/core/teamrestart.h"
#include "match/core/teamsheet.h"
#include "match/players/controller.h"
#include "match/players/goaliesave.h"
#include "match/rules/fouls.h"
#include "match/rules/referee.h"
#include "match/rules/restarts.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/officials.h"
#include "match/rules/setplayzone.h"
#include "match/rules/setplaystate.h"

namespace {

RefereeRecord& R() { return RULES_record; }

// The penalty spot at the end the team attacks (own: the end it defends).
void PenaltySpot(int team, bool ownEnd, float* spot) {
  // Team attackDir 0 attacks +z, the end of spot 1.
  const bool plusEnd = (AI_teams[team & 1].attackDir == 0) != ownEnd;
  const MathVec3& p = FIELD_pitch.penaltySpots[plusEnd ? 1 : 0];
  spot[0] = p.x, spot[1] = 0.0f, spot[2] = p.z;
}

void FreeKickSpot(float* spot) {
  const FoulRecord& foul = RULES_foul;
  for (int i = 0; i < 3; ++i) spot[i] = foul.position[i];
  const MatchPlayer* offender = foul.offender;
  if (!offender || !offender->team) return;
  // The offender attacks +z with attackDir 0.
  const bool inAttackedHalf = (offender->team->attackDir == 0) == (spot[2] >= 0.0f);
  const float line = FIELD_pitch.goalAreaLine;
  if (inAttackedHalf) {
    if (std::fabs(spot[2]) > line) spot[2] = spot[2] >= 0.0f ? line : -line;
    return;
  }
  float centre[3];
  if (SETPLAY_getZoneCentre(spot, centre)) {
    // The zone table is one side's: mirrored to the foul's side.
    spot[0] = spot[0] < 0.0f ? -std::fabs(centre[0]) : std::fabs(centre[0]);
    spot[1] = 0.0f;
    spot[2] = centre[2];
  }
}

void SnapBothTeams() {
  for (int t = 0; t < 2; ++t)
    if (AI_teams[t].playerCount > 0) TEAM_snapBodiesForRestart(t);
}

// A kick-off starts with every player at his place in his own half: the
// bodies are put where the placing sends them. Walking there from where a
// goal left them takes longer than the set-up waits, and the kick would
// find the scorers still in the other half. They are put there before the
// settling pass: it stops a walk that would cross the centre circle at the
// ring, and a body put on that stop stood short of its place (150 units and
// more) until the kick. The settling pass then only moves a place that lies
// inside the ring out to it, and the second snap takes that.
void PlaceBothTeams(int kind) {
  for (int t = 0; t < 2; ++t) TEAM_placeForRestart(t, kind, 0);
  if (kind == GAMESTATE_KICKOFF) SnapBothTeams();
  if (PlayerBody* referee = RULES_officialBody(0)) referee->StopMovement();
  REFEREE_moveForRestart(kind);
  for (int t = 0; t < 2; ++t) TEAM_placeForRestart(t, kind, 1);
  if (kind == GAMESTATE_KICKOFF) SnapBothTeams();
}

void RefreshSwitching() {
  CONTROLLER_refreshSwitching(0);
  CONTROLLER_refreshSwitching(1);
}

void RefreshRoles() {
  RefreshSwitching();
  for (int t = 0; t < 2; ++t)
    if (AI_teams[t].playerCount > 0) TEAM_assignRestartRoles(t);
  TEAM_updateOffsideLines();
  LINESMAN_placeForRestart();
}

void SetupStep0() {
  if (BALL_isInHands()) BALL_releasePossession();
  const int kind = AI_state.pendingRestart;
  const int team = AI_state.restartTeam;
  if (kind == GAMESTATE_KICKOFF) AI_resetRestartState();
  AI_state.flags |= MATCHF_RULES_RESTART | MATCHF_RULES_WIDE;
  TEAM_setSetPlayFlags(0, 1);
  TEAM_setSetPlayFlags(1, 1);
  // The ball is dead and goes to its spot: a save or collection a keeper
  // started before the whistle would otherwise make its contact there.
  for (int t = 0; t < 2; ++t) GOALIE_dropSavePlan(AI_teams[t].goalkeeper);
  RULES_placeRestartBall(kind, BALL_getState().outOfPlayPoint);
  AI_state.focus = BALL_getState().position;
  AI_state.focusValid = 1;
  if (kind == GAMESTATE_THROWIN) RefreshSwitching();
  TEAM_updatePositioning(kind, 1);
  PlaceBothTeams(kind);
  RefreshRoles();
  AI_state.pendingRestart = kind;
  AI_setGameState(kind, team);
  REFEREE_nextStep();
}

}  // namespace

bool RULES_restartSpotFor(int kind, const float* out, float* spot) {
  const MathVec3 reference = {out[0], out[1], out[2]};
  MathVec3 at = {0.0f, 0.0f, 0.0f};
  switch (kind) {
    case GAMESTATE_KICKOFF:
      break;
    case GAMESTATE_THROWIN:
      // Outward from the touch line the ball crossed.
      at.x = out[0] + (out[0] < 0.0f ? -32.0f : 32.0f);
      at.z = out[2];
      break;
    case GAMESTATE_SETPLAY:
      FIELD_getCornerSpot(reference, &at);
      break;
    case GAMESTATE_GOALKEEPER:
      FIELD_getGoalKickSpot(reference, &at);
      break;
    case GAMESTATE_PENALTY:
      PenaltySpot(AI_state.restartTeam, false, spot);
      return true;
    case GAMESTATE_FREEKICK:
      FreeKickSpot(spot);
      return true;
    case GAMESTATE_SHOOTOUT:
      PenaltySpot(AI_state.restartTeam, true, spot);
      return true;
    default:
      return false;
  }
  spot[0] = at.x;
  spot[1] = 0.0f;
  spot[2] = at.z;
  return true;
}

void RULES_placeRestartBall(int kind, const float* outPoint) {
  float spot[3];
  if (!RULES_restartSpotFor(kind, outPoint, spot)) return;
  const int practice = AI_state.practiceMode;
  if (kind == GAMESTATE_SETPLAY && (practice == 3 || practice == 4)) {
    // Kick practice shoots at the far end: a spot at the practising team's
    // own end is mirrored.
    const int team = AI_teams[0].playerCount <= 0 ? 1 : 0;
    if ((AI_teams[team].attackDir == 1) == (spot[2] >= 0.0f)) spot[2] = -spot[2];
    if (!BALL_getState().lastKicker && AI_teams[team].playerCount > 0)
      BALL_setLastKicker(AI_teams[team].players[0], 0);
  }
  BALL_place(spot, false);
  for (int i = 0; i < 3; ++i) AI_state.restartBall[i] = BALL_state.restartSpot[i] = spot[i];
}

void RULES_restartSetup() {
  RefereeRecord& r = R();
  const int kind = AI_state.pendingRestart;
  switch (r.step) {
    case 0:
      SetupStep0();
      return;
    case 1:
      if (AI_clock.totalSeconds >= 1 && AI_clock.periodType != PERIODTYPE_SHOOTOUT &&
          TEAM_isSubstitutionPending()) {
        r.flowPhase = FLOW_SUBSTITUTIONS;
        REFEREE_endState(REFSTATE_RESTART_SETUP);
        const int32_t zero = 0;
        EVENT_post(REV_SUBSTITUTION_STOPPAGE, &zero, sizeof zero);
        return;
      }
      REFEREE_nextStep();
      return;
    case 2:
      REFEREE_moveForRestart(kind);
      RefreshRoles();
      if (kind == GAMESTATE_KICKOFF || AI_state.practiceMode != 0) CONTROLLER_reassignForRestart();
      EVENT_post(REV_RESTART_READY);
      REFEREE_nextStep();
      if (kind != GAMESTATE_SHOOTOUT) REFEREE_nextStep();
      return;
    case 3:
      if (r.ticksInState >= 100) REFEREE_nextStep();
      return;
    case 4:
      if ((TEAM_hasPlayerWithSetPlayFlag(0) || TEAM_hasPlayerWithSetPlayFlag(1)) && r.ticksInState < 100)
        return;
      REFEREE_nextStep();
      return;
    default: {
      const int gs = AI_state.gameState;
      const bool waits = gs == GAMESTATE_KICKOFF || gs == GAMESTATE_PENALTY || gs == GAMESTATE_FREEKICK ||
                         gs == GAMESTATE_SHOOTOUT;
      if (waits) {
        if (r.ticksInState < 50) return;
        // A free kick without a card restarts without the signal.
        if (gs != GAMESTATE_FREEKICK || RULES_foul.card != 0) RULES_postRefereePosition(REV_REFEREE_SIGNALS);
      }
      AI_state.flags &= ~MATCHF_RULES_WIDE;
      REFEREE_endState(REFSTATE_RESTART_SETUP);
      RULES_foul.offender = RULES_foul.victim = nullptr;
      return;
    }
  }
}
