// The soft-shadow sub-module as the figures and the ball read it: how many
// hard shadows each figure and the ball cast (0..4), which it works out from
// the render configuration, the light positions of the four hard shadows
// and the foot shadow switch (both from its per-condition settings file),
// and its configuration callback.
//
// Stand-in until the soft shadows are built: no hard shadow is cast (0),
// every light stands at the origin, the foot shadows are off, and the
// callback does nothing; tests set the stand-in's values. Each first call is
// noted in the shared stand-in log.
#pragma once

int RMSOFTSHADOW_getPlayerShadowCount();
// Hard shadow k's (0..3) light position; the origin outside 0..3.
void RMSOFTSHADOW_getHardLightPosition(int shadow, float out[3]);
// 1 while the figures' foot points are wanted.
int RMSOFTSHADOW_getFootShadowSwitch();
void RMSOFTSHADOW_applyConfig();

extern int RMSOFTSHADOW_standinPlayerShadowCount;
extern float RMSOFTSHADOW_standinLightPositions[4][3];
extern int RMSOFTSHADOW_standinFootShadows;
