// Port: what audio and the commentary use of the animation system.
// Presentation and audio share one list of it, with the adapters it needs:
// presentation/ports/anim.h (conventions: presentation/ports/port.h). Where
// that list names SIMRAND_next or MATH_rand for a choice, audio draws
// AUDRAND_next (audio/audrand.h).
#pragma once

#include "audio/audrand.h"
#include "presentation/ports/anim.h"
