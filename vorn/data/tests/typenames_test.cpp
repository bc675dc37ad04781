// The static registrations: the fixed names are static entries made before
// main, the getters give the pooled handles and the plug-in records are
// filled.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "anim/vornanim/eval/library.h"
#include "platform/memory.h"
#include "vorn/data/evalplugin.h"
#include "vorn/data/typenames.h"

namespace {

using VORN::String;

// The null test comes first, so the text of a null handle is never asked for its owner.
bool InStatics(const String& s) { return !s.IsNull() && MEM_addressowner(s.Text()) == MEMOWNER_CLIBRARY; }

// Interning the same text again must land on the entry the getter hands out; the rows pair each
// getter with the exact spelling it stands for.
TEST(VornTypeNames, GettersGiveThePooledStaticEntries) {
  struct Row {
    const String& (*getter)();
    const char* text;
  };
  const Row rows[] = {
      {VORN::TypeNameMissing, "Missing typename function"},
      {VORN::TypeNameBool, "bool"},
      {VORN::TypeNameFloat, "float"},
      {VORN::TypeNameUnsignedShort, "unsigned short"},
      {VORN::TypeNameResultCodeHandlingMethod, "ResultCodeHandlingMethod"},
      {VORN::TypeNameARGB, "NuvelShape::ARGB"},
      {VORN::TypeNameFont, "NuvelFont::Font"},
      {VORN::TypeNameMatrix44, "KV::Math::Matrix44"},
      {VORN::TypeNameVector4, "KV::Math::Vector4"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // Held in a local so that our own reference is alive while the count is read below.
    const String interned(r.text);
    EXPECT_EQ(interned, r.getter());
    EXPECT_TRUE(InStatics(interned));
    // The registration's reference and the static entry's own, and ours.
    EXPECT_GE(interned.RefCount(), 3);
  }
  EXPECT_EQ(String("ptr"), VORN::DataKindName(VORN::DataKind::kPtr));
  EXPECT_STREQ(VORN::DataKindName(VORN::DataKind::kF64).Text(), "f64");
}

// That nothing was allocated is shown by where the strings lie: each name and type text must be in
// static memory.
TEST(VornTypeNames, PluginRecordsAreFilledWithoutAllocating) {
  struct Row {
    const char* name;
    int attributes;
    const char* firstType;
    const char* lastName;
    bool initialises;
  };
  // Rows are matched to records by index, so their order must be that of the record table.
  // firstType is the type of attribute 0 and lastName the name of the last one: for BonePosEval_0,
  // with 8 attributes, "mirror" is attribute 7.
  const Row rows[VornAnim::kStaticEvalPlugins] = {
      {"VornAnim::RootFacingEval_0", 4, "float", "rootFacing", false},
      {"VornAnim::RootPosEval_0", 4, "float", "rootPosition", false},
      {"VornAnim::BlendAnimsEval_0", 5, "unsigned short", "boneMask", false},
      {"VornAnim::IkEval_0", 4, "KV::Math::Vector4", "pose", false},
      {"VornAnim::UserAttributeEval_0", 2, "VornAnim::UserObject_0", "animation", false},
      {"VornAnim::MorphDeltaAnimEval_0", 3, "float", "animation", true},
      {"VornAnim::UserDeltaAnimEval_0", 3, "float", "animation", true},
      {"VornAnim::EventBitPackAnimEval_0", 5, "float", "eventMask", true},
      {"VornAnim::SkelDeltaAnimEval_0", 5, "float", "boneMask", true},
      {"VornAnim::BonePosEval_0", 8, "VornAnim::Skeleton_0", "mirror", true},
      {"VornAnim::BlendPosesEval_0", 5, "unsigned short", "boneMask", false},
      {"VornAnim::RawAnimEval_0", 5, "float", "boneMask", true},
      {"VornAnim::SkelMatricesEval_0", 4, "KV::Math::Matrix44", "boneMask", false},
      {"VornAnim::PoseToMatricesEval_0", 5, "VornAnim::Pose_0", "boneMask", false},
  };
  const VornAnim::EvalPlugin* records = VornAnim::StaticEvalPlugins();
  for (int i = 0; i < VornAnim::kStaticEvalPlugins; ++i) {
    const VornAnim::EvalPlugin& r = records[i];
    SCOPED_TRACE(rows[i].name);
    EXPECT_TRUE(String::Equals(r.name, rows[i].name));
    EXPECT_TRUE(InStatics(r.name));
    // An ASSERT, since the lines below index the attributes by this count; a mismatch ends the
    // test before they run.
    ASSERT_EQ(r.attributeCount, rows[i].attributes);
    EXPECT_TRUE(String::Equals(r.attributes[0].type, rows[i].firstType));
    EXPECT_TRUE(String::Equals(r.attributes[r.attributeCount - 1].name, rows[i].lastName));
    for (int a = 0; a < r.attributeCount; ++a) EXPECT_TRUE(InStatics(r.attributes[a].type) && InStatics(r.attributes[a].name));
    // A record with nothing to set up points to a do-nothing function, not to null, so the flag is
    // compared with that function's address.
    EXPECT_EQ(r.init != &VornAnim::EvalInitNothing, rows[i].initialises);
    EXPECT_EQ(r.release, &VornAnim::EvalReleaseNothing);
    // The rows name no evaluator, so here it need only be set; particular ones are compared after
    // the loop.
    EXPECT_NE(r.evaluate, nullptr);
  }
  // The built evaluators are the records' own functions.
  EXPECT_EQ(records[2].evaluate, &VornAnim::BlendAnimsEvaluate);
  // The indexes are positions in the rows above: 9 is BonePosEval_0, 10 BlendPosesEval_0, 12
  // SkelMatricesEval_0 and 13 PoseToMatricesEval_0.
  EXPECT_EQ(records[9].init, &VornAnim::BonePosInit);
  EXPECT_EQ(records[9].evaluate, &VornAnim::BonePositionsEvaluate);
  EXPECT_EQ(records[10].evaluate, &VornAnim::BlendPosesEvaluate);
  EXPECT_EQ(records[12].evaluate, &VornAnim::SkelMatricesEvaluate);
  EXPECT_EQ(records[13].evaluate, &VornAnim::PoseToMatricesEvaluate);
  // Names shared between tables are one entry.
  EXPECT_EQ(records[0].attributes[0].type, VORN::TypeNameFloat());
  EXPECT_EQ(records[0].attributes[0].name, records[1].attributes[0].name);
  // About 0.0055 degrees a step, so 65535 steps make one full turn.
  EXPECT_FLOAT_EQ(VornAnim::RootEvalDegreesPerStep(), 360.0f / 65535.0f);
}

}  // namespace
