// The match record, the clock and the period table as the player code reads
// them: the game state, the restart (team, taker, spot), the flag word, the
// practice settings, the match tick, the current period and the first
// period's length.
//
// Stand-in until the match state and clock module lands: the records carry
// only those fields, under that module's names, and nothing steps them; tests
// and the player code's callers set them.
#pragma once

#include <cstdint>

#include "match/core/standin_ai.h"

struct MatchPlayer;

enum GameState : int32_t {
  GAMESTATE_KICKOFF = 0,
  GAMESTATE_THROWIN = 1,
  GAMESTATE_SETPLAY = 2,
  GAMESTATE_GOALKEEPER = 3,
  GAMESTATE_PENALTY = 4,
  GAMESTATE_FREEKICK = 5,
  GAMESTATE_SHOOTOUT = 6,
  GAMESTATE_CLOCKSTOP = 7,
  GAMESTATE_WHISTLE = 8,
  GAMESTATE_INPLAY = 9,
};

constexpr uint32_t MATCHF_RULES_RESTART = 0x01;
constexpr uint32_t MATCHF_ASSIGNMENT_CHANGED = 0x04;
constexpr uint32_t MATCHF_RULES_WIDE = 0x08;

struct MatchState {
  int32_t gameState;
  int32_t practiceMode;  // 0: a normal match
  int32_t practicePlayers;
  int32_t restartTeam;
  uint32_t flags;        // MATCHF_*
  float restartBall[3];  // the restart spot
  MatchPlayer* restartTaker;
  uint8_t refereeEnabled;
};
extern MatchState AI_state;

struct MatchClockState {
  int32_t matchTick;
  int32_t currentPeriod;
};
extern MatchClockState AI_clock;

struct PeriodEntry {
  int32_t matchMinutes;
  int32_t periodType;
  int32_t durationSeconds;  // seconds of play
};
constexpr int PERIOD_COUNT = 7;
extern PeriodEntry AI_periods[PERIOD_COUNT];
