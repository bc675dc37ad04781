// Task 31: the jostler at the receiver's or carrier's side.
#include "match/players/playerreset.h"
#include "match/players/jostle.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/jostlectrl.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/positioning_access.h"
#include "match/core/teamtactics.h"
#include "match/players/ballcontact.h"
#include "match/players/challenge.h"
#include "match/players/challengeclass.h"
#include "match/players/contacttask.h"
#include "match/players/controller.h"
#include "match/players/difficulty.h"
#include "match/players/goaliegeom.h"
#include "match/players/jostle_internal.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivequery.h"
#include "match/players/stumble.h"
#include "match/players/supportrun.h"
#include "match/players/traptask.h"
#include "platform/math.h"

using Jostler = Animation::Bank::AnimationControllerType13;

namespace {

// Running totals: jostles goes up on each of the three ways into the task, charges when
// JOSTLE_update starts a side task.
JostleCounts g_counts;

constexpr float kBlend = 8.0f;
constexpr float kTouchPointSquared = 2304.0f;  // 48 squared
constexpr float kQuarterTurn = 0.25f;
constexpr float kHurryNear = 48.0f;
constexpr int kHurryCycle = 500;
// Indexed by the marking grade, 0 to 3; JOSTLE_gradeSpeed clamps the grade before the lookup.
constexpr float kGradeSpeeds[4] = {3.0f, 3.2f, 3.33f, 3.5f};
constexpr float kMinimumHold = 2.0f;
constexpr float kHoldBallRange = 480.0f;
constexpr float kPenaltyLineInset = 864.0f;
constexpr float kTacticStep = 0.5f;
constexpr float kHurrySpeed = 5.0f;
constexpr float kPressSpeed = 7.0f;
constexpr float kMinimumSpeed = 1.5f;
constexpr float kChargeMargin = 32.0f;
// The turn limits are fractions of a full turn: this one is 20 degrees, the next 45 and
// kTakeOverTurn 22.5.
constexpr float kFrontTurn = 0.055555556f;
constexpr float kFrontBodyTurn = 0.125f;
constexpr float kTakeOverTurn = 0.0625f;
constexpr float kShoulderGap = 32.0f;
constexpr float kShoulderNear = 16.0f;
constexpr float kShoulderNearHurry = 32.0f;
constexpr int kAttrMarking = 10;
constexpr float kFakeTurn = 1.0f / 12.0f;
constexpr float kFakeFrom = 4.0f, kFakeTo = 8.0f;
constexpr uint32_t kFakeShotFlag = 0x800;

// The press mark: a human of his team holds input channel 10 while the
// close-down order is his.
bool HasPressMark(const MatchPlayer* player) {
  // A player under a controller never carries the mark, since it stands for a human's order to a
  // teammate.
  if (!player->team || player->controller) return false;
  const MatchTeam& t = *player->team;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    const MatchPlayer* m = t.players[i];
    if (m && m->controller && PLAYER_isInputChannel10Held(m)) return true;
  }
  return false;
}

}  // namespace

JostleCounts& JOSTLE_mutableCounts() { return g_counts; }
const JostleCounts& JOSTLE_counts() { return g_counts; }

// A typed view of the player's raw taskScratch bytes. JOSTLE_refresh fills it, so the speeds and
// the decision must be worked out after a refresh.
JostleScratch* JOSTLE_scratch(MatchPlayer* player) { return reinterpret_cast<JostleScratch*>(player->taskScratch); }

