// The renderer's 2-D texts and panels outside the match scene: what the
// shell's on-screen prompt and its waiting messages draw into a frame of
// their own.
//
// Texts draw at once in the selected scene font (render/font/scenefont.h)
// into the open frame; outside a frame, or before the renderer starts,
// nothing is drawn. Panels are kept, not drawn: a text draws at once, and
// the prompt asks for its panel after its title, which a translucent panel
// would dim. What was asked for is kept in a small bounded record that
// tests read. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The scene font slot for the texts that follow (RMFONT_select).
void SGR_selectFont(int slot);
void SGR_drawText(float x, float y, const char* text, uint32_t colour);
void SGR_fillRect(float x, float y, float width, float height, uint32_t colour);

// ---- ours: what was asked for, for tests ----------------------------------------------
struct SGRScreenTextRecord {
  struct Text {
    float x, y;
    std::string text;
    uint32_t colour;
  };
  struct Rect {
    float x, y, width, height;
    uint32_t colour;
  };
  int font = -1;
  // Since the last reset, at most 64 each.
  std::vector<Text> texts;
  std::vector<Rect> rects;
};
const SGRScreenTextRecord& SGR_screenTextRecord();
void SGR_resetScreenTextRecord();
