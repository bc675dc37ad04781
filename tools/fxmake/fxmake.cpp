/*
 * Turns a line-based effect text into binary effect files and, separately, paints the sprite page.
 * Parse reads the text into Effect values in one pass. EffectFile then takes one Effect and builds
 * a tree from its placement, its encoded layer and its points, which reloctree::Write turns into
 * bytes. Parse must have returned true before its effects are encoded, because a refused text
 * leaves half-read ones in the vector. Sprites shares nothing with this path but the cell count,
 * from which the sprite statement works out its frame.
 */
#include "tools/fxmake/fxmake.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tools/reloctree/reloctree.h"

namespace fxmake {

namespace {

// Writes the low byte first whatever the host's own order, so 0x01020304 becomes 04 03 02 01. The
// buffer must already reach at + 4, as the indexing does not grow it.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Stores the float's bit pattern, not a converted number: 1.0f lands as 00 00 80 3f.
void PutF(std::vector<uint8_t>& b, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(b, at, v);
}

std::vector<uint8_t> Floats(const float* f, size_t n) {
  std::vector<uint8_t> b(4 * n);
  for (size_t i = 0; i < n; ++i) PutF(b, 4 * i, f[i]);
  return b;
}

// Row-major product a x b. The result is gathered in r first, so out may be one of the inputs;
// Placement relies on that when it multiplies m in place.
void Multiply(const float* a, const float* b, float* out) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
      r[4 * i + j] = sum;
    }
  std::memcpy(out, r, sizeof r);
}

}  // namespace

std::vector<uint8_t> EncodeLayer(const Layer& l) {
  // Starting from zeros gives a defined value to the bytes no line below writes: the free key and
  // frame slots and the padding after windOn.
  std::vector<uint8_t> b(kLayerBytes, 0);
  Put32(b, 0x00, l.flags);
  PutF(b, 0x04, l.particleLife);
  PutF(b, 0x08, l.emitterLife);
  PutF(b, 0x0c, l.speed);
  for (int i = 0; i < 3; ++i) PutF(b, 0x10 + 4 * i, l.accel[i]);
  PutF(b, 0x1c, l.spreadZ);
  PutF(b, 0x20, l.spreadX);
  PutF(b, 0x24, l.startSize);
  PutF(b, 0x28, l.endSize);
  PutF(b, 0x2c, l.angleOffset);
  PutF(b, 0x30, l.spin);
  Put32(b, 0x34, static_cast<uint32_t>(l.unused));
  Put32(b, 0x38, static_cast<uint32_t>(l.count));
  Put32(b, 0x3c, static_cast<uint32_t>(l.keys.size()));
  // Ten slots of 8 bytes run from 0x40 to 0x90, where lifeVar begins, so the bound keeps a further
  // key from running into it. Key 2 sits at 0x50.
  for (size_t i = 0; i < l.keys.size() && i < 10; ++i) {
    const size_t at = 0x40 + 8 * i;
    PutF(b, at, l.keys[i].time);
    b[at + 4] = l.keys[i].r, b[at + 5] = l.keys[i].g, b[at + 6] = l.keys[i].b, b[at + 7] = l.keys[i].a;
  }
  PutF(b, 0x90, l.lifeVar);
  PutF(b, 0x94, l.speedVar);
  PutF(b, 0x98, l.spinVar);
  PutF(b, 0x9c, l.brightnessVar);
  PutF(b, 0xa0, l.angleVar);
  PutF(b, 0xa4, l.windVar);
  for (int i = 0; i < 3; ++i) PutF(b, 0xa8 + 4 * i, l.jitter[i]);
  PutF(b, 0xb4, l.spawnChance);
  PutF(b, 0xb8, l.sizeBoost);
  PutF(b, 0xbc, l.sizeBoostThreshold);
  PutF(b, 0xc0, l.extraCount);
  PutF(b, 0xc4, l.extraCountThreshold);
  Put32(b, 0xc8, static_cast<uint32_t>(l.frames.size()));
  // Five slots of 12 bytes run from 0xcc to 0x108, where wind begins; the bound protects it in the
  // same way.
  for (size_t i = 0; i < l.frames.size() && i < 5; ++i) {
    const size_t at = 0xcc + 12 * i;
    PutF(b, at, l.frames[i].u);
    PutF(b, at + 4, l.frames[i].v);
    PutF(b, at + 8, l.frames[i].extent);
  }
  for (int i = 0; i < 3; ++i) PutF(b, 0x108 + 4 * i, l.wind[i]);
  // A single byte: 0x115 to 0x117 stay zero and alphaFactor follows at the next multiple of four.
  b[0x114] = l.windOn;
  PutF(b, 0x118, l.alphaFactor);
  return b;
}

