// Services of the challenge module that the CPU's shot value asks. Stand-in
// until that module lands: counted in the stand-in table (standin_calls.h).
#pragma once

#include <cstdint>

struct MatchPlayer;

// Whether the player could be sent into a stumble now; it starts nothing.
// The stand-in answers false and leaves the contact tick alone.
bool STUMBLE_tryStart(MatchPlayer* player, int32_t* contactTick, bool noPhaseLimit);
