// The UI runtime's host functions that the render manager uses: a text
// rendered into a new image, its release, blank images, and the runtime's
// drawing matrix, colour transform and image drawing.
//
// Stand-in until the runtime is built. A text is drawn with the platform's
// built-in 8 x 8 font, scaled by nearest pixel so that a glyph is the font
// size high (at least one pixel) and five eighths of that wide, into a 32-bit ARGB image as high as the
// request's box and as wide as the text, but not wider than the box (each
// rounded up, at least 1 x 1): the text's colour where a glyph covers,
// transparent elsewhere, from the image's left, centred vertically; the
// caller places the image by the alignment. The reply's width is the
// whole text's width in pixels, drawn or not. Blank images are 32-bit and clear,
// with room for a texture's record in their info block. The drawing
// matrix, colour transform and image drawing are only recorded: the
// indicators draw runtime images through the screen effects' 2-D quads.
// Every call is counted in the shared stand-in log (shell/standin_log.h)
// and in the counters below. Main thread only.
#pragma once

#include <cstdint>

#include "platform/shape.h"

// What the text renderer is asked for. `settings` are the request's
// remaining fields as the caller fills them; the stand-in keeps them only
// for tests.
struct JexTextRequest {
  const char* field = "";
  float box[4] = {};  // left, top, right, bottom
  int32_t alignment = 0;  // 0 left, 1 right, 2 centred
  uint32_t colour = 0;    // ARGB
  float fontSize = 0.0f;
  const char* text = "";
  int32_t settings[7] = {};
};

struct JexUserCounts {
  int32_t texts = 0;     // RenderText calls
  int32_t released = 0;  // ReleaseShape calls with an image
  int32_t blanks = 0;    // CreateBlankImage calls
  int32_t draws = 0;     // DrawShape calls
  JexTextRequest last;   // the last text request (its pointers as given)
};

class JexUserFunctions {
 public:
  // A new image of the text; *width (may be null) the text's width. Null
  // (and width 0) without memory or for a null text.
  static NuvelShape::Shape* RenderText(const JexTextRequest& request, float* width);
  // Releases an image made here (null is ignored).
  static void ReleaseShape(NuvelShape::Shape* shape);
  // A clear 32-bit image of the size (null for a size below 1 or beyond
  // 4096, or without memory).
  static NuvelShape::Shape* CreateBlankImage(int width, int height);
  static void SetIdentityMatrix();
  // Multipliers of alpha, red, green and blue.
  static void SetColourTransform(float alpha, float red, float green, float blue);
  static void DrawShape(const NuvelShape::Shape* shape);

  // ---- the stand-in's own, for tests -----------------------------------------
  static JexUserCounts& Counts();
};
