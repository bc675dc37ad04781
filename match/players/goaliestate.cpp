/*
 * Holds one goalkeeper record per team side and the accessors that other modules use to fill and
 * read it. Each accessor turns its player into a side through SideOf, so two players of one team
 * reach the same record, and whatever a planner stores for the goalkeeper is what his later task
 * updates read back. The save reach stands apart as a single value shared by both sides. The
 * remaining functions are services built on ball, field and settings queries: restart set-up,
 * placing on the goal line, area and style tests, and questions about the reserved next touch.
 * GOALIE_resetAll clears the stored state, and GOALIE_hashState feeds part of it to the match
 * hash.
 */
#include "match/players/goaliestate.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teamquery.h"
#include "match/players/handover.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplaytaker.h"
#include "platform/settings.h"

GoalkeeperState GOALIE_state[2];
int32_t GOALIE_saveReach;

namespace {

// Headings are fractions of a turn: 0 faces +z and 0.5 faces -z.
constexpr float kHalfTurn = 0.5f;
constexpr float kAnticipationBlend = 25.0f;
constexpr int kKeeperKey = 0;  // the goalkeeper's position index, skipped

// A player without a team (a test's bare record, a referee) reads the
// first record; writes through such a player are dropped (see Rec).
int SideOf(const MatchPlayer* p) { return p && p->team ? (p->team->side & 1) : 0; }

// Only a null player gets the sink, which is cleared on each such call so that a dropped write
// can't show up in a later one. A player without a team still resolves to side 0, and writes
// through him land in that live record.
GoalkeeperState& Rec(MatchPlayer* p) {
  static GoalkeeperState sink;
  if (!p) {
    sink = GoalkeeperState{};
    return sink;
  }
  return GOALIE_state[SideOf(p)];
}
// Needs no sink because the result is const: a null player simply reads side 0.
const GoalkeeperState& Get(const MatchPlayer* p) { return GOALIE_state[SideOf(p)]; }

void Copy3(float* to, const float* from) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

SettingsStore* S() { return SettingsStore::Instance(); }

}  // namespace

// Hands out the live record for writing, even for a null player, who gets side 0 here and not the
// sink that Rec would give.
GoalkeeperState& GOALIE_record(const MatchPlayer* player) { return GOALIE_state[SideOf(player)]; }

// Generates a setter that goes through Rec and a getter that goes through Get. Values are stored
// as passed, so for the const char* fields only the pointer is kept and the string must outlive
// its use in the record.
#define GOALIE_FIELD(setter, getter, type, field)                      \
  void setter(MatchPlayer* p, type v) { Rec(p).field = v; }            \
  type getter(const MatchPlayer* p) { return Get(p).field; }

