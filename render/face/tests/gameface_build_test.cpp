// The match builder: a face's ten files composed in the order they
// complete, finished into a "gfac" page, put on the figure's object; the
// old page's memory taken over; missing files; the piece counts from the
// database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/shape.h"
#include "platform/shape_convert.h"
#include "render/face/compose.h"
#include "render/face/gameface.h"
#include "render/rm/rmplayer.h"
#include "render/rm/tests/kits_fixture.h"
#include "render/rm/varblock.h"
#include "render/sgr/debug.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "tools/facegen/facekit.h"

namespace {


// The largest and the mean difference of a colour channel.
struct Difference {
  int worst = 0;
  double mean = 0;
};
Difference Compare(const NuvelShape::Shape* face, const facegen::Picture& expected) {
  Difference d;
  long total = 0;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      const uint32_t a = SHAPE_getpixel(face, x, y, 0), b = expected.pixels[static_cast<size_t>(y * expected.width + x)];
      for (int s = 0; s < 24; s += 8) {
        const int e = std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255));
        d.worst = std::max(d.worst, e);
        total += e;
      }
    }
  d.mean = static_cast<double>(total) / (3.0 * expected.width * expected.height);
  return d;
}

class GameFaceBuild : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kit_ = new facegen::Kit;
    std::string error;
    ASSERT_TRUE(facegen::MakeKit(kit_, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete kit_;
    kit_ = nullptr;
  }
  void SetUp() override {
    std::memset(&RM_vars, 0, sizeof RM_vars);
    ASSERT_TRUE(SGR_createTexturePool(0));
    SGR_setTextureConversions(0, 0);
    GAMEFACE_destroySet();
    GAMEFACE_createSet();
    SGR_clearLog();
    std::memset(&object_, 0, sizeof object_);
    set_ = SGR_createPageSet("plr", nullptr, 0, nullptr);
    ASSERT_NE(set_, nullptr);
    SGRTextureRecord* blank = SGR_newTextureRecord(GAMEFACE_SET_MARK, "plr");
    set_->pages[set_->count++] = blank;
    object_.pageSets[object_.pageSetCount++] = set_;
  }
  void TearDown() override {
    for (int i = 0; i < RMPLAYER_FIGURES; ++i) RMPLAYER_registerModel(nullptr, &RM_vars.player[i]);
    GAMEFACE_destroySet();
    SGR_freeTexturePool();
  }

  RMPlayerRecord* Player(int figure, int skin, int shade) {
    RMPlayerRecord* p = &RM_vars.player[figure];
    p->gameFace = 1;
    p->skinValue = skin;
    p->skinShade = shade;
    for (int k = 0; k < 9; ++k) p->headMorphInfo.pieceChoices[k] = (k + skin) % 2;
    p->headMorphInfo.pieceChoices[GAMEFACE_KIND_AGE] = 9;
    p->headMorphInfo.extraChoices[0] = 1;  // facial hair colour
    p->headMorphInfo.extraChoices[1] = 2;  // brows colour
    return p;
  }
  facegen::FaceChoice ChoiceOf(const RMPlayerRecord& p) {
    facegen::FaceChoice f;
    f.skin = p.skinValue;
    f.shade = p.skinShade;
    for (int k = 0; k < 9; ++k) f.choices[k] = p.headMorphInfo.pieceChoices[k];
    f.facialHairColour = p.headMorphInfo.extraChoices[0];
    f.browsColour = p.headMorphInfo.extraChoices[1];
    return f;
  }
  // The loader's completions as they come for figure i: the base face (or
  // null) and pieces 0 .. count - 1 (a kind in `missing` comes as null).
  void Complete(int figure, const RMPlayerRecord& p, bool base, int count, int missing = -1) {
    const auto user = reinterpret_cast<uintptr_t>(&GAMEFACE_getSet()[figure]);
    std::vector<uint8_t> file;
    if (base) file = kit_->files.at(facegen::BaseFileName(p.skinValue));
    GAMEFACE_onBaseFace(base ? file.data() : nullptr, static_cast<uint32_t>(file.size()), 1, user);
    const facegen::FaceChoice f = ChoiceOf(p);
    for (int kind = 0; kind < count; ++kind) {
      const int colour = kind == 6 ? f.browsColour : kind == 7 ? f.facialHairColour : 0;
      std::vector<uint8_t> piece = kit_->files.at(facegen::PieceFileName(kind, p.skinValue % 3 + 1, f.choices[kind], colour));
      const bool gone = kind == missing;
      GAMEFACE_onPiece(gone ? nullptr : piece.data(), gone ? 0u : static_cast<uint32_t>(piece.size()), 2 + kind, user);
    }
  }

  static facegen::Kit* kit_;
  SGRObject object_;
  SGRPageSet* set_ = nullptr;
};
facegen::Kit* GameFaceBuild::kit_ = nullptr;

