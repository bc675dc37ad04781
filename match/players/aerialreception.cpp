// The aerial reception's choice, contact-tick search and start
// (match/players/aerial.h).
#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/firstkick.h"
#include "anim/heightset.h"
#include "anim/matchbank.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teamquery.h"
#include "match/players/aerial.h"
#include "match/players/contactanim.h"
#include "match/players/firstchoice.h"
#include "match/players/firstshot.h"
#include "match/players/firsttime.h"
#include "match/players/firsttry.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivequery.h"
#include "match/players/receivescratch.h"
#include "platform/math.h"
#include "platform/settings.h"

namespace {

constexpr float kShotRange = 1920.0f;
constexpr int kAttrFlair = 4;
// A prediction flag that ends the height search without a result.
constexpr uint32_t kSearchStop = 0x4000000;
constexpr int kPredictionTicks = 480;
constexpr float kLowBall = 8.0f;
constexpr float kHighBall = 88.0f;
// Beyond this turn to either side a flair shot uses record 33 or 34 in place of 32.
constexpr float kBehind = 0.375f;
// A shot that meets the ball more than this many ticks ahead starts kFarShotEarlier ticks sooner
// and ends the reception with the kick.
constexpr int kFarShotTicks = 70;
constexpr int kFarShotEarlier = 5;
constexpr int kLookCountdown = 6;
constexpr float kAnticipationBlend = 6.0f;
constexpr float kSoftPass = 18.0f;
constexpr float kShotTableHighBall = 16.0f;  // above: the table skips its volley kinds for a runner
constexpr const char* kTwoPlayerHeader = "0SP_2PLAYER_HEADER_CP";

AerialStats g_stats;

int32_t Now() { return AI_clock.matchTick; }
bool Receiving(const MatchPlayer* p) { return p->task == TASK_RECEIVE || p->task == TASK_TRAP; }
MathVec3 Vec(const float* p) { return MathVec3{p[0], p[1], p[2]}; }
// A player without a team counts as attacking end 1, like one whose attackDir is not 1.
int AttackedEnd(const MatchPlayer* p) { return p->team && p->team->attackDir == 1 ? 0 : 1; }
float Heading(const float* from, const float* to) { return MATH_atan2rev(to[0] - from[0], to[2] - from[2]); }
// Stored one higher than the bank's index, so that 0 can mean no sequence; FromIndex takes the one
// off again and answers null for 0 or a number past the bank's count.
int BankIndex(const Animation::Bank::Sequence* s) { return s ? s->Index() + 1 : 0; }
const Animation::Bank::Sequence* FromIndex(int32_t i) {
  return i > 0 && i <= Animation::SequenceBank::Count() ? Animation::SequenceBank::Get(i - 1) : nullptr;
}

// The candidate of an attempt: a named sequence or one the bank finds.
struct Candidate {
  const Animation::Bank::Sequence* sequence;
  // Selects the contact search in AERIAL_startReception: by the contact's height for a kick found
  // in the bank, unless the ball is low, and by reach for a named sequence.
  bool fromBank;
};

// The shot table's walk over the bank: the first kind the bank holds is
// the candidate; whether it meets the ball is the contact-tick search's and
// the reach test's to say.
struct ShotTableAsk {
  float relative;
  int side;
  const Animation::Bank::Sequence* found;
};
bool AskShotKind(void* context, int kind, float speed) {
  ShotTableAsk* a = static_cast<ShotTableAsk*>(context);
  // Overwritten on each call, so a kind the bank lacks leaves null behind and the result says
  // whether this kind was found.
  a->found = Animation::FindFirstTimeKick(kind, speed, a->relative, a->side);
  return a->found != nullptr;
}
const Animation::Bank::Sequence* ShotTableKick(MatchPlayer* p, float rel) {
  const ReceptionScratch* s = RECEIVE_scratch(p);
  const int shotClass = SHOT_classify(s->shotRoll, RECEIVE_isFirstTimePlay(p));
  ShotTableAsk ask{rel, FIRSTTIME_shotSideSign(shotClass) > 0.0f ? 1 : 0, nullptr};
  ShotWalk walk{};
  walk.speed = p->body->speed;
  // The higher of the flight's apex and the present height counts, so a ball now low still passes
  // as high if its apex is above the limit.
  walk.highBall = std::fmax(BALL_state.apexHeight, BALL_state.position[1]) > kShotTableHighBall;
  walk.firstTouch = s->touchCount == 0;
  walk.ballToTarget = MATH_distanceXZ(BALL_state.position, s->target);
  // The ask record lives on this stack frame; its found field is read only after the walk has
  // reported success.
  return FIRSTTIME_walkShotTable(shotClass, walk, AskShotKind, &ask) ? ask.found : nullptr;
}

Candidate Choose(MatchPlayer* p, int flags, float rel) {
  const ReceptionScratch* s = RECEIVE_scratch(p);
  // The duel is checked before the action, so it applies to shots, passes and kicks to a point
  // alike. A null sequence from any branch makes AERIAL_startReception fail, and
  // AERIAL_tryReception moves on to its next attempt.
  if (flags & AERIAL_TWO_PLAYER) return {Animation::SequenceBank::FindByName(kTwoPlayerHeader), false};
  const float speed = p->body->speed;
  switch (s->action) {
    case RECEIVE_ACTION_SHOT:
      if (flags & AERIAL_FIRST_TIME) return {ShotTableKick(p, rel), true};
      if (flags & AERIAL_FLAIR) {
        const int record = std::fabs(rel) > kBehind ? (PLAYER_isLeftFooted(p) ? 33 : 34) : 32;
        const ContactAnimation* r = FIRSTTIME_record(record);
        return {r ? r->sequence : nullptr, false};
      }
      // The variants of "TRAP_STAND" by kind bits: this bank's stand has none.
      return {nullptr, true};
    case RECEIVE_ACTION_PASS:
      // The pass's own kick speed picks the kind: below 18 it asks for 0x502, from 18 up for 0x2.
      if (flags & AERIAL_FIRST_TIME)
        return {Animation::FindFirstTimeKick(FIRSTTIME_kickSpeed(p) < kSoftPass ? 0x502 : 0x2, speed, rel, 0), true};
      return {FIRSTTIME_record(1) ? FIRSTTIME_record(1)->sequence : nullptr, false};
    case RECEIVE_ACTION_POINT:
      if (flags & AERIAL_FIRST_TIME) return {Animation::FindFirstTimeKick(0x4, speed, rel, 0), true};
      return {FIRSTTIME_record(3) ? FIRSTTIME_record(3)->sequence : nullptr, false};
    default:
      return {nullptr, false};
  }
}

// A named candidate's alternative: a height set's member for no particular
// request (a ball at height 0, no turn), a group's first member, else the
// sequence itself.
const Animation::Bank::Sequence* Alternative(const Animation::Bank::Sequence* s) {
  // A sequence that is not a group stands for itself. The other paths may give null, which the
  // caller checks.
  if (s->GetNodeKind() != Animation::SEQNODE_GROUP) return s;
  const Animation::Bank::Sequence* first = s->GetMember(0);
  if (first && first->GetKind() == Animation::Bank::KIND_VALUE_BLEND)
    return Animation::FindSequenceAlternative(s, 0.0f, 0.0f, nullptr);
  return first;
}

}  // namespace

