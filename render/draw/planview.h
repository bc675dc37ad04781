// The back-end frame's plan view of the match, until the scene renderer
// draws it: the pitch's lines, the 22 players as squares in their team's
// colour (the goalkeepers a lighter shade), the referee and the ball, seen
// from above and fitted into the screen, drawn with the graphics library's
// colour batch. It reads the match's positions and nothing else, and writes
// no match state.
//
// The caller has begun an orthographic view port in the screen's pixels (y
// down). The batch is made at the first draw and kept until
// PLANVIEW_release; a frame allocates nothing.
#pragma once

// Draws the plan into a `width` x `height` screen. False when nothing was
// drawn (no batch could be made).
bool PLANVIEW_draw(float width, float height);
// The batch given back (the device's close).
void PLANVIEW_release();
