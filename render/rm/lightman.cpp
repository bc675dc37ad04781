/*
 * Works out the light that reaches an object at a world position. The parsers fill a grid of six
 * records, one rim record and a set of scalars, and the cover scan notes the darkest and brightest
 * pixel of the shade image. A query blends the grid by x and z, scales it by camera height and
 * shade, and turns the rim channel into view space. The answer lies in one shared record that the
 * next query overwrites, so a caller that needs two answers has to copy the first. A script can
 * pin that record, and the grid is then passed over.
 */
#include "render/rm/lightman.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/settings.h"
#include "platform/shape.h"
#include "render/rm/rmlight.h"

namespace RM {
namespace {

// One block of ten rows of red, green and blue. ResetDefaults copies it into all six blocks, so
// until a file brings its own grid the blend gives the same colours at every position.
const float kDefaultGrid[LightMan::kRows][3] = {
    {1.083373f, 1.165696f, 1.232657f},    {0.055184f, 0.045014f, 0.057963f},
    {-0.055184f, -0.045014f, -0.057963f}, {0.258974f, 0.305228f, 0.520740f},
    {-0.275740f, -0.283856f, -0.258306f}, {-0.038711f, -0.043221f, -0.072610f},
    {0.108117f, 0.133604f, 0.232334f},    {0.128387f, 0.075271f, -0.093406f},
    {0.590283f, 0.708094f, 1.045206f},    {0.333611f, 0.407260f, 0.721652f}};

// Indexed by set, light and component; the fourth light of each set is the ambient.
const float kDefaultColours[2][4][3] = {
    {{1.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.5f}, {0.2f, 0.2f, 1.0f}, {0.1f, 0.1f, 0.1f}},
    {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 0.1f}}};

// The order is the condition number, and entry 0 also answers for numbers out of range.
const char* const kCodes[7] = {"od", "sd", "rd", "cn", "ss", "rn", "gf"};

// One line of the text: [begin, end) without its line feed. False when the
// line cannot be reached whole: the data ends first, or a NUL or 0xFF byte
// comes before its line feed.
bool NextLine(const char* text, size_t length, size_t* at, char* out, size_t room) {
  size_t i = *at, n = 0;
  for (;; ++i) {
    if (i >= length) return false;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0 || c == 0xFF) return false;
    if (c == '\n') break;
    // A long line is cut but still consumed up to its line feed, so the next call starts on a
    // fresh line. With room 256 the first 255 characters are kept and the last byte stays free for
    // the zero.
    if (n + 1 < room) out[n++] = static_cast<char>(c);
  }
  out[n] = 0;
  *at = i + 1;
  return true;
}

// The fourth channel's quadratic form turned into view space, in the
// graphics library's row layout (rows 1..3 xx, yy, zz, rows 4..6 xy, xz, yz,
// rows 7..9 x, y, z). `r` takes a world direction to view space (n_view =
// r n_world), so the form in view space is f_view(d) = f_world(d r) with d a
// row: each new square term is the old form at a row of r, each new cross
// term the old form at the sum of two rows less their squares.
void RotateRim(float rec[LightMan::kRows][4], const float r[3][3]) {
  // The old coefficients are copied out first because the rows they come from are overwritten
  // below. Row 0 is left alone: a constant term does not change with direction.
  const float k[6] = {rec[1][3], rec[2][3], rec[3][3], rec[4][3], rec[5][3], rec[6][3]};
  auto f = [&k](float x, float y, float z) {
    return k[0] * x * x + k[1] * y * y + k[2] * z * z + k[3] * x * y + k[4] * x * z + k[5] * y * z;
  };
  const float f0 = f(r[0][0], r[0][1], r[0][2]);
  const float f1 = f(r[1][0], r[1][1], r[1][2]);
  const float f2 = f(r[2][0], r[2][1], r[2][2]);
  const float f01 = f(r[0][0] + r[1][0], r[0][1] + r[1][1], r[0][2] + r[1][2]);
  const float f02 = f(r[0][0] + r[2][0], r[0][1] + r[2][1], r[0][2] + r[2][2]);
  const float f12 = f(r[1][0] + r[2][0], r[1][1] + r[2][1], r[1][2] + r[2][2]);
  const float b[3] = {rec[7][3], rec[8][3], rec[9][3]};
  rec[1][3] = f0;
  rec[2][3] = f1;
  rec[3][3] = f2;
  // The form at a sum of two rows is both squares plus the cross term, so taking the squares away
  // leaves the cross term. With an identity rotation and a form of xy alone, f0 and f1 are 0 and
  // f01 is 1, which gives back the old coefficient 1.
  rec[4][3] = f01 - f0 - f1;
  rec[5][3] = f02 - f0 - f2;
  rec[6][3] = f12 - f1 - f2;
  // The linear part needs no such step: each new coefficient is a row of r times the old vector.
  for (int i = 0; i < 3; ++i) rec[7 + i][3] = r[i][0] * b[0] + r[i][1] * b[1] + r[i][2] * b[2];
}

}  // namespace

