/*
 * Drives the player who takes a free kick or a goalkeeper's restart, from the walk to the ball
 * until the strike. Starting the task fills his scratch with a default aim and power, then the
 * update goes through placement, aiming, settling, run-up and contact. Aiming comes from the stick
 * or from the computer's choice, and either way ends in one of the two aim functions, which fix
 * target, launch and kind. The kick animation's contact frame times both the strike and the
 * supporting roles, and the strike passes its kick serial to the other set-play tasks.
 */
#include "match/rules/setplaytaker.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/cpusupport.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/teamquery.h"
#include "match/core/teamquery.h"
#include "match/core/teamtactics.h"
#include "match/players/challenge.h"
#include "match/players/controller.h"
#include "match/players/firsttimekick.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/rules/freekickshot.h"
#include "match/rules/setplayboxstrike.h"
#include "match/rules/setplaycount.h"
#include "match/rules/setplaydeliver.h"
#include "match/rules/setplayjostle.h"
#include "match/rules/setplaylayoff.h"
#include "match/rules/setplayrun.h"
#include "match/rules/setplayrunner.h"
#include "match/rules/setplaystate.h"
#include "match/rules/setplaytask.h"
#include "match/rules/wall.h"

namespace {

using Animation::Bank::Sequence;
using Animation::WrapTurn;

// Angles here are in turns, so this is 30 degrees, and the aim step below is half a degree.
constexpr float kTwelfth = 1.0f / 12.0f;
constexpr float kAimStep = 1.0f / 720.0f;
constexpr float kNear = 16.0f;       // closer than this to the run-up point he stands
constexpr float kWalkUp = 1.5f;      // speed toward the run-up point
constexpr int kWaitOffline = 750;    // human: the automatic kick after
constexpr int kWaitOnline = 500;
constexpr int kCpuChoiceTick = 20;
constexpr int kCpuKickTick = 60;
constexpr int kSettleMin = 30;
constexpr int kSettleMax = 300;
// An eighth of a turn, 45 degrees; the pass cone below is 120 degrees to either side.
constexpr float kReceiverCone = 0.125f;
constexpr float kPassCone = 1.0f / 3.0f;
constexpr float kPassBase = 144.0f, kPassExtra = 1920.0f;
// Equal to the reach of a pass at full power, 144 + 1920.
constexpr float kShortMax = 2064.0f;
constexpr const char* kStandSequence = "SP_KICKOFF_DEFFK_STAND";
constexpr float kLongBallLine = 864.0f;  // a taker this near his own goal line kicks long

// Each team's set-piece controller counter: a team with human controllers
// hands its takers to them in turn.
int32_t g_setPieceController[2] = {0, 0};

// The heading from a to b, turns.
float HeadingTo(const float* a, const float* b) {
  float d = 0.0f, h = 0.0f;
  MATH_distanceAndHeadingXZ(a, b, &d, &h);
  return h;
}

float ApproxDistance(const float* a, const float* b) {
  float out[3];
  MATH_approxDistanceXZ(a, b, out);
  return out[0];
}

// Where the body is headed: its move target while it has one.
const float* PlannedPosition(const MatchPlayer* p) {
  return p->body->hasMoveTarget ? p->body->targetPosition : p->body->GetPosition();
}

const float* Spot() { return BALL_state.restartSpot; }

bool KeeperRestart() { return AI_state.gameState == GAMESTATE_GOALKEEPER; }

float HalfLength() { return FIELD_pitch.halfLength; }

// Uses the same kNear distance as the settling step, so he stops where that step counts him as
// arrived.
void SetSpeedToward(MatchPlayer* p, const float* point) {
  PlayerBody* b = p->body;
  float speed = MATH_distanceXZ(b->GetPosition(), point) < kNear ? 0.0f : kWalkUp;
  if (speed > b->topSpeed) speed = b->topSpeed;
  b->requestedSpeed = speed;
}

// The teammate nearest the aim point, the taker excluded; the target is
// where he is headed. No teammate: the aim point itself, no receiver.
void AimAt(MatchPlayer* p, TakerScratch* s, float reach) {
  float aimPoint[3];
  Animation::PointAtDistance(Spot(), reach, s->aim, aimPoint);
  float d = 0.0f;
  MatchPlayer* r = TEAM_findNearestPlayerIndexed(aimPoint, p->team->side, p->positionIndex, &d);
  s->receiver = CONTACT_playerIndex(r);
  const float* t = r ? PlannedPosition(r) : aimPoint;
  // The target is a copy of where the receiver was headed at this moment. He may change course
  // before the contact, which is why Strike compares his position with the aim again.
  std::memcpy(s->target, t, sizeof s->target);
}

// With z measured from the centre, a sixth of the length marks the edge of the outer third. On a
// pitch 6000 long, attackDir 1 counts z from 1000 upward and the other direction z below -1000.
bool InDefensiveThird(const MatchPlayer* p) {
  const float z = p->body->GetPosition()[2];
  const float third = FIELD_pitch.length / 6.0f;
  return p->team->attackDir == 1 ? z >= third : z < -third;
}

float OwnGoalLineDistance(const MatchPlayer* p) {
  // The goal line at index attackDir is the team's own; the opponents' end is at 1 - attackDir.
  return std::fabs(p->body->GetPosition()[2] - FIELD_pitch.goalLines[p->team->attackDir]);
}

bool WithinAimCone(const TakerScratch* s, const float* from, const float* to) {
  // Wrapping keeps the test right across the half-turn seam: a heading of 0.48 against an aim of
  // -0.48 differs by 0.96, which wraps to -0.04 and lies inside the cone.
  return std::fabs(WrapTurn(HeadingTo(from, to) - s->aim)) <= kTwelfth;
}

// A teammate other than the goalkeeper within a twelfth of a turn of the
// aim whose approximate distance lies in [low, high]: that distance, else -1.
float ConeCandidateDistance(const MatchPlayer* taker, const TakerScratch* s, const MatchPlayer* m, float low,
                            float high) {
  // A distance cannot be negative, so callers read any value below 0 as no candidate.
  if (!m || m == taker || m->positionIndex == 0 || m->excluded || !m->body) return -1.0f;
  if (!WithinAimCone(s, taker->body->GetPosition(), m->body->GetPosition())) return -1.0f;
  const float d = ApproxDistance(taker->body->GetPosition(), m->body->GetPosition());
  return d < low || d > high ? -1.0f : d;
}

}  // namespace