std::vector<float> Placement(const Effect& e) {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int axis = 0; axis < 3; ++axis) {
    const float c = std::cos(e.rotation[axis]), s = std::sin(e.rotation[axis]);
    float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The two axes that turn, in cyclic order. For y (axis 1) a is 2 and b is 0, so a quarter turn
    // makes row 0 of the matrix (0, 0, -1).
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    r[4 * a + a] = c, r[4 * a + b] = s, r[4 * b + a] = -s, r[4 * b + b] = c;
    // With row vectors the right-hand factor acts last, so multiplying on the right gives x, then
    // y, then z. Swapping the operands would reverse that order.
    Multiply(m, r, m);
  }
  // Set after the rotations, or the later products would turn the position as well.
  for (int k = 0; k < 3; ++k) m[12 + k] = e.position[k];
  std::vector<float> p(e.position, e.position + 3);
  p.insert(p.end(), e.rotation, e.rotation + 3);
  p.insert(p.end(), m, m + 16);
  return p;
}

std::vector<uint8_t> EffectFile(const Effect& e) {
  reloctree::Node part;
  part.id = reloctree::IdFromChars("PART");
  part.sorted = true;
  const std::vector<float> placement = Placement(e);
  part.items.push_back({reloctree::IdFromChars("WRLD"), Floats(placement.data(), placement.size())});
  // An effect without a layer leaves the item out altogether instead of writing a default record.
  if (e.hasLayer) part.items.push_back({reloctree::IdFromChars("DA"), EncodeLayer(e.layer)});
  // The item opens with the number of points, itself stored as a float: nine coordinates give 3.0
  // and then the nine values. With no points it is a lone 0.0.
  std::vector<float> mesh = {static_cast<float>(e.points.size() / 3)};
  mesh.insert(mesh.end(), e.points.begin(), e.points.end());
  part.items.push_back({reloctree::IdFromChars("MESH"), Floats(mesh.data(), mesh.size())});
  reloctree::Node root;
  root.children.push_back(part);
  return reloctree::Write(root);
}

// ---- the text ----------------------------------------------------------------------

namespace {

// Succeeds when exactly n numbers are left on the line; a word that is no number, a missing one or
// an extra one fails. Values read before the failure are already in out.
bool Numbers(std::istringstream& in, size_t n, float* out) {
  for (size_t i = 0; i < n; ++i)
    if (!(in >> out[i])) return false;
  std::string extra;
  return !(in >> extra);
}

}  // namespace