const char* LightConditionCode(int condition) {
  return condition >= 0 && condition < 7 ? kCodes[condition] : kCodes[0];
}

LightMan& TheLightMan() {
  static LightMan one;
  return one;
}

// The grid starts at zero, so a query before ResetDefaults or ParseIrradiance gives black. Both
// height positions start at 0, which makes the height multiplier a plain step between two equal
// values.
LightMan::LightMan()
    : x0_(-2200.0f), x1_(2200.0f), z0_(-3000.0f), z1_(0.0f), z2_(3000.0f), multLow_(1.0f), multHigh_(1.0f),
      multLowPos_(0.0f), multHighPos_(0.0f), rimShadowBias_(0.0f), shadowScale_{1.0f, 0.0f, 0.0f, 0.0f},
      shadowToneDown_(1.0f), irradianceScale_(1.0f), lightMultiplier_(1.0f), override_(false), sets_{},
      coverFile_(nullptr), coverImage_(nullptr), coverMin_(255), coverMax_(0), coverScale_{0.99f, 0.99f},
      coverHalfX_(0.0f), coverHalfZ_(0.0f) {
  std::memset(grid_, 0, sizeof grid_);
  std::memset(rim_, 0, sizeof rim_);
  std::memset(current_, 0, sizeof current_);
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 4; ++i) {
      for (int c = 0; c < 3; ++c) sets_[s].colour[i][c] = kDefaultColours[s][i][c];
      sets_[s].colour[i][3] = 1.0f;
    }
}

void LightMan::ResetDefaults() {
  for (auto& block : grid_)
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < 3; ++c) block[r][c] = kDefaultGrid[r][c];
      block[r][3] = 0.0f;
    }
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 4; ++i) {
      for (int c = 0; c < 3; ++c) sets_[s].colour[i][c] = kDefaultColours[s][i][c];
      sets_[s].colour[i][3] = 1.0f;
    }
}

bool NextTextLine(const char* text, size_t length, size_t* at, char* out, size_t room) {
  return NextLine(text, length, at, out, room);
}

