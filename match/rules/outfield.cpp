/*
 * Runs an outfield player's tick for four tasks: facing the ball, waiting at a dead ball, an
 * ordered run, and general positioning. Each function reads the match state and sends the body a
 * target, a speed and a facing, or hands the player on to another task: facing leads to the
 * dead-ball wait, and the wait and a finished run lead to positioning. Runs keep their kind,
 * target and timers in the player's positioning words, so what one tick stores is what the next
 * one starts from. Human players mostly follow their stick, CPU players their formation place or
 * the team positioning.
 */
#include "match/rules/outfield.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/aiaccess.h"
#include "match/core/ballstate.h"
#include "match/core/cpusupport.h"
#include "match/core/field.h"
#include "match/core/formation.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/offball.h"
#include "match/core/positioning.h"
#include "match/core/positioning_access.h"
#include "match/core/tacticalfoul.h"
#include "match/core/teamquery.h"
#include "match/players/ballcontact.h"
#include "match/players/controller.h"
#include "match/players/jostle.h"
#include "match/players/onetwo.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"
#include "match/players/sniper.h"
#include "match/players/supportrun.h"
#include "match/rules/idlemoves.h"
#include "platform/settings.h"

namespace {

constexpr int kFaceTicks = 50;
constexpr int kClearGiveUpTicks = 750;
constexpr float kStandBlend = 8.0f;
constexpr float kPhaseBlend = 8.0f;
constexpr float kFreeKickRing = 480.0f;
constexpr float kFreeKickPlace = 528.0f;
constexpr float kHalfwayRange = 1440.0f;
constexpr float kDefaultFollow = 0.4f;
constexpr int kTransitionController = 9;

// A bit mask tested against side + 1: 1 freezes side 0, 2 freezes side 1 and 3 freezes both.
int g_stupidTeam = 0;

bool Human(const MatchPlayer* p) { return p->controller != nullptr; }
const float* Pos(const MatchPlayer* p) { return p->body->GetPosition(); }
int State() { return AI_state.gameState; }
bool Placing() { return (AI_state.flags & MATCHF_RULES_WIDE) != 0; }
bool RestartSetUp() { return (AI_state.flags & MATCHF_RULES_RESTART) != 0; }
bool RestartingTeam(const MatchPlayer* p) { return p->team && p->team->side == AI_state.restartTeam; }

void Copy3(float* out, const float* in) { std::memcpy(out, in, 3 * sizeof(float)); }

// His formation place: the team positioning's target of his slot.
void FormationPlace(const MatchPlayer* p, float* out) {
  // A slot outside the table falls back to slot 0, so a player without a valid slot still gets a
  // target and nothing is read past the array.
  const int slot = p->formationSlot >= 0 && p->formationSlot < FORMATION_SLOTS ? p->formationSlot : 0;
  const MathVec3& t = TEAM_targets[p->team->side & 1].slot[slot];
  out[0] = t.x, out[1] = 0.0f, out[2] = t.z;
}

// Only x and z are written back; the point keeps its y.
void ClampToPitch(float* point) {
  MathVec3 v{point[0], point[1], point[2]};
  FIELD_clampToPitch(&v);
  point[0] = v.x, point[2] = v.z;
}

// The formation place kept onside and on the pitch.
void OnsidePlace(const MatchPlayer* p, float* out) {
  float place[3];
  FormationPlace(p, place);
  PLAYER_keepTargetOnside(p, place, out);
  ClampToPitch(out);
}

void Face(MatchPlayer* p, const float* point) { p->body->SetFacingRequest(PLAYER_getHeadingTo(p, point)); }
void FaceBall(MatchPlayer* p) { Face(p, BALL_state.position); }

// The body goes to the point at the speed (capped by his maximum); a speed
// of 0 stands him, as the body reads a requested 0 as its maximum.
void Go(MatchPlayer* p, const float* point, float speed) {
  if (speed <= 0.0f) {
    p->body->StopMovement();
    return;
  }
  PLAYER_moveTo(p, point);
  PLAYER_setTargetSpeed(p, speed);
}

void WalkToStick(MatchPlayer* p) {
  float target[3];
  PLAYER_getStickTargetPoint(p, target);
  PLAYER_moveTo(p, target);
}

float Planar(const float* a, const float* b) { return MATH_distanceXZ(a, b); }

// The owner must also be the holder and be in one of these three tasks. A ball merely at his feet
// does not count.
bool KeeperHasBall() {
  const MatchPlayer* owner = BALL_state.owner;
  if (!owner || BALL_state.holder != owner) return false;
  return owner->task == 16 || owner->task == 17 || owner->task == 20;
}

bool OwnerDistributing() {
  const MatchPlayer* owner = BALL_state.owner;
  return owner && owner->task == 22;
}

// ---- run order words ----------------------------------------------------------
int RunKind(const MatchPlayer* p) { return p->positioning[POSWORD_RUN_KIND]; }
void SetRunKind(MatchPlayer* p, int kind) { p->positioning[POSWORD_RUN_KIND] = kind; }
void RunTarget(const MatchPlayer* p, float* out) { PLAYER_getRunOrderTarget(p, out); }
// The positioning words are integers, so the three floats are stored as raw bytes in three
// consecutive words.
void SetRunTarget(MatchPlayer* p, const float* t) { std::memcpy(&p->positioning[POSWORD_RUN_TARGET], t, 12); }

// A target whose x lies within 288 of the ball's, for a player within 288 of
// the ball, steps 384 off the ball's x toward the middle.
void KeepOffBallLine(const MatchPlayer* p, float* target) {
  const float* ball = BALL_state.position;
  // With the ball at x = 100 a target at x = 200 moves to -284. A ball at x = 0 counts as the
  // positive side, giving -384.
  if (Planar(Pos(p), ball) < 288.0f && std::fabs(target[0] - ball[0]) < 288.0f)
    target[0] = ball[0] - 384.0f * (ball[0] >= 0.0f ? 1.0f : -1.0f);
}

// The farther the target, the gentler the follow rate: 0.05 at 2000 units, 0.1 at 1000 and 0.4 at
// 960 or less.
float Follow(float distance) { return distance > 1920.0f ? 0.05f : distance > 960.0f ? 0.1f : 0.4f; }

}  // namespace

