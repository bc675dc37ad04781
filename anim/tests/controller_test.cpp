/*
 * Checks the fixed block pool that animation controllers live in, then the controllers built on it
 * and the banks they play from. Bank text is turned into clips and sets, a controller made from
 * one of them takes a block, and its reference count decides when the block goes back, so the
 * pool's in-use count shows whether anything leaked. A controller from Make or ClipNode starts
 * with no reference, while one from a request's Create starts with one, and the releases in the
 * tests follow from that. The pool and the main bank are shared by the tests: the pool is set up
 * anew before a test, and a bank has to be loaded before its entries are looked up.
 */
#include "anim/controller.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "anim/animbank.h"
#include "anim/blendctrl.h"
#include "anim/body.h"
#include "anim/crossfade.h"
#include "anim/facingctrl.h"
#include "anim/heightset.h"
#include "anim/interceptrun.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "anim/matchbody.h"
#include "anim/nodectrl.h"
#include "anim/runup.h"
#include "anim/tests/bank_text.h"
#include "tools/animbank/animbank_writer.h"

namespace {

using Animation::AnimationController;
using Animation::SequenceInstancePool;

// The pool is one shared instance, so SetUp has to call Init again even after a test that gave it
// another size, as the small-block test does with 3 blocks. TearDown takes back the blocks a test
// leaves in use, which lets a test end without releasing them.
class Pool : public ::testing::Test {
 protected:
  void SetUp() override { pool().Init(Animation::ANIMPOOL_BLOCKS, Animation::ANIMPOOL_BLOCKBYTES); }
  void TearDown() override { SequenceInstancePool::Reset(); }
  static SequenceInstancePool& pool() { return SequenceInstancePool::Instance(); }
};

// Drains the pool to fix its layout and serials, then frees chosen blocks and allocates again to
// show the order of reuse through the addresses it gets back.
TEST_F(Pool, GivesTwoHundredBlocksAndReusesTheLastFreed) {
  std::vector<void*> blocks;
  uint32_t serial = 0;
  for (int i = 0; i < Animation::ANIMPOOL_BLOCKS; ++i) {
    void* b = pool().Alloc(Animation::ANIMCTRL_UNTYPED);
    ASSERT_NE(b, nullptr) << i;
    // Serials start at 1 after Init and go up by one with a successful allocation, so a block's
    // serial tells one use of it from a later one.
    EXPECT_EQ(pool().GetInfo(b)->serial, ++serial);
    EXPECT_EQ(pool().GetInfo(b)->type, Animation::ANIMCTRL_UNTYPED);
    blocks.push_back(b);
  }
  // In address order, every block large enough for a controller and aligned
  // for one.
  for (size_t i = 1; i < blocks.size(); ++i)
    EXPECT_EQ(static_cast<char*>(blocks[i]) - static_cast<char*>(blocks[i - 1]),
              static_cast<std::ptrdiff_t>(pool().BlockSize()));
  // At least, not equal: the pool may round the requested size up, as the small-block test shows.
  EXPECT_GE(pool().BlockSize(), Animation::ANIMPOOL_BLOCKBYTES);
  // The second block is checked because its address depends on the block size as well as on the
  // start of the pool; a size that broke the alignment would show here and not in blocks[0].
  EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[1]) % alignof(Animation::Bank::SequenceNodeController), 0u);

  // A failed allocation gives null and uses up no serial: the next block handed out below still
  // gets serial + 1.
  EXPECT_EQ(pool().Alloc(Animation::ANIMCTRL_UNTYPED), nullptr);  // the 201st
  EXPECT_EQ(pool().Peak(), Animation::ANIMPOOL_BLOCKS);
  // Freed in the order 17, 42, the blocks come back as 42, 17. With 200 blocks the last serial was
  // 200, so 42 gets 201 and 17 gets 202.
  pool().Free(blocks[17]);
  pool().Free(blocks[42]);
  EXPECT_EQ(pool().InUseCount(), Animation::ANIMPOOL_BLOCKS - 2);
  EXPECT_EQ(pool().Alloc(3), blocks[42]);  // last freed, first reused
  EXPECT_EQ(pool().GetInfo(blocks[42])->serial, serial + 1);
  EXPECT_EQ(pool().Alloc(3), blocks[17]);
  EXPECT_EQ(pool().GetInfo(blocks[17])->serial, serial + 2);
  // Two blocks went and came back, so the use rose to the full pool again but not past the old
  // peak.
  EXPECT_EQ(pool().Peak(), Animation::ANIMPOOL_BLOCKS);

  // A freed block freed again, or a pointer the pool never gave, changes
  // nothing.
  pool().Free(blocks[5]);
  // If the second free put the block on the free list again, two later allocations would share it.
  // The end of the test rules that out: one Alloc gives blocks[5] and the next gives null.
  pool().Free(blocks[5]);
  int outside = 0;
  pool().Free(&outside);
  // An address inside the pool but not at the start of a block is refused too, and blocks[6] stays
  // in use.
  pool().Free(static_cast<char*>(blocks[6]) + 4);
  EXPECT_EQ(pool().InUseCount(), Animation::ANIMPOOL_BLOCKS - 1);
  EXPECT_EQ(pool().Alloc(0), blocks[5]);
  EXPECT_EQ(pool().Alloc(0), nullptr);
}

