/*
 * Chooses and starts a receiver's first-time kick from the request held in his reception scratch.
 * FIRSTTIME_try is the entry point: it drops stale requests, lets the request be re-aimed, then
 * has either one given record or FIRSTTIME_chooseKick fill a FirstTimeWork, which
 * FIRSTTIME_startKick plays. The chooser sends shots to their own branch and otherwise tries the
 * bank's kinds first, then the numbered contact records. Candidates on both paths are judged by
 * FIRSTTIME_checkRecord, so they overwrite the same work record until one fits. Aiming must come
 * before choosing, because the tries read the kick heading and target from the scratch.
 */
#include "match/players/firsttry.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/dribblectrl.h"
#include "anim/firstkick.h"
#include "anim/heightset.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teamquery.h"
#include "match/players/firstchoice.h"
#include "match/players/firstshot.h"
#include "match/players/firsttime.h"
#include "match/players/playerquery.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/pressure.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "platform/math.h"

namespace {

// Speeds here are compared with the body's or the kick's speed, while kPressedAway and
// kDiveTurnLimit are angles in turns: 1/3 is 120 degrees.
constexpr int kAttrFirstTouch = 12;  // the attribute whose grade below 2 is low skill
constexpr float kSoftKickSpeed = 17.0f;
constexpr uint32_t kSoftKickFlag = 0x20000;
constexpr int kSoftKickKind = 14;
constexpr float kStandingSpeed = 3.0f;
constexpr float kSpeedClass0 = 2.0f;
constexpr float kRecordSpeedLimit = 7.0f;
constexpr float kSoftPass = 18.0f;
constexpr float kPressedAway = 1.0f / 3.0f;
constexpr float kPressureDive = 0.1f;
constexpr float kDiveTurnLimit = 0.055555556f;

int32_t Now() { return AI_clock.matchTick; }
bool Receiving(const MatchPlayer* p) { return p->task == TASK_RECEIVE || p->task == TASK_TRAP; }
MathVec3 Vec(const float* p) { return MathVec3{p[0], p[1], p[2]}; }
// The end of the pitch the player defends; a player without a team counts as end 0.
int OwnEnd(const MatchPlayer* p) { return p->team && p->team->attackDir == 1 ? 1 : 0; }
float Heading(const float* from, const float* to) { return MATH_atan2rev(to[0] - from[0], to[2] - from[2]); }
// Ground speed only: the vertical part of the velocity is left out, so a ball dropping straight
// down counts as still.
float BallSpeed() { return MATH_sqrt(BALL_state.velocity[0] * BALL_state.velocity[0] + BALL_state.velocity[2] * BALL_state.velocity[2]); }
float BallTravel() { return MATH_atan2rev(BALL_state.velocity[0], BALL_state.velocity[2]); }
bool LeftFooted(const MatchPlayer* p) { return PLAYER_isLeftFooted(p); }

// The asks of the header walk: records by number, mirrors by number or -1.
struct RecordAsk {
  MatchPlayer* player;
  FirstTimeWork* work;
};
bool AskRecord(void* context, int record, int mirror) {
  const RecordAsk* a = static_cast<const RecordAsk*>(context);
  // A mirror of -1 lies outside the table, so FIRSTTIME_record answers null and no mirror is
  // tried.
  return FIRSTTIME_tryRecord(a->player, FIRSTTIME_record(record), a->work, FIRSTTIME_record(mirror), false);
}

bool Try(MatchPlayer* p, int record, FirstTimeWork* w, int mirror = -1, bool ignoreLower = false) {
  return FIRSTTIME_tryRecord(p, FIRSTTIME_record(record), w, FIRSTTIME_record(mirror), ignoreLower);
}

// The pass branch's named records, once its kinds have failed.
bool ChoosePassRecord(MatchPlayer* p, FirstTimeWork* w, bool standing, int twist, bool firstTouch, float kickSpeed) {
  // A standing player has this one record; the header walk and the running records below are for a
  // moving body.
  if (standing) return Try(p, 1, w);
  if (FIRSTTIME_chooseHeader(p, twist, w)) return true;
  const float speed = p->body->speed;
  if (twist == 0) {
    if (Try(p, 20, w) || Try(p, LeftFooted(p) ? 18 : 19, w) || Try(p, 15, w)) return true;
    if (firstTouch && kickSpeed < kSoftPass && Try(p, 17, w)) return true;
    return speed < kRecordSpeedLimit && (Try(p, 8, w) || Try(p, 6, w));
  }
  // Twist 1 asks for record 27, twist 2 for 29 and twist 3 for 31. A number outside the table
  // gives null, which simply fails the try.
  return Try(p, 25 + 2 * twist, w);
}

// The dive header clearance of record 36 that the header check refuses
// is turned toward the ball's travel: the kick heading moves at most 20
// degrees and the target follows at the same distance on the ground.
void TurnDiveClearance(MatchPlayer* p) {
  ReceptionScratch* s = RECEIVE_scratch(p);
  const float travel = BallTravel();
  // WrapTurn gives the shorter way round before the limit is applied. With the ball travelling at
  // 0.30 and a kick heading of 0.10, the difference of 0.20 is cut to 0.056 and the heading
  // becomes 0.156.
  float d = Animation::WrapTurn(travel - s->kickHeading);
  if (d > kDiveTurnLimit) d = kDiveTurnLimit;
  if (d < -kDiveTurnLimit) d = -kDiveTurnLimit;
  s->kickHeading = Animation::WrapTurn(s->kickHeading + d);
  // The distance has to be taken before PointAtDistance overwrites the target it is measured to.
  const float distance = MATH_distanceXZ(BALL_state.position, s->target);
  Animation::PointAtDistance(BALL_state.position, distance, s->kickHeading, s->target);
  s->target[1] = 0.0f;
}

// The kick-to-point branch's named records.
bool ChoosePointRecord(MatchPlayer* p, FirstTimeWork* w, bool standing, int twist, bool firstTouch,
                       float pressure) {
  if (standing) return Try(p, 3, w) || Try(p, 2, w);
  if (twist != 0) return FIRSTTIME_chooseHeader(p, twist, w);
  const MatchTeam* team = p->team;
  // Despite its name this asks whether the dive clearance may be considered: the team has a human
  // controller, or the pressure is above 0.1 and the last kicker was not a team mate. No last
  // kicker at all counts as not a team mate.
  const bool ownGoal = (team && team->humanControllers > 0) ||
                       (pressure > kPressureDive && !(BALL_state.lastKicker && BALL_state.lastKicker->team == team));
  if (ownGoal && firstTouch && FIELD_isInPenaltyAreaAtEnd(OwnEnd(p), Vec(p->body->GetPosition())) &&
      Try(p, 36, w)) {
    // Record 36 has already passed its tests here; the turn changes only the aim in the scratch,
    // not the record chosen.
    if (!FIRSTTIME_headerAllowed(p, twist)) TurnDiveClearance(p);
    return true;
  }
  // Record 25 is tried without its lower direction limit, so only the upper one can refuse the
  // heading.
  if (Try(p, 25, w, -1, true) || Try(p, 16, w)) return true;
  if (p->body->speed < kRecordSpeedLimit && (Try(p, 10, w) || Try(p, 7, w))) return true;
  return FIRSTTIME_chooseHeader(p, twist, w);
}

FirstTimeStats g_stats;

}  // namespace