void OUTFIELD_bindSettings() {
  // The default is written only when the key is absent, so a value already configured is kept.
  if (!Settings_HasKey("STUPID_TEAM")) Settings_SetInt("STUPID_TEAM", 0);
  Settings_BindInt("STUPID_TEAM", &g_stupidTeam);
}

// ---- task 1 -------------------------------------------------------------------
void OUTFIELD_faceBall(MatchPlayer* player) {
  FaceBall(player);
  const int s = State();
  // In these three states even a human player's stick does not walk him; he only turns to the
  // ball.
  if (Human(player) && s != GAMESTATE_PENALTY && s != GAMESTATE_SHOOTOUT && s != GAMESTATE_FOULPOSITIONING)
    WalkToStick(player);
  if (player->taskTimer >= kFaceTicks) PLAYER_setTask(player, TASK_DEADBALL, 1, 0, 0);
}

// ---- task 0 -------------------------------------------------------------------
void OUTFIELD_waitDeadBall(MatchPlayer* player) {
  PlayerBody* body = player->body;
  const int s = State();
  // A frozen side is given its own position as target and a standing clip, and returns before any
  // task change, so it stays in this task.
  if (g_stupidTeam & (player->team->side + 1)) {
    body->SetTargetPosition(body->GetPosition(), 1);
    body->StopMovement();
    if (Animation::AnimationController* stand =
            Animation::ClipNode(Animation::SequenceBank::FindByName("M_STAND"), 1.0f))
      body->SetController(stand, body->GetHeading(), kStandBlend);
    return;
  }
  float place[3];
  // This test comes before the human one, so in this state human players are also sent to their
  // formation place and not to the stick's target.
  if (s == GAMESTATE_GOALKEEPER) {
    FormationPlace(player, place);
    PLAYER_moveToPosition(player, place);
  } else if (Human(player) && s != GAMESTATE_PENALTY && s != GAMESTATE_SHOOTOUT && s != GAMESTATE_FOULPOSITIONING) {
    WalkToStick(player);
  }
  if (s == GAMESTATE_INPLAY) {
    PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
    return;
  }
  if (Placing()) {
    PLAYER_setTask(player, TASK_POSITIONING, 1, 0, 0);
    return;
  }
  // A human leaves the wait at a throw-in or set play; in other dead-ball states he stays here
  // under his stick. Everything below is for CPU players.
  if (Human(player)) {
    if (s == GAMESTATE_THROWIN || s == GAMESTATE_SETPLAY) PLAYER_setTask(player, TASK_POSITIONING, 1, 0, 0);
    return;
  }
  OnsidePlace(player, place);
  PLAYER_moveToPosition(player, place);
  // Before a kick-off a CPU player still walking to his row carries the
  // set-play flag, which the kick-off taker waits for.
  if (s == GAMESTATE_KICKOFF) player->setPlayFlag = Planar(Pos(player), place) > 16.0f;
}

