// The match's game-face records: made once a match with every face to
// build, marked again when a look changes, given back at the leave.
#include <gtest/gtest.h>

#include "platform/memory.h"
#include "render/face/gameface.h"

namespace {

TEST(GameFaceSet, MadeOnceDirtyMarkedByFigureAndGivenBack) {
  // Without a set every call is harmless.
  GAMEFACE_markDirty(3);
  GAMEFACE_freeImages();
  GAMEFACE_destroySet();
  EXPECT_EQ(GAMEFACE_getSet(), nullptr);

  GAMEFACE_createSet();
  GameFaceRecord* set = GAMEFACE_getSet();
  ASSERT_NE(set, nullptr);
  for (int i = 0; i < GAMEFACE_FIGURES; ++i) EXPECT_EQ(set[i].dirty, 1) << i;
  // A second world-view set-up keeps the set and what it holds.
  set[7].dirty = 0;
  GAMEFACE_createSet();
  EXPECT_EQ(GAMEFACE_getSet(), set);
  EXPECT_EQ(set[7].dirty, 0);

  for (GameFaceRecord* r = set; r != set + GAMEFACE_FIGURES; ++r) r->dirty = 0;
  for (int figure : {-1, 0, 24, 25}) GAMEFACE_markDirty(figure);
  EXPECT_EQ(set[0].dirty, 1);
  EXPECT_EQ(set[24].dirty, 1);
  for (int i = 1; i < 24; ++i) EXPECT_EQ(set[i].dirty, 0) << i;

  // The leave frees a built face's image with the set.
  set[5].faceImage = static_cast<NuvelShape::Shape*>(MEM_alloc("test face", 64, 0));
  ASSERT_NE(set[5].faceImage, nullptr);
  GAMEFACE_freeImages();
  EXPECT_EQ(set[5].faceImage, nullptr);
  set[5].faceImage = static_cast<NuvelShape::Shape*>(MEM_alloc("test face", 64, 0));
  GAMEFACE_destroySet();
  EXPECT_EQ(GAMEFACE_getSet(), nullptr);
}

}  // namespace
