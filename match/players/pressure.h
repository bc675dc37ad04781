// How much an opponent presses a player: the nearest opponent's distance and
// side (beside him, in front, behind) looked up in a fixed table by the
// caller's situation, with an extra while the two close on each other. Read
// by the control actions, the first touch, trapping and the shot set-up.
// Keeps no state and allocates nothing.
#pragma once

#include <cstdint>

struct MatchPlayer;

// Where the opponent stands relative to the way the player faces.
constexpr int PRESSURE_SIDE_POSITIVE = 0;  // turned up to 3/8 one way
constexpr int PRESSURE_SIDE_NEGATIVE = 1;  // the other way
constexpr int PRESSURE_FRONT = 2;          // within 1/8 turn
constexpr int PRESSURE_BEHIND = 3;         // more than 3/8 turn

struct PressureRow {
  float full;      // pressure at distance 0
  float nearDist;  // the base pressure fades to 0 here
  float extra;     // added while the two close fast
  float farDist;   // the closing extra counts inside this
};
// Rows by situation (0..3) x 4 + side.
extern const PressureRow PRESSURE_table[16];

// 0..1 for situation 0..3 (other values read situation 0). The side and the
// opponent go to the out pointers when given (side -1 and null without an
// opponent).
float PLAYER_getPressure(const MatchPlayer* player, int situation, int* side = nullptr,
                         MatchPlayer** opponent = nullptr);