namespace jostle {

int32_t Now() { return AI_clock.matchTick; }

float Heading(const float* from, const float* to) { return MATH_headingTo(from, to); }

// Null when he has no body or plays another kind of controller, for instance while an earlier move
// is still finishing. The type check is what makes the static_cast valid.
Jostler* JostleNode(const MatchPlayer* p) {
  Animation::AnimationController* c = p && p->body ? p->body->GetCurrent() : nullptr;
  return c && c->GetType() == Animation::ANIMCTRL_JOSTLE ? static_cast<Jostler*>(c) : nullptr;
}

// The scratch keeps the owner as an index into AI_players; -1 stands for nobody and PlayerAt turns
// it back into null. The pointer must point into that array.
int PlayerIndex(const MatchPlayer* p) { return p ? static_cast<int>(p - AI_players) : -1; }
MatchPlayer* PlayerAt(int32_t i) { return i >= 0 && i < MATCH_PLAYERS ? &AI_players[i] : nullptr; }

bool InOwnDefensiveThird(const MatchPlayer* p) {
  const float z = p->body->GetPosition()[2];
  // A sixth of the full length, measured from the centre line. With a half length of 1800 the
  // limit is 600, and 600 to 1800 is one third of the 3600 long pitch.
  const float third = FIELD_pitch.halfLength * 2.0f / 6.0f;
  return p->team && p->team->attackDir ? z >= third : z < -third;
}

void OwnGoalCentre(const MatchPlayer* p, float* out) {
  out[0] = 0.0f;
  out[1] = 0.0f;
  out[2] = p->team && p->team->attackDir ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
}

bool TeamHasHumans(const MatchPlayer* p) { return p->team && p->team->humanControllers > 0; }

// The blocking fall of the duel stumble routine, with the own-third flag
// (CPU, or a human holding input channel 7) and the fake-shot byte.
bool TryBlockingFall(MatchPlayer* p, bool fakeShot) {
  const bool own = InOwnDefensiveThird(p) && (!p->controller || PLAYER_isInputChannel7Held(p));
  return STUMBLE_tryBlockingFall(p, own ? 1 : 0, fakeShot);
}

// A stumble the stumble module says it can start: its challenge task 33.
bool StartStumble(MatchPlayer* p) {
  if (!STUMBLE_tryStart(p, nullptr, false)) return false;
  // Success is read from the task afterwards, as only a move into TASK_CHALLENGE counts as a
  // started stumble.
  STUMBLE_tryCollision(p);
  return p->task == TASK_CHALLENGE;
}

}  // namespace jostle

using namespace jostle;

void JOSTLE_startTask(MatchPlayer* player) {
  // A player already jostling is left alone, so his scratch is not reset and he is not counted
  // twice.
  if (!player || !player->body || player->task == TASK_JOSTLE) return;
  const ReceiverSchedule& r = CONTACT_receiverSchedule;
  // Only a turn due on this very tick takes the scheduled entry. Otherwise the controller is left
  // to the next JOSTLE_update.
  if (r.turnPending && r.turnTick == Now()) {
    JOSTLE_enterWithTurn(player);
    return;
  }
  ++g_counts.jostles;
  PLAYER_setTask(player, TASK_JOSTLE, 1, 0, 0);
}

void JOSTLE_enterWithTurn(MatchPlayer* player) {
  ++g_counts.jostles;
  // The task must be set before the refresh, which refuses a player whose task is not TASK_JOSTLE.
  // If the refresh fails, the task stays set and the next JOSTLE_update sends him to positioning.
  PLAYER_setTask(player, TASK_JOSTLE, 0, 0, 0);
  if (!JOSTLE_refresh(player)) return;
  JOSTLE_ensureController(player);
  JOSTLE_setSpeeds(player);
  Jostler* c = JostleNode(player);
  // Without a jostle controller yet, because an earlier move is playing out, neither the turn nor
  // the touch is scheduled.
  if (!c) return;
  const ReceiverSchedule& r = CONTACT_receiverSchedule;
  c->ScheduleTurn(0, r.receiverHeading);
  float target[3] = {r.touchTarget[0], r.touchTarget[1], r.touchTarget[2]};
  // The touch is passed as ticks from now: a touchTick of 1200 at match tick 1188 gives 12.
  c->ScheduleTouch(r.touchTick - Now(), target, Heading(player->body->GetPosition(), target));
}

void JOSTLE_notifyTurn(MatchPlayer* player, int ticks) {
  MatchPlayer* receiver = BALL_state.intendedReceiver;
  // Moves only a duelling opponent of the receiver; any other task is left as it is.
  if (!player || player->task != TASK_DUEL || !receiver || receiver->team == player->team) return;
  ++g_counts.jostles;
  PLAYER_setTask(player, TASK_JOSTLE, 0, 0, 0);
  JOSTLE_ensureController(player);
  if (Jostler* c = JostleNode(player)) c->ScheduleTurn(ticks, CONTACT_receiverSchedule.receiverHeading);
}

