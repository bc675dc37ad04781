// Turn choice: the best-item order and its limits, the alternative by
// phase, and the turn node that lands the move on the wanted facing.
#include "anim/turnchoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/clipseq.h"
#include "anim/tests/bank_text.h"
#include "anim/tests/root_tracks.h"

namespace {

using Animation::ChooseTurnItem;
using Animation::TurnChoiceBody;
using Animation::TurnDataSet;
using Animation::TurnItem;
using Animation::TurnNodeController;
using Animation::WrapTurn;
using namespace Animation::Bank;

class TurnChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Animation::SequenceInstancePool::Instance().Init(Animation::ANIMPOOL_BLOCKS, 588);
    flagged_.flags = Animation::TURN_FLAGGED;
  }
  void TearDown() override { EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), 0); }

  TurnItem Item(float speed, float endHeading, float followTurnOffset, float followSpeed, float turn = 0.0f) {
    TurnItem i;
    i.sequence = &s_;
    i.speed = speed;
    i.turn = turn;
    i.followSpeed = followSpeed;
    i.endHeading = endHeading;
    i.followTurnOffset = followTurnOffset;
    return i;
  }

  const Clip turning_ = roottrack::MakeClip(0, 0, 40, 0, roottrack::Turning().P());
  const ClipSequence s_ = roottrack::MakeSequence(&turning_, 1);
  ClipSequence flagged_ = roottrack::MakeSequence(&turning_, 1);
};

// A standing body facing 0 asked to face and run a quarter turn round.
constexpr float kFacing = 0.25f, kTravel = 0.25f, kExitSpeed = 0.0f;

TEST_F(TurnChoiceTest, NoTurnInsideBothTriggers) {
  const std::vector<TurnItem> items = {Item(0, 0.12f, 0.1f, 0)};
  const TurnDataSet set{items.data(), static_cast<int>(items.size())};
  TurnChoiceBody body;
  body.headingError = 0.05f;
  // Facing change 0.12, travel-facing change 0.1 against a heading error
  // of 0.05: both within the jostle trigger 0.125, though the item fits.
  EXPECT_EQ(ChooseTurnItem(set, body, 0.12f, 0.22f, 0, Animation::kJostleTurnLimits), -1);
  // The body's own trigger (1/9 turn) is passed by the facing change alone.
  EXPECT_EQ(ChooseTurnItem(set, body, 0.12f, 0.22f, 0, Animation::kBodyTurnLimits), 0);
}

TEST_F(TurnChoiceTest, EachLimitRulesAnItemOut) {
  const struct {
    const char* what;
    TurnItem item;
    bool taken;
  } cases[] = {
      {"fits", Item(0, 0.25f, 0, 0), true},
      {"entry speed", Item(2.5f, 0.25f, 0, 0), false},
      {"exit speed", Item(0, 0.25f, 0, 4.5f), false},
      {"start turn", Item(0, 0.25f, 0, 0, 0.07f), false},
      {"end heading", Item(0, 0.32f, 0, 0), false},
      {"exit turn", Item(0, 0.25f, 0.07f, 0), false},
  };
  for (const auto& c : cases) {
    const TurnDataSet set{&c.item, 1};
    EXPECT_EQ(ChooseTurnItem(set, TurnChoiceBody{}, kFacing, kTravel, kExitSpeed, Animation::kBodyTurnLimits) == 0,
              c.taken)
        << c.what;
  }
}

TEST_F(TurnChoiceTest, FlaggedMovesNeedTheBodysPermission) {
  TurnItem item = Item(0, 0.25f, 0, 0);
  item.sequence = &flagged_;
  const TurnDataSet set{&item, 1};
  TurnChoiceBody body;
  EXPECT_EQ(ChooseTurnItem(set, body, kFacing, kTravel, kExitSpeed, Animation::kBodyTurnLimits), 0);
  body.flaggedTurnsAllowed = false;
  EXPECT_EQ(ChooseTurnItem(set, body, kFacing, kTravel, kExitSpeed, Animation::kBodyTurnLimits), -1);
}

TEST_F(TurnChoiceTest, StartTurnIsMeasuredAgainstTheHeadingErrorOnlyWhenRunning) {
  // The item starts with travel 0.05 off its facing; the body runs with the
  // same error, so only a running body finds the start turn fitting.
  const TurnItem item = Item(1.5f, 0.25f, 0.1f, 0, 0.1f);
  const TurnDataSet set{&item, 1};
  TurnChoiceBody body;
  body.headingError = 0.1f;
  body.speed = 1.5f;
  EXPECT_EQ(ChooseTurnItem(set, body, kFacing, 0.35f, kExitSpeed, Animation::kBodyTurnLimits), 0);
  body.speed = 0.9f;
  EXPECT_EQ(ChooseTurnItem(set, body, kFacing, 0.35f, kExitSpeed, Animation::kBodyTurnLimits), -1);
}

