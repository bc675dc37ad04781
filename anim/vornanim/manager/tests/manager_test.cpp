// The animation manager over the match figure's skeleton block: starting
// and stopping the library, the graph glue, the evaluator pairs, evaluating
// body, face and hands into a pose record, the default animations and the
// corner flag's matrices.
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/manager/kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <vector>

#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/enc/skeleton.h"
#include "anim/vornanim/eval/bonemath.h"
#include "anim/vornanim/eval/library.h"
#include "anim/vornanim/pose/pose_list.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "anim/vornanim/tests/anim_world.h"
#include "os/testing/treedirs.h"
#include "platform/filedevice.h"
#include "platform/memory.h"
#include "vorn/data/dataobjects.h"
#include "vorn/data/ebofile.h"

namespace {

using namespace Animation;

std::string SourceText(const char* path) {
  const char* dir = ostest::SourceDirText();
  if (!dir) return "";
  std::ifstream in(std::string(dir) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A 14-bone flag: a pole of segments, the top ones free to sway.
std::string FlagText() {
  std::string t = "run 14 rotation translation\nbone f0 - 0 0 0\n";
  for (int i = 1; i < 14; ++i) t += "bone f" + std::to_string(i) + " f" + std::to_string(i - 1) + " 0 10 0\n";
  return t;
}

// Pose vector v as the float index the clip texts use.
constexpr uint16_t Dof(int v) { return static_cast<uint16_t>(4 * v); }

// A turn about z, or about x.
void Turn(float turns, float* q, bool aboutX = false) {
  q[0] = aboutX ? std::sin(turns * 3.14159265f) : 0;
  q[1] = 0;
  q[2] = aboutX ? 0 : std::sin(turns * 3.14159265f);
  q[3] = std::cos(turns * 3.14159265f);
}

class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    figure_ = SourceText("tools/data_be/skeleton/skl.txt");
    if (figure_.empty()) GTEST_SKIP() << ostest::WhyNoTree(ostest::SourceDir(), "source", "tools/data_be/skeleton/skl.txt");
    ASSERT_EQ(manager_.StartLibraryWithText(VornAnim::ChannelDeclarations()), 1);
  }
  void TearDown() override {
    manager_.ShutdownGraph();
    for (uint8_t* b : blocks_) MEM_free(b);
  }
  // A block written for the manager's type database, registered.
  uint8_t* Add(const std::vector<uint8_t>& bytes, int expected = 1) {
    auto* b = static_cast<uint8_t*>(MEM_allocaligned("manager test", bytes.size(), 128, 0, 0));
    std::memcpy(b, bytes.data(), bytes.size());
    blocks_.push_back(b);
    EXPECT_EQ(manager_.AddDataBlock(b, static_cast<uint32_t>(bytes.size())), expected);
    return b;
  }
  uint8_t* AddSkeleton(const std::string& text, const char* name = "Skeleton") {
    VornAnim::SkeletonIn s;
    EXPECT_EQ(VornAnim::ParseSkeleton(text, &s), "");
    std::vector<uint8_t> bytes;
    EXPECT_EQ(VornAnim::WriteSkeletonBlock(s, VORN::GetTypeDatabase(), &bytes, name), "");
    return Add(bytes);
  }
  // One block of clips (encoded and their animations kept alive here).
  uint8_t* AddClips(std::vector<VornAnim::ClipIn> clips, int expected = 1) {
    std::vector<VornAnim::AnimationOut> outs;
    for (const VornAnim::ClipIn& in : clips) {
      encoded_.emplace_back();
      VornAnim::EncodeOptions options;
      options.rotationError = 1e-5f;  // exact enough to compare matrices
      EXPECT_EQ(VornAnim::EncodeClip(in, options, &encoded_.back()), "");
      animations_.emplace_back();
      VornAnim::BuildClipAnimations(encoded_.back(), &animations_.back());
      VornAnim::AnimationOut o;
      o.clip = &encoded_.back();
      o.animations = &animations_.back();
      outs.push_back(o);
    }
    std::vector<uint8_t> bytes;
    EXPECT_EQ(VornAnim::WriteAnimationBlock(outs, VORN::GetTypeDatabase(), &bytes), "");
    return Add(bytes, expected);
  }
  // A clip holding the rotation q at vector v for all its frames.
  static VornAnim::ClipIn Holding(const char* name, std::vector<std::pair<int, float>> turns, int frames = 8,
                                  bool aboutX = false) {
    VornAnim::ClipIn in;
    in.name = name;
    in.lastFrame = frames;
    for (const auto& [v, t] : turns) {
      VornAnim::RotationCurve r;
      r.dof = Dof(v);
      for (int f = 0; f <= frames; ++f) {
        std::array<float, 4> q;
        Turn(t * f / frames, q.data(), aboutX);
        r.values.push_back(q);
      }
      in.rotations.push_back(r);
    }
    return in;
  }

  AnimationManager manager_;
  std::string figure_;
  std::vector<uint8_t*> blocks_;
  std::deque<VornAnim::EncodedClip> encoded_;
  std::deque<VornAnim::ClipAnimations> animations_;
};

TEST_F(Manager, GraphGlueStatuses) {
  VORN::NodeGraph* graph = manager_.Graph();
  ASSERT_NE(graph, nullptr);
  static float value = 1;
  static float other = 2;
  struct Case {
    const char* what;
    int (*create)(VORN::NodeGraph*, const char*, uint16_t, void*, VORN::Node**);
    const char* name;
    uint16_t count;
    int status;
  } cases[] = {
      {"float", CreateFloatNode, "f", 1, 1},          {"null name", CreateFloatNode, nullptr, 1, -294},
      {"bool", CreateBoolNode, "b", 1, 1},            {"mode", CreateTransformModeNode, "m", 1, 1},
      {"matrix", CreateMatrixNode, "x", 4, 1},        {"animation", CreateAnimationNode, "a", 1, 1},
      {"pose", CreatePoseNode, "p", 1, 1},            {"untyped", CreateUntypedNode, "u", 1, 1},
      {"skeleton", CreateSkeletonNode, "s", 1, 1},    {"evaluator, no count", CreateEvaluatorNode, "e", 0, 0},
      {"same name again", CreateFloatNode, "f", 1, -300},
  };
  for (const Case& c : cases) {
    VORN::Node* node = nullptr;
    EXPECT_EQ(c.create(graph, c.name, c.count, &value, &node), c.status) << c.what;
    EXPECT_EQ(node != nullptr, c.status == 1) << c.what;
  }
  // A value node hands a new value to every input that reads it.
  VORN::Node* f = nullptr;
  ASSERT_EQ(graph->Root()->FindNodeByName("f", VORN::AssetName(), &f), 1);
  VORN::NodeInput a, b;
  ASSERT_EQ(VORN::NodeInput::Connect(&a, f, graph->Root()), 1);
  ASSERT_EQ(VORN::NodeInput::Connect(&b, f, graph->Root()), 1);
  EXPECT_EQ(a.Data(), &value);
  const uint32_t changes = f->changes;
  EXPECT_EQ(SetNodeValue(f, &other), 1);
  EXPECT_EQ(a.Data(), &other);
  EXPECT_EQ(b.Data(), &other);
  EXPECT_EQ(SetNodeValue(f, &other), 1);
  EXPECT_EQ(f->changes, changes + 1) << "an unchanged value is no change";
  VORN::Node* alias = nullptr;
  ASSERT_EQ(graph->Root()->CreateAliasOf(f, "alias", VORN::AssetName(), &alias), 1);
  EXPECT_EQ(SetNodeValue(alias, &value), kStatusNodeBusy);
  VORN::NodeInput::Disconnect(&a, nullptr);
  VORN::NodeInput::Disconnect(&b, nullptr);
}

TEST_F(Manager, DataBlocksAndTheFigure) {
  EXPECT_NE(manager_.BuildFigure(nullptr), "");
  uint8_t* skeleton = AddSkeleton(figure_);
  ASSERT_EQ(manager_.BuildFigure(skeleton), "");
  EXPECT_EQ(manager_.FreePairs(), kEvaluatorPairs);
  // "/AnimNode": the figure's named values and a group an evaluator, each
  // with its evaluator and animation value; the pairs are those, in order.
  VORN::NodeGroup* anim = nullptr;
  ASSERT_EQ(manager_.Graph()->FindNode("/AnimNode", &anim), 1);
  for (const char* name : {"Pose", "Time", "Mirror", "ToMatricesNode", "MatricesObject", "Skeleton"}) {
    VORN::Node* node = nullptr;
    EXPECT_EQ(anim->FindNodeByName(name, VORN::AssetName(), &node), 1) << name;
  }
  EXPECT_EQ(anim->NodeCount(), 6);
  ASSERT_EQ(anim->ChildCount(), kEvaluatorPairs + 3);
  for (int i = 0; i < kEvaluatorPairs + 3; ++i) {
    VORN::NodeGroup* g = nullptr;
    ASSERT_EQ(anim->GetChild(i, &g), 1);
    const std::string want = i < kEvaluatorPairs ? "Eval" + std::to_string(i) + "\n"
                                                 : std::vector<std::string>{"secondaryevalf", "secondaryevalhl",
                                                                            "secondaryevalhr"}[i - kEvaluatorPairs];
    EXPECT_EQ(std::string(g->Name()), want);
    EXPECT_EQ(g->NodeCount(), 2) << want;
    VORN::Node* evaluator = nullptr;
    EXPECT_EQ(g->FindNodeByName("AnimEvaluator", VORN::AssetName(), &evaluator), 1) << want;
    if (i == 0) EXPECT_EQ(manager_.AcquireEvaluatorPair(nullptr)->evaluator, evaluator);
    if (i == 1) EXPECT_EQ(manager_.AcquireEvaluatorPair(nullptr)->evaluator, evaluator);
  }
  manager_.ShutdownGraph();
  EXPECT_EQ(manager_.Graph(), nullptr);
  ASSERT_EQ(manager_.StartLibraryWithText(VornAnim::ChannelDeclarations()), 1);
  for (uint8_t* b : blocks_) MEM_free(b);
  blocks_.clear();
  skeleton = AddSkeleton(figure_);
  ASSERT_EQ(manager_.BuildFigure(skeleton), "");
  // Four slots: the fifth block is refused, a removed one's slot is free
  // again and the others stay registered.
  uint8_t* clips = AddClips({Holding("a", {{6, 0.1f}})});
  AddClips({Holding("b", {{6, 0.1f}})});
  AddClips({Holding("c", {{6, 0.1f}})});
  AddClips({Holding("d", {{6, 0.1f}})}, 0);
  EXPECT_EQ(manager_.DataBlock(3), blocks_[3]);
  manager_.RemoveDataBlock(clips);
  EXPECT_FALSE(VORN::GetDataObjectManager()->IsRegistered(clips));
  EXPECT_TRUE(VORN::GetDataObjectManager()->IsRegistered(skeleton));
  EXPECT_EQ(manager_.FindAnimation("a").animation, nullptr);
  EXPECT_NE(manager_.FindAnimation("b").animation, nullptr);
  AddClips({Holding("e", {{6, 0.1f}})});
  EXPECT_EQ(manager_.DataBlock(1), blocks_.back());
  // Replacing a slot's block frees the old one (the test's list forgets it).
  std::vector<uint8_t> bytes;
  VornAnim::SkeletonIn s;
  ASSERT_EQ(VornAnim::ParseSkeleton(FlagText(), &s), "");
  ASSERT_EQ(VornAnim::WriteSkeletonBlock(s, VORN::GetTypeDatabase(), &bytes), "");
  auto* flag = static_cast<uint8_t*>(MEM_allocaligned("manager test", bytes.size(), 128, 0, 0));
  std::memcpy(flag, bytes.data(), bytes.size());
  blocks_.erase(std::find(blocks_.begin(), blocks_.end(), manager_.DataBlock(1)));
  EXPECT_EQ(manager_.ReplaceDataBlock(1, flag, static_cast<uint32_t>(bytes.size())), 1);
  blocks_.push_back(flag);
  EXPECT_EQ(manager_.FindAnimation("e").animation, nullptr);
  EXPECT_TRUE(VORN::GetDataObjectManager()->IsRegistered(flag));

  // Pairs: first free first, a released one comes back first, a second
  // release is ignored, and the 176th acquire finds none.
  std::vector<EvaluatorPair*> taken;
  for (int i = 0; i < kEvaluatorPairs; ++i) taken.push_back(manager_.AcquireEvaluatorPair(nullptr));
  EXPECT_EQ(manager_.AcquireEvaluatorPair(nullptr), nullptr);
  EXPECT_NE(taken[0], taken[1]);
  manager_.ReleaseEvaluatorPair(taken[7]);
  manager_.ReleaseEvaluatorPair(taken[7]);
  EXPECT_EQ(manager_.FreePairs(), 1);
  EXPECT_EQ(manager_.AcquireEvaluatorPair(nullptr), taken[7]);
}

// Body, face and hands evaluate into their bones only, with channels the
// animation lacks at rest, the root turned by the track and the heading.
TEST_F(Manager, EvaluatesEachPartIntoItsBones) {
  uint8_t* skeleton = AddSkeleton(figure_);
  ASSERT_EQ(manager_.BuildFigure(skeleton), "");
  VornAnim::ClipIn body = Holding("body", {{6, 0.2f}, {0, 0.1f}});  // head, root
  body.root.resize(9);
  for (auto& r : body.root) r.facing = 0.1;
  AddClips({body, Holding("face", {{27, 0.2f}}), Holding("hand", {{57, 0.2f}}, 8, true), Holding("other", {{20, 0.3f}})});
  const AnimationHandle b = manager_.FindAnimation("body");
  ASSERT_NE(b.animation, nullptr);
  ASSERT_NE(b.rootTrack, nullptr);
  EXPECT_EQ(manager_.FindAnimation("face").rootTrack, nullptr);

  PoseRecord rest, record;
  manager_.ResetBoneRecords(&rest);
  EXPECT_EQ(rest.bones[1].translation[1], 44);
  EXPECT_EQ(rest.bones[1].scale[0], 1);

  // Another animation first: its channels must not show in the next one.
  EvaluatorPair* otherPair = manager_.AcquireEvaluatorPair(manager_.FindAnimation("other").animation);
  record = rest;
  manager_.EvaluateBodyLeaf(otherPair, nullptr, 0, 0, 16, &record);
  EXPECT_GT(std::fabs(record.bones[19].rotation[2]), 0.1f);

  EvaluatorPair* pair = manager_.AcquireEvaluatorPair(b.animation);
  record = rest;
  // Controller time 8 is stored frame 4: half of the clip's turn.
  manager_.EvaluateBodyLeaf(pair, b.rootTrack, 0.2f, 0, 8, &record);
  float q[4];
  Turn(0.1f, q);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(record.bones[5].rotation[k], q[k], 2e-3f) << k;
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(record.bones[19].rotation[k], rest.bones[19].rotation[k], 1e-6f);
  // The root: its own half turn about z, then turned about y by
  // 0.1 + 0.2 = 0.3 turns.
  float root[4], yaw[4] = {0, std::sin(0.3f * 3.14159265f), 0, std::cos(0.3f * 3.14159265f)};
  Turn(0.05f, root);
  const float want[4] = {yaw[3] * root[0] + yaw[1] * root[2], yaw[3] * root[1] + yaw[1] * root[3],
                         yaw[3] * root[2] - yaw[1] * root[0], yaw[3] * root[3] - yaw[1] * root[1]};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(record.bones[0].rotation[k], want[k], 2e-3f) << k;
  // Face and hands untouched by the body.
  EXPECT_EQ(std::memcmp(&record.bones[26], &rest.bones[26], sizeof(BoneRecord) * 25), 0);

  // Face into 26..40; hand A into 41..45; the same hand animation for hand
  // B is mirrored into 46..50; the body bones stay.
  PoseRecord parts = record;
  manager_.EvaluateFace(manager_.FindAnimation("face").animation, 16, 0, &parts);
  manager_.EvaluateHandA(manager_.FindAnimation("hand").animation, 16, &parts);
  manager_.EvaluateHandB(manager_.FindAnimation("hand").animation, 16, &parts);
  float x[4];
  Turn(0.2f, q);
  Turn(0.2f, x, true);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(parts.bones[26].rotation[k], q[k], 2e-3f);
    EXPECT_NEAR(parts.bones[41].rotation[k], x[k], 2e-3f);
    EXPECT_NEAR(parts.bones[46].rotation[k], (k == 1 || k == 2) ? -x[k] : x[k], 2e-3f) << "mirrored";
  }
  EXPECT_EQ(std::memcmp(&parts.bones[0], &record.bones[0], sizeof(BoneRecord) * 26), 0);
  manager_.CopyRestFaceAndHands(&parts);
  EXPECT_EQ(std::memcmp(&parts.bones[26], &rest.bones[26], sizeof(BoneRecord) * 25), 0);
  manager_.ReleaseEvaluatorPair(pair);
  manager_.ReleaseEvaluatorPair(otherPair);
}

