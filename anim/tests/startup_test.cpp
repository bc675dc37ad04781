// The animation system's start over the whole kit as AI_init hands it on
// (the preloaded ai.ebo, skl.ebo and skin_skl.ebo, the structure file in
// the built archive, the bank image), the corner flag's loose block and the
// bank file when no image is given.
#include "anim/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "anim/body.h"
#include "anim/angle.h"
#include "anim/blendctrl.h"
#include "anim/idles.h"
#include "anim/dribbletables.h"
#include "anim/nodectrl.h"
#include "anim/matchbank.h"
#include "anim/tests/built_kit.h"
#include "anim/turnchoice.h"
#include "anim/vornanim/manager/manager.h"
#include "platform/allocator.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/memory.h"
#include "vorn/data/nodegraph.h"

namespace {

using animtest::BuiltKit;

// The file layer, recording the path of every file it loads whole (the
// block's tag) and the heap recording every block freed, in fixed storage
// (the heap's counters stay the animation system's).
struct Recorder {
  static constexpr int kPaths = 64, kPathBytes = 160, kFrees = 1 << 16;
  static inline std::mutex pathLock, freeLock;  // the free hook runs under a heap's lock
  static inline char paths[kPaths][kPathBytes];
  static inline int pathCount = 0;
  static inline const void* freed[kFrees];
  static inline int freeCount = 0;
  static void* Alloc(const char* tag, size_t size, uint32_t flags) {
    {
      std::lock_guard<std::mutex> hold(pathLock);
      if (pathCount < kPaths) std::snprintf(paths[pathCount++], kPathBytes, "%s", tag ? tag : "");
    }
    return MEM_allocsystemfile(tag, size, flags);
  }
  static void BeforeFree(const MemHookRecord* r) {
    std::lock_guard<std::mutex> hold(freeLock);
    if (freeCount < kFrees) freed[freeCount++] = r->data;
  }
  Recorder() {
    pathCount = freeCount = 0;
    FILESYS_setallochooks(Alloc, nullptr);
    MEM_sethooks(nullptr, nullptr, BeforeFree, nullptr);
  }
  ~Recorder() {
    MEM_sethooks(nullptr, nullptr, nullptr, nullptr);
    FILESYS_setallochooks(nullptr, nullptr);
  }
  bool LoadedFile(const char* name) const {
    std::lock_guard<std::mutex> hold(pathLock);
    for (int i = 0; i < pathCount; ++i)
      if (std::strstr(paths[i], name)) return true;
    return false;
  }
  bool WasFreed(const void* block) const {
    std::lock_guard<std::mutex> hold(freeLock);
    return std::find(freed, freed + freeCount, block) != freed + freeCount;
  }
};

// The first start is handed the bank image and frees it without touching
// the bank file; the second, without an image, reads the file. Both make
// the same bank over the one manager, and Shutdown gives back everything
// but the manager.
TEST(AnimationStart, TheKitStartsOneManagerWithItsGraphAndTheFlagEachTime) {
  BuiltKit kit;
  if (!kit.ready) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "data/cmn/be/dress0.big");
  uint32_t imageSize = 0;
  void* image = FILE_loadsizequiet((kit.archive + "|animlist.bin").c_str(), &imageSize, 0);
  ASSERT_NE(image, nullptr);
  Animation::AnimationManager* first = nullptr;
  uint32_t freeAfter[2] = {};
  int sequences[2] = {};
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    bool banked = false;
    {
      Recorder files;
      banked = Animation::Init(kit.blocks[0], kit.blocks[1], kit.blocks[2], kit.Structure().c_str(),
                               cycle == 0 ? image : nullptr);
      EXPECT_TRUE(files.LoadedFile("anmstruc.txt")) << "the recorder sees the file layer's loads";
      EXPECT_EQ(files.LoadedFile("animlist.bin"), cycle == 1);
      if (cycle == 0) EXPECT_TRUE(files.WasFreed(image)) << "Init frees the image it is given";
    }
    EXPECT_TRUE(banked) << Animation::BankFault();
    EXPECT_STREQ(Animation::BankFault(), "");
    EXPECT_NE(Animation::EvaluatorContext(), nullptr);
    sequences[cycle] = Animation::SequenceBank::Count();
    EXPECT_GT(sequences[cycle], 0);
    // The dribble tables come from the bank (without the match's services
    // the touches keep only the animation system's fields).
    EXPECT_GT(Animation::GetDribbleTables().touchCount, 0);
    EXPECT_GT(Animation::GetDribbleTables().moveCount, 0);
    Animation::AnimationManager* m = Animation::GetAnimationManager();
    ASSERT_NE(m, nullptr);
    if (cycle == 0) first = m;
    EXPECT_EQ(m, first) << "one manager a process";
    ASSERT_TRUE(Animation::BodiesUseFigure());
    for (int slot = 0; slot < Animation::kDataBlockSlots; ++slot) EXPECT_NE(m->DataBlock(slot), nullptr) << slot;
    VORN::NodeGroup* group = nullptr;
    ASSERT_EQ(m->Graph()->FindNode("/AnimNode", &group), 1);
    EXPECT_EQ(group->ChildCount(), Animation::kEvaluatorPairs + 3) << "the body evaluators, the face and hands";
    EXPECT_EQ(m->Graph()->FindNode("/Flag/flageval", &group), 1);
    // A bank clip with its root track; the flag waves.
    EXPECT_NE(m->FindAnimationPair("KICK_SHOT").rootTrack, nullptr);
    ASSERT_TRUE(m->HasFlag());
    float a[16 * Animation::kFlagBones], b[16 * Animation::kFlagBones];
    m->ComputeFlagMatrices(0, a);
    m->ComputeFlagMatrices(40, b);
    float moved = 0;
    for (int k = 0; k < 16 * Animation::kFlagBones; ++k) moved = std::max(moved, std::fabs(a[k] - b[k]));
    EXPECT_GT(moved, 1e-3f);
    Animation::Shutdown();
    EXPECT_FALSE(Animation::BodiesUseFigure());
    EXPECT_EQ(Animation::SequenceBank::Count(), 0) << "Shutdown releases the bank";
    EXPECT_EQ(Animation::GetDribbleTables().touchCount + Animation::GetDribbleTables().moveCount, 0)
        << "and the tables that point into it";
    EXPECT_EQ(Animation::EvaluatorContext(), nullptr);
    freeAfter[cycle] = MEM_totalfree(0);
  }
  EXPECT_EQ(sequences[0], sequences[1]) << "the image and the file are one bank";
  EXPECT_EQ(freeAfter[0], freeAfter[1]) << "Shutdown gives back all but the manager";

  // A kit whose clip block is a skeleton block lacks the fall-back clips:
  // the bodies stand without the figure, every bone at their root (the bank
  // loads all the same).
  EXPECT_TRUE(Animation::Init(kit.blocks[2], kit.blocks[1], kit.blocks[2], kit.Structure().c_str(), nullptr));
  EXPECT_FALSE(Animation::BodiesUseFigure());
  EXPECT_FALSE(first->HasFlag());
  Animation::Shutdown();
  EXPECT_EQ(MEM_totalfree(0), freeAfter[1]);
}


