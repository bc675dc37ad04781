/*
 * Folds the state of a running match into one 64-bit number. AI_hashState feeds a single
 * StateHasher, first with the match, clock and ball records, then through the hash functions of
 * the other modules, and last with the random generator. The records are walked by HASH_record,
 * which follows tables of fields instead of hashing whole structures. Pointers to players, teams
 * and controllers go in as indexes, since addresses would differ between runs of equal state. The
 * hash depends on order, so moving a field or a call changes the result even when the state is the
 * same.
 */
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
#include "match/players/pendingtouch.h"
#include "match/players/shield.h"
#include "match/players/receive.h"
#include "match/players/shot.h"
#include "match/rules/rules_hash.h"
#include "match/rules/fouls.h"
#include "match/rules/stoppage.h"
#include "match/players/playertask.h"
#include "match/core/ballpredict.h"
#include "anim/body.h"

// Takes the bytes from the lowest up by shifting, so the result does not depend on the machine's
// byte order. Each byte is xored in before the multiply, the FNV-1a step.
void StateHasher::Word(uint32_t w) {
  for (int i = 0; i < 4; ++i) {
    h ^= (w >> (8 * i)) & 0xFF;
    h *= 1099511628211ull;
  }
}

// Hashes the bit pattern, not the value: 0.0 and -0.0 compare equal but hash differently.
void StateHasher::Float(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  Word(w);
}

// Hashes memory as it lies, so padding inside the range counts too and must be the same for equal
// states. A count of 0 or less adds nothing.
void StateHasher::Bytes(const void* data, int count) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (int i = 0; i < count; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
}