// ---- task 2 -------------------------------------------------------------------
float OUTFIELD_runOffsideMargin(const MatchPlayer* player, int runKind) {
  float m = static_cast<float>(PLAYER_getAttribute(player, 3, false)) * 0.96f + 24.0f;
  m = m < 24.0f ? 24.0f : m > 120.0f ? 120.0f : m;
  m *= 0.5f;
  return runKind == 3 ? m * 0.5f : m;
}

// Any one of these tests ends the run. It changes nothing, so OUTFIELD_orderedRun can ask first
// and do the clean-up itself.
bool OUTFIELD_shouldEndRun(MatchPlayer* player, float offsideLine) {
  const MatchPlayer* owner = BALL_getOwnerOrTaker();
  const MatchPlayer* receiver = BALL_getIntendedReceiver();
  const MatchTeam* team = player->team;
  if (State() != GAMESTATE_INPLAY || player->positionIndex == 0 || Human(player)) return true;
  if (owner && owner->positionIndex == 0) return true;
  if ((owner && owner->team != team) || (receiver && receiver->team != team)) return true;
  // With the ball loose, the team's focus player and the last man to play it give up their runs.
  if (!BALL_getOwner() && (team->focusPlayer == player || BALL_getLastPlayer() == player)) return true;
  float target[3];
  RunTarget(player, target);
  if (Planar(Pos(player), target) < 32.0f) return true;
  const int kind = RunKind(player);
  const bool steerable = kind == 1 || kind == 2;
  // Runs of kind 1 and 2 get 50 ticks to move out of the owner's way, other kinds only 6.
  if ((steerable ? player->taskTimer >= 51 : player->taskTimer > 6) && BALL_getOwner() &&
      TEAM_isInOwnersWay(player))
    return true;
  if (BALL_getOwner() && team->focusPlayer != player) {
    const float sign = team->attackDir == 0 ? 1.0f : -1.0f;
    // The line is compared by size, and the sign test limits it to the attacked half. With a line
    // at 2000 and a margin of 36, a player attacking +z is stopped at z = 2040 but not at 2030.
    const float line = std::fabs(offsideLine) + OUTFIELD_runOffsideMargin(player, kind);
    const float z = Pos(player)[2];
    if (std::fabs(z) > line && z * sign > 0.0f) return true;
  }
  if (!FIELD_isInsideWithMargin(Pos(player), 100.0f)) return true;
  // Close to a goal line and in front of the goal there is no room left to run into.
  return std::fabs(Pos(player)[2]) > FIELD_pitch.halfLength - 336.0f && std::fabs(Pos(player)[0]) < 288.0f;
}