void DUEL_notifyTurn(MatchPlayer* player, int ticks) {
  MatchPlayer* receiver = BALL_state.intendedReceiver;
  if (!receiver) receiver = player;
  if (!receiver || !receiver->team || !receiver->team->opponent) return;
  const MatchTeam& t = *receiver->team->opponent;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
    if (t.players[i] && t.players[i]->task == TASK_DUEL) JOSTLE_notifyTurn(t.players[i], ticks);
}

// Decides whether the jostle goes on and rewrites the scratch for this tick. The early refusals
// return before the scratch is touched. A ball without an owner does not end the jostle, but one
// owned by his own team does.
bool JOSTLE_refresh(MatchPlayer* player) {
  if (player->task != TASK_JOSTLE) return false;
  MatchPlayer* receiver = BALL_state.intendedReceiver;
  if (!receiver || receiver->team == player->team) return false;
  MatchPlayer* owner = BALL_state.owner;
  if (owner && owner->team == player->team) return false;
  JostleScratch* s = JOSTLE_scratch(player);
  s->receiverReceived = PLAYER_isReceiveFlagSet(receiver) ? 1 : 0;
  s->fakeShot = JOSTLE_isFakedAt(receiver, player) ? 1 : 0;
  s->owner = PlayerIndex(owner);
  bool keep;
  if (player->controller) {
    s->hurry = PLAYER_isInputChannel11Held(player) ? 1 : 0;
    keep = PLAYER_mayChallenge(player);
  } else {
    keep = JOSTLE_shouldPress(player);
  }
  // The link to the owner is set whatever keep says; JOSTLE_exitTask takes it back if it still
  // names this player.
  if (owner) RECEIVE_setJostler(owner, player);
  return keep;
}

bool JOSTLE_shouldPress(MatchPlayer* player) {
  JostleScratch* s = JOSTLE_scratch(player);
  // Both flags are rebuilt from zero on each call. After the holding test sets hurry either way,
  // the later steps can only raise it.
  s->press = s->hurry = 0;
  const int side = player->team ? player->team->side : 0;
  // The return value rests on this team sheet flag alone; the hurry and press flags affect speed,
  // not whether he stays.
  const bool result = TEAMSHEET_hasFlaggedPlayer(side, player->formationSlot);
  // He hurries until he is goal side of his opponent, then eases off.
  if (const Jostler* c = JostleNode(player)) s->hurry = JOSTLE_isHolding(c) ? 0 : 1;
  if (!DIFFICULTY_hasGoodCloseDown(side)) {
    if (PLAYER_getDistanceToBall(player) > kHurryNear) {
      // The close-down redraws fall on multiples of the cycle, so the
      // reference tick drops out of the modulus.
      const int window = DIFFICULTY_getValue(12, side) * kHurryCycle / 100;
      // A value of 40 gives a window of 200, so a side without the good close-down hurries on
      // ticks 0 to 199 of each 500 while farther than 48 units from the ball.
      if (Now() % kHurryCycle < window) s->hurry = 1;
    }
  } else if (JOSTLE_isAtTouchPoint(player)) {
    s->hurry = 1;
  }
  if (result && HasPressMark(player)) s->press = s->hurry = 1;
  return result;
}

bool JOSTLE_isAtTouchPoint(MatchPlayer* player) {
  const Jostler* c = JostleNode(player);
  if (!c) return false;
  const float* aim = c->Target();
  const float dx = aim[0] - player->body->GetPosition()[0], dz = aim[2] - player->body->GetPosition()[2];
  if (dx * dx + dz * dz > kTouchPointSquared) return false;
  const MatchPlayer* receiver = BALL_state.intendedReceiver;
  if (!receiver || !receiver->body) return false;
  // Being near the aim is not enough: he must also face within 90 degrees of the receiver's
  // heading.
  return std::fabs(Animation::WrapTurn(player->body->GetHeading() - receiver->body->GetHeading())) <
         kQuarterTurn;
}