// The pose trees evaluate through the figure: a body leaf in a slot set
// gives what the manager's body evaluation gives, on a pose-list record
// that starts at rest; its pair goes back with the leaf.
TEST_F(Manager, PoseTreesEvaluateThroughTheFigure) {
  uint8_t* skeleton = AddSkeleton(figure_);
  ASSERT_EQ(manager_.BuildFigure(skeleton), "");
  ASSERT_NE(manager_.GetPoseList(), nullptr);
  VornAnim::ClipIn body = Holding("body", {{6, 0.2f}, {12, 0.1f}});
  body.root.resize(9);
  for (auto& r : body.root) r.facing = 0.1f;
  AddClips({body});
  const AnimationHandle h = manager_.FindAnimation("body");

  PoseRecord rest;
  manager_.ResetBoneRecords(&rest);
  PoseRecord* record = AllocPoseRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::memcmp(record, &rest, sizeof rest), 0) << "pose-list records start at rest";
  SlotSet* set = AllocSlotSet();
  PoseTree* leaf = CreateTreeLeaf(kPartBody, h);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(manager_.FreePairs(), kEvaluatorPairs - 1);
  PutTreeInSlot(set, kPartBody, leaf, 0.2f, 0, 6);
  ReleaseNodeTree(leaf);
  EvaluateSlots(set, record, true, 0.05f);

  PoseRecord direct = rest;
  EvaluatorPair* pair = manager_.AcquireEvaluatorPair(h.animation);
  manager_.EvaluateBodyLeaf(pair, h.rootTrack, 0.2f, 0, 6, &direct);
  manager_.ReleaseEvaluatorPair(pair);
  EXPECT_EQ(std::memcmp(record->bones, direct.bones, sizeof(BoneRecord) * kBodyBoneCount), 0);
  EXPECT_GT(std::fabs(record->bones[5].rotation[2]), 0.05f);
  FreeSlotSet(set);
  FreePoseRecord(record);
  EXPECT_EQ(manager_.FreePairs(), kEvaluatorPairs);
}

