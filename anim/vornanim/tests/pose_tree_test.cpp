/*
 * Runs pose trees against a fake animation manager, so that a test can read which leaves were
 * evaluated from a log and what they wrote from the output record. The fixture creates a node pool
 * and installs the fake's callbacks as the pose services; both must be in place before a leaf is
 * made. Leaves go into the slots of a slot set, cross-fades join two trees under a blend node, and
 * evaluation walks the tree into a record. Ownership is by reference count, so many tests end by
 * checking that the pool's free counts are back at their start.
 */
#include "anim/vornanim/pose/pose_tree.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace Animation;

// A fake animation: what its evaluation writes to every bone it covers.
struct FakeAnim {
  const char* name;
  float rotation[4];
  float translation[3];
};

// The translations all differ, so a bone's value tells which animation wrote it. The rotations
// have unit length (0.6² + 0.8² = 1), as the blend tests need.
const FakeAnim kRun{"run", {0, 0, 0, 1}, {1, 2, 3}};
const FakeAnim kKick{"kick", {0, 0.6f, 0, 0.8f}, {5, 6, 7}};
const FakeAnim kTrap{"trap", {0.6f, 0, 0, 0.8f}, {-1, -2, -3}};
const FakeAnim kSmile{"smile", {0, 0, 0.6f, 0.8f}, {4, 4, 4}};
const FakeAnim kGrip{"grip", {0.8f, 0, 0, 0.6f}, {9, 9, 9}};

struct FakePair {
  const FakeAnim* anim = nullptr;
  bool used = false;
};

// The manager as the trees see it: a few evaluator pairs, evaluations that
// write their animation's values and log what ran.
struct FakeManager {
  // The services are plain function pointers with no context argument, so the callbacks reach the
  // current test's manager through this pointer, which Start sets.
  static FakeManager* self;
  FakePair pairs[3];
  std::vector<std::string> log;
  // The SSE control register as it was during the last body evaluation.
  unsigned csrSeen = 0;

