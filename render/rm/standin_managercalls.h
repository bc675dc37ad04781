// The render manager's calls into its sub-modules that are not built yet:
// the stadium lighting, the
// indicators' free-kick panel, the stadium's pitch values and the trophy
// display.
//
// Stand-ins until each sub-module is built: every call notes itself in the
// stand-in log (match/core/servicelog.h, which never allocates: most of them
// run every frame) and does the least its caller
// needs: the trophy is never shown, the free-kick panel
// is the local side's with its ball anchor at the origin.
#pragma once

#include <cstdint>

struct SGSMScene;

// The stadium sub-module's pitch values for this frame.
// The trophy display flag (0: not shown).
int RMTROPHY_isDisplayed();
