// Small queries and commands on one player that every match module uses:
// attributes and their grades, speeds and run predictions, headings and
// distances, the stick target point, rumble, a scheduled callback, the
// offside margin and the onside correction of a target, the restart
// distance, the facing target and the speed of the walk into a dead-ball
// position. They read the player record, his body, the ball, the team
// records and the match set-up record, and keep no state of their own.
//
// Speeds are units a tick, accelerations units a tick a tick, headings turns.
#pragma once

#include <cstdint>

struct MatchPlayer;

// The grade thresholds, bound to "ATTRIBUTE_EX", "ATTRIBUTE_GOOD" and
// "ATTRIBUTE_AVG" at AI init (PLAYER_bindAttributeThresholds).
struct AttributeThresholds {
  int ex, good, avg;
};
extern AttributeThresholds PLAYER_thresholds;

constexpr int ATTR_ACCELERATION = 1;
constexpr int ATTR_BALL_CONTROL = 5;
constexpr int ATTR_PACE = 11;
constexpr int ATTR_STAMINA = 17;

// ---- attributes ------------------------------------------------------------
// The set-up byte; unless raw, acceleration and ball control lose 50 below
// energy 0.25 (25 below 0.5), every index but 3 and 22 loses 50 while
// injured, and the value is held to 0..100. 0 without a set-up entry.
int PLAYER_getAttribute(const MatchPlayer* player, int index, bool raw);
// 3 excellent, 2 good, 1 average, 0 poor, by the thresholds.
int PLAYER_getAttributeGrade(const MatchPlayer* player, int index);
// Grade / 3.
float PLAYER_getAttributeFactor(const MatchPlayer* player, int index);
// The value / 100.
float PLAYER_getAttributeFraction(const MatchPlayer* player, int index);
// The float setting "<name>_POOR", "_AVG", "_GOOD" or "_EX" for grade 0..3.
float PLAYER_getGradedTuning(const char* name, int grade);
// The speech id of his name (his set-up entry's second word).
int PLAYER_getCommentaryId(const MatchPlayer* player);
// The first of the team's players with the id, or null.
MatchPlayer* TEAM_findPlayerById(int team, int32_t playerId);
// His preferred foot from his match set-up entry: true for the left (false
// for a player the set-up does not list).
bool PLAYER_isLeftFooted(const MatchPlayer* player);
// A goalkeeper: his position code is 0.
bool PLAYER_isGoalkeeper(const MatchPlayer* player);
// His team's side, -1 for a player without a team.
int PLAYER_getSide(const MatchPlayer* player);
// The ticks left of his body's current animation; -1 when the body is not
// animating (no controller, or one that plays on without an end).
float PLAYER_remainingAnimationTime(const MatchPlayer* player);
// The ticks until what the match played on his body ends: a run-up's
// frames to its arrival, another controller's own time left (a large
// number for one that never ends); 0 for none, or for a body back on its
// own movement (what the match played has ended).
float PLAYER_playedTimeLeft(const MatchPlayer* player);
// The teammate a human's stick aims at this tick (the control actions'
// aimed teammate of his side), null when none or when it is himself.
MatchPlayer* PLAYER_getStickTeammate(const MatchPlayer* player);

// ---- speeds and runs -------------------------------------------------------
float PLAYER_getFatigueSpeedPenalty(const MatchPlayer* player);
// 7.5 while injured; else his pace grade's sprint speed ("SPRINT_SPEED_EX"
// and its kin, bound at AI init) less the penalty.
float PLAYER_getSprintSpeed(const MatchPlayer* player);
void PLAYER_refreshMaxSpeed(MatchPlayer* player);
void PLAYER_moveTo(MatchPlayer* player, const float* point);
// Constant acceleration (0.4 toward the target speed) from the body's speed:
// distance and speed after `time`; true while still accelerating.
bool PLAYER_predictRun(const MatchPlayer* player, float time, float targetSpeed, float* distance,
                       float* speed);
float PLAYER_timeToCover(float startSpeed, float distance, float targetSpeed);
float PLAYER_timeToTurnAndRun(float distance, float heading1, float heading2, float speed, float targetSpeed);

// ---- heading and distance --------------------------------------------------
// 0 toward his own position.
float PLAYER_getHeadingTo(const MatchPlayer* player, const float* point);
float PLAYER_getHeadingToBall(const MatchPlayer* player);
float PLAYER_getHeadingToPlayer(const MatchPlayer* player, const MatchPlayer* other);
float PLAYER_getDistanceToBall(const MatchPlayer* player);

// The opponent whose Voronoi cell holds him (the nearest opponent when the
// cells cannot be read); null without an opposing team.
MatchPlayer* PLAYER_findNearestOpponentByCell(const MatchPlayer* player);

// ---- control ---------------------------------------------------------------
// 240 along his controller's stick (his position when centred), 16 inside
// the pitch.
void PLAYER_getStickTargetPoint(const MatchPlayer* player, float* out);
// A force-feedback effect relative to the way he faces; only with a human
// controller.
void PLAYER_rumbleController(const MatchPlayer* player, int strength, float heading, int duration);
// One delayed call, due `ticks` from now; a second schedule replaces it.
void PLAYER_setActionTimeout(MatchPlayer* player, void (*callback)(MatchPlayer*), int ticks);

// ---- positioning -----------------------------------------------------------
// How far beyond the offside line he stands (-1600 in his own half or
// without a last defender).
float PLAYER_getOffsideMargin(const MatchPlayer* player);
// out = in, moved so that a run to it keeps him onside.
void PLAYER_keepTargetOnside(const MatchPlayer* player, const float* in, float* out);
// At least 192 (throw-in) or 480 from the restart spot, approximately.
bool PLAYER_isClearOfRestart(const MatchPlayer* player);
MatchPlayer* PLAYER_chooseFacingTarget(MatchPlayer* player);
float PLAYER_getPositioningSpeed(const MatchPlayer* player, float base);
// The speed toward his body's target: the positioning walk above.
float PLAYER_getArrivalSpeed(const MatchPlayer* player, float speed);
// His controller's heading held at his body's heading for the ticks (the
// controller's heading lock); nothing without a controller.
void PLAYER_overrideControllerHeading(MatchPlayer* player, int ticks);
float PLAYER_scalePositioningSpeed(const MatchPlayer* player, float base);
