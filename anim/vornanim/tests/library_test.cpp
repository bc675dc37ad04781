#include "anim/vornanim/eval/library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "anim/vornanim/eval/bonemath.h"
#include "anim/vornanim/eval/templates.h"
#include "anim/vornanim/tests/four_bones.h"
#include "vorn/data/alloc.h"
#include "vorn/data/dataobjects.h"

namespace {

using namespace VornAnim;
using animtest::Word;

TEST(EvalLibrary, StartRegistersTheFourteenInOrderAndReplacesWithoutRebinding) {
  VORN::TypeDatabase db;
  ASSERT_EQ(db.AddBuiltInTypes(), 1);
  LibraryContext* c = GetLibraryContext();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(GetLibraryContext(), c);
  ASSERT_EQ(StartLibrary(c, {10}, &db), 1);
  ASSERT_EQ(c->registry->capacity, 42);
  ASSERT_EQ(c->registry->count, 14);
  EXPECT_TRUE(VORN::String::Equals(c->registry->table[0]->name, "VornAnim::PoseToMatricesEval_0"));
  EXPECT_TRUE(VORN::String::Equals(c->registry->table[11]->name, "VornAnim::BlendAnimsEval_0"));
  EXPECT_TRUE(VORN::String::Equals(c->registry->table[13]->name, "VornAnim::RootFacingEval_0"));
  const EvalPlugin* blend = FindPlugin(c, "VornAnim::BlendPosesEval_0");
  ASSERT_NE(blend, nullptr);
  EXPECT_EQ(FindPlugin(c, "VornAnim::NoSuchEval_0"), nullptr);

  uint32_t value = 0;
  ASSERT_EQ(db.LookUp(VORN::String("VornAnim::EvalPlugin_0"), VORN::AssetName("VornAnim::BlendPosesEval_0"), &value), 1);
  EXPECT_EQ(value, Word(blend));
  ASSERT_EQ(db.LookUp(VORN::String("ptr"), VORN::AssetName("VornAnim::BlendPosesEval_0_Evaluate"), &value), 1);
  EXPECT_EQ(value, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(blend->evaluate)));
  ASSERT_EQ(db.LookUp(VORN::String("ptr"), VORN::AssetName("VornAnim::Evaluator::GetExternalVariable"), &value), 1);

  // A known name replaces its slot; its names keep the first descriptor.
  static EvalPlugin replacement;
  replacement.name = VORN::String("VornAnim::BlendPosesEval_0");
  ASSERT_EQ(RegisterPlugin(c, &replacement, &db), 1);
  EXPECT_EQ(c->registry->count, 14);
  EXPECT_EQ(FindPlugin(c, "VornAnim::BlendPosesEval_0"), &replacement);
  ASSERT_EQ(db.LookUp(VORN::String("VornAnim::EvalPlugin_0"), VORN::AssetName("VornAnim::BlendPosesEval_0"), &value), 1);
  EXPECT_EQ(value, Word(blend));

  // New names fill the 42 slots; the 43rd is refused.
  static EvalPlugin extra[29];
  for (int i = 0; i < 29; ++i) {
    extra[i].name = VORN::String(("Test::Extra" + std::to_string(i)).c_str());
    EXPECT_EQ(RegisterPlugin(c, &extra[i], &db), i < 28 ? 1 : kStatusRegistryFull) << i;
  }
  EXPECT_EQ(c->registry->count, 42);
  EXPECT_EQ(FindPlugin(c, "Test::Extra28"), nullptr);

  ShutdownLibrary(c);
  ASSERT_NE(GetLibraryContext(), nullptr);  // a fresh, empty one
  EXPECT_EQ(FindPlugin(GetLibraryContext(), "VornAnim::PoseToMatricesEval_0"), nullptr);
  ShutdownLibrary(GetLibraryContext());
  db.Clear();
}

// ---- Evaluator nodes in memory

