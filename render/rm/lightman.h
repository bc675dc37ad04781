// The render manager's light manager: per stadium and lighting condition it
// loads a light-colour file, an irradiance file and a cover map, and answers
// which irradiance record lights an object at a world position, how deep a
// point lies in the stands' shadow, and which colours the scene renderer's
// two light sets take. One instance lives for the whole run; the rest of the
// program reaches it through the RMLIGHT_* wrappers.
//
// The pure parts (defaults, the irradiance and light-colour texts, the cover
// map scan, the answer at a position) take their inputs as arguments so the
// tools and tests can drive them without a loader, a camera or a scene.
#pragma once

#include <cstddef>
#include <cstdint>

class SettingsStore;

namespace RM {

// The line rule of the light manager's texts (and the shadow settings'):
// copies the line at *at, without its line feed, into `out` (cut to
// room - 1 characters, ended by a zero) and moves *at past the line feed.
// False, *at unchanged, when the line cannot be read whole: the data ends
// first, or a NUL or 0xFF byte comes before its line feed.
bool NextTextLine(const char* text, size_t length, size_t* at, char* out, size_t room);

class LightMan {
 public:
  static constexpr int kRows = 10;
  static constexpr int kFloats = 40;  // 10 rows of red, green, blue, rim
  using Record = float[kRows][4];

  struct LightSet {
    float colour[4][4];  // lights 0..2 then the ambient; r, g, b, a (a 1.0)
  };

  LightMan();

  // Six blocks of the default grid table and both light sets' defaults; the
  // scalars, rim and current record keep what the last file or script gave.
  void ResetDefaults();

  // The irradiance text. False when the parse stopped early (a NUL or 0xFF
  // before a line feed, the data ended, or the last line lacks its line
  // feed): the fields read so far keep their new values. A grid whose
  // bounds are out of order is refused and the previous one kept.
  bool ParseIrradiance(const char* text, size_t length);

  // The light-colour ini text: only its LIGHTS/COL_* keys enter the store,
  // then every colour key present is read into the sets.
  void LoadColourText(SettingsStore& store, const char* text, size_t length);
  void ReadColourKeys(SettingsStore& store);

  // A cover-map shape file (kept, not copied: the caller owns it until
  // ClearCoverMap). False, and no map, when the file does not check out or
  // its first image is not a plain one-byte-first-channel image.
  bool SetCoverMap(const void* file, size_t bytes);
  void ClearCoverMap();
  bool HasCoverMap() const { return coverImage_ != nullptr; }
  const void* CoverFile() const { return coverFile_; }
  // Half extents of the pitch the map covers (corner flag 0's x + 300 and z).
  void SetCoverExtent(float halfX, float halfZ) {
    coverHalfX_ = halfX;
    coverHalfZ_ = halfZ;
  }
  float CoverHalfX() const { return coverHalfX_; }
  float CoverHalfZ() const { return coverHalfZ_; }
  // 0 (open) .. 1 (full shade); 0 without a map, 1 when the map is flat.
  float CoverShadeAt(const float position[3]) const;

  // The answer at a position. `view` is the 3 x 3 rotation of the view
  // (rows; a world direction n turns to view space as view x n, so
  // `view` may be null while the override is on), `cameraHeight` the eye's
  // height; writes into the one current record and returns it.
  const float* GetLighting(const float position[3], bool useCover, const float view[3][3], float cameraHeight);
  // The light sets as the scene renderer takes them (set, light 0..3).
  const LightSet& Set(int s) const { return sets_[s & 1]; }

  void SetOverrideLights(const float record[kFloats]);
  void ClearOverrideLights() { override_ = false; }
  bool Override() const { return override_; }

  // A load has been asked for (never cleared); answers worked out so far.
  void MarkRequested() { requested_ = true; }
  bool Requested() const { return requested_; }
  int Queries() const { return queries_; }

  void SetLightMultiplier(float m) { lightMultiplier_ = m; }
  float IrradianceScale() const { return irradianceScale_; }
  const float* Current() const { return &current_[0][0]; }
  const float* Block(int b) const { return &grid_[b][0][0]; }
  const float* Rim() const { return &rim_[0][0]; }

  // The scalars as the irradiance file sets them.
  struct Scalars {
    float multLow, multHigh, multLowPos, multHighPos, rimShadowBias;
    float shadowScale[3];
    float shadowToneDown, irradianceScale;
    float x0, x1, z0, z1, z2;
  };
  Scalars GetScalars() const;

 private:
  Record grid_[6];
  Record rim_;
  Record current_;
  float x0_, x1_, z0_, z1_, z2_;
  float multLow_, multHigh_, multLowPos_, multHighPos_;
  float rimShadowBias_;
  float shadowScale_[4];
  float shadowToneDown_;
  float irradianceScale_;
  float lightMultiplier_;
  bool override_;
  bool requested_ = false;
  int queries_ = 0;
  LightSet sets_[2];
  const void* coverFile_;
  const uint8_t* coverImage_;  // the first image's header
  int coverMin_, coverMax_;
  float coverScale_[2];
  float coverHalfX_, coverHalfZ_;
};

// The two-letter code of lighting condition 0..6 ("od" .. "gf"); "od" out of
// range.
const char* LightConditionCode(int condition);

// The one instance.
LightMan& TheLightMan();

}  // namespace RM
