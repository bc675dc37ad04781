/*
 * Replaces the render call table with functions that turn their arguments into text. A call passes
 * from its slot through Line to Note, which appends to the list of the live recorder by way of a
 * file-wide pointer. The constructor sets that pointer before it installs the table, and the
 * destructor withdraws the table before it clears the pointer.
 */
#include "presentation/testing/rendercalls.h"

#include <cstdarg>
#include <cstdio>

#include "presentation/ports/render.h"

namespace {

RenderCallRecorder* g_recorder = nullptr;
std::vector<std::string>* g_lines = nullptr;

// The attribute has the compiler check the arguments against the format, as it does for printf.
void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Line(const char* format, ...) {
  // vsnprintf stops at 255 characters and the terminator, so a long caption is cut short and
  // cannot overrun the buffer.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  RenderCallRecorder::Note(text);
}

// Passing null to %s is undefined, so a missing string is recorded as a fixed word.
const char* Text(const char* s) { return s ? s : "(null)"; }

// The slot receives only the value, so its number has to come from the template argument: slot 2
// called with 0.5 records "setCameraShotParam2 0.5".
template <int N>
void ShotParam(float v) {
  Line("setCameraShotParam%d %g", N, v);
}

// The entries are matched by position, so they must keep the member order of port::RenderCalls.
// Swapping two with the same signature, such as the flag switches and the crowd nets, would still
// compile and record the wrong names.
const port::RenderCalls kRecording = {
    {ShotParam<0>, ShotParam<1>, ShotParam<2>, ShotParam<3>},
    [](int32_t on) { Line("setSmallFlagSwitches %d", on); },
    [](int32_t on) { Line("setCrowdNets %d", on); },
    [](int32_t v) { Line("setPitchKValue %d", v); },
    [](int d, int x, int y, const char* a, const char* b, const char* c, const char* t) {
      Line("setCaption %d %d %d %s|%s|%s|%s", d, x, y, Text(a), Text(b), Text(c), Text(t));
    },
    [](int d, int x, int y, const char* a, const char* b, const char* c, const char* t, uint8_t team0) {
      Line("setCaptionMode1 %d %d %d %s|%s|%s|%s %d", d, x, y, Text(a), Text(b), Text(c), Text(t), team0);
    },
    [](int d, int x, int y) { Line("setCaptionNoText %d %d %d", d, x, y); },
    [](int type, float duration, uint8_t p) { Line("playTransition %d %g %d", type, duration, p); },
    [](int type, int variant, float duration, uint8_t p) {
      Line("startTransition %d %d %g %d", type, variant, duration, p);
    },
    [](const float record[RMLIGHT_RECORD_FLOATS]) { Line("setScriptLights %g", record ? record[0] : 0.0f); },
    []() { Line("clearScriptLights"); },
    [](int flag) { Line("setTintEnabled %d", flag); },
    [](uint8_t a, uint8_t r, uint8_t g, uint8_t b) { Line("setTintColour %d %d %d %d", a, r, g, b); },
    [](int index, float level) { Line("setScreenFxLevel %d %g", index, level); },
    [](uint8_t record[RMNET_RECORDBYTES]) {
      // The caller expects its record to be filled, so it gets zeros and not whatever the memory
      // held.
      for (int i = 0; i < RMNET_RECORDBYTES; ++i) record[i] = 0;
      Line("saveNetState");
    },
    [](int32_t*, const int32_t*) { Line("copyDirtState"); },
    [](SGRObject* model, const int32_t*) { Line("applyDirtState %s", model ? "model" : "none"); },
    [](int32_t*) { Line("clearDirtState"); },
    [](const SketchShapeRecord& r) {
      Line("addSketchShape %d %u %d %g %g %g %g", r.type, r.duration, r.mode, r.x1, r.z1, r.x2, r.z2);
    },
    [](MatchPlayer* p, int32_t type, int32_t lifetime, float value) {
      Line("postHudEvent %s %d %d %g", p ? "player" : "none", type, lifetime, value);
      return 1;
    },
    [](MatchPlayer* p, int32_t type) {
      Line("cancelHudEvent %s %d", p ? "player" : "none", type);
      return 1;
    },
};

}  // namespace

RenderCallRecorder::RenderCallRecorder() {
  g_recorder = this;
  g_lines = &calls_;
  port::SetRenderCalls(&kRecording);
}

RenderCallRecorder::~RenderCallRecorder() {
  port::SetRenderCalls(nullptr);
  g_recorder = nullptr;
  g_lines = nullptr;
}

void RenderCallRecorder::Note(const std::string& line) {
  // With no recorder alive the line is dropped.
  if (g_lines) g_lines->push_back(line);
}