GOALIE_FIELD(GOALIE_setSavePlanned, GOALIE_isSavePlanned, int32_t, savePlanned)
GOALIE_FIELD(GOALIE_setActionStarted, GOALIE_isActionStarted, int32_t, actionStarted)
GOALIE_FIELD(GOALIE_setLeadInRunning, GOALIE_isLeadInRunning, int32_t, leadInRunning)
GOALIE_FIELD(GOALIE_setCollectPlanned, GOALIE_isCollectPlanned, int32_t, collectPlanned)
GOALIE_FIELD(GOALIE_setActionAnimName, GOALIE_getActionAnimName, const char*, actionAnimName)
GOALIE_FIELD(GOALIE_setLeadInAnimName, GOALIE_getLeadInAnimName, const char*, leadInAnimName)
GOALIE_FIELD(GOALIE_setCollectFrames, GOALIE_getCollectFrames, int32_t, collectFrames)
GOALIE_FIELD(GOALIE_setActionTick, GOALIE_getActionTick, int32_t, actionTick)
GOALIE_FIELD(GOALIE_setContactKind, GOALIE_getContactKind, int32_t, contactKind)
GOALIE_FIELD(GOALIE_setDistributionKind, GOALIE_getDistributionKind, int32_t, distributionKind)
GOALIE_FIELD(GOALIE_setPlanKickSerial, GOALIE_getPlanKickSerial, int32_t, planKickSerial)
GOALIE_FIELD(GOALIE_setReferenceHeading, GOALIE_getReferenceHeading, float, referenceHeading)
GOALIE_FIELD(GOALIE_setSaveSideMask, GOALIE_getStoredSideMask, int32_t, saveSideMask)
GOALIE_FIELD(GOALIE_setContactOutcome, GOALIE_getContactOutcome, int32_t, contactOutcome)
GOALIE_FIELD(GOALIE_setGetUpPoseName, GOALIE_getGetUpPoseName, const char*, getUpPoseName)
GOALIE_FIELD(GOALIE_setGetUpTimer, GOALIE_getGetUpTimer, int32_t, getUpTimer)
GOALIE_FIELD(GOALIE_setWallRequestsCatch, GOALIE_getWallRequestsCatch, uint8_t, wallRequestsCatch)
GOALIE_FIELD(GOALIE_setPenaltySide, GOALIE_getPenaltySide, int32_t, penaltySide)
GOALIE_FIELD(GOALIE_setKickSerial, GOALIE_getKickSerial, int32_t, handledKickSerial)
GOALIE_FIELD(GOALIE_setSetPlayKickSerial, GOALIE_getSetPlayKickSerial, int32_t, setPlayKickSerial)
GOALIE_FIELD(GOALIE_setDirectingController, GOALIE_getDirectingController, HumanController*, directingController)
GOALIE_FIELD(GOALIE_setCollectRunHeading, GOALIE_getCollectRunHeading, float, collectRunHeading)
GOALIE_FIELD(GOALIE_setCollectRunSpeed, GOALIE_getCollectRunSpeed, float, collectRunSpeed)
GOALIE_FIELD(GOALIE_setSaveStartTick, GOALIE_getSaveStartTick, int32_t, saveStartTick)
GOALIE_FIELD(GOALIE_setPassToTeammate, GOALIE_isPassToTeammate, uint8_t, passToTeammate)
GOALIE_FIELD(GOALIE_setDropPending, GOALIE_isDropPending, uint8_t, dropPending)
GOALIE_FIELD(GOALIE_setDropTick, GOALIE_getDropTick, int32_t, dropTick)
GOALIE_FIELD(GOALIE_setDropTravelTicks, GOALIE_getDropTravelTicks, int32_t, dropTravelTicks)
GOALIE_FIELD(GOALIE_setQueuedDistribution, GOALIE_getQueuedDistribution, int32_t, queuedDistribution)
#undef GOALIE_FIELD

void GOALIE_resetWaitCount(MatchPlayer* p) { Rec(p).waitCount = 0; }
void GOALIE_countWait(MatchPlayer* p) { ++Rec(p).waitCount; }

// The first call with a new code counts 0, so the run length is one less than the number of calls.
// GOALIE_getSaveSideMask wants more than 7, which the ninth call in a row with the same code
// reaches (0, 1, ... 8).
void GOALIE_noteMoveCode(MatchPlayer* p, int32_t code) {
  GoalkeeperState& r = Rec(p);
  if (code == r.moveCode) {
    ++r.moveCodeTicks;
  } else {
    r.moveCode = code;
    r.moveCodeTicks = 0;
  }
}

// Derived afresh from the movement run on each call. It is not the mask kept by
// GOALIE_setSaveSideMask, which GOALIE_getStoredSideMask returns.
int32_t GOALIE_getSaveSideMask(const MatchPlayer* p) {
  if (AI_state.gameState == GAMESTATE_PENALTY || AI_state.gameState == GAMESTATE_SHOOTOUT) return 1;
  const GoalkeeperState& r = Get(p);
  return r.moveCodeTicks > 7 ? r.moveCode : 1;
}

