// Touch reservation, the receiver schedule, touch resolution events, pass
// estimates, the reach search and the contest reaction.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/jostlectrl.h"
#include "anim/matchbank.h"
#include "match/core/eventbus.h"
#include "match/players/contactanim.h"
#include "match/players/jostle.h"
#include "match/players/pendingtouch.h"
#include "match/players/receivescratch.h"
#include "match/players/seqdataset.h"
#include "match/players/tests/contact_fixture.h"
#include "platform/settings.h"

namespace {

using contacttest::ContactTest;
using contacttest::SetFlight;
using contacttest::SetStillFlight;

const float kAt[3] = {100, 0, 200};

TEST_F(ContactTest, EarliestReceiverBeatsALaterCallerAndTheCallerWinsTies) {
  MatchPlayer* r0 = P(0, 4);
  MatchPlayer* r1 = P(1, 4);
  MatchPlayer* caller = P(0, 9);
  PLAYER_setTask(r0, TASK_RECEIVE, 0, 0, 0);
  PLAYER_setTask(r1, TASK_TRAP, 0, 0, 0);
  const int now = 1000;
  CONTACT_setPendingTouch(r0, now + 40, kAt);
  CONTACT_setPendingTouch(r1, now + 38, kAt);
  MatchPlayer* who = nullptr;
  int32_t tick = 0;
  float at[3];
  struct Case {
    const char* what;
    MatchPlayer* asker;
    int tick;
    MatchPlayer* pending;
    int pendingTick;
  } cases[] = {{"an earlier receiver wins", caller, now + 45, r1, now + 38},
               {"equal ticks: the caller", caller, now + 38, caller, now + 38},
               {"an earlier caller", caller, now + 30, caller, now + 30}};
  for (const Case& c : cases) {
    CONTACT_setPendingTouch(c.asker, c.tick, kAt);
    ASSERT_TRUE(CONTACT_getPendingTouch(&who, &tick, at)) << c.what;
    EXPECT_EQ(who, c.pending) << c.what;
    EXPECT_EQ(tick, c.pendingTick) << c.what;
    EXPECT_EQ(BALL_getIntendedReceiver(), c.pending) << c.what;
    EXPECT_EQ(at[2], 200.0f);
  }
  // Reserved ticks live in the receivers' scratch; a caller outside tasks 27
  // and 28 keeps none.
  ASSERT_TRUE(PLAYER_getReservedTouch(r0, &tick, nullptr));
  EXPECT_EQ(tick, now + 40);
  EXPECT_FALSE(PLAYER_getReservedTouch(caller, &tick, nullptr));
  // A past tick reads as absent.
  AI_clock.matchTick = now + 31;
  EXPECT_FALSE(CONTACT_getPendingTouch(nullptr, nullptr, nullptr));
}

// Two opposing receivers renewing one touch tick every tick, in the team
// update order: the one who reserved it first keeps it whichever side
// renews last; a strictly earlier tick still takes it.
TEST_F(ContactTest, OpposingReceiversRenewingOneTickKeepItsFirstHolder) {
  MatchPlayer* home = P(0, 4);
  MatchPlayer* away = P(1, 4);
  const int now = 1000;
  for (MatchPlayer* first : {home, away}) {
    MatchPlayer* second = first == home ? away : home;
    CONTACT_pendingTouch = PendingTouch{};
    PLAYER_setTask(home, TASK_TRAP, 0, 0, 0);
    PLAYER_setTask(away, TASK_TRAP, 0, 0, 0);
    CONTACT_setPendingTouch(first, now + 30, kAt);
    CONTACT_setPendingTouch(second, now + 30, kAt);
    for (int tick = 0; tick < 3; ++tick) {
      CONTACT_setPendingTouch(home, now + 30, kAt);
      CONTACT_setPendingTouch(away, now + 30, kAt);
      MatchPlayer* who = nullptr;
      ASSERT_TRUE(CONTACT_getPendingTouch(&who, nullptr, nullptr));
      EXPECT_EQ(who, first) << "first holder side " << first->team->side << ", tick " << tick;
      EXPECT_EQ(BALL_getIntendedReceiver(), first);
    }
    CONTACT_setPendingTouch(second, now + 29, kAt);
    MatchPlayer* who = nullptr;
    ASSERT_TRUE(CONTACT_getPendingTouch(&who, nullptr, nullptr));
    EXPECT_EQ(who, second) << "an earlier tick takes it";
  }
}

TEST_F(ContactTest, EarliestSearchSkipsAReceiverWithoutATick) {
  MatchPlayer* r0 = P(0, 2);
  MatchPlayer* r1 = P(1, 2);
  PLAYER_setTask(r0, TASK_RECEIVE, 0, 0, 0);  // holds no tick
  PLAYER_setTask(r1, TASK_RECEIVE, 0, 0, 0);
  MatchPlayer* who = nullptr;
  EXPECT_FALSE(CONTACT_findEarliestReceiverTouch(&who, nullptr, nullptr));
  CONTACT_setPendingTouch(r1, 1050, kAt);
  int32_t tick = 0;
  ASSERT_TRUE(CONTACT_findEarliestReceiverTouch(&who, &tick, nullptr));
  EXPECT_EQ(who, r1);
  EXPECT_EQ(tick, 1050);
  EXPECT_EQ(TEAM_findReceivingPlayer(0), r0);
  EXPECT_EQ(TEAM_findReceivingPlayer(1), r1);
}

TEST_F(ContactTest, ReleaseEndsOnlyThePendingPlayersTouch) {
  MatchPlayer* r0 = P(0, 3);
  MatchPlayer* r1 = P(1, 3);
  PLAYER_setTask(r0, TASK_TRAP, 0, 0, 0);
  PLAYER_setTask(r1, TASK_TRAP, 0, 0, 0);
  CONTACT_setPendingTouch(r0, 1040, kAt);
  CONTACT_setPendingTouch(r1, 1030, kAt);  // pending: r1
  BALL_setIntendedReceiver(r0);
  CONTACT_releasePendingTouch(r0);  // not the pending player
  EXPECT_EQ(BALL_getIntendedReceiver(), nullptr);
  MatchPlayer* who = nullptr;
  ASSERT_TRUE(CONTACT_getPendingTouch(&who, nullptr, nullptr));
  EXPECT_EQ(who, r1);
  // The pending player's release hands the touch to the next receiver.
  BALL_setIntendedReceiver(r1);
  RECEIVE_scratch(r1)->touchTick = 0;  // he has given it up
  CONTACT_releasePendingTouch(r1);
  int32_t tick = 0;
  ASSERT_TRUE(CONTACT_getPendingTouch(&who, &tick, nullptr));
  EXPECT_EQ(who, r0);
  EXPECT_EQ(tick, 1040);
  EXPECT_EQ(BALL_getIntendedReceiver(), r0);
}

std::vector<std::pair<int, std::vector<uint8_t>>> g_posted;
void Record(int id, const void* payload) {
  const size_t n = id == EVENT_FIRSTTIME_KICK ? sizeof(ContactKickEvent) : sizeof(ContactTouchEvent);
  const uint8_t* p = static_cast<const uint8_t*>(payload);
  g_posted.push_back({id, std::vector<uint8_t>(p, p + n)});
}

TEST_F(ContactTest, ShotTouchPayloads) {
  EVENT_clearAll();
  EVENT_subscribe(EVENT_SHOT_TOUCHED, 8, Record);
  MatchPlayer* shooter = P(0, 9);
  BALL_state.kickSerial = 12;
  CONTACT_lastShot = ShotNote{12, shooter};
  struct Case {
    const char* what;
    MatchPlayer* toucher;
    bool kicker;
    int posts;
    uint8_t a, b;
  } cases[] = {{"by the shooter", shooter, true, 1, 1, 0},
               {"by a team-mate", P(0, 8), true, 0, 0, 0},
               {"by an opponent", P(1, 5), true, 1, 1, 1},
               {"with no last kicker", P(1, 5), false, 0, 0, 0}};
  for (const Case& c : cases) {
    g_posted.clear();
    BALL_state.lastKicker = c.kicker ? shooter : nullptr;
    CONTACT_resolveTouch(c.toucher);
    ASSERT_EQ(static_cast<int>(g_posted.size()), c.posts) << c.what;
    if (!c.posts) continue;
    ContactTouchEvent e;
    std::memcpy(&e, g_posted[0].second.data(), sizeof e);
    EXPECT_EQ(e.player.get(), shooter) << c.what;
    EXPECT_EQ(e.a, c.a) << c.what;
    EXPECT_EQ(e.b, c.b) << c.what;
  }
  EVENT_clearAll();
}

TEST_F(ContactTest, DeepBallsAndFirstTimeKicksAnnounceThemselves) {
  EVENT_clearAll();
  EVENT_subscribe(EVENT_DEEP_BALL_TOUCHED, 8, Record);
  EVENT_subscribe(EVENT_FIRSTTIME_KICK, 12, Record);
  MatchPlayer* kicker = P(0, 7);
  MatchPlayer* receiver = P(0, 9);  // team 0 attacks +z
  const float deep = playertest::kLength / 2 - 400.0f;
  BALL_state.kickSerial = 5;
  CONTACT_lastShot = ShotNote{-1, nullptr};
  struct Case {
    const char* what;
    int kind, serial;
    float receiverZ;
    int id;  // -1: nothing posted
    uint8_t a, b;
  } cases[] = {{"a run-on pass deep in attack", 2, 5, deep, EVENT_DEEP_BALL_TOUCHED, 1, 0},
               {"an older kick's note", 2, 4, deep, -1, 0, 0},
               {"outside the deep zone", 2, 5, 0.0f, -1, 0, 0},
               {"a plain pass", 1, 5, deep, -1, 0, 0}};
  for (const Case& c : cases) {
    g_posted.clear();
    CONTACT_kickAnnotation = KickAnnotation{c.serial, receiver, {0, 0, 0}, 0, c.kind};
    Place(receiver, 0.0f, c.receiverZ);
    CONTACT_resolveTouch(receiver);
    ASSERT_EQ(g_posted.size(), c.id < 0 ? 0u : 1u) << c.what;
    if (c.id < 0) continue;
    ContactTouchEvent e;
    std::memcpy(&e, g_posted[0].second.data(), sizeof e);
    EXPECT_EQ(g_posted[0].first, c.id);
    EXPECT_EQ(e.player.get(), receiver);
    EXPECT_EQ(e.a, c.a);
    EXPECT_EQ(e.b, c.b);
    // The first-time kick that sent it says so too.
    g_posted.clear();
    CONTACT_announceKick(kicker);
    ASSERT_EQ(g_posted.size(), 1u) << c.what;
    ContactKickEvent k;
    std::memcpy(&k, g_posted[0].second.data(), sizeof k);
    EXPECT_EQ(g_posted[0].first, EVENT_FIRSTTIME_KICK);
    EXPECT_EQ(k.kicker.get(), kicker);
    EXPECT_EQ(k.receiver.get(), receiver);
    EXPECT_EQ(k.a, 1);
    EXPECT_EQ(k.b, 0);
  }
  EVENT_clearAll();
}

TEST_F(ContactTest, ScheduleNotifiesTheOpposingJostlers) {
  MatchPlayer* receiver = P(0, 6);
  MatchPlayer* marker = P(1, 6);
  MatchPlayer* bystander = P(1, 7);
  Stand(receiver, 0, 0, 0.25f, 0.0f);
  Stand(marker, 40, -40, 0.0f, 0.0f);
  Ball(0, 0);
  // What the bystander plays (the animated body's movement, or nothing)
  // stays his own.
  const Animation::AnimationController* bystanderPlays = bystander->body->GetCurrent();
  JOSTLE_init();
  using Animation::Bank::AnimationControllerType13;
  AnimationControllerType13* jostle = AnimationControllerType13::Make(marker, 0.0f, 0.0f, 0.0f, nullptr);
  ASSERT_NE(jostle, nullptr);
  marker->body->SetController(jostle, 0.0f, 0.0f);
  CONTACT_scheduleReceiverTurn(5);  // no intended receiver: nothing
  EXPECT_FALSE(jostle->TurnScheduled());
  BALL_setIntendedReceiver(receiver);
  CONTACT_scheduleReceiverTurn(5);
  EXPECT_EQ(CONTACT_receiverSchedule.turnPending, 1);
  EXPECT_EQ(CONTACT_receiverSchedule.turnTick, 1005);
  // Near his target, the turn is counted down from the frame after.
  EXPECT_TRUE(jostle->TurnScheduled());
  EXPECT_EQ(jostle->TurnCountdown(), 6);
  EXPECT_FLOAT_EQ(jostle->ScheduledHeading(), 0.25f);
  const float target[3] = {100, 0, 0};
  CONTACT_scheduleReceiverTouch(9, target, 0.2f);
  EXPECT_EQ(CONTACT_receiverSchedule.turnPending, 0);
  EXPECT_EQ(CONTACT_receiverSchedule.touchTick, 1009);
  EXPECT_FLOAT_EQ(CONTACT_receiverSchedule.touchHeading, 0.25f);
  // The touch plans his move and answers the turn.
  EXPECT_EQ(jostle->TouchCountdown(), 9);
  EXPECT_FALSE(jostle->TurnScheduled());
  EXPECT_EQ(bystander->body->GetCurrent(), bystanderPlays);
  EXPECT_FALSE(CONTACT_isScheduledTouchPast());
  AI_clock.matchTick = 1010;
  EXPECT_TRUE(CONTACT_isScheduledTouchPast());
  marker->body->SetController(nullptr, 0.0f, 0.0f);
  JOSTLE_exit();
}

TEST_F(ContactTest, KickContactFrameRunsOnlyForTheCurrentKick) {
  MatchPlayer* kicker = P(0, 8);
  PLAYER_setTask(kicker, TASK_RECEIVE, 0, 0, 0);
  BALL_setIntendedReceiver(P(0, 9));
  const float target[3] = {0, 0, 500};
  static int launches = 0;
  launches = 0;
  auto launch = [](MatchPlayer*, void*) { ++launches; };
  struct Case {
    int scratchSerial;
    uint32_t flags;
    bool struck;
  } cases[] = {{3, 0, false}, {4, 0x1000, false}, {4, 0, true}};
  BALL_state.kickSerial = 4;
  for (const Case& c : cases) {
    RECEIVE_scratch(kicker)->kickSerial = c.scratchSerial;
    BALL_state.flags = c.flags;
    BALL_setContactType(0);
    EXPECT_EQ(CONTACT_strikeAtContact(kicker, launch, nullptr, 20, target, 0.1f), c.struck);
    EXPECT_EQ(BALL_getContactType(), c.struck ? 30 : 0);
  }
  EXPECT_EQ(launches, 1);
  EXPECT_EQ(CONTACT_receiverSchedule.turnTick, 1000);
  EXPECT_EQ(CONTACT_receiverSchedule.touchTick, 1020);
  EXPECT_EQ(CONTACT_receiverSchedule.turnPending, 0);
}

TEST_F(ContactTest, PassTicksBySpeedBand) {
  SettingsStore::Instance()->SetFloat("PASS_SPEED", 1.0f);
  // 420 rolls at 420 / 28 (15, a hair above in single precision): 27 ticks.
  struct Case {
    float distance, height;
    int ticks;
  } cases[] = {{300, 20, 20}, {1200, 20, 80}, {280, 0, 28}, {140, 0, 14}, {420, 0, 27}, {600, 0, 30}};
  for (const Case& c : cases) {
    const float ball[3] = {0, c.height, 0};
    EXPECT_EQ(PASS_estimateTicks(c.distance, ball), c.ticks) << c.distance << " " << c.height;
  }
  SettingsStore::Instance()->SetFloat("PASS_SPEED", 2.0f);
  const float ground[3] = {0, 0, 0};
  EXPECT_EQ(PASS_estimateTicks(280, ground), 56);
}

TEST_F(ContactTest, LobSearchStaysWithinThePrediction) {
  SettingsStore::Instance()->SetFloat("PASS_SPEED", 1.0f);
  const float from[3] = {0, 0, 0}, to[3] = {0, 0, 1000};
  // A ball that never rises (no gravity set) would lift no apex: the search
  // ends at the prediction's reach.
  BALL_state.gravity = 0.0f;
  BALL_state.airResistanceY = 0.0f;
  const int n = PASS_estimateLobTicks(from, to);
  EXPECT_GT(n, BALL_RING);
  EXPECT_LE(n, BALL_RING + 5);
  EXPECT_EQ(PASS_estimateLobTicks(from, from), 0);  // no distance: the pass estimate
  // With gravity the apex rises with the ticks: the first step that lifts
  // it to a fifth of the distance, or the last below it.
  BALL_state.gravity = -0.4f;
  const int lob = PASS_estimateLobTicks(from, to);
  EXPECT_GT(lob, 0);
  EXPECT_LT(lob, BALL_RING);
}

TEST_F(ContactTest, ReachSearchFindsTheNearestTickOrNone) {
  const float point[3] = {0, 0, 0};
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank("seq REACH kind=11 duration=20\nevent 27 8 distance=20 height=0\n", &error)) << error;
  const Animation::Bank::Sequence* reach = Animation::SequenceBank::FindByName("REACH");
  ASSERT_NE(reach, nullptr);
  const Animation::SequenceEvent* contact = reach->FindEventType27();
  float at[3];
  int32_t tick = -1;
  // Receding every tick: never within reach.
  SetFlight([](int n, float* out) { out[0] = 0, out[1] = 0, out[2] = 100.0f + 10.0f * n; });
  EXPECT_FALSE(CONTACT_findReachTick(point, contact, at, &tick, 60));
  // Coming in at 7 a tick from 100: 19 at tick 12 lies within 20, but 26 at
  // tick 11 is farther from the contact distance: tick 12.
  SetFlight([](int n, float* out) { out[0] = 0, out[1] = 0, out[2] = 103.0f - 7.0f * n; });
  ASSERT_TRUE(CONTACT_findReachTick(point, contact, at, &tick, 60));
  EXPECT_EQ(tick, 12);
  EXPECT_FLOAT_EQ(at[2], 19.0f);
  // In at 14 a tick: 22 at tick 3 is nearer the contact distance than 8 at
  // tick 4: the step back.
  SetFlight([](int n, float* out) { out[0] = 0, out[1] = 0, out[2] = 64.0f - 14.0f * n; });
  ASSERT_TRUE(CONTACT_findReachTick(point, contact, at, &tick, 60));
  EXPECT_EQ(tick, 3);
  EXPECT_FLOAT_EQ(at[2], 22.0f);
  // Passing by 30 away: its closest pass at tick 5.
  SetFlight([](int n, float* out) { out[0] = 30, out[1] = 0, out[2] = 50.0f - 10.0f * n; });
  ASSERT_TRUE(CONTACT_findReachTick(point, contact, at, &tick, 60));
  EXPECT_EQ(tick, 5);
  // Too few ticks to get near.
  EXPECT_FALSE(CONTACT_findReachTick(point, contact, at, &tick, 3));
}