// Node data: header, inputs (constructed NodeInputs), state.
struct NodeMemory {
  explicit NodeMemory(int32_t inputs, const void* typeRecord = nullptr, uint32_t size = 0)
      : n(inputs), size(size ? size : EvalNodeBytes(inputs)) {
    bytes = static_cast<uint8_t*>(VornCore::Alloc(this->size, 16, "test node", 0));
    std::memset(bytes, 0, this->size);
    Put(kNodeTypeRecordAt, Word(typeRecord));
    Put(kNodeInputCountAt, static_cast<uint32_t>(inputs));
    for (int32_t i = 0; i < inputs; ++i) new (GetExternalVariable(bytes, i)) VORN::NodeInput();
  }
  ~NodeMemory() {
    for (int32_t i = 0; i < n; ++i) GetExternalVariable(bytes, i)->~NodeInput();
    VornCore::Free(bytes, size);
  }
  void Put(uint32_t at, uint32_t w) { std::memcpy(bytes + at, &w, 4); }
  uint32_t Get(uint32_t at) const {
    uint32_t w;
    std::memcpy(&w, bytes + at, 4);
    return w;
  }
  void Set(int32_t i, const void* value) { ASSERT_EQ(VORN::NodeInput::SetConstant(GetExternalVariable(bytes, i), value), 1); }
  void SetEvaluate(EvalEvaluateFn fn) { Put(kNodeEvaluateAt, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn))); }
  int32_t n;
  uint32_t size;
  uint8_t* bytes;
};

// Two test plug-ins that count their calls; evaluating calls the switch
// again, as a plug-in's evaluate does (it must not switch a second time).
struct Counts {
  int initA = 0, evalA = 0, initB = 0, evalB = 0, switchedInside = 0;
  const void* lastInit = nullptr;
} g_counts;
const void* g_animation = nullptr;

void InitA(const void* data, void*) {
  ++g_counts.initA;
  g_counts.lastInit = data;
}
void InitB(const void*, void*) { ++g_counts.initB; }
void EvalA(void* node) {
  ++g_counts.evalA;
  g_counts.switchedInside += SwitchPluginIfNeeded(node, nullptr, g_animation);
}
void EvalB(void* node) {
  ++g_counts.evalB;
  g_counts.switchedInside += SwitchPluginIfNeeded(node, nullptr, g_animation);
}

TEST(EvalLibrary, SwitchingRebindsOnceForAnotherTypeAndReinitialisesForTheSame) {
  static EvalPlugin a, b;
  a.name = VORN::String("Test::AnimEvalA");
  a.init = InitA;
  a.evaluate = EvalA;
  b.name = VORN::String("Test::AnimEvalB");
  b.init = InitB;
  b.evaluate = EvalB;
  VORN::String typeA("Test::AnimA"), typeB("Test::AnimB"), typeC("Test::AnimC");
  // Entries {descriptor, init data}, then the type record: a template
  // without layout holding the binding list.
  animtest::Bytes entries, record;
  entries.Grow(0, 32);
  entries.U32(0, Word(&a));
  entries.U32(4, 0xA1A1);
  entries.U32(16, Word(&b));
  record.Grow(0, 64);
  record.U16(0, 2);
  record.U32(4, 2);
  record.U32(8, typeA.Word());
  record.U32(12, Word(entries.P()));
  record.U32(16, typeB.Word());
  record.U32(20, Word(entries.P() + 16));
  uint32_t anim1 = typeA.Word(), anim2 = typeA.Word(), anim3 = typeB.Word(), anim4 = typeC.Word();

  NodeMemory node(0, record.P());
  g_counts = {};
  g_animation = &anim1;
  EXPECT_TRUE(SwitchPluginIfNeeded(node.bytes, nullptr, &anim1));
  EXPECT_EQ(node.Get(kNodeEvaluateAt), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&EvalA)));
  EXPECT_EQ(node.Get(kNodeFlagsAt), kNodePluginBound);
  EXPECT_EQ(g_counts.initA, 1);
  EXPECT_EQ(g_counts.evalA, 1);
  EXPECT_EQ(g_counts.switchedInside, 0);
  EXPECT_EQ(g_counts.lastInit, entries.P() + 4);

  // The same object: evaluate here, nothing called.
  EXPECT_FALSE(SwitchPluginIfNeeded(node.bytes, &anim1, &anim1));
  // Another object of the same type: re-initialise only.
  EXPECT_FALSE(SwitchPluginIfNeeded(node.bytes, &anim1, &anim2));
  EXPECT_EQ(g_counts.initA, 2);
  EXPECT_EQ(g_counts.evalA, 1);

  // Another type: B is bound, initialised and evaluated once, and moves to
  // the front of the binding list.
  g_animation = &anim3;
  EXPECT_TRUE(SwitchPluginIfNeeded(node.bytes, &anim2, &anim3));
  EXPECT_EQ(node.Get(kNodeEvaluateAt), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&EvalB)));
  EXPECT_EQ(g_counts.initB, 1);
  EXPECT_EQ(g_counts.evalB, 1);
  EXPECT_EQ(g_counts.switchedInside, 0);
  EXPECT_EQ(BindingName(record.P(), 0), typeB.Word());
  EXPECT_EQ(BindingName(record.P(), 1), typeA.Word());

  // A type without a plug-in evaluates nothing.
  const Counts before = g_counts;
  EXPECT_TRUE(SwitchPluginIfNeeded(node.bytes, &anim3, &anim4));
  EXPECT_EQ(g_counts.evalA + g_counts.evalB + g_counts.initA + g_counts.initB,
            before.evalA + before.evalB + before.initA + before.initB);
}