TEST_F(Pool, SmallBlocksAreFourBytesAndThePeakStays) {
  // Asks for 3 blocks of 2 bytes, in place of the pool SetUp made. The size is raised to 4, which
  // the distances between a, b and c confirm.
  pool().Init(3, 2);
  EXPECT_EQ(pool().BlockSize(), 4u);
  char* a = static_cast<char*>(pool().Alloc(1));
  char* b = static_cast<char*>(pool().Alloc(1));
  char* c = static_cast<char*>(pool().Alloc(1));
  EXPECT_EQ(b - a, 4);
  EXPECT_EQ(c - b, 4);
  EXPECT_EQ(pool().Alloc(1), nullptr);
  pool().Free(b);
  pool().Free(a);
  // The peak records the highest use since Init, so it stays at 3 while two frees bring the use
  // down to 1.
  EXPECT_EQ(pool().Peak(), 3);
  EXPECT_EQ(pool().InUseCount(), 1);
  EXPECT_EQ(pool().Alloc(1), a);
  EXPECT_EQ(pool().Alloc(1), b);
}

// Controllers record their type in the pool; the last reference returns
// the block; a holder that outlives a reset of the pool drops nothing twice.
TEST_F(Pool, ControllersAreCountedAndGoBackToThePool) {
  std::string error;
  ASSERT_TRUE(banktext::Load("seq STEP duration=10\n", &error)) << error;
  const Animation::Bank::Sequence* seq = banktext::Find("STEP");
  const auto* clip = static_cast<const Animation::Bank::ClipSequence*>(seq);
  AnimationController* c = Animation::ClipNode(seq, 1.0f);
  ASSERT_NE(c, nullptr);
  AnimationController* base = c;
  EXPECT_EQ(base->GetType(), Animation::ANIMCTRL_SEQUENCENODE);
  EXPECT_EQ(base->GetFamily(), Animation::ANIMFAMILY_CLIP);
  EXPECT_EQ(pool().GetInfo(c)->type, Animation::ANIMCTRL_SEQUENCENODE);
  EXPECT_FLOAT_EQ(base->GetTimeRemaining(), 10.0f);
  // ClipNode hands the controller over with no reference counted. Two AddRefs and one Release
  // therefore leave one reference and the block in use; the second Release gives the block back.
  Animation::AddRef(c);
  Animation::AddRef(c);
  Animation::Release(c);
  EXPECT_EQ(pool().InUseCount(), 1);
  Animation::Release(c);
  EXPECT_EQ(pool().InUseCount(), 0);
  Animation::Release(c);  // already back in the pool
  EXPECT_EQ(pool().InUseCount(), 0);

  Animation::MatchBody holder;
  PlayerBody& body = *holder;
  // A node held still (rate 0) never ends.
  body.SetController(Animation::Bank::SequenceNodeController::Make(clip, 0.0f, 0.0f, false), 0, 0);
  EXPECT_EQ(body.GetCurrent()->GetTimeRemaining(), Animation::ANIMCTRL_NEVER_ENDS);
  EXPECT_EQ(body.GetCurrent()->GetFamily(), Animation::ANIMFAMILY_CLIP);
  // The body still holds the controller when its block is taken away. It has to notice this, both
  // when asked for its sequence and when it lets the controller go, or the block would be freed
  // twice.
  SequenceInstancePool::Reset();
  EXPECT_EQ(body.GetCurrentSequence(), nullptr);  // its block is free
  body.SetController(nullptr, 0, 0);
  EXPECT_EQ(pool().InUseCount(), 0);
  // The pool still hands out blocks after the reset. This node is not released here; TearDown
  // takes its block back.
  EXPECT_NE(Animation::ClipNode(seq, 1.0f), nullptr);
}

