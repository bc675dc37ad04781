#include "match/players/playerreset.h"
#include "match/players/traptask.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/contactctrl.h"
#include "anim/locomotion.h"
#include "anim/facingctrl.h"
#include "anim/heightset.h"
#include "anim/matchbank.h"
#include "anim/runupplay.h"
#include "frontend/gui_simrand.h"
#include "match/core/aiaccess.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/controlswitch.h"
#include "match/core/cpuchoice.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/aerial.h"
#include "match/players/contactanim.h"
#include "match/players/contactgeom.h"
#include "match/players/contactmove.h"
#include "match/players/firsttry.h"
#include "match/players/controller.h"
#include "match/players/goaliestate.h"
#include "match/players/goaliestate.h"
#include "match/players/intercept.h"
#include "anim/interceptrun.h"
#include "match/players/interceptrun.h"
#include "match/players/jostle.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playerquery.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivequery.h"
#include "match/players/receivescratch.h"
#include "match/players/skill.h"
#include "match/players/skill.h"
#include "match/players/tacklestart.h"
#include "match/players/trapchoice.h"
#include "match/players/traptouch.h"
#include "platform/math.h"

namespace {

TrapCounts g_counts;

constexpr uint32_t kPlacedFlag = 0x10;
constexpr int kGameStateStoppage = 8;
constexpr int kGameStateGoal = 13;
constexpr float kLastPlayerFall = 8.0f;  // |vy| below: the last player stands
constexpr float kStandBlend = 4.0f;
constexpr float kMoveGroupBlend = 8.0f;
constexpr float kRunBlend = 6.0f;
constexpr float kFacingTurn = 0.2777778f;  // the retry stands beyond this turn
constexpr int kRetryStandTicks = 20;
constexpr float kChaseSpeed = 9.0f;  // the interception estimate's
constexpr float kInterceptSpeed = 7.0f;
constexpr float kInterceptHeight = 48.0f;
constexpr float kPullUpAhead = 320.0f;
constexpr float kTurnFar = 0.31944445f;  // 115 degrees
constexpr float kTurnNear = 0.125f;
constexpr float kTurnFarDistance = 240.0f;
constexpr float kTurnNearDistance = 96.0f;
constexpr float kStumbleShare = 0.8f;
constexpr float kStumbleSpeed = 1.5f;
constexpr float kContestBlend = 8.0f;
constexpr float kContestPush = 5.0f;
constexpr int kContestLead = 5;
constexpr float kContestGap = 40.0f;
constexpr float kContestStep = 3.0f;
constexpr float kContestDeadBand = 0.1f;
constexpr float kContestHeight = 80.0f;
constexpr float kContestSpeed = 4.0f;
constexpr float kContestReach = 48.0f;
constexpr float kContestTargetNear = 24.0f;
constexpr float kContestReaction = 96.0f;
constexpr float kStandingApproachSpeed = 3.5f;
constexpr float kStandingApproachHeight = 80.0f;
constexpr float kRunAcceleration = 0.4f;
constexpr float kRunTopSpeed = 9.0f;
constexpr float kRunDefaultSpeed = 8.0f;
constexpr float kRunLowBall = 8.0f;
constexpr float kSlowRunSpeed = 5.0f;
// An intercept run whose receiver stands this near its point is over.
constexpr float kRunStood = 32.0f;
constexpr float kSlowRunHeight = 32.0f;
constexpr float kSlowRunRival = 8.0f;
constexpr float kSlowRunOutside = 192.0f;
constexpr float kYieldSpeed = 7.0f;
constexpr int kYieldTicks = 5;
constexpr int kHumanRequestTicks = 3;
constexpr float kHumanRequestTurn = 0.25f;
constexpr float kQuarterTurn = 0.25f;

int32_t Now() { return AI_clock.matchTick; }

void SetStep(MatchPlayer* p, int step) {
  p->taskStep = step;
  p->taskTimer = 0;
}

const Animation::Bank::Sequence* Find(const char* name) { return Animation::SequenceBank::FindByName(name); }

// The trap's follow-up: the reception's run, led by the jog turn after a
// first touch. A category-25 sequence with flag bit 2 does not hand over.
constexpr const char* kFollowUpRun = "RECEIVE_RUN";
constexpr const char* kJogTurn = "D_JOG_TURN_0_3_5_05";
constexpr int kNoHandOverCategory = 25;
constexpr uint32_t kNoHandOverFlag = 0x2;

// The jog turn's member for the body's turn to its target heading (a ball
// at the ground), as the bank's sequence node at its first frame that the
// reception takes its blend and phase from (unreferenced: the caller
// releases it); null when the bank has none or holds it as anything but a
// height set (the shipped bank's is a plain sequence: nothing is chained).
Animation::AnimationController* JogTurn(MatchPlayer* p) {
  const Animation::Bank::Sequence* group = Find(kJogTurn);
  if (!group) return nullptr;
  const PlayerBody* b = p->body;
  float turn = Animation::WrapTurn(b->GetTargetHeading() - b->GetHeading());
  const Animation::Bank::Sequence* jog = Animation::FindSequenceAlternative(group, 0.0f, turn, nullptr);
  return jog ? Animation::ClipNode(jog, 1.0f) : nullptr;
}

bool IsHuman(const MatchPlayer* p) { return p->controller != nullptr; }
bool TeamHasHuman(const MatchPlayer* p) { return p->team && p->team->humanControllers > 0; }

// Ticks until what the body plays (a node played through) reaches its
// end: none past its end, one that never ends a large number.
float TimeLeft(const Animation::AnimationController* c) {
  const float left = c->GetTimeRemaining();
  return left < 0.0f ? 0.0f : left < 1.0e9f ? left : 1.0e9f;
}
// The ball contact controller the body plays a receiving move in (null
// when it plays anything else).
const Animation::Bank::AnimationControllerType5* PlayedContact(const MatchPlayer* p) {
  return dynamic_cast<const Animation::Bank::AnimationControllerType5*>(p->body->GetCurrent());
}

// The body's target point: its move target, else where it stands.
const float* BodyTarget(const MatchPlayer* p) {
  return p->body->hasMoveTarget ? p->body->targetPosition : p->body->GetPosition();
}

// The last kick of kind `kind` is the current one.
bool CurrentKickOfKind(int kind) {
  return CONTACT_kickAnnotation.serial == BALL_state.kickSerial && CONTACT_kickAnnotation.kind == kind;
}

// An intercept run (type 7) onto the ball, no faster than the speed; with
// the pool exhausted the body runs to the point itself.
void PlayRun(MatchPlayer* p, const float* point, float speed) {
  PlayerBody* b = p->body;
  if (Animation::Bank::AnimationControllerType7* run = PLAYER_makeInterceptRun(p, speed)) {
    b->StopMovement();
    b->SetController(run, b->GetHeading(), kRunBlend);
    return;
  }
  b->SetTargetPosition(point, 0);
  b->requestedSpeed = speed;
}

// Ticks the run still needs to its point at the pace it aims at.
float RunTimeLeft(const MatchPlayer* p, const Animation::Bank::AnimationControllerType7* run) {
  const float limit = run->GetSpeedLimit();
  return limit > 0.0f ? MATH_distanceXZ(p->body->GetPosition(), run->GetInterceptPoint()) / limit : 1.0e9f;
}

// Where the player can meet the ball first (the pass code's intercept).
void InterceptPoint(MatchPlayer* p, float* point, float* ticks) {
  float tick = 0.0f;
  PASS_findPlayerIntercept(p, kInterceptSpeed, kInterceptHeight, point, &tick, nullptr, true);
  if (ticks) *ticks = tick;
}

void Stand(MatchPlayer* p) { TRAP_chooseStandAnimation(p, 0); }

// The trap choice, counted when it starts something.
bool Choose(ReceptionScratch* s, MatchPlayer* p) {
  if (!TRAP_chooseTrap(s, p)) return false;
  ++g_counts.started;
  return true;
}

// ---- steps ------------------------------------------------------------------

void StepWaitContact(ReceptionScratch* s, MatchPlayer* p) {
  if (Animation::Bank::AnimationControllerType7* run = PLAYER_interceptRun(p)) {
    if (run->Updates() > 0 && p->body->speed <= 0.0f &&
        MATH_distanceXZ(p->body->GetPosition(), run->GetInterceptPoint()) < kRunStood) {
      // The run is over: the next approach. A player who got there before
      // the ball runs on the spot; he still keeps his touch and his choice
      // going, or he would stand blind under a dropping ball.
      TRAP_onApproachEnd(p);
      if (p->task != TASK_TRAP || p->taskStep != TRAP_STEP_WAIT) return;
      run = PLAYER_interceptRun(p);
      if (!run) return;
    }
    MatchPlayer* rival = p->team ? TEAM_findReceivingPlayer(1 - p->team->side) : nullptr;
    if (rival && RECEIVE_dribble(rival) && JOSTLE_isInFrontOf(p, rival)) {
      // A rival already carrying the ball in his reception stands between
      // him and it: the ball is the rival's, and the run turns into a duel
      // at his side rather than a race into his back.
      BALL_setIntendedReceiver(rival);
      JOSTLE_startSideTask(p, rival);
      return;
    }
    const float* point = run->GetInterceptPoint();
    // The run is toward the ball: it ends where it meets the ball, so the
    // touch comes no earlier than the ball gets there (a high ball is still
    // in the air when his legs arrive).
    float meet[3];
    float meetTicks = 0.0f;
    InterceptPoint(p, meet, &meetTicks);
    const int32_t ticks = TRAP_runTouchTicks(RunTimeLeft(p, run), meetTicks);
    CONTACT_setPendingTouch(p, Now() + ticks, point);
    float speed = PLAYER_getSprintSpeed(p);
    if (!s->sprint && AI_getMaxOfPair() < kSlowRunHeight && !TeamHasHuman(p)) {
      MatchPlayer* last = BALL_getLastPlayer();
      if (last && last->team != p->team && rival && rival->body->speed > kSlowRunRival) {
        int32_t t = 0;
        float rp[3];
        if (PLAYER_getReservedTouch(rival, &t, rp)) {
          const MathVec3 r{rp[0], 0.0f, rp[2]};
          if (FIELD_distanceToBoundary(r) < -kSlowRunOutside) speed = kSlowRunSpeed;
        }
      }
    }
    run->SetSpeedLimit(speed);
    Choose(s, p);
    return;
  }
  // The contact controller's lead-in is its hand-over window: until its
  // contact a requested first-time kick that fits now takes over. A trap
  // meets the ball from further off than a kick (its contact lies more
  // ticks ahead), so the choice starts the trap first on a ball coming at
  // him and the kick is only reached here.
  const Animation::Bank::AnimationControllerType5* contact = PlayedContact(p);
  if (contact && !contact->ContactMade() && s->kickRequested && !s->kickStarted) FIRSTTIME_try(p);
}

void StepStand(ReceptionScratch* s, MatchPlayer* p, bool* again) {
  if (s->facingBall) {
    Stand(p);
    return;
  }
  if (TRAP_yieldToOwnEarlierTouch(p)) return;
  if (Now() < s->standTick) return;
  if (s->approachKind == TRAP_APPROACH_STANDING) {
    SetStep(p, TRAP_STEP_FOOT_TRAP);
  }
  // The stand holds its last frame and gives way once the body is sent
  // somewhere.
  const Animation::Bank::Sequence* stand = Find("TRAP_STAND");
  if (Animation::AnimationController* c = stand ? Animation::ClipNode(stand, 1.0f) : nullptr)
    p->body->SetController(c, p->body->GetHeading(), kStandBlend);
  *again = true;
}

void StepFootTrap(ReceptionScratch* s, MatchPlayer* p) {
  if (s->facingBall) {
    Stand(p);
    return;
  }
  if (TRAP_yieldToOwnEarlierTouch(p)) return;
  if (s->kickRequested && AERIAL_tryRequested(p)) return;
  if (Now() >= s->trapContactTick) {
    if (TRAP_start(p, &TrapAnimationTable[TRAPG_STANDING_GROUND + (s->firstTouchRequested ? 1 : 0)]))
      ++g_counts.started;
  }
}

void StepChase(ReceptionScratch* s, MatchPlayer* p) {
  const int32_t now = Now();
  if (now < s->trapContactTick) return;
  if (Choose(s, p)) return;
  PlayerBody* b = p->body;
  const int32_t k = s->deadlineTick - now;
  float target[3];
  float ticks = static_cast<float>(k);
  bool intercept = k < 1;
  if (!intercept) {
    BALL_predictPosition(k, true, target);
    const float d = MATH_distanceXZ(b->GetPosition(), target);
    if (PLAYER_estimateReachTicks(p, d, PLAYER_getHeadingTo(p, target), kChaseSpeed) > static_cast<float>(k))
      intercept = true;
  }
  if (intercept) InterceptPoint(p, target, &ticks);
  const float toT = PLAYER_getHeadingTo(p, target);
  const float t = Animation::WrapTurn(b->GetTargetHeading() - toT);
  const float d = MATH_distanceXZ(b->GetPosition(), target);
  const float at = std::fabs(t);
  const bool near =
      !(at < 0.125f && d > 32.0f + 96.0f * std::fmin(1.0f, 8.0f * at) + 0.8f * 16.0f * b->speed);
  b->SetTargetPosition(target, 0);

  // A pass played to him to run onto (kind 4): he meets it square to its
  // line, 80 from the ball a tick after its arrival.
  const KickAnnotation& kick = CONTACT_kickAnnotation;
  if (CurrentKickOfKind(4) && kick.receiver == p && BALL_state.bounceCounter == 0) {
    float ball[3];
    const int32_t arrival = kick.arrivalTick - now + 1;
    BALL_predictPosition(arrival > 0 ? arrival : 0, true, ball);
    const float* from = BALL_state.prediction.launchPosition;
    const float line = MATH_atan2rev(ball[0] - from[0], ball[2] - from[2]);
    const float side = Animation::WrapTurn(PLAYER_getHeadingTo(p, ball) - line) < 0.0f ? 1.0f : -1.0f;
    float square[3];
    Animation::PointAtDistance(ball, 80.0f, line + side * 0.25f, square);
    float along = 0.0f, off = 0.0f;
    MATH_projectOntoSegmentXZ(from, square, b->GetPosition(), &along, &off);
    if (along >= 0.0f && along <= 1.0f) {
      const bool far = off >= 240.0f;
      const float* goal = far ? ball : square;
      const float speedNow = BALL_state.horizontalSpeed;
      const float margin = far                ? -2.0f
                           : speedNow > 13.0f ? 5.0f
                           : speedNow > 10.0f ? 0.0f
                           : speedNow > 8.0f  ? -5.0f
                                              : -10.0f;
      const float need = PLAYER_estimateReachTicks(p, MATH_distanceXZ(b->GetPosition(), goal),
                                                   PLAYER_getHeadingTo(p, goal), kChaseSpeed);
      float speed = need <= static_cast<float>(arrival) - margin ? b->topSpeed : 4.0f;
      if (speed > b->topSpeed) speed = b->topSpeed;
      b->SetTargetPosition(goal, 0);
      b->requestedSpeed = speed;
      b->SetFacingRequest(PLAYER_getHeadingTo(p, goal));
      float touch[3];
      BALL_predictPosition(kick.arrivalTick - now + 10 > 0 ? kick.arrivalTick - now + 10 : 0, true, touch);
      CONTACT_setPendingTouch(p, kick.arrivalTick + 10, touch);
      return;
    }
  }
  if (b->speed > 1.0f && near) {
    // Pull up: face the ball and slow to a stop (the body brakes at its
    // acceleration limit without a move target).
    float ahead[3];
    Animation::PointAtDistance(b->GetPosition(), kPullUpAhead, b->GetTargetHeading(), ahead);
    for (int i = 0; i < 3; ++i) b->targetPosition[i] = ahead[i];
    b->StopMovement();
    b->facingRequest = PLAYER_getHeadingToBall(p);
    b->requestedSpeed = 0.0f;
    BODY_clearMoveOffset(p);
    return;
  }
  const float u = std::fabs(Animation::WrapTurn(b->GetHeading() - toT));
  if (b->speed <= 1.0f &&
      ((u > kTurnFar && d > kTurnFarDistance) || (u > kTurnNear && u <= kTurnFar && d > kTurnNearDistance))) {
    // Turn on the spot, then run (the turn-or-run choice of the body).
    b->RequestTopSpeed();
    b->SetTargetPosition(target, b->arrival);
    SetStep(p, TRAP_STEP_WAIT);
    PlayRun(p, target, PLAYER_getSprintSpeed(p));
    return;
  }
  TRAP_chaseFallback(p, static_cast<int>(ticks));
}

void StepRetry(ReceptionScratch* s, MatchPlayer* p) {
  if (Choose(s, p)) return;
  if (TRAP_yieldToOwnEarlierTouch(p)) return;
  const int32_t now = Now();
  const bool turned =
      std::fabs(Animation::WrapTurn(s->runHeading - p->body->GetTargetHeading())) > kFacingTurn;
  if ((s->facingBall && turned && s->trapContactTick - now > kRetryStandTicks) || now >= s->trapContactTick)
    Stand(p);
}

void StepContest(ReceptionScratch* s, MatchPlayer* p) {
  MatchPlayer* rival = s->challenger;
  if (!rival) {
    Stand(p);
    return;
  }
  const float h = PLAYER_getHeadingToPlayer(p, rival);
  if (p->team && p->team->side == 0) {
    const float* a = p->body->GetPosition();
    const float* b = rival->body->GetPosition();
    const float mid[3] = {0.5f * (a[0] + b[0]), 0.0f, 0.5f * (a[2] + b[2])};
    float gap = MATH_distanceXZ(a, b);
    if (std::fabs(gap - kContestGap) > kContestDeadBand)
      gap += gap < kContestGap ? std::fmin(kContestStep, kContestGap - gap)
                               : -std::fmin(kContestStep, gap - kContestGap);
    float pa[3], pb[3];
    Animation::PointAtDistance(mid, -0.5f * gap, h, pa);
    Animation::PointAtDistance(mid, 0.5f * gap, h, pb);
    pa[1] = a[1], pb[1] = b[1];
    p->body->SetPosition(pa);
    rival->body->SetPosition(pb);
    if (Animation::Bank::AnimationControllerType9* c = PLAYER_getContest(p)) c->facing = h;
    if (Animation::Bank::AnimationControllerType9* c = PLAYER_getContest(rival)) c->facing = Animation::WrapTurn(h + 0.5f);
  }
  if (Choose(s, p)) return;
  if (Now() < s->trapContactTick) return;
  // He who turned his back on the other keeps the ball. When both turned
  // away or neither did, the strength roll made when the contest began
  // (the contest-won flag, the rival's is its opposite) decides: taken as
  // "the player updated first loses", the home side, whose players update
  // first in the tick, lost every face-to-face contest that neither trap
  // settled before the contact tick.
  const bool turned = std::fabs(Animation::WrapTurn(p->body->GetHeading() - h)) > kQuarterTurn;
  const bool rivalTurned =
      std::fabs(Animation::WrapTurn(rival->body->GetHeading() - Animation::WrapTurn(h + 0.5f))) >
      kQuarterTurn;
  const bool rivalLoses = turned != rivalTurned ? turned : s->contestWon != 0;
  MatchPlayer* winner = rivalLoses ? p : rival;
  CONTACT_playContestLoserReaction(winner, 0.0f, nullptr, 0, kContestReaction);
  if (p->task == TASK_TRAP) Stand(p);
}

void StepStumble(ReceptionScratch* s, MatchPlayer* p) {
  if (Now() < s->trapContactTick) return;
  const bool stumble = GuiGetSimRand() < kStumbleShare;
  const bool still = p->body->speed < kStumbleSpeed;
  const char* name =
      still ? (stumble ? "0SP_FT_STUMBLE" : "0SP_FT_FALL") : (stumble ? "3SP_FT_STUMBLE" : "3SP_FT_FALL");
  const Animation::Bank::Sequence* seq = Find(name);
  if (seq && seq->AlternativeCount() > 0) {
    const int pick = static_cast<int>(SIMRAND_range(0, seq->AlternativeCount()));
    if (pick > 0) seq = seq->Alternative(pick - 1);
  }
  ++g_counts.stumbles;
  // He goes down by the sequence's own motion and stays down until it has
  // played out: the reception's end settles him for its time left.
  if (seq) Animation::PlayClip(p->body, seq, still ? p->body->GetHeading() : p->body->GetTargetHeading(), 10.0f);
  RECEIVE_end(p, false);
}

}  // namespace

