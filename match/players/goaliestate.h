// The goalkeeper's own state: one record per team (not per player) holding
// the save or collection he has planned, the tick he acts, the animations
// he will play, where he meets the ball, whether he holds it and what he
// does with it next. Every accessor takes a player and works on the record
// of that player's team side, so an outfield player reads his own
// goalkeeper's record (a player without a team reads and writes side 0).
// Beside the records one shared value, the save reach, classifies the save
// at its contact (under 64, under 192, else).
//
// Also the goalkeeper services other modules call: the reset, the restart
// services, the "flamboyant" choice and the reserved next touch.
// Keys: "HOME_GOALIE_FLAMBOYANT", "AWAY_GOALIE_FLAMBOYANT" (used when
// present), "FLAMBOYANT_AGGRESSION_THRESHOLD".
// Match thread only; plain globals, nothing allocates.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

struct MatchPlayer;
struct HumanController;
struct StateHasher;

constexpr int GOALIE_TARGET_BYTES = 40;

// Contact kinds.
constexpr int32_t GOALIE_CATCH = 0;
constexpr int32_t GOALIE_PARRY = 1;
constexpr int32_t GOALIE_NO_CHANCE = 2;
constexpr int32_t GOALIE_AT_FEET = 4;
constexpr int32_t GOALIE_PUNCHED = 5;

struct GoalkeeperState {
  int32_t savePlanned;
  int32_t actionStarted;
  int32_t leadInRunning;
  int32_t collectPlanned;
  const char* actionAnimName;
  const char* leadInAnimName;  // null: none
  int32_t waitCount;
  int32_t collectFrames;
  int32_t actionTick;  // absolute AI tick of the planned contact
  int32_t moveCode;    // 1 standing, 2, 4, 8, 16 the moving sectors
  int32_t moveCodeTicks;
  float contactPoint[3];
  float collectStartPoint[3];
  int32_t contactKind;  // GOALIE_CATCH ...
  int32_t distributionKind;
  int32_t planKickSerial;
  float referenceHeading;
  int32_t ballInHands;
  int32_t saveSideMask;
  int32_t contactOutcome;
  uint8_t distributionTarget[GOALIE_TARGET_BYTES];
  const char* getUpPoseName;
  int32_t getUpTimer;
  uint8_t wallRequestsCatch;
  int32_t penaltySide;
  int32_t handledKickSerial;
  int32_t setPlayKickSerial;
  HumanController* directingController;
  float collectRunHeading;
  float collectRunSpeed;
  int32_t saveStartTick;
  float planPosition[3];
  float slideOffset[3];
  int32_t slideTicks;
  uint8_t passToTeammate;
  uint8_t dropPending;
  int32_t dropTick;
  int32_t dropTravelTicks;
  float dropPoint[3];
  int32_t queuedDistribution;  // 0 none, 1 throw, 2 punt, 3 drop
};

extern GoalkeeperState GOALIE_state[2];
extern int32_t GOALIE_saveReach;

// The record of the player's side.
GoalkeeperState& GOALIE_record(const MatchPlayer* player);

