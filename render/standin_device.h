// The screen device behind the stand-in scene renderer.
//
// The match rendering library draws nothing itself: a program that draws
// (the game) installs a device with RENDER_setDevice before start-up, and
// the stand-in scene renderer calls it at its start-up (RM_initRenderer),
// at each frame (SGR_beginFrame, SGR_endFrame), for each text
// (SGR_drawText), at a new video mode (SGR_setVideoMode) and at its shutdown
// (RM_shutdown). Programs without a
// device (matchrun, the tests of the match) run as before, drawing nothing;
// so does a device whose open found no display.
#pragma once

#include <cstdint>

struct RenderDeviceHooks {
  // Opens the device; false when nothing opened (no display).
  bool (*open)();
  // A new video mode (SGR_setVideoMode) of this size.
  void (*setMode)(int width, int height);
  // Begins a frame on the device; clear non-zero clears it.
  void (*beginFrame)(bool clear);
  // A text of the open frame in the selected font slot.
  void (*drawText)(float x, float y, const char* text, uint32_t colour, int font);
  // Ends the frame and presents it.
  void (*endFrame)();
  // Closes what open opened.
  void (*close)();
};

// Installs the device (kept, not copied); null removes it.
void RENDER_setDevice(const RenderDeviceHooks* hooks);
const RenderDeviceHooks* RENDER_device();
// The installed device, when its open succeeded (null otherwise).
const RenderDeviceHooks* RENDER_openDevice();

// Which frames a device clears and presents. The stand-in's frames are
// mostly the same cleared picture: clearing and presenting it again would
// cost the paced frame the device's work (a software rasteriser fills and
// copies the whole picture) and show nothing new. A clear is done unless the
// back buffer already holds that cleared picture with nothing drawn on it. A
// frame is presented when the window's picture may differ from it: the
// first, one with drawing in it, one after a picture with drawing, one
// cleared to another colour, and one after the window was exposed (its
// picture lost).
class PresentGate {
 public:
  // A frame begins: cleared to `colour`, or kept as the last frame left it.
  // True when the device is to clear it.
  bool Begin(bool clear, uint32_t colour) {
    cleared_ = clear;
    colour_ = colour;
    drawn_ = false;
    if (!clear) return false;
    const bool same = backKnown_ && !backDrawn_ && backColour_ == colour;
    backKnown_ = true;
    backDrawn_ = false;
    backColour_ = colour;
    return !same;
  }
  // Something was drawn into the frame.
  void Drew() { drawn_ = backDrawn_ = true; }
  // The window lost its picture.
  void Exposed() { shown_ = false; }
  // The frame ends: true when it is to be presented (the window then shows
  // it).
  bool End() {
    const bool changed = !shown_ || drawn_ || shownDrawn_ || (cleared_ && colour_ != shownColour_);
    if (!changed) return false;
    shown_ = true;
    // A frame that was not cleared keeps the drawing of the one before.
    shownDrawn_ = drawn_ || (!cleared_ && shownDrawn_);
    if (cleared_) shownColour_ = colour_;
    return true;
  }
  // A new back buffer: its first frame is cleared and presented.
  void Reset() { *this = PresentGate{}; }

 private:
  bool cleared_ = false;
  bool drawn_ = false;
  uint32_t colour_ = 0;
  bool backKnown_ = false;  // the back buffer holds a cleared picture
  bool backDrawn_ = false;  // with drawing on it
  uint32_t backColour_ = 0;
  bool shown_ = false;       // the window shows a presented picture
  bool shownDrawn_ = false;  // with drawing in it
  uint32_t shownColour_ = 0;
};
