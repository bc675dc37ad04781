// The spot-kick taker, tasks 11 (a penalty in the match) and 12 (a
// shoot-out kick). The ball stays on the spot until his strike: he never
// owns it, since an owner carries the ball at his feet, off the spot.
#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/stats.h"
#include "match/core/teamquery.h"
#include "match/players/controller.h"
#include "match/players/goaliepenalty.h"
#include "match/players/goaliestate.h"
#include "match/players/handover.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/powerup.h"
#include "match/players/shotaction.h"
#include "match/rules/fouls.h"
#include "match/rules/kickoff.h"
#include "match/rules/penalty.h"
#include "match/rules/restarts.h"
#include "match/rules/setplaystate.h"
#include "match/rules/setplaytask.h"
#include "match/rules/shootout.h"

namespace {

using Animation::Bank::Sequence;
using Animation::WrapTurn;

constexpr int32_t kTicksPerSecond = 50;
constexpr int32_t kHumanSeconds = 30, kQuickSeconds = 10;
constexpr int32_t kSettleTicks = 50;  // at his run-up before he is ready
constexpr int32_t kCpuWait = 50;      // a CPU taker's pause before the kick
constexpr int32_t kPlacingWait = 250;
constexpr float kAtRunUp = 16.0f, kNearRunUp = 48.0f;
constexpr float kFacing = 0.05f;  // turns: "turned toward the spot"
constexpr float kRunUpSpeed = 4.0f;
constexpr float kBlend = 8.0f;
constexpr float kPowerFloor = 0.001f;
constexpr int32_t kPressureEvery = 50, kPressureTicks = 10;
// The shipped kick's offsets, for a bank without it.
constexpr int32_t kShippedStrike = 30;
constexpr float kShippedContact = 24.0f, kShippedAngle = 0.1f;

const Sequence* Find(const char* name) { return Animation::SequenceBank::FindByName(name); }

void NextStep(MatchPlayer* p) {
  ++p->taskStep;
  p->taskTimer = 0;
}

void ToPositioning(MatchPlayer* p) { PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0); }

float GoalLineZ(const float* spot) { return spot[2] >= 0.0f ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength; }

float AttackHeading(const float* spot) {
  const float goal[3] = {0.0f, 0.0f, GoalLineZ(spot)};
  float d = 0.0f, h = 0.0f;
  MATH_distanceAndHeadingXZ(spot, goal, &d, &h);
  return h;
}

float HeadingTo(const float* from, const float* to) {
  float d = 0.0f, h = 0.0f;
  MATH_distanceAndHeadingXZ(from, to, &d, &h);
  return h;
}

// A penalty in the match is taken in state 4, then the ball is in play; a
// shoot-out kick in state 6, then 7.
bool KickStateHolds() {
  const int32_t gs = AI_state.gameState;
  return gs == GAMESTATE_INPLAY || gs == GAMESTATE_SHOOTOUT || gs == GAMESTATE_CLOCKSTOP || gs == GAMESTATE_PENALTY;
}

bool ShootOut() {
  const int32_t gs = AI_state.gameState;
  return gs == GAMESTATE_SHOOTOUT || gs == GAMESTATE_CLOCKSTOP;
}

MatchPlayer* FacingKeeper(const MatchPlayer* p) {
  return p->team && p->team->opponent ? p->team->opponent->goalkeeper : nullptr;
}

// Nerves: under pressure a human's stick is pulled to a drawn heading for
// 10 ticks in every 50 (the human keeper's too).
void ApplyPressure(MatchPlayer* p) {
  if (AI_clock.matchTick % kPressureEvery != 0) return;
  MatchPlayer* keeper = FacingKeeper(p);
  const bool humanKeeper = keeper && keeper->controller;
  if (!p->controller && !humanKeeper) return;
  const MatchTeam* team = p->team;
  const int side = team ? team->side & 1 : 0;
  if (!PENALTY_isPressureKick(p, p->task, RULES_shootout().flags, AI_clock.currentPeriod, AI_clock.periodSeconds,
                              AI_clock.periodDurationSeconds, STATS_block.scores[side], STATS_block.scores[1 - side]))
    return;
  const auto drawn = [] { return static_cast<float>(SIMRAND_next() & 0xFFFFu) / 65536.0f - 0.5f; };
  if (p->controller) CONTROLLER_lockHeading(p->controller, drawn(), kPressureTicks);
  if (humanKeeper) CONTROLLER_lockHeading(keeper->controller, drawn(), kPressureTicks);
}

