// The trap choice (the order of records tried), the trap task's cases and
// its approaches, on the contact stage with the shipped sequence bank.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/runupplay.h"
#include "anim/interceptrun.h"
#include "match/players/interceptrun.h"
#include "frontend/gui_simrand.h"
#include "match/core/cpuchoice.h"
#include "match/core/field.h"
#include "match/core/cpudribble.h"
#include "match/core/tactics.h"
#include "match/core/teamtactics.h"
#include "match/players/firstrequest.h"
#include "match/core/simrand.h"
#include "match/players/contactanim.h"
#include "match/players/intercept.h"
#include "match/players/jostle.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receivescratch.h"
#include "match/players/tests/contact_fixture.h"
#include "match/players/trapchoice.h"
#include "match/players/traptask.h"
#include "match/players/traptouch.h"
#include "platform/alloccount.h"
#include "platform/settings.h"

namespace {

using contacttest::ContactTest;
using contacttest::SetFlight;
using contacttest::SetStillFlight;

std::vector<int> g_tried;
bool g_accept = false;   // the recording try's answer
int g_acceptIndex = -1;  // ... or only for this record

bool RecordTry(MatchPlayer*, const ContactAnimation* record, bool) {
  const int index = static_cast<int>(record - TrapAnimationTable);
  g_tried.push_back(index);
  return g_accept || index == g_acceptIndex;
}

class TrapTest : public ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    TRAP_bindAnimations();
    CONTACT_bindAnimations();
    for (const char* grade : {"POOR", "AVG", "GOOD", "EX"}) {
      SettingsStore::Instance()->SetFloat((std::string("TRAP_FTSTAR_RATE_") + grade).c_str(), 0.0f);
      SettingsStore::Instance()->SetFloat((std::string("TRAP_FTSTUMBLE_RATE_") + grade).c_str(), 0.0f);
    }
    TRAP_counts() = TrapCounts{};
  }
  void TearDown() override {
    TRAP_setTryHook(nullptr);
    ContactTest::TearDown();
  }

  // The player in task 28 (a CPU player) at (0, 0) with the ball the case
  // gives, facing along heading and making his way along target; every
  // opponent far away behind him.
  MatchPlayer* Trapper(float speed, float heading, float target) {
    MatchPlayer* p = P(0, 5);
    PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
    Stand(p, 0, 0, heading, speed);
    Travel(p, target);
    for (int i = 0; i < TEAM_PLAYERS; ++i) Place(P(1, i), -1500.0f + 300.0f * i, -2000.0f);
    return p;
  }

  std::vector<int> Choose(MatchPlayer* p) {
    g_tried.clear();
    TRAP_setTryHook(RecordTry);
    TRAP_chooseTrap(RECEIVE_scratch(p), p);
    return g_tried;
  }
};

// A ball rolling at speed along heading from (x, z), on the ground.
void Rolling(float x, float z, float heading, float speed) {
  SetFlight([=](int n, float* out) {
    out[0] = x + std::sin(heading * 6.2831855f) * speed * n;
    out[1] = 0.0f;
    out[2] = z + std::cos(heading * 6.2831855f) * speed * n;
  });
  BALL_state.horizontalSpeed = speed;
  BALL_state.travelHeading = heading;
  BALL_state.apexHeight = 0.0f;
}

TEST_F(TrapTest, ChoiceTriesTheRecordsOfItsSpeedInOrder) {
  // idx = 2 x direction + first touch; a ball coming straight at a player
  // who runs toward it has direction 0 (chase) unless he is not faster.
  struct Case {
    const char* what;
    float speed, heading, target;  // the player's
    float ballX, ballZ, ballHeading, ballSpeed;
    std::vector<int> tried;
  };
  const std::vector<Case> cases = {
      {"standing, no wish to move: the dead trap, then the standing list",
       0.0f,
       0.0f,
       0.0f,
       0,
       100,
       0.5f,
       2.0f,
       {TRAPR_DEAD, TRAPG_STANDING_GROUND, TRAPG_3SP_GROUND, TRAPR_SSL_FOOT_G, TRAPR_SSL_CLOSE_FOOT_G,
        TRAPR_SSR_FOOT_G, TRAPR_SSR_CLOSE_FOOT_G}},
      {"slow at 2 and a ball faster than 10: the tight traps close the list",
       2.0f,
       0.0f,
       0.0f,
       0,
       150,
       0.5f,
       11.0f,
       {TRAPR_DEAD, TRAPG_STANDING_GROUND, TRAPG_3SP_GROUND, TRAPR_SSL_FOOT_G, TRAPR_SSL_CLOSE_FOOT_G,
        TRAPR_SSR_FOOT_G, TRAPR_SSR_CLOSE_FOOT_G, TRAPG_TIGHT, TRAPR_FOOT_0_CLOSE}},
      {"at 4 turned right round: the back trap, then the tail",
       4.0f,
       0.5f,
       0.0f,
       0,
       100,
       0.5f,
       11.0f,
       {TRAPR_BP, TRAPG_TIGHT, TRAPR_FOOT_0_CLOSE}},
      {"at 4 twisted to the negative side: chest and side traps",
       4.0f,
       -0.25f,
       0.0f,
       0,
       100,
       0.5f,
       2.0f,
       {TRAPR_SSL_CHEST, TRAPR_SSL_FOOT, TRAPR_SSL_FOOT_G, TRAPR_SSL_CLOSE_FOOT_G, TRAPR_SSR_FOOT_G,
        TRAPR_SSR_CLOSE_FOOT_G}},
      {"at 4 facing the ball: 7SP and 3SP by index, then the 3SP and 7SP ground traps",
       4.0f,
       0.0f,
       0.0f,
       0,
       100,
       0.5f,
       2.0f,
       {TRAPG_7SP_FOOT, TRAPG_7SP_CLOSE, TRAPG_3SP_FOOT, TRAPG_3SP_CLOSE, TRAPG_3SP_GROUND,
        TRAPG_7SP_GROUND}},
      {"at 7 behind a ball running away: behind traps first",
       7.0f,
       0.0f,
       0.0f,
       0,
       100,
       0.0f,
       12.0f,
       {TRAPG_7SP_FOOT + 4, TRAPG_7SP_CLOSE + 4, TRAPG_3SP_FOOT + 4, TRAPG_3SP_CLOSE + 4,
        TRAPG_7SP_BEHIND + 1, TRAPG_9SP_BEHIND + 1, TRAPG_7SP_GROUND + 4, TRAPG_3SP_GROUND + 4, TRAPG_TIGHT,
        TRAPR_FOOT_0_CLOSE}},
      {"at 9: the 9SP set, the sliding trap needs a last player, then the ground traps",
       9.0f,
       0.0f,
       0.0f,
       0,
       100,
       0.5f,
       2.0f,
       {TRAPG_9SP_FOOT, TRAPG_9SP_CLOSE, TRAPG_9SP_GROUND, TRAPG_7SP_GROUND}},
  };
  for (const Case& c : cases) {
    MatchPlayer* p = Trapper(c.speed, c.heading, c.target);
    Rolling(c.ballX, c.ballZ, c.ballHeading, c.ballSpeed);
    BALL_state.owner = BALL_state.previousOwner = BALL_state.lastKicker = nullptr;
    EXPECT_EQ(Choose(p), c.tried) << c.what;
  }
}

