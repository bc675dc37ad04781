// The goalkeeper's handled kick serial, until the goalkeeper state lands:
// the calls are recorded so that the kicks' callers can be checked.
#pragma once

#include <cstdint>

struct MatchPlayer;

void GOALIE_setKickSerial(MatchPlayer* keeper, int32_t serial);

struct GoalieKickSerialLog {
  int32_t calls;
  int32_t lastSerial;
  MatchPlayer* lastKeeper;
};
GoalieKickSerialLog& GOALIE_kickSerialLog();