namespace {

int32_t PlayerIndex(const MatchPlayer* p) { return HASH_playerIndex(p); }

// -1 stands for null and -2 for a pointer outside AI_teams. Just addresses are compared, so a
// stale pointer is not followed.
int32_t TeamIndex(const MatchTeam* t) {
  if (t == nullptr) return -1;
  for (int i = 0; i < 2; ++i)
    if (t == &AI_teams[i]) return i;
  return -2;
}

// Uses the same codes as TeamIndex: the controller's number, -1 for null, -2 for one not found.
int32_t ControllerIndex(const HumanController* c) {
  if (c == nullptr) return -1;
  for (int i = 0; i < CONTROLLER_COUNT; ++i)
    if (c == CONTROLLER_get(i)) return i;
  return -2;
}

template <typename T>
T At(const void* record, const HashField& f, uint32_t i = 0) {
  T v;
  // Copying the bytes reads a value of type T from a raw record without alignment or aliasing
  // trouble. `i` picks an element when the field is an array.
  std::memcpy(&v, static_cast<const uint8_t*>(record) + f.offset + i * sizeof(T), sizeof v);
  return v;
}

// ---- custom fields -----------------------------------------------------------

// A function of a player by its row in the task table (-1 none, -2 other):
// addresses differ between builds.
void TaskFunction(StateHasher& h, const void* record, const HashField& f) {
  const PlayerTaskFn fn = At<PlayerTaskFn>(record, f);
  int32_t index = fn ? -2 : -1;
  // Stops at the first row that holds the function as its update or its exit; a function shared by
  // several rows thus hashes as the lowest of them.
  for (int t = 0; fn && t < TASK_COUNT && index == -2; ++t)
    if (PLAYER_TASKS[t].update == fn || PLAYER_TASKS[t].exit == fn) index = t;
  h.Int(index);
}

// The timed callbacks players are given (PLAYER_setActionTimeout).
void ScheduledCallback(StateHasher& h, const void* record, const HashField& f) {
  // The place in this list is what gets hashed, so reordering it changes the hash. Callbacks not
  // listed share the code -2 and cannot be told apart.
  static const PlayerTaskFn kKnown[] = {PLAYER_armUp, PLAYER_armDown, RULES_raiseArm, RULES_appealArmUp,
                                        RULES_appealArmDown};
  const PlayerTaskFn fn = At<PlayerTaskFn>(record, f);
  int32_t index = fn ? -2 : -1;
  for (int i = 0; fn && i < static_cast<int>(sizeof kKnown / sizeof kKnown[0]); ++i)
    if (kKnown[i] == fn) index = i;
  h.Int(index);
}

// The task scratch: the reception's holds pointers, hashed by what they
// stand for; any other task's by its bytes.
void TaskScratch(StateHasher& h, const void* record, const HashField& f) {
  // `record` must be a MatchPlayer, since the task decides how the scratch is read. The task
  // itself is hashed as a field of its own.
  const auto* p = static_cast<const MatchPlayer*>(record);
  if (p->task == TASK_RECEIVE || p->task == TASK_TRAP)
    RECEIVE_hashScratch(h, p);
  else
    h.Bytes(static_cast<const uint8_t*>(record) + f.offset, static_cast<int>(f.size));
}

// The referee's restart names a player.
void PlayerWord(StateHasher& h, const void* record, const HashField& f) {
  h.Int(PlayerIndex(static_cast<const MatchPlayer*>(At<const void*>(record, f))));
}

// The point the match watches, by whose it is: the ball's, the foul's or a
// player's body position (-1 none, -2 the ball, -3 the foul, -4 other).
void FocusPoint(StateHasher& h, const void* record, const HashField& f) {
  // Compares addresses, not coordinates: two points at the same place still hash by their owner. A
  // player without a body is passed over.
  const float* at = At<const float*>(record, f);
  int32_t index = at ? -4 : -1;
  if (at == BALL_state.position) index = -2;
  if (at == RULES_foul.position) index = -3;
  for (int i = 0; at && i < MATCH_PLAYERS; ++i)
    if (AI_players[i].body && at == AI_players[i].body->GetPosition()) index = i;
  h.Int(index);
}

// The prediction ring: its entries from the head for the live count.
bool RingLive(const void* record, uint32_t offset) {
  // Tells whether the byte at `offset` in the record belongs to a live entry. In a ring of 8 with
  // head 6 and count 3, slots 6, 7 and 0 are live: slot 0 lies (0 - 6 + 8) % 8 = 2 places after
  // the head, and 2 < 3.
  const auto* r = static_cast<const BallPrediction*>(record);
  const uint32_t slot = (offset - static_cast<uint32_t>(offsetof(BallPrediction, entries))) / sizeof(BallRingEntry);
  const int32_t count = r->count < 0 ? 0 : r->count > BALL_RING ? BALL_RING : r->count;
  // The second modulo brings a negative head into 0 to BALL_RING - 1; the count is clamped above
  // for the same reason, to keep the slots in range.
  const int32_t head = ((r->head % BALL_RING) + BALL_RING) % BALL_RING;
  return (static_cast<int32_t>(slot) - head + BALL_RING) % BALL_RING < count;
}

// Must clamp head and count just as RingLive does, so that both agree on which entries are live.
// Leftovers in the other slots do not reach the hash.
void Ring(StateHasher& h, const void* record, const HashField&) {
  const auto* r = static_cast<const BallPrediction*>(record);
  const int32_t count = r->count < 0 ? 0 : r->count > BALL_RING ? BALL_RING : r->count;
  const int32_t head = ((r->head % BALL_RING) + BALL_RING) % BALL_RING;
  for (int k = 0; k < count; ++k) h.Bytes(&r->entries[(head + k) % BALL_RING], sizeof(BallRingEntry));
}

// ---- the tables --------------------------------------------------------------

#define F(f) HASH_FIELD(MatchState, f)
// The rows are hashed in the order listed. `refereeRestart` and `focus` have custom functions
// because they hold addresses that must be turned into indexes first.
const HashField kMatchStateFields[] = {
    F(gameState), F(pendingRestart), F(periodEndKind), F(previousGameState), F(stateTick), F(tickParity),
    F(practiceFlag), F(practiceMode), F(practicePlayers), F(practicePlayersCpu), F(practiceValue),
    F(restartDirection), F(restartTeam), F(lastOwnerSide), F(skipAllowed), F(ownerTicks), F(periodResult),
    F(flags), F(ownGoalPlayer), F(scorer), HASH_CUSTOM(MatchState, refereeRestart, PlayerWord), F(actionRequest),
    F(lastOwner), F(pendingTouch), F(periodRulesCounters), F(setPlayScratch),
    HASH_CUSTOM(MatchState, focus, FocusPoint), F(focusValid), F(restartBall), F(restartTaker),
    F(periodKickOffFlag), F(seedCopy), F(linesmenEnabled), F(refereeEnabled), F(onlineMatch), F(deflection),
    F(possessionRefs), F(oneTwoRef), F(restartHold),
};
#undef F

#define F(f) HASH_FIELD(MatchClockState, f)
const HashField kClockFields[] = {
    F(periodDurationSeconds), F(totalSeconds), F(periodSeconds), F(stoppageSeconds), F(subSecondTicks),
    F(matchTick), F(ticksThisStep), F(tickAccumulator), F(rulesCounter), F(rulesCounter500), F(framesThisStep),
    F(frameAccumulator), F(rulesCountdown), F(contactCountdown), F(periodType), F(currentPeriod), F(periodFlags),
};
#undef F

#define F(f) HASH_FIELD(BallPrediction, f)
// The entries go through Ring, but head and tail are fields too, so the same entries at another
// place in the ring give another hash.
const HashField kPredictionFields[] = {
    HASH_LIVE(BallPrediction, entries, Ring, RingLive), F(head), F(tail), F(free), F(count), F(flightStartTick),
    F(simulatedTicks), F(firstEventTick), F(netModeCounter), F(netMode), F(netPart), F(launchPosition),
    F(launchVelocity), F(launchCurl), F(launchBackspin), F(netAnchor), F(netEntryPrevious), F(velocity),
    F(position), F(previousPosition), F(absX), F(absZ), F(absPreviousX), F(absPreviousZ), F(curl), F(backspin),
    F(bouncesInFlight), F(eventTicks), HASH_RAW(BallPrediction, crossings), HASH_RAW(BallPrediction, bounces),
    HASH_RAW(BallPrediction, apexes), F(atRest),
};
#undef F
const HashRecordTable kPredictionTable = HASH_TABLE(BallPrediction, "BallPrediction", kPredictionFields);

void Prediction(StateHasher& h, const void* record, const HashField& f) {
  HASH_record(h, static_cast<const uint8_t*>(record) + f.offset, kPredictionTable);
}

#define F(f) HASH_FIELD(BallState, f)
// `prediction` is skipped here because HashBall hashes it with kPredictionTable straight
// afterwards; listing it as well would count it twice.
const HashField kBallFields[] = {
    F(curl), F(backspin), F(bounceOffset), F(velocity), F(horizontalSpeed), F(apexHeight), F(targetTick),
    F(ticksSinceLaunch), F(descentTick), F(kickSerial), F(launchRandom),
    HASH_SKIP(BallState, prediction, "its own table (BallPrediction), hashed after the ball"), F(position),
    F(previousPosition), F(placedPosition), F(targetPosition), F(outOfPlayPoint), F(descentPosition),
    F(restartSpot), F(lastKickerBySide), F(radius), F(travelHeading), F(orientation), F(spinRotation),
    F(bounceCounter), F(aimTarget), F(aimTick), F(aimSet), F(aimSerial), F(weather), F(maxKickVelocityXZ),
    F(maxKickVelocityY), F(airResistanceXZ), F(airResistanceY), F(gravity), F(stepFlags), F(possessionChangeTick),
    F(frameContactState), F(framePart), F(holder), F(kickTag), F(lastKickKind), F(opponentNearLastKick),
    F(contactKind), F(kickKindAtContact), F(flags), F(lastKicker), F(owner), F(intendedReceiver),
    F(previousOwner), F(ownerBeforeThat), F(possessingSide), F(receptionRecords), F(receivedSerial),
    F(receivedBy),
};
#undef F

#define F(f) HASH_FIELD(MatchTeam, f)
const HashField kTeamFields[] = {
    F(side), F(attackDir), F(opponent), F(players), F(focusPlayer), F(deepestPlayer), F(advancedPlayer),
    F(nearestAvailable), F(stickyNearest), F(presser), F(deflector), F(goalkeeper), F(difficultyRow),
    F(hasPossession), F(playerCount), F(humanControllers), F(positioningWord), F(matchStartWord), F(offsideLine),
    F(goalDistance), F(formationId), F(lineState), F(advantageFlag), F(offsidePosition), F(injuryCount),
};
#undef F

#define F(f) HASH_FIELD(MatchPlayer, f)
// The task functions, the task scratch and the timed callback go through custom functions, since
// they can hold addresses. A field added to MatchPlayer needs a row here to count in the hash.
const HashField kPlayerFields[] = {
    F(lineupIndex), F(playerId), F(positionIndex), F(basePosition), F(roleWord), F(team),
    HASH_SKIP(MatchPlayer, statsRow, "his own row for the match (TEAM_startMatch); the rows are hashed with the statistics"),
    F(formationSlot), F(setPlayWords), F(commentaryWords), F(siteHome), F(siteAway), F(siteHomeKeeper),
    F(siteAwayKeeper), F(siteCombinedWork), F(siteCombined), F(siteCopy), F(positioning), F(challengePlan),
    F(energy), F(recoveryRate), F(condition), F(injuryKind), HASH_CUSTOM(MatchPlayer, taskUpdate, TaskFunction),
    HASH_CUSTOM(MatchPlayer, taskExit, TaskFunction), F(controller), F(controllerTick), F(autoSwitchMark),
    F(previousTask), F(task), F(taskStep), F(taskTimer), F(taskParam1), F(taskParam2),
    HASH_CUSTOM(MatchPlayer, taskScratch, TaskScratch), F(contactCountdown),
    HASH_SKIP(MatchPlayer, body, "his own body for the whole match (TEAM_initPlayers); its motion is hashed through it"),
    F(ballBlockTick), F(bodyTestTick), F(bodyHitTick), F(bodyHitMotion), F(touchSerial), F(lastBodyPartHit),
    F(lastChallengeTick), F(challengeTarget), F(actionTickStamp), F(actionWords), F(steadiness), F(bodyPartFlags),
    F(firstTimeFlag), F(injured), F(excluded), F(setPlayFlag), F(ballPassesThrough), F(bodySeparation),
    F(lookAtHold), F(shieldHandover), F(readyStance), F(stanceLevel),
    HASH_CUSTOM(MatchPlayer, scheduledCallback, ScheduledCallback), F(dueTick), HASH_RAW(MatchPlayer, run),
    F(swapPartner), F(lookMode), F(lookCountdown), F(lookPlayer), F(markedOpponent), F(markedBy),
    F(separationTick), F(neighbourDistance), F(ballInControl), F(animEndTick), F(jostler), F(walkFlag),
};
#undef F

const HashRecordTable kMatchStateTable = HASH_TABLE(MatchState, "MatchState", kMatchStateFields);
const HashRecordTable kClockTable = HASH_TABLE(MatchClockState, "MatchClockState", kClockFields);
const HashRecordTable kBallTable = HASH_TABLE(BallState, "BallState", kBallFields);
const HashRecordTable kTeamTable = HASH_TABLE(MatchTeam, "MatchTeam", kTeamFields);
const HashRecordTable kPlayerTable = HASH_TABLE(MatchPlayer, "MatchPlayer", kPlayerFields);

void HashMatchState(StateHasher& s) { HASH_record(s, &AI_state, kMatchStateTable); }

void HashClock(StateHasher& s) {
  HASH_record(s, &AI_clock, kClockTable);
  // The period entries have no field table: the five values named here go in one by one, so
  // padding in the entry has no effect.
  for (const PeriodEntry& e : AI_periods)
    for (int32_t v : {e.matchMinutes, e.periodType, e.durationSeconds, e.homeDirection, e.kickOffDraw}) s.Int(v);
  s.Int(AI_nextPeriod);
}

// The prediction must follow the ball's own table, which leaves it out.
void HashBall(StateHasher& s) {
  HASH_record(s, &BALL_state, kBallTable);
  HASH_record(s, &BALL_state.prediction, kPredictionTable);
  s.Int(BALL_bodyTestResume);
}

}  // namespace