// Slows a runner who is within 48 of the offside line so that he waits there facing the ball. The
// run-length word is his budget of such ticks: each one takes 1 off, and at 0 he runs on at the
// caller's speed.
void OUTFIELD_holdOffsideLine(MatchPlayer* player, float offsideLine, float* target, float* speed) {
  int32_t& checks = player->positioning[POSWORD_RUN_LENGTH];
  if (std::fabs(Pos(player)[2] - offsideLine) >= 48.0f || checks <= 0) return;
  FaceBall(player);
  // The target is the caller's array, and OUTFIELD_orderedRun stores it back in the run order, so
  // this shift carries over to later ticks.
  if (Planar(Pos(player), target) < 64.0f) target[0] -= 64.0f;
  *speed = 1.5f;
  --checks;
}

// Kind 1 is a run steered by the ball owner, kind 2 the same run once released, and any other kind
// a run to a set point that respects the offside line. The adjusted target is saved at the end, so
// changes build up from tick to tick.
void OUTFIELD_orderedRun(MatchPlayer* player) {
  PlayerBody* body = player->body;
  float line = 0.0f;
  TEAM_getOffsideLine(player->team->side, &line);
  if (OUTFIELD_shouldEndRun(player, line)) {
    // The words are reset before the task changes, so positioning does not find an active run, and
    // the kind goes back to 3.
    player->positioning[POSWORD_RUN_ACTIVE] = 0;
    player->positioning[POSWORD_SUPPORT_RUN] = 0;
    SetRunKind(player, 3);
    PLAYER_setTask(player, TASK_POSITIONING, 1, 0, 0);
    return;
  }
  float target[3];
  RunTarget(player, target);
  float speed = body->topSpeed;
  float follow = kDefaultFollow;
  const int kind = RunKind(player);
  const int32_t now = AI_clock.matchTick;
  // For a steered run this word holds the tick of the last stick reading, which serves both time
  // tests below.
  int32_t& steered = player->positioning[POSWORD_RUN_START];
  MatchPlayer* owner = BALL_getOwner();
  if (kind == 1) {
    // The heading is taken first because target is overwritten below with a point measured from
    // the player.
    const float toTarget = PLAYER_getHeadingTo(player, target);
    if (!owner || !PLAYER_isInputChannel10Held(owner)) {
      // If the input is let go within 20 ticks of the last steering, the run is stretched to 1920
      // units ahead on the same heading. Later than that it keeps its current target. Either way
      // it is kind 2 from the next tick.
      if (now - steered < 20) {
        Animation::PointAtDistance(Pos(player), 1920.0f, toTarget, target);
        speed = body->topSpeed;
      }
      SetRunKind(player, 2);
    } else {
      // While the input is held, the target is moved to 480 units ahead each tick, so he does not
      // catch up with it and end the run.
      Animation::PointAtDistance(Pos(player), 480.0f, toTarget, target);
      float heading = 0.0f, magnitude = 0.0f;
      // A human owner's stick is read again only after 8 ticks have passed, which limits how often
      // the run can change direction.
      if (Human(owner) && CONTROLLER_readStick(owner->controller, &heading, &magnitude) && now - steered > 7) {
        steered = now;
        Animation::PointAtDistance(Pos(player), 480.0f, heading, target);
        if (magnitude > 0.8f) magnitude = 1.0f;
        // The stick scales the speed from 3 up to his maximum, and above 0.8 it counts as full.
        // With a maximum of 11, a push of 0.5 gives 8 * 0.5 + 3 = 7.
        speed = (body->topSpeed - 3.0f) * magnitude + 3.0f;
      }
    }
    if (Planar(Pos(player), target) < 144.0f || body->speed < 7.0f)
      FaceBall(player);
    else
      Face(player, target);
  } else if (kind == 2) {
    KeepOffBallLine(player, target);
    if (Planar(Pos(player), target) < 144.0f) FaceBall(player);
  } else {
    const float limit = FIELD_pitch.halfLength - 288.0f;
    // Keeps the target at least 288 units short of either goal line.
    target[2] = target[2] > limit ? limit : target[2] < -limit ? -limit : target[2];
    KeepOffBallLine(player, target);
    speed = body->topSpeed;
    // This has to follow the top-speed line above, since it may lower the speed to 1.5, and
    // precede the distance below, since it may move the target.
    OUTFIELD_holdOffsideLine(player, line, target, &speed);
    const float d = Planar(Pos(player), target);
    if (d < 384.0f) FaceBall(player);
    follow = Follow(d);
  }
  ClampToPitch(target);
  SetRunTarget(player, target);
  Go(player, target, speed < body->topSpeed ? speed : body->topSpeed);
  body->acceleration = follow;
}