TakerScratch* SETPLAY_takerScratch(MatchPlayer* player) {
  return reinterpret_cast<TakerScratch*>(player->taskScratch);
}

// Only a stick held sideways turns the aim, within an eighth of a turn of 0.25 or -0.25, bounds
// excluded. The sign depends on which half the aim lies in: a stick at 0.25 gives -1/720 for an
// aim of 0 and +1/720 for an aim of 0.5.
float SETPLAY_takerAimStep(float a, float aim) {
  const bool upDown = aim > -0.25f && aim < 0.25f;
  if (a > 0.125f && a < 0.375f) return upDown ? -kAimStep : kAimStep;
  if (a > -0.375f && a < -0.125f) return upDown ? kAimStep : -kAimStep;
  return 0.0f;
}

int SETPLAY_takerWaitTicks() { return AI_state.onlineMatch ? kWaitOnline : kWaitOffline; }

// The choice depends on aimed, kind and power, so it has to be made again once the input is
// settled. An unknown sequence name leaves the index at -1, which later steps take as no
// animation.
const Sequence* SETPLAY_chooseTakerAnimation(MatchPlayer* player) {
  TakerScratch* s = SETPLAY_takerScratch(player);
  const char* name = !s->aimed                  ? kStandSequence
                     : s->kind == TAKER_KIND_PASS ? "SP_KICKOFF_DEFFK_ISF_PASS"
                     : s->power < 0.33f           ? "SP_KICKOFF_DEFFK_ISF_MED"
                                                  : "SP_KICKOFF_DEFFK_ISF_LONG";
  int index = -1;
  const Sequence* seq = Animation::SequenceBank::FindByName(name, &index);
  s->animation = seq ? index : -1;
  s->footed = PLAYER_isLeftFooted(player) ? 1 : 0;
  return seq;
}

