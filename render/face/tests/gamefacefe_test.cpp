// The front end's faces: the kit's archive indexed slot by slot, a face
// composed from it and switched on the figure's "gfac" page, and the
// archive's faults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/shape.h"
#include "render/face/facefile.h"
#include "render/face/gameface.h"
#include "render/face/gamefacefe.h"
#include "render/rm/tests/kits_fixture.h"
#include "render/sgr/debug.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "tools/facegen/facekit.h"
#include "tools/kvbig/bigwriter.h"

namespace {


// Packs the kit's files into one archive image in memory, in the order kit.files yields them. A
// failed write is reported here with the packer's own message but doesn't stop the caller, which
// then gets whatever the image holds.
std::vector<uint8_t> KitArchive(const facegen::Kit& kit) {
  std::vector<kvbig::Member> members;
  for (const auto& [name, bytes] : kit.files) members.push_back({name, bytes, false});
  kvbig::Bytes image;
  std::string error;
  EXPECT_TRUE(kvbig::WriteArchive(members, kvbig::Options{}, &image, &error)) << error;
  return image;
}

// Both ignore their arguments, so the indexer gets one answer whatever it asks about: 15 lies past
// the 12 choices and 14 styles that have slots, 2 well inside them.
int Count15(int, int) { return 15; }
int Count2(int, int) { return 2; }

TEST(GameFaceIndex, SlotsByToneKindChoiceStyleAndColour) {
  const struct {
    // Four slots come first, then 108 for each tone: 12 choices for each of 9 kinds. Tone 3, kind
    // 8, choice 11 is 4 + 216 + 96 + 11 = 327, the last one before the styled slots. Choice 12,
    // tone 0 and kind 9 fall outside and give -1.
    int tone, kind, choice, slot;
  } pieces[] = {{1, 0, 0, 4}, {2, 0, 0, 112}, {3, 8, 11, 4 + 216 + 96 + 11}, {1, 0, 12, -1}, {0, 0, 0, -1}, {1, 9, 0, -1}};
  for (const auto& c : pieces) EXPECT_EQ(GAMEFACE_pieceSlot(c.tone, c.kind, c.choice), c.slot);
  const struct {
    // Styled slots start at 328 with 112 for each tone, the second 56 of them for brows, and 4
    // colours to a style. The third row comes to 663, the last of the table's 664 slots.
    int tone;
    bool brows;
    int style, colour, slot;
  } styled[] = {{1, false, 0, 0, 328}, {1, true, 0, 0, 384}, {3, true, 13, 3, 328 + 224 + 56 + 52 + 3},
                {1, true, 14, 0, -1},  {1, true, 0, 4, -1}};
  for (const auto& c : styled) EXPECT_EQ(GAMEFACE_styledSlot(c.tone, c.brows, c.style, c.colour), c.slot);
  EXPECT_EQ(GAMEFACE_FE_SLOTS, 664);
}

TEST(GameFaceIndex, ArchiveFaultsAndCountsPastTheTable) {
  facegen::Kit kit;
  std::string error;
  ASSERT_TRUE(facegen::MakeKit(&kit, &error)) << error;
  const std::vector<uint8_t> archive = KitArchive(kit);
  static const NuvelShape::Shape* slots[GAMEFACE_FE_SLOTS];
  // Counts above the table's room are cut (and said so); choices the kit
  // lacks stay empty.
  EXPECT_EQ(GAMEFACE_indexArchive(archive.data(), archive.size(), Count15, slots), uint32_t{GAMEFACE_INDEX_CUT});
  EXPECT_NE(slots[GAMEFACE_pieceSlot(1, 0, 0)], nullptr);
  EXPECT_EQ(slots[GAMEFACE_pieceSlot(1, 0, 11)], nullptr);
  EXPECT_EQ(GAMEFACE_indexArchive(archive.data(), archive.size(), Count2, slots), 0u);
  for (int s = 0; s < 4; ++s) EXPECT_NE(slots[s], nullptr) << s;
  EXPECT_NE(slots[GAMEFACE_styledSlot(3, true, 1, 3)], nullptr);
  EXPECT_EQ(slots[GAMEFACE_styledSlot(3, true, 2, 3)], nullptr);  // past the count
  // Malformed: cut short, or one member's shape cut inside the member.
  EXPECT_EQ(GAMEFACE_indexArchive(archive.data(), archive.size() / 2, Count2, slots),
            uint32_t{GAMEFACE_INDEX_BAD_ARCHIVE});
  // The call before filled the first four slots, so finding null here shows that a refused archive
  // also wipes what an earlier one left.
  for (const NuvelShape::Shape* s : slots) EXPECT_EQ(s, nullptr);
  facegen::Kit broken = kit;
  // Cut before packing, so the archive itself is well formed and only this member's shape is too
  // short. The call still returns 0; just slot 2 stays empty.
  broken.files[facegen::BaseFileName(2)].resize(200);
  const std::vector<uint8_t> withBroken = KitArchive(broken);
  EXPECT_EQ(GAMEFACE_indexArchive(withBroken.data(), withBroken.size(), Count2, slots), 0u);
  EXPECT_EQ(slots[2], nullptr);
  EXPECT_NE(slots[1], nullptr);
}

// Stands up the least a build needs: an object with one page set, holding the mark page and then
// the face page with a 32 x 16 image of its own.
class GameFaceFE : public KitsTest {
 protected:
  void SetUp() override {
    KitsTest::SetUp();
    std::string error;
    ASSERT_TRUE(facegen::MakeKit(&kit_, &error)) << error;
    archive_ = KitArchive(kit_);
    ASSERT_TRUE(SGR_createTexturePool(0));
    // Zeroed so that pageSetCount starts at 0 before the set is appended below.
    std::memset(&object_, 0, sizeof object_);
    SGRPageSet* set = SGR_createPageSet("plr", nullptr, 0, nullptr);
    set->pages[set->count++] = SGR_newTextureRecord(GAMEFACE_SET_MARK, "plr");
    page_ = SGR_newTextureRecord(GAMEFACE_TEXTURE, "plr");
    page_->image = SHAPE_create(32, 16, 8888, 0, 0, 0, 0, 0);
    // Kept apart because page_->image is switched during the test; this is the pointer to compare
    // with and to free.
    own_ = page_->image;
    set->pages[set->count++] = page_;
    object_.pageSets[object_.pageSetCount++] = set;
  }
  void TearDown() override {
    GameFaceTexFE::Destroy();
    // Freed through own_ and not through the page, whose image may have been the built face until
    // Destroy put the old one back.
    SHAPE_free(own_);
    SGR_freeTexturePool();
    KitsTest::TearDown();
  }
  facegen::Kit kit_;
  std::vector<uint8_t> archive_;
  SGRObject object_;
  SGRTextureRecord* page_ = nullptr;
  NuvelShape::Shape* own_ = nullptr;
};

TEST_F(GameFaceFE, FaceComposedFromTheArchiveAndSwitchedOnThePage) {
  GameFaceTexFE* fe = GameFaceTexFE::Create();
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(GameFaceTexFE::Create(), fe);
  EXPECT_EQ(GameFaceTexFE::Inst(), fe);
  fe->Index(archive_.data(), archive_.size());
  // The database's counts: skintone 1's for tones 1 and 3.
  EXPECT_NE(fe->Slot(GAMEFACE_pieceSlot(3, 0, kitfix::FacePieceCount(0, 1) - 1)), nullptr);
  EXPECT_EQ(fe->Slot(GAMEFACE_pieceSlot(2, 8, 0)), nullptr);  // no row: none indexed

  RMPlayerRecord& p = RM_vars.player[0];
  p.gameFace = 1;
  p.skinValue = 3;
  p.skinShade = 12;
  // Neighbouring kinds get different choices, so a piece taken from the wrong kind would show in
  // the picture compared below.
  for (int k = 0; k < 9; ++k) p.headMorphInfo.pieceChoices[k] = k % 2;
  p.headMorphInfo.pieceChoices[5] = 7;
  p.headMorphInfo.extraChoices[0] = 2;
  p.headMorphInfo.extraChoices[1] = 3;
  fe->Build(&object_, &p);
  ASSERT_NE(fe->FaceBuffer(), nullptr);
  EXPECT_EQ(page_->image, fe->FaceBuffer());
  EXPECT_EQ(fe->SavedImage(), own_);
  facegen::FaceChoice f;
  f.skin = 3;
  f.shade = 12;
  for (int k = 0; k < 9; ++k) f.choices[k] = p.headMorphInfo.pieceChoices[k];
  f.facialHairColour = 2;
  f.browsColour = 3;
  // The kit's own composer gives the reference from the same choices, without going through the
  // archive or the builder.
  const facegen::Picture expected = facegen::ComposeFace(kit_, f);
  int worst = 0;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      const uint32_t a = SHAPE_getpixel(fe->FaceBuffer(), x, y, 0), b = expected.pixels[static_cast<size_t>(y * expected.width + x)];
      // Shifts 0, 8 and 16 compare the three low bytes of a pixel; the top byte is not checked.
      for (int s = 0; s < 24; s += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255)));
    }
  EXPECT_LE(worst, 2);

  fe->RestoreTexture();
  EXPECT_EQ(page_->image, own_);
  fe->ApplyTexture();
  EXPECT_EQ(page_->image, fe->FaceBuffer());
  // Built again (same size buffer): the page's own image stays saved.
  fe->Build(&object_, &p);
  // The page was showing the built face when this build began, so saving the page's current image
  // again would have lost own_.
  EXPECT_EQ(fe->SavedImage(), own_);
  // Choices past the table are left out, told once.
  SGR_clearLog();
  // A style has colours 0 to 3, so 6 has no slot. Two builds with it must leave one log line, not
  // two.
  p.headMorphInfo.extraChoices[1] = 6;
  fe->Build(&object_, &p);
  fe->Build(&object_, &p);
  EXPECT_EQ(SGR_getLogLineCount(), 1);
  // Destroyed: the page has its own image back.
  GameFaceTexFE::Destroy();
  EXPECT_EQ(page_->image, own_);
  EXPECT_EQ(GameFaceTexFE::Inst(), nullptr);
}

}  // namespace
