/*
 * Turns a stadium's settings text into fog, grain and sky values over a lighting condition's
 * defaults, and back into text. The parser cuts the text at line feeds, and each line's position
 * alone decides which settings it fills. A line's numbers go into locals first and reach the
 * settings only when all of them have been read, so a bad line leaves earlier values standing. The
 * caller therefore has to fill the settings with defaults before parsing.
 */
#include "render/screenfx/settings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Fog red, green, blue, start, end, third and the grain's blue, green, red,
// alpha per lighting condition; fog and grain start off, fog mode 0.
struct ConditionDefaults {
  int32_t fog[3];
  float range[3];
  int32_t grain[4];
};
constexpr ConditionDefaults kDefaults[RMSCREENFX_CONDITIONS] = {
    {{108, 114, 128}, {0.172f, 0.763f, 0.283f}, {190, 190, 190, 40}},
    {{102, 136, 220}, {0.99f, 1.0f, 0.065f}, {255, 255, 171, 40}},
    {{108, 114, 128}, {0.172f, 0.763f, 0.283f}, {190, 190, 190, 40}},
    {{87, 117, 142}, {0.969f, 1.0f, 0.196f}, {190, 190, 190, 40}},
    {{102, 136, 220}, {0.99f, 1.0f, 0.065f}, {190, 190, 129, 45}},
    {{87, 117, 142}, {0.969f, 1.0f, 0.196f}, {190, 190, 190, 40}},
    {{102, 136, 220}, {0.99f, 1.0f, 0.065f}, {255, 255, 171, 40}},
};
constexpr float kGrainScale = 2.5f;

// One line of the file, copied and zero-terminated, read number by number
// as the C library's scanner reads "%d" and "%f" separated by white space.
class LineReader {
 public:
  LineReader(const char* begin, const char* end) {
    // Keeps at most 255 characters, so numbers further along a longer line are not seen. The copy
    // is needed because strtol and strtof stop at a zero, which the file's text need not have.
    const size_t n = std::min(static_cast<size_t>(end - begin), sizeof line_ - 1);
    std::memcpy(line_, begin, n);
    line_[n] = 0;
    at_ = line_;
  }
  bool Int(int32_t* out) {
    char* next = nullptr;
    errno = 0;
    const long v = std::strtol(at_, &next, 10);
    // No digits found: the position stays put and the output is untouched.
    if (next == at_) return false;
    at_ = next;
    // An out-of-range number reads as the nearest integer (the clamps take
    // it from there).
    *out = static_cast<int32_t>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
    return true;
  }
  bool Float(float* out) {
    char* next = nullptr;
    const float v = std::strtof(at_, &next);
    // strtof accepts "nan" and "inf" as numbers, so they are refused here, before they can reach
    // the clamps.
    if (next == at_ || !std::isfinite(v)) return false;
    at_ = next;
    *out = v;
    return true;
  }
  template <size_t N>
  bool Ints(int32_t (&out)[N]) {
    // A failure part way leaves the earlier elements already written, so callers pass a scratch
    // array.
    for (int32_t& v : out)
      if (!Int(&v)) return false;
    return true;
  }

 private:
  char line_[256];
  const char* at_;
};