// The 4-bone records registered as data blocks, with the data side running.
struct DataSide {
  DataSide() {
    EXPECT_EQ(VORN::InitDataObjects(), 1);
    Register(f.skeleton);
    Register(f.layout);
  }
  ~DataSide() { VORN::ShutdownDataObjects(); }
  void Register(const animtest::Bytes& b) {
    EXPECT_EQ(VORN::GetDataObjectManager()->RegisterPlain(const_cast<uint8_t*>(b.P()), static_cast<uint32_t>(b.Size())), 1);
  }
  animtest::FourBones f;
};

struct LogCapture {
  LogCapture() {
    lines = 0;
    SetChannelLog([](const char*, const char*) { ++lines; });
  }
  ~LogCapture() { SetChannelLog(nullptr); }
  static inline int lines = 0;
};

TEST(EvalNodes, PoseToMatricesAndSkelMatricesEvaluateTheirInputs) {
  DataSide d;
  LogCapture log;
  std::vector<float> got(64, 7.0f), want(64);
  static int32_t mode;  // inputs hold 32-bit addresses: no stack values
  mode = 2;
  NodeMemory node(5);
  node.Set(0, d.f.pose.P());
  node.Set(1, got.data());
  node.Set(2, d.f.skeleton.P());
  node.Set(3, &mode);
  PoseToMatricesEvaluate(node.bytes);
  PoseToMatrices(d.f.PoseView(), d.f.Skel(), 2, nullptr, want.data());
  EXPECT_EQ(got, want);
  EXPECT_EQ(log.lines, 0);

  // SkelMatrices mode 1 over local matrices: inverse binds only.
  std::vector<float> local(64), binds(64);
  PoseToMatrices(d.f.PoseView(), d.f.Skel(), 0, nullptr, local.data());
  binds = local;
  ApplyInverseBind(d.f.Skel(), binds.data());
  static int32_t one;
  one = 1;
  NodeMemory skel(4);
  skel.Set(0, local.data());
  skel.Set(1, d.f.skeleton.P());
  skel.Set(2, &one);
  SkelMatricesEvaluate(skel.bytes);
  EXPECT_EQ(local, binds);
}

