#include "render/screentext.h"

#include "render/font/scenefont.h"
#include "render/sgr/frame.h"

namespace {

// Made once: the record outlives every static that may draw at exit.
SGRScreenTextRecord* g_record = new SGRScreenTextRecord;

// A prompt drawn in a loop never grows the record without end.
constexpr size_t kMaxKept = 64;

}  // namespace

void SGR_selectFont(int slot) {
  g_record->font = slot;
  RMFONT_select(slot);
}

void SGR_drawText(float x, float y, const char* text, uint32_t colour) {
  if (g_record->texts.size() < kMaxKept) g_record->texts.push_back({x, y, text ? text : "", colour});
  if (!text || !SGR_isInFrame()) return;
  RMFONT_drawText(x, y, colour, text);
}

void SGR_fillRect(float x, float y, float width, float height, uint32_t colour) {
  if (g_record->rects.size() < kMaxKept) g_record->rects.push_back({x, y, width, height, colour});
}

const SGRScreenTextRecord& SGR_screenTextRecord() { return *g_record; }
void SGR_resetScreenTextRecord() { *g_record = SGRScreenTextRecord{}; }
