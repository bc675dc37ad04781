/*
 * Checks where the referee goes in open play and at restarts, how the linesmen flag and stand, and
 * that the officials' and rules' records count in the match's state hash. The tests write the
 * shared match, team and ball state directly, call the officials' code or post an event, then read
 * back a target, a body position or a linesman's state. Players near the referee push his target
 * aside, so tests that expect an exact spot first move them away. Flag changes arrive through
 * events, so the handlers must be registered before anything is posted.
 */
#include <cmath>
#include <cstdint>

#include "match/rules/tests/rules_fixture.h"

namespace {

using rulestest::RulesTest;

// Half the pitch's width along x and half its length along z; the expected positions below are
// worked out from them.
constexpr float kHw = 1776.0f, kHl = 2760.0f;

// Every player far beyond the touch line, so nobody pushes the referee.
void ClearPlayersAway() {
  for (const MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount; ++i) {
      // The x of -9000 does the work; the steps of 300 along z only keep teammates apart.
      const float away[3] = {-9000.0f, 0.0f, 300.0f * i};
      t.players[i]->body->SetPosition(away);
    }
}

// A small generator of the test's own, so the layouts repeat on every run and use up none of the
// match's random numbers.
struct Lcg {
  uint32_t x;
  float Next(float lo, float hi) {
    // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same everywhere.
    // Bits 16 to 30 give 0 to 32767, which makes both lo and hi reachable.
    x = x * 214013u + 2531011u;
    return lo + (hi - lo) * static_cast<float>((x >> 16) & 0x7FFF) / 32767.0f;
  }
};

TEST_F(RulesTest, InPlayTargetStaysInsideThePitchAndOutOfTheBoxes) {
  Lcg r{7};
  PlayerBody* ref = REFEREE_getBody();
  for (int layout = 0; layout < 10000; ++layout) {
    for (const MatchTeam& t : AI_teams)
      for (int i = 0; i < t.playerCount; ++i) {
        // Values in braces are evaluated left to right, so the order of the draws is fixed.
        const float at[3] = {r.Next(-kHw, kHw), 0.0f, r.Next(-kHl, kHl)};
        t.players[i]->body->SetPosition(at);
      }
    // He may start up to 300 outside the lines, yet his target must still lie inside.
    const float where[3] = {r.Next(-kHw - 300, kHw + 300), 0.0f, r.Next(-kHl - 300, kHl + 300)};
    ref->SetPosition(where);
    ref->speed = r.Next(0.0f, 9.0f);
    ref->facingRequest = r.Next(-0.5f, 0.5f);
    // The second ball finds a referee who already has a target from the first, so keeping or
    // replacing it is covered too.
    for (int step = 0; step < 2; ++step) {
      const float ball[3] = {r.Next(-kHw, kHw), r.Next(0, 200), r.Next(-kHl, kHl)};
      float target[3];
      REFEREE_choosePosition(ball, target);
      ASSERT_LE(std::fabs(target[0]), kHw) << layout;
      // With these sizes the limit is 2760 - 864 = 1896 from halfway.
      ASSERT_LE(std::fabs(target[2]), kHl - 864.0f) << layout;
      ASSERT_EQ(target[1], 0.0f);
    }
  }
}

TEST_F(RulesTest, ABallThatBarelyMovesKeepsTheTarget) {
  ClearPlayersAway();
  PlayerBody* ref = REFEREE_getBody();
  const float where[3] = {200.0f, 0.0f, 100.0f};
  ref->SetPosition(where);
  float ball[3] = {-400.0f, 0.0f, 900.0f}, first[3], again[3];
  REFEREE_choosePosition(ball, first);
  const float start[3] = {first[0], first[1], first[2]};
  for (int i = 0; i < 50; ++i) {  // 3 and 3 units: 18 < 20 from where it was decided
    // The ball hops between the deciding spot and 3 units off on each axis, so it never drifts
    // away: 3 * 3 + 3 * 3 = 18 at most.
    ball[0] = -400.0f + (i % 2 ? 3.0f : 0.0f);
    ball[2] = 900.0f + (i % 2 ? 3.0f : 0.0f);
    const float walk[3] = {200.0f - 4.0f * i, 0.0f, 100.0f + 5.0f * i};  // he moves on
    ref->SetPosition(walk);
    REFEREE_choosePosition(ball, again);
    // Compared exactly, as the target must be kept and not worked out again from where he now
    // stands.
    EXPECT_EQ(again[0], start[0]) << i;
    EXPECT_EQ(again[2], start[2]) << i;
  }
}

TEST_F(RulesTest, TwoNearPlayersPushTheRefereeByTheSum) {
  ClearPlayersAway();
  PlayerBody* ref = REFEREE_getBody();
  const float where[3] = {0.0f, 0.0f, 500.0f};
  ref->SetPosition(where);
  const float a[3] = {100.0f, 0.0f, 500.0f}, b[3] = {0.0f, 0.0f, 450.0f};
  AI_teams[0].players[3]->body->SetPosition(a);
  AI_teams[1].players[5]->body->SetPosition(b);
  const float ball[3] = {600.0f, 0.0f, -900.0f};
  float target[3];
  REFEREE_choosePosition(ball, target);
  // Each push is 192 less the distance, away from the player: 192 - 100 = 92 towards -x and 192 -
  // 50 = 142 towards +z. Added to his place (0, 500), that gives about (-92, 642). The ball has no
  // part in it.
  EXPECT_FLOAT_EQ(target[0], -100.0f * 92.0f / 100.01f);
  EXPECT_FLOAT_EQ(target[2], 500.0f + 50.0f * 142.0f / 50.01f);
  // One of them alone pushes by his share only.
  AI_teams[1].players[5]->body->SetPosition(a);
  const float far[3] = {-9000.0f, 0.0f, 0.0f};
  AI_teams[0].players[3]->body->SetPosition(far);
  float offset[3];
  // Here the result is an offset from his place, not a target, so z is exactly 0.
  ASSERT_TRUE(REFEREE_avoidPlayers(where, offset));
  EXPECT_FLOAT_EQ(offset[0], -100.0f * 92.0f / 100.01f);
  EXPECT_EQ(offset[2], 0.0f);
}

TEST_F(RulesTest, RestartTargets) {
  ClearPlayersAway();
  AI_state.refereeEnabled = 1;
  PlayerBody* ref = REFEREE_getBody();
  const float kick = 0.7142857f * 480.0f;
  MatchPlayer* keeper1 = AI_teams[1].players[0];  // team 1 attacks -z: his goal is at +z
  // For example, kind 5 at (300, 1000) expects 576 less in x and 288 less in z, while at (-1700,
  // -2000) it expects 288 and 576 more. Kind 3 depends on the taker: with the keeper of team 1 it
  // is z = 0.6 * 2760 = 1656 and half that in x.
  struct Case {
    int kind;
    float spot[3];
    MatchPlayer* taker;
    float want[3];
  } cases[] = {
      {0, {0, 0, 0}, nullptr, {kick, 0, kick}},  // team 0 restarts, attacking +z
      {3, {400, 0, 2400}, nullptr, {-160, 0, 0}},
      {3, {400, 0, 2400}, keeper1, {0.5f * 0.6f * kHl, 0, 0.6f * kHl}},
      {4, {0, 0, 2184}, nullptr, {384, 0, 2328}},
      {6, {0, 0, -2184}, nullptr, {-384, 0, -2328}},
      {5, {300, 0, 1000}, nullptr, {300 - 576, 0, 1000 - 288}},
      {5, {-1700, 0, -2000}, nullptr, {-1700 + 288, 0, -2000 + 576}},
      {8, {0, 0, 0}, nullptr, {111, 0, 222}},  // stays where he is
      {13, {0, 0, 0}, nullptr, {kick, 0, kick}},
      {12, {0, 0, 0}, nullptr, {kHw + 720, 0, -80}},
      {14, {0, 0, 0}, nullptr, {kHw + 720, 0, -80}},
      {17, {0, 0, 0}, nullptr, {kHw + 720, 0, -80}},
  };
  for (const Case& c : cases) {
    // No other row expects this spot, so a referee who stays put cannot be mistaken for one sent
    // elsewhere.
    const float at[3] = {111, 0, 222};
    ref->SetPosition(at);
    ref->StopMovement();
    for (int i = 0; i < 3; ++i) AI_state.restartBall[i] = c.spot[i];
    AI_state.restartTaker = c.taker;
    AI_state.restartTeam = 0;
    REFEREE_moveForRestart(c.kind);
    ASSERT_TRUE(ref->hasMoveTarget) << c.kind;
    EXPECT_FLOAT_EQ(ref->targetPosition[0], c.want[0]) << c.kind;
    EXPECT_FLOAT_EQ(ref->targetPosition[2], c.want[2]) << c.kind;
  }
  // Off the pitch he waits at the side point whatever the restart.
  AI_state.refereeEnabled = 0;
  // Kinds 0 and 3, among others, gave targets on the pitch above; with the referee off they must
  // all give x = 1776 + 720 = 2496.
  for (int kind : {0, 1, 2, 3, 4, 5, 6, 8, 9, 13, 14}) {
    REFEREE_moveForRestart(kind);
    EXPECT_EQ(ref->targetPosition[0], kHw + 720) << kind;
    EXPECT_EQ(ref->targetPosition[2], -80.0f) << kind;
  }
  // The start of a half moves the body itself, so the position is checked and not the target.
  REFEREE_startHalf(0);
  EXPECT_EQ(ref->GetPosition()[0], kHw + 720);
  AI_state.restartTaker = nullptr;
}

TEST_F(RulesTest, LinesmenFlagsFollowTheEvents) {
  LINESMAN_registerEvents();
  AI_state.linesmenEnabled = 1;
  // A foul: only the linesman on the ball's side raises his flag.
  for (float x : {500.0f, -500.0f}) {
    // Both are reset on each pass, or the flag raised for the first side would still be up for the
    // second.
    LINESMAN_records[0].state = LINESMAN_records[1].state = LINESMAN_FOLLOW;
    BALL_state.position[0] = x;
    EVENT_post(1);
    // Record 1 has the +x side and record 0 the -x side.
    const int near = x > 0 ? 1 : 0;
    EXPECT_EQ(LINESMAN_records[near].state, LINESMAN_FOUL_FLAG) << x;
    EXPECT_EQ(LINESMAN_records[1 - near].state, LINESMAN_FOLLOW) << x;
  }
  // Offside positions marked: the linesman of the defending team's half
  // shows them for a tick, then follows play again.
  EventPlayerRecord none{};
  // The previous owner is cleared as well, so that there is really nobody to judge by.
  BALL_state.owner = BALL_state.previousOwner = nullptr;
  LINESMAN_records[0].state = LINESMAN_records[1].state = LINESMAN_FOLLOW;
  EVENT_post(54);
  EXPECT_EQ(LINESMAN_records[0].state, LINESMAN_FOLLOW);  // nobody to judge by: no change
  EXPECT_EQ(LINESMAN_records[1].state, LINESMAN_FOLLOW);
  BALL_state.owner = AI_teams[0].players[9];  // team 0 attacks +z: team 1 defends it
  AI_teams[1].deepestPlayer = AI_teams[1].players[2];
  EVENT_post(54);
  EXPECT_EQ(LINESMAN_records[0].state, LINESMAN_OFFSIDE_MARKED);
  EXPECT_EQ(LINESMAN_records[1].state, LINESMAN_FOLLOW);
  LINESMAN_tick();
  EXPECT_EQ(LINESMAN_records[0].state, LINESMAN_FOLLOW);
  EVENT_post(2, &none, sizeof none);
  EXPECT_EQ(LINESMAN_records[0].state, LINESMAN_FLAG_UP);
  // These pointers were set by hand in shared state, so they are cleared again.
  BALL_state.owner = nullptr;
  AI_teams[1].deepestPlayer = nullptr;
}

TEST_F(RulesTest, ThrowInStations) {
  AI_state.gameState = GAMESTATE_THROWIN;
  // The station is 192 from the throw towards the goal line: -1000 gives -1192. From -2660 that
  // would be -2852, past the line at -2760, so it becomes -2660 + 192 = -2468. Linesman 1 keeps to
  // negative z and linesman 0 to positive z, with 0 as the limit.
  struct Case {
    int index;
    float outZ, wantZ;
  } cases[] = {
      {1, -1000, -1192}, {1, -kHl + 100, -kHl + 292},  // 192 would pass the goal line: the far side
      {1, 500, 0},                                     // never into the other half
      {0, 1000, 1192},  {0, kHl - 100, kHl - 292}, {0, -500, 0},
  };
  for (const Case& c : cases) {
    AI_state.restartBall[0] = kHw;
    AI_state.restartBall[2] = c.outZ;
    float at[3];
    LINESMAN_getRestartStation(c.index, at);
    EXPECT_EQ(at[2], c.wantZ) << c.index << " " << c.outZ;
    // Each stands 48 outside his own touch line, even though the ball went out on the +x side in
    // every row.
    EXPECT_EQ(at[0], c.index == 0 ? -(kHw + 48) : kHw + 48);
  }
}

TEST_F(RulesTest, LinesmenOffStayOutsideTheStadium) {
  LINESMAN_registerEvents();
  AI_state.linesmenEnabled = 0;
  BALL_state.position[0] = 300.0f;
  // The handlers are registered and the ball is off centre, so event 1 would raise a flag if the
  // linesmen were on.
  for (int id : {58, 59, 60, 1, 0}) EVENT_post(id);
  for (int i = 0; i < 100; ++i) LINESMAN_tick();
  for (const LinesmanRecord& r : LINESMAN_records) {
    EXPECT_EQ(r.body->GetPosition()[0], 10000.0f);
    EXPECT_EQ(r.body->GetPosition()[2], 10000.0f);
  }
}

TEST_F(RulesTest, TheRulesRecordsEnterTheStateHash) {
  const uint64_t base = AI_hashState();
  // Each flip must undo itself when run twice, because the second call restores the state before
  // the next check.
  const auto changes = [&](auto flip) {
    flip();
    const bool changed = AI_hashState() != base;
    flip();
    return changed;
  };
  EXPECT_TRUE(changes([] { RULES_clock.endingTeam ^= 1; }));
  EXPECT_TRUE(changes([] { AI_matchEnd.endState ^= 1; }));
  EXPECT_TRUE(changes([] { RULES_shootout().marks[1][3] ^= 1; }));
  // Negating and taking 1 off is its own inverse: 5 becomes -6, then 5 again. Unlike a plain
  // change of sign, it also alters 0.
  EXPECT_TRUE(changes([] { REFEREE_record.lastTarget[2] = -REFEREE_record.lastTarget[2] - 1.0f; }));
  EXPECT_TRUE(changes([] { LINESMAN_records[1].state ^= 1; }));
  EXPECT_TRUE(changes([] {
    const float* at = REFEREE_getBody()->GetPosition();
    const float mirrored[3] = {-at[0] - 1.0f, at[1], at[2]};
    REFEREE_getBody()->SetPosition(mirrored);
  }));
  // Shows that every flip was undone; a leftover change would have let later checks pass for the
  // wrong reason.
  EXPECT_EQ(AI_hashState(), base);
}

}  // namespace