TEST(EvalNodes, ANodeWithABadRecordLeavesItsOutputAloneAndSaysSoOnce) {
  DataSide d;
  LogCapture log;
  d.f.skeleton.U16(64 + 256 + 6, 3);  // bone 3 its own parent
  std::vector<float> out(64, 7.0f);
  NodeMemory node(5);
  node.Set(0, d.f.pose.P());
  node.Set(1, out.data());
  node.Set(2, d.f.skeleton.P());
  PoseToMatricesEvaluate(node.bytes);
  PoseToMatricesEvaluate(node.bytes);
  EXPECT_EQ(out, std::vector<float>(64, 7.0f));
  EXPECT_EQ(log.lines, 1);

  // A skeleton in no data block is refused as well.
  animtest::FourBones loose;
  node.Set(2, loose.skeleton.P());
  PoseToMatricesEvaluate(node.bytes);
  EXPECT_EQ(out, std::vector<float>(64, 7.0f));
  EXPECT_EQ(log.lines, 2);
}

int g_sourceEvaluations = 0;
void CountEvaluation(void*) { ++g_sourceEvaluations; }

TEST(EvalNodes, BlendPosesAndBlendAnimsMatchTheDirectBlend) {
  DataSide d;
  LogCapture log;
  animtest::Bytes p0 = d.f.NewPose(), p1 = d.f.NewPose(), want = d.f.NewPose(), got = d.f.NewPose();
  for (int k = 0; k < 20; ++k) {
    Pose(p0.data.data()).Data()[k] = 0.1f * static_cast<float>(k);
    Pose(p1.data.data()).Data()[k] = 1.0f - 0.05f * static_cast<float>(k);
  }
  const Pose sources[2] = {Pose(p0.data.data()), Pose(p1.data.data())};
  static float weights[2];
  weights[0] = 0.3f;
  weights[1] = 0.7f;
  BlendPoses(2, sources, weights, Pose(want.data.data()), nullptr);

  static uint16_t two;
  two = 2;
  static uint32_t array[2];
  array[0] = Word(p0.P());
  array[1] = Word(p1.P());
  NodeMemory blend(5);
  blend.Set(0, &two);
  blend.Set(1, array);
  blend.Set(2, weights);
  blend.Set(3, got.P());
  BlendPosesEvaluate(blend.bytes);
  EXPECT_EQ(got.data, want.data);

  // Evaluator sources: each is evaluated once, then its pose input read.
  NodeMemory s0(2), s1(2);
  s0.Set(1, p0.P());
  s1.Set(1, p1.P());
  s0.SetEvaluate(CountEvaluation);
  s1.SetEvaluate(CountEvaluation);
  static uint32_t nodes[2];
  nodes[0] = Word(s0.bytes);
  nodes[1] = Word(s1.bytes);
  animtest::Bytes got2 = d.f.NewPose();
  NodeMemory anims(5);
  anims.Set(0, &two);
  anims.Set(1, nodes);
  anims.Set(2, weights);
  anims.Set(3, got2.P());
  g_sourceEvaluations = 0;
  BlendAnimsEvaluate(anims.bytes);
  EXPECT_EQ(g_sourceEvaluations, 2);
  EXPECT_EQ(got2.data, want.data);
  EXPECT_EQ(log.lines, 0);
}

// ---- Bone positions

// The inner animation evaluator of the tests: a pose of the 4-bone figure
// that moves with its time input (bone 1 turns and slides, bone 2 bends).
int g_innerEvaluations = 0;
void WriteFigurePose(float t, animtest::FourBones& f) {
  f.SetPoseVector(0, animtest::AxisTurn(0, 0, 1, 0.125f + 0.1f * t));
  f.SetPoseVector(1, animtest::AxisTurn(1, 0, 0, -0.2f - 0.05f * t));
  f.SetPoseVector(2, {1 + t, 2, 3 - t, 1});
}
void FigureAnimEval(void* node) {
  ++g_innerEvaluations;
  const auto* time = static_cast<const float*>(InputValue(node, 0));
  void* pose = InputValue(node, 1);
  if (!time || !pose || !InputValue(node, 2)) return;
  animtest::FourBones f;
  WriteFigurePose(*time, f);
  std::memcpy(static_cast<uint8_t*>(pose) + 16, f.pose.P() + 16, f.pose.Size() - 16);
}