void StateHasher::Player(const MatchPlayer* p) { Int(PlayerIndex(p)); }

// Compares addresses without following the pointer. -1 is null and -2 a player outside AI_players,
// so both stay apart from the real indexes, which start at 0.
int32_t HASH_playerIndex(const MatchPlayer* p) {
  if (p == nullptr) return -1;
  for (int i = 0; i < MATCH_PLAYERS; ++i)
    if (p == &AI_players[i]) return i;
  return -2;
}

// Walks the table in order and hashes one record of the type it describes. `record` is untyped, so
// a table of another type would read wrong offsets unnoticed.
void HASH_record(StateHasher& h, const void* record, const HashRecordTable& table) {
  const auto* base = static_cast<const uint8_t*>(record);
  for (int i = 0; i < table.count; ++i) {
    const HashField& f = table.fields[i];
    // The number of pointers in the field, used just by the pointer kinds: a field of two pointers
    // takes 16 bytes on a 64-bit machine and gives 2, and both are hashed in turn.
    const uint32_t n = f.size / sizeof(void*);
    switch (f.kind) {
      case HASHF_BYTES:
        h.Bytes(base + f.offset, static_cast<int>(f.size));
        break;
      case HASHF_PLAYER:
        for (uint32_t k = 0; k < n; ++k) h.Int(PlayerIndex(At<const MatchPlayer*>(record, f, k)));
        break;
      case HASHF_TEAM:
        for (uint32_t k = 0; k < n; ++k) h.Int(TeamIndex(At<const MatchTeam*>(record, f, k)));
        break;
      case HASHF_CONTROLLER:
        for (uint32_t k = 0; k < n; ++k) h.Int(ControllerIndex(At<const HumanController*>(record, f, k)));
        break;
      case HASHF_CUSTOM:
        f.custom(h, record, f);
        break;
      // Other kinds add nothing to the hash.
      default:
        break;
    }
  }
}