// ---- task 3 -------------------------------------------------------------------
bool OUTFIELD_clearRestartArea(MatchPlayer* player, float* target) {
  uint8_t& clearing = player->taskScratch[0];
  clearing = 1;
  const float* spot = AI_state.restartBall;
  bool mustMove = false;
  switch (State()) {
    case GAMESTATE_KICKOFF: {
      // The side attacking +z has its opponents' half at positive z. The test for 0 is needed
      // because a player exactly on the halfway line would otherwise count as in the wrong half
      // for the side attacking -z.
      const bool inOpponentsHalf = (Pos(player)[2] > 0.0f) == (player->team->attackDir == 0) && Pos(player)[2] != 0.0f;
      mustMove = inOpponentsHalf || (RestartSetUp() && !PLAYER_isClearOfRestart(player));
      break;
    }
    case GAMESTATE_THROWIN:
    case GAMESTATE_SETPLAY:
    case GAMESTATE_FREEKICK:
      mustMove = !RestartingTeam(player) && RestartSetUp() && !PLAYER_isClearOfRestart(player);
      break;
    case GAMESTATE_GOALKEEPER:
    case GAMESTATE_PENALTY:
    case GAMESTATE_SHOOTOUT: {
      const MathVec3 at{Pos(player)[0], 0.0f, Pos(player)[2]};
      // Applies to both teams. The penalty-area test does not say which end, so the signs of z are
      // compared to pick the area at the spot's end.
      mustMove = (Pos(player)[2] >= 0.0f) == (spot[2] >= 0.0f) && FIELD_isInPenaltyArea(at);
      break;
    }
    default:
      break;
  }
  if (!mustMove) {
    // Resetting the timer here makes the 750-tick limit count only time spent needing to clear.
    player->taskTimer = 0;
    clearing = 0;
    return true;
  }
  // After 750 ticks he stops trying and true is returned, so a player who cannot get clear does
  // not stay in this branch for good.
  if (player->taskTimer > kClearGiveUpTicks) clearing = 0;
  if (!clearing) return true;
  OnsidePlace(player, target);
  PLAYER_moveToPosition(player, target);
  return false;
}

// Bends a human's stick target to the rules of the restart. During kick-off placing, the stick is
// ignored and his formation place used.
void OUTFIELD_limitDeadBallTarget(MatchPlayer* player, float* target) {
  const int s = State();
  if (s == GAMESTATE_KICKOFF && Placing()) {
    OnsidePlace(player, target);
  } else if (s == GAMESTATE_FREEKICK || s == GAMESTATE_GOALKEEPER) {
    float kept[3];
    PLAYER_keepTargetOnside(player, target, kept);
    Copy3(target, kept);
  }
  if (s == GAMESTATE_KICKOFF) {
    if (player->team->attackDir == 0)
      target[2] = target[2] > -32.0f ? -32.0f : target[2];
    else
      target[2] = target[2] < 32.0f ? 32.0f : target[2];
    FaceBall(player);
  }
}