TrapCounts& TRAP_counts() { return g_counts; }

// ---- the task -------------------------------------------------------------------

void TRAP_update(MatchPlayer* player) {
  ReceptionScratch* s = RECEIVE_scratch(player);
  if (!CONTACT_getReceiveState(player)) {
    // The last player collects a low ball; not his own kick on its way to a
    // named teammate (he would end that teammate's reception).
    const MatchPlayer* receiver = BALL_state.intendedReceiver;
    const bool ownPass = BALL_state.lastKicker == player && !BALL_state.owner && receiver && receiver != player;
    if (BALL_getLastPlayer() == player && std::fabs(BALL_state.velocity[1]) < kLastPlayerFall && !ownPass)
      Stand(player);
    else
      RECEIVE_end(player, true);
    return;
  }
  const int state = AI_state.gameState;
  if ((state == kGameStateStoppage || state == kGameStateGoal) && (BALL_state.flags & kPlacedFlag))
    RECEIVE_setWaitTick(player);
  if (s->waitTick != 0 && Now() >= s->waitTick) {
    s->waitTick = 0;
    RECEIVE_end(player, false);
    return;
  }
  if (!RECEIVE_tick(player) || player->task != TASK_TRAP) return;
  if (!s->challenger) TRAP_checkContest(s, player);
  GESTURE_recordTick(player);
  // Step 1 may run the update again at once, once a tick.
  for (int pass = 0; pass < 2 && player->task == TASK_TRAP; ++pass) {
    bool again = false;
    switch (player->taskStep) {
      case TRAP_STEP_WAIT:
        StepWaitContact(s, player);
        break;
      case TRAP_STEP_STAND:
        StepStand(s, player, &again);
        break;
      case TRAP_STEP_FOOT_TRAP:
        StepFootTrap(s, player);
        break;
      case TRAP_STEP_CHASE:
        StepChase(s, player);
        break;
      case TRAP_STEP_RETRY:
        StepRetry(s, player);
        break;
      case TRAP_STEP_CONTEST:
        StepContest(s, player);
        break;
      case TRAP_STEP_STUMBLE:
        StepStumble(s, player);
        break;
      default:
        break;
    }
    if (!again) break;
  }
}

