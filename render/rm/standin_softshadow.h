// The soft-shadow sub-module's player shadow count: how many hard shadows
// each figure and the ball cast (0..4), which it works out from the render
// configuration.
//
// Stand-in until the soft shadows are built: no hard shadow is cast (0),
// unless a test sets RMSOFTSHADOW_standinPlayerShadowCount. Its first call
// is noted in the shared stand-in log.
#pragma once

int RMSOFTSHADOW_getPlayerShadowCount();
extern int RMSOFTSHADOW_standinPlayerShadowCount;
