// A match of the match AI without the main loop, set up as the game sets one
// up: the platform pieces the match needs, the data set of an install
// folder, the database's teams, the match preload, and each match's set-up
// through AI_init. Shared by tools/matchrun and the match tick benchmark.
//
// Order: MATCHSESSION_startPlatform, MATCHSESSION_loadDataSet (enters the
// install folder), MATCHSESSION_preload; then per match
// MATCHSESSION_initMatch, the commands (seed, controllers) and a tick
// marker, AI_startMatch, periods of AI_startHalf and AI_tick, AI_exit; at
// the end MATCHSESSION_stop. Failures print a line on stderr prefixed with
// the program's name and return false.
#pragma once

#include <cstdint>
#include <vector>

// Memory, the file system, headless message boxes and an empty settings store.
bool MATCHSESSION_startPlatform(const char* program);
// Enters `folder` (the one holding data/), loads the data set's settings as
// the game does, then `settings` ("KEY=VALUE", as on the command line) and
// "HALF_SECONDS" when halfSeconds >= 0; starts the loader and the database.
bool MATCHSESSION_loadDataSet(const char* program, const char* folder, const std::vector<const char*>& settings,
                              int halfSeconds);
// The database's first two teams for the sides not named (< 0).
void MATCHSESSION_defaultTeams(int* home, int* away);
// The team's stadium in the database (0 when unknown).
int MATCHSESSION_stadiumOf(int teamId);
// The match data preloaded once, the command frame, restart play on.
void MATCHSESSION_preload();
// One match's set-up: the set-up record of the two teams, the loader's
// requests, the stand-in call log cleared, AI_setHooks and AI_init.
void MATCHSESSION_initMatch(int home, int away, int stadium);
// Frees what MATCHSESSION_preload took.
void MATCHSESSION_stop();

// The stream of posted events as a tool sees it (EVENT_setObserver): each
// post's tick and id folded, byte by byte, into an FNV-1a hash that starts
// from MATCHSESSION_EVENTS_START.
constexpr uint64_t MATCHSESSION_EVENTS_START = 1469598103934665603ull;
uint64_t MATCHSESSION_foldEvent(uint64_t hash, int32_t tick, int id);
