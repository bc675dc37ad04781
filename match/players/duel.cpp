// Task 37: the side-by-side duel with a dribbler.
#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstats.h"
#include "match/core/simrand.h"
#include "match/players/playerreset.h"
#include "match/players/ballcontact.h"
#include "match/players/challenge.h"
#include "match/players/challengeclass.h"
#include "match/players/contacttask.h"
#include "match/players/controller.h"
#include "match/players/jostle.h"
#include "match/players/jostle_internal.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivequery.h"
#include "match/players/supportrun.h"
#include "platform/math.h"

using namespace jostle;

namespace {

constexpr int kTaskRecoveryUp = 6;
constexpr int kTaskRecoveryDown = 7;
constexpr float kBlend = 8.0f;
// The lean a defender runs beside the dribbler with, shoulder to shoulder.
constexpr const char* kLean = "LOCO_LEAN_DS";
constexpr float kTackleLean = 0.125f;
constexpr float kAutoTackleTurn = 1.0f / 6.0f;
constexpr float kPushTurn = 0.2777778f;
constexpr float kContactTurn = 0.06111111f;
constexpr float kShoulderGap = 32.0f;
constexpr float kContactNear = 16.0f;
constexpr float kCloseShare = 0.25f;
constexpr float kRunLead = 48.0f;
constexpr float kCourseCone = 0.0625f;
constexpr float kCourseReach = 160.0f;
constexpr float kMinimumPace = 0.5f;
constexpr float kQuarterTurn = 0.25f;
constexpr float kAhead = 48.0f;
constexpr float kCleanSpeed = 3.0f;
constexpr int kSwitchTicks = 15;
constexpr int kChannelTackle = 9;
constexpr int kAttrStrength = 18;
constexpr int kAttrTackling = 19;
constexpr float kLeanPerStrength = 1.0f / 72000.0f;
constexpr float kLeanPerTick = 1.0f / 360.0f;
// The facing and clean-tackle tolerances by tackling grade 0-3.
constexpr float kGradeTurns[4] = {1.0f / 6.0f, 0.19444444f, 0.2777778f, DUEL_START_LEAN};
constexpr float kFacingTurns[4] = {1.0f / 6.0f, 7.0f / 36.0f, 5.0f / 18.0f, DUEL_START_LEAN};
constexpr int kEagerFoulsAndBookings = 8;
constexpr int kEagerBookings = 4;

const Animation::Bank::Sequence* Seq(const char* name) { return Animation::SequenceBank::FindByName(name); }

int Grade(const MatchPlayer* p, int attribute) {
  const int g = PLAYER_getAttributeGrade(p, attribute);
  return g < 0 ? 0 : g > 3 ? 3 : g;
}

// d: the heading from the dribbler to the duellist less the dribbler's
// heading to the ball, wrapped.
float SideTurn(const MatchPlayer* duellist, const MatchPlayer* dribbler) {
  const float* at = dribbler->body->GetPosition();
  return Animation::WrapTurn(Heading(at, duellist->body->GetPosition()) - Heading(at, BALL_state.position));
}

int8_t SignOf(float d) { return d > 0.0f ? 1 : d < 0.0f ? -1 : 0; }

bool MayDuel(MatchPlayer* p, MatchPlayer* dribbler) {
  return BALL_state.intendedReceiver == dribbler && (!p->controller || PLAYER_mayChallenge(p));
}

// Plays the sequence (mirrored on the right) at the heading; null when the
// bank lacks it or the pool is exhausted.
Animation::AnimationController* Play(MatchPlayer* p, const Animation::Bank::Sequence* s, bool mirrored,
                                     float heading) {
  Animation::AnimationController* c = Animation::PlayClip(p->body, s, heading, kBlend, 1.0f, 0.0f, mirrored);
  if (!c) return nullptr;
  p->body->StopMovement();
  return c;
}

bool TeammateInContact(const MatchPlayer* p) {
  if (!p->team) return false;
  const MatchTeam& t = *p->team;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    const MatchPlayer* m = t.players[i];
    if (m && m != p && (m->task == TASK_DUEL || m->task == CONTACT_TASK)) return true;
  }
  return false;
}

