#include "match/players/stumble.h"

#include <algorithm>
#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/clipseq.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/challenge.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/seqdataset.h"
#include "platform/math.h"

namespace {

using Animation::Bank::Sequence;
using Animation::SequenceBank;
using Animation::SequenceEvent;
using Animation::WrapTurn;

constexpr int ATTR_MARKING = 10;
constexpr int kDribbleController = 4;
constexpr float kFacingLimit = 0.25f;
constexpr float kSpeedMatch = 3.1f;
constexpr float kTurnMatch = 0.09166667f;
constexpr float kHeightMatch = 8.0f;
constexpr float kMaxSpeedNeed = 2.0f;
// How far from where he stands the start point a poke asks for may lie: the
// contact tick's own tolerance for where the poke leaves him.
constexpr float kStartTolerance = 8.0f;
// A running player may run on straight at his pace for up to this many
// ticks before the poke starts; below the least speed he pokes at once.
constexpr int kRunInTicks = 10;
constexpr float kRunInMinSpeed = 1.0f;
// The speed need allowed by the run-in angle: below 1/8 turn, 1/4, else.
constexpr float kCutAngles[2] = {0.125f, 0.25f};
constexpr float kCutSpeeds[3] = {0.5f, 1.0f, 2.0f};
// A candidate at the same or a later frame replaces the best only when it
// meets the ball's height better by the first margin and needs less speed by
// the second, and is no worse than the last two on the turn and the speed
// differences.
constexpr float kHeightMargin = 1.0f;
constexpr float kNeedMargin = 0.1f;
constexpr float kTurnMargin = 0.05f;
constexpr float kSpeedMargin = 0.25f;

constexpr float kBlockRange = 240.0f;
constexpr int kBlockLookAhead = 8;
constexpr float kBlockMaxHeight = 64.0f;
constexpr uint32_t kDiveMask = 0x4;
constexpr uint32_t kDiveFlag1 = 0x1;
constexpr float kDiveFacing = 0.125f;
constexpr float kDiveSpeed = 4.0f;
constexpr float kDiveMinReach = 48.0f;
constexpr float kDiveCone = 0.083333336f;
constexpr float kDiveLineTolerance = 8.0f;
constexpr float kDiveSpeedTolerance = 0.5f;
constexpr float kDiveTakeDistance = 48.0f;

ChallengePlan g_plans[MATCH_PLAYERS];
AI::SequenceDataSet* g_stumbleSet = nullptr;

ChallengePlan& PlanOf(const MatchPlayer* p) {
  const long i = p - AI_players;
  return g_plans[i >= 0 && i < MATCH_PLAYERS ? i : 0];
}

struct Candidate {
  const Sequence* sequence;
  int lead, frame;  // the ticks of the run in, the contact frame
  float height, need, turn, speed;  // the four measures
  float start[3], ball[3];
  float heading;
};

bool Better(const Candidate& c, const Candidate& best) {
  if (c.lead + c.frame < best.lead + best.frame) return true;
  return c.height + kHeightMargin < best.height && c.need + kNeedMargin < best.need &&
         c.turn <= best.turn + kTurnMargin && c.speed <= best.speed + kSpeedMargin;
}

float AllowedNeed(float cutAngle) {
  const float a = std::fabs(cutAngle);
  return a < kCutAngles[0] ? kCutSpeeds[0] : (a < kCutAngles[1] ? kCutSpeeds[1] : kCutSpeeds[2]);
}

// The frames of one poke at which the foot meets the predicted ball. The
// poke's contact distance counts from where the body stands as it starts
// (its own run up to the contact is in it), and the body moves by the
// poke's root motion alone: a frame counts only when the start point it
// asks for, the contact distance short of the ball, lies within the
// tolerance of where the poke starts. A running player may run in first,
// straight on at his pace, and start the poke where his run brings him.
// The poke plays on its frame set, whose controller takes a wanted frame
// within the set's contact frames: a frame outside them would make the
// contact earlier or later than planned, so only those frames count.
void TryPoke(MatchPlayer* p, const Sequence* seq, int phaseLimit, bool fullWindow, Candidate* best,
             bool* found) {
  const PlayerBody* body = p->body;
  const float error = WrapTurn(PLAYER_getHeadingToBall(p) - body->GetHeading());
  const float speedDiff = std::fabs(seq->GetSpeed() - body->speed);
  const float turnDiff = std::fabs(WrapTurn(seq->GetTurn() - error));
  if (!(speedDiff < kSpeedMatch) || !(turnDiff < kTurnMatch)) return;
  const SequenceEvent* e = seq->FindEventType27();
  if (!e) return;
  const int a = e->time;
  int b = e->endTime > e->time ? e->endTime : e->time;
  if (!fullWindow) b = a + static_cast<int>((b - a) * 0.5f);
  int first = a < 1 ? 1 : a;
  if (const Animation::Bank::FrameBlendSet* set = SequenceBank::FrameSetOf(seq);
      set && set->smallestContact <= set->largestContact) {
    first = std::max(first, static_cast<int>(set->smallestContact));
    b = std::min(b, static_cast<int>(set->largestContact));
  }
  const int leads = body->speed >= kRunInMinSpeed ? kRunInTicks : 0;
  for (int lead = 0; lead <= leads; ++lead) {
    float from[3];
    Animation::PointAtDistance(body->GetPosition(), body->speed * static_cast<float>(lead),
                               body->GetHeading(), from);
    for (int t = first; lead + t < phaseLimit && t <= b; ++t) {
      float ball[3];
      BALL_predictPosition(lead + t, true, ball);
      const float heightMiss = std::fabs(ball[1] - static_cast<float>(e->height));
      if (heightMiss > kHeightMatch) continue;
      const float toBall = MATH_atan2rev(ball[0] - from[0], ball[2] - from[2]);
      if (!(std::fabs(WrapTurn(toBall - body->GetHeading() - seq->GetTurn())) < kTurnMatch)) continue;
      float start[3];
      Animation::PointAtDistance(ball, -static_cast<float>(e->distance), toBall, start);
      const float dx = start[0] - from[0], dz = start[2] - from[2];
      const float gap = MATH_sqrt(dx * dx + dz * dz);
      const float need = gap / static_cast<float>(t);
      const float runIn = dx == 0.0f && dz == 0.0f ? 0.0f : WrapTurn(MATH_atan2rev(dx, dz) - toBall);
      if (!(gap <= kStartTolerance) || need > kMaxSpeedNeed || !(need < AllowedNeed(runIn))) continue;
      const Candidate c{seq,
                        lead,
                        t,
                        heightMiss,
                        need,
                        turnDiff,
                        speedDiff,
                        {start[0], start[1], start[2]},
                        {ball[0], ball[1], ball[2]},
                        toBall};
      if (!*found || Better(c, *best)) {
        *best = c;
        *found = true;
      }
    }
  }
}

}  // namespace