// Lines are taken by their place, not looked up by name: five scalars, three shadow scales, two
// more scalars, five bounds, a heading, six blocks of ten rows with a separator after each, then
// ten rim rows, 92 lines in all. A line whose keyword does not match leaves its field as it was
// and still uses up its place.
bool LightMan::ParseIrradiance(const char* text, size_t length) {
  if (!text) return false;
  size_t at = 0;
  char line[256];
  float* const scalars[5] = {&multLow_, &multHigh_, &multLowPos_, &multHighPos_, &rimShadowBias_};
  static const char* const kScalarPatterns[5] = {"irradMultiplierLow %f", "irradMultiplierHigh %f",
                                                 "irradMultiplierLowPos %f", "irradMultiplierHighPos %f",
                                                 "rimShadowBias %f"};
  for (int i = 0; i < 5; ++i) {
    if (!NextLine(text, length, &at, line, sizeof line)) return false;
    std::sscanf(line, kScalarPatterns[i], scalars[i]);
  }
  // The three shadow-scale lines scan through one temporary: an unreadable
  // component repeats the one before it (red: 0).
  static const char* const kShadowPatterns[3] = {"shadowScaleR %f", "shadowScaleG %f", "shadowScaleB %f"};
  float temporary = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (!NextLine(text, length, &at, line, sizeof line)) return false;
    std::sscanf(line, kShadowPatterns[i], &temporary);
    shadowScale_[1 + i] = temporary;
  }
  if (!NextLine(text, length, &at, line, sizeof line)) return false;
  std::sscanf(line, "shadowToneDown %f", &shadowToneDown_);
  if (!NextLine(text, length, &at, line, sizeof line)) return false;
  std::sscanf(line, "irradianceScale %f", &irradianceScale_);

  // The grid's bounds: weights divide by their differences, so bounds out
  // of order leave the previous grid in place.
  float bounds[5] = {x0_, x1_, z0_, z1_, z2_};
  static const char* const kBoundPatterns[5] = {"x0 %f", "x1 %f", "z0 %f", "z1 %f", "z2 %f"};
  bool boundsRead = true;
  for (int i = 0; i < 5; ++i) {
    if (!NextLine(text, length, &at, line, sizeof line)) {
      boundsRead = false;
      break;
    }
    std::sscanf(line, kBoundPatterns[i], &bounds[i]);
  }
  // Strict order keeps each span used as a divisor in GetLighting above zero. When the data ends
  // among the bounds, those already read are still judged and stored before the parse reports
  // failure.
  if (bounds[0] < bounds[1] && bounds[2] < bounds[3] && bounds[3] < bounds[4]) {
    x0_ = bounds[0];
    x1_ = bounds[1];
    z0_ = bounds[2];
    z1_ = bounds[3];
    z2_ = bounds[4];
  } else {
    std::fprintf(stderr, "lighting: irradiance grid bounds out of order, previous grid kept\n");
  }
  if (!boundsRead) return false;

  if (!NextLine(text, length, &at, line, sizeof line)) return false;  // heading
  for (auto& block : grid_) {
    for (int r = 0; r < kRows; ++r) {
      if (!NextLine(text, length, &at, line, sizeof line)) return false;
      // The comma has to follow its number directly: a space before it stops the scan, and the
      // remaining components keep their previous values.
      std::sscanf(line, "%f, %f, %f", &block[r][0], &block[r][1], &block[r][2]);
      block[r][3] = 0.0f;
    }
    if (!NextLine(text, length, &at, line, sizeof line)) return false;  // separator
  }
  for (int r = 0; r < kRows; ++r) {
    if (!NextLine(text, length, &at, line, sizeof line)) return false;
    // The rim has one number per row and a single record for the whole stadium, unlike the
    // colours, which vary with position.
    std::sscanf(line, "%f", &rim_[r][3]);
    rim_[r][0] = rim_[r][1] = rim_[r][2] = 0.0f;
  }
  return true;
}

// Key LIGHTS/COL_1_3_0 is the red of the second set's ambient. Alpha has no key and is put back to
// 1.
void LightMan::ReadColourKeys(SettingsStore& store) {
  char key[32];
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 4; ++i) {
      for (int c = 0; c < 3; ++c) {
        std::snprintf(key, sizeof key, "LIGHTS/COL_%d_%d_%d", s, i, c);
        store.ReadFloat(key, &sets_[s].colour[i][c]);
      }
      sets_[s].colour[i][3] = 1.0f;
    }
}

// The values pass through the store instead of going straight into the sets, so colour keys that
// were already there take part as well.
void LightMan::LoadColourText(SettingsStore& store, const char* text, size_t length) {
  if (!text) return;
  // Only the colour keys enter the store, and only as numbers: the file is
  // a stadium's data, not a place to change the game's other settings or
  // call the store's handlers. A line "COL_s_i_c = value" of section LIGHTS.
  bool inLights = false;
  size_t i = 0;
  while (i < length && text[i] != 0) {
    size_t end = i;
    while (end < length && text[end] != '\n' && text[end] != 0) ++end;
    char line[96];
    // At most 95 characters of a line are looked at; the outer scan still moves on by the full
    // line length.
    const size_t n = std::min(end - i, sizeof line - 1);
    std::memcpy(line, text + i, n);
    line[n] = 0;
    const char* b = line;
    while (*b == ' ' || *b == '\t') ++b;
    int s = -1, l = -1, c = -1, used = 0;
    if (*b == '[') {
      // Any other section heading switches the colour keys off until [LIGHTS] comes again.
      inLights = std::strncmp(b, "[LIGHTS]", 8) == 0;
    } else if (inLights && std::sscanf(b, "COL_%1d_%1d_%1d%n", &s, &l, &c, &used) == 3 && used == 9 &&
               s >= 0 && s <= 1 && l >= 0 && l <= 3 && c >= 0 && c <= 2) {
      const char* v = b + used;
      while (*v == ' ' || *v == '\t') ++v;
      float value = 0.0f;
      int taken = 0;
      if (*v == '=' && std::sscanf(v + 1, " %f%n", &value, &taken) == 1) {
        char key[32];
        // The key is built again from the checked digits, so no text of the file becomes part of a
        // key name.
        std::snprintf(key, sizeof key, "LIGHTS/COL_%d_%d_%d", s, l, c);
        store.SetFloat(key, value);
      }
    }
    i = end + 1;
  }
  ReadColourKeys(store);
}

