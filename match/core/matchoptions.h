// The match's option record: the user's option choices, bound to their
// settings keys by the configuration load, so each follows every later change
// of its key. The frame reads the game speed from it (AI_getTickRate).
#pragma once

#include <cstdint>

struct MatchOptionGlobals {
  int32_t difficultyLevel;   // "OPTIONS/DIFFICULTY_LEVEL"
  int32_t visualIndicators;  // "OPTIONS/VISUALINDICATORS"
  int32_t gameMode;          // "OPTIONS/GAMEMODE"
  int32_t gameSpeed;         // "OPTIONS/GAME_SPEED"
  int32_t halfLength;        // "OPTIONS/HALF_LENGTH"
  int32_t timeDisplay;       // "OPTIONS/TIMEDISPLAY"
  int32_t fatigueIndicator;  // "OPTIONS/FATIGUEINDICATOR"
  int32_t runIndicators;     // "OPTIONS/RUNINDICATORS"
  int32_t radar;             // "OPTIONS/RADAR"
  int32_t mlsGame;           // "OPTIONS/MLSGAME"
  int32_t interpolationOff;  // "INTERPOLATION_OFF"
  int32_t playerNumbers;     // "OPTIONS/PLAYERNUMBERS"
};
extern MatchOptionGlobals MATCH_options;

// Binds every field to its key (a missing key is created as 0).
void MATCH_bindOptions();
