// The screenshot frames' places, for the diagnostic trace ("DIAG_TRACE"):
// when the trace is on and the frame being drawn is one the renderer saves
// as a PNG ("SCREENSHOT_FRAME", or a frame of KIVO_FRAME_PNG), the render
// manager writes where known things of the match lie on that picture, so a
// test can read the saved picture at those places.
//
// "RM_SHOT frame=F width=W height=H" gives the virtual screen's size; then
// one "RM_SHOT_POINT name=N x=X y=Y depth=D" line a place on the pitch:
// "spot" (the centre spot), "grass0".."grass3" (inside the centre circle,
// clear of the spot and the halfway line) and "touch0", "touch1" (the
// touch lines' midpoints at x = -w and +w); then one "RM_SHOT_FIGURE
// figure=I team=T kit=K onfield=B visible=V x=X y=Y depth=D shirt=RRGGBB" line a
// figure: its shirt's front at chest height and its kit's first shirt
// colour. x and y are in the virtual screen's pixels (the picture's when
// they are the same size); a point behind the camera has depth <= 0.
// The HUD adds "RM_SHOT_SCORE left=L top=T width=W height=H colour=RRGGBBAA
// text=\"S\"" for the clock panel's score box when it draws it.
#pragma once

// Called once a frame, once its view and projection are set and the frame
// before it has been presented; does nothing unless the trace is on and the
// frame is one that is saved.
void RM_traceScreenshotFrame();
// True while the trace is on and the frame being drawn is one that is saved.
bool RM_traceThisFrame();