// Works back from the ball to the point where he must stand for the animation to meet it. With aim
// 0.1, phase 0 and contact direction 0.05, the body faces 0.1 and the run-up point lies at 0.05 +
// 0.1 + 0.5 = 0.65, wrapped to -0.35, at the contact distance from the spot. It must run again
// after any change of aim or animation.
void SETPLAY_placeTaker(MatchPlayer* player) {
  TakerScratch* s = SETPLAY_takerScratch(player);
  const Sequence* seq = s->animation >= 0 ? Animation::SequenceBank::Get(s->animation) : nullptr;
  float contactDirection = 0.0f, contactDistance = 0.0f, phase = 0.0f;
  // Cleared first so that the frame of an earlier animation cannot linger. Without a contact event
  // the run-up point is the restart spot itself and the strike comes without a wait.
  s->contactFrame = 0;
  if (const Animation::SequenceEvent* e = seq ? seq->FindEvent(Animation::SEQEVENT_CONTACT) : nullptr) {
    contactDirection = e->angle;
    contactDistance = e->distance;
    s->contactFrame = e->time;
  }
  if (seq) seq->GetPhaseEvent(&phase);
  // A left-footed taker plays the sequence mirrored, so its angles change sign as well.
  if (s->footed) contactDirection = -contactDirection, phase = -phase;
  s->bodyHeading = WrapTurn(s->aim - phase);
  const float runUpDirection = WrapTurn(contactDirection + s->bodyHeading + 0.5f);
  Animation::PointAtDistance(Spot(), contactDistance, runUpDirection, s->runUp);
  PlayerBody* b = player->body;
  SetSpeedToward(player, s->runUp);
  b->acceleration = 0.1f;
  b->SetTargetPosition(s->runUp, 1);
  SETPLAY_faceBall(player);
}

// Power sets a reach, the teammate nearest that point becomes the target, and power is then worked
// out again from his real distance. Outside the deep case, power 0.5 reaches 960 + 1200 = 2160; a
// teammate headed for a spot 1680 away turns it into 720 / 2400 = 0.3, which also selects the
// medium animation.
void SETPLAY_aimTakerKick(MatchPlayer* player, float power) {
  if (player->task != TASK_FREEKICK_TAKER) return;
  TakerScratch* s = SETPLAY_takerScratch(player);
  // The first aim counts; later calls change nothing until the task starts again.
  if (s->aimed) return;
  const bool deep = KeeperRestart() || InDefensiveThird(player);
  const float extra = deep ? 3200.0f : 2400.0f, base = deep ? 1440.0f : 960.0f, height = deep ? 480.0f : 288.0f;
  AimAt(player, s, base + extra * power);
  // The result can fall below 0 or above 1, since the nearest teammate may be well short of or
  // beyond the reach.
  s->power = (MATH_distanceXZ(Spot(), s->target) - base) / extra;
  s->aimed = 1;
  s->kind = TAKER_KIND_LONG;
  s->launch = BALL_solveKickSpeed(Spot(), s->target, s->power * height + 128.0f);
}

// Follows the same pattern as the long kick, with a shorter reach and no solver. Power 0.5 reaches
// 1104, and a target at exactly that distance keeps 0.5 and launches at 60 + 15 = 75.
void SETPLAY_aimTakerPass(MatchPlayer* player, float power) {
  if (player->task != TASK_FREEKICK_TAKER) return;
  TakerScratch* s = SETPLAY_takerScratch(player);
  if (s->aimed) return;
  AimAt(player, s, kPassBase + kPassExtra * power);
  s->power = (MATH_distanceXZ(Spot(), s->target) - kPassBase) / kPassExtra;
  s->aimed = 1;
  s->kind = TAKER_KIND_PASS;
  s->launch = static_cast<int32_t>(60.0f + 30.0f * s->power);
}

float SETPLAY_getTakerHeading(const MatchPlayer* player) {
  // A player in another task gives 0, which is also a valid heading, so the caller must know whom
  // it asks about.
  if (player->task != TASK_FREEKICK_TAKER) return 0.0f;
  return reinterpret_cast<const TakerScratch*>(player->taskScratch)->aim;
}

// Looks along the current aim, so the aim must be set first. On equal ratings the earlier player
// in the list stays, and with no candidate the result is null and the rating 0. The rating pointer
// may be null.
MatchPlayer* SETPLAY_findShortTarget(MatchPlayer* player, float* rating) {
  TakerScratch* s = SETPLAY_takerScratch(player);
  const MatchTeam* t = player->team;
  MatchPlayer* best = nullptr;
  float bestRating = -1.0f;
  for (int i = 0; i < t->playerCount; ++i) {
    MatchPlayer* m = t->players[i];
    const float d = ConeCandidateDistance(player, s, m, kPassBase, kShortMax);
    if (d < 0.0f) continue;
    const float r =
        PASS_scoreOpenness(BALL_state.position, m->body->GetPosition(), d * 0.05f, player, kTwelfth);
    if (r > bestRating) bestRating = r, best = m;
  }
  if (rating) *rating = best ? bestRating : 0.0f;
  return best;
}

