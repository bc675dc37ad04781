// The screen device behind the stand-in scene renderer.
//
// The match rendering library draws nothing itself: a program that draws
// (the game) installs a device with RENDER_setDevice before start-up, and
// the stand-in scene renderer calls it at its start-up (RM_initRenderer),
// at each frame (SGR_beginFrame, SGR_endFrame), for each text
// (SGR_drawText), for the back-end frame's plan view of the match
// (RM_renderBE), at a new video mode (SGR_setVideoMode) and at its shutdown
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
  // The back-end frame's plan view of the match, drawn into the open frame
  // when one is due (PlanCadence); null: none.
  void (*drawPlan)();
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

// When the back-end frame draws the match's plan view anew. A plan frame
// costs the device a clear, the drawing and a present (the whole picture
// copied: several milliseconds on a software rasteriser, tens under load),
// and a paced frame whose work runs past its refresh loses that refresh. So
// the plan is drawn when the window does not show one, or when its cost (as
// the last plan frames measured it) ends a margin before the frame's paced
// present is due; otherwise the window keeps the last plan view and the frame does no
// device work. Unpaced, it is drawn at most at the display's rate. A plan
// view kept for half a second is drawn anew whatever its cost, so that the
// view goes on moving on a loaded machine.
class PlanCadence {
 public:
  static constexpr int64_t kRefreshNanos = 1000000000 / 60;  // the stand-in display's
  static constexpr int64_t kMarginNanos = 4000000;  // for a present that runs long
  static constexpr int64_t kLongestHoldNanos = 500000000;

  // A back-end frame at `now` (nanoseconds), `slack` before its paced
  // present is due (-1: presents are not paced). True when the plan is to be
  // drawn.
  bool Due(int64_t now, int64_t slack) const {
    if (!shown_ || now - lastStart_ >= kLongestHoldNanos) return true;
    if (slack < 0) return now - lastStart_ >= kRefreshNanos;
    return cost_ + kMarginNanos <= slack;
  }
  // A plan frame began its device work at `start` and was presented at
  // `end`: the window shows it. Its cost is taken as the cheaper of the last
  // two plan frames: one frame that the system held up (a preempted
  // process, a late present) does not hold the plan back, two dear ones in
  // a row (a loaded machine) do.
  void Shown(int64_t start, int64_t end) {
    const int64_t cost = end - start;
    cost_ = cost < last_ ? cost : last_;
    last_ = cost;
    lastStart_ = start;
    shown_ = true;
  }
  // The window no longer shows the plan view (another picture was
  // presented, the window was exposed, a new back buffer).
  void Lost() { shown_ = false; }
  bool IsShown() const { return shown_; }
  int64_t Cost() const { return cost_; }

 private:
  bool shown_ = false;
  int64_t lastStart_ = 0;
  int64_t last_ = INT64_MAX;  // the last plan frame's cost (none yet)
  int64_t cost_ = 0;
};