FirstTimeStats& FIRSTTIME_stats() { return g_stats; }
void FIRSTTIME_resetStats() { g_stats = FirstTimeStats{}; }

const ContactAnimation* FIRSTTIME_record(int n) {
  return n >= 1 && n <= CONTACT_REACTION_FIRST ? &CONTACT_animations[n - 1] : nullptr;
}

float FIRSTTIME_kickSpeed(const MatchPlayer* player) {
  const ReceptionScratch* s = RECEIVE_scratch(player);
  // Raised to at least 1, so neither speed calculation below is asked for a flight of zero ticks.
  const int ticks = s->kickTicks >= 1 ? s->kickTicks : 1;
  if (s->action == RECEIVE_ACTION_PASS) {
    // The solver answers whether it had to cap the launch; the capped
    // launch is still the one the pass would get.
    float v[3] = {0, 0, 0};
    BALL_solveLaunchInTicks(BALL_state.position, s->target, ticks, 0.0f, v);
    return MATH_sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  }
  return BALL_getKickSpeedTo(s->target, ticks);
}

bool FIRSTTIME_checkRecord(MatchPlayer* player, FirstTimeWork* work) {
  float height = 0.0f;
  // The reach test has to run first: it supplies the height by which the group search below picks
  // a member.
  if (!work->record.contactEvent || !CONTACT_canReach(player, &work->record, &height)) return false;
  if (work->record.kind != CONTACT_VARIANT_GROUP) return true;
  // A height set passes when a member's window holds the relative heading
  // at the ball's height.
  bool fits = false;
  return Animation::FindSequenceAlternative(work->record.sequence, height, work->relativeHeading, &fits) != nullptr &&
         fits;
}