bool CHALLENGE_plan(MatchPlayer* player, bool noPhaseLimit) {
  ChallengePlan& plan = PlanOf(player);
  const int32_t now = AI_getCurrentTick();
  if (plan.plannedTick == now) return plan.found != 0;
  plan = ChallengePlan{};
  plan.plannedTick = now;
  const PlayerBody* body = player->body;
  if (!(std::fabs(WrapTurn(PLAYER_getHeadingToBall(player) - body->GetHeading())) <= kFacingLimit))
    return false;
  const int phaseLimit = noPhaseLimit ? BALL_PHASE_NONE : BALL_getOwnerAnimationPhase();
  const bool fullWindow = PLAYER_getAttributeGrade(player, ATTR_TACKLING) == 3 &&
                          PLAYER_getAttributeGrade(player, ATTR_STRENGTH) == 3;
  Candidate best{};
  bool found = false;
  for (const Sequence* s = SequenceBank::FindFirst(Animation::SEQNODE_PLAIN, CHALLENGE_POKE_KIND,
                                                   CHALLENGE_POKE_GROUP, -1, false);
       s; s = SequenceBank::FindNext())
    if (s->GetCategory() == CHALLENGE_POKE_CATEGORY)
      TryPoke(player, s, phaseLimit, fullWindow, &best, &found);
  if (!found) return false;
  const SequenceEvent* e = best.sequence->FindEventType27();
  plan.found = 1;
  plan.sequence = best.sequence;
  plan.windowStart = e->time;
  plan.windowEnd = e->endTime > e->time ? e->endTime : e->time;
  plan.frame = best.frame;
  plan.startTick = now + best.lead;
  plan.contactTick = plan.startTick + best.frame;
  plan.startHeading = best.heading;
  for (int k = 0; k < 3; ++k) {
    plan.startPoint[k] = best.start[k];
    plan.ballPoint[k] = best.ball[k];
  }
  // Where the poke's root motion leaves him: its frame set carries the body
  // up to the contact frame it plays the poke at.
  float travel[3];
  CHALLENGE_pokeTravel(best.sequence, best.frame, best.heading, travel);
  for (int k = 0; k < 3; ++k) plan.endPoint[k] = plan.contactPoint[k] = best.start[k] + travel[k];
  // The run in: straight on at his pace, as the plan foresaw it.
  plan.runHeading = body->GetHeading();
  plan.runSpeed = body->speed;
  return true;
}

