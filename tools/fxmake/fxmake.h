// fxmake: the stadium's particle effect files ("fx_*.zlm", relocatable
// trees: "PART" with its "WRLD" placement, its layer record and its "MESH"
// emission points) from an effect text, and the effects' sprite image.
// The text is described in docs/formats/fx-effect.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fxmake {

struct Key {
  float time = 0.0f;
  uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct Frame {
  float u = 0.0f, v = 0.0f, extent = 1.0f;
};

// The layer record's fields, with the record's defaults.
struct Layer {
  uint32_t flags = 0;
  float particleLife = 1.0f;
  float emitterLife = 1.0f;
  float speed = 15.0f;
  float accel[3] = {0.0f, -9.8f, 0.0f};
  float spreadZ = 5.0f, spreadX = 0.0f;
  float startSize = 2.0f, endSize = 4.0f;
  float angleOffset = 0.0f, spin = 0.0f;
  int32_t unused = 2;
  int32_t count = 20;
  std::vector<Key> keys = {Key{0.0f}, Key{1.0f}};
  float lifeVar = 0.0f, speedVar = 0.0f, spinVar = 0.0f, brightnessVar = 0.0f, angleVar = 1.0f,
        windVar = 0.0f;
  float jitter[3] = {0.0f, 0.0f, 0.0f};
  float spawnChance = 0.0f;
  float sizeBoost = 0.0f, sizeBoostThreshold = 0.0f;
  float extraCount = 0.0f, extraCountThreshold = 0.0f;
  std::vector<Frame> frames = {Frame{}};
  float wind[3] = {0.0f, 0.0f, 0.0f};
  uint8_t windOn = 0;
  float alphaFactor = 0.0f;
};

struct Effect {
  std::string name;                        // the member's name, "fx_....zlm"
  float position[3] = {0.0f, 0.0f, 0.0f};  // the game places it at position x 100
  float rotation[3] = {0.0f, 0.0f, 0.0f};  // radians about x, y, z
  bool hasLayer = true;
  Layer layer;
  std::vector<float> points;  // x, y, z each
};

constexpr size_t kLayerBytes = 284;

// The layer record's 284 little-endian bytes, field by field.
std::vector<uint8_t> EncodeLayer(const Layer& layer);
// The placement item: position, rotation, then the 4 x 4 matrix (row
// vectors) of the rotations about x, then y, then z, translated to the
// position.
std::vector<float> Placement(const Effect& effect);
// The effect file's bytes.
std::vector<uint8_t> EffectFile(const Effect& effect);

// Reads an effect text; false with "LINE: what" for a bad one.
bool Parse(const std::string& text, std::vector<Effect>* effects, std::string* error);

// The sprite image: a `side` x `side` page of 4 x 4 cells, the first five
// holding the sprites the effects' frames name (0 a soft glow, 1 a star flare, 2 a
// small hard dot, 3 a smoke puff, 4 a droplet), white with their shapes in
// alpha; ARGB pixels, rows top to bottom.
std::vector<uint32_t> Sprites(int side);
constexpr int kSpriteCells = 4;  // cells across and down; a cell is side / 4

}  // namespace fxmake
