// The set-play roles that never touch the ball: the positioning role (task
// 45) stands on its spot and plays its role animation so that it ends as the
// ball is struck; the runner (task 46) waits on its spot and, once the ball
// is kicked, runs to a place chosen by its position category, its team and
// where it stands. The takers' kick scheduling times both
// (SETPLAY_timeRoles); SETPLAY_setKickTick tells them the kick happened.
#pragma once

#include <cstdint>

#include "match/rules/setplaytask.h"

struct MatchPlayer;

// The margin the takers' kick scheduling gives the roles past the contact.
constexpr int SETPLAY_ROLE_MARGIN = 60;

// Position categories, from the formation's position code.
constexpr int SETPLAY_CATEGORY_KEEPER = 0;
constexpr int SETPLAY_CATEGORY_DEFENDER = 1;    // codes 1-8
constexpr int SETPLAY_CATEGORY_MIDFIELDER = 2;  // codes 9-25
constexpr int SETPLAY_CATEGORY_FORWARD = 3;     // codes 26 and above
int SETPLAY_positionCategory(int positionCode);

struct RunnerScratch {
  SetPlayTaskHead head;
  int32_t animation;  // bank index of the role animation, -1 none
  float rolePosition[3];
  float roleHeading;
  int32_t release;      // countdown once the ball is in play
  int32_t counterpart;  // record index of the opposite role's player, -1 none
  int32_t startDelay;   // ticks after the timing, task 45
  float rate;           // role animation rate, task 45
  float runTarget[3];
  float runSpeed;
  int32_t contact, margin;  // task 46: as handed by the timing
  int32_t mirrored;
};
static_assert(sizeof(RunnerScratch) <= 756);
RunnerScratch* SETPLAY_runnerScratch(MatchPlayer* player);

// What the run target depends on, so that the table can be read alone.
struct RunChoiceInput {
  int category;             // 1-3
  bool restarting;          // his team takes the set piece
  bool inPenaltyArea;       // at either end
  bool inGoalArea;          // at either end
  float distance;           // body to the ball's kick target
  const float* kickTarget;  // the ball's recorded kick target
  const float* body;        // where he stands
  const float* ownSpot;     // his team's own penalty spot
  const float* otherSpot;   // the opponents' penalty spot
};
struct RunChoice {
  float target[3];
  float speed;
};
RunChoice SETPLAY_runChoice(const RunChoiceInput& in);

// The start delay and rate of a role animation of length L timed to a
// contact c ticks away with margin m: delay = draw + c + m - L; a negative
// delay starts at once with the rate L / (c + m).
struct RoleTiming {
  int32_t delay;
  float rate;
};
RoleTiming SETPLAY_roleTiming(int length, int contact, int margin, uint32_t draw);

void SETPLAY_startPositioning(MatchPlayer* player);
void SETPLAY_startRunner(MatchPlayer* player);
void SETPLAY_timeRoles(int contact, int margin);
void SETPLAY_updatePositioning(MatchPlayer* player);
void SETPLAY_updateRunner(MatchPlayer* player);
void SETPLAY_chooseRunTarget(MatchPlayer* player);
void SETPLAY_releasePositioning(MatchPlayer* player);
void SETPLAY_releaseRunner(MatchPlayer* player);
void SETPLAY_positioningAnimationEnd(MatchPlayer* player);

// Since match start: players started in tasks 45 and 46, and runners sent
// on a run (a speed above 0) after the set-play kick.
struct RunnerCounts {
  int32_t positioning, runners, runs;
};
RunnerCounts& SETPLAY_runnerCounts();
void SETPLAY_resetRunners();
