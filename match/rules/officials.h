// The referee and the two linesmen: their bodies and where they go.
//
// The referee follows play along the classic diagonal (z = 1.25 ball z,
// x = z / 2), steps aside from players within 192 units, keeps his target
// while the ball barely moves (under sqrt(20) units since his last
// decision), stays 480 to 720 units from the ball and never goes deeper
// than a penalty-area line. For every restart and end-of-period state he has
// a spot of his own (REFEREE_moveForRestart). Without
// "FEATURE_INGAME_REFEREE_ENABLED" he waits at the side point beside the
// pitch (hw + 720, 0, -80) for the whole match while restarts, period ends
// and signals still run.
//
// Linesman 0 runs the touch line at x = -(hw + 48) and watches the half at
// positive z, linesman 1 the line at x = hw + 48 and the half at negative z.
// Both follow the offside line of the half they watch and show with their
// flags what match events tell them (throw-in direction, offside, foul,
// corner, goal kick). Without "FEATURE_INGAME_LINESMEN_ENABLED" they stay
// at (10000, 0, 10000), outside the stadium.
//
// The three bodies are allocated at AI init (16-aligned; a failed
// allocation takes the fatal out-of-memory path, as players' bodies do) and
// freed at AI exit. Per tick nothing allocates.
#pragma once

#include <cstdint>
#include "anim/bodyfwd.h"


// ---- the referee -----------------------------------------------------------
// His in-play memory and the words of his positioning.
struct RefereePositionRecord {
  int32_t matchPhase;    // 0 play, 2 shoot-out
  int32_t addedTime;     // ticks added by REFEREE_addTime
  int32_t hasMemory;     // lastBall and lastTarget hold a decision
  float lastBall[3];     // the ball at the last in-play decision
  float lastTarget[3];   // the last chosen target
  float distance;        // referee to ball, this tick (approximate)
  float previousDistance;
};
extern RefereePositionRecord REFEREE_record;

// Allocates the body (destroying an old one) and clears the record; false
// only when the fatal hook returns (tests).
bool REFEREE_init();
void REFEREE_exit();
// Match start: the body at the origin, the record reset, the tie rules'
// saved scores cleared, the ending team the restarting team.
void REFEREE_startMatch();
void REFEREE_resetRecord();
// Period start: a shoot-out (kind 4) puts him beside the spot (matchPhase
// 2); any other kind by the centre circle (the first period walks him on
// from the side point).
void REFEREE_startHalf(int periodType);
// Every AI tick (the tail of the rules' tick): the in-play choice in game
// state 9, and his heading toward the ball.
void REFEREE_tick();
// The in-play target for a point (normally the ball).
void REFEREE_choosePosition(const float* point, float* out);
// The push away from the players within 192 units: the summed offset
// (referee - player) (192 - d) / (d + 0.01) in x and z; false when none is
// near.
bool REFEREE_avoidPlayers(const float* referee, float* offset);
// |z| within 240 of a penalty-area line, or at least as deep as the goal-area line.
bool REFEREE_isNearBox(const float* point);
// The target for a restart kind or an end-of-period game state.
void REFEREE_moveForRestart(int kind);
// Adds ticks to the added time and posts match event 44.
void REFEREE_addTime(int32_t ticks);
// Plays a signal of the sequence bank at his heading (rate 1, blend 8).
void REFEREE_playSignal(const char* name);
// The same at the given heading (turns).
void REFEREE_playSignalAt(const char* name, float heading);
PlayerBody* REFEREE_getBody();
// The side point beside the pitch.
void REFEREE_getSidePoint(float* out);
// The rules' mode: 2 while the referee's period start set up a shoot-out.
int RULES_getMode();

// ---- the linesmen ----------------------------------------------------------
enum LinesmanState : int32_t {
  LINESMAN_RESTART = 0,
  LINESMAN_FOLLOW = 1,
  LINESMAN_POINT_THROW = 2,
  LINESMAN_FLAG_UP = 3,
  LINESMAN_OFFSIDE_MARKED = 4,
  LINESMAN_POINT_GOAL_AREA = 5,
  LINESMAN_POINT_CORNER = 6,
  LINESMAN_FOUL_FLAG = 8,
};

struct LinesmanRecord {
  int32_t state;
  int32_t animationStarted;
  int32_t words[2];
  PlayerBody* body;
};
extern LinesmanRecord LINESMAN_records[2];

bool LINESMAN_init();
void LINESMAN_exit();
void LINESMAN_startMatch();
void LINESMAN_startHalf();
void LINESMAN_resetRecords();
// Subscribes LINESMAN_onEvent to events 58, 60, 59, 0, 2, 1, 8 and 54.
void LINESMAN_registerEvents();
void LINESMAN_onEvent(int id, const void* payload);
// Both linesmen put at their stations for the restart at once.
void LINESMAN_placeForRestart();
void LINESMAN_tick();
void LINESMAN_move(int index);
// Stations on his touch line (y 0).
void LINESMAN_getPlayStation(int index, float* out);
void LINESMAN_getRestartStation(int index, float* out);

// The officials' bodies for the tick's advance: 0 the referee, 1 and 2 the
// linesmen 0 and 1.
PlayerBody* RULES_officialBody(int n);
