#include "match/players/goaliestate.h"
#include "match/core/hashstate.h"

#include "match/core/ballkick.h"
#include "match/core/cpuchoice.h"
#include "match/core/shotthreat.h"
#include "match/core/tacticalfoul.h"

#include "match/core/matchstats.h"
#include "match/core/matchteam.h"

#include <cstring>
#include <initializer_list>

#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/players/controller.h"
#include "match/players/difficulty.h"
#include "match/players/leadpass.h"
#include "match/players/sniper.h"
#include "match/core/matchapi.h"
#include "match/core/offball.h"
#include "match/core/teams.h"
#include "match/core/teamsheet.h"
#include "match/core/teamtactics.h"
#include "match/players/powerup.h"
#include "match/players/onetwo.h"
#include "match/players/shield.h"
#include "match/players/receive.h"
#include "match/players/shot.h"
#include "match/rules/rules_hash.h"

void StateHasher::Word(uint32_t w) {
  for (int i = 0; i < 4; ++i) {
    h ^= (w >> (8 * i)) & 0xFF;
    h *= 1099511628211ull;
  }
}

void StateHasher::Float(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  Word(w);
}

void StateHasher::Bytes(const void* data, int count) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (int i = 0; i < count; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
}

namespace {

int32_t PlayerIndex(const MatchPlayer* p) {
  if (p == nullptr) return -1;
  for (int i = 0; i < 22; ++i)
    if (p == &AI_players[i]) return i;
  return -2;
}

void HashMatchState(StateHasher& s) {
  const MatchState& m = AI_state;
  for (int32_t v : {m.gameState, m.pendingRestart, m.periodEndKind, m.previousGameState, m.stateTick}) s.Int(v);
  s.Word(m.tickParity);
  s.Word(m.practiceFlag);
  for (int32_t v : {m.practiceMode, m.practicePlayers, m.practicePlayersCpu, m.practiceValue, m.restartDirection,
                    m.restartTeam, m.lastOwnerSide, m.skipAllowed[0], m.skipAllowed[1], m.ownerTicks,
                    m.periodResult[0], m.periodResult[1]})
    s.Int(v);
  s.Word(m.flags);
  s.Int(PlayerIndex(m.ownGoalPlayer));
  s.Int(PlayerIndex(m.scorer));
  s.Int(m.actionRequest);
  s.Int(PlayerIndex(m.lastOwner));
  for (int32_t v : m.pendingTouch) s.Int(v);
  for (int32_t v : m.periodRulesCounters) s.Int(v);
  for (int32_t v : m.setPlayScratch) s.Int(v);
  for (int i = 0; i < 3; ++i) s.Float(m.focus ? m.focus[i] : 0.0f);
  s.Int(m.focusValid);
  for (float f : m.restartBall) s.Float(f);
  s.Int(PlayerIndex(m.restartTaker));
  s.Int(m.periodKickOffFlag);
  s.Word(m.seedCopy);
  s.Word(m.linesmenEnabled);
  s.Word(m.refereeEnabled);
  s.Word(m.onlineMatch);
  s.Int(PlayerIndex(m.deflection));
  s.Int(PlayerIndex(m.possessionRefs[0]));
  s.Int(PlayerIndex(m.possessionRefs[1]));
  s.Int(PlayerIndex(m.oneTwoRef));
  s.Word(m.restartHold);
}

void HashClock(StateHasher& s) {
  const MatchClockState& c = AI_clock;
  for (int32_t v : {c.periodDurationSeconds, c.totalSeconds, c.periodSeconds, c.stoppageSeconds, c.subSecondTicks,
                    c.matchTick, c.ticksThisStep, c.tickAccumulator, c.rulesCounter, c.rulesCounter500,
                    c.framesThisStep, c.frameAccumulator, c.rulesCountdown[0], c.rulesCountdown[1],
                    c.rulesCountdown[2], c.contactCountdown, c.periodType, c.currentPeriod})
    s.Int(v);
  s.Word(c.periodFlags);
  for (const PeriodEntry& e : AI_periods)
    for (int32_t v : {e.matchMinutes, e.periodType, e.durationSeconds, e.homeDirection, e.kickOffDraw}) s.Int(v);
  s.Int(AI_nextPeriod);
}

// The ball: its record field by field (player references by line-up slot,
// floats by their bits) and the predicted ticks not yet consumed.
void HashBall(StateHasher& s) {
  const BallState& b = BALL_state;
  for (float f : {b.curl, b.backspin, b.horizontalSpeed, b.apexHeight, b.radius, b.travelHeading}) s.Float(f);
  for (const float* v : {b.bounceOffset, b.velocity, b.position, b.previousPosition, b.placedPosition,
                         b.targetPosition, b.outOfPlayPoint, b.descentPosition, b.restartSpot, b.aimTarget})
    for (int i = 0; i < 3; ++i) s.Float(v[i]);
  for (int i = 0; i < 4; ++i) s.Float(b.orientation[i]), s.Float(b.spinRotation[i]);
  for (int32_t v : {b.targetTick, b.ticksSinceLaunch, b.descentTick, b.kickSerial, b.launchRandom, b.bounceCounter,
                    b.aimTick, b.aimSet, b.aimSerial, b.possessionChangeTick, b.frameContactState, b.framePart,
                    b.kickTag, b.lastKickKind, b.contactKind, b.kickKindAtContact, b.possessingSide})
    s.Int(v);
  s.Word(b.stepFlags);
  s.Word(b.flags);
  s.Word(b.opponentNearLastKick);
  for (const MatchPlayer* p : {b.lastKickerBySide[0], b.lastKickerBySide[1], b.holder, b.lastKicker, b.owner,
                               b.intendedReceiver, b.previousOwner, b.ownerBeforeThat})
    s.Int(PlayerIndex(p));
  const BallPrediction& r = b.prediction;
  for (int32_t v : {r.head, r.tail, r.free, r.count, r.flightStartTick, r.simulatedTicks, r.firstEventTick,
                    r.netModeCounter, r.netMode, r.netPart, r.bouncesInFlight, r.atRest})
    s.Int(v);
  for (int k = 0; k < r.count; ++k) {
    const BallRingEntry& e = r.entries[(r.head + k) % BALL_RING];
    for (float f : e.position) s.Float(f);
    s.Word(e.flags);
  }
  for (const float* v : {r.velocity, r.position, r.previousPosition, r.netAnchor})
    for (int i = 0; i < 3; ++i) s.Float(v[i]);
  s.Float(r.curl);
  s.Float(r.backspin);
  for (int16_t t : r.eventTicks) s.Int(t);
  s.Int(BALL_bodyTestResume);
}

}  // namespace

void StateHasher::Player(const MatchPlayer* p) { Int(PlayerIndex(p)); }

uint64_t AI_hashState() {
  StateHasher s;
  HashMatchState(s);
  HashClock(s);
  HashBall(s);
  TEAM_hashState(s);
  TEAM_hashPositioning(s);
  OFFBALL_hashState(s);
  STATS_hashState(s);
  CONTROLLER_hashState(s);
  PASS_hashSniperState(s);
  PASS_hashHistory(s);
  TEAM_hashTactics(s);
  TEAM_hashSubstitutions(s);
  GOALIE_hashState(s);
  POWERUP_hashState(s);
  SHOT_hashState(s);
  CPU_hashState(s);
  CPU_hashShotThreat(s);
  CPU_hashTacticalFoul(s);
  RULES_hashState(s);
  RECEIVE_hashState(s);
  ONETWO_hashState(s);
  SHIELD_hashState(s);
  DIFFICULTY_hashState(s);
  for (uint32_t w : SIMRAND_getState().w) s.Word(w);
  s.Word(SIMRAND_last());
  return s.h;
}
