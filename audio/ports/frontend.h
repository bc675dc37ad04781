// Port: what audio and the commentary use of the front-end bridge and its menu functions.
// Presentation and audio share one list of it, with the adapters it needs:
// presentation/ports/frontend.h (conventions: presentation/ports/port.h). Where
// that list names SIMRAND_next or MATH_rand for a choice, audio draws
// AUDRAND_next (audio/audrand.h).
#pragma once

#include "audio/audrand.h"
#include "presentation/ports/frontend.h"
