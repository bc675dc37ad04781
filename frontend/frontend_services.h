// Services of the front end that the shell calls. Stand-ins with the least
// behaviour the callers need, until the front end is built.
#pragma once

#include <cstdint>

// 0 goalkeeper (position 0), 1 defender (1-8), 2 midfielder (9-25), 3
// attacker (26-31), 4 for 32 and above (and for negative positions).
int32_t PositionToCategory(int32_t position);