bool FIRSTTIME_tryRecord(MatchPlayer* player, const ContactAnimation* record, FirstTimeWork* work,
                         const ContactAnimation* mirror, bool ignoreLower) {
  if (!record || !record->sequence || !record->contactEvent) return false;
  const float kick = RECEIVE_scratch(player)->kickHeading;
  const float rel = Animation::WrapTurn(kick - CONTACT_getPlayHeading(player, record));
  // Written even when the try fails, so a caller that needs its own relative heading afterwards
  // must set it again.
  work->relativeHeading = rel;
  // Once the record's own window takes the heading, its reach test decides and the mirror is not
  // asked. Both ends of this window count, while the mirror's do not: with windows 0.1 to 0.3 and
  // -0.3 to -0.1, a heading of 0.1 passes, -0.2 goes to the mirror and -0.1 fits neither.
  if ((ignoreLower || rel >= record->minDirection) && rel <= record->maxDirection) {
    work->record = *record;
    return FIRSTTIME_checkRecord(player, work);
  }
  if (mirror && mirror->sequence && mirror->contactEvent && rel > mirror->minDirection && rel < mirror->maxDirection) {
    work->record = *mirror;
    return FIRSTTIME_checkRecord(player, work);
  }
  return false;
}

bool FIRSTTIME_tryKind(MatchPlayer* player, int kind, FirstTimeWork* work, float kickSpeed, int level) {
  const float speed = player->body->speed;
  const float reference = PLAYER_getTargetOrBallHeading(player, speed < kSpeedClass0);
  const float rel = Animation::WrapTurn(RECEIVE_scratch(player)->kickHeading - reference);
  work->relativeHeading = rel;
  const int side = FIRSTTIME_kindSide(level, rel, LeftFooted(player));
  const Animation::Bank::Sequence* s = Animation::FindFirstTimeKick(kind, speed, rel, side);
  if (!s) return false;
  // A kick speed of exactly 17 still passes. The refusal ends this attempt only; the chooser goes
  // on to its next kind.
  if (s->GetKindCode() == kSoftKickKind && (s->flags & kSoftKickFlag) && kickSpeed > kSoftKickSpeed)
    return false;
  // A bank sequence has no numbered record, so it is measured into the work record to go through
  // the same reach test as the named ones.
  CONTACT_measureAnimation(s, &work->record, nullptr);
  return FIRSTTIME_checkRecord(player, work);
}

bool FIRSTTIME_chooseHeader(MatchPlayer* player, int twist, FirstTimeWork* work) {
  const ReceptionScratch* s = RECEIVE_scratch(player);
  HeaderWalk walk{};
  walk.touches = s->touchCount;
  walk.twist = twist;
  walk.allowed = FIRSTTIME_headerAllowed(player, twist);
  walk.pass = s->action == RECEIVE_ACTION_PASS;
  walk.relativeHeading = work->relativeHeading;
  // Folded to 0..0.5 turns, so the walk learns how far the ball's travel is off the body's target
  // heading but not to which side.
  walk.travelOffTarget = std::fabs(Animation::WrapTurn(BallTravel() - player->body->GetTargetHeading()));
  walk.ballSpeed = BallSpeed();
  walk.bodySpeed = player->body->speed;
  // Lives on this stack frame, so the walk may use the context pointer only during the call.
  RecordAsk ask{player, work};
  return FIRSTTIME_walkHeaderChoice(walk, AskRecord, &ask);
}