bool JOSTLE_isFakedAt(MatchPlayer* receiver, MatchPlayer* jostler) {
  if (!receiver || !jostler || !receiver->body || !jostler->body) return false;
  float goal[3];
  OwnGoalCentre(jostler, goal);
  const float* at = receiver->body->GetPosition();
  const float toGoal = Heading(at, goal);
  const float toBall = Heading(at, BALL_state.position);
  const float toJostler = Heading(at, jostler->body->GetPosition());
  // All three pairs are tested because two headings can each lie near the goal line of sight but
  // on opposite sides of it. With the goal at 0, the ball at 0.07 and the jostler at -0.07, the
  // first two tests pass and the third fails at 0.14.
  if (std::fabs(Animation::WrapTurn(toGoal - toBall)) > kFakeTurn ||
      std::fabs(Animation::WrapTurn(toGoal - toJostler)) > kFakeTurn ||
      std::fabs(Animation::WrapTurn(toBall - toJostler)) > kFakeTurn)
    return false;
  // The fake shot plays on the bank's node.
  const Animation::AnimationController* c = receiver->body->GetCurrent();
  if (!Animation::IsClipNode(c)) return false;
  const Animation::Bank::Sequence* played = c->GetSequence();
  // The fake only works on him in a short stretch of the clip, from time 4 to 8 inclusive.
  if (!played || c->GetTime() < kFakeFrom || c->GetTime() > kFakeTo) return false;
  return std::strcmp(played->name, "FAKESHOT_FWD") == 0 || (played->flags & kFakeShotFlag);
}

// Works out two speeds: a for the approach and h for the side movement. Order matters, as the
// difficulty scale comes first, then the tactic, then the hurry and press overrides, and last the
// floor.
void JOSTLE_setSpeeds(MatchPlayer* player) {
  Jostler* c = JostleNode(player);
  if (!c) return;
  const JostleScratch* s = JOSTLE_scratch(player);
  float v = JOSTLE_gradeSpeed(player);
  float h = v;
  const int side = player->team ? player->team->side : 0;
  // Only a team without human controllers is scaled by difficulty. A grade speed of 3.33 at a
  // value of 50 becomes 1.665.
  if (!TeamHasHumans(player)) {
    const float scale = static_cast<float>(DIFFICULTY_getValue(10, side)) / 100.0f;
    v *= scale;
    h *= scale;
    const bool nearBall =
        PLAYER_getDistanceToBall(player) <= kHoldBallRange &&
        std::fabs(player->body->GetPosition()[2]) <= FIELD_pitch.halfLength - kPenaltyLineInset;
    // Away from the ball or close to either goal line the side speed is held at 2 or more; the
    // approach speed keeps its scaled value.
    if (!nearBall && h < kMinimumHold) h = kMinimumHold;
  }
  float a = v;
  const bool ownHalf =
      (player->body->GetPosition()[2] >= 0.0f) == (player->team && player->team->attackDir != 0);
  // The defending tactic shifts the approach by half a unit in the opponents' half only, and
  // leaves the side speed alone.
  if (!ownHalf) {
    const int tactic = TEAM_getDefendTactic(side);
    if (tactic == 0) a = v - kTacticStep;
    if (tactic == 2) a = v + kTacticStep;
  }
  if (s->hurry) a = h = kHurrySpeed;
  // Comes after the hurry so that press wins when both are set: 7 instead of 5.
  if (s->press) a = h = kPressSpeed;
  if (!s->hurry && !s->press) {
    // Keeps a scaled and lowered speed from dropping too far: 1.665 less 0.5 is 1.165 and is
    // raised to 1.5.
    if (a < kMinimumSpeed) a = kMinimumSpeed;
    if (h < kMinimumSpeed) h = kMinimumSpeed;
  }
  JOSTLE_setOwnerParameters(c, PlayerAt(s->owner), a, h, s->hurry || s->press);
}

float JOSTLE_gradeSpeed(const MatchPlayer* player) {
  const int grade = PLAYER_getAttributeGrade(player, kAttrMarking);
  return kGradeSpeeds[grade < 0 ? 0 : grade > 3 ? 3 : grade];
}

void JOSTLE_setOwnerParameters(Jostler* c, const MatchPlayer* opponent, float approach, float side, bool sprint) {
  if (!c) return;
  // The pointer may be null when nobody owns the ball; the holding, strike and charge tests then
  // all come out false.
  c->opponent = opponent;
  c->goalSideDistance = JOSTLE_GOAL_SIDE_DISTANCE;
  c->approachSpeed = approach;
  c->sideSpeed = side;
  c->sprint = sprint;
}

bool JOSTLE_isHolding(const Jostler* c) { return c && c->opponent && c->IsRoughlyGoalSide(); }

