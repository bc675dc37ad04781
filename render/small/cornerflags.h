// The four corner flags, reached by name from the scene image: placed at
// the pitch's corners, stood upright (a quarter turn back about x: the
// flag model lies along z) and waved by cycling their texture pages
// flga, flgb, flgc, flgd, one step every 10 ticks of the render side's
// timer (render/rm/rmtimer.h).
//
// The render configuration's RMCONFIG_DATA/CORNERFLAGS_DISABLED, set,
// leaves the flags neither placed nor waved. The light manager's cover map
// spans the pitch by flag 0 (its x + 300 and its z), handed over when the
// flags are placed. Main thread only.
#pragma once

#include <cstdint>

struct SGRObject;

void RMCORNER_init(SGRObject* object, void* argument);
void RMCORNER_render(SGRObject* object, void* argument);

// Flag i's position back to the origin (its turn kept); flag 0's also
// narrows the cover map's span to what that position gives (300 along x,
// none along z). The front end's view, which has no pitch, does this.
void RMCORNER_clearPosition(int flag);

// The page code of frame index 0..3 ("flga".."flgd", first character in the
// highest byte).
int32_t RMCORNER_frameCode(int frame);
