/*
 * Damages one field at a time in a four-bone skeleton or pose layout, or builds an ill-fitting
 * blend mask, and expects the record checks to object. The checks answer with a message or with
 * null, and null means the record was accepted. The skeleton and layout cases each start from a
 * new fixture, so faults do not add up, while the mask cases build a new mask against one intact
 * layout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "anim/vornanim/eval/records.h"
#include "anim/vornanim/tests/four_bones.h"

namespace {

using namespace VornAnim;
using animtest::FourBones;

TEST(RecordChecks, TheFixturePassesAndEachFaultIsNamed) {
  {
    FourBones f;
    EXPECT_EQ(CheckSkeleton(f.skeleton.Record()), nullptr);
    EXPECT_EQ(CheckPoseLayout(f.layout.Record(), 4), nullptr);
    // Inverse binds are optional: a skeleton built without them must still pass and must report
    // that it has none.
    FourBones bare(false);
    EXPECT_EQ(CheckSkeleton(bare.skeleton.Record()), nullptr);
    EXPECT_FALSE(bare.Skel().HasInverseBinds());
  }
  // The parent table starts at byte 64 + 256 = 320 with two bytes per bone, so offset 320 + 2
  // gives bone 1 the later bone 2 as parent, and 320 + 6 gives bone 3 itself.
  struct Case {
    const char* name;
    std::function<void(FourBones&)> spoil;
    bool skeleton;  // else the layout fails
    // Bone count handed to the layout check. One case spoils nothing and passes 3, so the intact
    // runs for four bones are one too many.
    uint32_t bones = 4;
  } cases[] = {
      {"parent after its bone", [](FourBones& f) { f.skeleton.U16(64 + 256 + 2, 2); }, true},
      {"parent is itself", [](FourBones& f) { f.skeleton.U16(64 + 256 + 6, 3); }, true},
      {"bone count past the binds", [](FourBones& f) { f.skeleton.U16(10, 40); }, true},
      {"parent table outside", [](FourBones& f) { f.skeleton.U32(12, animtest::Word(f.skeleton.P()) + 4000); }, true},
      {"runs miss a bone", [](FourBones& f) { f.layout.U16(FourBones::kRunsAt + 4, animtest::RunWord(0, 6, 4)); },
       false},
      {"runs cover more bones", [](FourBones&) {}, false, 3},
      {"run count past the block", [](FourBones& f) { f.layout.U16(4, 60000); }, false},
      {"animated index past the pose", [](FourBones& f) { f.Bone(2, 0x78, 4, 20, 12); }, false},
      {"constant index past the constants", [](FourBones& f) { f.Bone(3, 0x08, 0xFFFF, 16, 12); }, false},
      {"partly animated scale outside the constants", [](FourBones& f) { f.Bone(2, 0x79, 16, 4, 12); }, false},
      {"mirror entry off a vector", [](FourBones& f) { f.layout.U16(FourBones::kMirrorAt + 2, 5); }, false},
      {"mirror entry past the pose", [](FourBones& f) { f.layout.U16(FourBones::kMirrorAt + 2, 20); }, false},
      {"blend mask run past the pose",
       [](FourBones& f) { animtest::WriteMask(f.layout, FourBones::kMaskAt, {{{16, 2, 0}}}); }, false},
      {"mask runs past the block",
       [](FourBones& f) { f.layout.U16(FourBones::kMaskAt + 4, 30000); }, false},
      {"constants pointer outside", [](FourBones& f) { f.layout.U32(8, 16); }, false},
  };
  for (const Case& c : cases) {
    FourBones f;
    c.spoil(f);
    const char* why = c.skeleton ? CheckSkeleton(f.skeleton.Record()) : CheckPoseLayout(f.layout.Record(), c.bones);
    EXPECT_NE(why, nullptr) << c.name;
    // A spoiled layout must leave the skeleton acceptable, which shows that the fault lies in the
    // layout alone.
    if (!c.skeleton) {
      EXPECT_EQ(CheckSkeleton(f.skeleton.Record()), nullptr) << c.name;
    }
  }
}

TEST(RecordChecks, BoundMasksMustFitTheLayout) {
  FourBones f;
  struct Case {
    // The position in the outer list picks the mask block, and an empty list gives that block no
    // runs. A run begins with its start and count: in block 3, start 3 with count 2 would end at
    // 5, past the four bones.
    std::vector<std::vector<animtest::MaskRun>> blocks;
    bool usable;
  } cases[] = {
      {{{}, {}, {}, {{0, 4, 0}}, {{1, 2, 0}, {2, 1, 0}}}, true},
      {{{}, {}, {}, {{3, 2, 0}}}, false},           // combine past the bones
      {{{}, {}, {}, {}, {{3, 1, 0}}}, false},       // no descriptor 3
      {{{}, {}, {}, {}, {{1, 1, 2}}}, false},       // past its run's two bones
      {{{{4, 4, 0}}}, true},                        // rotations 1..4 lie in the pose
      {{{{6, 1, 0}}}, false},                       // off a vector
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    animtest::Bytes mask;
    mask.Grow(0, 64);
    animtest::WriteMask(mask, 0, cases[i].blocks);
    EXPECT_EQ(CheckMaskForLayout(mask.Record(), f.Layout()) == nullptr, cases[i].usable) << "case " << i;
  }
}

}  // namespace