AerialStats& AERIAL_stats() { return g_stats; }

int AERIAL_attempts(const AerialSituation& a, int* out) {
  // The order is the priority, since AERIAL_tryReception stops at the first attempt that starts.
  // out needs room for AERIAL_MAX_ATTEMPTS entries: a challenged shot in the box with the flair
  // attempt fills all four.
  int n = 0;
  if (a.action == RECEIVE_ACTION_SHOT) {
    if (a.ballToTarget >= kShotRange) {
      out[n++] = AERIAL_FIRST_TIME;
    } else if (a.challenged) {
      if (a.inBox && a.random < 20 && a.challengerBehind && a.flairGrade >= 2) out[n++] = AERIAL_FLAIR;
      out[n++] = AERIAL_TWO_PLAYER;
      out[n++] = AERIAL_VOLLEY;
      out[n++] = AERIAL_VOLLEY_REACH;
    } else if (!a.inBox) {
      out[n++] = AERIAL_SHOT_VARIANT;
      out[n++] = AERIAL_FIRST_TIME;
    } else if (!a.inGoalArea) {
      // A random value of 15 with flair grade 2 picks the flair kick in a match; in practice it
      // fails the limit of 10 and, being below 60, gives the shot variant. A value of 75 gives the
      // volley.
      if (a.random < (a.practice ? 10 : 20) && a.flairGrade >= 2)
        out[n++] = AERIAL_FLAIR;
      else
        out[n++] = a.random < 60 ? AERIAL_SHOT_VARIANT : AERIAL_VOLLEY;
      out[n++] = AERIAL_VOLLEY_REACH;
      out[n++] = AERIAL_FIRST_TIME;
    } else {
      out[n++] = AERIAL_VOLLEY;
      out[n++] = AERIAL_VOLLEY_REACH;
      out[n++] = AERIAL_FIRST_TIME;
    }
    return n;
  }
  // Passes and kicks to a point try the duel only when challenged, and then the reach volley in
  // either case.
  if (a.challenged) out[n++] = AERIAL_TWO_PLAYER;
  out[n++] = AERIAL_VOLLEY_REACH;
  return n;
}