TEST_F(GameFaceBuild, TenFilesComposeAFacePageThatGoesOnTheFigure) {
  RMPlayerRecord* p = Player(3, 1, 9);
  RMPLAYER_registerModel(&object_, p);
  GAMEFACE_requestFiles(p, 3);
  GameFaceRecord& r = GAMEFACE_getSet()[3];
  // Eight pieces in: the face so far is the kit's face without the eyes
  // (and so without their brightening).
  Complete(3, *p, true, 8);
  ASSERT_NE(r.faceImage, nullptr);
  EXPECT_EQ(r.step, 8);
  facegen::FaceChoice noEyes = ChoiceOf(*p);
  noEyes.choices[facegen::kEyesKind] = 99;
  EXPECT_LE(Compare(r.faceImage, facegen::ComposeFace(*kit_, noEyes)).worst, 2);
  // The eyes finish it: a block-packed page "gfac" in texture memory.
  const auto user = reinterpret_cast<uintptr_t>(&r);
  std::vector<uint8_t> eyes = kit_->files.at(facegen::PieceFileName(8, 2, p->headMorphInfo.pieceChoices[8], 0));
  GAMEFACE_onPiece(eyes.data(), static_cast<uint32_t>(eyes.size()), 10, user);
  EXPECT_EQ(r.step, 9);
  EXPECT_EQ(r.faceImage, nullptr);
  ASSERT_NE(r.facePage, nullptr);
  SGRTextureRecord* page = r.facePage;
  EXPECT_EQ(page->code, GAMEFACE_TEXTURE);
  ASSERT_NE(page->image, nullptr);
  EXPECT_EQ(page->image->Type(), SHAPE_DXT1);
  EXPECT_EQ(page->image->Width(), 256);
  const uint8_t* pool = SGR_getTexturePool()->base;
  EXPECT_GE(reinterpret_cast<const uint8_t*>(page->image), pool);
  EXPECT_EQ((reinterpret_cast<uintptr_t>(page->image) + 16) % 128, 0u);
  // Unpacked again it is the kit's whole face, within the packing's loss
  // (sharp edges inside a 4 x 4 block lose most).
  NuvelShape::Shape* decoded = SHAPE_unpack(page->image);
  ASSERT_NE(decoded, nullptr);
  EXPECT_LT(Compare(decoded, facegen::ComposeFace(*kit_, ChoiceOf(*p))).mean, 3.0);
  SHAPE_free(decoded);

  // Installed: into the set that holds "blnk", over "gfac" on the object.
  GAMEFACE_install(&object_, p, 3);
  EXPECT_EQ(r.dirty, 0);
  EXPECT_EQ(r.facePage, nullptr);
  EXPECT_EQ(SGRTEX_getTexture(set_, GAMEFACE_TEXTURE), page);
  ASSERT_EQ(object_.overrideCount, 1);
  EXPECT_EQ(object_.overrides[0].code, GAMEFACE_TEXTURE);
  EXPECT_EQ(object_.overrides[0].texture, page);
  EXPECT_EQ(page->members[page->memberCount - 1].code, GAMEFACE_TEXTURE);
  // A clean record is not installed again.
  const int count = set_->count;
  GAMEFACE_install(&object_, p, 3);
  EXPECT_EQ(set_->count, count);
}

TEST_F(GameFaceBuild, MissingFilesAndUnpackedTextures) {
  // A missing piece is left out but counts; with textures to be unpacked
  // the face is 1:5:5:5.
  SGR_setTextureConversions(1, 0);
  RMPlayerRecord* p = Player(0, 2, 4);
  GAMEFACE_requestFiles(p, 0);
  Complete(0, *p, true, 9, /*missing=*/2);
  GameFaceRecord& r = GAMEFACE_getSet()[0];
  EXPECT_EQ(r.step, 9);
  ASSERT_NE(r.facePage, nullptr);
  EXPECT_EQ(r.facePage->image->Type(), 126);

  // A missing base face: the pieces have nothing to draw on, no page is
  // made (one line), and installing leaves the figure its own face.
  RMPlayerRecord* q = Player(1, 0, 0);
  RMPLAYER_registerModel(&object_, q);
  GAMEFACE_requestFiles(q, 1);
  SGR_clearLog();
  Complete(1, *q, false, 9);
  GameFaceRecord& s = GAMEFACE_getSet()[1];
  EXPECT_EQ(s.facePage, nullptr);
  EXPECT_EQ(s.faceImage, nullptr);
  ASSERT_EQ(SGR_getLogLineCount(), 1);
  EXPECT_NE(std::strstr(SGR_getLogLine(0), "no base face"), nullptr);
  GAMEFACE_install(&object_, q, 1);
  EXPECT_EQ(s.dirty, 0);
  EXPECT_EQ(object_.overrideCount, 0);
  EXPECT_EQ(set_->count, 1);

  // A malformed base face is the same as a missing one.
  RMPlayerRecord* m = Player(2, 0, 0);
  GAMEFACE_requestFiles(m, 2);
  std::vector<uint8_t> bad = kit_->files.at(facegen::BaseFileName(0));
  bad.resize(100);
  GAMEFACE_onBaseFace(bad.data(), static_cast<uint32_t>(bad.size()), 1,
                      reinterpret_cast<uintptr_t>(&GAMEFACE_getSet()[2]));
  EXPECT_EQ(GAMEFACE_getSet()[2].faceImage, nullptr);
}