void GOALIE_setContactPoint(MatchPlayer* p, const float* point) { Copy3(Rec(p).contactPoint, point); }
// Points into the live record, so the values change with the next GOALIE_setContactPoint or reset;
// copy them if they must last.
const float* GOALIE_getContactPoint(const MatchPlayer* p) { return Get(p).contactPoint; }
void GOALIE_setCollectStartPoint(MatchPlayer* p, float x, float y, float z) {
  const float v[3] = {x, y, z};
  Copy3(Rec(p).collectStartPoint, v);
}
void GOALIE_getCollectStartPoint(const MatchPlayer* p, float* out) { Copy3(out, Get(p).collectStartPoint); }
void GOALIE_setBallInHands(MatchPlayer* p, bool v) { Rec(p).ballInHands = v ? 1 : 0; }
int32_t GOALIE_getBallInHands(const MatchPlayer* p) { return Get(p).ballInHands; }
bool GOALIE_hasBallInHands(const MatchPlayer* p) { return Get(p).ballInHands != 0; }
bool GOALIE_isHoldSequence(const Animation::Bank::Sequence* sequence) {
  if (!sequence) return false;
  // The with-ball stance he moves in holds it too.
  const int stance = PLAYER_moveGroups[MG_KEEPER_WITH_BALL];
  // A negative index means the bank has no such group, so it is tested before the lookup.
  if (stance >= 0 && sequence == Animation::SequenceBank::Get(stance)) return true;
  const Animation::Bank::Sequence* hold = Animation::SequenceBank::FindByName("KEEPER_WITH_BALL2_01_05");
  if (!hold) return false;
  if (sequence == hold) return true;
  // The group itself was compared above; a body may instead be playing one of its members, which
  // counts as holding too.
  for (int i = 0; i < hold->GetMemberCount(); ++i)
    if (hold->GetMember(i) == sequence) return true;
  return false;
}
// A raw copy of GOALIE_TARGET_BYTES: target must be readable for that many bytes, and the loading
// side must use the same layout. The bytes are not interpreted here.
void GOALIE_storeDistributionTarget(MatchPlayer* p, const void* target) {
  std::memcpy(Rec(p).distributionTarget, target, GOALIE_TARGET_BYTES);
}
void GOALIE_loadDistributionTarget(const MatchPlayer* p, void* out) {
  std::memcpy(out, Get(p).distributionTarget, GOALIE_TARGET_BYTES);
}
void GOALIE_setPlanPosition(MatchPlayer* p, float x, float y, float z) {
  const float v[3] = {x, y, z};
  Copy3(Rec(p).planPosition, v);
}
void GOALIE_getPlanPosition(const MatchPlayer* p, float* out) { Copy3(out, Get(p).planPosition); }
// Stores the whole distance, not a step per tick. From (4, 0, 4) to (10, 0, 4) over 3 ticks keeps
// offset (6, 0, 0) and ticks 3; dividing is left to the reader of the slide.
void GOALIE_setSlide(MatchPlayer* p, const float* to, const float* from, int32_t ticks) {
  GoalkeeperState& r = Rec(p);
  for (int i = 0; i < 3; ++i) r.slideOffset[i] = to[i] - from[i];
  r.slideTicks = ticks;
}
// Leaves slideTicks as it was, so a cleared slide shows in its zero offset and not in its tick
// count.
void GOALIE_clearSlide(MatchPlayer* p) {
  GoalkeeperState& r = Rec(p);
  r.slideOffset[0] = r.slideOffset[1] = r.slideOffset[2] = 0.0f;
}
void GOALIE_getSlideOffset(const MatchPlayer* p, float* out) { Copy3(out, Get(p).slideOffset); }
int32_t GOALIE_getSlideTicks(const MatchPlayer* p) { return Get(p).slideTicks; }
void GOALIE_setDropPoint(MatchPlayer* p, const float* point) { Copy3(Rec(p).dropPoint, point); }
const float* GOALIE_getDropPoint(const MatchPlayer* p) { return Get(p).dropPoint; }

void GOALIE_clearSaveReach() { GOALIE_saveReach = 0; }
void GOALIE_setSaveReach(int32_t v) { GOALIE_saveReach = v; }
void GOALIE_addSaveReach(int32_t v) { GOALIE_saveReach += v; }
int32_t GOALIE_getSaveReach() { return GOALIE_saveReach; }

// Pointers are zeroed with the rest, so the animation names and the directing controller read as
// null until they are set again.
void GOALIE_resetAll() {
  GOALIE_state[0] = GoalkeeperState{};
  GOALIE_state[1] = GoalkeeperState{};
  GOALIE_saveReach = 0;
}

// The player must not be null. The stance is settled before the task is stepped, so that the step
// already runs with the new one.
void GOALIE_prepareRestart(MatchPlayer* player) {
  player->setPlayFlag = 0;
  switch (player->task) {
    case 0:
    case 12:
    case 26:
    case 40:
      player->readyStance = 0;
      break;
    case TASK_KEEPER_POSITIONING:
    case 21:
      break;
    default:
      player->readyStance = 1;
  }
  PLAYER_stepTaskAndEnergy(player);
}

void GOALIE_takeRestart(MatchPlayer* keeper) {
  if (!keeper) return;
  BALL_takePossession(keeper, true);
  SETPLAY_startTakerTask(keeper);
}

void GOALIE_placeOnGoalLine(MatchPlayer* keeper) {
  if (!keeper || !keeper->body || !keeper->team) return;
  PlayerBody* body = keeper->body;
  // A team attacking -z (flag 1) defends the +z end; he faces the pitch
  // from either end.
  const bool plusEnd = keeper->team->attackDir == 1;
  // x = 0 is the middle of the goal line; only the sign of z depends on the end he defends.
  const float line[3] = {0.0f, 0.0f, plusEnd ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength};
  const float facing = plusEnd ? kHalfTurn : 0.0f;
  body->SetPosition(line);
  // Target and position are the same point, so no earlier movement target pulls him off the line.
  body->SetTargetPosition(line, 1);
  body->SetFacingRequest(facing);
  const int group = PLAYER_moveGroups[MG_KEEPER_ANTICIPATION];
  if (group < 0) return;
  // The new controller takes over the body's current speed and phase. When none can be made, he
  // keeps the animation he has, but position and facing are already set.
  if (Animation::AnimationController* c =
          PLAYER_makeMoveGroup(Animation::SequenceBank::Get(group), 0.0f, body->speed, body->phase))
    body->SetController(c, facing, kAnticipationBlend);
}