void TRAP_exit(MatchPlayer* player) { RECEIVE_exitTask(player); }

void TRAP_chooseStandAnimation(MatchPlayer* player, int delay) {
  if (!player || !player->body) return;
  ++g_counts.stands;
  // 1. A teammate receiving gives up.
  if (player->team) {
    // (The named receiver of the ball in his reception keeps it: the
    // reception hands a ball over to the team's chaser itself.)
    MatchPlayer* mate = TEAM_findReceivingPlayer(player->team->side);
    const bool named = mate && mate->task == TASK_RECEIVE && BALL_state.intendedReceiver == mate;
    if (mate && mate != player && !named) RECEIVE_end(mate, false);
  }
  // 2. Entered again from the trap, the reception's exit drops his
  // reservation; the ball's named receiver who stands to meet it (his
  // stick, or the CPU's, toward the ball) keeps his touch, or a chaser's
  // touch however late, far off the ball's way, takes the ball from him.
  int32_t keptTick = 0;
  float keptAt[3] = {};
  const bool heldTouch =
      BALL_state.intendedReceiver == player && PLAYER_getReservedTouch(player, &keptTick, keptAt);
  TRAP_enterTask(player);
  ReceptionScratch* s = RECEIVE_scratch(player);
  PlayerBody* b = player->body;
  // 3-4. The stand follows the current animation (a sequence played
  // through on the bank's node), or a move group starts.
  const Animation::AnimationController* played = b->GetPlayed();
  const Animation::Bank::Sequence* playing = b->GetCurrentSequence();
  const bool standing =
      playing && (playing == Find("SHIELD_TRAP_STAND") || playing == Find("SHIELD_TRAP_STAND_2") ||
                  playing == Find("TRAP_STAND") || playing->GetCategory() == 15);
  const int type = played ? played->GetType() : 0;
  if (!standing && (type == Animation::ANIMCTRL_SEQUENCENODE || type == Animation::ANIMCTRL_VARIANT)) {
    s->trapContactTick = Now() + static_cast<int32_t>(TimeLeft(played));
  } else if (!b->GetPlaySequence()) {
    if (Animation::AnimationController* c = PLAYER_makeMoveGroupNamed(
            Animation::LOCOMOTION_RUN_GROUP, Animation::WrapTurn(b->GetTargetHeading() - b->GetHeading()),
            b->speed, b->phase))
      b->SetController(c, b->GetHeading(), kMoveGroupBlend);
  }
  // 5.
  SetStep(player, TRAP_STEP_CHASE);
  s->kickSerial = BALL_state.kickSerial;
  // His body lets the ball he is to collect come to his feet.
  player->touchSerial = BALL_state.kickSerial;
  s->deadlineTick = Now() + delay;
  // The named receiver of a pass reserves his touch at its arrival, as a
  // run to meet it does: else the first chaser to reserve one, however late
  // his touch, is made the ball's receiver and the pass rolls past him.
  if (delay > 0 && BALL_state.intendedReceiver == player && s->touchTick == 0) {
    float at[3];
    BALL_predictPosition(delay, true, at);
    CONTACT_setPendingTouch(player, Now() + delay, at);
  } else if (heldTouch && s->touchTick == 0 && keptTick >= Now()) {
    CONTACT_setPendingTouch(player, keptTick, keptAt);
  }
  CONTROLLER_autoSwitchToReceiver(player);
}