// ---- accessors ---------------------------------------------------------------
void GOALIE_setSavePlanned(MatchPlayer* p, int32_t v);
int32_t GOALIE_isSavePlanned(const MatchPlayer* p);
void GOALIE_setActionStarted(MatchPlayer* p, int32_t v);
int32_t GOALIE_isActionStarted(const MatchPlayer* p);
void GOALIE_setLeadInRunning(MatchPlayer* p, int32_t v);
int32_t GOALIE_isLeadInRunning(const MatchPlayer* p);
void GOALIE_setCollectPlanned(MatchPlayer* p, int32_t v);
int32_t GOALIE_isCollectPlanned(const MatchPlayer* p);
void GOALIE_setActionAnimName(MatchPlayer* p, const char* v);
const char* GOALIE_getActionAnimName(const MatchPlayer* p);
void GOALIE_setLeadInAnimName(MatchPlayer* p, const char* v);
const char* GOALIE_getLeadInAnimName(const MatchPlayer* p);
void GOALIE_resetWaitCount(MatchPlayer* p);
void GOALIE_countWait(MatchPlayer* p);
void GOALIE_setCollectFrames(MatchPlayer* p, int32_t v);
int32_t GOALIE_getCollectFrames(const MatchPlayer* p);
void GOALIE_setActionTick(MatchPlayer* p, int32_t v);
int32_t GOALIE_getActionTick(const MatchPlayer* p);
// Same code as before: its run grows by one; a new code starts a run of 0.
void GOALIE_noteMoveCode(MatchPlayer* p, int32_t code);
// 1 in the penalty states 4 and 6; else the movement code once it has held
// for more than 7 ticks, else 1 (standing).
int32_t GOALIE_getSaveSideMask(const MatchPlayer* p);
void GOALIE_setContactPoint(MatchPlayer* p, const float* point);
const float* GOALIE_getContactPoint(const MatchPlayer* p);
void GOALIE_setCollectStartPoint(MatchPlayer* p, float x, float y, float z);
void GOALIE_getCollectStartPoint(const MatchPlayer* p, float* out);
void GOALIE_setContactKind(MatchPlayer* p, int32_t v);
int32_t GOALIE_getContactKind(const MatchPlayer* p);
void GOALIE_setDistributionKind(MatchPlayer* p, int32_t v);
int32_t GOALIE_getDistributionKind(const MatchPlayer* p);
void GOALIE_setPlanKickSerial(MatchPlayer* p, int32_t v);
int32_t GOALIE_getPlanKickSerial(const MatchPlayer* p);
void GOALIE_setReferenceHeading(MatchPlayer* p, float v);
float GOALIE_getReferenceHeading(const MatchPlayer* p);
void GOALIE_setBallInHands(MatchPlayer* p, bool v);
int32_t GOALIE_getBallInHands(const MatchPlayer* p);
bool GOALIE_hasBallInHands(const MatchPlayer* p);
// Whether a sequence is the ball-in-hands idle, "KEEPER_WITH_BALL2_01_05"
// (the group or one of its members) or the with-ball move group; false for
// null or without the entries.
bool GOALIE_isHoldSequence(const Animation::Bank::Sequence* sequence);
void GOALIE_setSaveSideMask(MatchPlayer* p, int32_t v);
int32_t GOALIE_getStoredSideMask(const MatchPlayer* p);
void GOALIE_setContactOutcome(MatchPlayer* p, int32_t v);
int32_t GOALIE_getContactOutcome(const MatchPlayer* p);
// Copies the 40-byte target record in and out.
void GOALIE_storeDistributionTarget(MatchPlayer* p, const void* target);
void GOALIE_loadDistributionTarget(const MatchPlayer* p, void* out);
void GOALIE_setGetUpPoseName(MatchPlayer* p, const char* v);
const char* GOALIE_getGetUpPoseName(const MatchPlayer* p);
void GOALIE_setGetUpTimer(MatchPlayer* p, int32_t v);
int32_t GOALIE_getGetUpTimer(const MatchPlayer* p);
void GOALIE_setWallRequestsCatch(MatchPlayer* p, uint8_t v);
uint8_t GOALIE_getWallRequestsCatch(const MatchPlayer* p);
void GOALIE_setPenaltySide(MatchPlayer* p, int32_t v);
int32_t GOALIE_getPenaltySide(const MatchPlayer* p);
void GOALIE_setKickSerial(MatchPlayer* p, int32_t v);
int32_t GOALIE_getKickSerial(const MatchPlayer* p);
void GOALIE_setSetPlayKickSerial(MatchPlayer* p, int32_t v);
int32_t GOALIE_getSetPlayKickSerial(const MatchPlayer* p);
void GOALIE_setDirectingController(MatchPlayer* p, HumanController* v);
HumanController* GOALIE_getDirectingController(const MatchPlayer* p);
void GOALIE_setCollectRunHeading(MatchPlayer* p, float v);
float GOALIE_getCollectRunHeading(const MatchPlayer* p);
void GOALIE_setCollectRunSpeed(MatchPlayer* p, float v);
float GOALIE_getCollectRunSpeed(const MatchPlayer* p);
void GOALIE_setSaveStartTick(MatchPlayer* p, int32_t v);
int32_t GOALIE_getSaveStartTick(const MatchPlayer* p);
void GOALIE_setPlanPosition(MatchPlayer* p, float x, float y, float z);
void GOALIE_getPlanPosition(const MatchPlayer* p, float* out);
// offset = to - from, component-wise, spread over ticks.
void GOALIE_setSlide(MatchPlayer* p, const float* to, const float* from, int32_t ticks);
void GOALIE_clearSlide(MatchPlayer* p);
void GOALIE_getSlideOffset(const MatchPlayer* p, float* out);
int32_t GOALIE_getSlideTicks(const MatchPlayer* p);
void GOALIE_setPassToTeammate(MatchPlayer* p, uint8_t v);
uint8_t GOALIE_isPassToTeammate(const MatchPlayer* p);
void GOALIE_setDropPending(MatchPlayer* p, uint8_t v);
uint8_t GOALIE_isDropPending(const MatchPlayer* p);
void GOALIE_setDropTick(MatchPlayer* p, int32_t v);
int32_t GOALIE_getDropTick(const MatchPlayer* p);
void GOALIE_setDropTravelTicks(MatchPlayer* p, int32_t v);
int32_t GOALIE_getDropTravelTicks(const MatchPlayer* p);
void GOALIE_setDropPoint(MatchPlayer* p, const float* point);
const float* GOALIE_getDropPoint(const MatchPlayer* p);
void GOALIE_setQueuedDistribution(MatchPlayer* p, int32_t v);
int32_t GOALIE_getQueuedDistribution(const MatchPlayer* p);
void GOALIE_clearSaveReach();
void GOALIE_setSaveReach(int32_t v);
void GOALIE_addSaveReach(int32_t v);
int32_t GOALIE_getSaveReach();

