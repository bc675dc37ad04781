// Restart roles, restart placement and the bodies' snap into place.
#include "match/core/teamrestart.h"

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/formation.h"
#include "match/core/formation.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/offball.h"
#include "match/core/positioning.h"
#include "match/core/stats.h"
#include "match/core/teamquery.h"
#include "match/players/goaliepenalty.h"
#include "match/players/goaliestate.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplaystate.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplayzone.h"
#include "match/rules/shootout.h"
#include "match/rules/stoppage.h"
#include "presentation/standin_stoppageanswer.h"

namespace {

constexpr int kTaskThrowIn = 1;
constexpr int kTaskKickOffFirst = 8;
constexpr int kTaskKickOffSecond = 9;
constexpr int kTaskThrower = 10;
constexpr int kTaskPenaltyTaker = 11;
constexpr int kTaskShootoutTaker = 12;
constexpr int kKeeper = 0;           // position code
constexpr int kEveryPosition = 255;  // a key that skips nobody
constexpr int kNoPosition = -1;      // a key no player has
constexpr int kNoTask = -1;
constexpr int kPenaltyTakerSlot = 3;  // the set-up's designated penalty taker
constexpr const char* kStandingSequence = "STAND_IDLE";

// Outfield players only: the goalkeeper keeps his own task.
void OutfieldToTask(int team, int task) { TEAM_setTaskForAll(team, task, kNoTask, kKeeper); }

// The library play for the restart spot, set up for the restart team;
// false when the library has none.
bool StartLibraryPlay(int team) {
  DIRECTOR_answerSetPlayMenu(team);
  const SetPlay* play = SETPLAY_selectPlayForRestart();
  if (!play) return false;
  SETPLAY_choosePlay(play, BALL_state.restartSpot);
  SETPLAY_assignRoles(team);
  SETPLAY_update();
  return true;
}

// A library play only for a spot in the defending team's own half inside a
// set-play zone, while neither team has forfeited: in the attacking team's
// own half one taker takes the kick.
bool FreeKickTakesLibraryPlay(int team) {
  if (TEAM_hasForfeited(0) || TEAM_hasForfeited(1)) return false;
  const float z = BALL_state.restartSpot[2];
  const bool defendersOwnHalf = AI_teams[1 - team].attackDir == 0 ? z < 0.0f : z > 0.0f;
  return defendersOwnHalf && SETPLAY_isInZone(BALL_state.restartSpot);
}

void AssignFreeKick(int team, int kind) {
  float distance;
  AI_state.restartTaker = TEAM_findNearestPlayer(BALL_state.restartSpot, team, kNoPosition, &distance);
  TEAM_placeForRestart(1 - team, kind, 1);
  TEAM_placeForRestart(team, kind, 1);
  // Without a play from the library the single taker takes it.
  if (FreeKickTakesLibraryPlay(team) && StartLibraryPlay(team)) return;
  OutfieldToTask(0, TASK_DEADBALL);
  OutfieldToTask(1, TASK_DEADBALL);
  TEAM_clearMarkLinks(0);
  TEAM_clearMarkLinks(1);
  if (AI_state.restartTaker) SETPLAY_startTakerTask(AI_state.restartTaker);
}

// The offside stoppage spares the player the referee's restart record names
// (the rules keep it as that player) when he is of this team.
int OffsideStoppageKey(int team) {
  const auto* named = static_cast<const MatchPlayer*>(AI_state.refereeRestart);
  return named && named->team == &AI_teams[team] ? named->positionIndex : kKeeper;
}

bool KeeperHoldsBallInPlay() {
  const MatchPlayer* owner = BALL_getOwner();
  return AI_state.gameState == GAMESTATE_INPLAY && owner && owner->positionIndex == kKeeper &&
         BALL_isInHands();
}

}  // namespace