void TRAP_enterTask(MatchPlayer* player) {
  ++g_counts.tasks;
  if (player->task == TASK_RECEIVE) {
    alignas(8) uint8_t keep[TASK_SCRATCH_BYTES];
    std::memcpy(keep, player->taskScratch, sizeof keep);
    PLAYER_setTask(player, TASK_TRAP, 0, 0, 0);
    std::memcpy(player->taskScratch, keep, sizeof keep);
  } else if (player->task == TASK_TRAP) {
    RECEIVE_exitTask(player);
  } else {
    PLAYER_setTask(player, TASK_TRAP, 0, 0, 0);
    RECEIVE_notePassInFlight(player);
  }
  ReceptionScratch* s = RECEIVE_scratch(player);
  s->trapStartTick = Now();
  s->trapContactTick = 0;
  if (!BALL_state.intendedReceiver) BALL_setIntendedReceiver(player);
}

void TRAP_requestFirstTouch(MatchPlayer* player, float heading) {
  if (player->task != TASK_TRAP) return;
  ReceptionScratch* s = RECEIVE_scratch(player);
  if (s->firstTouchDone) return;
  if (IsHuman(player) && s->firstTouchRequested && Now() - s->firstTouchTick < kHumanRequestTicks &&
      AI_distanceToNearestInteger(heading - s->firstTouchHeading) > kHumanRequestTurn)
    return;
  if (!s->firstTouchRequested) ++g_counts.firstTouches;
  s->firstTouchRequested = 1;
  s->firstTouchHeading = heading;
  s->firstTouchTick = Now();
  TRAP_checkChallengeSide(player);
}