// Sets aim, kind and power but no target; SETPLAY_aimTakerKick later finds the receiver from
// these. Random draws depend on the branch taken and on who is a candidate, so reordering the
// tests changes the match's later draws.
void SETPLAY_chooseLongTarget(MatchPlayer* player) {
  TakerScratch* s = SETPLAY_takerScratch(player);
  const MatchTeam* t = player->team;
  const bool keeper = KeeperRestart();
  float minimum = 960.0f, extra = 2400.0f;
  if (keeper) {
    // Draws of 125 and then 50 give an extra of 4000 and a minimum of 50 * 2560 / 100 + 1440 =
    // 2720, so the window runs from 2720 to 6720.
    extra = static_cast<float>(SIMRAND_range(100, 150)) * 32.0f;
    minimum = static_cast<float>(SIMRAND_range(50, 100)) * (extra - 1440.0f) / 100.0f + 1440.0f;
  }
  const float L = HalfLength();
  const MathVec3& g = FIELD_pitch.endPoints[1 - t->attackDir];
  const float goal[3] = {g.x, g.y, g.z};
  const int tactic = TEAM_getAttackTactic(t->side);
  MatchPlayer* best = nullptr;
  float bestRating = -1.0f;
  for (int i = 0; i < t->playerCount; ++i) {
    MatchPlayer* m = t->players[i];
    if (ConeCandidateDistance(player, s, m, minimum, minimum + extra) < 0.0f) continue;
    // Passes over the most advanced player about half the time, so that he does not receive every
    // long ball.
    if (m == t->advancedPlayer && SIMRAND_range(0, 100) < 50) continue;
    // On the goal-line centre w would be infinite: the distance floors at 1.
    float toGoal = MATH_distanceXZ(m->body->GetPosition(), goal);
    // Capping at the half length keeps the weight at 1 or more, so players farther out are told
    // apart by rating alone.
    if (toGoal > L) toGoal = L;
    if (toGoal < 1.0f) toGoal = 1.0f;
    const float w = L / toGoal;
    const float w3 = w * w * w;
    // Nearness to goal weighs heavily: with a half length of 3000 and a player 1500 away, w is 2,
    // and his rating counts 8 times under tactic 2 and 16 times otherwise.
    const float r = TEAM_getAttackRating(m) * (tactic == 2 ? w3 : w3 * w);
    if (r > bestRating) bestRating = r, best = m;
  }
  s->kind = TAKER_KIND_LONG;
  if (best) {
    s->aim = HeadingTo(Spot(), best->body->GetPosition());
    // A keeper's kick ignores the receiver's distance: 0.8 later gives a reach of 1440 + 3200 *
    // 0.8 = 4000.
    s->power = keeper ? 0.8f : (MATH_distanceXZ(Spot(), best->body->GetPosition()) - minimum) / extra;
  } else {
    // Nobody in the window: the kick keeps its aim up the pitch. The body's
    // heading, which a taker who walked back to the ball points at his own
    // goal, sent such long balls into his own net.
    s->power = keeper ? 0.8f : 0.5f;
  }
}

// Goes long close to his own goal line, from 480 short of halfway onward, or under tactic 2. With
// a half length of 3000, a short pass is considered between 864 and 2520 from his own line. If no
// pass is good enough, the long choice follows.
void SETPLAY_chooseCpuKick(MatchPlayer* player) {
  TakerScratch* s = SETPLAY_takerScratch(player);
  const float d = OwnGoalLineDistance(player);
  const int tactic = TEAM_getAttackTactic(player->team->side);
  if (d < kLongBallLine || d > HalfLength() - 480.0f || tactic == 2) {
    SETPLAY_chooseLongTarget(player);
    return;
  }
  float rating = 0.0f;
  MatchPlayer* target = SETPLAY_findShortTarget(player, &rating);
  // Tactic 1 accepts any rating above 0.25. Otherwise a rating of 0.3 needs a draw below 60, and
  // the draw is made only when the earlier tests have passed.
  if (target && rating > 0.25f &&
      (tactic == 1 || static_cast<float>(SIMRAND_range(0, 100)) < rating * 200.0f)) {
    s->aim = HeadingTo(Spot(), target->body->GetPosition());
    s->kind = TAKER_KIND_PASS;
    s->power = (MATH_distanceXZ(Spot(), target->body->GetPosition()) - kPassBase) / kPassExtra;
    return;
  }
  SETPLAY_chooseLongTarget(player);
}