// The match plans its moves with a sequence's motion and turn; played, a
// node moves and turns the figure by its clips' root tracks. Over the kit
// the two agree for every clip sequence (the node ends where the plan
// said), mirrored sequences turning the other way, and a bank read without
// the animation data falls back to the even motion of its numbers.
// The shipped sets can blend: every member of a value blend set carries its
// key (event 42) and the set's turn range spans its members' directions;
// every member of a frame blend set has its contact record, and a poke
// played on one to its end moves as the set's blended motion predicts.
TEST(AnimationStart, TheShippedSetsHaveTheirKeysAndContactRecords) {
  namespace AB = Animation::Bank;
  BuiltKit kit;
  if (!kit.ready) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "data/cmn/be/dress0.big");
  ASSERT_TRUE(Animation::Init(kit.blocks[0], kit.blocks[1], kit.blocks[2], kit.Structure().c_str(), nullptr))
      << Animation::BankFault();
  int valueSets = 0, frameSets = 0;
  for (int i = 0; i < Animation::SequenceBank::Count(); ++i) {
    const AB::Sequence* e = Animation::SequenceBank::Get(i);
    if (e->GetKind() == AB::KIND_VALUE_BLEND) {
      const auto* set = static_cast<const AB::ValueBlendSet*>(e);
      ++valueSets;
      ASSERT_GT(set->memberCount, 0) << e->name;
      for (int m = 0; m < set->memberCount; ++m) {
        const AB::EventRecord* key = nullptr;
        const AB::EventRecord* phase = nullptr;
        ASSERT_TRUE(set->members[m]->FindEventType42(&key)) << set->members[m]->name;
        ASSERT_TRUE(set->members[m]->GetPhaseEvent(&phase)) << set->members[m]->name;
        EXPECT_GE(phase->F32(4), set->turnLow) << set->members[m]->name;
        EXPECT_LE(phase->F32(4), set->turnHigh) << set->members[m]->name;
      }
      EXPECT_LE(set->smallest, set->largest) << e->name;
    } else if (e->GetKind() == AB::KIND_FRAME_BLEND) {
      const auto* set = static_cast<const AB::FrameBlendSet*>(e);
      ++frameSets;
      for (int m = 0; m < set->memberCount; ++m) EXPECT_GT(set->ContactFrameOf(set->members[m]), 0) << e->name;
      ASSERT_LE(set->smallestContact, set->largestContact) << e->name;
      AB::AnimationControllerType12* poke = AB::AnimationControllerType12::Make(set, set->largestContact, false);
      ASSERT_NE(poke, nullptr) << e->name;
      Animation::AddRef(poke);
      const float at[3] = {0, 0, 0};
      poke->Start(at, 0.0f);
      int ticks = 0;
      for (; poke->GetTimeRemaining() > 0.0f && ticks < 1000; ++ticks) poke->Update(1.0f);
      float distance = 0, direction = 0;
      set->MotionBetween(static_cast<float>(set->largestContact), 0.0f, static_cast<float>(ticks), 0.0f, false,
                         &distance, &direction);
      EXPECT_GT(distance, 1.0f) << e->name;
      EXPECT_NEAR(poke->position[0], distance * std::sin(6.2831853f * direction), 0.01f) << e->name;
      EXPECT_NEAR(poke->position[2], distance * std::cos(6.2831853f * direction), 0.01f) << e->name;
      Animation::Release(poke);
    }
  }
  EXPECT_GT(valueSets, 10);
  EXPECT_GT(frameSets, 0);
  Animation::Shutdown();
}

