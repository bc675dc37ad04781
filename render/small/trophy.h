// The trophy's sub-module, reached by name from the scene image. While the
// trophy is shown (trophy.bRender non-zero) it stands at the ball's place,
// unturned, lit by the light manager's record there (cover map on) at the
// light manager's irradiance scale. When it is not shown nothing is
// touched. The init starts the transform as the identity and files the
// tweaker toggles "Swap" and "Enable" under "Rendering/Trophy".
#pragma once

struct SGRObject;

void RMTROPHY_init(SGRObject* object, void* argument);
// A null object still moves the transform.
void RMTROPHY_render(SGRObject* object, void* argument);
// The back-end frame's question whether the trophy is on show: the world
// view's trophy display flag (cleared with the pitch block at every match).
int RMTROPHY_isDisplayed();