// Returns true once the kick is decided, and until then keeps the run-up point in step with the
// aim. A human's decision shows in the aimed flag; the computer chooses at tick 20 and commits
// after tick 60, which leaves him time to walk to the new point.
bool SETPLAY_takerInput(MatchPlayer* player) {
  TakerScratch* s = SETPLAY_takerScratch(player);
  if (player->controller) {
    if (s->aimed) return true;
    // A human who does not decide in time kicks at half power along his present aim.
    if (player->taskTimer > SETPLAY_takerWaitTicks()) {
      SETPLAY_aimTakerKick(player, 0.5f);
      return true;
    }
    float a = 0.0f;
    if (!CONTROLLER_getStickHeading(player->controller, &a)) return false;
    float aim = s->aim + SETPLAY_takerAimStep(a, s->aim);
    // Limits the aim to a twelfth of a turn either side of its start. The difference is wrapped
    // before the test: from a start of 0.48, an aim of -0.45 is 0.07 away, not 0.93, and stays
    // allowed.
    const float off = WrapTurn(aim - s->startAim);
    if (off > kTwelfth) aim = s->startAim + kTwelfth;
    if (off < -kTwelfth) aim = s->startAim - kTwelfth;
    s->aim = WrapTurn(aim);
    SETPLAY_placeTaker(player);
    return false;
  }
  if (player->taskTimer > kCpuKickTick) {
    if (s->kind == TAKER_KIND_LONG)
      SETPLAY_aimTakerKick(player, s->power);
    else
      SETPLAY_aimTakerPass(player, s->power);
    return true;
  }
  // Tested for equality so that the choice, with its random draws, is made once.
  if (player->taskTimer == kCpuChoiceTick) SETPLAY_chooseCpuKick(player);
  SETPLAY_placeTaker(player);
  return false;
}

namespace {

void OnKickAnimationEnd(void* context) { SETPLAY_takerAnimationEnd(static_cast<MatchPlayer*>(context)); }

void NextStep(MatchPlayer* p, int step) {
  p->taskStep = step;
  p->taskTimer = 0;
}

void StartKickAnimation(MatchPlayer* p, TakerScratch* s) {
  SETPLAY_startKickAnimation(p, s->animation, s->bodyHeading, s->footed != 0, s->runUp, s->contactFrame,
                             OnKickAnimationEnd);
}

void Strike(MatchPlayer* p, TakerScratch* s) {
  MatchPlayer* receiver = CONTACT_playerAt(s->receiver);
  // A receiver who has moved more than 45 degrees off the aim is dropped, but the kick still goes
  // to the stored target.
  if (receiver &&
      std::fabs(WrapTurn(HeadingTo(Spot(), receiver->body->GetPosition()) - s->aim)) > kReceiverCone)
    receiver = nullptr;
  SETPLAY_postKickEvent(EVENT_BALL_PLAYED, p, s->kind);
  if (BALL_getOwner() == p) BALL_releasePossession(p, false, false);
  // A pass cannot go far behind the body: if the target lies more than 120 degrees off his
  // heading, the ball goes the same distance straight ahead, with no receiver.
  if (s->kind == TAKER_KIND_PASS &&
      std::fabs(WrapTurn(HeadingTo(p->body->GetPosition(), s->target) - p->body->GetHeading())) > kPassCone) {
    const float d = MATH_distanceXZ(p->body->GetPosition(), s->target);
    Animation::PointAtDistance(p->body->GetPosition(), d, p->body->GetHeading(), s->target);
    receiver = nullptr;
  }
  CONTACT_kickNow(p, s->target, static_cast<float>(s->launch), receiver, s->kind);
  // Read after the kick, so the waiting roles hold this kick's serial and a later change tells
  // them the play has gone on.
  SETPLAY_setKickTick(BALL_state.kickSerial);
  SETPLAY_postKickEvent(EVENT_RESTART_KICK, p, s->kind);
  SETPLAY_postKickEvent(
      AI_state.gameState == GAMESTATE_FREEKICK ? EVENT_FREEKICK_TAKEN : EVENT_GOALKICK_TAKEN, p, s->kind);
}

}  // namespace