// Takes blocks until the pool gives null, then expects both ways of making a node to return null
// instead of building one without memory.
TEST_F(Pool, AnExhaustedPoolMakesNoController) {
  while (pool().Alloc(Animation::ANIMCTRL_UNTYPED)) {
  }
  std::string error;
  ASSERT_TRUE(banktext::Load("seq STEP duration=4\n", &error)) << error;
  const Animation::Bank::Sequence* seq = banktext::Find("STEP");
  EXPECT_EQ(Animation::ClipNode(seq, 1.0f), nullptr);
  EXPECT_EQ(Animation::Bank::SequenceNodeController::Make(static_cast<const Animation::Bank::ClipSequence*>(seq), 1.0f,
                                                          0.0f, false),
            nullptr);
}

// A node request plays its target when that is a clip sequence, else the
// bank's entry 0 when that is one, else nothing.
TEST_F(Pool, NodeRequestsFallBackToEntryZero) {
  std::vector<animbank::Entry> entries;
  std::string error;
  ASSERT_TRUE(animbank::Parse("seq FIRST duration=8\nseq SET node=7 duration=8\nmembers FIRST\n"
                             "seq SECOND duration=6\n",
                             "test", &entries, &error))
      << error;
  std::vector<uint8_t> image;
  ASSERT_TRUE(animbank::Write(entries, &image, &error)) << error;
  ASSERT_TRUE(Animation::SequenceBank::Load(image.data(), image.size(), nullptr, 0));

  // Targets are entries of the bank, which lays its kinds out in runs
  // (FIRST, SECOND, then the set); the match numbers its records alike.
  Animation::Bank::SequenceBank* bank = Animation::Bank::BankAt(0);
  ASSERT_EQ(bank, Animation::SequenceMainBank());
  // The text lists SET before SECOND, but clips are laid out first, so SECOND has index 1. The
  // indices are looked up because text order does not give them.
  const uint32_t second = bank->FindByName("SECOND")->Index(), set = bank->FindByName("SET")->Index();
  ASSERT_EQ(second, 1u);
  ASSERT_EQ(static_cast<int>(second), Animation::SequenceBank::FindByName("SECOND")->Index());
  // SECOND is a clip and plays itself. The set is no clip, and 99 lies past the three entries, so
  // both fall back to FIRST. The target 0x10001 plays SECOND just as 1 does, so the added high bit
  // does not affect the lookup.
  struct {
    uint32_t target;
    const char* plays;
  } cases[] = {{second, "SECOND"}, {set, "FIRST"}, {0x10000 | second, "SECOND"}, {99, "FIRST"}};
  for (const auto& c : cases) {
    const Animation::SequenceNodeRequest request(c.target, bank, 3);
    AnimationController* out = nullptr;
    AnimationController* made = request.Create(&out);
    ASSERT_NE(made, nullptr) << c.target;
    // The return value and the out pointer are the same controller with a single reference between
    // them, so one Release is enough.
    EXPECT_EQ(made, out);
    EXPECT_EQ(made->refs, 1);
    EXPECT_EQ(made->GetType(), Animation::ANIMCTRL_SEQUENCENODE);
    EXPECT_NE(dynamic_cast<Animation::Bank::SequenceNodeController*>(made), nullptr) << "the bank's own node";
    EXPECT_STREQ(made->GetSequence()->name, c.plays) << c.target;
    EXPECT_FLOAT_EQ(made->GetTime(), 3.0f);
    Animation::Release(made);
  }
  // A request without a bank has nowhere to look.
  AnimationController* out = reinterpret_cast<AnimationController*>(&error);
  EXPECT_EQ(Animation::SequenceNodeRequest(second, nullptr, 0).Create(&out), nullptr);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(pool().InUseCount(), 0);

  // A bank whose entry 0 is no clip sequence (its clips would come first).
  entries.clear();
  ASSERT_TRUE(animbank::Parse("seq ONLYSET node=7\n", "test", &entries, &error));
  ASSERT_TRUE(animbank::Write(entries, &image, &error)) << error;
  ASSERT_TRUE(Animation::SequenceBank::Load(image.data(), image.size(), nullptr, 0));
  out = reinterpret_cast<AnimationController*>(&error);
  // Target 0 and the fallback are the same entry here, and it is a set, so neither attempt finds a
  // clip.
  EXPECT_EQ(Animation::SequenceNodeRequest(0, Animation::Bank::BankAt(0), 0).Create(&out), nullptr);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(pool().InUseCount(), 0);
  Animation::SequenceBank::Clear();
}