TEST_F(ContactTest, ContestInFrontCloseToContactAlwaysStumblesOrFalls) {
  CONTACT_bindAnimations();
  MatchPlayer* winner = P(0, 5);
  MatchPlayer* challenger = P(1, 5);
  int stumbles = 0, falls = 0, other = 0;
  for (int round = 0; round < 40; ++round) {
    PLAYER_setTask(winner, TASK_TRAP, 0, 0, 0);
    PLAYER_setTask(challenger, TASK_RECEIVE, 0, 0, 0);
    Stand(winner, 0, 0, 0.0f, 0.0f);
    Place(challenger, 0, 60);  // straight in front
    RECEIVE_scratch(winner)->challenger = challenger;
    CONTACT_playContestLoserReaction(winner, 0.0f, nullptr, 8, 100.0f);  // header block
    const Animation::Bank::Sequence* played = challenger->body->GetCurrentSequence();
    ASSERT_NE(played, nullptr);
    const std::string name = played->name;
    stumbles += name == "2PLAYER_HEADER_FRONT_LOSE_STUMBLE";
    falls += name == "2PLAYER_HEADER_FRONT_LOSE_FALL";
    other += name != "2PLAYER_HEADER_FRONT_LOSE_STUMBLE" && name != "2PLAYER_HEADER_FRONT_LOSE_FALL";
    EXPECT_EQ(RECEIVE_scratch(winner)->challenger, nullptr);
    EXPECT_EQ(challenger->task, TASK_SETTLE);  // his reception ended: he settles
  }
  EXPECT_EQ(other, 0);
  EXPECT_GT(stumbles, 0);
  EXPECT_GT(falls, 0);
  // Without a challenger nothing happens.
  challenger->body->SetController(nullptr, 0.0f, 0.0f);
  CONTACT_playContestLoserReaction(winner, 0.0f, nullptr, 8, 100.0f);
  EXPECT_FALSE(Animation::IsClipNode(challenger->body->GetCurrent()));
}

