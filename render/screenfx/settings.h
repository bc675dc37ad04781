// The screen effects' settings: fog, film grain and sky per stadium, the
// defaults of the seven lighting conditions and the settings file's text.
//
// The file is four lines of plain text:
//   1. "%d %d %d %d %f %f %f %d"  fog enable, red, green, blue, start, end,
//                                 third value, mode
//   2. ten integers               grain enable, alpha, red, green, blue,
//                                 four unused, blend mode
//   3. ten integers               sky enable, colour 1 alpha, red, green,
//                                 blue, colour 2 alpha, red, green, blue,
//                                 blend mode
//   4. "%f %f"                    grain texture scale u, v
// A line that does not read completely is ignored (its values stay); the
// fog values are then clamped (RMSCREENFX_clampFog). Numbers read as the C
// library reads "%d" and "%f" in the "C" locale; the text needs no
// terminating zero and nothing past its length is read.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScreenFxFog {
  int32_t enable;
  int32_t red, green, blue;
  float start, end;  // fractions of the view range
  float third;
  int32_t mode;
};

struct ScreenFxGrain {
  int32_t enable;
  int32_t blue, green, red, alpha;
  int32_t blendMode;
  float scaleU, scaleV;
};

struct ScreenFxSky {
  int32_t enable;
  int32_t colour1[4];  // alpha, red, green, blue: the top edge
  int32_t colour2[4];  // the bottom edge
  int32_t blendMode;
};

struct ScreenFxSettings {
  ScreenFxFog fog;
  ScreenFxGrain grain;
  ScreenFxSky sky;
};

constexpr int RMSCREENFX_CONDITIONS = 7;
// The settings files of a stadium number, dry and in rain.
constexpr const char* RMSCREENFX_FILEPLAIN = "data\\cmn\\be\\scfx%d.txt";
constexpr const char* RMSCREENFX_FILERAIN = "data\\cmn\\be\\scfxR%d.txt";

// The defaults of lighting condition 0..6 (a condition outside reads 0):
// the condition's fog and grain, grain off with blend mode 0 and scale
// 2.5 x 2.5, sky off.
ScreenFxSettings RMSCREENFX_defaults(int condition);
// Reads the file's text (`length` bytes, no terminating zero needed) over
// `settings`, line by line, then clamps the fog. Lines past the fourth are
// not read. A number that is not finite makes its line unread.
void RMSCREENFX_parseSettings(const char* text, size_t length, ScreenFxSettings* settings);
// Enable 0..1, each colour at most 255, start 0..0.99, end 0.01..1, start
// end - 0.01 when above end, third 0..1, mode 0..3.
void RMSCREENFX_clampFog(ScreenFxFog* fog);
// The four lines in the file's form; the characters written (the text is
// cut to `room` - 1 and zero-terminated).
size_t RMSCREENFX_formatSettings(const ScreenFxSettings& settings, char* out, size_t room);

// The settings file of a stadium: the rain file when it rains and the file
// exists, else the plain file when that exists, else null. `exists` answers whether a path exists (the loader's index and the
// loose files in the game).
const char* RMSCREENFX_settingsFile(int stadium, bool rain, bool (*exists)(const char* path), char* out,
                                    size_t room);