// Passes the reset on to the other set-play modules, among them the runner counts. The restart
// record has its own SETPLAY_resetState, which is not called here.
void SETPLAY_resetTakers() {
  g_setPieceController[0] = g_setPieceController[1] = 0;
  SETPLAY_resetShot();
  SETPLAY_resetWall();
  SETPLAY_resetRunners();
  SETPLAY_resetDelivery();
  SETPLAY_resetBoxStrikes();
  SETPLAY_resetLayOff();
  SETPLAY_resetJostle();
  SETPLAY_resetRuns();
  SETPLAY_resetTally();
}

// The mask keeps the index within the two entries.
int SETPLAY_setPieceController(int side) { return g_setPieceController[side & 1]; }
// The count goes up before it is returned, so the first taker after a reset gets 1; it is not
// wrapped here.
int SETPLAY_nextSetPieceController(int side) { return ++g_setPieceController[side & 1]; }

void SETPLAY_faceBall(MatchPlayer* player) {
  player->body->SetFacingRequest(HeadingTo(player->body->GetPosition(), BALL_state.position));
}

void SETPLAY_postKickEvent(int id, MatchPlayer* player, int32_t kind) {
  EventPlayerRecord r{};
  r.player = player;
  r.words[0] = kind;
  r.words[1] = 50;
  EVENT_post(id, &r, sizeof r);
}

void SETPLAY_standStill(MatchPlayer* player) {
  const Sequence* stand = Animation::SequenceBank::FindByName(kStandSequence);
  // The early return matters because the taker's update calls this in each tick of its first two
  // steps, and setting the controller again would restart the stand.
  if (!stand || player->body->GetCurrentSequence() == stand) return;
  if (Animation::AnimationController* c = Animation::ClipNode(stand, 1.0f))
    player->body->SetController(c, player->body->GetHeading(), 10.0f);
}

void SETPLAY_startKickAnimation(MatchPlayer* player, int32_t animation, float heading, bool mirrored,
                                const float* runUp, int32_t contactFrame, void (*onEnd)(void* player)) {
  const Sequence* seq = animation >= 0 ? Animation::SequenceBank::Get(animation) : nullptr;
  // The kick plays through on the bank's sequence node: its root motion
  // carries him through the ball, its end runs onEnd.
  if (!Animation::PlayClip(player->body, seq, heading, 6.0f, 1.0f, 0.0f, mirrored, onEnd, player)) return;
  // The run-up closes what is left between the body and the run-up point
  // by the contact frame.
  if (contactFrame > 0) {
    const float* at = player->body->GetPosition();
    // Spreads the remaining offset over the frames up to contact: a body at x 10 with the run-up
    // point at x 22 and contact at frame 20 has 12 to cover in 20 frames.
    player->body->SetMoveParameters(runUp[0] - at[0], runUp[2] - at[2], contactFrame, 0);
  }
}

// The taker, the positioning role and the runner all hold in step 0 until this turns true.
bool SETPLAY_playersPlaced() { return !(AI_state.flags & MATCHF_RULES_WIDE); }

SetPlayTaskHead* SETPLAY_taskHead(MatchPlayer* player) {
  // The scratch of any task in the set-play range must begin with this head, because
  // SETPLAY_setKickTick writes through it without knowing the full type.
  return reinterpret_cast<SetPlayTaskHead*>(player->taskScratch);
}

void SETPLAY_setKickTick(int32_t kickSerial) {
  for (MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* p = t.players[i];
      if (p && p->task >= TASK_SETPLAY_FIRST && p->task <= TASK_SETPLAY_LAST)
        SETPLAY_taskHead(p)->kickSerial = kickSerial;
    }
}