// The set a move runs on into (the direction set its follow-up request
// starts), as its bank index; -1 without one.
int32_t RunOnSet(const Animation::Bank::Sequence* move) {
  const Animation::SequenceRequestBase* r = move->GetFollowUpRequest();
  if (!r || r->GetType() != Animation::SEQREQUEST_SEQUENCE) return -1;
  return static_cast<int32_t>(static_cast<const Animation::Bank::SequenceRequest*>(r)->Id() & 0xFFFF);
}

// Step 1: the auto tackle has played; he receives the ball he took.
void FinishAutoTackle(MatchPlayer* p, DuelScratch* s) {
  if (Now() < s->endTick) return;
  const Animation::Bank::Sequence* next = s->followUp >= 0 ? Animation::SequenceBank::Get(s->followUp) : nullptr;
  if (!next) next = Seq(Animation::LOCOMOTION_RUN_GROUP);
  const ReceiveRequest request{next, p->body->speed, 0.0f, 1.0f};
  RECEIVE_start(nullptr, p, &request, nullptr);
  if (BALL_state.owner != p) BALL_takePossession(p, true);
  p->ballInControl = 1;
}

// Step 6: the ball taken from a dribbler leaning the wrong way.
bool TryAutoTackle(MatchPlayer* p, MatchPlayer* dribbler, DuelScratch* s, float d) {
  if (s->lean >= kTackleLean || std::fabs(d) >= kAutoTackleTurn) return false;
  const Animation::Bank::Sequence* mine = Seq("JOSTLE_AUTO_TACKLE_RIGHT_EVEN");
  const Animation::Bank::Sequence* his = Seq("JOSTLE_AUTO_TACKLE_RIGHT_EVEN_2");
  if (!mine || !his || mine->GetDuration() == 0) return false;
  const bool mirrored = s->side == 1;
  const float heading = Heading(dribbler->body->GetPosition(), BALL_state.position);
  BALL_releasePossessionQuiet(dribbler);
  BALL_takePossession(p, true);
  Play(p, mine, mirrored, heading);
  PLAYER_setTask(dribbler, kTaskRecoveryDown, 0, his->GetDuration(), 0);
  Play(dribbler, his, mirrored, heading);
  p->taskStep = 1;
  p->taskTimer = 0;
  const int32_t length = mine->GetDuration();
  s->endTick = Now() + length;
  s->followUp = RunOnSet(mine);
  ++JOSTLE_mutableCounts().autoTackles;
  // The ball goes where the move leaves his feet, unless it is already
  // running that way and no farther.
  float direction = 0.0f, distance = 0.0f;
  Animation::Bank::Sequence::MotionBetween(mine, 0.0f, static_cast<float>(length), &direction, &distance);
  if (mirrored) direction = -direction;
  float moved[3], t[3], b[3];
  Animation::PointAtDistance(p->body->GetPosition(), distance, Animation::WrapTurn(heading + direction),
                             moved);
  Animation::PointAtDistance(moved, kAhead, p->body->GetTargetHeading(), t);
  BALL_predictPosition(length, true, b);
  const float rel = std::fabs(Animation::WrapTurn(Heading(t, b) - p->body->GetTargetHeading()));
  if (rel > kQuarterTurn || (rel < kQuarterTurn && MATH_distanceXZ(b, p->body->GetPosition()) >
                                                       MATH_distanceXZ(t, p->body->GetPosition())))
    BALL_kickToArriveAt(p, t, length, 0.0f, 0);
  return true;
}

// Step 7: a stronger dribbler shrugs him off.
bool TryPush(MatchPlayer* p, MatchPlayer* dribbler, const DuelScratch* s, float d) {
  if (!s->aggressive || std::fabs(d) >= kPushTurn) return false;
  if (Grade(dribbler, kAttrStrength) < Grade(p, kAttrStrength) + 2) return false;
  const Animation::Bank::Sequence* push = Seq("JOSTLE_DRIBBLER_PUSH_RIGHT");
  if (!push) return false;
  PLAYER_setTask(p, kTaskRecoveryUp, 0, push->GetDuration(), 0);
  Play(p, push, s->side == 1, Heading(dribbler->body->GetPosition(), BALL_state.position));
  ++JOSTLE_mutableCounts().pushes;
  return true;
}

}  // namespace

