/*
 * Counts the calls and keeps the latest serial and keeper, each call overwriting the pair before.
 */
#include "match/players/standin_goaliekick.h"

namespace {
GoalieKickSerialLog g_log{0, 0, nullptr};
}

void GOALIE_setKickSerial(MatchPlayer* keeper, int32_t serial) {
  ++g_log.calls;
  g_log.lastSerial = serial;
  g_log.lastKeeper = keeper;
}

GoalieKickSerialLog& GOALIE_kickSerialLog() { return g_log; }