// The old map goes first, so each refusal below leaves no map at all. Members are set after the
// whole scan has passed, and both stored pointers lead into the caller's file, which must outlive
// them.
bool LightMan::SetCoverMap(const void* file, size_t bytes) {
  ClearCoverMap();
  if (!file || !SHAPEFILE_check(file, bytes)) return false;
  const auto* shapes = static_cast<const NuvelShape::ShapeFile*>(file);
  if (SHAPEFILE_count(shapes) < 1) return false;
  const NuvelShape::Shape* image = SHAPEFILE_getshape(shapes, 0);
  if (!image || image->Packed() || image->Swizzled() || image->Width() <= 0 || image->Height() <= 0 ||
      SHAPE_typebpp(image->Type()) < 8)
    return false;
  const auto* begin = static_cast<const uint8_t*>(file);
  const uint8_t* end = begin + bytes;
  int least = 255, greatest = 0;
  for (int y = 0; y < image->Height(); ++y)
    for (int x = 0; x < image->Width(); ++x) {
      // The file's checks cover its blocks, not where a level's pixels lie
      // (its offset and pitch come from the file): every pixel the shade
      // reads must be inside the file.
      const uint8_t* pixel = SHAPE_levelpixels(image, x, y, 0);
      if (pixel < begin || pixel >= end) return false;
      const int v = *pixel;
      least = std::min(least, v);
      greatest = std::max(greatest, v);
    }
  coverFile_ = file;
  coverImage_ = image->bytes;
  coverMin_ = least;
  coverMax_ = greatest;
  return true;
}

// Drops the pointers without freeing the file. The extents stay for the next map.
void LightMan::ClearCoverMap() {
  coverFile_ = nullptr;
  coverImage_ = nullptr;
}

// World x runs down the image's rows and world z runs backwards along its columns, so the largest
// z falls on column 0.
float LightMan::CoverShadeAt(const float p[3]) const {
  if (!coverImage_) return 0.0f;
  const auto* image = reinterpret_cast<const NuvelShape::Shape*>(coverImage_);
  const int h = image->Height(), w = image->Width();
  const float X = coverHalfX_, Z = coverHalfZ_;
  int row = 0, column = 0;
  if (X != 0.0f) {
    // With a half extent of 2000, x = 0 and 100 rows this is 0.5 * 0.99 * 100 = 49.5, so row 49.
    // The limits are compared as floats before the cast, because a far position would not fit an
    // int.
    const float f = (p[0] + X) / (2.0f * X) * coverScale_[0] * static_cast<float>(h);
    row = f >= static_cast<float>(h) ? h - 1 : f <= 0.0f ? 0 : static_cast<int>(f);
  }
  if (Z != 0.0f) {
    const float f = (Z - p[2]) / (2.0f * Z) * coverScale_[1] * static_cast<float>(w);
    column = f >= static_cast<float>(w) ? w - 1 : f <= 0.0f ? 0 : static_cast<int>(f);
  }
  row = std::clamp(row, 0, h - 1);
  column = std::clamp(column, 0, w - 1);
  const int v = *SHAPE_levelpixels(image, column, row, 0);
  // A flat map has no range to stretch and would divide by zero.
  if (coverMax_ == coverMin_) return 1.0f;
  // The darkest pixel is full shade and the brightest is open. With a range of 40 to 240, a pixel
  // of 90 gives 1 - 50 / 200 = 0.75.
  return 1.0f - static_cast<float>(v - coverMin_) / static_cast<float>(coverMax_ - coverMin_);
}

