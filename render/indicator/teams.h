// The indicators' copy of the line-ups: the two team names, and for slots
// 0 to 10 of each team the player's name, jersey number and position,
// taken from the match set-up at back-end enter (RMINDICATOR_setupTeams),
// so that drawing reads no set-up record. Main thread only.
#pragma once

#include <cstdint>

constexpr int RMINDICATOR_TEAMNAMEBYTES = 64;
constexpr int RMINDICATOR_LINEUP = 11;

struct RMIndicatorPlayer {
  char name[RMINDICATOR_TEAMNAMEBYTES];
  int32_t jerseyNumber;
  int32_t position;  // the playing position when it is 32 or less, else the listed one
};

struct RMIndicatorTeams {
  char name[2][RMINDICATOR_TEAMNAMEBYTES];
  RMIndicatorPlayer players[2][RMINDICATOR_LINEUP];
};

RMIndicatorTeams& RMINDICATOR_teams();