float PLAYER_getTaskAnimTime(const MatchPlayer* player) { return RECEIVE_scratch(player)->firstTouchHeading; }

void TRAP_checkChallengeSide(MatchPlayer* player) {
  ReceptionScratch* s = RECEIVE_scratch(player);
  if (!s->firstTouchRequested || !s->challenger || s->sideMarked) return;
  if (PLAYER_classifySideOf(player, s->challenger) == 0) return;
  s->sideMarked = 1;
  RECEIVE_resetChallengerAnimation(s->challenger);
}

bool TRAP_isContactPending(const MatchPlayer* player) {
  return player->task == TASK_TRAP && RECEIVE_scratch(player)->trapRunning;
}

Animation::AnimationController* TRAP_startDeadBallTrap(MatchPlayer* player) {
  TRAP_enterTask(player);
  ReceptionScratch* s = RECEIVE_scratch(player);
  PlayerBody* b = player->body;
  s->kickSerial = BALL_state.kickSerial;
  s->kickRequested = 0;
  bool fallback = false;
  float heading = b->GetHeading();
  if (IsHuman(player)) {
    if (!CONTROLLER_getStickHeading(player->controller, &heading)) {
      heading = b->GetHeading();
      fallback = true;
    }
  } else {
    // The CPU runs on with the ball where it would dribble.
    CPU_getDribbleHeading(player, &heading);
  }
  s->runHeading = heading;
  const ContactAnimation* record = &TrapAnimationTable[TRAPG_STANDING_GROUND];
  const Animation::Bank::Sequence* member =
      record->kind == CONTACT_DIRECTION_GROUP
          ? CONTACT_chooseMemberByDirection(record, Animation::WrapTurn(heading - b->GetHeading()),
                                            b->phase, fallback)
          : record->sequence;
  const Animation::SequenceEvent* contact = member ? member->FindEventType27() : nullptr;
  if (!member || !contact) return nullptr;
  // The body stands so that the contact point meets the ball at the
  // contact tick.
  float ball[3];
  BALL_predictPosition(contact->time, true, ball);
  float at[3];
  const float play = PLAYER_getHeadingToBall(player);
  Animation::PointAtDistance(ball, -static_cast<float>(contact->distance), play + contact->angle, at);
  Animation::AnimationController* c =
      CONTACT_playContactMove(player, member, nullptr, false, b->GetHeading(), member->GetBlend(),
                              static_cast<float>(member->GetDuration()), TRAP_onTrapAnimationEnd);
  if (!c) return nullptr;
  b->SetMoveParameters(at[0] - b->GetPosition()[0], at[2] - b->GetPosition()[2], contact->time, 0);
  s->trapContactTick = Now() + contact->time;
  s->trapRunning = 1;
  CONTACT_setPendingTouch(player, s->trapContactTick, ball);
  SetStep(player, TRAP_STEP_WAIT);
  ++g_counts.deadBall;
  return c;
}