const float* LightMan::GetLighting(const float p[3], bool useCover, const float view[3][3], float h) {
  ++queries_;
  // A script's record is returned untouched: no shade, height or view rotation is applied, though
  // the query is counted.
  if (override_) return &current_[0][0];
  std::memset(current_, 0, sizeof current_);
  // The rim is copied before it is rotated, so rim_ stays in world space and successive queries do
  // not pile up rotations.
  for (int r = 0; r < kRows; ++r) current_[r][3] = rim_[r][3];
  RotateRim(current_, view);

  float w[2], u[3] = {0, 0, 0};
  const float x = p[0], z = p[2];
  if (x < x0_) {
    w[0] = 1.0f;
    w[1] = 0.0f;
  } else if (x > x1_) {
    w[0] = 0.0f;
    w[1] = 1.0f;
  } else {
    // Outside the bounds the nearest column takes all the weight; inside, the two weights add up
    // to 1. With bounds of -2200 and 2200, x = 1100 gives 0.25 and 0.75.
    w[0] = (x1_ - x) / (x1_ - x0_);
    w[1] = 1.0f - w[0];
  }
  if (z < z0_) {
    u[0] = 1.0f;
  } else if (z > z2_) {
    u[2] = 1.0f;
  } else if (z < z1_) {
    // Along z just the two neighbouring bounds share the weight. With bounds of -3000, 0 and 3000,
    // z = -750 gives 0.25, 0.75 and 0.
    u[0] = (z1_ - z) / (z1_ - z0_);
    u[1] = 1.0f - u[0];
  } else {
    u[1] = (z2_ - z) / (z2_ - z1_);
    u[2] = 1.0f - u[1];
  }
  float sum[kRows][3] = {};
  for (int xi = 0; xi < 2; ++xi)
    for (int zi = 0; zi < 3; ++zi) {
      const float weight = w[xi] * u[zi];
      // At most four of the six blocks get past this test. For x weights 0.25 and 0.75 and z
      // weights 0, 0.5 and 0.5, blocks 1 and 2 count 0.125 each and blocks 4 and 5 count 0.375
      // each.
      if (!(weight > 0.0f)) continue;
      const Record& block = grid_[3 * xi + zi];
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < 3; ++c) sum[r][c] += weight * block[r][c];
    }

  // The two outer tests come first so that equal positions never reach the division. With
  // multipliers 1 and 2 at heights 100 and 300, a height of 150 gives 1.25.
  float m;
  if (h <= multLowPos_)
    m = multLow_;
  else if (h >= multHighPos_)
    m = multHigh_;
  else
    m = multLow_ + (h - multLowPos_) / (multHighPos_ - multLowPos_) * (multHigh_ - multLow_);
  const float s = useCover ? CoverShadeAt(p) * shadowToneDown_ : 0.0f;
  // A shade of 0.5 with a tone-down of 0.8 makes s 0.4, so the colours keep 0.6 of their strength
  // before the two multipliers.
  const float k = (1.0f - s) * lightMultiplier_ * m;
  // The rim follows the shade alone, not the multipliers, and the bias is its floor: with s 0.4
  // and a bias of 0.7 it keeps 0.7.
  const float rimFactor = std::max(1.0f - s, rimShadowBias_);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < 3; ++c) current_[r][c] = k * sum[r][c];
    current_[r][3] *= rimFactor;
  }
  // Shadow colour is added to the constant row, so it is equal in all directions, and it comes
  // after the scaling so that the multipliers do not touch it.
  for (int c = 0; c < 3; ++c) current_[0][c] += s * shadowScale_[1 + c];
  return &current_[0][0];
}

// Writes into the record that queries return, so pointers handed out earlier show the script's
// light too. After the override is cleared, the next query builds the record anew.
void LightMan::SetOverrideLights(const float record[kFloats]) {
  std::memcpy(current_, record, sizeof current_);
  override_ = true;
}

LightMan::Scalars LightMan::GetScalars() const {
  // Element 0 of the shadow scale is left out; the file's red, green and blue sit in elements 1 to
  // 3.
  return {multLow_, multHigh_, multLowPos_, multHighPos_, rimShadowBias_,
          {shadowScale_[1], shadowScale_[2], shadowScale_[3]},
          shadowToneDown_, irradianceScale_, x0_, x1_, z0_, z1_, z2_};
}

}  // namespace RM

// ---- the wrappers that need no scene (render/rm/rmlight.h) ------------------

float RMLIGHT_getCoverShade(const float position[3]) { return RM::TheLightMan().CoverShadeAt(position); }
float RMLIGHT_getIrradianceScale() { return RM::TheLightMan().IrradianceScale(); }
// Stays in force across stadium loads, since neither ResetDefaults nor the parsers touch it.
void RMLIGHT_setLightMultiplier(float multiplier) { RM::TheLightMan().SetLightMultiplier(multiplier); }
void RMLIGHT_setScriptLights(const float record[RMLIGHT_RECORD_FLOATS]) {
  RM::TheLightMan().SetOverrideLights(record);
}
void RMLIGHT_clearScriptLights() { RM::TheLightMan().ClearOverrideLights(); }
// True from the moment a load is asked for, even while its files are still on their way.
bool RMLIGHT_isLoaded() { return RM::TheLightMan().Requested(); }
int RMLIGHT_lightingCalls() { return RM::TheLightMan().Queries(); }