// The structure declares the graphs' node types at their elements' sizes:
// one that lacks a type, or sizes one otherwise, builds neither the figure
// nor the flag, and the message names the type.
TEST_F(Manager, TheGraphsNeedTheirNodeTypesDeclared) {
  const std::string full = VornAnim::ChannelDeclarations();
  // The shipped text with a declaration cut out.
  const auto without = [&full](const std::string& name) {
    std::string t = full;
    const size_t at = t.find("\n" + name + " {");
    if (at == std::string::npos) return std::string();
    t.erase(at + 1, t.find("}\n", at) + 1 - at);
    return t;
  };
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"no pose", without("VornAnim::Pose_0"), "the structure declares no VornAnim::Pose_0"},
      {"no flag matrices", without("Animation::FlagMatricesObject_0"),
       "the structure declares no Animation::FlagMatricesObject_0"},
      // The first declaration of a name wins.
      {"a short matrix", "KV::Math::Matrix44 {\n  f32 mRows[12];\n}\n" + full,
       "the structure declares KV::Math::Matrix44 of 48 bytes, not 64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.text.empty());
    manager_.ShutdownGraph();
    for (uint8_t* b : blocks_) MEM_free(b);
    blocks_.clear();
    ASSERT_EQ(manager_.StartLibraryWithText(c.text.c_str()), 1);
    EXPECT_EQ(manager_.BuildFigure(AddSkeleton(figure_)), c.message);
    EXPECT_FALSE(manager_.HasFigure());
    EXPECT_EQ(manager_.BuildFlag(AddSkeleton(FlagText(), "FlagSkeleton")), c.message);
    EXPECT_FALSE(manager_.HasFlag());
  }
}