namespace {

// Step 2: a body playing a sequence that is no idle move group (or a
// transition) goes back to the running cycle; so does one held in a
// stand, a sign or a settle (a clip node that the match asks for no
// follow-up).
void KeepLocomotion(MatchPlayer* p) {
  // Without a running group to go back to, the current animation is left alone.
  if (PLAYER_moveGroups[MG_PHASE] < 0) return;
  const Animation::AnimationController* c = p->body->GetCurrent();
  if (!c) return;
  const bool held = Animation::IsClipNode(c);
  const bool foreign =
      c->GetType() == Animation::ANIMCTRL_PLAYSEQUENCE && !PLAYER_isIdleMoveGroup(PLAYER_getBodyMoveGroup(p));
  if (held || foreign || c->GetType() == kTransitionController)
    PLAYER_startMoveGroup(p, PLAYER_moveGroups[MG_PHASE], kPhaseBlend);
}

// Steps 3 and 4: the restarts that put players in place at once.
void PlaceForRestart(MatchPlayer* p) {
  PlayerBody* body = p->body;
  const int s = State();
  if (s == GAMESTATE_FREEKICK && !RestartingTeam(p)) {
    const float* spot = AI_state.restartBall;
    const float dx = Pos(p)[0] - spot[0], dz = Pos(p)[2] - spot[2];
    // The cheap approximate distance decides who is too close, and the exact length gives the
    // direction. A player 300 units from the spot along +x is set down 528 along +x, 48 beyond the
    // ring that triggers the move.
    if (AI_approxDistance(dx, dz) < kFreeKickRing) {
      const float length = std::sqrt(dx * dx + dz * dz);
      // Exactly on the spot he steps out along +x.
      const float ux = length > 0.0f ? dx / length : 1.0f, uz = length > 0.0f ? dz / length : 0.0f;
      const float at[3] = {spot[0] + ux * kFreeKickPlace, 0.0f, spot[2] + uz * kFreeKickPlace};
      body->SetPosition(at);
    }
  } else if (s == GAMESTATE_SHOOTOUT && std::fabs(Pos(p)[2]) > kHalfwayRange) {
    // In a shoot-out a player more than 1440 from halfway is put straight on the halfway line at
    // his own x, and his target is set there too so that he does not walk back.
    const float at[3] = {Pos(p)[0], 0.0f, 0.0f};
    body->SetPosition(at);
    PLAYER_moveToPosition(p, at);
  }
}

// Step 8: the team positioning's run. False when he is not the one who
// follows it.
bool FollowPositioning(MatchPlayer* p, bool keeperHasBall) {
  if (State() != GAMESTATE_INPLAY || p->positionIndex == 0) return false;
  if (Human(p) && !CONTROLLER_isStickFollowingAuto(p) && !keeperHasBall && !OwnerDistributing()) return false;
  if (CPU_considerTacticalFoul()) return true;
  const int side = p->team->side, slot = p->formationSlot;
  float target[3], look[3];
  TEAM_getPositioningTarget(side, slot, target);
  FIELD_clampToPitchWithMargin(&target[0], &target[2], 48.0f);
  TEAM_getPositioningLookTarget(side, slot, look);
  float speed = TEAM_getPositioningSpeed(side, slot);
  // Go treats only 0 as standing, so tiny speeds are rounded down to it and he does not creep.
  if (speed < 0.5f) speed = 0.0f;
  p->body->acceleration = TEAM_getPositioningFollowRate(side, slot);
  if (!TEAM_hasPositioningOrder(p)) {
    // Measured from the way he runs, not the way he faces: the look target
    // below turns his facing (to a ball behind him, say) while he runs on
    // to his place, and a facing that far round must not stop the run.
    // Standing, he travels the way he faces, so the turn first still holds.
    const float toTarget = PLAYER_getHeadingTo(p, target);
    const float error = std::fabs(Animation::WrapTurn(toTarget - p->body->GetTargetHeading()));
    // Angles are in turns. At speed 3 or more he turns first beyond 0.125 (45 degrees), from 1.5
    // beyond 0.25 (90 degrees), and below 1.5 he simply sets off. With a target heading of 0.9 and
    // the target at 0.1, the error wraps to 0.2: he turns first at speed 5 but not at 2.
    if ((error > 0.125f && speed >= 3.0f) || (error > 0.25f && speed >= 1.5f)) {
      // Too far round to run off at that speed: he turns to it first.
      p->body->StopMovement();
      p->body->SetFacingRequest(toTarget);
      return true;
    }
  }
  Go(p, target, speed);
  // The facing is asked for separately from the move, so he can run one way while looking another.
  Face(p, look);
  return true;
}

// Step 10 for a human: his stick's walk.
void HumanWalk(MatchPlayer* p) {
  p->body->acceleration = kDefaultFollow;
  float target[3];
  PLAYER_getStickTargetPoint(p, target);
  // Outside open play the restart limits apply before the pitch clamp, unless DEBUG_TEST is set.
  if (State() != GAMESTATE_INPLAY && !Settings_GetInt("DEBUG_TEST")) OUTFIELD_limitDeadBallTarget(p, target);
  ClampToPitch(target);
  // A target exactly at his own place gives no direction to walk, so he stands and watches the
  // ball.
  if (target[0] == Pos(p)[0] && target[2] == Pos(p)[2]) {
    FaceBall(p);
    p->body->StopMovement();
    return;
  }
  PLAYER_moveTo(p, target);
  if (PLAYER_isInputChannel11Held(p)) PLAYER_setTargetSpeed(p, 9.0f);
  Face(p, target);
}

}  // namespace