bool AERIAL_tryReception(MatchPlayer* player) {
  if (!player || !player->body || !Receiving(player)) return false;
  const ReceptionScratch* s = RECEIVE_scratch(player);
  if (!s->kickRequested || s->kickStarted) return false;
  MatchPlayer* c = s->challenger;
  if (c && Receiving(c) && !s->contestWon) {
    const ReceptionScratch* cs = RECEIVE_scratch(c);
    if (cs->kickStarted || cs->contestWon) return false;
  }
  const int end = AttackedEnd(player);
  AerialSituation a{};
  a.action = s->action;
  a.challenged = c != nullptr;
  a.ballToTarget = MATH_distanceXZ(BALL_state.position, s->target);
  a.inBox = FIELD_isInPenaltyAreaAtEnd(end, Vec(player->body->GetPosition()));
  a.inGoalArea = FIELD_isInGoalAreaAtEnd(end, Vec(player->body->GetPosition()));
  // The cast to unsigned keeps the remainder within 0 to 99 for negative values too: -1 becomes
  // 4294967295 and gives 95. The number is read from the ball and not drawn here, so repeated
  // calls with the same value and situation order the attempts alike.
  a.random = static_cast<int>(static_cast<uint32_t>(BALL_state.launchRandom) % 100u);
  a.challengerBehind = c && PLAYER_classifySideOf(player, c) == 1;
  a.flairGrade = PLAYER_getAttributeGrade(player, kAttrFlair);
  a.practice = Settings_GetInt("PRACTICE_MODE") != 0;
  int attempts[AERIAL_MAX_ATTEMPTS];
  const int n = AERIAL_attempts(a, attempts);
  // AERIAL_startReception makes its own changes to the player only after its last refusal, so a
  // failed attempt leaves the next one the same starting point.
  for (int i = 0; i < n; ++i)
    if (AERIAL_startReception(player, attempts[i])) return true;
  return false;
}

bool AERIAL_tryRequested(MatchPlayer* player) {
  if (!player || !player->body || !Receiving(player)) return false;
  const ReceptionScratch* s = RECEIVE_scratch(player);
  if (!s->kickRequested || s->kickStarted) return false;
  // Unlike AERIAL_tryReception this makes a single attempt and does not ask what the challenger is
  // doing.
  return AERIAL_startReception(player, AERIAL_FIRST_TIME);
}

int AERIAL_findHeightTick(float height) {
  float previous = 0.0f;
  for (int n = 0; n <= kPredictionTicks; ++n) {
    float at[3];
    uint32_t flags = 0;
    if (BALL_predict(n, true, at, &flags) != 2 || (flags & kSearchStop)) return -1;
    // For height 50, a ball at 58 on tick 11 and 41 on tick 12 stops here at 12; tick 11 is 8 away
    // and tick 12 is 9, so 11 is returned. A ball already at or below the height gives tick 0,
    // even if it is still rising.
    if (at[1] <= height) {
      // The tick before may lie nearer the height; tick 0 has none before.
      if (n > 0 && std::fabs(previous - height) < std::fabs(at[1] - height)) return n - 1;
      return n;
    }
    previous = at[1];
  }
  return -1;
}