TEST_F(GameFaceBuild, OldPageMemoryIsReusedOnlyWhenNoOneElseHasIt) {
  RMPlayerRecord* p = Player(5, 0, 15);
  RMPLAYER_registerModel(&object_, p);
  GameFaceRecord& r = GAMEFACE_getSet()[5];
  GAMEFACE_requestFiles(p, 5);
  Complete(5, *p, true, 9);
  SGRTextureRecord* first = r.facePage;
  ASSERT_NE(first, nullptr);
  NuvelShape::Shape* firstImage = first->image;
  GAMEFACE_install(&object_, p, 5);

  // Rebuilt while another set shares the page (references 2): fresh memory,
  // and the old page keeps its image with one reference less.
  first->references = 2;
  GAMEFACE_markDirty(5);
  GAMEFACE_requestFiles(p, 5);
  GAMEFACE_takeOldPage(5);
  EXPECT_EQ(r.reusableImage, nullptr);
  EXPECT_EQ(first->references, 1);
  EXPECT_EQ(first->image, firstImage);
  Complete(5, *p, true, 9);
  ASSERT_NE(r.facePage, nullptr);
  EXPECT_NE(r.facePage->image, firstImage);
  GAMEFACE_install(&object_, p, 5);
  SGRTextureRecord* second = object_.overrides[0].texture;
  EXPECT_NE(second, first);
  EXPECT_EQ(SGRTEX_getTexture(set_, GAMEFACE_TEXTURE), second);  // it took the old page's entry

  // Rebuilt when only this figure has it: the new face is written into the
  // old page's memory, and the old page goes.
  NuvelShape::Shape* secondImage = second->image;
  const int records = SGR_getTextureRecordCount();
  GAMEFACE_markDirty(5);
  GAMEFACE_requestFiles(p, 5);
  GAMEFACE_takeOldPage(5);
  EXPECT_EQ(r.reusableImage, secondImage);
  EXPECT_EQ(SGR_getTextureRecordCount(), records - 1);
  Complete(5, *p, true, 9);
  ASSERT_NE(r.facePage, nullptr);
  EXPECT_EQ(r.facePage->image, secondImage);
}

TEST_F(GameFaceBuild, OnlyDirtyGameFacesAreBuilt) {
  // No game face: nothing is requested or installed.
  RMPlayerRecord* plain = Player(7, 0, 0);
  plain->gameFace = 0;
  GAMEFACE_buildAll(RM_vars.player, true);
  GAMEFACE_buildNow(plain, 7);
  EXPECT_EQ(GAMEFACE_getSet()[7].player, nullptr);
  GAMEFACE_install(&object_, plain, 7);
  EXPECT_EQ(GAMEFACE_getSet()[7].dirty, 1);
  // A game face that is clean is not requested; a dirty one is.
  RMPlayerRecord* face = Player(8, 0, 0);
  GAMEFACE_getSet()[8].dirty = 0;
  GAMEFACE_buildAll(RM_vars.player, true);
  EXPECT_EQ(GAMEFACE_getSet()[8].player, nullptr);
  GAMEFACE_markDirty(8);
  GAMEFACE_buildAll(RM_vars.player, true);
  EXPECT_EQ(GAMEFACE_getSet()[8].player, face);
  // Unfinished: installing waits.
  GAMEFACE_install(&object_, face, 8);
  EXPECT_EQ(GAMEFACE_getSet()[8].dirty, 1);
}

class GameFaceCounts : public KitsTest {};

TEST_F(GameFaceCounts, PieceCountsFromTheDatabaseBySkintone) {
  const struct {
    int tone, kind, count;
  } cases[] = {
      {0, 0, kitfix::FacePieceCount(0, 1)}, {2, 0, kitfix::FacePieceCount(0, 1)},
      {3, 0, kitfix::FacePieceCount(0, 1)}, {1, 0, kitfix::FacePieceCount(0, 2)},
      {0, 6, 14},                           {1, 8, 0},  // no row
      {0, 9, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GAMEFACE_getFacialPieceCount(c.tone, c.kind), c.count) << c.tone << " " << c.kind;
}

}  // namespace
