// Port: what audio and the commentary use of the game shell, the input system and the game database.
// Presentation and audio share one list of it, with the adapters it needs:
// presentation/ports/shell.h (conventions: presentation/ports/port.h). Where
// that list names SIMRAND_next or MATH_rand for a choice, audio draws
// AUDRAND_next (audio/audrand.h).
#pragma once

#include "audio/audrand.h"
#include "presentation/ports/shell.h"