// Cause -1 leaves the controller's switch tick and cause untouched. If no teammate is found, or
// the nearest one already has a controller, CONTROLLER_switchPlayer changes nothing.
void CONTROLLER_switchToNearestTo(MatchPlayer* player) {
  if (!player || !player->controller || !player->team) return;
  MatchPlayer* nearest = TEAM_findNearestPlayer(AI_state.restartBall, player->team->side, kKeeperKey, nullptr);
  CONTROLLER_switchPlayer(player, nearest, 1, 0, -1);
}

// Without a player or team the test falls to the -z end.
bool GOALIE_isInOwnArea(const MatchPlayer* player, const float* point) {
  // A team attacking -z (flag 1) defends the +z end.
  const int end = player && player->team && player->team->attackDir == 1 ? 1 : -1;
  return FIELD_isInPenaltyAreaAtEnd(end, MathVec3{point[0], point[1], point[2]});
}

bool GOALIE_isFlamboyant(const MatchPlayer* keeper) {
  const int side = SideOf(keeper);
  // Exists is asked first so that a key set to 0 still decides: it makes him not flamboyant
  // however high his aggression is.
  if (side == 0 && S()->Exists("HOME_GOALIE_FLAMBOYANT")) return S()->GetInt("HOME_GOALIE_FLAMBOYANT", 0) != 0;
  if (side == 1 && S()->Exists("AWAY_GOALIE_FLAMBOYANT")) return S()->GetInt("AWAY_GOALIE_FLAMBOYANT", 0) != 0;
  return PLAYER_getAttribute(keeper, 2, false) >= S()->GetInt("FLAMBOYANT_AGGRESSION_THRESHOLD", 0);
}

bool GOALIE_hasPendingTouch() {
  MatchPlayer* player = nullptr;
  int32_t tick = 0;
  float point[3] = {0, 0, 0};
  if (!CONTACT_getPendingTouch(&player, &tick, point)) return false;
  // The 160 allowance keeps a touch slightly behind the goal line valid.
  bool answer = std::fabs(point[2]) <= FIELD_pitch.halfLength + 160.0f;
  float out[3];
  int ahead = 0;
  // Compares ticks from now. With the ball out in 10 ticks, a touch 25 ticks away still stands (10
  // + 15 is not less than 25), but one 26 away is refused. An ahead of 0 skips the test.
  if (BALL_getPredictedAtTick(BALL_state.prediction.eventTicks[BALLEV_OUT_OF_PLAY], out, &ahead, nullptr) &&
      ahead != 0 && ahead + 15 < tick - AI_getCurrentTick())
    return false;
  return answer;
}

MatchPlayer* GOALIE_getPendingTouchPlayer() {
  MatchPlayer* player = nullptr;
  return CONTACT_getPendingTouch(&player, nullptr, nullptr) ? player : nullptr;
}
// Returns the stored position without asking whether a touch is reserved, so check
// GOALIE_hasPendingTouch or the player first.
const float* GOALIE_getPendingTouchPoint() { return CONTACT_pendingTouch.position; }
// -1 stands for no reserved touch, since 0 could be a real tick.
int32_t GOALIE_getPendingTouchTick() {
  int32_t tick = 0;
  return CONTACT_getPendingTouch(nullptr, &tick, nullptr) ? tick : -1;
}

// A selection, not the full record. Pointers stay out because addresses differ between processes,
// and so do plain fields such as moveCode and getUpTimer. A field added to the record is not
// hashed until it is listed here.
void GOALIE_hashState(StateHasher& h) {
  for (const GoalkeeperState& r : GOALIE_state) {
    h.Int(r.savePlanned);
    h.Int(r.actionStarted);
    h.Int(r.collectPlanned);
    h.Int(r.actionTick);
    h.Int(r.contactKind);
    h.Int(r.planKickSerial);
    h.Int(r.handledKickSerial);
    h.Int(r.saveStartTick);
    h.Int(r.ballInHands);
    h.Int(r.saveSideMask);
    for (float f : r.contactPoint) h.Float(f);
    for (float f : r.slideOffset) h.Float(f);
  }
  h.Int(GOALIE_saveReach);
}