TEST_F(TrapTest, SlowPlayerFarFromTheBallTriesNothing) {
  for (float z : {240.0f, 241.0f}) {
    MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
    SetStillFlight(0, 0, z);
    EXPECT_EQ(Choose(p).empty(), z > 240.0f) << z;
  }
}

TEST_F(TrapTest, StarTricksByGradeRandomAndChallenge) {
  struct Case {
    const char* what;
    int thresholdEx;  // 60 or below: every player (60) is excellent
    bool marked;
    bool challenger;
    int32_t random;
    bool star;
  } cases[] = {
      {"good player, draw fails", 80, false, false, 65535, false},
      {"excellent, marked side, draw fails", 50, true, false, 65535, true},
      {"excellent, unmarked challenger", 50, false, true, 0, false},
      {"good player, draw passes", 80, false, false, 0, true},
  };
  SettingsStore::Instance()->SetFloat("TRAP_FTSTAR_RATE_GOOD", 0.5f);
  SettingsStore::Instance()->SetFloat("TRAP_FTSTAR_RATE_EX", 0.5f);
  for (const Case& c : cases) {
    PLAYER_thresholds = {c.thresholdEx, 40, 20};
    MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
    SetStillFlight(0, 0, 100);
    BALL_state.launchRandom = c.random;
    ReceptionScratch* s = RECEIVE_scratch(p);
    s->firstTouchRequested = 1;
    s->sideMarked = c.marked;
    s->challenger = c.challenger ? P(1, 3) : nullptr;
    const std::vector<int> tried = Choose(p);
    const int star = TRAPR_0SP_STAR_135_180 + static_cast<int>(static_cast<uint32_t>(c.random) % 3);
    ASSERT_FALSE(tried.empty()) << c.what;
    EXPECT_EQ(tried.front() == star, c.star) << c.what;
    EXPECT_EQ(tried[c.star ? 1 : 0], TRAPG_STANDING_CLOSE + 1) << c.what;
  }
  // Running: the 7SP star turning 135-180 degrees only at random value 0.
  PLAYER_thresholds = {50, 40, 20};
  for (int32_t random : {0, 1}) {
    MatchPlayer* p = Trapper(4.0f, 0.0f, 0.0f);
    Rolling(0, 100, 0.5f, 2.0f);
    BALL_state.launchRandom = random;
    ReceptionScratch* s = RECEIVE_scratch(p);
    s->firstTouchRequested = 1;
    s->sideMarked = 1;
    const std::vector<int> tried = Choose(p);
    const std::vector<int> stars = random == 0
                                       ? std::vector<int>{TRAPR_7SP_STAR_135_180}
                                       : std::vector<int>{TRAPR_7SP_STAR_45L_180L, TRAPR_7SP_STAR_45R_180R};
    EXPECT_EQ(std::vector<int>(tried.begin(), tried.begin() + stars.size()), stars) << random;
  }
}

TEST_F(TrapTest, ClassifiesTheBallsDirection) {
  struct Case {
    float ball, target, playerSpeed, ballSpeed;
    int direction, behind;
  } cases[] = {
      {0.0f, 0.0f, 5.0f, 6.0f, 2, 1},  {-0.05f, 0.0f, 5.0f, 6.0f, 1, 0}, {0.2f, 0.0f, 5.0f, 6.0f, 2, 2},
      {-0.3f, 0.0f, 5.0f, 6.0f, 1, 2}, {0.4f, 0.0f, 5.0f, 6.0f, 0, 2},   {0.0f, 0.0f, 7.0f, 6.0f, 0, 2},
  };
  for (const Case& c : cases) {
    int d = -1, b = -1;
    TRAP_classifyBallDirectionFor(c.ball, c.target, c.playerSpeed, c.ballSpeed, &d, &b);
    EXPECT_EQ(d, c.direction) << c.ball << " " << c.playerSpeed;
    EXPECT_EQ(b, c.behind) << c.ball << " " << c.playerSpeed;
  }
}

