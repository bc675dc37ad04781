// Screen grabs of the scene renderer. The frame bracket performs a pending
// grab after its begin and before its present.
//
// Ours: the environment variable KIVO_FRAME_PNG="N:PATH" (several:
// "N:PATH;M:PATH") saves the back buffer of the Nth frame (from 1) as a
// PNG just before it is presented; N 0 saves the last frame's picture at
// shut-down. Read once, at SGR_init.
#pragma once

namespace VORN {
class TAR;
}

// Reads KIVO_FRAME_PNG and starts counting frames from 1.
void SGR_initGrab();
// The frame bracket's grab points: at the end (`ending`) the frame's number
// is counted and its PNG saved when asked.
void SGR_performPendingGrab(bool ending);
// At shut-down: the picture asked for with N 0.
void SGR_grabAtShutdown();
// Frames ended so far (tests and tools).
int SGR_getGrabFrameCount();
// The path asked for frame `frame`, empty when none (tests).
const char* SGR_framePngPath(int frame);

// The texture of the last screen grab (null: none), which the 2-D drawing
// draws with (SGR_setGrabTexture).
VORN::TAR* SGR_getGrabTexture();