// Works down a list of priorities, and the first that applies takes the tick: a running one-two, a
// jostle, a sniper run, the team positioning, then clearing the restart area. The animation and
// restart placing come before them all, so they happen even when a later step returns early.
void OUTFIELD_play(MatchPlayer* player) {
  PlayerBody* body = player->body;
  const int s = State();
  const bool keeperHasBall = KeeperHasBall();
  KeepLocomotion(player);
  PlaceForRestart(player);
  if (ONETWO_isRunning(player)) return;
  if (s == GAMESTATE_INPLAY && player->positionIndex != 0) {
    const MatchPlayer* receiver = BALL_getIntendedReceiver();
    const bool flagged = !keeperHasBall && TEAMSHEET_hasFlaggedPlayer(player->team->side, player->formationSlot);
    // Only a human may start a jostle this way, and only when the ball is meant for an opponent.
    const bool challenging =
        Human(player) && PLAYER_mayChallenge(player) && receiver && receiver->team != player->team;
    if (flagged || challenging) {
      JOSTLE_startTask(player);
      return;
    }
  }
  float sniper[3], sniperSpeed = 0.0f;
  if (PASS_getSniperTarget(player, sniper, &sniperSpeed)) {
    PLAYER_moveTo(player, sniper);
    // Close to the point, or still slow, he watches the ball; at pace he looks where he is
    // running.
    if (Planar(Pos(player), sniper) < 96.0f || body->speed < 7.0f)
      FaceBall(player);
    else
      Face(player, sniper);
    PLAYER_setTargetSpeed(player, sniperSpeed);
    body->acceleration = 0.6f;
    return;
  }
  // In open play, what gets past this is the player in position 0 or a human on his own stick; the
  // rest below is mainly for dead balls.
  if (FollowPositioning(player, keeperHasBall)) return;
  float target[3];
  if (Placing() && !OUTFIELD_clearRestartArea(player, target)) {
    PLAYER_setTargetSpeed(player, PLAYER_getArrivalSpeed(player, body->requestedSpeed));
    return;
  }
  const float arrival = PLAYER_getArrivalSpeed(player, body->topSpeed);
  // His arrival speed is capped at his maximum before a target is chosen, so the branches below
  // can still change it.
  PLAYER_setTargetSpeed(player, arrival < body->topSpeed ? arrival : body->topSpeed);
  if (keeperHasBall || (Human(player) && OwnerDistributing())) {
    FormationPlace(player, target);
    PLAYER_moveToPosition(player, target);
  } else if (!Human(player)) {
    // A CPU player keeps his current target; at a foul his body's own.
  } else if (s != GAMESTATE_FOULPOSITIONING && s != GAMESTATE_PENALTY && s != GAMESTATE_SHOOTOUT &&
             s != GAMESTATE_GOALKEEPER && s != GAMESTATE_KICKOFF) {
    HumanWalk(player);
  }
  // In the shoot-out period this comes last, so the onside formation place replaces any target
  // chosen above.
  if (AI_clock.periodType == PERIODTYPE_SHOOTOUT) {
    OnsidePlace(player, target);
    PLAYER_moveToPosition(player, target);
  }
}