// The start builds the idle table and the turn data set from the shipped
// bank: every idle but the default weighs something and a standing
// player's stoppage context admits several; the turn moves come in
// entry-speed order, the heads and not their alternatives, each running
// one's alternative taken at the other stride; the end empties both. (The
// set also holds the conceding team's reactions, which share kind 1 and
// flag 0x100000; they do not turn.)
TEST(AnimationStart, TheShippedBankGivesIdlesAndTurnMoves) {
  BuiltKit kit;
  if (!kit.ready) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "data/cmn/be/dress0.big");
  ASSERT_TRUE(Animation::Init(kit.blocks[0], kit.blocks[1], kit.blocks[2], kit.Structure().c_str(), nullptr))
      << Animation::BankFault();
  const Animation::IdleTable& idles = Animation::GetIdleTable();
  ASSERT_GT(idles.count, 4);
  int admitted = 0;
  for (int i = 0; i < idles.count; ++i) {
    const Animation::IdleRecord& r = idles.records[i];
    const bool fallback = std::strcmp(r.sequence->name, Animation::IDLE_DEFAULT_NAME) == 0;
    EXPECT_EQ(r.weight > 0, !fallback) << r.sequence->name;
    admitted += !r.marked && (r.flags & 0x12u) && r.weight;
  }
  EXPECT_GT(admitted, 2);
  const Animation::TurnDataSet& turns = Animation::GetTurnDataSet();
  int moves = 0;
  for (int i = 0; i < turns.count; ++i) {
    const Animation::TurnItem& t = turns.items[i];
    ASSERT_NE(t.sequence, nullptr);
    if (i > 0) EXPECT_LE(turns.items[i - 1].speed, t.speed) << t.sequence->name;
    if (std::strncmp(t.sequence->name, "TURN_", 5) != 0) continue;
    ++moves;
    EXPECT_GT(std::fabs(t.endHeading), 0.1f) << t.sequence->name;
    EXPECT_TRUE(t.sequence->IsGroupHead()) << t.sequence->name;
    if (t.sequence->CountAlternatives() > 1)
      EXPECT_NE(Animation::ChooseTurnAlternative(t.sequence, 0.25f), t.sequence) << t.sequence->name;
  }
  EXPECT_GT(moves, 10);
  Animation::Shutdown();
  EXPECT_EQ(Animation::GetIdleTable().count, 0);
  EXPECT_EQ(Animation::GetTurnDataSet().count, 0);
}

