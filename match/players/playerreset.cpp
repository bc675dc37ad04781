/*
 * Puts a player back into a fresh state at his restart spot, keeps players out of the restart ring
 * or the penalty area, and picks the movement group his body plays. The groups are bank indices in
 * one table, filled by name when the thresholds are bound; until then its entries are -1 and match
 * no body. The idle methods read which group the body is playing, compare it with the player's
 * injury, his stance and whether he holds the ball, and start another group where they disagree.
 */
#include "match/players/goaliestate.h"
#include "match/players/playerreset.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/facingctrl.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/formation.h"
#include "match/core/geometry.h"
#include "match/core/matchapi.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/players/playerenergy.h"
#include "match/players/playerquery.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/rules/idlemoves.h"
#include "match/rules/officials.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "platform/settings.h"

// The place in this list is the MoveGroupId, shared with PLAYER_moveGroups, so a new name must
// stand at the position of its enum value.
const char* const PLAYER_MOVEGROUP_NAMES[MG_COUNT] = {
    "LOCO_INJURY_LOWER_DS",
    "LOCO_INJURY_UPPER_DS",
    "LOCO_WALK_DS",
    Animation::LOCOMOTION_RUN_GROUP,
    "LOCO_KEEPER_BALL_DS",
    "LOCO_KEEPER_IDLE_DS",
    "LOCO_KEEPER_ALERT_DS",
    "LOCO_ARM_UP_DS",
    "LOCO_MARKING_DS",
    "LOCO_JOSTLE_DS",
    "LOCO_FREEKICK_DS",
    "LOCO_DRIBBLE_DS",
};
int32_t PLAYER_moveGroups[MG_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
RestartCounters PLAYER_restartCounters;

namespace {

constexpr float kRingMargin = 48.0f;
constexpr float kClearanceSpeed = 3.0f;
constexpr float kWithBallBlend = 4.0f;

bool IsGroup(int bodyGroup, MoveGroupId id) {
  // PLAYER_getBodyMoveGroup also returns -1, so without the first test a body playing no group
  // would match an unresolved entry.
  return PLAYER_moveGroups[id] >= 0 && bodyGroup == PLAYER_moveGroups[id];
}

bool PlaysSequenceGroup(const MatchPlayer* p) {
  return p->body->GetPlaySequence() != nullptr;
}

void SetTarget(MatchPlayer* p, float x, float z, int mode) {
  const float t[3] = {x, 0.0f, z};
  p->body->SetTargetPosition(t, mode);
}

}  // namespace

// ---- reset -----------------------------------------------------------------

void PLAYER_reset(MatchPlayer* player, const float* spot, int type, int refresh) {
  if (!player) return;
  PlayerBody* body = player->body;
  float at[3];
  if (spot) {
    at[0] = spot[0];
    at[2] = spot[2];
  } else {
    FORMATION_getPlayerTarget(type, player, at);
  }
  at[1] = 0.0f;
  body->SetPosition(at);
  // Must follow SetPosition, since the heading to the ball is worked out from the body's position.
  // The facing request gets the same value so that the two agree.
  body->SetHeading(body->facingRequest = PLAYER_getHeadingToBall(player));
  // Needs the old callback and due tick, so it has to run before both are cleared below. A
  // callback whose tick has passed is dropped without this call.
  if (player->scheduledCallback && player->dueTick >= AI_clock.matchTick) PLAYER_armDown(player);
  std::memset(player->challengePlan, 0, sizeof player->challengePlan);
  player->positioning[0] = player->positioning[1] = 0;
  player->positioning[POSWORD_SUPPORT_RUN] = 0;
  player->scheduledCallback = nullptr;
  player->dueTick = -1;
  player->taskTimer = 0;
  player->contactCountdown = 0;
  player->setPlayFlag = 0;
  player->excluded = 0;
  player->ballBlockTick = 0;
  player->bodyTestTick = player->bodyHitTick = 0;
  player->shieldHandover = 0;
  player->readyStance = 0;
  player->stanceLevel = 0;
  std::memset(player->actionWords, 0, sizeof player->actionWords);
  player->firstTimeFlag = 0;
  player->lastBodyPartHit = -1;
  // A stamp of 0 would look recent while the match clock is still low; -1000 reads as at least
  // 1000 ticks old from tick 0 on.
  player->lastChallengeTick = -1000;
  player->challengeTarget = nullptr;
  player->actionTickStamp = -1000;
  player->bodySeparation = 1;
  player->steadiness = 100;
  player->energy = 1.0f;
  std::memset(player->bodyPartFlags, 1, sizeof player->bodyPartFlags);
  if (refresh == 1) {
    // The injury is cleared and the energy filled before the refresh, because
    // PLAYER_getSprintSpeed returns 7.5 for an injured player and takes off up to 1 for low
    // energy, and the body would keep that figure.
    player->injured = 0;
    player->injuryKind = 0;
    PLAYER_refreshMaxSpeed(player);
  }
  // In the first period the injury goes whatever refresh says. In later periods it stays unless
  // refresh is 1, and PLAYER_initStamina is not called.
  if (AI_clock.currentPeriod == 0) {
    player->injured = 0;
    player->injuryKind = 0;
    PLAYER_initStamina(player);
  }
  // Set after the clearing above, so nothing the new task writes is wiped.
  PLAYER_setTask(player, TASK_DEADBALL, 0, 0, 0);
  body->RestartMovement(true);
  if (Settings_GetInt("DISABLE_HEAD_TRACKING") != 0) body->headTracking = false;
}

void PLAYER_refreshFromSetup(MatchPlayer* player) { PLAYER_refreshMaxSpeed(player); }

// ---- restart clearance -----------------------------------------------------

void PLAYER_faceRestart(MatchPlayer* player) {
  PlayerBody* body = player->body;
  const MatchTeam* team = player->team;
  const int s = AI_state.gameState;
  const float* P = body->GetPosition();
  if (s == GAMESTATE_KICKOFF && (P[2] >= 0.0f) != (team->attackDir == 1)) return;
  const bool penaltyTaker = player->task == 11 || player->task == 12;
  // In these states the penalty area at the ball's end is kept clear instead of a ring.
  // Goalkeepers are exempt, and a player in task 11 or 12 at a penalty goes on to the checks
  // below.
  if (s == GAMESTATE_GOALKEEPER || ((s == GAMESTATE_PENALTY || s == GAMESTATE_SHOOTOUT) && !penaltyTaker)) {
    if (player->positionIndex == 0) return;
    MathVec3 from = {P[0], P[1], P[2]};
    MathVec3 target = {body->targetPosition[0], body->targetPosition[1], body->targetPosition[2]};
    FIELD_keepTargetOutOfPenaltyArea(BALL_getState().position[2] > 0.0f ? 1 : 0, from, &target);
    SetTarget(player, target.x, target.z, 1);
    return;
  }
  // The restarting side may stand near the ball, but at a kick-off its players in the positioning
  // task are moved off too.
  if (team->side == AI_state.restartTeam && !(s == GAMESTATE_KICKOFF && player->task == TASK_POSITIONING))
    return;
  if (!(AI_state.flags & MATCHF_RULES_RESTART) || player->task == TASK_SETPLAY_WALL) return;

  const float* R = AI_state.restartBall;
  float r = 480.0f;
  if (s == GAMESTATE_KICKOFF) {
    r = FIELD_pitch.centreCircleRadius;
  } else if (s == GAMESTATE_THROWIN) {
    r = 192.0f;
  } else if (s == GAMESTATE_FREEKICK && AI_state.restartTaker) {
    // Behind the taker the ring widens, so nobody stands in his run-up.
    const MatchPlayer* taker = AI_state.restartTaker;
    // 0 for a player in the taker's line to the ball, 0.5 for one directly behind him. The ring is
    // 480 at 0.25, 720 at 0.375 and 960 at 0.5, so it does not jump where the widening starts.
    const float a = std::fabs(
        Animation::WrapTurn(PLAYER_getHeadingToBall(taker) - PLAYER_getHeadingToPlayer(taker, player)));
    if (a > 0.25f) r = a * 4.0f * 480.0f;
  }
  if (AI_state.flags & MATCHF_RULES_WIDE) r += 32.0f;

  const float dx = P[0] - R[0], dz = P[2] - R[2];
  const float D = std::sqrt(dx * dx + dz * dz);
  if (D <= r) {
    // He leaves straight outward to 48 past the ring, so a ring of 480 gives a target 528 from the
    // ball. A target on the edge itself would still meet D <= r and send him off again.
    const float out = r + kRingMargin;
    // Exactly on the spot there is no way out to follow: +x serves.
    const float ux = D > 0.0f ? dx / D : 1.0f, uz = D > 0.0f ? dz / D : 0.0f;
    body->requestedSpeed = kClearanceSpeed;
    SetTarget(player, R[0] + ux * out, R[2] + uz * out, 1);
    return;
  }
  if (!body->hasMoveTarget) return;
  const float* T = body->targetPosition;
  // From outside, his straight path is cut with the ring; t is 0 where he stands and 1 at his
  // target. With a ring of 480 around x = 0, the player at 960 and the target at -960, the roots
  // are 0.25 and 0.75. Fewer than two roots mean the path does not pass through the ring.
  const float wx = T[0] - P[0], wz = T[2] - P[2];
  float t1, t2;
  if (MATH_solveQuadratic(wx * wx + wz * wz, 2.0f * (dx * wx + dz * wz), dx * dx + dz * dz - r * r, &t1,
                          &t2) < 2)
    return;
  if (t1 < 0.0f && t2 < 0.0f) return;
  if (t1 < 0.0f) t1 = t2;
  if (t2 < 0.0f) t2 = t1;
  // The smaller root is where he would enter. Below 1 the target lies past that point and is
  // pulled back to it, x = 480 in the example. At 1 or more he stops before the ring and the
  // target stays.
  const float m = t1 < t2 ? t1 : t2;
  if (m < 1.0f) SetTarget(player, P[0] + m * wx, P[2] + m * wz, body->arrival);
}

// ---- binding ---------------------------------------------------------------

void PLAYER_bindAttributeThresholds() {
  Settings_BindInt("ATTRIBUTE_EX", &PLAYER_thresholds.ex);
  Settings_BindInt("ATTRIBUTE_GOOD", &PLAYER_thresholds.good);
  Settings_BindInt("ATTRIBUTE_AVG", &PLAYER_thresholds.avg);
  PLAYER_resolveMoveGroups();
}

void PLAYER_resolveMoveGroups() {
  for (int i = 0; i < MG_COUNT; ++i) {
    // Set anew for each name, so a lookup that leaves it alone yields -1 and not the previous
    // group's index.
    int index = -1;
    Animation::SequenceBank::FindByName(PLAYER_MOVEGROUP_NAMES[i], &index);
    PLAYER_moveGroups[i] = index;
  }
  PLAYER_buildIdleMoveGroups();
}

void PLAYER_resetRestartCounters() { PLAYER_restartCounters = RestartCounters{}; }

// ---- idle move groups ------------------------------------------------------

int PLAYER_getBodyMoveGroup(const MatchPlayer* player) {
  const Animation::AnimationController* c = player->body->GetPlaySequence();
  const Animation::Bank::Sequence* set = c ? Animation::Bank::AsDirectionSet(c->GetSequence()) : nullptr;
  return set ? set->Index() : -1;
}

Animation::AnimationController* PLAYER_makeMoveGroup(const Animation::Bank::Sequence* group, float turnOffset,
                                                     float speed, float phase) {
  return Animation::Bank::MakeLocomotion(group, turnOffset, speed, phase);
}

Animation::AnimationController* PLAYER_makeMoveGroupNamed(const char* name, float turnOffset, float speed,
                                                          float phase) {
  return PLAYER_makeMoveGroup(Animation::SequenceBank::FindByName(name), turnOffset, speed, phase);
}

Animation::Bank::AnimationControllerType9* PLAYER_makeContest(float facing, float speed) {
  const Animation::Bank::DirectionBlendSet* set =
      Animation::Bank::AsDirectionSet(Animation::SequenceBank::FindByName(PLAYER_MOVEGROUP_NAMES[MG_JOSTLE_TEST]));
  return set ? Animation::Bank::AnimationControllerType9::Make(set, nullptr, facing, speed) : nullptr;
}

Animation::Bank::AnimationControllerType9* PLAYER_getContest(const MatchPlayer* player) {
  Animation::AnimationController* c = player->body->GetCurrent();
  return c && c->GetType() == Animation::ANIMCTRL_CONTEST ? static_cast<Animation::Bank::AnimationControllerType9*>(c)
                                                         : nullptr;
}

void PLAYER_startMoveGroup(MatchPlayer* player, int group, float blend) {
  PLAYER_startMoveGroupAt(player, group, blend, 0.0f);
}

void PLAYER_startMoveGroupAt(MatchPlayer* player, int group, float blend, float phase) {
  PlayerBody* body = player->body;
  // The new group takes over the body's speed and the turn still left to its target heading,
  // wrapped to the short way, so his movement carries on through the change.
  body->SetController(PLAYER_makeMoveGroup(Animation::SequenceBank::Get(group),
                                           Animation::WrapTurn(body->GetTargetHeading() - body->GetHeading()),
                                           body->speed, phase),
                      body->GetHeading(), blend);
}

void PLAYER_updateIdleMoveGroup(MatchPlayer* player) {
  if (!player) {
    if ((AI_state.flags & MATCHF_RUN_WHILE_SUSPENDED) || AI_state.refereeEnabled)
      if (PlayerBody* referee = RULES_officialBody(0)) referee->EndFrame();
    return;
  }
  if (PlaysSequenceGroup(player)) {
    const int group = PLAYER_getBodyMoveGroup(player);
    if (player->injured && (IsGroup(group, MG_PHASE) || IsGroup(group, MG_WALK))) {
      // The kind comes from the statistics row, not the player record. Without a row, or with a
      // kind other than 0 or 1, he keeps his present group.
      const int part = player->statsRow ? player->statsRow->injuryKind : -1;
      if (part == 0)
        PLAYER_startMoveGroup(player, PLAYER_moveGroups[MG_INJURY_LOWER], 0.0f);
      else if (part == 1)
        PLAYER_startMoveGroup(player, PLAYER_moveGroups[MG_INJURY_UPPER], 0.0f);
    } else if (!player->injured && (IsGroup(group, MG_INJURY_LOWER) || IsGroup(group, MG_INJURY_UPPER))) {
      PLAYER_startMoveGroup(player, PLAYER_moveGroups[MG_WALK], 0.0f);
    }
  }
  if (player->positionIndex == 0) {
    const bool in = PLAYER_isInAlertIdle(player);
    // This can pass tick after tick without a change: stance level 3 does not equal an idle level,
    // which is at most 1, and the start methods return when the right group is already playing.
    if ((in != (player->readyStance != 0) || PLAYER_getNoBallIdleLevel(player) != player->stanceLevel) &&
        player->task != TASK_RECEIVE && player->task != TASK_TRAP)
      PLAYER_startAlertIdle(player, player->readyStance != 0);
  }
  player->body->EndFrame();
}

bool PLAYER_isInNoBallIdle(const MatchPlayer* player) { return PLAYER_getNoBallIdleLevel(player) >= 0; }

int PLAYER_getNoBallIdleLevel(const MatchPlayer* player) {
  const int group = PLAYER_getBodyMoveGroup(player);
  if (IsGroup(group, MG_KEEPER_NO_BALL)) return 0;
  if (IsGroup(group, MG_KEEPER_ANTICIPATION)) return 1;
  return -1;
}

bool PLAYER_isInWithBallIdle(const MatchPlayer* player) {
  return IsGroup(PLAYER_getBodyMoveGroup(player), MG_KEEPER_WITH_BALL);
}

bool PLAYER_isInAlertIdle(const MatchPlayer* player) {
  // The idle that counts depends on his hands: a keeper still in a no-ball idle when he gets the
  // ball fails this test, and a ready one is then switched by the update.
  return GOALIE_hasBallInHands(player) ? PLAYER_isInWithBallIdle(player) : PLAYER_isInNoBallIdle(player);
}

void PLAYER_startAlertIdle(MatchPlayer* player, bool alert) {
  if (GOALIE_hasBallInHands(player))
    PLAYER_startWithBallIdle(player, alert);
  else
    PLAYER_startNoBallIdle(player, alert);
}

void PLAYER_startNoBallIdle(MatchPlayer* player, bool alert) {
  if (!PlaysSequenceGroup(player) || player->task == 38) return;
  // Ending the alert brings back MG_PHASE only from a no-ball idle; another group is left running.
  if (!alert) {
    if (PLAYER_isInNoBallIdle(player)) PLAYER_startMoveGroup(player, PLAYER_moveGroups[MG_PHASE], 0.0f);
    return;
  }
  // Only stance levels 0 to 3 name an idle: 0 the plain one, 1 to 3 anticipation.
  if (player->stanceLevel > 3) return;
  // Levels 1 to 3 share one group: 3 becomes 1, so a move between them does not restart the
  // animation.
  const int level = player->stanceLevel == 0 ? 0 : 1;
  if (PLAYER_getNoBallIdleLevel(player) == level) return;
  const int wanted = PLAYER_moveGroups[level == 0 ? MG_KEEPER_NO_BALL : MG_KEEPER_ANTICIPATION];
  // An unresolved group is -1 and must not be handed to the bank.
  if (wanted < 0 || PLAYER_getBodyMoveGroup(player) == wanted) return;
  PLAYER_startMoveGroup(player, wanted, 0.0f);
}

void PLAYER_startWithBallIdle(MatchPlayer* player, bool alert) {
  if (!PlaysSequenceGroup(player)) return;
  if (alert) {
    // Started only when not yet playing, so repeated calls do not restart the blend. Entering and
    // leaving both blend over 4, while the no-ball idles switch with 0.
    if (!PLAYER_isInWithBallIdle(player) && PLAYER_moveGroups[MG_KEEPER_WITH_BALL] >= 0)
      PLAYER_startMoveGroup(player, PLAYER_moveGroups[MG_KEEPER_WITH_BALL], kWithBallBlend);
  } else if (PLAYER_isInWithBallIdle(player)) {
    PLAYER_startMoveGroup(player, PLAYER_moveGroups[MG_PHASE], kWithBallBlend);
  }
}