const HashRecordTable& HASH_playerTable() { return kPlayerTable; }
const HashRecordTable& HASH_teamTable() { return kTeamTable; }

// Lists the records with their tables, in the order match, clock, ball, prediction, teams,
// players. The answer is the full count even when `room` is smaller, so a call with room 0 writes
// nothing and tells how much space is needed.
int HASH_matchRecords(HashedRecord* out, int room) {
  int n = 0;
  // Stores the address of the live record, not a copy, so a caller sees later changes of the state
  // through it.
  const auto add = [&](const HashRecordTable& t, void* r) {
    if (n < room) out[n] = {&t, r};
    ++n;
  };
  add(kMatchStateTable, &AI_state);
  add(kClockTable, &AI_clock);
  add(kBallTable, &BALL_state);
  add(kPredictionTable, &BALL_state.prediction);
  for (MatchTeam& t : AI_teams) add(kTeamTable, &t);
  for (MatchPlayer& p : AI_players) add(kPlayerTable, &p);
  return n;
}

// Starts from a fresh hasher on each call, so the result does not depend on earlier calls. Two
// runs can be compared just when both make these calls in the same order.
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
  CONTACT_hashState(s);
  ONETWO_hashState(s);
  SHIELD_hashState(s);
  DIFFICULTY_hashState(s);
  // The generator's words and its last value count as state: two matches that look alike but would
  // draw different random numbers next get different hashes.
  for (uint32_t w : SIMRAND_getState().w) s.Word(w);
  s.Word(SIMRAND_last());
  return s.h;
}