// Step 0's controllers for a human side: in the shoot-out the one its kick
// number names; at a penalty the fouled player's own controller follows him
// to the spot, else the side's next set-piece controller in turn.
void TakeController(MatchPlayer* p) {
  MatchTeam* team = p->team;
  if (!team || team->humanControllers <= 0) return;
  if (ShootOut()) {
    PENALTY_giveKickNumberController(p);
    return;
  }
  HumanController* fouled = RULES_foul.victim ? RULES_foul.victimController : nullptr;
  MatchPlayer* holder = fouled ? CONTROLLER_getPlayer(fouled) : nullptr;
  if (p->task == TASK_PENALTY_TAKER && holder && holder != p && holder->team == team)
    CONTROLLER_switchPlayer(holder, p, 1, 0, -1);
  if (p->controller) return;
  CONTROLLER_assignToPlayer(SETPLAY_setPieceController(team->side), p);
  SETPLAY_nextSetPieceController(team->side);
}

// The kick plays through on the bank's sequence node, its root motion
// carrying the taker.
void PlayKick(MatchPlayer* p, const Sequence* s, float heading, bool mirrored) {
  Animation::PlayClip(p->body, s, heading, kBlend, 1.0f, 0.0f, mirrored);
}

void StandAt(PlayerBody* b, const float* at, float heading) {
  b->SetPosition(at);
  b->SetSpeed(0.0f);
  b->SetTargetPosition(at, 1);
  b->SetHeading(b->facingRequest = heading);
}

// The kick of step 7: the side of the kick animation follows the taker's
// side (the middle by his foot), soft for a weak kick; in the shoot-out one
// of the 64 by the outcome.
int KickSide(const PenaltyRecord& r, int foot) { return r.takerSide >= 3 ? 1 : r.takerSide <= 1 ? 0 : foot; }

int ChooseKick(const PenaltyRecord& r, int foot, char* name) {
  const int side = KickSide(r, foot);
  const bool soft = r.plannedResult == 0;
  if (ShootOut()) {
    PENALTY_chooseShootoutKick(foot, side, soft, r.outcome == PENALTY_GOAL, name);
    return foot;
  }
  const int index = PENALTY_kickIndex(foot, side, soft);
  PENALTY_kickName(index, name);
  return PENALTY_kickMirrored(index) ? 1 : 0;
}

// Step 9 in the shoot-out: once the keeper has gone he follows through as
// the outcome says, with a kick of that outcome drawn afresh and played on
// from its strike. Answers the ticks it has left, 0 when none plays.
int32_t PlayReaction(MatchPlayer* p, int foot) {
  PenaltyRecord& r = PENALTY_record;
  char name[48];
  PENALTY_chooseShootoutKick(foot, KickSide(r, foot), r.plannedResult == 0, r.outcome == PENALTY_GOAL, name);
  const Sequence* s = Find(name);
  if (!s) return 0;
  r.reactionIndex = s->Index();
  const int32_t from = KICKOFF_contactFrame(s);
  if (!Animation::PlayClip(p->body, s, p->body->GetHeading(), kBlend, 1.0f, static_cast<float>(from), foot != 0))
    return 0;
  return s->GetDuration() > from ? s->GetDuration() - from : 0;
}

void Strike(MatchPlayer* p) {
  PenaltyRecord& r = PENALTY_record;
  const int32_t now = AI_clock.matchTick;
  const int32_t ticks = r.contactTick - now;
  // Through the air where the plan says: high corners, over the bar.
  BALL_kick(p, r.target, ticks > 0 ? ticks : 1, 0.0f, PENALTY_KICK_KIND, false, true);
  r.kickSerial = BALL_state.kickSerial;
  // His own kick does not rebound off his body.
  p->touchSerial = BALL_state.kickSerial;
  const int side = p->team ? p->team->side : 0;
  // A penalty in the match is one of his side's shots, on goal unless the
  // plan sends it wide: its goal finds this kick in the kick list and adds
  // no shot of its own, and a goal outnumbering the shots on goal would
  // read as nonsense in the published figures. Shoot-out kicks stay out of
  // the match's figures.
  if (AI_clock.periodType != PERIODTYPE_SHOOTOUT)
    STATS_recordShot(side, p->playerId, r.outcome == PENALTY_GOAL || r.outcome == PENALTY_SAVED);
  const float level = POWERUP_getLevel(side);
  POWERUP_reset(side, false);
  EventPlayerRecord e{};
  e.player = p;
  e.words[1] = PENALTY_KICK_KIND;
  const float power = level * 100.0f;
  e.words[2] = power < 0.0f ? 0 : power > 100.0f ? 100 : static_cast<int32_t>(power);
  EVENT_post(EVENT_PENALTY_STRUCK, &e, sizeof e);
  EVENT_post(ShootOut() ? REV_SHOOTOUT_KICK_TAKEN : REV_RESTART_TAKEN);
  EventPlayerRecord k{};
  k.player = p;
  EVENT_post(EVENT_PENALTY_KICK, &k, sizeof k);
  ++PENALTY_counts.kicks;
  if (r.outcome == PENALTY_GOAL) ++PENALTY_counts.plannedGoals;
  if (r.outcome == PENALTY_SAVED) ++PENALTY_counts.plannedSaves;
  if (r.outcome == PENALTY_OFF_TARGET) ++PENALTY_counts.plannedOffTarget;
}

}  // namespace