// The structure text is read through the file layer; a missing file starts
// nothing. The renderers' buffers are made once.
TEST(ManagerGlobal, StartsFromTheStructureFileAndMakesTheBuffersOnce) {
  const char* dir = ostest::SourceDirText();
  if (!dir) GTEST_SKIP() << ostest::WhyNoTree(ostest::SourceDir(), "source", "tools/data_be/skeleton/skl.txt");
  ASSERT_TRUE(FILESYS_init(0, 0, 0));
  AnimationManager m;
  EXPECT_EQ(m.StartLibrary("no/such/anmstruc.txt"), 0);
  EXPECT_FALSE(m.Started());
  EXPECT_EQ(VORN::GetDataObjectManager(), nullptr);
  EXPECT_EQ(m.StartLibrary((std::string(dir) + "/tools/data_be/dress0/anmstruc.txt").c_str()), 1);
  EXPECT_TRUE(m.Started());
  EXPECT_NE(VORN::GetTypeDatabase()->FindType("VornAnim::ObjectInfo_0"), nullptr);
  m.ShutdownGraph();
  FILESYS_shutdown();
  EXPECT_EQ(VORN::GetDataObjectManager(), nullptr);

  InitPoseBuffers();
  void* pose = GetPoseBuffer();
  void* skin = GetSkinBuffer();
  ASSERT_NE(pose, nullptr);
  ASSERT_NE(skin, nullptr);
  EXPECT_GE(MEM_blocksize(pose), kPoseBufferBytes);
  EXPECT_GE(MEM_blocksize(skin), kSkinBufferBytes);
  InitPoseBuffers();
  EXPECT_EQ(GetPoseBuffer(), pose);
  FreePoseBuffers();
  EXPECT_EQ(GetPoseBuffer(), nullptr);
}