TEST_F(TrapTest, StumbleFallsOneTimeInFive) {
  SIMRAND_seed(5);
  int falls = 0;
  constexpr int kDraws = 10000;
  MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
  SetStillFlight(0, 0, 30);
  ASSERT_NE(Animation::SequenceBank::FindByName("0SP_FT_STUMBLE"), nullptr);
  for (int i = 0; i < kDraws; ++i) {
    PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
    p->taskStep = TRAP_STEP_STUMBLE;
    RECEIVE_scratch(p)->kickSerial = BALL_state.kickSerial;
    RECEIVE_scratch(p)->trapContactTick = AI_clock.matchTick;
    TRAP_update(p);
    const Animation::Bank::Sequence* seq = p->body->GetCurrentSequence();
    ASSERT_NE(seq, nullptr);
    falls += std::string(seq->name).find("FALL") != std::string::npos;
  }
  EXPECT_NEAR(falls / static_cast<double>(kDraws), 0.2, 0.01);
  EXPECT_EQ(TRAP_counts().stumbles, kDraws);
}

// A stumble or fall plays through on the bank's sequence node: the reception
// ends into the settle, which waits out the fall's length, and a move
// target set meanwhile lets go of him only once it has played out.
TEST_F(TrapTest, AStumblePlaysThroughAndTheSettleWaitsForIt) {
  MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
  SetStillFlight(0, 0, 30);
  p->taskStep = TRAP_STEP_STUMBLE;
  RECEIVE_scratch(p)->kickSerial = BALL_state.kickSerial;
  RECEIVE_scratch(p)->trapContactTick = AI_clock.matchTick;
  TRAP_update(p);
  const Animation::AnimationController* fall = p->body->GetCurrent();
  ASSERT_NE(fall, nullptr);
  ASSERT_NE(fall->GetSequence(), nullptr);
  const std::string name = fall->GetSequence()->name;
  EXPECT_TRUE(name.find("STUMBLE") != std::string::npos || name.find("FALL") != std::string::npos) << name;
  EXPECT_TRUE(Animation::IsClipNode(fall));
  EXPECT_TRUE(p->body->PlaysThrough());
  const int length = fall->GetSequence()->GetDuration();
  EXPECT_FLOAT_EQ(fall->GetTimeRemaining(), static_cast<float>(length));
  EXPECT_EQ(p->task, TASK_SETTLE);
  EXPECT_EQ(SETTLE_scratch(p)->runDelay, length + 1);

  const float away[3] = {0.0f, 0.0f, -1000.0f};
  p->body->SetTargetPosition(away, 0);
  p->body->requestedSpeed = 6.0f;
  for (int i = 0; i < length - 1; ++i) Animation::SplitAdvance(p->body, 1);
  EXPECT_EQ(p->body->GetCurrent(), fall);
  for (int i = 0; i < 2; ++i) Animation::SplitAdvance(p->body, 1);
  EXPECT_NE(p->body->GetCurrentSequence(), Animation::SequenceBank::FindByName(name.c_str()));
}

// The stand step holds the trap stand on its clip (no match record), which
// gives way to the movement as soon as the body is sent somewhere.
TEST_F(TrapTest, TheStandStepsStandHoldsUntilTheBodyIsSentSomewhere) {
  MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
  SetStillFlight(300, 0, 0);  // off to his side: he does not face it
  ReceptionScratch* s = RECEIVE_scratch(p);
  s->kickSerial = BALL_state.kickSerial;
  s->standTick = s->trapContactTick = AI_clock.matchTick;
  p->taskStep = TRAP_STEP_STAND;
  TRAP_update(p);
  const Animation::Bank::Sequence* stand = Animation::SequenceBank::FindByName("TRAP_STAND");
  ASSERT_NE(stand, nullptr);
  ASSERT_EQ(p->body->GetCurrentSequence(), stand);
  EXPECT_TRUE(Animation::IsClipNode(p->body->GetCurrent()));
  EXPECT_EQ(p->body->GetPlayed(), nullptr);

  p->body->StopMovement();
  for (int i = 0; i < stand->GetDuration() + 10; ++i) Animation::SplitAdvance(p->body, 1);
  EXPECT_EQ(p->body->GetCurrentSequence(), stand);  // past its end it holds its last frame
  const float away[3] = {0.0f, 0.0f, -1000.0f};
  p->body->SetTargetPosition(away, 0);
  p->body->requestedSpeed = 6.0f;
  Animation::SplitAdvance(p->body, 1);
  EXPECT_NE(p->body->GetCurrentSequence(), stand);
  EXPECT_TRUE(p->body->MovesOnItsOwn());
}