float AERIAL_anticipationSpeed(float run, int ticks, int contactTicks, float contactDistance) {
  // Written as a negated comparison so that a NaN distance is refused as well. No ticks before the
  // contact animation also means no speed.
  if (!(contactDistance > 0.0f) || ticks <= contactTicks) return 0.0f;
  // A run of 120 with 30 ticks, 10 of them contact, and a contact distance of 60 gives 120 x 20 /
  // 60 = 40.
  return run * static_cast<float>(ticks - contactTicks) / contactDistance;
}

// Works in two halves. The first picks a sequence, finds the tick i at which the ball meets its
// contact, places the player for it and may refuse at each step; the second enters the task, sets
// the movement and stores what RECEIVE_secondTouchStep needs later.
bool AERIAL_startReception(MatchPlayer* player, int flags) {
  if (!player || !player->body || !Receiving(player)) return false;
  ReceptionScratch* s = RECEIVE_scratch(player);
  PlayerBody* body = player->body;
  const float rel = Animation::WrapTurn(s->kickHeading - body->GetTargetHeading());
  MatchPlayer* challenger = s->challenger;
  const bool challenged = challenger != nullptr;
  const Candidate candidate = Choose(player, flags, rel);
  // A sequence the bank lacks, or one without a contact, fails the attempt.
  if (!candidate.sequence) return false;
  const Animation::Bank::Sequence* alternative = Alternative(candidate.sequence);
  if (!alternative) return false;
  const Animation::SequenceEvent* contact = alternative->FindEventType27();
  if (!contact) return false;
  // The tick of the contact within the animation. Below, i counts from now to the meeting with the
  // ball, so i - c is the time left before the animation has to start.
  const int c = contact->time;
  const int32_t now = Now();

  // Both the present height and the apex must be under 8. Such a ball would satisfy a higher
  // contact height at tick 0, so it goes through the reach search even for a bank kick.
  const bool lowBall = BALL_state.position[1] < kLowBall && BALL_state.apexHeight < kLowBall;
  int i = -1;
  float ball[3];
  if (candidate.fromBank && !lowBall) {
    i = AERIAL_findHeightTick(static_cast<float>(contact->height));
    if (i >= 0) BALL_predictPosition(i, true, ball);
  } else {
    // A touch tick already past counts as 0 and not as a negative lead.
    const int ahead = s->touchTick > now ? s->touchTick - now : 0;
    int32_t tick = 0;
    if (CONTACT_findReachTick(body->GetPosition(), contact, ball, &tick, c + 5 + 2 * ahead)) i = tick;
  }
  // The animation may start up to two ticks late: with c = 12 a meeting at tick 10 passes and one
  // at 9 fails. The first test catches a search without a result.
  if (i < 0 || i < c - 2) return false;

  const float h = Heading(body->GetPosition(), ball);
  float target[3];
  // Steps back from the ball by the contact's distance, along his heading to the ball turned by
  // the contact's angle. Standing there, the animation's contact point falls on the ball.
  Animation::PointAtDistance(ball, -static_cast<float>(contact->distance), h + contact->angle, target);
  target[1] = 0.0f;
  // Challenged below head height, a duel already decided against him
  // leaves the ball to the challenger: only the winner goes up for it.
  const bool open = !challenged || ball[1] >= kHighBall || s->contestWon;
  // The last refusal; from here on the reception is committed.
  if (!open || !AERIAL_canReach(body->GetPosition(), target, i, c, challenged)) return false;

  RECEIVE_enterTask(player);
  player->taskStep = RECEIVE_STEP_AERIALWAIT;
  player->taskTimer = 0;
  // A challenger still running his own reception starts it over; the two
  // bodies' slides go, and this player's own is set below.
  RECEIVE_resetChallengerAnimation(challenger);
  const float run = MATH_distanceXZ(body->GetPosition(), target);
  // Needs ticks to spare and no challenger. When the bank lacks the sequence, the pointer is null
  // and the plain run below takes over.
  const Animation::Bank::Sequence* anticipate =
      !challenged && i > c ? Animation::SequenceBank::FindByName("INTERCEPT_ANTICIPATION_05") : nullptr;
  if (anticipate) {
    // He goes to the point in the ticks before the contact animation: the
    // anticipation's root motion carries him toward it as far as it plays
    // by then, and a slide over those ticks closes the rest.
    const int ahead = i - c;
    const float toward = Heading(body->GetPosition(), target);
    float direction = 0.0f, distance = 0.0f;
    // The clip may be shorter than the time left, so its motion is measured only as far as it
    // plays. With i = 30 and c = 12 there are 18 ticks; a clip of 10 ticks that carries him 20
    // straight toward a point 56 away leaves a slide of 36, or 2 a tick.
    const float played = std::fmin(static_cast<float>(ahead), static_cast<float>(anticipate->GetDuration()));
    Animation::Bank::Sequence::MotionBetween(anticipate, 0.0f, played, &direction, &distance);
    float reached[3];
    Animation::PointAtDistance(body->GetPosition(), distance, toward + direction, reached);
    body->StopMovement();
    Animation::PlayClip(body, anticipate, toward, kAnticipationBlend);
    body->SetMoveParameters(target[0] - reached[0], target[2] - reached[2], static_cast<float>(ahead), 0);
  } else if (!challenged && i > c) {
    // Without the anticipation he runs to the point in those ticks.
    body->requestedSpeed = run / static_cast<float>(i - c);
    body->SetTargetPosition(target, 1);
  } else {
    body->StopMovement();
    // Challenged, or without ticks to spare, he slides the whole way and arrives with the ball at
    // tick i. The minimum of 1 keeps the slide's duration above zero when i is 0.
    body->SetMoveParameters(target[0] - body->GetPosition()[0], target[2] - body->GetPosition()[2],
                            i >= 1 ? i : 1, 0);
  }
  // Despite its name this is the tick at which the animation starts, so that its contact falls on
  // now + i. At tick 1000 with i = 30 and c = 12 it is 1018, and the pending touch is set for
  // 1030.
  s->contactTick = now - c + i;
  CONTACT_setPendingTouch(player, now + i, ball);
  s->endAfterKick = 0;
  // Comes after the pending touch is set, so only the animation's start moves. At tick 1000 with i
  // = 80 and c = 12 it drops from 1068 to 1063, while the touch stays at 1080.
  if (s->action == RECEIVE_ACTION_SHOT && i > kFarShotTicks) {
    s->endAfterKick = 1;
    s->contactTick -= kFarShotEarlier;
  }
  s->lookCountdown = kLookCountdown;
  // Both are stored because the chosen sequence may be a group, in which case
  // RECEIVE_secondTouchStep plays the alternative.
  s->aerialSequence = BankIndex(candidate.sequence);
  s->aerialAlternative = BankIndex(alternative);
  for (int k = 0; k < 3; ++k) s->aerialContact[k] = ball[k];
  // From now on AERIAL_tryReception and AERIAL_tryRequested refuse this player until the flag is
  // cleared.
  s->kickStarted = 1;
  s->kickSerial = BALL_state.kickSerial;
  ++g_stats.started;
  if (flags & AERIAL_TWO_PLAYER) ++g_stats.twoPlayer;
  // Runs the reception at once, so the step, the contact tick and the stored sequences have to be
  // in place before this call.
  RECEIVE_update(player);
  return true;
}