TEST_F(TurnChoiceTest, TiesGoByEntrySpeedThenExitSpeedWithTheExitTurnAsGate) {
  // A and B always end within 0.0111 of each other on the facing error: the
  // later one replaces the earlier only when its exit turn is no worse and
  // its entry speed is closer by 0.25, or as close and its exit speed closer
  // by 0.25.
  const struct {
    const char* what;
    TurnItem a, b;
    int winner;      // 0 for a, 1 for b
    bool orderFree;  // the same item wins with the set reversed
  } cases[] = {
      {"entry speed decides", Item(1.0f, 0.25f, 0, 0), Item(0.5f, 0.245f, 0.005f, 0), 1, true},
      {"entry speed near: exit speed decides", Item(1.0f, 0.25f, 0, 2.0f), Item(0.9f, 0.245f, 0, 1.0f), 1, true},
      {"speeds near: the first stays", Item(1.0f, 0.25f, 0, 2.0f), Item(0.9f, 0.245f, 0, 1.9f), 0, false},
      {"a better exit turn alone does not replace", Item(0, 0.25f, 0.03f, 0), Item(0, 0.245f, 0.0f, 0), 0, false},
      {"a worse exit turn is never made up by speed", Item(1.0f, 0.25f, 0, 2.0f), Item(0.0f, 0.25f, 0.03f, 0.0f), 0,
       false},
  };
  for (const auto& c : cases) {
    const TurnItem ab[2] = {c.a, c.b};
    EXPECT_EQ(ChooseTurnItem({ab, 2}, TurnChoiceBody{}, kFacing, kTravel, kExitSpeed, Animation::kBodyTurnLimits),
              c.winner)
        << c.what;
    if (c.orderFree) {
      const TurnItem ba[2] = {c.b, c.a};
      EXPECT_EQ(ChooseTurnItem({ba, 2}, TurnChoiceBody{}, kFacing, kTravel, kExitSpeed, Animation::kBodyTurnLimits),
                1 - c.winner)
          << c.what << " (reversed)";
    }
  }
}

TEST_F(TurnChoiceTest, SequenceWithoutAlternativesIsItsOwnChoice) {
  for (float phase : {0.0f, 0.3f, -0.4f})
    EXPECT_EQ(Animation::ChooseAlternativeByPhase(&s_, phase, nullptr), &s_) << phase;
  EXPECT_EQ(Animation::ChooseAlternativeByPhase(nullptr, 0.0f, nullptr), nullptr);
}

TEST_F(TurnChoiceTest, TurnNodeEndsOnTheWantedFacingFromRandomStarts) {
  const float origin[3] = {0, 0, 0};
  const float ownTurn = TurnBetween(s_, 0.0f, SequenceDuration(s_), false);
  std::mt19937 rng(93);
  std::uniform_real_distribution<float> turn(-0.5f, 0.5f);
  for (int run = 0; run < 200; ++run) {
    const float start = turn(rng), wanted = turn(rng);
    TurnItem item = Item(0, ownTurn, 0, 0);
    TurnNodeController* n = TurnNodeController::Create(
        Animation::SequenceInstancePool::Instance().Alloc(Animation::ANIMCTRL_SEQUENCENODE), &s_, item, wanted);
    ASSERT_NE(n, nullptr);
    Animation::AddRef(n);
    EXPECT_EQ(n->GetType(), Animation::ANIMCTRL_SEQUENCENODE);
    n->Start(origin, start);
    // Uneven frame steps, as a match under load might give.
    while (n->GetTimeRemaining() > 1e-4f) n->Update(std::min(n->GetTimeRemaining(), run % 2 ? 1.0f : 0.75f));
    EXPECT_LT(std::fabs(WrapTurn(n->heading - wanted)), 0.001f) << "start " << start << " wanted " << wanted;
    Animation::Release(n);
  }
}