const ChallengePlan& CHALLENGE_getPlan(const MatchPlayer* player) { return PlanOf(player); }

void CHALLENGE_pokeTravel(const Sequence* poke, int frame, float heading, float travel[3]) {
  travel[0] = travel[1] = travel[2] = 0.0f;
  const Animation::Bank::FrameBlendSet* set = SequenceBank::FrameSetOf(poke);
  if (!set) return;
  // The wanted frame as the poke's controller takes it: within the set's
  // contact frames.
  int w = frame;
  if (set->smallestContact <= set->largestContact)
    w = std::min(std::max(w, static_cast<int>(set->smallestContact)), static_cast<int>(set->largestContact));
  float distance = 0.0f, direction = 0.0f;
  set->MotionBetween(static_cast<float>(w), 0.0f, static_cast<float>(w), 0.0f, false, &distance, &direction);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  Animation::PointAtDistance(origin, distance, WrapTurn(heading + direction), travel);
  travel[1] = 0.0f;
}

bool STUMBLE_tryStart(MatchPlayer* player, int32_t* contactTick, bool noPhaseLimit) {
  if (player->task == TASK_CHALLENGE) return false;
  if (!CHALLENGE_plan(player, noPhaseLimit)) return false;
  if (contactTick) *contactTick = PlanOf(player).contactTick;
  return true;
}