void RECEIVE_secondTouchStep(MatchPlayer* player) {
  ReceptionScratch* s = RECEIVE_scratch(player);
  // Called before the start tick, it does nothing. A start tick already past, as a slightly late
  // meeting gives, lets the kick begin on the first call.
  if (Now() < s->contactTick) return;
  const Animation::Bank::Sequence* kick = FromIndex(s->aerialSequence);
  if (!kick || kick->GetNodeKind() == Animation::SEQNODE_GROUP) kick = FromIndex(s->aerialAlternative);
  FirstTimeWork work{};
  CONTACT_measureAnimation(kick, &work.record, nullptr);
  // Measured afresh against the direction to the ball at this moment, unlike the turn used for
  // choosing the sequence, which was taken against the body's target heading.
  work.relativeHeading = Animation::WrapTurn(s->kickHeading - PLAYER_getHeadingToBall(player));
  // Read before FIRSTTIME_startKick, so that nothing the kick does to the scratch can change the
  // decision.
  const bool end = s->endAfterKick != 0;
  if (!FIRSTTIME_startKick(player, &work)) {
    RECEIVE_end(player, false);
    return;
  }
  // Reached only after the kick has started, so a duel that fails to start is counted in twoPlayer
  // but not here.
  if (kick && kick == Animation::SequenceBank::FindByName(kTwoPlayerHeader)) ++g_stats.twoPlayerPlayed;
  if (end) RECEIVE_end(player, false);
}