void TEAM_assignRestartRoles(int team) {
  MatchTeam& t = AI_teams[team];
  TEAM_undoPositionSwaps(&t);
  // Once per phase change, on the restart team's turn: the other team's
  // turn must not clear what the restart team's taker has just set.
  if (team == (AI_state.restartTeam == 1 ? 1 : 0)) SETPLAY_setPending(false);
  const int32_t state = AI_state.gameState;
  const bool keeperCase = KeeperHoldsBallInPlay();
  const int kind = keeperCase                                   ? GAMESTATE_GOALKEEPER
                   : AI_clock.periodType == PERIODTYPE_SHOOTOUT ? GAMESTATE_SHOOTOUT
                                                                : state;
  MatchPlayer* keeper = nullptr;
  if (state != GAMESTATE_FREEKICK) {
    TEAM_clearMarkLinks(team);
    keeper = TEAM_getGoalkeeper(team);
  }
  const bool restarting = team == AI_state.restartTeam;
  const bool hasKeeper = t.goalkeeper != nullptr && keeper != nullptr;

  switch (state) {
    case GAMESTATE_KICKOFF:
      TEAM_setTaskForAll(team, TASK_POSITIONING, kNoTask, kNoPosition);
      if (restarting) {
        MatchPlayer *first, *second;
        FORMATION_findCentrePlayers(&t, &first, &second);
        if (first) PLAYER_setTask(first, kTaskKickOffFirst, 0, 1, 0);
        if (second) PLAYER_setTask(second, kTaskKickOffSecond, 0, 1, 0);
      }
      break;
    case GAMESTATE_THROWIN:
      t.deflector = nullptr;
      OutfieldToTask(team, kTaskThrowIn);
      if (restarting) {
        // The positioning's thrower; without one of this team the outfield
        // player nearest the spot, so that the throw is always taken.
        MatchPlayer* thrower = TEAM_getThrowInTaker();
        if (!thrower || thrower->team != &t)
          thrower = TEAM_findNearestPlayerEx(AI_state.restartBall, team, kKeeper, kNoPosition, 1);
        if (thrower) PLAYER_setTask(thrower, kTaskThrower, 0, 0, 0);
      }
      break;
    case GAMESTATE_SETPLAY:
      if (restarting) StartLibraryPlay(team);  // a corner without a play is the rules' to take
      break;
    case GAMESTATE_GOALKEEPER:
      if (restarting && hasKeeper) GOALIE_takeRestart(keeper);
      break;
    case GAMESTATE_PENALTY:
      OutfieldToTask(team, TASK_DEADBALL);
      if (restarting) {
        if (MatchPlayer* taker = TEAM_getAvailablePlayerForSlot(team, kPenaltyTakerSlot))
          PLAYER_setTask(taker, kTaskPenaltyTaker, 0, 1, 0);
      } else if (hasKeeper) {
        GOALIE_placeOnGoalLine(keeper);
        GOALIE_startPenaltySave(keeper);
      }
      break;
    case GAMESTATE_FREEKICK:
      if (restarting) AssignFreeKick(team, kind);
      break;
    case GAMESTATE_SHOOTOUT:
      OutfieldToTask(team, TASK_DEADBALL);
      if (restarting) {
        if (MatchPlayer* kicker = RULES_getShootoutKicker(team))
          PLAYER_setTask(kicker, kTaskShootoutTaker, 0, 1, 0);
      } else if (keeper) {
        GOALIE_placeOnGoalLine(keeper);
        GOALIE_startPenaltySave(keeper);
      }
      break;
    case GAMESTATE_WHISTLE:
      TEAM_startStoppageTask(team, kKeeper);
      break;
    case 11:
      TEAM_startStoppageTask(team, OffsideStoppageKey(team));
      break;
    case GAMESTATE_FOULPOSITIONING:
    case GAMESTATE_PERIODSTART:
    case 14:
    case 15:
    case 16:
    case 17:
    case 19:
      TEAM_startStoppageTask(team, kEveryPosition);
      break;
    default:  // 7, 9, 13, 18
      break;
  }
}

void TEAM_placeForRestart(int team, int kind, int settle) {
  const MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    float target[3];
    if (kind == GAMESTATE_THROWIN && p->formationSlot >= 0 && p->formationSlot < FORMATION_SLOTS) {
      const MathVec3& v = TEAM_targets[team].slot[p->formationSlot];
      target[0] = v.x, target[1] = v.y, target[2] = v.z;
    } else {
      FORMATION_getPlayerTarget(kind, p, target);
    }
    PLAYER_moveTo(p, target);
    if (settle) PLAYER_faceRestart(p);
  }
}

void TEAM_snapBodiesForRestart(int team) {
  const MatchTeam& t = AI_teams[team];
  const Animation::Bank::Sequence* standing = Animation::SequenceBank::FindByName(kStandingSequence);
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    PlayerBody* body = p->body;
    const Animation::AnimationController* current = body->GetCurrent();
    const float rate = current ? current->GetRate() : 1.0f;
    // He stands: with his running speed kept and no target, the body braked
    // along its new heading and slid from his place toward the ball.
    body->SetSpeed(0.0f);
    if (Animation::AnimationController* c = Animation::ClipNode(standing, rate))
      body->SetController(c, body->GetHeading(), 0.0f);
    if (body->hasMoveTarget) body->SetPosition(body->targetPosition);
    body->StopMovement();
    if (p->task != kTaskKickOffFirst) body->SetHeading(body->facingRequest = PLAYER_getHeadingToBall(p));
  }
}

void TEAM_clearMarkLinks(int team) {
  const MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    if (p->markedOpponent && p->markedOpponent->markedBy == p) p->markedOpponent->markedBy = nullptr;
    if (p->markedBy && p->markedBy->markedOpponent == p) p->markedBy->markedOpponent = nullptr;
    p->markedOpponent = p->markedBy = nullptr;
  }
}