TEST_F(TurnChoiceTest, HeadingStepIsZeroForAnExactMoveAndForOneWithNoTimeLeft) {
  const float origin[3] = {0, 0, 0};
  const float ownTurn = TurnBetween(s_, 0.0f, SequenceDuration(s_), false);
  const TurnItem item = Item(0, ownTurn, 0, 0);
  auto make = [&](float wanted) {
    TurnNodeController* n = TurnNodeController::Create(
        Animation::SequenceInstancePool::Instance().Alloc(Animation::ANIMCTRL_SEQUENCENODE), &s_, item, wanted);
    Animation::AddRef(n);
    return n;
  };
  TurnNodeController* exact = make(WrapTurn(0.1f + ownTurn));
  exact->Start(origin, 0.1f);
  EXPECT_NEAR(exact->HeadingStep(), 0.0f, 1e-6f);
  Animation::Release(exact);

  // A move run out before it starts: no division by zero, no turning.
  const Clip empty = roottrack::MakeClip(0, 0, 0, 0, roottrack::Turning().P());
  const ClipSequence none = roottrack::MakeSequence(&empty, 1);
  TurnNodeController* n = TurnNodeController::Create(
      Animation::SequenceInstancePool::Instance().Alloc(Animation::ANIMCTRL_SEQUENCENODE), &none, item, 0.3f);
  Animation::AddRef(n);
  n->Start(origin, 0.0f);
  EXPECT_LE(n->GetTimeRemaining(), 0.0f);
  EXPECT_EQ(n->HeadingStep(), 0.0f);
  n->Update(1.0f);
  EXPECT_TRUE(std::isfinite(n->heading));
  Animation::Release(n);
}

TEST_F(TurnChoiceTest, ChooseTurnOrRunPlaysTheBestItemOnANewNode) {
  const std::vector<TurnItem> items = {Item(1.0f, 0.25f, 0, 0), Item(0.5f, 0.245f, 0, 0)};
  const TurnDataSet set{items.data(), 2};
  TurnNodeController* n =
      Animation::ChooseTurnOrRun(set, TurnChoiceBody{}, kFacing, kTravel, kExitSpeed, Animation::kBodyTurnLimits, nullptr);
  ASSERT_NE(n, nullptr);
  EXPECT_FLOAT_EQ(n->Item().endHeading, 0.245f);
  EXPECT_FLOAT_EQ(n->WantedFacing(), kFacing);
  EXPECT_EQ(n->GetSequence(), &s_);
  // Without an own follow-up record the node plays in with no blend.
  EXPECT_EQ(TurnNodeController::GetBlendFrames(*n), 0.0f);
  EXPECT_EQ(TurnNodeController::GetBlendCurve(*n), 0);
  Animation::Release(n);
  EXPECT_EQ(Animation::ChooseTurnOrRun(set, TurnChoiceBody{}, 0.01f, 0.01f, kExitSpeed, Animation::kBodyTurnLimits,
                                       nullptr),
            nullptr);
}

}  // namespace

namespace {

// Turn moves over a compiled bank: which the turn data set keeps, in which
// order, with which values, and the alternative a stride phase takes.
// TURN_SLOW heads TURN_SLOW_ALT (ending as it does, starting at phase 0.35)
// and TURN_SLOW_OTHER (turning the other way: a move of its own); the
// last two sequences are no turn moves.
constexpr const char* kTurnBank =
    "seq RUN_CYCLE kind=60 duration=20\nevent 39 0 value=0\nevent 40 0 value=0\n"
    "seq RUN_SS node=7 kind=60 group=1 duration=20 set=speed\nentry RUN_CYCLE\n"
    "seq RUN node=7 kind=60 group=2 duration=20 set=direction\nentry RUN_SS\n"
    "seq TURN_SLOW kind=1 flags=0x100000 duration=20 speed=2 phase=0.1 startturn=0.05 turn=0.25 exit=RUN "
    "exitspeed=4 exitphase=0.2 exitturn=-0.1 blend=6\n"
    "alternatives TURN_SLOW_ALT TURN_SLOW_OTHER\n"
    "seq TURN_SLOW_ALT kind=1 flags=0x100000 duration=20 speed=2 phase=0.35 turn=0.25\n"
    "seq TURN_SLOW_OTHER kind=1 flags=0x100000 duration=20 speed=2 phase=0.3 turn=-0.25\n"
    "seq TURN_FAST kind=1 flags=0x100400 duration=16 speed=0.5 turn=0.5\n"
    "seq TURN_EQUAL kind=1 flags=0x100000 duration=16 speed=2 turn=0.125\n"
    "seq NOT_A_TURN kind=1 flags=0x400000 duration=16 speed=1 turn=0.25\n"
    "seq WRONG_KIND kind=2 flags=0x100000 duration=16 speed=1 turn=0.25\n";

class TurnDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(banktext::Load(kTurnBank, &why)) << why;
    Animation::BuildTurnDataSet();
  }
  void TearDown() override { Animation::ClearTurnDataSet(); }
  static const Animation::Bank::Sequence* S(const char* name) { return banktext::Find(name); }
};