// The process-wide manager: made once, its default animations by name
// (the body's with its root-motion track, the face's and hands' without).
TEST(ManagerGlobal, DefaultAnimationsAreFoundByName) {
  ASSERT_EQ(CreateAnimationManager(), CreateAnimationManager());
  AnimationManager* m = GetAnimationManager();
  ASSERT_EQ(m->StartLibraryWithText(VornAnim::ChannelDeclarations()), 1);
  float weight = 0;
  EXPECT_EQ(GetDefaultAnimation(1, &weight).animation, nullptr);
  EXPECT_EQ(weight, 1.0f);
  std::vector<VornAnim::EncodedClip> encoded(3);
  std::vector<VornAnim::ClipAnimations> animations(3);
  std::vector<VornAnim::AnimationOut> outs(3);
  const char* names[3] = {"AAAAAA", "FACEDFLT", "HANDFTL"};
  for (int i = 0; i < 3; ++i) {
    VornAnim::ClipIn in;
    in.name = names[i];
    in.lastFrame = 1;
    in.root.resize(2);
    ASSERT_EQ(VornAnim::EncodeClip(in, VornAnim::EncodeOptions(), &encoded[i]), "");
    VornAnim::BuildClipAnimations(encoded[i], &animations[i]);
    outs[i].clip = &encoded[i];
    outs[i].animations = &animations[i];
  }
  std::vector<uint8_t> bytes;
  ASSERT_EQ(VornAnim::WriteAnimationBlock(outs, VORN::GetTypeDatabase(), &bytes), "");
  auto* block = static_cast<uint8_t*>(MEM_allocaligned("manager test", bytes.size(), 128, 0, 0));
  std::memcpy(block, bytes.data(), bytes.size());
  ASSERT_EQ(m->AddDataBlock(block, static_cast<uint32_t>(bytes.size())), 1);
  const AnimationHandle body = GetDefaultAnimation(1, &weight);
  EXPECT_EQ(body.animation, FindAnimation("AAAAAA").animation);
  EXPECT_NE(body.animation, nullptr);
  EXPECT_NE(body.rootTrack, nullptr);
  for (int part : {2, 4, 8}) {
    const AnimationHandle h = GetDefaultAnimation(part, &weight);
    EXPECT_EQ(h.animation, FindAnimation(part == 2 ? "FACEDFLT" : "HANDFTL").animation) << part;
    EXPECT_NE(h.animation, nullptr);
    EXPECT_EQ(h.rootTrack, nullptr);
  }
  DestroyManager();
  EXPECT_EQ(GetAnimationManager(), nullptr);
  MEM_free(block);
}