// Global matrices (mode 1) of the figure at t.
std::vector<float> FigureMatrices(animtest::FourBones& f, float t) {
  WriteFigurePose(t, f);
  std::vector<float> m(64);
  PoseToMatrices(f.PoseView(), f.Skel(), 1, nullptr, m.data());
  return m;
}

struct BonePosNode {
  explicit BonePosNode(DataSide& d) : node(kBonePosInputs, nullptr, kBonePosNodeBytes), anim(5), toMatrices(5) {
    // Templates of the inner pose (an image holding the layout word) and of
    // the inner matrices object, in a registered block.
    templates.Grow(0, 256);
    templates.U16(0, 1);
    templates.U32(4, Word(templates.P() + 128));
    templates.U32(8, 16 + 16 * 5);
    templates.U16(14, 16);
    templates.U16(24, 0);
    templates.U16(64, 1);
    templates.U32(64 + 4, Word(templates.P() + 128));
    templates.U32(64 + 8, kBonePosMatricesData + 64 * 4);
    templates.U32(128 + 12, Word(d.f.layout.P()));
    d.Register(templates);
    pose = Construct(templates.P(), 16 + 16 * 5);
    matrices = Construct(templates.P() + 64, kBonePosMatricesData + 64 * 4);
    anim.SetEvaluate(FigureAnimEval);
    toMatrices.SetEvaluate(PoseToMatricesEvaluate);
    node.Put(kBonePosAnimEvalAt, Word(anim.bytes));
    node.Put(kBonePosToMatricesAt, Word(toMatrices.bytes));
    node.Put(kBonePosPoseAt, Word(pose));
    node.Put(kBonePosMatricesAt, Word(matrices));
    node.Set(0, d.f.skeleton.P());
    node.Set(1, &animation);
    node.Set(2, &refTime);
    node.Set(3, &time);
    node.Set(4, &query);
    node.Set(5, out);
    query.referenceBone = 1;
    query.count = 4;
    query.bones = bones;
  }
  ~BonePosNode() {
    DestroyAndFree(pose);
    DestroyAndFree(matrices);
  }
  static uint8_t* Construct(const uint8_t* objectInfo, uint32_t size) {
    auto* p = static_cast<uint8_t*>(VornCore::Alloc(size, 16, "test inner", 0));
    EXPECT_TRUE(ConstructInstance(objectInfo, p));
    return p;
  }
  int Evaluate() {
    g_innerEvaluations = 0;
    BonePositionsEvaluate(node.bytes);
    return g_innerEvaluations;
  }
  // Inputs hold 32-bit addresses: the values live in static storage.
  static inline uint32_t animation = 0x1234;
  static inline float refTime = 0, time = 0;
  static inline uint8_t relative = 0;
  static inline int16_t bones[4] = {1, 2, 0, 9};
  static inline BonePosQuery query, query2;
  static inline Sqt out[4];
  animtest::Bytes templates;
  NodeMemory node, anim, toMatrices;
  uint8_t* pose;
  uint8_t* matrices;
};

void ExpectSqtNear(const Sqt& got, const Sqt& want, const char* what) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(got.scale[k], want.scale[k], 1e-4f) << what;
    EXPECT_NEAR(got.translation[k], want.translation[k], 1e-4f) << what;
  }
  const float sign = got.rotation[3] * want.rotation[3] < 0 ? -1.0f : 1.0f;
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got.rotation[k], sign * want.rotation[k], 1e-4f) << what;
}

