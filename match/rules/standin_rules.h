// Match rules services that the shell reads.
//
// Stand-in until the match rules are built: the flag word is a plain global
// that tests set.
#pragma once

#include <cstdint>

// The rules module's flag word. Bit 0x20 set with 0x10 clear: the period has
// ended and the match goes on. Bit 8 (the mask 0x08) restricts who may pause.
extern uint32_t RULES_matchFlags;

constexpr uint32_t RULESF_PERIOD_ENDED = 0x20;
constexpr uint32_t RULESF_MATCH_OVER = 0x10;
constexpr uint32_t RULESF_RESTRICT_PAUSE = 0x08;