  // Hands out the first unused pair, or null when all three are taken. The pair's address travels
  // as an opaque EvaluatorPair pointer, which Release and Body cast back.
  static EvaluatorPair* Acquire(const void* animation) {
    for (FakePair& p : self->pairs)
      if (!p.used) {
        p = {static_cast<const FakeAnim*>(animation), true};
        return reinterpret_cast<EvaluatorPair*>(&p);
      }
    return nullptr;
  }
  static void Release(EvaluatorPair* pair) {
    auto* p = reinterpret_cast<FakePair*>(pair);
    // Logged so that a test can see the moment the last reference to a body leaf goes.
    self->log.push_back(std::string("release ") + p->anim->name);
    p->used = false;
  }
  static void Write(const FakeAnim* a, PoseRecord* r, BoneRange range) {
    // The range includes its last bone.
    for (int i = range.first; i <= range.last; ++i) {
      std::copy(a->rotation, a->rotation + 4, r->bones[i].rotation);
      // Scale and the fourth translation component stay as they were, which lets a test see
      // whether anything else on the path changes them.
      for (int c = 0; c < 3; ++c) r->bones[i].translation[c] = a->translation[c];
    }
  }
  static void Body(EvaluatorPair* pair, const void*, float heading, uint8_t mirror, float time, PoseRecord* r) {
    const FakeAnim* a = reinterpret_cast<FakePair*>(pair)->anim;
    self->csrSeen = _mm_getcsr();
    // std::to_string prints six decimals, so a line reads "body run h0.000000 m0 t1.000000". Tests
    // compare whole lines or prefixes, so a change of format here breaks them.
    self->log.push_back(std::string("body ") + a->name + " h" + std::to_string(heading) + " m" +
                        std::to_string(mirror) + " t" + std::to_string(time));
    Write(a, r, kBodyBones);
  }
  static void Face(const void* anim, float, uint8_t, PoseRecord* r) {
    self->log.push_back(std::string("face ") + static_cast<const FakeAnim*>(anim)->name);
    Write(static_cast<const FakeAnim*>(anim), r, kFaceBones);
  }
  static void HandA(const void* anim, float, PoseRecord* r) {
    self->log.push_back(std::string("handA ") + static_cast<const FakeAnim*>(anim)->name);
    Write(static_cast<const FakeAnim*>(anim), r, kHandABones);
  }
  static void HandB(const void* anim, float, PoseRecord* r) {
    self->log.push_back(std::string("handB ") + static_cast<const FakeAnim*>(anim)->name);
    Write(static_cast<const FakeAnim*>(anim), r, kHandBBones);
  }
  static void Rest(PoseRecord* r) {
    self->log.push_back("rest");
    // Starts at the first face bone, so the body's bones keep what the body tree wrote.
    for (int i = kFaceBones.first; i < kPoseBones; ++i)
      r->bones[i] = BoneRecord{{1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  }
};
FakeManager* FakeManager::self = nullptr;

class PoseTrees : public testing::Test {
 protected:
  void SetUp() override { Start(75, 600, 25); }
  // Can be called again within a test to get a smaller pool. The manager's pairs and log are not
  // reset, so trees of the old pool must be released first or their pairs stay taken.
  void Start(uint32_t sets, uint32_t nodes, uint32_t records) {
    Stop();
    FakeManager::self = &manager;
    list = PoseList::Create(sets, nodes, records);
    PoseServices s;
    s.poseList = list;
    s.acquireEvaluatorPair = FakeManager::Acquire;
    s.releaseEvaluatorPair = FakeManager::Release;
    s.evaluateBodyLeaf = FakeManager::Body;
    s.evaluateFace = FakeManager::Face;
    s.evaluateHandA = FakeManager::HandA;
    s.evaluateHandB = FakeManager::HandB;
    s.copyRestFaceAndHands = FakeManager::Rest;
    SetPoseServices(&s);
    // Unit scale, identity rotation and zero translation, so a bone that no evaluation touches is
    // easy to recognise.
    for (auto& b : out.bones) b = BoneRecord{{1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  }
  void Stop() {
    // The services go before the list they point to. On the first Start the list is still null and
    // Destroy is given null.
    SetPoseServices(nullptr);
    PoseList::Destroy(list);
    list = nullptr;
  }
  void TearDown() override { Stop(); }

  // The caller owns the one reference the new leaf starts with. The result is null when no node or
  // no evaluator pair is free, or when the flags name no part.
  PoseTree* Leaf(int32_t flags, const FakeAnim& a) { return CreateTreeLeaf(flags, {&a, nullptr}); }
  // A set holding one tree, as the controllers build it (the set holds the
  // only reference).
  SlotSet* SetWith(int32_t flags, const FakeAnim& a, float time, uint8_t mirror = 0) {
    SlotSet* set = AllocSlotSet();
    PoseTree* leaf = Leaf(flags, a);
    PutTreeInSlot(set, flags, leaf, 0.0f, mirror, time);
    // The slot took a reference of its own, so dropping the one from creation leaves the set as
    // sole owner.
    ReleaseNodeTree(leaf);
    return set;
  }
  uint32_t FreeNodes() const { return list->FreeCount(PoseList::ClassFor(sizeof(PoseTree))); }
  uint32_t FreeRecords() const { return list->FreeCount(PoseList::ClassFor(sizeof(PoseRecord))); }

  FakeManager manager;
  PoseList* list = nullptr;
  PoseRecord out{};
};

TEST_F(PoseTrees, PutTreeInSlotChoosesTheSlotByFlagsAndMirror) {
  // Mirroring swaps the hands: kPartHand4 goes to hand B plain and to hand A mirrored, and
  // kPartHand8 the other way round. Body and face keep their slot.
  const struct {
    int32_t flags;
    uint8_t mirror;
    int slot;
  } rows[] = {
      {kPartBody, 0, kSlotBody}, {kPartBody, 1, kSlotBody},  {kPartFace, 1, kSlotFace}, {kPartHand4, 0, kSlotHandB},
      {kPartHand4, 1, kSlotHandA}, {kPartHand8, 0, kSlotHandA}, {kPartHand8, 1, kSlotHandB},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.flags << " mirror " << int(row.mirror));
    SlotSet* set = AllocSlotSet();
    PoseTree* leaf = Leaf(row.flags, kGrip);
    ASSERT_NE(leaf, nullptr);
    PutTreeInSlot(set, row.flags, leaf, 0.25f, row.mirror, 3.0f);
    for (int s = 0; s < kSlotCount; ++s) EXPECT_EQ(set->slots[s], s == row.slot ? leaf : nullptr);
    // The hand the leaf evaluates is the one of its slot.
    manager.log.clear();
    EvaluateTree(leaf, &out, 0.05f);
    // Indexed by slot number. The body text stops before the mirror digit, so it matches both body
    // rows.
    const char* expected[] = {"body grip h0.250000 m", "face grip", "handB grip", "handA grip"};
    ASSERT_EQ(manager.log.size(), 1u);
    // rfind with position 0 is a prefix test.
    EXPECT_EQ(manager.log[0].rfind(expected[row.slot], 0), 0u) << manager.log[0];
    EXPECT_TRUE(ReleaseNodeTree(leaf) == false);  // the set still holds it
    FreeSlotSet(set);
  }
  EXPECT_EQ(FreeNodes(), 600u);
  EXPECT_EQ(list->FreeCount(PoseList::ClassFor(sizeof(SlotSet))), 75u);
}

TEST_F(PoseTrees, SharedLeavesLiveUntilTheLastReferenceAndReturnTheirPair) {
  PoseTree* leaf = Leaf(kPartBody, kRun);
  ASSERT_NE(leaf, nullptr);
  SlotSet* a = AllocSlotSet();
  SlotSet* b = AllocSlotSet();
  PutTreeInSlot(a, kPartBody, leaf, 0, 0, 1);
  PutTreeInSlot(a, kPartBody, leaf, 0, 0, 1);  // again where it is: no new reference
  PutTreeInSlot(b, kPartBody, leaf, 0, 0, 1);
  // One reference from creation and one for each of the two sets.
  EXPECT_EQ(leaf->body.refs, 3);
  EXPECT_FALSE(ReleaseNodeTree(leaf));  // the cache's reference
  FreeSlotSet(a);
  EXPECT_TRUE(manager.log.empty());
  FreeSlotSet(b);
  EXPECT_EQ(manager.log, std::vector<std::string>{"release run"});
  EXPECT_EQ(FreeNodes(), 600u);
  EXPECT_FALSE(ReleaseNodeTree(nullptr));
}

TEST_F(PoseTrees, CrossFadeKeepsAnAlmostEqualPartLeafAndBlendsEverythingElse) {
  // The time limit for keeping a part leaf lies between the two face rows, 0.0005 and 0.002. A
  // body blends even when animation and time are equal.
  const struct {
    const char* what;
    int32_t flags;
    const FakeAnim* next;
    float time;
    bool blended;
  } rows[] = {
      {"face, same animation, 0.0005 later", kPartFace, &kSmile, 10.0005f, false},
      {"face, same animation, 0.002 later", kPartFace, &kSmile, 10.002f, true},
      {"face, another animation", kPartFace, &kGrip, 10.0f, true},
      {"hand, same animation, same time", kPartHand8, &kSmile, 10.0f, false},
      {"body, same animation, same time", kPartBody, &kSmile, 10.0f, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    SlotSet* current = SetWith(row.flags, kSmile, 10.0f);
    SlotSet* incoming = SetWith(row.flags, *row.next, row.time);
    const int slot = row.flags == kPartHand8 ? kSlotHandA : row.flags == kPartBody ? kSlotBody : kSlotFace;
    PoseTree* before = current->slots[slot];
    CrossFadeSlots(current, incoming, 0.3f);
    // The cross-fade takes over the incoming references, so the incoming set is left empty in both
    // outcomes.
    for (PoseTree* t : incoming->slots) EXPECT_EQ(t, nullptr);
    PoseTree* now = current->slots[slot];
    if (row.blended) {
      ASSERT_EQ(now->kind, kTreeBlend);
      EXPECT_EQ(now->blend.weight, 0.3f);
      // The blend takes the former slot tree as its old side, without a copy.
      EXPECT_EQ(now->blend.oldTree, before);
      EXPECT_EQ(now->blend.first, kSlotBones[slot].first);
      EXPECT_EQ(now->blend.last, kSlotBones[slot].last);
    } else {
      EXPECT_EQ(now, before);
    }
    FreeSlotSet(incoming);
    FreeSlotSet(current);
    EXPECT_EQ(FreeNodes(), 600u);  // the kept case freed the incoming leaf
  }
}

TEST_F(PoseTrees, BlendWeightAgainstToleranceChoosesWhatIsEvaluated) {
  // The old side is itself a blend of run into trap at 0.08: it evaluates
  // only run when the tolerance it gets exceeds 0.08.
  const struct {
    // A weight w within the tolerance evaluates the old side alone, and 1 - w within it the new
    // side alone; equality counts, as the two rows at tolerance 0 show. Otherwise both sides run
    // at a tolerance divided by their share: 0.05 / 0.5 = 0.1 exceeds the inner 0.08, so trap is
    // skipped, while 0.02 / 0.5 = 0.04 does not.
    float weight, tolerance;
    std::vector<std::string> expected;
  } rows[] = {
      {0.02f, 0.05f, {"body run", "body trap"}},  // the old side only, at 0.05
      {0.98f, 0.05f, {"body kick"}},
      {0.5f, 0.05f, {"body run", "body kick"}},   // both sides at 0.1: the inner blend is skipped
      {0.5f, 0.02f, {"body run", "body trap", "body kick"}},  // at 0.04 it is not
      {0.0f, 0.0f, {"body run", "body trap"}},
      {1.0f, 0.0f, {"body kick"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.weight << " at " << row.tolerance);
    SlotSet* set = SetWith(kPartBody, kRun, 1);
    CrossFadeSlots(set, SetWith(kPartBody, kTrap, 1), 0.08f);
    SlotSet* incoming = SetWith(kPartBody, kKick, 1);
    CrossFadeSlots(set, incoming, row.weight);
    manager.log.clear();
    EvaluateTree(set->slots[kSlotBody], &out, row.tolerance);
    std::vector<std::string> names;
    // Cuts the line before the heading, leaving "body run".
    for (const std::string& line : manager.log) names.push_back(line.substr(0, line.find(" h")));
    EXPECT_EQ(names, row.expected);
    EXPECT_EQ(FreeRecords(), 25u);  // the blend's temporary records went back
    FreeSlotSet(incoming);
    // Gives back the three pairs. The next row needs run, trap and kick again, which is all the
    // manager has.
    FreeSlotSet(set);
  }
}

TEST_F(PoseTrees, ABlendLerpsOnlyTheRootTranslationAndNormalisesRotations) {
  SlotSet* set = SetWith(kPartBody, kRun, 1);
  SlotSet* incoming = SetWith(kPartBody, kKick, 1);
  CrossFadeSlots(set, incoming, 0.25f);
  for (auto& b : out.bones) b.scale[0] = 3;
  EvaluateSlots(set, &out, true, 0.05f);
  // From 1 towards 5 by a quarter gives 2; z goes from 3 towards 7 and gives 4.
  EXPECT_FLOAT_EQ(out.bones[0].translation[0], 1 + (5 - 1) * 0.25f);
  EXPECT_FLOAT_EQ(out.bones[0].translation[2], 3 + (7 - 3) * 0.25f);
  for (int i = 1; i <= 25; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out.bones[i].translation[0], 1.0f);  // the old tree's
    EXPECT_EQ(out.bones[i].translation[2], 3.0f);
    const float* q = out.bones[i].rotation;
    // Between the two rotations, a quarter of the way, unit length.
    EXPECT_NEAR(std::hypot(std::hypot(q[0], q[1]), std::hypot(q[2], q[3])), 1.0f, 5e-4f);
    // The lerp gives y = 0.25 * 0.6 = 0.15 and w = 0.75 + 0.25 * 0.8 = 0.95. Their ratio does not
    // depend on how exactly the length was normalised.
    EXPECT_NEAR(q[1] / q[3], 0.15f / 0.95f, 1e-3f);
    EXPECT_EQ(out.bones[i].scale[0], 3.0f);
  }
  EXPECT_EQ(out.bones[26].translation[0], 0.0f);  // outside the node's bones
  FreeSlotSet(incoming);
  FreeSlotSet(set);
}

TEST(BlendPoseRecords, StaysOnOneHemisphereAndNearUnitLengthOverTheRange) {
  static PoseRecord a, b, o;
  // Two unit rotations whose lerp at w has |q|² from 1 down to 0.5.
  int checked = 0;
  for (float angle = 0.0f; angle <= 1.5708f; angle += 0.01f) {
    for (float w : {0.1f, 0.3f, 0.5f}) {
      // Both inputs are set anew for each weight because the blend negates b's rotation in place
      // when it lies on the far hemisphere.
      a.bones[3] = BoneRecord{{}, {0, 0, 0, 1}, {}};
      b.bones[3] = BoneRecord{{}, {0, -std::sin(angle), 0, -std::cos(angle)}, {}};  // the far hemisphere
      // The destination is the second argument, between the two sources; the last two are the
      // first and last bone.
      BlendPoseRecords(&a, &o, &b, w, 3, 3);
      // The expected lerp after b is flipped, before normalising. At a quarter circle and w = 0.5
      // both parts are 0.5, so g reaches its low end of 0.5.
      const float s = w * std::sin(angle), c = 1 - w + w * std::cos(angle);
      const float g = s * s + c * c;
      if (g < 0.5f) continue;
      ++checked;
      const float* q = o.bones[3].rotation;
      EXPECT_NEAR(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]), 1.0f, 5e-4f) << g;
      EXPECT_GT(q[3], 0.0f);
      EXPECT_GT(b.bones[3].rotation[3], 0.0f);  // negated in b
    }
  }
  // Guards against a loop that skips nearly everything and passes without testing.
  EXPECT_GT(checked, 200);
}

TEST_F(PoseTrees, TurnRootTurnsTheRootAboutTheVerticalAxis) {
  // Angles are in whole turns: 0.25 is 90 degrees and carries +x to -z, and 0.5 negates x and z.
  // The height y does not change.
  const struct {
    float angle;
    float t[3];
    float expected[3];
  } rows[] = {
      {0.5f, {1, 2, 0}, {-1, 2, 0}},
      {0.25f, {1, 2, 0}, {0, 2, -1}},
      {-0.25f, {0, 0, 1}, {-1, 0, 0}},
      {0.0f, {3, 4, 5}, {3, 4, 5}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.angle);
    BoneRecord& root = out.bones[0];
    root = BoneRecord{{1, 1, 1, 1}, {0, 0, 0, 1}, {row.t[0], row.t[1], row.t[2], 1}};
    TurnRoot(&out, row.angle);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(root.translation[c], row.expected[c], 1e-6f);
    // The rotation is the turn about y by the angle.
    EXPECT_NEAR(root.rotation[1], std::sin(3.14159265f * row.angle), 1e-6f);
    EXPECT_NEAR(root.rotation[3], std::cos(3.14159265f * row.angle), 1e-6f);
  }
  // A turn node does the same after its child.
  SlotSet* set = SetWith(kPartBody, kRun, 1);
  // The turn node takes the leaf's place in the slot and owns it from then on, so freeing the set
  // below frees both. Run's root (1, 2, 3) comes out as (-1, 2, -3).
  ASSERT_NE(WrapSlotWithTurn(&set->slots[kSlotBody], 0.5f), nullptr);
  EvaluateTree(set->slots[kSlotBody], &out, 0.05f);
  EXPECT_NEAR(out.bones[0].translation[0], -1.0f, 1e-6f);
  EXPECT_NEAR(out.bones[0].translation[2], -3.0f, 1e-6f);
  EXPECT_EQ(WrapSlotWithTurn(&set->slots[kSlotFace], 0.5f), nullptr);  // empty slot: no node
  FreeSlotSet(set);
  EXPECT_EQ(FreeNodes(), 600u);
}

TEST_F(PoseTrees, EvaluateSlotsAllPartsOffLeavesFaceAndHandsAtRest) {
  SlotSet* set = SetWith(kPartBody, kRun, 1);
  PutTreeInSlot(set, kPartFace, Leaf(kPartFace, kSmile), 0, 0, 1);
  PutTreeInSlot(set, kPartHand8, Leaf(kPartHand8, kGrip), 0, 0, 1);
  // A value that neither the animations nor the rest pose write, so a bone left untouched would
  // show up.
  for (auto& b : out.bones) b.translation[0] = 8;
  EvaluateSlots(set, &out, false, 0.05f);
  // With all parts off, the face and hand leaves in the set are not evaluated; the rest pose is
  // copied over their bones after the body.
  EXPECT_EQ(manager.log, (std::vector<std::string>{"body run h0.000000 m0 t1.000000", "rest"}));
  EXPECT_EQ(out.bones[25].translation[0], 1.0f);
  for (int i = 26; i < kPoseBones; ++i) EXPECT_EQ(out.bones[i].translation[0], 0.0f) << i;
  manager.log.clear();
  EvaluateSlots(set, &out, true, 0.05f);
  // Hand B's slot is empty, so nothing is logged for it.
  EXPECT_EQ(manager.log, (std::vector<std::string>{"body run h0.000000 m0 t1.000000", "face smile", "handA grip"}));
  EXPECT_EQ(out.bones[30].translation[0], 4.0f);
  EXPECT_EQ(out.bones[41].translation[0], 9.0f);
  FreeSlotSet(set);
}

TEST_F(PoseTrees, EvaluateSlotsRunsInTheMatchEnvironmentAndRestoresTheCallers) {
  SlotSet* set = SetWith(kPartBody, kRun, 1);
  const unsigned callers = _mm_getcsr();
  // Bits 0x6000 are the rounding mode and 0x8040 flush-to-zero with denormals-are-zero, so the
  // caller's mode differs from the expected one in each respect.
  _mm_setcsr((callers & ~0x6000u) | 0x6000u | 0x8040u);  // toward zero, flush to zero
  const unsigned set_by_caller = _mm_getcsr();
  EvaluateSlots(set, &out, true, 0.05f);
  const unsigned after = _mm_getcsr();
  // Put back before the checks, so that the rest of the test program runs in its usual mode.
  _mm_setcsr(callers);
  // The mask drops the low six bits, the sticky exception flags, which earlier arithmetic may have
  // set.
  EXPECT_EQ(manager.csrSeen & 0xFFC0u, 0x1F80u);  // nearest, all masked, no flushing
  EXPECT_EQ(after, set_by_caller);
  FreeSlotSet(set);
}

TEST_F(PoseTrees, ShortagesDegradeWithoutLosingTrees) {
  // Two tree nodes, one slot set, two records.
  Start(1, 2, 2);
  SlotSet* set = SetWith(kPartBody, kRun, 1);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(AllocSlotSet(), nullptr);
  // One node left: the incoming leaf takes it, so the cross-fade has none
  // for its blend and installs the incoming tree as it is.
  SlotSet incoming{};
  // The incoming set lives on the stack because the pool's only one is in use.
  PoseTree* kick = Leaf(kPartBody, kKick);
  ASSERT_NE(kick, nullptr);
  PutTreeInSlot(&incoming, kPartBody, kick, 0, 0, 1);
  ReleaseNodeTree(kick);
  testing::internal::CaptureStderr();
  CrossFadeSlots(set, &incoming, 0.5f);
  EXPECT_EQ(set->slots[kSlotBody], kick);
  EXPECT_EQ(manager.log, std::vector<std::string>{"release run"});  // the old tree let go
  // No node for a turn: the slot stays as it is.
  PoseTree* leaf = Leaf(kPartBody, kRun);
  // This leaf takes the node that run gave back, so the pool is empty again when the turn asks for
  // one.
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(WrapSlotWithTurn(&set->slots[kSlotBody], 0.5f), nullptr);
  EXPECT_EQ(set->slots[kSlotBody], kick);
  testing::internal::GetCapturedStderr();
  EXPECT_GE(list->Shortages(), 2u);
  ReleaseNodeTree(leaf);
  FreeSlotSet(set);

  // No evaluator pair free: no leaf, and the slot keeps its tree.
  Start(4, 10, 2);
  set = SetWith(kPartBody, kRun, 1);
  PoseTree* held = set->slots[kSlotBody];
  PoseTree* more[2] = {Leaf(kPartBody, kKick), Leaf(kPartBody, kTrap)};
  // Run, kick and trap hold the three pairs. The failed leaf keeps no node: 10 - 3 = 7 are free
  // below.
  EXPECT_EQ(Leaf(kPartBody, kKick), nullptr);
  // The tree passed here is null, and a null tree must not clear the slot.
  PutTreeInSlot(set, kPartBody, Leaf(kPartBody, kKick), 0, 0, 2);
  EXPECT_EQ(set->slots[kSlotBody], held);
  EXPECT_EQ(FreeNodes(), 7u);
  EXPECT_EQ(Leaf(0x10, kKick), nullptr);  // no part: no node taken
  EXPECT_EQ(FreeNodes(), 7u);

  // No temporary records: a blend evaluates the side that weighs more.
  PutTreeInSlot(set, kPartBody, more[0], 0, 0, 1);  // replaces run, its pair back
  SlotSet* fade = AllocSlotSet();
  PutTreeInSlot(fade, kPartBody, more[1], 0, 0, 1);
  CrossFadeSlots(set, fade, 0.7f);
  // Takes both records of the pool, so the blend finds none for its temporaries.
  PoseRecord* r1 = AllocPoseRecord();
  PoseRecord* r2 = AllocPoseRecord();
  EXPECT_EQ(AllocPoseRecord(), nullptr);
  manager.log.clear();
  EvaluateTree(set->slots[kSlotBody], &out, 0.05f);
  ASSERT_EQ(manager.log.size(), 1u);
  // At weight 0.7 the new side, trap, outweighs kick's 0.3. The tolerance of 0.05 would otherwise
  // have both evaluated.
  EXPECT_EQ(manager.log[0].rfind("body trap", 0), 0u);
  FreePoseRecord(r1);
  FreePoseRecord(r2);
  // The references from creation go first; the set's blend node still holds both leaves until the
  // set is freed.
  ReleaseNodeTree(more[0]);
  ReleaseNodeTree(more[1]);
  FreeSlotSet(fade);
  FreeSlotSet(set);
  EXPECT_EQ(FreeNodes(), 10u);
  for (const FakePair& p : manager.pairs) EXPECT_FALSE(p.used);
}

}  // namespace
