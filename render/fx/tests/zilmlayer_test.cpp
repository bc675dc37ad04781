// The layer record read field by field from its file bytes, and the effect
// member reader on trees made by our writer: what it finds and what it
// refuses.
#include "render/fx/zilmlayer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tools/reloctree/reloctree.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutF(Bytes& b, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put(b, at, v);
}

// A layer record as an effect file stores it, with the given counts.
Bytes LayerBytes(int32_t keys = 3, int32_t frames = 2) {
  Bytes b(ZilmLayerDef::kFileSize, 0);
  Put(b, 0x00, 0x82);
  PutF(b, 0x04, 2.5f);
  PutF(b, 0x14, -9.8f);
  Put(b, 0x38, 40);
  Put(b, 0x3c, static_cast<uint32_t>(keys));
  PutF(b, 0x48, 0.5f);  // key 1: time, then r g b a
  b[0x4c] = 10, b[0x4d] = 20, b[0x4e] = 30, b[0x4f] = 40;
  PutF(b, 0xa0, 0.25f);
  PutF(b, 0xb4, 0.75f);
  Put(b, 0xc8, static_cast<uint32_t>(frames));
  PutF(b, 0xcc + 12 + 8, 0.125f);  // frame 1's extent
  PutF(b, 0x110, 3.0f);             // wind z
  b[0x114] = 1;
  b[0x115] = 0xEE;  // not read
  PutF(b, 0x118, 0.5f);
  return b;
}

TEST(ZilmLayerDef, ReadsEachFieldAtItsOffset) {
  ZilmLayerDef d;
  ASSERT_TRUE(d.Read(LayerBytes().data(), ZilmLayerDef::kFileSize));
  EXPECT_EQ(d.flags, 0x82u);
  EXPECT_EQ(d.particleLife, 2.5f);
  EXPECT_EQ(d.accel[1], -9.8f);
  EXPECT_EQ(d.count, 40);
  EXPECT_EQ(d.keyCount, 3);
  EXPECT_EQ(d.keys[1].time, 0.5f);
  EXPECT_EQ((Bytes{d.keys[1].r, d.keys[1].g, d.keys[1].b, d.keys[1].a}), (Bytes{10, 20, 30, 40}));
  EXPECT_EQ(d.angleVar, 0.25f);
  EXPECT_EQ(d.spawnChance, 0.75f);
  EXPECT_EQ(d.frameCount, 2);
  EXPECT_EQ(d.frames[1].extent, 0.125f);
  EXPECT_EQ(d.wind[2], 3.0f);
  EXPECT_EQ(d.windOn, 1);
  EXPECT_EQ(d.alphaFactor, 0.5f);
  // One byte short: nothing read, the defaults stay.
  ZilmLayerDef short_one;
  EXPECT_FALSE(short_one.Read(LayerBytes().data(), ZilmLayerDef::kFileSize - 1));
  EXPECT_EQ(short_one.speed, 15.0f);
  EXPECT_EQ(short_one.keyCount, 2);
  EXPECT_EQ(short_one.frames[0].extent, 1.0f);
}

// The parts of an effect file; each case changes one.
struct Effect {
  bool under_part = true;
  Bytes world = Bytes(22 * 4, 0);
  Bytes layer = LayerBytes();
  Bytes mesh = [] {
    Bytes b(4 + 2 * 12, 0);
    PutF(b, 0, 2.0f);
    PutF(b, 4 + 12, 7.0f);  // second point's x
    return b;
  }();
  size_t cut = 0;  // bytes cut off the written file
};

bool ReadEffect(const Effect& e, ZilmMember* out) {
  reloctree::Node part;
  part.id = reloctree::IdFromChars("PART");
  part.sorted = true;
  part.items = {{reloctree::IdFromChars("WRLD"), e.world},
                {reloctree::IdFromChars("DA"), e.layer},
                {reloctree::IdFromChars("MESH"), e.mesh}};
  reloctree::Node root;
  if (e.under_part) {
    root.id = 1;
    root.children.push_back(part);
  } else {
    root = part;
  }
  Bytes file = reloctree::Write(root);
  file.resize(file.size() - e.cut);
  void* block = mmap(nullptr, file.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  std::memcpy(block, file.data(), file.size());
  const bool ok = ZILM_readMember("fx_test.zlm", block, file.size(), out);
  if (ok && out->points) {
    // Check the points while the block lives.
    EXPECT_EQ(out->points[1 + 3], 7.0f);
  }
  munmap(block, file.size());
  return ok;
}

TEST(ZilmMember, FindsPlacementLayerAndPoints) {
  for (bool under_part : {true, false}) {
    Effect e;
    e.under_part = under_part;
    ZilmMember m;
    ASSERT_TRUE(ReadEffect(e, &m)) << under_part;
    EXPECT_NE(m.placement, nullptr);
    EXPECT_TRUE(m.hasLayer);
    EXPECT_EQ(m.layer.count, 40);
    EXPECT_EQ(m.pointCount, 2);
  }
  Effect no_layer;
  no_layer.layer.clear();
  ZilmMember m;
  ASSERT_TRUE(ReadEffect(no_layer, &m));
  EXPECT_FALSE(m.hasLayer);
}

TEST(ZilmMember, RefusesWhatWouldSendItPastItsData) {
  const struct {
    const char* name;
    std::function<void(Effect&)> change;
  } cases[] = {
      {"layer one byte short", [](Effect& e) { e.layer.pop_back(); }},
      {"no key", [](Effect& e) { e.layer = LayerBytes(0, 1); }},
      {"eleven keys", [](Effect& e) { e.layer = LayerBytes(11, 1); }},
      {"no frame", [](Effect& e) { e.layer = LayerBytes(2, 0); }},
      {"six frames", [](Effect& e) { e.layer = LayerBytes(2, 6); }},
      {"three points in two", [](Effect& e) { PutF(e.mesh, 0, 3.0f); }},
      {"a huge count", [](Effect& e) { PutF(e.mesh, 0, 1e30f); }},
      {"a negative count", [](Effect& e) { PutF(e.mesh, 0, -1.0f); }},
      {"a count that is not a number", [](Effect& e) { Put(e.mesh, 0, 0x7FC00000); }},
      {"a mesh without its count", [](Effect& e) { e.mesh.resize(2); }},
      {"a short placement", [](Effect& e) { e.world.resize(21 * 4); }},
      {"a tree cut off", [](Effect& e) { e.cut = 400; }},
  };
  for (const auto& c : cases) {
    Effect e;
    c.change(e);
    ZilmMember m;
    EXPECT_FALSE(ReadEffect(e, &m)) << c.name;
  }
}

}  // namespace