// A presentation bank beside the main bank: its follow-ups name its own
// entries, past the main bank's 2048 among them, and every controller
// playing one of its entries answers for it and not for the main bank (and
// the other way round), so either can be released while nothing plays it.
TEST_F(Pool, ControllersAnswerForTheBankTheyPlayFrom) {
  const std::string playable =
      "seq F_STAND kind=60 group=0 duration=32\nevent 39 0 value=0\nevent 40 0 value=0\n"
      "seq F_JOG kind=60 group=0 duration=24 speed=5.0\nevent 39 0 value=5\n"
      "seq F_SS node=7 kind=60 group=1 duration=32 set=speed\nentry F_STAND\nentry F_JOG\n"
      "seq MOVES node=7 kind=60 group=2 duration=32 set=direction\nentry F_SS\n"
      "seq POKE duration=30\nevent 27 10 distance=20\n"
      "seq POKES node=7 set=frames duration=30\nmembers POKE\n"
      "seq V_LOW node=3 duration=20\nevent 21 0 angle=0 below=0.1 above=0.1\n"
      "seq V_HIGH node=3 duration=20\nevent 21 0 angle=0 below=0.1 above=0.1\n"
      "seq VARIANTS node=7 duration=20\nmembers V_LOW V_HIGH\n"
      "seq HEIGHTS node=7 duration=20\nmembers VARIANTS\n";
  std::string error;
  ASSERT_TRUE(banktext::Load(playable, &error)) << error;
  Animation::Bank::SequenceBank* main = Animation::Bank::BankAt(0);
  ASSERT_EQ(main, Animation::SequenceMainBank());

  // The presentation bank: the same entries behind 2100 clips, the first of
  // which follows on with its last.
  std::string text = "seq P0000 duration=4 next=P2099\n";
  for (int i = 1; i < 2100; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "seq P%04d duration=4\n", i);
    text += line;
  }
  std::vector<animbank::Entry> entries;
  std::vector<uint8_t> image;
  ASSERT_TRUE(animbank::Parse(text + playable, "test", &entries, &error)) << error;
  ASSERT_TRUE(animbank::Write(entries, &image, &error, 4096)) << error;
  char why[160] = "";
  Animation::Bank::SequenceBank* pres =
      Animation::Bank::SequenceBank::Create(image.data(), image.size(), nullptr, why, sizeof why);
  ASSERT_NE(pres, nullptr) << why;
  ASSERT_NE(pres->Number(), main->Number());

  const Animation::Bank::Sequence* first = pres->FindByName("P0000");
  ASSERT_NE(first, nullptr);
  // The case depends on this: an index below the main bank's size would not show that a follow-up
  // can reach past it.
  ASSERT_GE(pres->FindByName("P2099")->Index(), Animation::SEQBANK_MAXSEQUENCES);
  const Animation::SequenceRequestBase* request = first->GetFollowUpRequest();
  ASSERT_NE(request, nullptr);
  ASSERT_EQ(request->GetType(), Animation::SEQREQUEST_NODE);
  // The out pointer may be null; the returned controller still carries a reference, which is
  // released below.
  AnimationController* next = request->Create(nullptr);
  ASSERT_NE(next, nullptr) << "an entry past the main bank's size";
  EXPECT_STREQ(next->GetSequence()->name, "P2099");
  EXPECT_EQ(next->GetSequence()->bank, pres);
  EXPECT_TRUE(next->IsFromBank(pres));
  EXPECT_FALSE(next->IsFromBank(main));
  Animation::Release(next);

  using namespace Animation::Bank;
  // Runs the same checks with the banks swapped. Both hold the playable entries under the same
  // names, so a controller that answered by name or for a fixed bank would fail in one of the two
  // passes.
  for (Animation::Bank::SequenceBank* bank : {main, pres}) {
    Animation::Bank::SequenceBank* other = bank == main ? pres : main;
    const auto find = [bank](const char* name) { return bank->FindByName(name); };
    const auto* moves = AsDirectionSet(find("MOVES"));
    const auto* pokes = find("POKES");
    const auto* variants = find("VARIANTS");
    ASSERT_NE(moves, nullptr);
    // The kinds are asserted first because the static_casts in the table below do not check them.
    ASSERT_EQ(pokes->GetKind(), static_cast<uint32_t>(KIND_FRAME_BLEND));
    ASSERT_EQ(variants->GetKind(), static_cast<uint32_t>(KIND_VALUE_BLEND));
    // The root is built directly in a block taken from the pool, and it needs the reference added
    // next so that a single Release later destroys it.
    AnimationController* fading = CrossFadeController::Create(pool().Alloc(Animation::ANIMCTRL_CROSSFADE));
    Animation::AddRef(fading);
    struct {
      const char* what;
      AnimationController* c;
    } made[] = {
        {"sequence node", SequenceNodeController::Make(static_cast<const ClipSequence*>(find("POKE")), 1, 0, false)},
        {"play sequence", PlaySequenceController::Make(moves, 0.0f, 2.0f, 0.0f)},
        {"run-up path", AnimationControllerType6::Make(moves, nullptr, nullptr)},
        {"intercept run", AnimationControllerType7::Make(nullptr, false, 2.0f, 0.0f, 0.0f, moves)},
        {"in-place facing", AnimationControllerType9::Make(moves, nullptr, 0.0f, 0.0f)},
        {"value blend", AnimationControllerType10::Make(static_cast<const ValueBlendSet*>(variants), 1, 1, 0, false)},
        {"height set", AnimationControllerType11::Make(find("HEIGHTS"), 0, 0, 1, 0, false)},
        {"frame blend", AnimationControllerType12::Make(static_cast<const FrameBlendSet*>(pokes), 10, false)},
    };
    for (const auto& m : made) {
      SCOPED_TRACE(m.what);
      ASSERT_NE(m.c, nullptr);
      Animation::AddRef(m.c);
      EXPECT_TRUE(m.c->IsFromBank(bank));
      EXPECT_FALSE(m.c->IsFromBank(other));
      // A null bank matches nothing; it does not stand for any bank.
      EXPECT_FALSE(m.c->IsFromBank(nullptr));
    }
    // The root answers for what it holds.
    static_cast<CrossFadeController*>(fading)->Play(made[0].c, 0.0f, 0.0f, 0);
    EXPECT_TRUE(fading->IsFromBank(bank));
    EXPECT_FALSE(fading->IsFromBank(other));
    // Drops the root's hold on the sequence node. The test's own reference keeps the node until
    // the loop below releases it with the others.
    Animation::Release(fading);
    for (const auto& m : made) Animation::Release(m.c);
  }
  // Must be zero before the presentation bank is released, since a controller still in use could
  // be playing one of its entries.
  EXPECT_EQ(pool().InUseCount(), 0);
  pres->Release();
  Animation::SequenceBank::Clear();
}

}  // namespace
