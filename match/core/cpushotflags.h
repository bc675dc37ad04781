// The CPU decisions' situation bits on a struck shot: the first-time strike
// adds them to the keeper-flag word it posts with match event 82, where the
// commentary reads them. They are the touch situation flags of the kicker
// (match/core/touchsituation.h) under the name the contact code calls them
// by: his position class toward the goal he attacks (1: 0x2, 2: 0x8,
// 3: 0x20) and the class of the shot the goalkeeper last judged (1: 0x80,
// 2: 0x100, 3: 0x200), which the reading clears. The shot's own launch
// judged it a moment before, so the shot class read is this shot's.
// Main thread only; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;

// Adds the kicker's situation bits to *flags and clears the pending shot
// class. Nothing for a null word, or a player without a body.
void CPU_addShotFlags(int32_t* flags, const MatchPlayer* player);