TEST_F(Manager, TheFlagWavesOverItsFrames) {
  float m[16 * kFlagBones];
  manager_.ComputeFlagMatrices(3, m);
  float identity[16];
  VornAnim::SetIdentity(identity);
  for (int i = 0; i < kFlagBones; ++i) EXPECT_EQ(std::memcmp(&m[16 * i], identity, 64), 0) << "no flag: identities";

  // A figure's skeleton under the usual names is no flag.
  EXPECT_NE(manager_.BuildFlag(AddSkeleton(FlagText()), nullptr), "");
  uint8_t* flag = AddSkeleton(FlagText(), "FlagSkeleton");
  std::vector<std::pair<int, float>> sway;
  for (int v = 8; v < 14; ++v) sway.push_back({v, 0.05f});
  AddClips({Holding("wave", sway, kFlagFrames - 1)});
  ASSERT_EQ(manager_.BuildFlag(flag, manager_.FindAnimation("wave").animation), "");
  EXPECT_EQ(AnimationManager::FlagFrameCount(), 101);
  // Frame 0 is the rest pose: every skinning matrix the identity (the
  // swaying bones' turns within the clip's key quantisation, 1/4096 a
  // component, summed down the chain); the frame is not halved (frame 100
  // is the clip's end).
  manager_.ComputeFlagMatrices(0, m);
  for (int i = 0; i < kFlagBones; ++i)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[16 * i + 4 * r + c], identity[4 * r + c], i < 8 ? 1e-6f : 5e-3f) << i;
  manager_.ComputeFlagMatrices(100, m);
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[16 * i + k], identity[k], 1e-4f) << "the pole stands " << i;
  float q[4], rows[16];
  Turn(0.05f, q);
  VornAnim::RotationRows(q, rows);
  EXPECT_NEAR(m[16 * 8 + 1], rows[4], 1e-3f) << "transposed: the first turned bone's y axis in column 0";
}