// The task is set before the scratch is filled, and the aim before the run-up point, which is
// derived from it. The defaults of a long kick at half power stand until the input or the
// computer's choice replaces them.
void SETPLAY_startTakerTask(MatchPlayer* player) {
  PLAYER_setTask(player, TASK_FREEKICK_TAKER, 0, 0, 0);
  TakerScratch* s = SETPLAY_takerScratch(player);
  // Index 0 would name a real record, so no receiver is -1.
  s->receiver = -1;
  SETPLAY_chooseTakerAnimation(player);
  const MathVec3& ps = FIELD_pitch.penaltySpots[player->team->opponent->attackDir];
  const float spot[3] = {ps.x, ps.y, ps.z};
  // The start aim is kept apart as the centre of the range a human may turn through.
  s->aim = s->startAim = HeadingTo(Spot(), spot);
  std::memcpy(s->target, spot, sizeof spot);
  s->launch = 60;
  s->power = 0.5f;
  s->aimed = 0;
  s->kind = TAKER_KIND_LONG;
  SETPLAY_setPending(true);
  AI_state.restartTaker = player;
  BALL_takePossession(player, true);
  SETPLAY_placeTaker(player);
  MatchTeam* t = player->team;
  if (t->humanControllers > 0 && !player->controller)
    CONTROLLER_assignToPlayer(SETPLAY_nextSetPieceController(t->side), player);
  EVENT_post(EVENT_TAKER_STARTED, nullptr, 0);
  SETPLAY_updateTakerTask(player);
}

// Steps 0 and 1 wait for placement and the decision, step 2 lets him reach the run-up point, step
// 3 starts the animation and step 4 strikes at the contact frame. Step 5 does nothing; the
// animation's end handler closes the task.
void SETPLAY_updateTakerTask(MatchPlayer* player) {
  TakerScratch* s = SETPLAY_takerScratch(player);
  PlayerBody* b = player->body;
  // Whatever he played before (a save still running, say) gives way to the
  // stand, and its end handler with it.
  if (player->taskStep <= 1) SETPLAY_standStill(player);
  switch (player->taskStep) {
    case 0:
      // Repeated while he waits, so a human team's taker without a controller gets one before the
      // aiming begins.
      if (player->team->humanControllers > 0 && !player->controller) CONTROLLER_assignToPlayer(0, player);
      if (!SETPLAY_playersPlaced()) break;
      NextStep(player, 1);
      [[fallthrough]];
    case 1:
      SETPLAY_faceBall(player);
      SetSpeedToward(player, s->runUp);
      if (SETPLAY_takerInput(player)) {
        // The order counts: placing reads the contact event of the sequence chosen just before, so
        // the run-up point and contact frame now fit the kick instead of the stand.
        SETPLAY_chooseTakerAnimation(player);
        SETPLAY_placeTaker(player);
        EVENT_post(EVENT_TAKER_DECIDED, nullptr, 0);
        NextStep(player, 2);
      }
      break;
    case 2:
      SETPLAY_faceBall(player);
      // He settles for at least 30 ticks even if he is already there. After 300 the kick goes
      // ahead from wherever he is, so a blocked taker cannot hold up the match.
      if ((player->taskTimer >= kSettleMin && MATH_distanceXZ(b->GetPosition(), s->runUp) < kNear) ||
          player->taskTimer > kSettleMax) {
        SETPLAY_setPending(false);
        NextStep(player, 3);
      }
      break;
    case 3:
      // The roles are timed in the same tick as the animation starts, so the contact frame is also
      // the number of ticks they have until the ball is struck.
      SETPLAY_timeRoles(s->contactFrame, SETPLAY_ROLE_MARGIN);
      StartKickAnimation(player, s);
      NextStep(player, 4);
      [[fallthrough]];
    case 4:
      // The timer was zeroed on entering this step, so it counts from the start of the animation.
      // A contact frame of 0 strikes in the same update.
      if (player->taskTimer >= s->contactFrame) {
        Strike(player, s);
        NextStep(player, 5);
        // Without a kick animation nothing ends the task but this.
        if (s->animation < 0) SETPLAY_takerAnimationEnd(player);
        return;
      }
      break;
    default:
      break;
  }
}

// Ends the task from the animation's callback, or directly after the strike when there is no
// animation. The task check makes a late or second call harmless.
void SETPLAY_takerAnimationEnd(MatchPlayer* player) {
  if (player->task != TASK_FREEKICK_TAKER) return;
  player->body->SetTargetPosition(player->body->GetPosition(), 1);
  PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
  player->body->RestartIfSequenceNode();
}