TEST_F(TurnDataSetTest, KeepsHeadsAndMovesEndingOtherwiseByEntrySpeed) {
  const TurnDataSet& set = Animation::GetTurnDataSet();
  const char* const order[] = {"TURN_FAST", "TURN_SLOW", "TURN_SLOW_OTHER", "TURN_EQUAL"};
  ASSERT_EQ(set.count, 4);
  for (int i = 0; i < set.count; ++i) EXPECT_STREQ(set.items[i].sequence->name, order[i]) << i;
  // The values of a move: its own request, the request it exits by, and
  // its turn over its length.
  const TurnItem& slow = set.items[1];
  EXPECT_FLOAT_EQ(slow.speed, 2.0f);
  EXPECT_FLOAT_EQ(slow.turn, 0.05f);
  EXPECT_FLOAT_EQ(slow.third, 0.1f);
  EXPECT_FLOAT_EQ(slow.followSpeed, 4.0f);
  EXPECT_FLOAT_EQ(slow.followTurnOffset, -0.1f);
  EXPECT_NEAR(slow.endHeading, 0.25f, 1e-5f);
  // A move without an exit request exits at rest.
  EXPECT_EQ(set.items[0].followSpeed, 0.0f);
  EXPECT_EQ(set.items[0].followTurnOffset, 0.0f);
  Animation::ClearTurnDataSet();
  EXPECT_EQ(Animation::GetTurnDataSet().count, 0);
  EXPECT_EQ(Animation::GetTurnDataSet().items, nullptr);
}

TEST_F(TurnDataSetTest, ABankWithoutTurnMovesGivesAnEmptySet) {
  std::string why;
  ASSERT_TRUE(banktext::Load("seq RUN kind=1 flags=0x2 duration=20\n", &why)) << why;
  EXPECT_EQ(Animation::BuildTurnDataSet(), 0);
  EXPECT_EQ(Animation::GetTurnDataSet().count, 0);
}

TEST_F(TurnDataSetTest, StridePhaseChoosesAmongAlternativesEndingAlike) {
  const auto* head = S("TURN_SLOW");
  const auto* alt = S("TURN_SLOW_ALT");
  ASSERT_TRUE(head && alt);
  ASSERT_TRUE(Animation::EndsInSamePhase(head, alt));
  ASSERT_FALSE(Animation::EndsInSamePhase(head, S("TURN_SLOW_OTHER")));
  // Start phases 0.1 (the head) and 0.35 (the alternative), compared modulo
  // half a cycle; TURN_SLOW_OTHER (0.3) ends otherwise and is never taken.
  // The octant pick that went before took alternative 0 (TURN_SLOW_ALT) for
  // every phase below 1/8, alternative 1 (TURN_SLOW_OTHER) up to 2/8 and the
  // head above: 0.05 and 0.2 played another move than the stride asks for,
  // 0.3 and 0.85 the head.
  const struct {
    float phase;
    const char* chosen;
  } cases[] = {{0.1f, "TURN_SLOW"}, {0.05f, "TURN_SLOW"}, {0.3f, "TURN_SLOW_ALT"},
               {0.85f, "TURN_SLOW_ALT"}, {0.6f, "TURN_SLOW"}, {0.2f, "TURN_SLOW"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(Animation::ChooseTurnAlternative(head, c.phase)->name, c.chosen) << c.phase;
    // Asked of the alternative, the same group answers the same.
    EXPECT_STREQ(Animation::ChooseTurnAlternative(alt, c.phase)->name, c.chosen) << c.phase;
  }
  // A move without alternatives is its own choice at every phase.
  for (float phase : {0.0f, 0.3f, 0.7f}) EXPECT_EQ(Animation::ChooseTurnAlternative(S("TURN_EQUAL"), phase), S("TURN_EQUAL"));
}

TEST_F(TurnDataSetTest, ChooseTurnOrRunPlaysTheAlternativeOfTheBodysStride) {
  Animation::SequenceInstancePool::Instance().Init(Animation::ANIMPOOL_BLOCKS, 588);
  // A body at speed 2 asked to face and travel a quarter turn round, exiting
  // at 4: TURN_SLOW fits; at stride phase 0.35 its alternative plays.
  TurnChoiceBody body;
  body.speed = 2.0f;
  body.phase = 0.35f;
  TurnNodeController* n = Animation::ChooseTurnOrRun(Animation::GetTurnDataSet(), body, 0.25f, 0.15f, 4.0f,
                                                     Animation::kBodyTurnLimits, Animation::EndsInSamePhase);
  ASSERT_NE(n, nullptr);
  EXPECT_STREQ(n->GetSequence()->name, "TURN_SLOW_ALT");
  EXPECT_FLOAT_EQ(n->Item().followSpeed, 4.0f);
  Animation::Release(n);
  EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), 0);
}

}  // namespace