// Named objects: a prefix is tried alone; a missing name falls back on
// "AAAAAA" or, holding ".root", on "AAAAAA.root"; hands and faces have no
// root-motion track.
TEST_F(Manager, LooksUpNamedObjectsWithTheFallback) {
  EXPECT_EQ(manager_.FindDataObject(nullptr, "NOPE"), nullptr) << "no blocks, no fallback";
  // Each clip with a root track.
  std::vector<VornAnim::ClipIn> clips = {Holding("AAAAAA", {{6, 0}}), Holding("WALK", {{6, 0.1f}}),
                                         Holding("HANDGRIP", {{57, 0.1f}}), Holding("FACEDFLT", {{27, 0.1f}})};
  for (VornAnim::ClipIn& c : clips) c.root.assign(static_cast<size_t>(c.lastFrame) + 1, VornAnim::RootSample());
  AddClips(clips);
  const AnimationHandle aaaaaa = manager_.FindAnimation("AAAAAA"), walk = manager_.FindAnimation("WALK");
  ASSERT_NE(aaaaaa.animation, nullptr);
  ASSERT_NE(aaaaaa.rootTrack, nullptr);
  const struct {
    const char* prefix;
    const char* name;
    const void* expected;
  } cases[] = {{nullptr, "WALK", walk.animation},         {nullptr, "WALK.root", walk.rootTrack},
               {nullptr, "NOPE", aaaaaa.animation},       {nullptr, "NOPE.root", aaaaaa.rootTrack},
               {"WALK", "root", walk.rootTrack},          {"NOPE", "root", nullptr},
               {"WALK", "nothing", nullptr}};
  for (const auto& c : cases)
    EXPECT_EQ(manager_.FindDataObject(c.prefix, c.name), c.expected) << (c.prefix ? c.prefix : "-") << " " << c.name;

  EXPECT_EQ(manager_.FindAnimationPair("WALK").rootTrack, walk.rootTrack);
  const AnimationHandle nope = manager_.FindAnimationPair("NOPE");
  EXPECT_EQ(nope.animation, aaaaaa.animation);
  EXPECT_EQ(nope.rootTrack, aaaaaa.rootTrack);
  for (const char* part : {"HANDGRIP", "FACEDFLT"}) {
    const AnimationHandle h = manager_.FindAnimationPair(part);
    EXPECT_EQ(h.animation, manager_.FindAnimation(part).animation) << part;
    EXPECT_EQ(h.rootTrack, nullptr) << part;
  }
}