int32_t TRAP_deadBallContactTicks() {
  const Animation::SequenceEvent* contact = TrapAnimationTable[TRAPG_STANDING_GROUND].contactEvent;
  return contact ? contact->time : 0;
}

int32_t TRAP_runTouchTicks(float runTicks, float meetTicks) {
  // Both are truncated as the run's time always was; an interception that
  // found nothing (not a number, or past any prediction) leaves the run's.
  constexpr float kLongest = 1.0e9f;
  const float later = meetTicks > runTicks && meetTicks < kLongest ? meetTicks : runTicks;
  return static_cast<int32_t>(later < kLongest ? later : kLongest);
}

bool TRAP_yieldToOwnEarlierTouch(MatchPlayer* player) {
  if (CurrentKickOfKind(2) && player->body->speed > kYieldSpeed) return false;
  if (!TeamHasHuman(player)) return false;
  MatchPlayer* other = nullptr;
  int32_t tick = 0;
  if (!CONTACT_getPendingTouch(&other, &tick, nullptr) || !other || other == player) return false;
  if (RECEIVE_scratch(player)->touchTick <= tick + kYieldTicks) return false;
  Stand(player);
  return true;
}

// ---- contest -----------------------------------------------------------------------

void TRAP_checkContest(ReceptionScratch* s, MatchPlayer* player) {
  if (s->touchTick == 0 || TRAP_isContactPending(player) || !player->team) return;
  MatchPlayer* rival = TEAM_findReceivingPlayer(1 - player->team->side);
  if (!rival || TRAP_isContactPending(rival)) return;
  ReceptionScratch* r = RECEIVE_scratch(rival);
  if (r->received) return;
  if (player->body->speed > kContestSpeed && rival->body->speed > kContestSpeed) return;
  if (AI_getMaxOfPair() < kContestHeight) return;
  if (rival->task != TASK_RECEIVE) {
    const float* a = BodyTarget(player);
    const float* b = BodyTarget(rival);
    if (MATH_distanceXZ(a, b) > kContestReach) return;
    if (MATH_distanceXZ(player->body->GetPosition(), a) > kContestTargetNear &&
        MATH_distanceXZ(rival->body->GetPosition(), b) > kContestTargetNear)
      return;
  }
  const float* pa = player->body->GetPosition();
  const float* pb = rival->body->GetPosition();
  const float mid[3] = {0.5f * (pa[0] + pb[0]), 0.0f, 0.5f * (pa[2] + pb[2])};
  if (MATH_distanceXZ(pa, pb) > kContestReach || MATH_distanceXZ(s->touchPosition, mid) > kContestReach)
    return;
  ++g_counts.contests;
  s->challenger = rival;
  TRAP_startContest(player, kContestPush);
  s->contestWon = CONTEST_winsAgainstChallenger(player) ? 1 : 0;
  if (rival->task != TASK_TRAP) {
    TRAP_enterTask(rival);
    r = RECEIVE_scratch(rival);
    r->kickStarted = 0;
  }
  r->challenger = player;
  TRAP_startContest(rival, kContestPush);
  r->contestWon = s->contestWon ? 0 : 1;
  r->trapContactTick = s->trapContactTick;
  TRAP_checkChallengeSide(player);
  TRAP_checkChallengeSide(rival);
  const int32_t spread = s->touchTick - Now() - 8;
  const float dx = s->touchPosition[0] - mid[0], dz = s->touchPosition[2] - mid[2];
  const int ticks = spread < 1 ? 1 : spread;
  player->body->SetMoveParameters(dx, dz, ticks, 0);
  rival->body->SetMoveParameters(dx, dz, ticks, 0);
}