DuelScratch* DUEL_scratch(MatchPlayer* player) { return reinterpret_cast<DuelScratch*>(player->taskScratch); }

int DUEL_decisionDelay(const MatchPlayer* player) {
  return PLAYER_getAttribute(player, kAttrTackling, false) * 60 / 100 + 20;
}

bool DUEL_isEager(MatchPlayer* player) {
  const int side = player->team ? player->team->side : 0;
  const int ownEnd = player->team && player->team->attackDir ? 1 : 0;
  const MathVec3 ball{BALL_state.position[0], BALL_state.position[1], BALL_state.position[2]};
  if (FIELD_isInPenaltyAreaAtEnd(ownEnd, ball)) return false;
  if (STATS_isPlayerBooked(player->statsRow)) return false;
  const TeamMatchStats& t = STATS_block.teams[side];
  if (t.cards + t.fouls >= kEagerFoulsAndBookings || t.cards >= kEagerBookings) return false;
  const int limit = (125 - PLAYER_getAttribute(player, kAttrTackling, false)) / 5;
  return static_cast<int>(SIMRAND_range(0, 100)) <= limit;
}

void JOSTLE_startSideTask(MatchPlayer* player, MatchPlayer* dribbler) {
  if (!player || !dribbler || !player->body || !dribbler->body || TeammateInContact(player)) return;
  PLAYER_setTask(player, TASK_DUEL, 0, 0, 0);
  ++JOSTLE_mutableCounts().duels;
  DuelScratch* s = DUEL_scratch(player);
  s->opponent = PlayerIndex(dribbler);
  s->lean = DUEL_START_LEAN;
  s->aggressive = 0;
  s->followUp = -1;
  s->delay = DUEL_decisionDelay(player);
  s->eager = DUEL_isEager(player) ? 1 : 0;
  DUEL_update(player);
}

float DUEL_leanStep(const MatchPlayer* duellist, const MatchPlayer* dribbler) {
  const int diff =
      PLAYER_getAttribute(duellist, kAttrStrength, false) - PLAYER_getAttribute(dribbler, kAttrStrength, false);
  return static_cast<float>(diff) * kLeanPerStrength + kLeanPerTick;
}

bool DUEL_isFacingDribbler(const MatchPlayer* player, float d) {
  // On purpose the signed d, not its size: any d on the negative side passes.
  return d < kFacingTurns[Grade(player, kAttrTackling)];
}

bool DUEL_decide(MatchPlayer* player) {
  DuelScratch* s = DUEL_scratch(player);
  MatchPlayer* dribbler = PlayerAt(s->opponent);
  s->decided = s->aggressiveDecision = 0;
  if (const HumanController* c = player->controller) {
    if (PLAYER_isInputChannel7Held(player)) {
      s->decided = 1;
      return true;
    }
    if (CONTROLLER_readChannel(c, kChannelTackle) != 0 || Now() - c->switchTick < kSwitchTicks) {
      s->decided = s->aggressiveDecision = 1;
      return true;
    }
    return false;
  }
  if (TeamHasHumans(player) || !dribbler || player->taskTimer < s->delay) return false;
  if (!s->eager && !DUEL_isFacingDribbler(player, SideTurn(player, dribbler))) return false;
  s->decided = s->aggressiveDecision = 1;
  return true;
}

bool DUEL_canKeepSide(MatchPlayer* player) {
  const DuelScratch* s = DUEL_scratch(player);
  return JOSTLE_canShoulder(player, PlayerAt(s->opponent), false, s->lean);
}

