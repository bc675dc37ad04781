// Match services the shell calls: the controller set-up of AI command 20
// (match/core/controllerassign.cpp). The ball is match/core/ballstate.h. The frame itself
// (match/core/aiframe.h), the event bus (match/core/eventbus.h), the command
// stream (match/core/aicmd.h) and the generator (match/core/simrand.h) are
// real and included here for the shell.
#pragma once

#include <cstdint>

#include "match/core/aicmd.h"
#include "match/core/ballstate.h"
#include "match/core/aiframe.h"
#include "match/core/eventbus.h"
#include "match/core/matchstate.h"
#include "match/core/simrand.h"

// The controller set-up that AI command 20 carries out.
void AI_assignController(int32_t controller, int32_t side, int32_t unused1, int32_t unused2);

// ---- resets (tests and tools) ----------------------------------------------
// Back to the defaults: the frame's records, control and options cleared (the
// ball in play, the base tick rate), the command stream closed with its queue
// and observer dropped, the event bus cleared, the generator seeded with 0.
void AI_resetRecords();
