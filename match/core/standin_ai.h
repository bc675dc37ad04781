// Match simulation services that the shell calls: the AI's per-tick entry and
// lifecycle, the match event bus and the few match facts the shell reads.
//
// Stand-in until the match simulation core is built. The AI does no football:
// a tick counts itself and writes the tick marker of the command stream
// (match/core/aicmd.h). The event bus calls its handlers at once. With a
// half length set ("OPTIONS/HALF_LENGTH", minutes) a period lasts one second
// of ticks per minute; its end sets the rules' period-ended bit, and the
// second period's end finishes the match (exit code 2). Tests steer
// the facts the shell reads through AI_standin().
#pragma once

#include <cstddef>
#include <cstdint>

// The command stream and the generator the shell reaches through this header.
#include "match/core/aicmd.h"
#include "match/core/simrand.h"

// ---- AI flag word ----------------------------------------------------------
constexpr uint32_t AIFLAG_MENU_OPEN = 0x04;            // an in-match menu is open
constexpr uint32_t MATCHF_SUSPENDED = 0x10;            // no input decoded, no tick body
constexpr uint32_t MATCHF_RUN_WHILE_SUSPENDED = 0x40;  // practice: ticks still run
extern uint32_t AI_flags;

// ---- lifecycle and tick ----------------------------------------------------
// Ticks per second: 50; 47 in game-speed mode 0; 53 in modes 2 and 3.
int AI_getTickRate();
// One AI tick (ticks 16.16, tick length 16.16 sixtieths of a second) unless
// the simulation is suspended (with MATCHF_RUN_WHILE_SUSPENDED and practice
// mode the tick still runs).
void AI_tick(int32_t ticks, int32_t tickLength);
// Whether ticks ran this sub-step; non-zero clears the pending space-control
// flag.
void AI_noteTicksRun(int flag);
void AI_startHalf();
void AI_startMatch();
void AI_exit();
// The controller set-up that AI command 20 carries out.
void AI_assignController(int32_t controller, int32_t side, int32_t unused1, int32_t unused2);
// Rebuilds both teams' and the combined Voronoi diagrams.
void VORONOI_rebuild();

// Facts of the match the shell reads.
int AI_getGameState();      // 9 = ball in play
int AI_getGameStateKind();  // the game-state kind word beside it
int AI_getCurrentPeriod();
int AI_getSkipAllowed(int side);  // side 0 or 1
int AI_getFirstSideTeam();        // the team (0 home, 1 away) on the current period's first side

struct BallState {
  float position[3];
};
const BallState& BALL_getState();

// ---- match event bus -------------------------------------------------------
constexpr int EVENT_COUNT = 189;
constexpr int EVENT_MAXHANDLERS = 6;
constexpr int EVENT_MAXPAYLOAD = 100;
using EventHandlerFn = void (*)(int id, const void* payload);

// Calls the subscribed handlers at once; payload may be null.
void EVENT_post(int id, const void* payload);
// At most 6 handlers per id; payload at most 100 bytes. False when refused.
bool EVENT_subscribe(int id, int payloadSize, EventHandlerFn handler);
void EVENT_clearAll();

// ---- stand-in controls (tests and tools) -----------------------------------
struct AiStandin {
  int gameSpeedMode = 1;  // the shell's game-speed mode (1: the base rate)
  int practiceMode = 0;
  int gameState = 9;
  int gameStateKind = 0;
  int currentPeriod = 0;
  int skipAllowed[2] = {0, 0};
  int firstSideTeam = 0;
  BallState ball = {{0.0f, 0.0f, 0.0f}};

  // Counters.
  int ticksCalled = 0;  // AI_tick calls
  int ticksRun = 0;     // tick bodies run
  int startHalfs = 0;
  int startMatches = 0;
  int voronoiRebuilds = 0;
  int lastNoteTicksRun = -1;
  int lastTickLength = 0;
  // Periods: from "OPTIONS/HALF_LENGTH" (minutes) at each AI_startHalf, one
  // second of ticks per minute; 0 never ends a period.
  int periodLengthTicks = 0;
  int periodTicks = 0;
  int periodsStarted = 0;  // since AI_startMatch
  int assignments = 0;
  // Called with the operation's name on every call above (null: none).
  void (*trace)(const char* name) = nullptr;
  // Called inside every tick body (null: none).
  void (*onTick)() = nullptr;
};
AiStandin& AI_standin();
// Back to the defaults; closes the command stream, drops its queue and
// observer, clears the event bus and seeds the match generator with 0.
void AI_standinReset();