bool DUEL_shoulderTarget(MatchPlayer* player, float* point) {
  const DuelScratch* s = DUEL_scratch(player);
  const MatchPlayer* dribbler = PlayerAt(s->opponent);
  if (!dribbler || !dribbler->body) return false;
  const float* at = dribbler->body->GetPosition();
  // He works along the dribbler's side from where the lean stands: the
  // back of the shoulder when the duel starts (where the charge put him),
  // level with him at a quarter turn, ahead of him, with the ball in
  // reach, once the lean is nearly spent.
  const float side = s->side < 0 ? -s->lean : s->lean;
  Animation::PointAtDistance(at, kShoulderGap, Animation::WrapTurn(Heading(at, BALL_state.position) + side), point);
  return true;
}

void DUEL_runBeside(MatchPlayer* player, const MatchPlayer* dribbler, const float* shoulder) {
  // A body wants no speed once it reaches its move target, so he steers at
  // the shoulder point carried a stretch along the dribbler's run and sets his
  // own pace: the dribbler's speed, plus or minus a quarter of how far the
  // shoulder point lies ahead of or behind him along that run. His course
  // keeps within a sixteenth of a turn of the dribbler's: the duel holds
  // only while their courses lie within a twelfth (the shoulder test), and
  // a sharper cut in at the point broke it off at once.
  PlayerBody* b = player->body;
  const float* at = b->GetPosition();
  const float along[2] = {MATH_sinrev(dribbler->body->GetHeading()),
                          MATH_cosrev(dribbler->body->GetHeading())};
  const float gap = (shoulder[0] - at[0]) * along[0] + (shoulder[2] - at[2]) * along[1];
  const float aim[2] = {shoulder[0] + along[0] * kRunLead - at[0], shoulder[2] + along[1] * kRunLead - at[2]};
  const float course = dribbler->body->GetTargetHeading();
  float h = MATH_atan2rev(aim[0], aim[1]);
  const float off = Animation::WrapTurn(h - course);
  if (off > kCourseCone) h = course + kCourseCone;
  if (off < -kCourseCone) h = course - kCourseCone;
  float target[3];
  Animation::PointAtDistance(at, kCourseReach, h, target);
  target[1] = shoulder[1];
  b->SetTargetPosition(target, 0);
  // He faces along his course: the body keeps the facing it was last asked
  // for, and running well off it goes at a side step's or a back pedal's
  // pace (he fell out of reach).
  b->facingRequest = h;
  const float pace = dribbler->body->speed + kCloseShare * gap;
  b->requestedSpeed = pace > kMinimumPace ? pace : kMinimumPace;
}

bool DUEL_chooseAggressiveTackle(MatchPlayer* player, float d, const Animation::Bank::Sequence** tackler,
                                 const Animation::Bank::Sequence** victim, bool* clean) {
  const DuelScratch* s = DUEL_scratch(player);
  const bool right = s->side < 0;
  const Animation::Bank::Sequence* base = Seq(right ? "JOSTLE_AGGR_TACKLE_RIGHT" : "JOSTLE_AGGR_TACKLE_LEFT");
  const Animation::SequenceEvent* event = base ? base->FindEventType27() : nullptr;
  if (!event) return false;
  float contact[3], b[3];
  Animation::PointAtDistance(player->body->GetPosition(), static_cast<float>(event->distance),
                             Animation::WrapTurn(player->body->GetTargetHeading() + event->angle), contact);
  BALL_predictPosition(event->time, true, b);
  const float ticks = event->time > 0 ? static_cast<float>(event->time) : 1.0f;
  // On purpose the signed d, as in DUEL_isFacingDribbler.
  *clean = d < kGradeTurns[Grade(player, kAttrTackling)] && MATH_distanceXZ(contact, b) / ticks < kCleanSpeed;
  if (*clean) {
    *tackler = base;
    *victim = Seq(right ? "JOSTLE_AGGR_TACKLE_RIGHT_2" : "JOSTLE_AGGR_TACKLE_LEFT_2");
  } else {
    *tackler = Seq(right ? "JOSTLE_AGGR_TACKLE_FOUL_RIGHT" : "JOSTLE_AGGR_TACKLE_FOUL_LEFT");
    *victim = Seq(right ? "JOSTLE_AGGR_TACKLE_FOUL_RIGHT_2" : "JOSTLE_AGGR_TACKLE_FOUL_LEFT_2");
  }
  return *tackler && *victim && (*tackler)->FindEventType27();
}

