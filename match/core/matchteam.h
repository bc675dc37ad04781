// The match's players and teams: 22 MatchPlayer records (team 0's eleven,
// then team 1's) and two MatchTeam records, all static. Nothing is allocated
// per match but each player's body, made once when the match phase is
// entered (TEAM_initPlayers) and freed when it is left (TEAM_exitPlayers).
//
// At match start (TEAM_startMatch) a team takes its players from the 16
// slots of its match set-up team: the slots whose line-up position is below
// 32 fill the eleven records in slot order; each player is reset at his
// team's kick-off spot and given his statistics row, and the formation hands
// out the position codes (TEAM_applyLineupPositions). Each period start
// (TEAM_startPeriod) sets the attacking direction and resets the players.
// The difficulty row a team reads its CPU tuning from follows which sides
// humans play (TEAM_updateDifficultyRow).
//
// Records are addressed by side (0 or 1), by MatchTeam or MatchPlayer
// reference. Main thread only.
#pragma once

#include <cstdint>
#include "anim/bodyfwd.h"

struct StateHasher;

struct HumanController;
struct MatchTeam;
struct PlayerMatchStats;
struct MatchPlayer;

using PlayerTaskFn = void (*)(MatchPlayer* player);

constexpr int TEAM_PLAYERS = 11;
constexpr int MATCH_PLAYERS = 22;
constexpr int TASK_SCRATCH_BYTES = 756;
constexpr int POSITION_UNASSIGNED = 34;  // until the line-up positions are applied

// One player's off-ball run, rewritten every tick of open play by
// AI_updateOffBallPositioning and read by the positioning task.
struct RunRecord {
  float runTarget[3];          // where he runs this tick
  float lookPoint[3];          // where he faces while running
  float positioningTarget[3];  // the team positioning's target, before jitter
  float formationPoint[3];     // his formation place of the moment
  float jitterX, jitterZ;      // refreshed for one random player every 20 ticks
  float speedScale;            // 1 +- 0.05
  float runSpeed;              // 1.5 walk .. 9 sprint, 0 stand; scaled
  float turnRate;              // 0.4, 0.24 or 0.08
  int32_t markingState;        // 0 none, 1 chases the ball, 3 guards the box
  int32_t previousMarkingState;
  float chaseCost;  // 10000 when he cannot reach
  uint8_t held, runValid, steppedUp, unused;
};

struct MatchPlayer {
  int32_t lineupIndex;
  int32_t playerId;
  int32_t positionIndex;  // formation position code; 0 goalkeeper
  int32_t basePosition;
  int32_t roleWord;  // set plays and switching
  MatchTeam* team;
  PlayerMatchStats* statsRow;
  int32_t formationSlot;
  int32_t setPlayWords[2];  // set plays and the goalkeeper
  int32_t commentaryWords[2];
  // Voronoi site numbers by set (255: none): team 0's and team 1's outfield
  // sets, the two with their goalkeepers, both outfields, all 22, and the
  // unclipped copy of team 0's.
  int32_t siteHome, siteAway, siteHomeKeeper, siteAwayKeeper, siteCombinedWork, siteCombined, siteCopy;
  int32_t positioning[12];   // run targets and the run-lock counter of team positioning
  int32_t challengePlan[4];  // stumble and contact state
  float energy;              // 0..1, short-term
  float recoveryRate;        // energy regained a slow tick, before condition
  float condition;           // 0.1..1, long-term; mirrored in the statistics row
  int32_t injuryKind;  // 0 none, 1 winded, 2 injured
  PlayerTaskFn taskUpdate;
  PlayerTaskFn taskExit;
  HumanController* controller;  // null while the CPU steers him
  int32_t controllerTick;
  int32_t autoSwitchMark;
  int32_t previousTask, task, taskStep, taskTimer;
  intptr_t taskParam1, taskParam2;  // an int, a float's bits or a pointer, as the task reads it
  alignas(8) uint8_t taskScratch[TASK_SCRATCH_BYTES];
  int32_t contactCountdown;
  PlayerBody* body;
  // Ball contact, trap, control action and energy words.
  int32_t ballBlockTick;  // the ball passes through him up to this AI tick
  // The body-against-ball test (match/core/ballbody.h): the AI ticks of his
  // last capsule test and his last hit, and the hit's surface motion.
  int32_t bodyTestTick;
  int32_t bodyHitTick;
  float bodyHitMotion[3];
  int32_t touchSerial;  // the ball's kick serial of his last touch
  int32_t lastBodyPartHit;
  int32_t lastChallengeTick;
  MatchPlayer* challengeTarget;  // whom his tackle goes for (set by its starter); null
  int32_t actionTickStamp;
  int32_t actionWords[4];
  int32_t steadiness;
  uint8_t bodyPartFlags[15];
  uint8_t firstTimeFlag;
  uint8_t injured;
  uint8_t excluded;  // left out of the team queries
  uint8_t setPlayFlag;
  uint8_t ballPassesThrough;
  uint8_t bodySeparation;  // his task keeps his body apart from others
  uint8_t lookAtHold;
  uint8_t shieldHandover;
  uint8_t readyStance;  // goalkeeper: 1 the alert idle
  uint8_t stanceLevel;  // goalkeeper: 0 to 3
  PlayerTaskFn scheduledCallback;
  int32_t dueTick;  // -1: none
  RunRecord run;  // off-ball runs (match/core/offball.h)
  MatchPlayer* swapPartner;  // the teammate whose position he took; null
  // Look-at (match/players/lookat.h): 0 none, 1 the ball, 3 lookPlayer; the
  // ticks until the next choice.
  int32_t lookMode;
  int32_t lookCountdown;
  MatchPlayer* lookPlayer;
  // Marking (off-ball runs): the opponent he marks and the one marking him;
  // restarts clear both ends (TEAM_clearMarkLinks).
  MatchPlayer* markedOpponent;
  MatchPlayer* markedBy;
  // Body separation (match/core/bodycontact.h): the AI tick it last ran and
  // the nearest neighbour's distance it found (0 while he does not separate).
  int32_t separationTick;
  float neighbourDistance;
  // The reception (match/players/receive.h): the ball is under his control,
  // the tick his animation ends, and the opponent jostling him.
  uint8_t ballInControl;
  int32_t animEndTick;
  MatchPlayer* jostler;
  uint8_t walkFlag;  // set when he leaves his stoppage reaction
};

