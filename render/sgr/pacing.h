// The pace of the scene renderer's presents where no display paces them:
// the recording device (no display) and a window whose device presents at
// once (vertical sync off on the device). With pacing on, SGR_endFrame's
// present waits as a 60 Hz display makes it wait: for the next refresh with
// vertical sync on (SGR_setVSync), else until a refresh period has passed
// since the previous present. Pacing is off until the program turns it on
// (tests run unpaced).
#pragma once

#include <cstdint>

constexpr int SGR_PACEDHZ = 60;

void SGR_setPresentPacing(int on);
// Nanoseconds left before a paced present made now is let through (0 when
// it is late already; a whole period for the first); -1 when presents are
// not paced.
int64_t SGR_presentSlackNanos();
// Called by SGR_endFrame after the present: waits when paced, counts the
// present.
void SGR_pacePresent();
