#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "render/transition/tvtextures.h"

namespace {

constexpr uint32_t Code(const char* c) {
  return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(c[3]));
}

// Three page sets, each the first of its render-configuration object.
struct Sets {
  SGRTextureRecord tv[2] = {}, first = {}, second = {};
  SGRPageSet tvSet = {}, firstSet = {}, secondSet = {};
  std::unique_ptr<SGRObject> tvObject = std::make_unique<SGRObject>(), firstObject = std::make_unique<SGRObject>(),
                             secondObject = std::make_unique<SGRObject>();
  Sets() {
    tv[0].code = Code("tvlg");
    tv[1].code = Code("ab\0\0");
    tvSet.pages[0] = &tv[0];
    tvSet.pages[1] = &tv[1];
    tvSet.count = 2;
    firstSet.pages[0] = &first;
    firstSet.count = 1;
    secondSet.pages[0] = &second;
    secondSet.count = 1;
    Give(*tvObject, &tvSet);
    Give(*firstObject, &firstSet);
    Give(*secondObject, &secondSet);
  }
  static void Give(SGRObject& o, SGRPageSet* set) {
    o.pageSets[0] = set;
    o.pageSetCount = 1;
  }
};

// A name finds the TV set's texture by the first four characters of its
// file part; a shorter name is padded with zero bytes.
TEST(TvTextures, NamesFindTheTvSetsTextures) {
  RMTV_forgetTextures();
  EXPECT_EQ(RMTV_findTexture("tvlg.fsh"), nullptr);
  Sets s;
  RMTV_Init_Textures(s.tvObject.get(), nullptr);
  const struct {
    const char* name;
    const SGRTextureRecord* want;
  } cases[] = {{"tvlg.fsh", &s.tv[0]},       {"data\\cmn\\be\\tvlgo.fsh", &s.tv[0]}, {"data/x/ab", &s.tv[1]},
               {"tvlx.fsh", nullptr},         {"", nullptr},                        {nullptr, nullptr}};
  for (const auto& c : cases) EXPECT_EQ(RMTV_findTexture(c.name), c.want) << (c.name ? c.name : "null");
  RMTV_forgetTextures();
  EXPECT_EQ(RMTV_findTexture("tvlg.fsh"), nullptr);
}

// The captions draw the first texture of the first set (side non-zero) or
// of the second; nothing while a set is missing.
TEST(TvTextures, CaptionTexturesComeFromTheTwoTransitionSets) {
  RMTV_forgetTextures();
  EXPECT_EQ(RMTransitions_getCaptionTexture(1), nullptr);
  Sets s;
  RMTransitions_Init_Textures(s.firstObject.get(), reinterpret_cast<void*>(1));
  EXPECT_EQ(RMTransitions_getCaptionTexture(1), &s.first);
  EXPECT_EQ(RMTransitions_getCaptionTexture(0), nullptr);
  RMTransitions_Init_Textures(s.secondObject.get(), nullptr);
  EXPECT_EQ(RMTransitions_getCaptionTexture(0), &s.second);
  EXPECT_EQ(RMTransitions_getCaptionTexture(1), &s.first);
  RMTV_forgetTextures();
}

}  // namespace