struct MatchTeam {
  int32_t side;
  int32_t attackDir;  // 1: attacks toward -z
  MatchTeam* opponent;
  MatchPlayer* players[TEAM_PLAYERS];  // line-up order; the first playerCount are in play
  MatchPlayer* focusPlayer;
  MatchPlayer* deepestPlayer;
  MatchPlayer* advancedPlayer;
  MatchPlayer* nearestAvailable;
  MatchPlayer* stickyNearest;
  MatchPlayer* presser;
  MatchPlayer* deflector;
  MatchPlayer* goalkeeper;  // position code 0; null when the line-up has none
  int32_t difficultyRow;
  int32_t hasPossession;
  int32_t playerCount;
  int32_t humanControllers;
  int32_t positioningWord;
  int32_t matchStartWord;
  float offsideLine;
  float goalDistance;
  int32_t formationId;
  int32_t lineState;
  int32_t advantageFlag;
  int32_t offsidePosition;  // 1: the advanced player stands offside; cleared every tick
  int32_t injuryCount;      // injuries applied this match (at most 3 are)
};

extern MatchTeam AI_teams[2];
extern MatchPlayer AI_players[MATCH_PLAYERS];

// Frees any bodies left from an earlier entry, clears the 22 records, wires
// each team's list and each player's statistics row, and makes the 22
// bodies (16-aligned). A body that cannot
// be allocated is fatal ("Out of memory allocating"), so the answer is true
// whenever it returns.
bool TEAM_initPlayers();
// Destroys and frees every body.
void TEAM_exitPlayers();
// Fills the team from its match set-up slots (count: 11) as the header says;
// before TEAM_initPlayers there are no records and the team has no players.
void TEAM_startMatch(int team, int count);
// Position code 0 for the first player; the outfield codes of the team's
// formation, ascending, to the players in the order of their set-up line-up
// positions 1 to 31. Equal codes keep the formation's slot order. A player
// whose set-up position no code matches keeps 34. The team's position table
// then takes the formation (turned to the team's direction). Without any
// formation loaded the outfield players keep 34 and
// take slots 1 to 10 in line-up order.
void TEAM_applyLineupPositions(int team);
// The formation of the team's set-up formation id (its name index) for the
// team's player count; the first listed formation, with one alert line, when
// the id names none; null when no formation is loaded.
struct FormationRecord;
const FormationRecord* TEAM_findLineupFormation(int team);
// Direction, the cleared queries, and every player in play reset: at the
// kick-off spot in periods 0 and 1, else at his formation target.
void TEAM_startPeriod(int team, int32_t direction, int32_t gameState);
// The row from "OPTIONS/DIFFICULTY_LEVEL" (0-3) and the sides humans play;
// then every player's set-up entry and maximum speed are refreshed. Another
// level leaves the row as it was.
void TEAM_updateDifficultyRow(int team);
// Releases the controller each body of the 22 players, the referee and the
// linesmen holds.
void AI_releaseCharacterAnimations();

// Feeds the match state of the 22 players and 2 teams, word by word in a
// fixed order, to a hash: each player's body (position, heading, speed,
// target heading, requested and maximum speed, move target), task (id,
// previous, step, timer, parameters, scratch), energy, recovery rate and
// condition, injury kind and flags, callback tick, marked opponent and the ball-contact
// words (ball-block, body-hit and separation ticks, touch serial, neighbour
// distance); each team's direction, counts (injuries too), row and key players (by record
// index, -1 for none). Floats by their bit patterns, so padding and
// addresses never enter.
void TEAM_hashState(StateHasher& h);

// The team's kick-off spot for its attacking-direction flag.
void TEAM_getKickOffSpot(int team, float* out);
// The player's match set-up slot (null when his id is in no slot).
class MatchSetupPlayer;
MatchSetupPlayer* PLAYER_getSetupEntry(const MatchPlayer* player);