// ---- services ----------------------------------------------------------------
// Both records and the save reach to zero (AI init, match and period start).
void GOALIE_resetAll();
// At a restart set-up: clears his set-play flag, sets the ready stance (0 in
// tasks 0, 12, 26 and 40, kept in 13 and 21, else 1) and steps his task
// and energy once.
void GOALIE_prepareRestart(MatchPlayer* player);
// The goalkeeper takes the ball at his feet and becomes the set-play taker
// of his goal kick.
void GOALIE_takeRestart(MatchPlayer* keeper);
// On the centre of the goal line he defends, standing there (position and
// movement target), facing the pitch, on the anticipation idle when the
// bank has it.
void GOALIE_placeOnGoalLine(MatchPlayer* keeper);
// A human controller on the player moves to his teammate nearest the
// restart ball, the goalkeeper skipped; nothing without a controller.
void CONTROLLER_switchToNearestTo(MatchPlayer* player);
// The point lies in the penalty area the player's team defends.
bool GOALIE_isInOwnArea(const MatchPlayer* player, const float* point);
// The home (side 0) or away key decides when present; otherwise aggression
// (attribute 2) at least "FLAMBOYANT_AGGRESSION_THRESHOLD".
bool GOALIE_isFlamboyant(const MatchPlayer* keeper);
// A touch is reserved, its point is not more than 160 behind a goal line,
// and the ball does not go out (15 ticks to spare) before it.
bool GOALIE_hasPendingTouch();
MatchPlayer* GOALIE_getPendingTouchPlayer();
const float* GOALIE_getPendingTouchPoint();
int32_t GOALIE_getPendingTouchTick();

// Both records and the save reach into the match state hash.
void GOALIE_hashState(StateHasher& h);
