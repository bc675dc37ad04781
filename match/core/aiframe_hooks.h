// The three hooks the shell installs into the AI frame (AI_setHooks).
#pragma once

#include <cstdint>

// Runs before the ball steps of a tick; true skips both (a presentation
// script holds the ball).
using AiTickHookFn = uint8_t (*)();
// Runs at the end of every tick body (the commentary analysers).
using AiEndOfTickHookFn = void (*)();
// The presentation slot (0-21) of a team's player by database id, or -1.
using AiPlayerSlotFn = int (*)(int team, int32_t playerId);

struct AiHooks {
  AiTickHookFn tick;
  AiEndOfTickHookFn endOfTick;
  AiPlayerSlotFn playerSlot;
};
extern AiHooks AI_hooks;