// The trap's stand follows a sequence the body plays through to its end
// (the chase's contact tick is its time left); over the trap stand itself,
// a move group takes over.
TEST_F(TrapTest, AStandWaitsForASequencePlayedThroughAndLeavesTheTrapStand) {
  using Animation::SequenceBank;
  const Animation::Bank::Sequence* fall = SequenceBank::FindByName("0SP_FT_FALL");
  ASSERT_NE(fall, nullptr);
  const int length = fall->GetDuration();
  const struct {
    const char* what;
    const char* playing;
    float start;
    bool through;     // played through (else held on its clip as a stand)
    int contactIn;    // -1: untouched, a move group starts
  } cases[] = {
      {"a fall from its start", "0SP_FT_FALL", 0.0f, true, length},
      {"a fall 10 frames in", "0SP_FT_FALL", 10.0f, true, length - 10},
      {"a fall played out", "0SP_FT_FALL", static_cast<float>(length), true, 0},
      {"the trap stand", "TRAP_STAND", 0.0f, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
    SetStillFlight(0, 0, 100);
    const Animation::Bank::Sequence* seq = SequenceBank::FindByName(c.playing);
    ASSERT_NE(seq, nullptr);
    if (c.through)
      ASSERT_NE(Animation::PlayClip(p->body, seq, 0.0f, 0.0f, 1.0f, c.start), nullptr);
    else
      p->body->SetController(Animation::ClipNode(seq, 1.0f), 0.0f, 0.0f);
    RECEIVE_scratch(p)->trapContactTick = 0;
    TRAP_chooseStandAnimation(p, 0);
    EXPECT_EQ(p->taskStep, TRAP_STEP_CHASE);
    const int32_t tick = RECEIVE_scratch(p)->trapContactTick;
    if (c.contactIn >= 0) {
      EXPECT_EQ(tick, AI_clock.matchTick + c.contactIn);
      EXPECT_EQ(p->body->GetCurrentSequence(), seq);
    } else {
      EXPECT_EQ(tick, 0);
      EXPECT_EQ(p->body->GetCurrent()->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
    }
  }
}

TEST_F(TrapTest, ContestOnlyForAHighBallBetweenCloseSlowReceivers) {
  struct Case {
    const char* what;
    float height;
    float gap;
    float speed;  // both players'
    bool contest;
  } cases[] = {
      {"high ball, close", 90.0f, 40.0f, 2.0f, true},
      {"low ball", 70.0f, 40.0f, 2.0f, false},
      {"too far apart", 90.0f, 60.0f, 2.0f, false},
      {"both faster than 4", 90.0f, 40.0f, 5.0f, false},
  };
  for (const Case& c : cases) {
    CONTACT_resetTouches();
    MatchPlayer* a = Trapper(c.speed, 0.0f, 0.0f);
    MatchPlayer* b = P(1, 5);
    PLAYER_setTask(b, TASK_TRAP, 0, 0, 0);
    Stand(b, c.gap, 0, 0.5f, c.speed);
    SetStillFlight(c.gap * 0.5f, c.height, 0);
    BALL_state.apexHeight = c.height;
    const float touch[3] = {c.gap * 0.5f, c.height, 0};
    CONTACT_setPendingTouch(a, AI_clock.matchTick + 30, touch);
    CONTACT_setPendingTouch(b, AI_clock.matchTick + 30, touch);
    TRAP_checkContest(RECEIVE_scratch(a), a);
    EXPECT_EQ(RECEIVE_scratch(a)->challenger == b, c.contest) << c.what;
    EXPECT_EQ(a->taskStep == TRAP_STEP_CONTEST && b->taskStep == TRAP_STEP_CONTEST, c.contest) << c.what;
    if (c.contest) {
      EXPECT_EQ(RECEIVE_scratch(b)->challenger, a);
      EXPECT_EQ(RECEIVE_scratch(a)->trapContactTick, AI_clock.matchTick + 25);
      EXPECT_EQ(RECEIVE_scratch(b)->trapContactTick, RECEIVE_scratch(a)->trapContactTick);
      ASSERT_NE(a->body->GetCurrent(), nullptr);
      EXPECT_EQ(a->body->GetCurrent()->GetType(), Animation::ANIMCTRL_CONTEST);
    }
  }
}

TEST_F(TrapTest, AContestNeitherTrapSettlesGoesByTurnedBacksThenByTheStrengthRoll) {
  // Home's a at (0, 0) and away's b at (40, 0): a faces b at a quarter turn,
  // b faces a at minus a quarter. Neither trap fits, so at the contact tick
  // the one who turned his back keeps the ball; with both facing, the
  // contest-won flag decides, whichever of them updates first.
  struct Case {
    const char* what;
    float headingA, headingB;
    bool aWon;
    bool aKeeps;
  } cases[] = {
      {"face to face, a won the roll", 0.25f, -0.25f, true, true},
      {"face to face, b won the roll", 0.25f, -0.25f, false, false},
      {"a turned his back, b won the roll", -0.25f, -0.25f, false, true},
      {"b turned his back, a won the roll", 0.25f, 0.25f, true, false},
  };
  for (const Case& c : cases) {
    // Every case on a fresh stage.
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    TRAP_setTryHook([](MatchPlayer*, const ContactAnimation*, bool) { return false; });
    CONTACT_resetTouches();
    MatchPlayer* a = Trapper(2.0f, 0.0f, 0.0f);
    MatchPlayer* b = P(1, 5);
    PLAYER_setTask(b, TASK_TRAP, 0, 0, 0);
    Stand(b, 40.0f, 0, 0.5f, 2.0f);
    SetStillFlight(20.0f, 90.0f, 0);
    BALL_state.apexHeight = 90.0f;
    const float touch[3] = {20.0f, 90.0f, 0};
    CONTACT_setPendingTouch(a, AI_clock.matchTick + 30, touch);
    CONTACT_setPendingTouch(b, AI_clock.matchTick + 30, touch);
    TRAP_checkContest(RECEIVE_scratch(a), a);
    ASSERT_EQ(RECEIVE_scratch(a)->challenger, b) << c.what;
    ReceptionScratch* sa = RECEIVE_scratch(a);
    ReceptionScratch* sb = RECEIVE_scratch(b);
    sa->contestWon = c.aWon ? 1 : 0;
    sb->contestWon = c.aWon ? 0 : 1;
    sa->kickSerial = sb->kickSerial = BALL_state.kickSerial;
    AI_clock.matchTick = sa->trapContactTick;
    a->body->SetHeading(c.headingA);
    b->body->SetHeading(c.headingB);
    TRAP_update(a);  // the home side updates first
    TRAP_update(b);
    MatchPlayer* keeper = c.aKeeps ? a : b;
    MatchPlayer* loser = c.aKeeps ? b : a;
    EXPECT_EQ(keeper->task, TASK_TRAP) << c.what;
    EXPECT_NE(loser->task, TASK_TRAP) << c.what;
  }
}

TEST_F(TrapTest, FirstTouchRequestsOfHumansAndCpu) {
  MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
  ReceptionScratch* s = RECEIVE_scratch(p);
  struct Case {
    bool human;
    int after;      // ticks after the stored request
    float heading;  // the second request's (the first is 0.1)
    float stored;
  } cases[] = {
      {true, 2, 0.45f, 0.1f},    // within 3 ticks and more than a quarter turn: ignored
      {true, 3, 0.45f, 0.45f},   // 3 ticks later: taken
      {true, 1, 0.3f, 0.3f},     // a small change: taken
      {false, 1, 0.45f, 0.45f},  // a CPU request always replaces it
  };
  HumanController human{};
  for (const Case& c : cases) {
    p->controller = c.human ? &human : nullptr;
    s->firstTouchRequested = 0;
    TRAP_requestFirstTouch(p, 0.1f);
    AI_clock.matchTick += c.after;
    TRAP_requestFirstTouch(p, c.heading);
    EXPECT_FLOAT_EQ(PLAYER_getTaskAnimTime(p), c.stored) << c.human << " " << c.after << " " << c.heading;
  }
  p->controller = nullptr;
  // A done first touch takes no new request.
  s->firstTouchDone = 1;
  TRAP_requestFirstTouch(p, -0.2f);
  EXPECT_FLOAT_EQ(PLAYER_getTaskAnimTime(p), 0.45f);
}

TEST_F(TrapTest, YieldsToAnEarlierTouchOnlyOnAHumanSide) {
  struct Case {
    const char* what;
    int humans;
    int otherTick, ownTick;
    bool kind2Fast;
    bool yields;
  } cases[] = {
      {"human side, the other touch 6 ticks earlier", 1, 10, 16, false, true},
      {"human side, 5 ticks earlier", 1, 10, 15, false, false},
      {"CPU side", 0, 10, 16, false, false},
      {"a fast runner under a kind-2 kick", 1, 10, 16, true, false},
  };
  for (const Case& c : cases) {
    CONTACT_resetTouches();
    MatchPlayer* p = Trapper(c.kind2Fast ? 8.0f : 2.0f, 0.0f, 0.0f);
    p->team->humanControllers = c.humans;
    MatchPlayer* other = P(1, 5);
    PLAYER_setTask(other, TASK_TRAP, 0, 0, 0);
    const float at[3] = {0, 0, 50};
    CONTACT_setPendingTouch(other, AI_clock.matchTick + c.otherTick, at);
    RECEIVE_scratch(p)->touchTick = AI_clock.matchTick + c.ownTick;
    CONTACT_kickAnnotation.serial = c.kind2Fast ? BALL_state.kickSerial : BALL_state.kickSerial - 1;
    CONTACT_kickAnnotation.kind = 2;
    EXPECT_EQ(TRAP_yieldToOwnEarlierTouch(p), c.yields) << c.what;
    EXPECT_EQ(p->taskStep == TRAP_STEP_CHASE, c.yields) << c.what;
    p->team->humanControllers = 0;
  }
}

TEST_F(TrapTest, FacingTheBallStandsAtOnceInTheStandingSteps) {
  for (int step : {TRAP_STEP_STAND, TRAP_STEP_FOOT_TRAP}) {
    MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
    SetStillFlight(0, 0, 100);
    ReceptionScratch* s = RECEIVE_scratch(p);
    s->kickSerial = BALL_state.kickSerial;
    s->facingBall = 1;
    s->standTick = s->trapContactTick = AI_clock.matchTick + 50;
    p->taskStep = step;
    const int stands = TRAP_counts().stands;
    TRAP_update(p);
    EXPECT_EQ(TRAP_counts().stands, stands + 1) << step;
    EXPECT_EQ(p->taskStep, TRAP_STEP_CHASE) << step;
  }
}

TEST_F(TrapTest, ALostReceptionStandsTheLastPlayerOfALowBall) {
  struct Case {
    bool last;
    float vy;
    bool stands;
  } cases[] = {{true, 7.9f, true}, {true, -8.0f, false}, {false, 0.0f, false}};
  for (const Case& c : cases) {
    MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
    SetStillFlight(0, 0, 100);
    BALL_state.velocity[1] = c.vy;
    BALL_state.owner = BALL_state.previousOwner = nullptr;
    BALL_state.lastKicker = c.last ? p : P(1, 2);
    RECEIVE_scratch(p)->kickSerial = BALL_state.kickSerial - 1;  // another kick's
    const int stands = TRAP_counts().stands;
    TRAP_update(p);
    EXPECT_EQ(TRAP_counts().stands, stands + (c.stands ? 1 : 0)) << c.vy;
    EXPECT_EQ(p->task, c.stands ? TASK_TRAP : TASK_POSITIONING) << c.vy;
  }
}

TEST_F(TrapTest, FromTheDeadlineTheChaseAimsAtTheIntercept) {
  MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
  Rolling(600, 1200, -0.25f, 6.0f);  // across his front, far away
  float expected[3];
  PASS_findPlayerIntercept(p, 7.0f, 48.0f, expected, nullptr, nullptr, true);
  TRAP_chooseStandAnimation(p, 0);  // deadline now
  ASSERT_EQ(p->taskStep, TRAP_STEP_CHASE);
  RECEIVE_scratch(p)->kickSerial = BALL_state.kickSerial;
  TRAP_update(p);
  // An intercept run (type 7) toward where he meets the ball, or a run-up
  // (type 6) whose goal lies that way.
  const float want = std::atan2(expected[0] - p->body->GetPosition()[0], expected[2] - p->body->GetPosition()[2]);
  float heading = 0.0f;
  if (const Animation::Bank::AnimationControllerType6* r = Animation::AsRunUp(p->body->GetCurrent())) {
    heading = r->GoalDirection() * 6.2831855f;
  } else {
    // The intercept run finds its point as it runs.
    Animation::Bank::AnimationControllerType7* run = PLAYER_interceptRun(p);
    ASSERT_NE(run, nullptr);
    const float from[3] = {p->body->GetPosition()[0], 0.0f, p->body->GetPosition()[2]};
    Animation::SplitAdvance(p->body, 1);
    const float* at = run->GetInterceptPoint();
    heading = std::atan2(at[0] - from[0], at[2] - from[2]);
  }
  EXPECT_NEAR(heading, want, 0.05f);
}

TEST_F(TrapTest, ARunThatArrivesBeforeAHighBallKeepsItsTouchAtTheBallAndKeepsChoosing) {
  // A ball dropping onto him from 300, 10 a tick: his run toward it has
  // nothing left to cover. Whether the run has just started or already
  // stood him on its point, he reserves the ball's arrival (not the tick
  // his legs stopped) and the trap choice keeps looking for a trap every
  // tick.
  SetFlight([](int n, float* out) { out[0] = 0.0f, out[1] = 300.0f - 10.0f * n, out[2] = 0.0f; });
  BALL_state.apexHeight = 300.0f;
  for (const bool spent : {false, true}) {
    MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
    TRAP_chaseFallback(p, 0);
    ASSERT_EQ(p->taskStep, TRAP_STEP_WAIT);
    ASSERT_NE(PLAYER_interceptRun(p), nullptr);
    if (spent) {
      Animation::SplitAdvance(p->body, 1);
      ASSERT_FLOAT_EQ(p->body->speed, 0.0f);
    }
    RECEIVE_scratch(p)->kickSerial = BALL_state.kickSerial;
    float meet[3];
    float meetTicks = 0.0f;
    PASS_findPlayerIntercept(p, 7.0f, 48.0f, meet, &meetTicks, nullptr, true);
    ASSERT_GT(meetTicks, 20.0f);
    g_tried.clear();
    TRAP_setTryHook(RecordTry);
    TRAP_update(p);
    EXPECT_EQ(RECEIVE_scratch(p)->touchTick, AI_clock.matchTick + static_cast<int32_t>(meetTicks))
        << (spent ? "spent run" : "running");
    EXPECT_FALSE(g_tried.empty()) << (spent ? "spent run" : "running");
    TRAP_setTryHook(nullptr);
  }
}

// An injured receiver's run onto the ball is the flagged one: it searches
// with the small margin, which its first step then takes by pressure and by
// the penalty area the ball is played into; a fit receiver's run keeps the
// wide margin whatever the ball's target.
TEST_F(TrapTest, AnInjuredReceiversRunTakesItsMarginByTheBallsArea) {
  enum Target { MIDFIELD, THEIR_AREA, OWN_AREA };
  struct Case {
    const char* what;
    bool injured;
    Target target;
    float margin;
  } cases[] = {
      {"fit, into their area", false, THEIR_AREA, 80.0f},
      {"injured, into midfield", true, MIDFIELD, 10.0f},
      {"injured, into their area", true, THEIR_AREA, 88.0f},
      {"injured, into his own area, unpressed", true, OWN_AREA, 72.0f},
  };
  for (const Case& c : cases) {
    MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
    p->injured = c.injured ? 1 : 0;
    Rolling(600, 1200, -0.25f, 6.0f);
    const int own = p->team->side;
    const int end = c.target == OWN_AREA ? own : 1 - own;
    const float z = c.target == MIDFIELD ? 0.0f
                                         : (end == 1 ? 1.0f : -1.0f) * (FIELD_pitch.penaltyAreaLine + 64.0f);
    BALL_state.targetPosition[0] = 0.0f, BALL_state.targetPosition[1] = 0.0f, BALL_state.targetPosition[2] = z;
    Animation::Bank::AnimationControllerType7* run = PLAYER_makeInterceptRun(p, 6.0f);
    ASSERT_NE(run, nullptr) << c.what;
    Animation::AddRef(run);
    EXPECT_FLOAT_EQ(run->GetMargin(), c.injured ? Animation::Bank::AnimationControllerType7::MARGIN_FLAGGED
                                                : Animation::Bank::AnimationControllerType7::MARGIN)
        << c.what;
    run->Start(p->body->GetPosition(), p->body->GetHeading());
    run->Update(1.0f);
    EXPECT_FLOAT_EQ(run->GetMargin(), c.margin) << c.what;
    Animation::Release(run);
    p->injured = 0;
  }
}

TEST_F(TrapTest, ARunsTouchIsTheLaterOfItsArrivalAndTheBalls) {
  struct Case {
    float run, meet;
    int32_t ticks;
  } cases[] = {
      {4.7f, 30.2f, 30},     // legs there first: the ball's tick
      {30.2f, 4.7f, 30},     // the ball waits for him
      {0.0f, 0.0f, 0},
      {1.0e9f, 12.0f, 1000000000},  // a run that never arrives stays unbounded
      {6.0f, std::nanf(""), 6},     // no interception found: the run's own
      {6.0f, INFINITY, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(TRAP_runTouchTicks(c.run, c.meet), c.ticks) << c.run << " / " << c.meet;
}

TEST_F(TrapTest, RunStopsShortByItsSpeedAndSolvesItsSpeed) {
  struct Case {
    float speed, stop;
    int off;
  } cases[] = {{2.0f, 45.0f, 5}, {3.0f, 45.0f, 5},   {5.0f, 52.5f, 5}, {7.0f, 60.0f, 5},
               {8.0f, 60.0f, 5}, {8.01f, 100.0f, 8}, {9.0f, 100.0f, 8}};
  for (const Case& c : cases) {
    int off = 0;
    EXPECT_FLOAT_EQ(TRAP_runStopDistance(c.speed, &off), c.stop) << c.speed;
    EXPECT_EQ(off, c.off) << c.speed;
  }
  // From standing, 20 ticks at +0.4: the speed that covers the distance.
  for (float ve : {2.0f, 5.0f, 8.0f}) {
    const float t1 = ve / 0.4f;
    const float d = 0.5f * ve * t1 + ve * (20.0f - t1);
    EXPECT_NEAR(TRAP_solveRunSpeed(0.0f, d, 20), ve, 1e-3f) << ve;
  }
  EXPECT_FLOAT_EQ(TRAP_solveRunSpeed(0.0f, 5000.0f, 20), 8.0f);  // out of reach: the default
}

TEST_F(TrapTest, StandingApproachWhenTheBlendFitsTheTicks) {
  const Animation::SequenceEvent* contact = TrapAnimationTable[TRAPG_STANDING_GROUND].contactEvent;
  ASSERT_NE(contact, nullptr);
  struct Case {
    float ballZ;  // a ball rolling toward him from there at 2 a tick
    int ticks;
    bool standing;
  } cases[] = {{100.0f, 30, true}, {100.0f, contact->time, false}, {900.0f, 30, false}};
  for (const Case& c : cases) {
    MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
    Rolling(0, c.ballZ, 0.5f, 2.0f);
    Animation::Bank::AnimationControllerType6* a = TRAP_approachStanding(p, c.ticks);
    EXPECT_EQ(a != nullptr, c.standing) << c.ballZ << " " << c.ticks;
    if (!a) continue;
    EXPECT_EQ(a->GetType(), Animation::ANIMCTRL_BLEND);
    EXPECT_LE(Animation::RunUpResult(a) - 1, c.ticks - contact->time);
    EXPECT_EQ(p->taskStep, TRAP_STEP_STAND);
    EXPECT_EQ(RECEIVE_scratch(p)->approachKind, TRAP_APPROACH_STANDING);
    EXPECT_EQ(RECEIVE_scratch(p)->touchTick, AI_clock.matchTick + c.ticks);
    Animation::Release(a);
  }
}

// A ball rolling across his front, 300 ahead of him: the blended run takes
// him onto its way short of where it will be, so that it comes at him
// (stopped short toward him he stood 60 off its line and it crossed in
// front of him). The named receiver of a teammate's pass gets there as the
// ball does.
TEST_F(TrapTest, ABlendedRunMeetsACrossingBallOnItsWay) {
  constexpr int kTicks = 50;
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "named receiver" : "chaser");
    MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
    Rolling(-12.0f * kTicks, 300.0f, 0.25f, 12.0f);
    BALL_state.lastKicker = named ? P(0, 6) : P(1, 6);
    BALL_state.intendedReceiver = named ? p : P(1, 6);
    Animation::Bank::AnimationControllerType6* run = TRAP_approachRun(p, kTicks);
    ASSERT_NE(run, nullptr);
    int off = 0;
    TRAP_runStopDistance(TRAP_solveRunSpeed(0.0f, 300.0f, kTicks), &off);
    const int arrival = Animation::RunUpResult(run);
    if (named) EXPECT_NEAR(arrival, kTicks - off, 1);
    Animation::PlayRunUp(p->body, run, 6.0f, nullptr, nullptr);
    for (int t = 0; t < arrival; ++t) Animation::SplitAdvance(p->body, 1);
    const float* at = p->body->GetPosition();
    EXPECT_NEAR(at[2], 300.0f, 24.0f);  // on the ball's way
    EXPECT_LT(at[0], -24.0f);           // short of where it will be, on the side it comes from
  }
}

// A drill of seeded passes over 10 to 40 yards, ground and lofted, to a CPU
// receiver who collects them through the trap task: the share taken, and
// the rules around it.
TEST_F(TrapTest, PassDrillTrapsMostPassesAndEveryTrapPassedTheReach) {
  SIMRAND_seed(21);
  MatchPlayer* receiver = P(0, 5);
  int taken = 0, lost = 0, late = 0;
  constexpr int kPasses = 1000;
  uint64_t allocated = 0;
  for (int i = 0; i < kPasses; ++i) {
    FIRSTREQUEST_resetStats();
    CONTACT_resetTouches();
    BALL_state.owner = nullptr;
    const float yards = 10.0f + static_cast<float>(SIMRAND_range(0, 30));
    const bool lofted = SIMRAND_range(0, 1) == 1;
    const float angle = static_cast<float>(static_cast<int>(SIMRAND_range(0, 60)) - 30) / 360.0f;
    const float distance = yards * 48.0f;
    const float sx = std::sin(angle * 6.2831855f) * distance, sz = std::cos(angle * 6.2831855f) * distance;
    // The ball comes toward (0, 0), slowing; a lofted pass drops onto him.
    const float speed = distance / 40.0f;
    auto path = [=](float t, float* out) {
      const float along = std::fmin(distance - 10.0f, speed * t - 0.002f * speed * t * t);
      out[0] = sx * (1.0f - along / distance);
      out[2] = sz * (1.0f - along / distance);
      out[1] = lofted ? std::fmax(0.0f, 240.0f * (t / 40.0f) * (1.0f - t / 40.0f)) : 0.0f;
    };
    ++BALL_state.kickSerial;
    Trapper(0.0f, angle, angle);
    for (int t = 0; t < 120; ++t) {
      SetFlight([&](int n, float* out) { path(static_cast<float>(t + n), out); });
      BALL_state.horizontalSpeed = std::fmax(0.0f, speed - 0.004f * speed * static_cast<float>(t));
      BALL_state.travelHeading = angle + 0.5f;
      BALL_state.apexHeight = lofted && t < 40 ? 60.0f : 0.0f;
      const AllocCounts before = ALLOC_counts();
      if (t == 0) TRAP_chooseStandAnimation(receiver, 40);
      const int started = TRAP_counts().started;
      TRAP_update(receiver);
      // A trap the choice starts meets the ball at a contact still to come.
      if (TRAP_counts().started != started &&
          RECEIVE_scratch(receiver)->trapContactTick <= AI_clock.matchTick)
        ++late;
      Animation::SplitAdvance(receiver->body, 1);
      const AllocCounts after = ALLOC_counts();
      allocated += (after.news - before.news) + (after.mallocs - before.mallocs);
      ++AI_clock.matchTick;
      if (BALL_state.owner == receiver) break;
      if (receiver->task != TASK_TRAP) break;
    }
    if (BALL_state.owner == receiver)
      ++taken;
    else
      ++lost;
  }
  EXPECT_EQ(allocated, 0u);
  EXPECT_EQ(late, 0);
  std::printf("pass drill: %d of %d passes trapped, %d lost\n", taken, kPasses, lost);
  EXPECT_GT(taken, kPasses / 2);
}

TEST_F(TrapTest, EnteringFromTheReceptionKeepsItsScratch) {
  MatchPlayer* p = P(0, 5);
  PLAYER_setTask(p, TASK_RECEIVE, 0, 0, 0);
  RECEIVE_scratch(p)->touchCount = 1;
  RECEIVE_scratch(p)->runHeading = 0.125f;
  BALL_state.intendedReceiver = nullptr;
  TRAP_enterTask(p);
  EXPECT_EQ(p->task, TASK_TRAP);
  EXPECT_EQ(RECEIVE_scratch(p)->touchCount, 1);
  EXPECT_FLOAT_EQ(RECEIVE_scratch(p)->runHeading, 0.125f);
  EXPECT_EQ(RECEIVE_scratch(p)->trapStartTick, AI_clock.matchTick);
  EXPECT_EQ(BALL_state.intendedReceiver, p);
  // From any other task the scratch starts clean.
  PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
  RECEIVE_scratch(p)->touchCount = 3;
  TRAP_enterTask(p);
  EXPECT_EQ(RECEIVE_scratch(p)->touchCount, 0);
}

TEST_F(TrapTest, DeadBallTrapMeetsTheTappedBall) {
  MatchPlayer* p = Trapper(0.0f, 0.0f, 0.0f);
  Rolling(0, 60, 0.5f, 1.0f);  // tapped toward him
  RECEIVE_scratch(p)->runHeading = 0.0f;
  Animation::AnimationController* c = TRAP_startDeadBallTrap(p);
  ASSERT_NE(c, nullptr);
  // Played on his body inside the ball contact controller.
  EXPECT_EQ(p->body->GetCurrent(), c);
  EXPECT_EQ(c->GetType(), Animation::ANIMCTRL_CONTACT);
  EXPECT_EQ(p->taskStep, TRAP_STEP_WAIT);
  EXPECT_TRUE(TRAP_isContactPending(p));
  int32_t tick = 0;
  ASSERT_TRUE(PLAYER_getReservedTouch(p, &tick, nullptr));
  EXPECT_EQ(tick, RECEIVE_scratch(p)->trapContactTick);
  EXPECT_GT(p->body->offsetTime, 0.0f);  // moved so that the contact point meets the ball
}

TEST_F(TrapTest, TheCpuPartnersDeadBallTrapRunsWhereHeWouldDribble) {
  // The partner faces the ball tapped back to him, his back to the goal he
  // attacks (+z) with open pitch ahead of it: a dribble search that values
  // ground gained sends him on up the pitch, not on round to his own goal.
  const CpuGenerators kept = CPU_generators();
  CPU_installDribbleGenerators();
  OptionValues values{};
  values.values[0] = 1000;  // the option ceiling
  values.values[6] = 10;    // dribble forward
  values.values[8] = 100;   // dribble
  TeamTactics tactics{};
  tactics.dribblePercent = 50;
  tactics.notSprintDribblePercent = 80;
  tactics.notDribbleSafePercent = 50;
  const OptionValues* keptValues = TACTICS_records.currentOptionValues;
  const TeamTactics* keptTactics = TACTICS_records.currentTactics;
  TACTICS_records.currentOptionValues = &values;
  TACTICS_records.currentTactics = &tactics;
  MatchPlayer* p = Trapper(0.0f, 0.5f, 0.5f);
  PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
  Rolling(0, -60, 0.0f, 1.0f);
  float wanted = 0.0f;
  ASSERT_TRUE(CPU_getDribbleHeading(p, &wanted));
  Animation::AnimationController* c = TRAP_startDeadBallTrap(p);
  TACTICS_records.currentOptionValues = keptValues;
  TACTICS_records.currentTactics = keptTactics;
  CPU_generators() = kept;
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(RECEIVE_scratch(p)->runHeading, wanted);
  EXPECT_LT(std::fabs(Animation::WrapTurn(RECEIVE_scratch(p)->runHeading)), 0.25f);
}

}  // namespace
