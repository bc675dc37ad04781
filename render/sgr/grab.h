// Screen grabs and screenshots of the scene renderer.
//
// A screen grab copies the back buffer into a small texture that the game
// draws later (the transitions fade from it, the shell shows it behind its
// pause screens). It is requested at any time and performed at the next
// frame boundary (SGR_beginFrame or SGR_endFrame, whichever comes first),
// when the back buffer holds a whole frame: the back buffer is copied into a
// shape of its own size and format, drawn scaled into the grab shape of the
// requested size (both sides powers of two), its alpha made opaque by the
// back buffer's format, and a texture made from it. The grab stays until the
// next one replaces it or SGR_releaseScreenGrab (all texture pages freed).
//
// Screenshots (ours) take the same copy of the whole back buffer and write it
// as a PNG. They are asked for by settings read at SGR_init:
// "SCREENSHOT_FRAME" (the scene renderer's frame number, counted from 1 for
// the first frame it ends) and "SCREENSHOT_FILE" (the path) save one just
// before that frame is presented; the environment variable
// KIVO_FRAME_PNG="N:PATH" (several: "N:PATH;M:PATH") asks for more, N 0
// saving the last frame's picture at shut-down. Up to eight pictures are
// kept, each path up to 4095 bytes; a request that cannot be kept (a
// negative frame, a path too long or empty, a ninth) is dropped with one
// line on the standard output saying why. Main thread only.
#pragma once

#include "platform/shape.h"

namespace VORN {
class TAR;
}

// --- Screen grabs.
// SGR_requestScreenGrabSized(256, 256, 16).
void SGR_requestScreenGrab();
// Stores the size (the bits are accepted; the grab takes the back buffer's
// format) and sets the request pending.
void SGR_requestScreenGrabSized(int width, int height, int bits);
// When a grab is pending: the grab texture becomes SGR_screenGrab(width,
// height, bits) and the request is cleared. The frame bracket calls it.
void SGR_doPendingScreenGrab();
// Grabs the back buffer now. Null when a side is not a power of two (the
// back buffer is then not read), when the back buffer cannot be read or
// copied ("Can't allocate space for back buffer shape in screen grab" on
// the standard output when there is no memory for the copy), or when no
// texture can be made (the grab shape is then kept).
VORN::TAR* SGR_screenGrab(int width, int height, int bits);
// Releases the grab texture and frees the grab shape.
void SGR_releaseScreenGrab();

VORN::TAR* SGR_getGrabTexture();                 // what users draw; null: none
const NuvelShape::Shape* SGR_getGrabShape();      // null: none
bool SGR_isScreenGrabMade();                     // a grab shape exists
bool SGR_isScreenGrabPending();

// --- Screenshots.
// Writes the whole back buffer as a PNG; false (and one line on the
// standard output) when it cannot be read or written.
bool SGR_saveScreenshot(const char* path);

// --- The frame bracket's side (frame.cpp).
// Reads the screenshot settings and KIVO_FRAME_PNG; frames count from 0.
void SGR_initGrab();
// At the end of a frame, before its present: the frame is counted and its
// screenshot saved when one is asked for.
void SGR_endFrameScreenshots();
// At shut-down: the picture asked for with N 0.
void SGR_grabAtShutdown();
// Frames ended so far, and the path asked for frame `frame` (empty when
// none), for tests and tools.
int SGR_getGrabFrameCount();
const char* SGR_framePngPath(int frame);