bool STUMBLE_tryBlockingFall(MatchPlayer* player, int mode, bool flag) {
  MatchPlayer* receiver = BALL_state.intendedReceiver;
  PlayerBody* body = player->body;
  if (!receiver || !g_stumbleSet || !TEAM_noneLyingInTask6(player) ||
      PLAYER_getDistanceToBall(player) > kBlockRange)
    return false;
  const int32_t now = AI_getCurrentTick();
  int32_t tick = now + kBlockLookAhead;
  float aim[3];
  if (flag) {
    BALL_predictPosition(kBlockLookAhead, true, aim);
  } else if (!PLAYER_getReservedTouch(receiver, &tick, aim)) {
    return false;
  }
  const int ticks = tick - now;
  if (ticks < 1) return false;
  const float toAim = PLAYER_getHeadingTo(player, aim);
  if (std::fabs(WrapTurn(body->GetHeading() - toAim)) > kFacingLimit) return false;
  float atTick[3];
  BALL_predictPosition(ticks, true, atTick);
  if (atTick[1] > kBlockMaxHeight) return false;
  // The ball's line: through the aim along its travel.
  const float lx = MATH_sinrev(BALL_state.travelHeading), lz = MATH_cosrev(BALL_state.travelHeading);
  const Sequence* best = nullptr;
  float bestLine = 0.0f, bestSpeed = 0.0f, bestLand[3] = {0.0f, 0.0f, 0.0f};
  int bestTicks = 1;
  for (int i = 0; i < g_stumbleSet->count; ++i) {
    const Sequence* s = g_stumbleSet->getItem(i)->sequence;
    if ((s->flags & kDiveMask) != kDiveMask || (mode != 1 && (s->flags & kDiveFlag1))) continue;
    const SequenceEvent* e = s->FindEventType27();
    if (!e || e->time < ticks) continue;
    const float direction = WrapTurn(body->GetHeading() + e->angle);
    const float speedDiff = std::fabs(s->GetSpeed() - body->speed);
    if (!(std::fabs(WrapTurn(direction - toAim)) < kDiveFacing) || !(speedDiff < kDiveSpeed)) continue;
    float land[3];
    Animation::PointAtDistance(body->GetPosition(), e->distance, direction, land);
    if (!(e->distance > kDiveMinReach) ||
        !(std::fabs(WrapTurn(PLAYER_getHeadingTo(player, land) - toAim)) < kDiveCone))
      continue;
    const float line = std::fabs((land[0] - aim[0]) * lz - (land[2] - aim[2]) * lx);
    if (!best || line + kDiveLineTolerance < bestLine ||
        (line < bestLine + kDiveLineTolerance && speedDiff + kDiveSpeedTolerance < bestSpeed)) {
      best = s;
      bestLine = line;
      bestSpeed = speedDiff;
      for (int k = 0; k < 3; ++k) bestLand[k] = land[k];
      bestTicks = e->time >= 1 ? e->time : 1;
    }
  }
  if (!best || !(bestLine < kDiveTakeDistance)) return false;
  PLAYER_setTask(player, TASK_LYING, 0, best->GetDuration(), 0);
  body->StopMovement();
  const float heading = body->GetHeading();
  if (Animation::PlayClip(body, best, heading, best->GetBlend())) {
    // The dive's root motion carries the body; the slide brings it the rest
    // of the way to where the dive lands by its contact frame, in the ball's
    // way. Without it the diver went down short of the ball's line while the
    // ball went by him at the dive's reach (72 in the kit), out of every
    // capsule.
    // The node travels by the clip's own root motion (none for a clip
    // without tracks).
    float direction = 0.0f, distance = 0.0f;
    Animation::Bank::MotionBetween(*static_cast<const Animation::Bank::ClipSequence*>(best), 0.0f,
                                   static_cast<float>(bestTicks), 0.0f, false, &distance, &direction);
    const float way = WrapTurn(heading + direction);
    const float* at = body->GetPosition();
    body->SetMoveParameters(bestLand[0] - MATH_sinrev(way) * distance - at[0],
                            bestLand[2] - MATH_cosrev(way) * distance - at[2], bestTicks, 0);
  }
  if (flag) {
    player->steadiness /= 2;
    receiver->steadiness /= 2;
  }
  return true;
}

int STUMBLE_getDelayClass(const MatchPlayer* player) {
  int grade = PLAYER_getAttributeGrade(player, ATTR_MARKING);
  grade = grade < 0 ? 0 : (grade > 3 ? 3 : grade);
  return 4 - grade;
}

int BALL_getOwnerAnimationPhase() {
  const MatchPlayer* owner = BALL_state.owner;
  const Animation::AnimationController* c = owner && owner->body ? owner->body->GetCurrent() : nullptr;
  if (!c || c->GetType() != kDribbleController || !(BALL_state.flags & BALLF_AT_FEET)) return BALL_PHASE_NONE;
  const int phase = static_cast<int>(c->GetTime());
  return phase < 0 ? BALL_PHASE_NONE : phase;
}

bool PLAYER_isLyingInTask6(const MatchPlayer* player) {
  const Sequence* seq = player && player->body ? player->body->GetCurrentSequence() : nullptr;
  return player && player->task == TASK_LYING && seq && seq->GetKindCode() == STUMBLE_SET_KIND;
}

bool TEAM_noneLyingInTask6(const MatchPlayer* player) {
  const MatchTeam* team = player ? player->team : nullptr;
  if (!team) return true;
  for (int i = 1; i < team->playerCount && i < TEAM_PLAYERS; ++i)
    if (team->players[i] != player && PLAYER_isLyingInTask6(team->players[i])) return false;
  return true;
}

void STUMBLE_init() {
  AI::SequenceDataSet::destroy(&g_stumbleSet);
  g_stumbleSet = AI::SequenceDataSet::create(STUMBLE_SET_KIND, 0xFFFFFFFFu, false, nullptr);
  for (ChallengePlan& p : g_plans) p = ChallengePlan{};
}

void STUMBLE_exit() { AI::SequenceDataSet::destroy(&g_stumbleSet); }

const AI::SequenceDataSet* STUMBLE_getSet() { return g_stumbleSet; }