void ApplyLine(int index, LineReader& in, ScreenFxSettings* s) {
  switch (index) {
    case 0: {
      // Works on a copy: with seven good values and a missing eighth, none of the seven is kept.
      ScreenFxFog f = s->fog;
      if (in.Int(&f.enable) && in.Int(&f.red) && in.Int(&f.green) && in.Int(&f.blue) && in.Float(&f.start) &&
          in.Float(&f.end) && in.Float(&f.third) && in.Int(&f.mode))
        s->fog = f;
      break;
    }
    case 1: {
      int32_t v[10];
      if (!in.Ints(v)) break;
      s->grain.enable = v[0];
      s->grain.alpha = v[1];
      s->grain.red = v[2];
      s->grain.green = v[3];
      s->grain.blue = v[4];
      // v[5] to v[8] go unused but must still be present as integers, or the whole line is
      // dropped.
      s->grain.blendMode = v[9];
      break;
    }
    case 2: {
      int32_t v[10];
      if (!in.Ints(v)) break;
      s->sky.enable = v[0];
      for (int k = 0; k < 4; ++k) {
        // Colour 1 comes from v[1] to v[4] and colour 2 from v[5] to v[8], both alpha first.
        s->sky.colour1[k] = v[1 + k];
        s->sky.colour2[k] = v[5 + k];
      }
      s->sky.blendMode = v[9];
      break;
    }
    case 3: {
      float u, v;
      if (in.Float(&u) && in.Float(&v)) {
        s->grain.scaleU = u;
        s->grain.scaleV = v;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

ScreenFxSettings RMSCREENFX_defaults(int condition) {
  const ConditionDefaults& d = kDefaults[condition >= 0 && condition < RMSCREENFX_CONDITIONS ? condition : 0];
  // Zeroing everything is what leaves the grain and sky off with blend mode 0.
  ScreenFxSettings s{};
  s.fog = {0, d.fog[0], d.fog[1], d.fog[2], d.range[0], d.range[1], d.range[2], 0};
  s.grain.blue = d.grain[0];
  s.grain.green = d.grain[1];
  s.grain.red = d.grain[2];
  s.grain.alpha = d.grain[3];
  s.grain.scaleU = kGrainScale;
  s.grain.scaleV = kGrainScale;
  return s;
}

void RMSCREENFX_clampFog(ScreenFxFog* f) {
  f->enable = f->enable < 0 ? 0 : f->enable > 1 ? 1 : f->enable;
  for (int32_t* c : {&f->red, &f->green, &f->blue})
    if (*c > 255) *c = 255;
  f->start = std::fmin(std::fmax(f->start, 0.0f), 0.99f);
  f->end = std::fmin(std::fmax(f->end, 0.01f), 1.0f);
  // End is at least 0.01 by now, so start cannot drop below 0: start 0.5 with end 0.2 gives 0.19.
  if (f->start > f->end) f->start = f->end - 0.01f;
  f->third = std::fmin(std::fmax(f->third, 0.0f), 1.0f);
  f->mode = f->mode < 0 ? 0 : f->mode > 3 ? 3 : f->mode;
}

void RMSCREENFX_parseSettings(const char* text, size_t length, ScreenFxSettings* settings) {
  const char* at = text;
  const char* end = text ? text + length : text;
  // An empty line still uses up its index, so a blank first line leaves the fog alone and the
  // grain is read from the second. Null text skips the loop.
  for (int line = 0; line < 4 && at && at < end; ++line) {
    const char* stop = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    if (!stop) stop = end;
    LineReader in(at, stop);
    ApplyLine(line, in, settings);
    // Steps over the line feed; a last line without one ends exactly at the end of the text.
    at = stop + (stop < end ? 1 : 0);
  }
  // Runs even when no fog line was read, so the values passed in are clamped too.
  RMSCREENFX_clampFog(&settings->fog);
}

size_t RMSCREENFX_formatSettings(const ScreenFxSettings& s, char* out, size_t room) {
  if (!out || room == 0) return 0;
  const ScreenFxFog& f = s.fog;
  const ScreenFxGrain& g = s.grain;
  const ScreenFxSky& k = s.sky;
  // The four literal zeros fill the grain line's unused places, keeping the blend mode tenth,
  // where the parser looks for it.
  const int n = std::snprintf(
      out, room,
      "%d %d %d %d %g %g %g %d\n%d %d %d %d %d 0 0 0 0 %d\n%d %d %d %d %d %d %d %d %d %d\n%g %g\n", f.enable,
      f.red, f.green, f.blue, static_cast<double>(f.start), static_cast<double>(f.end),
      static_cast<double>(f.third), f.mode, g.enable, g.alpha, g.red, g.green, g.blue, g.blendMode, k.enable,
      k.colour1[0], k.colour1[1], k.colour1[2], k.colour1[3], k.colour2[0], k.colour2[1], k.colour2[2],
      k.colour2[3], k.blendMode, static_cast<double>(g.scaleU), static_cast<double>(g.scaleV));
  // snprintf returns the length the full text would have had, so a cut text reports room - 1: 7
  // for a room of 8.
  return n < 0 ? 0 : std::min(static_cast<size_t>(n), room - 1);
}

const char* RMSCREENFX_settingsFile(int stadium, bool rain, bool (*exists)(const char* path), char* out,
                                    size_t room) {
  if (!out || room == 0 || !exists) return nullptr;
  if (rain) {
    std::snprintf(out, room, RMSCREENFX_FILERAIN, stadium);
    if (exists(out)) return out;
  }
  // Overwrites the rain path in the same buffer. The result points into the caller's buffer, which
  // still holds this path when null is returned.
  std::snprintf(out, room, RMSCREENFX_FILEPLAIN, stadium);
  return exists(out) ? out : nullptr;
}