TEST(AnimationStart, TheMatchPlansWithTheMotionItsNodesPlay) {
  using Animation::Bank::Sequence;
  BuiltKit kit;
  if (!kit.ready) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "data/cmn/be/dress0.big");
  ASSERT_TRUE(Animation::Init(kit.blocks[0], kit.blocks[1], kit.blocks[2], kit.Structure().c_str(), nullptr))
      << Animation::BankFault();
  int played = 0, moving = 0, turning = 0;
  for (int i = 0; i < Animation::SequenceBank::Count(); ++i) {
    const Sequence* e = Animation::SequenceBank::Get(i);
    if (e->GetKind() != Animation::Bank::KIND_CLIP) continue;
    const auto* clip = static_cast<const Animation::Bank::ClipSequence*>(e);
    const float d = static_cast<float>(e->GetDuration());
    float direction = 0, distance = 0;
    Sequence::MotionBetween(e, 0.0f, d, &direction, &distance);
    const float turn = Sequence::TurnBetween(e, 0.0f, d, false);
    EXPECT_LT(std::fabs(Animation::WrapTurn(Sequence::TurnBetween(e, 0.0f, d, true) + turn)), 1e-4f) << e->name;
    // The planners' whole-sequence turn is the same tracks'.
    EXPECT_FLOAT_EQ(e->GetTurn(), turn) << e->name;
    Animation::Bank::SequenceNodeController* node =
        Animation::Bank::SequenceNodeController::Make(clip, 1.0f, 0.0f, false);
    ASSERT_NE(node, nullptr);
    Animation::AddRef(node);
    const float at[3] = {0, 0, 0};
    node->Start(at, 0.0f);
    for (int t = 0; t < e->GetDuration(); ++t) node->Update(1.0f);
    EXPECT_NEAR(node->position[0], distance * std::sin(6.2831853f * direction), 0.05f) << e->name;
    EXPECT_NEAR(node->position[2], distance * std::cos(6.2831853f * direction), 0.05f) << e->name;
    EXPECT_LT(std::fabs(Animation::WrapTurn(node->GetHeading() - turn)), 1e-3f) << e->name;
    Animation::Release(node);
    ++played;
    moving += distance > 1.0f;
    turning += std::fabs(turn) > 0.01f;
    if (HasFailure()) break;
  }
  EXPECT_GT(played, 1000);
  EXPECT_GT(moving, played / 4);
  EXPECT_GT(turning, 10);
  Animation::Shutdown();

  // Without the animation data the clips have no tracks: even motion.
  uint32_t imageSize = 0;
  void* image = FILE_loadsizequiet((kit.archive + "|animlist.bin").c_str(), &imageSize, 0);
  ASSERT_NE(image, nullptr);
  char error[160] = "";
  ASSERT_TRUE(Animation::SequenceBank::Load(static_cast<const uint8_t*>(image), imageSize, error, sizeof error))
      << error;
  MEM_free(image);
  for (int i = 0; i < Animation::SequenceBank::Count(); ++i) {
    const Sequence* e = Animation::SequenceBank::Get(i);
    if (e->GetKind() != Animation::Bank::KIND_CLIP || e->GetSpeed() <= 1.0f) continue;
    float direction = 0, distance = 0;
    Sequence::MotionBetween(e, 2.0f, 6.0f, &direction, &distance);
    EXPECT_FLOAT_EQ(distance, 4.0f * e->GetSpeed()) << e->name;
    EXPECT_NEAR(Sequence::TurnBetween(e, 0.0f, 10.0f, false), e->GetTurn() * 10.0f / e->GetDuration(), 1e-6f)
        << e->name;
    break;
  }
  Animation::SequenceBank::Clear();
}
}  // namespace