bool Parse(const std::string& text, std::vector<Effect>* effects, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  Effect* e = nullptr;
  bool keysGiven = false, framesGiven = false;
  // Returns false so that a refusal is a single return statement, with the current line number put
  // in front of the message.
  auto fail = [&](const std::string& what) {
    *error = std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    // The comment is cut before the words are split, so a # ends the line even in the middle of a
    // word. Blank lines are skipped below but have been counted, which keeps the reported numbers
    // true to the text.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    if (word == "effect") {
      if (e) return fail("an effect is open: end it first");
      effects->emplace_back();
      // The pointer stays good because the vector grows here and nowhere else in Parse, and not
      // while an effect is open.
      e = &effects->back();
      keysGiven = framesGiven = false;
      // Tests the start and the end of the name and nothing between them, so further dots are
      // fine. The shortest name that passes is fx_zlm.
      if (!(in >> e->name) || e->name.rfind("fx_", 0) != 0 || e->name.size() < 6 ||
          e->name.compare(e->name.size() - 3, 3, "zlm") != 0)
        return fail("effect NAME: the name is fx_....zlm");
      std::string extra;
      if (in >> extra) return fail("effect takes one name");
      continue;
    }
    if (!e) return fail("'" + word + "' outside an effect");
    Layer& l = e->layer;
    float v[9];
    bool ok = true;
    if (word == "end") {
      if (e->hasLayer && (l.keys.empty() || l.frames.empty())) return fail("a layer needs a key and a frame");
      e = nullptr;
      continue;
    } else if (word == "no-layer") {
      e->hasLayer = false;
    } else if (word == "position") {
      ok = Numbers(in, 3, e->position);
    } else if (word == "rotation") {
      ok = Numbers(in, 3, e->rotation);
    } else if (word == "flags") {
      std::string f;
      char* end = nullptr;
      // Base 0 takes 0x82 and 130 alike. The end pointer is set only when a word was read, so ok
      // has to be tested before it is followed; a leftover character such as the z of 0x82z
      // refuses the line.
      ok = static_cast<bool>(in >> f);
      if (ok) l.flags = static_cast<uint32_t>(std::strtoul(f.c_str(), &end, 0));
      ok = ok && *end == 0;
    } else if (word == "accel" || word == "jitter" || word == "wind") {
      float* target = word == "accel" ? l.accel : word == "jitter" ? l.jitter : l.wind;
      ok = Numbers(in, 3, target);
      // The statement itself turns the wind on, even with three zeros.
      if (word == "wind") l.windOn = 1;
    } else if (word == "size-boost" || word == "extra-count") {
      ok = Numbers(in, 2, v);
      if (word == "size-boost")
        l.sizeBoost = v[0], l.sizeBoostThreshold = v[1];
      else
        l.extraCount = v[0], l.extraCountThreshold = v[1];
    } else if (word == "key") {
      ok = Numbers(in, 5, v);
      // The time in v[0] has no range; the four colour parts must fit a byte. Fractions are cut
      // off, so 12.7 is stored as 12.
      for (int i = 1; i < 5 && ok; ++i) ok = v[i] >= 0 && v[i] <= 255;
      // A new layer already holds two default keys. The first key statement drops them and later
      // ones append; frames work the same way with their one default.
      if (!keysGiven) l.keys.clear();
      keysGiven = true;
      if (l.keys.size() == 10) return fail("at most 10 keys");
      // A refused key is never converted: its values may not fit a byte.
      if (ok)
        l.keys.push_back(Key{v[0], static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
                             static_cast<uint8_t>(v[3]), static_cast<uint8_t>(v[4])});
    } else if (word == "frame" || word == "sprite") {
      Frame f;
      if (word == "frame") {
        ok = Numbers(in, 3, v);
        f = Frame{v[0], v[1], v[2]};
      } else {
        ok = Numbers(in, 1, v) && v[0] >= 0 && v[0] < kSpriteCells * kSpriteCells;
        const int cell = static_cast<int>(v[0]);
        // Cell 6 of the 4 x 4 page is column 2, row 1: u 0.5, v 0.25 and an extent of 0.25.
        f = Frame{static_cast<float>(cell % kSpriteCells) / kSpriteCells,
                  static_cast<float>(cell / kSpriteCells) / kSpriteCells, 1.0f / kSpriteCells};
      }
      if (!framesGiven) l.frames.clear();
      framesGiven = true;
      if (l.frames.size() == 5) return fail("at most 5 frames");
      l.frames.push_back(f);
    } else if (word == "point") {
      ok = Numbers(in, 3, v);
      e->points.insert(e->points.end(), v, v + 3);
    } else if (word == "line") {
      // x0 y0 z0 x1 y1 z1 n: n points from the first end to the second.
      ok = Numbers(in, 7, v) && v[6] >= 1 && v[6] <= 1000;
      // A refused line gets n = 0, so the loop adds no points and does not touch v.
      const int n = ok ? static_cast<int>(v[6]) : 0;
      for (int i = 0; i < n; ++i) {
        // A single point goes to the middle, which also avoids dividing by n - 1 = 0. With n = 3,
        // t is 0, 0.5 and 1, so both ends are included.
        const float t = n == 1 ? 0.5f : static_cast<float>(i) / static_cast<float>(n - 1);
        for (int k = 0; k < 3; ++k) e->points.push_back(v[k] + (v[3 + k] - v[k]) * t);
      }
    } else {
      // The table is built anew for each such statement because its pointers lead into the open
      // effect's layer. Each row sets one of the two pointers and leaves the other null, which
      // later picks the float or the integer store.
      struct Named {
        const char* name;
        float* f;
        int32_t* i;
      } const named[] = {
          {"particle-life", &l.particleLife, nullptr},
          {"emitter-life", &l.emitterLife, nullptr},
          {"speed", &l.speed, nullptr},
          {"spread-z", &l.spreadZ, nullptr},
          {"spread-x", &l.spreadX, nullptr},
          {"start-size", &l.startSize, nullptr},
          {"end-size", &l.endSize, nullptr},
          {"angle-offset", &l.angleOffset, nullptr},
          {"spin", &l.spin, nullptr},
          {"count", nullptr, &l.count},
          {"life-var", &l.lifeVar, nullptr},
          {"speed-var", &l.speedVar, nullptr},
          {"spin-var", &l.spinVar, nullptr},
          {"brightness-var", &l.brightnessVar, nullptr},
          {"angle-var", &l.angleVar, nullptr},
          {"wind-var", &l.windVar, nullptr},
          {"spawn-chance", &l.spawnChance, nullptr},
          {"alpha-factor", &l.alphaFactor, nullptr},
      };
      const Named* found = nullptr;
      for (const Named& n : named)
        if (word == n.name) found = &n;
      if (!found) return fail("unknown statement '" + word + "'");
      ok = Numbers(in, 1, v);
      if (found->f) *found->f = v[0];
      if (found->i) *found->i = static_cast<int32_t>(v[0]);
    }
    if (!ok) return fail("bad values for '" + word + "'");
  }
  if (e) return fail("effect " + e->name + " has no end");
  return true;
}