bool FIRSTTIME_chooseKick(MatchPlayer* player, FirstTimeWork* work) {
  // A dribble that has not yet run a frame has no stride to kick from.
  const Animation::Bank::AnimationControllerType4* dribble = RECEIVE_dribble(player);
  if (dribble && dribble->FrameCounter() == 0) return false;
  ReceptionScratch* s = RECEIVE_scratch(player);
  const float kickSpeed = FIRSTTIME_kickSpeed(player);
  const bool firstTouch = s->touchCount == 0;
  const PlayerBody* body = player->body;
  // This default stands for a ball already touched; only an untouched ball is classified by its
  // travel and speed.
  BallApproach approach{0, 2};
  if (firstTouch)
    approach = FIRSTTIME_classifyApproach(Animation::WrapTurn(BallTravel() - body->GetTargetHeading()),
                                          BallSpeed(), body->speed);
  const bool standing = body->speed < kStandingSpeed;
  work->relativeHeading =
      Animation::WrapTurn(s->kickHeading - PLAYER_getTargetOrBallHeading(player, standing));
  const int twist = TRAP_classifyTurn(player);
  MatchPlayer* opponent = nullptr;
  const float pressure = PLAYER_getPressure(player, 0, nullptr, &opponent);
  if (opponent && !standing && twist == 0) {
    // Pressed from the side he would play it to, a moving receiver leaves
    // the ball alone.
    float ahead[3];
    BALL_predictPosition(8, false, ahead);
    // Both headings are seen from the opponent, as the trap's own test
    // sees them.
    const float line = Heading(opponent->body->GetPosition(), body->GetPosition());
    // With the receiver at heading 0.90 from the opponent and the ball in eight ticks at 0.30, the
    // difference of -0.60 wraps to 0.40, which is over 1/3, and the kick is refused.
    if (std::fabs(Animation::WrapTurn(Heading(opponent->body->GetPosition(), ahead) - line)) > kPressedAway)
      return false;
  }
  const float goal = FIELD_distanceToGoalMouth(Vec(BALL_state.position));
  const bool inOwnBox = FIELD_isInPenaltyAreaAtEnd(OwnEnd(player), Vec(body->GetPosition()));
  // The shot branch's answer is final: a shot that finds nothing does not fall through to the pass
  // or point records.
  if (s->action == RECEIVE_ACTION_SHOT) return FIRSTTIME_chooseShotKick(player, work, twist, pressure, goal);
  const int bits = FIRSTTIME_actionBits(s->action, goal, pressure, inOwnBox);
  const bool pass = s->action == RECEIVE_ACTION_PASS;
  const bool lowSkill = PLAYER_getAttributeGrade(player, kAttrFirstTouch) < 2;
  KindAttempt attempts[FIRSTTIME_MAX_ATTEMPTS];
  const int n = FIRSTTIME_kindAttempts(bits, pass, kickSpeed, lowSkill, firstTouch, pressure,
                                       FIRSTTIME_level(approach), attempts);
  // The order of the attempts is their priority, since the first that fits is taken.
  for (int i = 0; i < n; ++i)
    if (FIRSTTIME_tryKind(player, attempts[i].kind, work, kickSpeed, attempts[i].level)) return true;
  // The kind tries have overwritten this heading, and they switch reference at body speed 2
  // instead of 3. At 2.5 they pass false where this call passes true, so it is measured afresh for
  // the header walk.
  work->relativeHeading =
      Animation::WrapTurn(s->kickHeading - PLAYER_getTargetOrBallHeading(player, standing));
  if (pass) return ChoosePassRecord(player, work, standing, twist, firstTouch, kickSpeed);
  return ChoosePointRecord(player, work, standing, twist, firstTouch, pressure);
}

bool FIRSTTIME_try(MatchPlayer* player, const ContactAnimation* record) {
  if (!player || !player->body || !Receiving(player)) return false;
  ReceptionScratch* s = RECEIVE_scratch(player);
  if (s->kickRequested == 0 || s->kickStarted) {
    // Mode 4 is the one set further down for an open request; once none is open it goes back to 1.
    if (s->lookMode == 4) s->lookMode = 1, s->lookCountdown = 0;
    return false;
  }
  // A request made at tick 100 is still good at 160 and lapses at 161. After the first touch this
  // limit no longer applies.
  if (s->touchCount == 0 && Now() - s->requestTick > FIRSTTIME_LAPSE_TICKS) {
    s->kickRequested = 0;
    return false;
  }
  s->lookMode = 4;
  s->lookCountdown = 0;
  // A human receiver's stick still steers the request until the kick starts;
  // a trap whose ball is still far off keeps its aim.
  RECEIVE_retargetPass(player);
  // Only a human's stick re-aims, so the ball is looked ahead for him alone.
  if (player->controller) {
    bool reaim = player->task != TASK_TRAP;
    if (!reaim) {
      float ahead[3];
      BALL_predictPosition(8, false, ahead);
      reaim = MATH_distanceXZ(ahead, player->body->GetPosition()) <= 96.0f;
    }
    if (reaim) RECEIVE_reaimPass(player);
  }
  FirstTimeWork work{};
  const bool chosen =
      record ? FIRSTTIME_tryRecord(player, record, &work, nullptr, false) : FIRSTTIME_chooseKick(player, &work);
  if (!chosen) return false;
  ++g_stats.chosen;
  // A trapping player has to be moved into the reception task before the kick starts in it.
  if (player->task != TASK_RECEIVE) RECEIVE_enterTask(player);
  // A failed start ends the reception, yet the answer is still true, so the caller must not take
  // true to mean that a kick is playing.
  if (!FIRSTTIME_startKick(player, &work)) RECEIVE_end(player, false);
  return true;
}

bool RECEIVE_trySlidingPass(MatchPlayer* player) {
  if (!player || !Receiving(player)) return false;
  const ReceptionScratch* s = RECEIVE_scratch(player);
  // Checked here although FIRSTTIME_try checks the request too: returning early leaves the look
  // mode untouched when no pass is open.
  if (!s->kickRequested || s->kickStarted || s->action != RECEIVE_ACTION_PASS) return false;
  return FIRSTTIME_try(player, FIRSTTIME_record(FIRSTTIME_SLIDING_RECORD));
}