void PENALTY_giveKickNumberController(MatchPlayer* player) {
  if (!player || !player->team || player->team->humanControllers <= 0 || player->controller) return;
  CONTROLLER_assignToPlayer(RULES_shootout().kickNumber, player);
}

PenaltyTakerScratch* PENALTY_takerScratch(MatchPlayer* player) {
  static_assert(sizeof(PenaltyTakerScratch) <= TASK_SCRATCH_BYTES);
  return reinterpret_cast<PenaltyTakerScratch*>(player->taskScratch);
}

void PENALTY_getRunUpOffset(const Sequence* kick, bool mirrored, const float* spot, float attack, float* runUp,
                            float* contactPoint) {
  int32_t strike = kShippedStrike;
  float contact = kShippedContact, angle = kShippedAngle;
  if (kick) {
    const Animation::SequenceEvent* e = kick->FindEvent(Animation::SEQEVENT_STRIKE);
    strike = e ? e->time : 0;
    const Animation::SequenceEvent* c = kick->FindEvent(Animation::SEQEVENT_CONTACT);
    contact = c ? static_cast<float>(c->distance) : 0.0f;
    float phase = 0.0f;
    angle = kick->GetPhaseEvent(&phase) ? phase : 0.0f;
  }
  if (mirrored) angle = -angle;
  const float behind = WrapTurn(attack + 0.5f);
  Animation::PointAtDistance(spot, contact, behind, contactPoint);
  contactPoint[1] = 0.0f;
  Animation::PointAtDistance(contactPoint, kRunUpSpeed * static_cast<float>(strike), WrapTurn(behind + angle), runUp);
  runUp[1] = 0.0f;
}