// ---- sprites ----------------------------------------------------------------------

std::vector<uint32_t> Sprites(int side) {
  // Starts white and fully transparent, so the eleven cells without a sprite have alpha 0 and
  // filtering at a shape's rim mixes in no dark colour.
  std::vector<uint32_t> pixels(static_cast<size_t>(side) * static_cast<size_t>(side), 0x00FFFFFFu);
  const int cell = side / kSpriteCells;
  // A small fixed noise for the smoke puff (the classic 15-bit generator).
  uint32_t seed = 12345;
  // The seed carries over between calls, so the puff depends on the order in which texels are
  // visited; the same side gives the same image. The result runs from 0 to 1, both included.
  auto noise = [&seed]() {
    seed = seed * 214013u + 2531011u;
    return static_cast<float>((seed >> 16) & 0x7FFF) / 32767.0f;
  };
  for (int sprite = 0; sprite < 5; ++sprite) {
    const int ox = (sprite % kSpriteCells) * cell, oy = (sprite / kSpriteCells) * cell;
    for (int y = 0; y < cell; ++y) {
      for (int x = 0; x < cell; ++x) {
        // -1 .. 1 across the cell, a texel's centre.
        const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(cell) * 2.0f - 1.0f;
        const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(cell) * 2.0f - 1.0f;
        // In a 16-texel cell dx runs from -0.9375 to 0.9375. Since r exceeds 1 towards the
        // corners, the shapes must fade out by themselves there.
        const float r = std::sqrt(dx * dx + dy * dy);
        float a = 0.0f;
        switch (sprite) {
          case 0:  // a soft glow
            // The glow is down to about 0.007 at r = 1, and the second factor cuts it to nothing
            // beyond that.
            a = std::exp(-r * r * 5.0f) * (r < 1.0f ? 1.0f : 0.0f);
            break;
          case 1: {  // a star: a bright core with four thin rays
            const float core = std::exp(-r * r * 30.0f);
            const float ray = std::exp(-std::fabs(dx) * 40.0f) * std::fmax(0.0f, 1.0f - std::fabs(dy)) +
                              std::exp(-std::fabs(dy) * 40.0f) * std::fmax(0.0f, 1.0f - std::fabs(dx));
            // Near the centre the terms add up to far more than 1, hence the cap.
            a = std::fmin(1.0f, core + 0.8f * ray + 0.25f * std::exp(-r * r * 6.0f));
            break;
          }
          case 2:  // a small hard dot
            a = r < 0.35f ? 1.0f : r < 0.5f ? (0.5f - r) / 0.15f : 0.0f;
            break;
          case 3: {  // a smoke puff, uneven
            const float base = std::fmax(0.0f, 1.0f - r);
            a = base * base * (0.7f + 0.3f * noise());
            break;
          }
          case 4: {  // a droplet: a stretched soft dot
            // Counting dx double makes the drop half as wide as it is tall: it ends at 0.5 across
            // and at 1 down.
            const float e = std::sqrt(dx * dx * 4.0f + dy * dy);
            a = std::fmax(0.0f, 1.0f - e) * std::fmax(0.0f, 1.0f - e);
            break;
          }
        }
        const auto alpha = static_cast<uint32_t>(std::fmin(1.0f, std::fmax(0.0f, a)) * 255.0f + 0.5f);
        pixels[static_cast<size_t>(oy + y) * static_cast<size_t>(side) + static_cast<size_t>(ox + x)] =
            alpha << 24 | 0xFFFFFFu;
      }
    }
  }
  return pixels;
}

}  // namespace fxmake
