// Port: what audio and the commentary use of player actions, human controllers and goalkeeping.
// Presentation and audio share one list of it, with the adapters it needs:
// presentation/ports/players.h (conventions: presentation/ports/port.h). Where
// that list names SIMRAND_next or MATH_rand for a choice, audio draws
// AUDRAND_next (audio/audrand.h).
#pragma once

#include "audio/audrand.h"
#include "presentation/ports/players.h"