void DUEL_update(MatchPlayer* player) {
  DuelScratch* s = DUEL_scratch(player);
  MatchPlayer* dribbler = PlayerAt(s->opponent);
  if (!dribbler || !dribbler->body) {
    PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
    return;
  }
  float d = SideTurn(player, dribbler);
  s->side = SignOf(d);
  if (player->taskStep == 1) {
    FinishAutoTackle(player, s);
    return;
  }
  if (player->taskStep != 0) return;
  if (DUEL_decide(player)) {
    if (!s->aggressive && CONTACT_getChallengeOutcome(player, dribbler, 0, 0) == 0) {
      StartStumble(player);
      return;
    }
    if (s->aggressiveDecision) {
      const Animation::Bank::Sequence *mine = nullptr, *his = nullptr;
      bool clean = false;
      if (DUEL_chooseAggressiveTackle(player, d, &mine, &his, &clean) &&
          CONTACT_startJostleTackle(player, dribbler, mine, his, player->body->GetTargetHeading())) {
        ++(clean ? JOSTLE_mutableCounts().aggressiveClean : JOSTLE_mutableCounts().aggressiveFoul);
        return;
      }
    }
  }
  if (s->aggressive) {
    s->lean -= DUEL_leanStep(player, dribbler);
    d = SideTurn(player, dribbler);
  }
  const bool may = MayDuel(player, dribbler);
  if (may && !RECEIVE_isInTurn(dribbler) && !PLAYER_isReceiveFlagSet(dribbler) && TryAutoTackle(player, dribbler, s, d))
    return;
  if (TryPush(player, dribbler, s, d)) return;
  if (s->lean < kTackleLean) s->lean = kTackleLean;
  if (!may || !DUEL_canKeepSide(player)) {
    JOSTLE_startTask(player);
    return;
  }
  float target[3];
  DUEL_shoulderTarget(player, target);
  const float toTarget = MATH_distanceXZ(player->body->GetPosition(), target);
  DUEL_runBeside(player, dribbler, target);
  // Close contact needs the dribbler on a locomotion node: running,
  // receiving, or held by his own marker's jostle.
  const Animation::AnimationController* his = dribbler->body->GetCurrent();
  const bool standing = his && his->GetFamily() == Animation::ANIMFAMILY_LOCOMOTION;
  if (std::fabs(Animation::WrapTurn(player->body->GetHeading() - dribbler->body->GetHeading())) < kContactTurn &&
      toTarget < kContactNear && !s->aggressive && standing) {
    const Animation::Bank::Sequence* lean = Seq(kLean);
    if (!lean) return;
    RECEIVE_setJostled(dribbler, true, s->side, player);
    const float speed = player->body->speed > 0.0f ? player->body->speed : 1.0f;
    if (Animation::AnimationController* c =
            PLAYER_makeMoveGroup(lean, 0.0f, dribbler->body->speed, 0.5f * toTarget / speed))
      player->body->SetController(c, player->body->GetHeading(), kBlend);
    s->aggressive = 1;
    ++JOSTLE_mutableCounts().closeContacts;
  }
}

void DUEL_exitTask(MatchPlayer* player) {
  DuelScratch* s = DUEL_scratch(player);
  PlayerBody* b = player->body;
  const Animation::AnimationController* c = b->GetPlaySequence();
  if (c && c->GetSequence() == Seq(kLean)) {
    if (Animation::AnimationController* stand =
            PLAYER_makeMoveGroup(Seq(PLAYER_MOVEGROUP_NAMES[MG_PHASE]), 0.0f, b->speed, b->phase))
      b->SetController(stand, b->GetHeading(), kBlend);
  }
  if (MatchPlayer* dribbler = PlayerAt(s->opponent)) RECEIVE_setJostled(dribbler, false, 0, nullptr);
}