void PENALTY_takerTask(MatchPlayer* p) {
  if (!KickStateHolds() || (AI_state.flags & MATCHF_RULES_CLOCK) || !p->body) {
    ToPositioning(p);
    return;
  }
  const int side = p->team ? p->team->side : 0;
  if (POWERUP_getLevel(side) < kPowerFloor) {
    POWERUP_reset(side, false);
    POWERUP_setLevel(side, kPowerFloor);
  }
  // Step 0 hands out the taker's own controller first.
  if (p->taskStep > 0) PENALTY_giveKickNumberController(p);
  PENALTY_giveKickNumberController(FacingKeeper(p));
  ApplyPressure(p);
  PenaltyTakerScratch* s = PENALTY_takerScratch(p);
  PenaltyRecord& r = PENALTY_record;
  PlayerBody* b = p->body;
  const float* spot = AI_state.restartBall;
  const float attack = AttackHeading(spot);
  const int32_t now = AI_clock.matchTick;
  switch (p->taskStep) {
    case 0: {
      PENALTY_clearRecord();
      PENALTY_setRecordedTaker(p);
      AI_state.restartTaker = p;
      SETPLAY_setPending(false);
      r.leftFooted = PLAYER_isLeftFooted(p) ? 1 : 0;
      s->kickIndex = -1;
      s->mirrored = r.leftFooted ? 0 : 1;
      PENALTY_getRunUpOffset(Find(PENALTY_RUNUP_SEQUENCE), s->mirrored != 0, spot, attack, s->runUp, s->contactPoint);
      StandAt(b, s->runUp, HeadingTo(s->runUp, spot));
      AI_state.focus = b->GetPosition();
      AI_state.focusValid = 1;
      EVENT_post(EVENT_PENALTY_TAKER_READY);
      TakeController(p);
      NextStep(p);
      return;
    }
    case 1:
      // On his run-up point he only turns: a target he stands on would stop
      // the body's turn every tick.
      if (MATH_distanceXZ(b->GetPosition(), s->runUp) > kAtRunUp)
        b->SetTargetPosition(s->runUp, 1);
      else
        b->StopMovement();
      b->SetFacingRequest(HeadingTo(b->GetPosition(), spot));
      if (MATH_distanceXZ(b->GetPosition(), s->runUp) > kAtRunUp ||
          std::fabs(WrapTurn(b->GetHeading() - HeadingTo(b->GetPosition(), spot))) > kFacing)
        return;
      NextStep(p);
      [[fallthrough]];
    case 2:
      b->SetFacingRequest(HeadingTo(b->GetPosition(), BALL_state.position));
      NextStep(p);
      return;
    case 3:
      b->SetFacingRequest(HeadingTo(b->GetPosition(), spot));
      // Players walking out of the area can shove him off his run-up once
      // he stands still there; nothing here walks him back, so he goes back
      // to the walk to it (else he waits off it for good).
      if (MATH_distanceXZ(b->GetPosition(), s->runUp) > kNearRunUp) {
        p->taskStep = 1;
        p->taskTimer = 0;
        return;
      }
      // The teams' placing may leave the wide flag set (the shoot-out has no
      // set-up of its own): he waits for it a few seconds at most.
      if (((AI_state.flags & MATCHF_RULES_WIDE) && p->taskTimer < kPlacingWait) || p->taskTimer < kSettleTicks) return;
      s->deadline = now + (KICKOFF_quickRestart ? kQuickSeconds : kHumanSeconds) * kTicksPerSecond;
      {
        EventPlayerRecord e{};
        e.player = p;
        EVENT_post(EVENT_PENALTY_READY, &e, sizeof e);
      }
      NextStep(p);
      return;
    case 4:
      // The keeper has no hold of his own to wait for: he stands on his
      // line from the set-up on.
      SETPLAY_setPending(true);
      NextStep(p);
      return;
    case 5:
      // A human's kick input clears the flag; the CPU kicks after a pause.
      if (p->controller ? now >= s->deadline : p->taskTimer >= kCpuWait) SETPLAY_setPending(false);
      if (SETPLAY_isPending()) return;
      if (!p->controller) {
        r.takerSide = static_cast<int32_t>(SIMRAND_next() % 5u);
      } else if (now < s->deadline) {
        // His kick input came before the deadline with the aim he charged.
        float x = 0.0f, y = 0.0f;
        PENALTY_getTakerAim(p, &x, &y);
        r.takerSide = PENALTY_aimSideFor(x, y, GoalLineZ(spot));
      } else {
        r.takerSide = PENALTY_readStickSide(p);
      }
      r.plannedResult = PENALTY_decideResult(p);
      p->taskStep = 7;  // there is no step 6
      p->taskTimer = 0;
      [[fallthrough]];
    case 7: {
      MatchPlayer* keeper = FacingKeeper(p);
      const int32_t chosen = keeper ? GOALIE_getPenaltySide(keeper) : 2;
      r.keeperSide = chosen < 0 || chosen > 4 ? 2 : chosen;
      r.outcome = PENALTY_plannedOutcome(r);
      // His dive sets where and when the ball must arrive.
      if (keeper && keeper->body)
        PLAYER_setTask(keeper, TASK_KEEPER_PENALTY, 1, 0, 0);
      else
        PENALTY_planWithoutKeeper(GoalLineZ(spot));
      char name[48];
      const int foot = s->mirrored;
      const bool mirrored = ChooseKick(r, foot, name) != 0;
      const Sequence* kick = Find(name);
      s->kickIndex = kick ? kick->Index() : -1;
      PENALTY_getRunUpOffset(kick, mirrored, spot, attack, s->runUp, s->contactPoint);
      const int32_t strike = KICKOFF_contactFrame(kick);
      s->contactTick = now + strike;
      if (r.contactTick <= s->contactTick) r.contactTick = s->contactTick + 1;
      StandAt(b, s->runUp, HeadingTo(s->runUp, spot));
      PlayKick(p, kick, b->GetHeading(), mirrored);
      // He walks onto the ball as the kick reaches its strike.
      b->SetTargetPosition(s->contactPoint, 1);
      const float walk = MATH_distanceXZ(s->runUp, s->contactPoint);
      b->requestedSpeed = strike > 0 ? walk / static_cast<float>(strike) : walk;
      NextStep(p);
    }
      [[fallthrough]];
    case 8:
      if (now < s->contactTick) return;
      Strike(p);
      NextStep(p);
      return;
    case 9:
      // In the shoot-out he watches the keeper's dive, then reacts to it.
      if (ShootOut()) {
        if (!r.keeperCommitted) return;
        s->contactTick = now + PlayReaction(p, s->mirrored);
      }
      NextStep(p);
      [[fallthrough]];
    case 10:
      // His follow-through plays out before positioning takes his body.
      if (now < s->contactTick) return;
      PENALTY_setRecordedTaker(nullptr);
      ToPositioning(p);
      return;
    default:
      ToPositioning(p);
      return;
  }
}
