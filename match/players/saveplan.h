// Save planning: when a shot is struck toward a goal, the defending
// goalkeeper's save is chosen from the save catalogue (match/players/
// savecat.h), not from his physics. Planning marks the entries that fit the
// situation (catch or parry, movement, landing inside the rules), walks the
// ball's predicted path tick by tick and picks the entry whose contact lies
// nearest, in direction, distance and height, to where the ball will be;
// the plan goes into his GoalkeeperState and the shot alert may re-aim the
// ball at it. Also the estimates planning and the collection decision
// share: where and how fast the ball passes him, catch or parry, how far he
// gets in a time and whether a point is out of his reach.
// Times are ticks from now unless said; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct SaveEntry;

constexpr int GOALIE_CHOOSE_PARRY = 1;
constexpr int GOALIE_CHOOSE_CATCH = 2;

// Plans a save. passMode in/out: the alert mode (0 save, 1 beaten, 2 beaten
// at a penalty); planning raises it to 1 for its no-chance pass. forcedMode
// 1 parries only, 2 catches only. Up to four passes (see the .cpp); true
// with the contact point and its tick (a parry's one tick early) when a save
// was planned; the plan is written only then.
bool GOALIE_planSave(MatchPlayer* keeper, float* outPoint, int32_t* outTick, int32_t* passMode, int32_t forcedMode,
                     int32_t highBall, int32_t kickKind, int32_t fallback, int32_t alertMode, int32_t noWaiting);
// Whether the goalkeeper is to save the shot: always when the prediction
// knows neither an out-of-play nor a goal-frame tick; with the ball at a
// teammate's feet (save reach 20); else the shot-threat evaluation decides.
bool GOALIE_judgeShot(MatchPlayer* keeper, float a, float b);
// Where the ball passes him on its way toward his goal: the crossing tick
// and the ball's speed over the five ticks before it. False (the outs
// untouched) when the ball moves away from his goal, is in the other half,
// or passes outside his line.
bool GOALIE_estimateBallCrossing(const MatchPlayer* keeper, float* outSpeed, int32_t* outTick);
// 1 parry or 2 catch (one draw of the match generator in the middle band).
int GOALIE_chooseCatchOrParry(const MatchPlayer* keeper, float speed, int32_t tick);
void GOALIE_markUsableSaves(const MatchPlayer* keeper, int32_t first, int32_t end, int32_t passMode, int32_t catchMode);
// The nearest slot to s (s + 1, s - 1, s + 2, ...) with at least minCount
// entries (one usable with needUsable); 0 when none.
int GOALIE_findNearestSlot(bool needUsable, int32_t s, int32_t minCount);

struct SavePick {
  SaveEntry* entry;
  float contact[3];
  float angleError, distanceError, heightError;
  float score;
  int32_t wait;
};
// The best usable entry of the slot against the ball `tick` ticks ahead,
// better than pick->score (ties keep the earlier entry).
bool GOALIE_pickSaveAtSlot(int32_t slot, int32_t tick, SavePick* pick, int32_t passMode, int32_t highBall,
                           bool desperate, bool noLeadIn);
// The best over the slots tick - 5 .. tick (tick alone with noWaiting),
// the wait tick - slot; with desperate, the nearest well-filled slot next.
bool GOALIE_findSaveForTick(int32_t tick, SavePick* pick, int32_t passMode, int32_t highBall, bool desperate,
                            bool noWaiting);
float GOALIE_reachInTime(const MatchPlayer* keeper, float t, float heading);
float GOALIE_timeToReach(const MatchPlayer* keeper, const float* point, float maxSpeed);
// t < 8, or more than 175 + 7.5 (t - 8) away in the ground plane.
bool GOALIE_isOutOfReach(const MatchPlayer* keeper, const float* point, int32_t t);
// The player of the reserved touch goes to task 3 unless his reception is
// committed.
void GOALIE_releaseTouchReceiver();
// Called at goals, stoppages and changes of possession; no effect.
void GOALIE_logGoal(int a, int b);
void GOALIE_logStoppage(int a);
void GOALIE_logPossession(MatchPlayer* player);