namespace {

float ApartFromOpponent(const MatchPlayer* player, const Jostler* c) {
  const MatchPlayer* o = c->opponent;
  // The huge distance makes the reach tests fail when there is no opponent body to measure to.
  return o && o->body ? MATH_distanceXZ(player->body->GetPosition(), o->body->GetPosition()) : 1.0e30f;
}

}  // namespace

bool JOSTLE_isReadyToStrike(const MatchPlayer* player) {
  const Jostler* c = JostleNode(player);
  return c && c->IsSettled() && JOSTLE_isHolding(c) && ApartFromOpponent(player, c) <= JOSTLE_REACH_DISTANCE;
}

// Looser than the strike test: he need not be goal side, and the gap may be 32 units wider.
bool JOSTLE_isReadyToCharge(const MatchPlayer* player) {
  const Jostler* c = JostleNode(player);
  return c && c->IsSettled() && c->opponent && ApartFromOpponent(player, c) <= JOSTLE_REACH_DISTANCE + kChargeMargin;
}

bool JOSTLE_isBlocking(const MatchPlayer* player, bool holding) {
  // The controller's own test: it blocks only an opponent who has all but
  // stopped (its "opponent still" reading), not one running past him.
  const Jostler* c = JostleNode(player);
  // JOSTLE_decide passes the hurry-or-press state as holding, not the result of JOSTLE_isHolding.
  return holding && c && c->IsBetweenOpponentAndBall();
}

void JOSTLE_chainChooser(void* context) {
  MatchPlayer* player = static_cast<MatchPlayer*>(context);
  // The task is checked again because this also runs as an end callback, when he may have moved on
  // to something else. A duelling player is accepted as well.
  if (!player || (player->task != TASK_JOSTLE && player->task != TASK_DUEL) || !player->body) return;
  PlayerBody* b = player->body;
  Jostler* c = Jostler::Make(player, Animation::WrapTurn(b->GetTargetHeading() - b->GetHeading()), b->speed, b->phase,
                             nullptr);
  // If no controller could be made, the body keeps the one it has.
  if (c) b->SetController(c, b->GetHeading(), kBlend);
}

void JOSTLE_ensureController(MatchPlayer* player) {
  if (JostleNode(player)) return;
  if (player->body->StillPlaysThrough()) {
    // A move on the bank's node plays out first: its end plays the
    // jostle controller.
    player->body->SetEndCallback(JOSTLE_chainChooser, player);
    // Step 1 marks the wait for the earlier move. The timer restarts only on entering the wait, so
    // repeated calls leave it running.
    if (player->taskStep != 1) {
      player->taskStep = 1;
      player->taskTimer = 0;
    }
    return;
  }
  JOSTLE_chainChooser(player);
  player->taskStep = 0;
  player->taskTimer = 0;
}

// Picks this tick's action without starting it: 0 nothing, 1 challenge, 2 shoulder charge, 3 take
// over the ball. The shoulder is tested first, so it wins over a challenge that would also be
// possible.
int JOSTLE_decide(MatchPlayer* player, MatchPlayer* owner) {
  MatchPlayer* receiver = BALL_state.intendedReceiver;
  const JostleScratch* s = JOSTLE_scratch(player);
  const bool blocking = JOSTLE_isBlocking(player, s->hurry || s->press);
  const bool challenge = receiver && (CONTACT_getChallengeOutcome(player, receiver, 0, blocking ? 1 : 0) == 0 ||
                                      CPU_shouldChallenge(player, receiver, true));
  const float* at = player->body->GetPosition();
  bool front = false;
  if (owner && owner->body) {
    const float mine = PLAYER_getDistanceToBall(player), his = PLAYER_getDistanceToBall(owner);
    // On purpose the plain difference of the two headings, not wrapped.
    const float toBall = Heading(at, BALL_state.position);
    // In front means nearer the ball than its owner, facing it within 20 degrees, and turned at
    // most about 45 degrees from the owner's heading.
    front = his > mine && std::fabs(player->body->GetHeading() - toBall) < kFrontTurn &&
            std::fabs(Animation::WrapTurn(player->body->GetHeading() - owner->body->GetHeading())) <
                kFrontBodyTurn;
    if (!RECEIVE_isInTurn(owner) && !PLAYER_isReceiveFlagSet(owner) &&
        JOSTLE_canShoulder(player, owner, false, 0.0f)) {
      const float toMe = Heading(owner->body->GetPosition(), at);
      // Chooses the owner's side on which the jostler stands. With the owner heading 0.5 and the
      // jostler seen at 0.3, the difference is -0.2, so the shoulder point lies on the negative
      // side.
      const float sideTurn = Animation::WrapTurn(toMe - owner->body->GetHeading()) < 0.0f
                                 ? -JOSTLE_SHOULDER_TURN
                                 : JOSTLE_SHOULDER_TURN;
      float point[3];
      Animation::PointAtDistance(owner->body->GetPosition(), kShoulderGap,
                                 Animation::WrapTurn(owner->body->GetHeading() + sideTurn), point);
      // He must already be next to that shoulder point: under 16 units, or under 32 when hurrying.
      if (MATH_distanceXZ(point, at) < (s->hurry ? kShoulderNearHurry : kShoulderNear)) return 2;
    }
  }
  if (challenge) {
    // A CPU player challenges at once; a human must hold input channel 7 or be close to the ball.
    if (!player->controller) return 1;
    if (PLAYER_isInputChannel7Held(player) || PLAYER_getDistanceToBall(player) < JOSTLE_HUMAN_CHALLENGE_DISTANCE)
      return 1;
  }
  const ReceiverSchedule& r = CONTACT_receiverSchedule;
  // He takes over only if the receiver's planned turn barely departs from the touch, by less than
  // 22.5 degrees.
  if (front && std::fabs(Animation::WrapTurn(r.receiverHeading - r.touchHeading)) < kTakeOverTurn) return 3;
  return 0;
}