TEST(EvalNodes, BonePositionsPlaceBonesRelativeToTheReferenceAtRefTime) {
  DataSide d;
  LogCapture log;
  BonePosNode b(d);
  animtest::FourBones f;
  Sqt untouched;
  untouched.scale[0] = 42;

  // Relative (input unconnected) at time = refTime: the reference bone
  // itself is the identity placement; a bone outside the skeleton is left.
  BonePosNode::refTime = BonePosNode::time = 0.5f;
  for (Sqt& s : BonePosNode::out) s = untouched;
  EXPECT_EQ(b.Evaluate(), 2);  // the reference, then the time
  ExpectSqtNear(BonePosNode::out[0], Sqt(), "reference bone");
  EXPECT_EQ(BonePosNode::out[3].scale[0], 42.0f);

  // Another time: one evaluation, placements against the reference's
  // inverse at refTime.
  BonePosNode::time = 2.0f;
  EXPECT_EQ(b.Evaluate(), 1);
  const std::vector<float> ref = FigureMatrices(f, 0.5f), now = FigureMatrices(f, 2.0f);
  float inverse[16], m[16];
  ASSERT_TRUE(Invert(&ref[16], inverse));
  for (int k = 0; k < 3; ++k) {
    Multiply(&now[16 * BonePosNode::bones[k]], inverse, m);
    ExpectSqtNear(BonePosNode::out[k], SqtOfMatrix(m), "relative");
  }

  // Absolute (relative connected and false): the global placements.
  BonePosNode::relative = 0;
  b.node.Set(6, &BonePosNode::relative);
  EXPECT_EQ(b.Evaluate(), 1);
  for (int k = 0; k < 3; ++k)
    ExpectSqtNear(BonePosNode::out[k], SqtOfMatrix(&now[16 * BonePosNode::bones[k]]), "absolute");

  // What redoes the reference: a new refTime, another query or animation,
  // the mirror's presence while relative; not the mirror while absolute.
  struct Case {
    const char* what;
    std::function<void()> change;
    int evaluations;
  } cases[] = {
      {"same inputs", [] {}, 1},
      {"mirror while absolute", [&] { b.node.Set(7, &BonePosNode::relative); }, 1},
      {"refTime", [] { BonePosNode::refTime = 1.0f; }, 2},
      {"relative again, mirror present", [&] { b.node.Set(6, nullptr); }, 1},
      {"mirror gone while relative", [&] { b.node.Set(7, nullptr); }, 2},
      {"another animation", [&] { b.node.Set(1, &BonePosNode::relative); }, 2},
      {"another query", [&] {
         BonePosNode::query2 = BonePosNode::query;
         b.node.Set(4, &BonePosNode::query2);
       }, 2},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(b.Evaluate(), c.evaluations) << c.what;
  }
  EXPECT_EQ(log.lines, 0);
}

TEST(EvalNodes, BonePositionsWithInnerObjectsTooSmallOrAQueryPastItsBlockWriteNothing) {
  DataSide d;
  LogCapture log;
  BonePosNode b(d);
  Sqt untouched;
  untouched.scale[0] = 42;
  for (Sqt& s : BonePosNode::out) s = untouched;
  // The inner matrices object's template holds three bones, not four.
  b.templates.U32(64 + 8, kBonePosMatricesData + 64 * 3);
  EXPECT_EQ(b.Evaluate(), 0);
  EXPECT_EQ(log.lines, 1);
  b.templates.U32(64 + 8, kBonePosMatricesData + 64 * 4);

  // A query in a data block whose four bones would run past the block.
  animtest::Bytes query;
  query.Grow(0, 8);
  query.U16(0, 1);
  query.U16(2, 4);
  query.U32(4, Word(query.P() + 4));
  d.Register(query);
  b.node.Set(4, query.P());
  EXPECT_EQ(b.Evaluate(), 0);
  EXPECT_EQ(log.lines, 2);
  EXPECT_EQ(BonePosNode::out[0].scale[0], 42.0f);

  // The query of the game's memory again: placements are written.
  b.node.Set(4, &BonePosNode::query);
  EXPECT_EQ(b.Evaluate(), 2);
  EXPECT_NE(BonePosNode::out[0].scale[0], 42.0f);
}

}  // namespace