TEST_F(ContactTest, JostleDataSetsComeFromTheShippedBank) {
  JOSTLE_init();
  const AI::SequenceDataSet* steps = JOSTLE_getDataSet(0);
  const AI::SequenceDataSet* runs = JOSTLE_getDataSet(1);
  ASSERT_NE(steps, nullptr);
  ASSERT_NE(runs, nullptr);
  EXPECT_EQ(steps->count, 6);
  // The three run steps, and the six stoppage reactions that carry the
  // same category bit (the stops off the pitch, the own goal in the area,
  // the shoot-out keeper's two).
  EXPECT_EQ(runs->count, 9);
  for (int i = 1; i < steps->count; ++i)
    EXPECT_LE(steps->getItem(i - 1)->travelDistance, steps->getItem(i)->travelDistance);
  // The jostle controller moves by them, item for item, and by the marking
  // shuffle and the run.
  const Animation::Bank::JostleWorld* world = Animation::Bank::GetJostleWorld();
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(world->firstTouchSet.count, steps->count);
  ASSERT_EQ(world->touchSet.count, runs->count);
  for (int i = 0; i < runs->count; ++i)
    EXPECT_EQ(static_cast<const Animation::Bank::Sequence*>(world->touchSet.items[i].sequence),
              runs->getItem(i)->sequence);
  ASSERT_NE(world->markingSet, nullptr);
  ASSERT_NE(world->runSet, nullptr);
  EXPECT_STREQ(world->markingSet->name, "LOCO_MARKING_DS");
  EXPECT_STREQ(world->runSet->name, "LOCO_PHASE_DS");
  JOSTLE_exit();
  EXPECT_EQ(JOSTLE_getDataSet(0), nullptr);
  EXPECT_EQ(Animation::Bank::GetJostleWorld(), nullptr);
}

TEST(SeqBankData, ShippedTablesDumpBackToTheSameBank) {
  std::vector<uint8_t> image;
  std::string error, text;
  ASSERT_TRUE(contacttest::CompileShippedBank(&image, &error)) << error;
  ASSERT_TRUE(animbank::Dump(image, &text, &error)) << error;
  std::vector<animbank::Entry> entries;
  std::vector<uint8_t> again;
  ASSERT_TRUE(animbank::Parse(text, "dump", &entries, &error) && animbank::Write(entries, &again, &error)) << error;
  EXPECT_EQ(again, image);
  Animation::SequenceBank::Clear();
}

}  // namespace