void TRAP_startContest(MatchPlayer* player, float push) {
  ReceptionScratch* s = RECEIVE_scratch(player);
  s->trapContactTick = s->touchTick - kContestLead;
  const float h =
      s->challenger ? PLAYER_getHeadingToPlayer(player, s->challenger) : player->body->GetHeading();
  if (Animation::Bank::AnimationControllerType9* c = PLAYER_makeContest(h, push))
    player->body->SetController(c, Animation::WrapTurn(BALL_state.travelHeading + 0.5f), kContestBlend);
  player->body->StopMovement();
  SetStep(player, TRAP_STEP_CONTEST);
}

// ---- approaches ----------------------------------------------------------------------

Animation::Bank::AnimationControllerType6* PLAYER_makeBlendToPoint(MatchPlayer* player, const float* point,
                                                                   float heading, float speed) {
  return Animation::RunUpTo(player->body, point, heading, speed);
}

Animation::Bank::AnimationControllerType6* TRAP_buildApproach(MatchPlayer* player, int ticks) {
  if (ticks <= 0) return nullptr;
  float ball[3];
  BALL_predictPosition(ticks, true, ball);
  const float need = MATH_distanceXZ(player->body->GetPosition(), ball) / static_cast<float>(ticks);
  if (need > kStandingApproachSpeed) return TRAP_approachRun(player, ticks);
  if (Animation::Bank::AnimationControllerType6* c = TRAP_approachStanding(player, ticks)) return c;
  return TRAP_approachRun(player, ticks);
}

Animation::Bank::AnimationControllerType6* TRAP_approachStanding(MatchPlayer* player, int ticks) {
  const ContactAnimation& record = TrapAnimationTable[TRAPG_STANDING_GROUND];
  const Animation::SequenceEvent* contact = record.contactEvent;
  if (!contact || ticks < 1 || AI_getMaxOfPair() >= kStandingApproachHeight) return nullptr;
  float ball[3];
  if (!BALL_predictPosition(ticks, true, ball)) return nullptr;
  const float* now = BALL_state.position;
  const float h = MATH_atan2rev(now[0] - ball[0], now[2] - ball[2]);
  float point[3];
  Animation::PointAtDistance(ball, -static_cast<float>(contact->distance), h + contact->angle, point);
  point[1] = 0.0f;
  Animation::Bank::AnimationControllerType6* c = PLAYER_makeBlendToPoint(player, point, h, 0.0f);
  if (!c) return nullptr;
  const int blend = Animation::RunUpResult(c);
  if (blend - 1 > ticks - contact->time) {
    Animation::AddRef(c);
    Animation::Release(c);
    return nullptr;
  }
  TRAP_enterTask(player);
  ReceptionScratch* s = RECEIVE_scratch(player);
  s->trapContactTick = Now() - contact->time + ticks;
  s->approachKind = TRAP_APPROACH_STANDING;
  s->standTick = Now() + blend;
  s->kickSerial = BALL_state.kickSerial;
  player->touchSerial = BALL_state.kickSerial;
  CONTROLLER_autoSwitchToReceiver(player);
  CONTACT_setPendingTouch(player, Now() + ticks, ball);
  SetStep(player, TRAP_STEP_STAND);
  return c;
}

float TRAP_runStopDistance(float speed, int* ticksOff) {
  if (speed <= 8.0f) {
    float f = (speed - 3.0f) * 0.25f;
    f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
    if (ticksOff) *ticksOff = 5;
    return 45.0f + 15.0f * f;
  }
  if (ticksOff) *ticksOff = 8;
  return 100.0f;
}

float TRAP_solveRunSpeed(float v0, float distance, int ticks) {
  const float n = static_cast<float>(ticks);
  for (float a : {kRunAcceleration, -kRunAcceleration}) {
    // Accelerate at a to ve, then hold ve: (ve^2 - v0^2) / 2a + ve (n - (ve - v0) / a) = distance.
    float r1 = 0.0f, r2 = 0.0f;
    const int roots =
        MATH_solveQuadratic(1.0f, -2.0f * (v0 + a * n), v0 * v0 + 2.0f * a * distance, &r1, &r2);
    const float rs[2] = {r1, r2};
    for (int i = 0; i < roots && i < 2; ++i) {
      const float ve = rs[i];
      const float t1 = (ve - v0) / a;
      if (ve >= 0.0f && ve <= kRunTopSpeed && t1 >= 0.0f && t1 <= n) return ve;
    }
  }
  return kRunDefaultSpeed;
}

