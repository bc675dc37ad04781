/*
 * Turns one match generator draw into a float: 0x8000 gives about 0.5.
 */
#include "frontend/gui_simrand.h"

#include "match/core/simrand.h"

float GuiGetSimRand() { return static_cast<float>(SIMRAND_next() & 0xFFFF) * 0.0000152590219f; }