void JOSTLE_update(MatchPlayer* player) {
  // Must come first: it validates the jostle and fills the scratch that the speeds and
  // JOSTLE_decide read. On failure nothing more may run, because the task has changed.
  if (!JOSTLE_refresh(player)) {
    PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
    return;
  }
  JOSTLE_ensureController(player);
  JOSTLE_setSpeeds(player);
  if (player->taskStep > 1) return;
  const JostleScratch* s = JOSTLE_scratch(player);
  MatchPlayer* owner = PlayerAt(s->owner);
  switch (JOSTLE_decide(player, owner)) {
    case 0:
      if (s->receiverReceived || s->fakeShot) TryBlockingFall(player, s->fakeShot != 0);
      break;
    case 1:
      // The stumble is a fallback, tried only when the contact does not start.
      if (owner && JOSTLE_isReadyToStrike(player) && !CONTACT_tryStart(player, owner, 0)) StartStumble(player);
      break;
    case 2:
      if (owner && JOSTLE_isReadyToCharge(player)) {
        ++g_counts.charges;
        JOSTLE_startSideTask(player, owner);
      }
      break;
    case 3:
      // Skipped while a teammate is already receiving, so that two players of one side do not go
      // for the same ball.
      if (player->team && !TEAM_findReceivingPlayer(player->team->side)) TRAP_chooseStandAnimation(player, 0);
      break;
  }
}

void JOSTLE_exitTask(MatchPlayer* player) {
  JOSTLE_releaseController(player);
  MatchPlayer* owner = PlayerAt(JOSTLE_scratch(player)->owner);
  // Clears the link only if it still names this player; another jostler may have replaced him in
  // the meantime.
  if (owner && owner->jostler == player) RECEIVE_setJostler(owner, nullptr);
}

void JOSTLE_releaseController(MatchPlayer* player) {
  Jostler* c = JostleNode(player);
  if (!c) return;
  PlayerBody* b = player->body;
  // What the jostle leaves playing goes on as it stands; when that is only
  // the controller's own cross-fade, the run takes over from the body.
  Animation::AnimationController* next = nullptr;
  c->ReleaseMovement(&next);
  const int type = next ? next->GetType() : 0;
  // A clip left over from the jostle continues without a blend, while a fresh run is blended in
  // from the current pose.
  if (type == Animation::ANIMCTRL_PLAYSEQUENCE || type == Animation::ANIMCTRL_SEQUENCENODE)
    b->SetController(next, b->GetHeading(), 0.0f);
  else
    b->SetController(PLAYER_makeMoveGroupNamed(PLAYER_MOVEGROUP_NAMES[MG_PHASE], 0.0f, b->speed, b->phase),
                     b->GetHeading(), kBlend);
  // ReleaseMovement hands next out through the pointer, so it is released only after SetController
  // has used it.
  Animation::Release(next);
}