// The flag's nodes sit under "/Flag/flageval"; a flag block without "Flag"
// plays the fallback; a second build replaces the first, and the shipped
// flag waves and loops.
TEST_F(Manager, TheFlagGraphHasItsNodesAndFallsBack) {
  uint8_t* flag = AddSkeleton(FlagText(), "FlagSkeleton");
  std::vector<std::pair<int, float>> sway;
  for (int v = 8; v < 14; ++v) sway.push_back({v, 0.05f});
  AddClips({Holding("AAAAAA", sway, kFlagFrames - 1)});
  ASSERT_EQ(manager_.BuildFlag(flag), "");
  ASSERT_EQ(manager_.BuildFlag(flag), "") << "built again over the first";
  VORN::NodeGroup* group = nullptr;
  ASSERT_EQ(manager_.Graph()->FindNode("/Flag/flageval", &group), 1);
  for (const char* name : {"FlagPose", "FlagTime", "Flag", "FlagSkeleton", "FlagMatricesObject", "ToMatricesNode",
                           "FlagAnimEvaluator"}) {
    VORN::Node* node = nullptr;
    EXPECT_EQ(group->FindNodeByName(name, VORN::AssetName(), &node), 1) << name;
    if (std::string(name) == "Flag" && node) EXPECT_EQ(node->Data(), manager_.FindAnimation("AAAAAA").animation);
  }
  float m[16 * kFlagBones];
  manager_.ComputeFlagMatrices(50, m);
  EXPECT_GT(std::fabs(m[16 * 13 + 1]), 1e-3f) << "the fallback sways the top";

  // The shipped flag block.
  const char* binary = ostest::BinaryDirText();
  if (!binary) GTEST_SKIP() << "the shipped flag block: " << ostest::WhyNoTree({}, "build");
  std::ifstream in(std::string(binary) + "/data/cmn/be/flag.ebo", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(bytes.empty());
  manager_.RemoveDataBlock(flag);
  uint8_t* shipped = Add(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_EQ(manager_.BuildFlag(shipped), "");
  EXPECT_NE(manager_.FindDataObject(nullptr, "Flag"), manager_.FindDataObject(nullptr, "AAAAAA"));
  float first[16 * kFlagBones], last[16 * kFlagBones];
  manager_.ComputeFlagMatrices(0, first);
  manager_.ComputeFlagMatrices(kFlagFrames, last);
  manager_.ComputeFlagMatrices(50, m);
  float moved = 0;
  for (int k = 0; k < 16 * kFlagBones; ++k) {
    EXPECT_NEAR(first[k], last[k], 2e-3f) << "the loop closes at " << k;
    moved = std::max(moved, std::fabs(m[k] - first[k]));
  }
  EXPECT_GT(moved, 0.05f) << "the cloth moves";
}

}  // namespace

namespace {

// The shipped kit registers in slots 1 to 3 and gives the figure; a clip
// block without a fall-back clip, or one that does not register, is named
// and leaves nothing registered.
TEST_F(Manager, TheKitRegistersOrNamesWhatItLacks) {
  const char* binary = ostest::BinaryDirText();
  if (!binary) GTEST_SKIP() << ostest::WhyNoTree({}, "build");
  uint8_t* kit[kKitBlocks];
  uint32_t sizes[kKitBlocks];
  for (int i = 0; i < kKitBlocks; ++i) {
    std::ifstream in(std::string(binary) + "/tools/data_be/dress0/" + kKitBlockNames[i], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.empty()) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "tools/data_be/dress0");
    kit[i] = static_cast<uint8_t*>(MEM_allocaligned("manager test", bytes.size(), 128, 0, 0));
    std::memcpy(kit[i], bytes.data(), bytes.size());
    sizes[i] = static_cast<uint32_t>(bytes.size());
    blocks_.push_back(kit[i]);
  }
  void* const blocks[kKitBlocks] = {kit[0], kit[1], kit[2]};
  ASSERT_EQ(AddKit(&manager_, blocks, sizes), "");
  EXPECT_TRUE(manager_.HasFigure());
  for (int i = 0; i < kKitBlocks; ++i) EXPECT_EQ(manager_.DataBlock(i), kit[i]);
  EXPECT_NE(manager_.FindAnimationPair("KICK_SHOT").rootTrack, nullptr);
  manager_.ShutdownGraph();

  // Clips without "HANDFTL".
  ASSERT_EQ(manager_.StartLibraryWithText(VornAnim::ChannelDeclarations()), 1);
  VornAnim::ClipIn root = Holding("AAAAAA", {{6, 0.1f}});
  root.root.assign(9, VornAnim::RootSample());
  std::vector<VornAnim::AnimationOut> outs;
  std::deque<VornAnim::EncodedClip> encoded;
  std::deque<VornAnim::ClipAnimations> animations;
  for (const VornAnim::ClipIn& in : {root, Holding("FACEDFLT", {{30, 0.1f}})}) {
    encoded.emplace_back();
    ASSERT_EQ(VornAnim::EncodeClip(in, VornAnim::EncodeOptions(), &encoded.back()), "");
    animations.emplace_back();
    VornAnim::BuildClipAnimations(encoded.back(), &animations.back());
    VornAnim::AnimationOut o;
    o.clip = &encoded.back();
    o.animations = &animations.back();
    outs.push_back(o);
  }
  std::vector<uint8_t> bytes;
  ASSERT_EQ(VornAnim::WriteAnimationBlock(outs, VORN::GetTypeDatabase(), &bytes), "");
  auto* lacking = static_cast<uint8_t*>(MEM_allocaligned("manager test", bytes.size(), 128, 0, 0));
  std::memcpy(lacking, bytes.data(), bytes.size());
  blocks_.push_back(lacking);
  void* const short1[kKitBlocks] = {lacking, kit[1], kit[2]};
  const uint32_t shortSizes[kKitBlocks] = {static_cast<uint32_t>(bytes.size()), sizes[1], sizes[2]};
  EXPECT_EQ(AddKit(&manager_, short1, shortSizes), "no HANDFTL in the kit");
  EXPECT_FALSE(manager_.HasFigure());
  for (int i = 0; i < kDataBlockSlots; ++i) EXPECT_EQ(manager_.DataBlock(i), nullptr) << i;

  // A clip block that is no block.
  auto* junk = static_cast<uint8_t*>(MEM_allocaligned("manager test", 256, 128, 0, 0));
  std::memset(junk, 0x5A, 256);
  blocks_.push_back(junk);
  void* const bad[kKitBlocks] = {junk, kit[1], kit[2]};
  const uint32_t badSizes[kKitBlocks] = {256, sizes[1], sizes[2]};
  EXPECT_EQ(AddKit(&manager_, bad, badSizes).rfind("ai.ebo does not register", 0), 0u);
  EXPECT_EQ(manager_.DataBlock(1), nullptr);
}

}  // namespace