Animation::Bank::AnimationControllerType6* TRAP_approachRun(MatchPlayer* player, int ticks) {
  if (ticks <= 0) return nullptr;
  float ball[3];
  BALL_predictPosition(ticks, true, ball);
  if (ball[1] > kRunLowBall) return nullptr;
  PlayerBody* b = player->body;
  const float speed = TRAP_solveRunSpeed(b->speed, MATH_distanceXZ(b->GetPosition(), ball), ticks);
  int off = 0;
  const float stop = TRAP_runStopDistance(speed, &off);
  const float toBall = PLAYER_getHeadingTo(player, ball);
  float point[3];
  float arrive = toBall;
  // He stops short of the ball on its way, where it comes to him the ticks
  // taken off before it gets there, arriving the way he runs; stopped short
  // toward him instead he stood beside its line and it crossed in front of
  // him with no trap that reached it. A ball that hardly moves has no way:
  // he stops short toward it.
  const float* from = BALL_state.position;
  if (MATH_distanceXZ(from, ball) > stop) {
    const float back = MATH_atan2rev(from[0] - ball[0], from[2] - ball[2]);
    Animation::PointAtDistance(ball, stop, back, point);
    arrive = MATH_distanceXZ(b->GetPosition(), point) > stop ? PLAYER_getHeadingTo(player, point) : back;
  } else {
    Animation::PointAtDistance(ball, -stop, toBall, point);
  }
  point[1] = 0.0f;
  // The named receiver of a teammate's kick gets there as the ball does: a
  // run-up left to its own pace got him there early and he strode on across
  // the ball's way. Anybody else races for the ball and gets there as soon
  // as he can.
  const MatchPlayer* kicker = BALL_state.lastKicker;
  const bool named =
      BALL_state.intendedReceiver == player && kicker && kicker != player && kicker->team == player->team;
  Animation::Bank::AnimationControllerType6* c =
      named && ticks - off > 0 ? Animation::RunUpTo(b, point, arrive, speed, static_cast<float>(ticks - off))
                               : nullptr;
  if (!c) c = PLAYER_makeBlendToPoint(player, point, arrive, speed);
  if (!c) return nullptr;
  TRAP_enterTask(player);
  ReceptionScratch* s = RECEIVE_scratch(player);
  s->kickSerial = BALL_state.kickSerial;
  player->touchSerial = BALL_state.kickSerial;
  s->trapContactTick = Now() + ticks - off;
  s->approachKind = TRAP_APPROACH_BLENDED;
  s->challenger = nullptr;
  CONTROLLER_autoSwitchToReceiver(player);
  CONTACT_setPendingTouch(player, Now() + ticks, ball);
  SetStep(player, TRAP_STEP_RETRY);
  return c;
}

void TRAP_onApproachEnd(void* context) {
  MatchPlayer* p = static_cast<MatchPlayer*>(context);
  if (!p || p->task != TASK_TRAP || TRAP_isContactPending(p)) return;
  ReceptionScratch* s = RECEIVE_scratch(p);
  const int ticks = s->deadlineTick - Now();
  if (Animation::Bank::AnimationControllerType6* c = TRAP_buildApproach(p, ticks)) {
    Animation::PlayRunUp(p->body, c, kRunBlend, nullptr, nullptr);
    return;
  }
  float point[3];
  InterceptPoint(p, point, nullptr);
  PlayRun(p, point, PLAYER_getSprintSpeed(p));
}

void TRAP_chaseFallback(MatchPlayer* player, int ticks) {
  if (Animation::Bank::AnimationControllerType6* c = TRAP_buildApproach(player, ticks)) {
    Animation::PlayRunUp(player->body, c, kRunBlend, nullptr, nullptr);
    return;
  }
  float point[3];
  InterceptPoint(player, point, nullptr);
  PlayRun(player, point, player->body->speed > 1.0f ? player->body->speed : PLAYER_getSprintSpeed(player));
  SetStep(player, TRAP_STEP_WAIT);
  RECEIVE_scratch(player)->approachKind = TRAP_APPROACH_RUN;
}

void TRAP_onTrapAnimationEnd(void* context) {
  MatchPlayer* p = static_cast<MatchPlayer*>(context);
  if (!p || p->task != TASK_TRAP || !p->body) return;
  const Animation::Bank::AnimationControllerType5* contact = PlayedContact(p);
  const Animation::Bank::Sequence* move = contact ? contact->GetSequence() : nullptr;
  // The trap hands over once it has taken the ball: its follow-up is the
  // reception, and a first touch (asked for as the trap was built or while
  // it played) that turned the player asks for the jog turn to lead into
  // it. (A category-25 sequence with flag bit 2 never hands over.)
  const bool handsOver = contact && contact->ContactMade() && BALL_state.owner == p &&
                         !(move && move->GetCategory() == kNoHandOverCategory && (move->flags & kNoHandOverFlag));
  if (handsOver) {
    // A kick asked before the contact that no first-time kick could meet
    // is still open: the ball is at his feet now, so it is played from
    // there as the trap lets him go (the reception would only have tried
    // the first-time kicks again, and the press was lost).
    const ReceptionScratch* asked = RECEIVE_scratch(p);
    if (asked->kickRequested == 1 && !asked->kickStarted && FIRSTTIME_startFootKick(p)) {
      ++g_counts.playedAfter;
      return;
    }
    const Animation::Bank::Sequence* run = Find(kFollowUpRun);
    if (run) {
      Animation::AnimationController* previous = nullptr;
      if (contact->Value(0) != 0 || asked->firstTouchRequested) previous = JogTurn(p);
      const ReceiveRequest request{run, p->body->speed, p->body->phase, 1.0f};
      RECEIVE_start(nullptr, p, &request, previous);
      // The jog turn only lent the reception its blend and phase.
      Animation::AddRef(previous);
      Animation::Release(previous);
      RECEIVE_cameraFlag = false;
      ++g_counts.handedOver;
      return;
    }
  }
  Stand(p);
  ReceptionScratch* s = RECEIVE_scratch(p);
  s->firstTouchRequested = 0;
  s->firstTouchDone = 1;
}

void TRAP_noteBallTaken(MatchPlayer* player) {
  if (player->task != TASK_TRAP) return;
  ++g_counts.taken;
  const ReceptionScratch* s = RECEIVE_scratch(player);
  if (s->kickRequested == 1 && !s->kickStarted) ++g_counts.openAtTake;
}
