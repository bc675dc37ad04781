// Player queries and the energy model on the two fixture teams.
#include <cmath>

#include "match/players/tests/player_fixture.h"

namespace {

using playertest::PlayerTest;

TEST_F(PlayerTest, AttributesGradesAndSprintSpeeds) {
  StartMatch();
  MatchPlayer* p = P(0, 5);
  MatchSetupPlayer* entry = PLAYER_getSetupEntry(p);
  ASSERT_NE(entry, nullptr);
  struct Case {
    const char* name;
    int byte;
    float energy;
    bool injured;
    int index;
    int raw, graded, grade;
  } cases[] = {
      {"fresh", 60, 1.0f, false, 11, 60, 60, 2},
      {"raw leaves 0..100, graded never", 150, 1.0f, false, 11, 150, 100, 3},
      {"injured loses 50", 30, 1.0f, true, 11, 30, 0, 0},
      {"injury spares index 3", 75, 1.0f, true, 3, 75, 75, 2},
      {"ball control below 0.5 energy", 60, 0.45f, false, 5, 60, 35, 0},
      {"acceleration below 0.25 energy", 90, 0.2f, false, 1, 90, 40, 1},
      {"pace ignores energy", 90, 0.2f, false, 11, 90, 90, 3},
  };
  for (const Case& c : cases) {
    entry->attributes[c.index] = static_cast<uint8_t>(c.byte);
    p->energy = c.energy;
    p->injured = c.injured;
    EXPECT_EQ(PLAYER_getAttribute(p, c.index, true), c.raw) << c.name;
    EXPECT_EQ(PLAYER_getAttribute(p, c.index, false), c.graded) << c.name;
    EXPECT_EQ(PLAYER_getAttributeGrade(p, c.index), c.grade) << c.name;
    EXPECT_FLOAT_EQ(PLAYER_getAttributeFactor(p, c.index), c.grade * 0.33333334f) << c.name;
  }
  entry->attributes[11] = 60;  // good pace: 9.0
  p->injured = 0;
  p->energy = 1.0f;
  EXPECT_FLOAT_EQ(PLAYER_getSprintSpeed(p), 9.0f);
  p->energy = 0.45f;  // 0.4 below the graded speed
  EXPECT_FLOAT_EQ(PLAYER_getSprintSpeed(p), 8.6f);
  p->injured = 1;
  EXPECT_EQ(PLAYER_getSprintSpeed(p), 7.5f);
  EXPECT_EQ(PLAYER_getCommentaryId(p), 505);
  EXPECT_EQ(TEAM_findPlayerById(1, 2003), P(1, 3));
  EXPECT_EQ(TEAM_findPlayerById(1, 1003), nullptr);
}

TEST_F(PlayerTest, RunPredictionsAndHeadings) {
  StartMatch();
  MatchPlayer* p = P(0, 4);
  p->body->speed = 2.0f;
  // Accelerating from 2 to 6 takes T = 10 ticks.
  struct Case {
    float time;
    bool accelerating;
    float distance, speed;
  } cases[] = {{5.0f, true, 15.0f, 4.0f}, {10.0f, false, 40.0f, 6.0f}, {12.0f, false, 52.0f, 6.0f}};
  for (const Case& c : cases) {
    float d, s;
    EXPECT_EQ(PLAYER_predictRun(p, c.time, 6.0f, &d, &s), c.accelerating) << c.time;
    EXPECT_FLOAT_EQ(d, c.distance) << c.time;
    EXPECT_FLOAT_EQ(s, c.speed) << c.time;
  }
  // Covering 40 from 2 toward 6 is the same 10 ticks; a short stretch is
  // covered while still accelerating.
  EXPECT_FLOAT_EQ(PLAYER_timeToCover(2.0f, 40.0f, 6.0f), 10.0f);
  EXPECT_FLOAT_EQ(PLAYER_timeToCover(2.0f, 52.0f, 6.0f), 12.0f);
  EXPECT_FLOAT_EQ(PLAYER_timeToCover(0.0f, 5.0f, 6.0f), 5.0f);
  // A half turn at walking pace takes 0.5 / 0.06 ticks before the run.
  EXPECT_FLOAT_EQ(PLAYER_timeToTurnAndRun(0.0f, 0.25f, -0.25f, 6.0f, 6.0f), 0.5f / 0.02f);
  EXPECT_FLOAT_EQ(PLAYER_timeToTurnAndRun(-5.0f, 0.1f, 0.1f, 2.0f, 2.0f), 0.0f);

  Place(p, 100.0f, 200.0f);
  const float same[3] = {100.0f, 0.0f, 200.0f};
  const float east[3] = {300.0f, 0.0f, 200.0f};
  EXPECT_EQ(PLAYER_getHeadingTo(p, same), 0.0f);
  EXPECT_FLOAT_EQ(PLAYER_getHeadingTo(p, east), 0.25f);
  Ball(100.0f, 500.0f);
  EXPECT_FLOAT_EQ(PLAYER_getDistanceToBall(p), 300.0f);
  EXPECT_EQ(PLAYER_getHeadingToBall(p), 0.0f);
}

TEST_F(PlayerTest, StickPointRumbleAndTimeout) {
  StartMatch();
  MatchPlayer* p = P(0, 2);
  HumanController* c = CONTROLLER_get(4);
  p->controller = c;
  Place(p, 1600.0f, 0.0f);
  float out[3];
  PLAYER_getStickTargetPoint(p, out);  // centred: his own position
  EXPECT_EQ(out[0], 1600.0f);
  c->stickMagnitude = 1.0f;  // stick full right: +x, over the touch line
  c->stickHeading = 0.25f;
  PLAYER_getStickTargetPoint(p, out);
  EXPECT_EQ(out[0], 1680.0f - 16.0f);
  EXPECT_NEAR(out[2], 0.0f, 1e-3f);

  p->body->SetHeading(0.1f);
  static int s_rumble[2];
  static float s_heading;
  CONTROLLER_setInputHook([](int controller, int strength, float heading, int) {
    s_rumble[0] = controller, s_rumble[1] = strength, s_heading = heading;
    return 0;
  });
  PLAYER_rumbleController(p, 5, 0.0f, 25);
  CONTROLLER_setInputHook([](int, int, float, int) { return 0; });
  EXPECT_EQ(s_rumble[0], 4);
  EXPECT_EQ(s_rumble[1], 5);
  EXPECT_FLOAT_EQ(s_heading, 0.15f);  // relative to where he faces, then a quarter turn on

  AI_clock.matchTick = 40;
  PLAYER_setActionTimeout(
      p, [](MatchPlayer*) {}, 10);
  EXPECT_EQ(p->dueTick, 50);
}

TEST_F(PlayerTest, PositioningSpeedsAndRestartDistance) {
  StartMatch();
  MatchPlayer* p = P(0, 6);
  Place(p, 0.0f, -500.0f);  // own half: no offside margin to speak of
  const float target[3] = {0.0f, 0.0f, -900.0f};
  p->body->SetTargetPosition(target, 1);
  p->controller = CONTROLLER_get(0);
  AI_state.gameState = GAMESTATE_THROWIN;
  EXPECT_EQ(PLAYER_getPositioningSpeed(p, 5.0f), 7.0f);  // a human, whatever the state
  p->controller = nullptr;
  EXPECT_EQ(PLAYER_getPositioningSpeed(p, 5.0f), p->body->topSpeed);  // margin -1600: full speed

  // The restart ring: 192 at a throw-in, 480 otherwise (approximate distance).
  AI_state.restartBall[0] = AI_state.restartBall[2] = 0.0f;
  struct Case {
    int state;
    float x, z;
    bool clear;
  } cases[] = {
      {GAMESTATE_THROWIN, 0.0f, 192.0f, true},    {GAMESTATE_THROWIN, 100.0f, 150.0f, true},
      {GAMESTATE_THROWIN, 0.0f, 191.0f, false},   {GAMESTATE_FREEKICK, 300.0f, 300.0f, false},
      {GAMESTATE_FREEKICK, 400.0f, 200.0f, true}, {GAMESTATE_KICKOFF, 0.0f, 479.0f, false},
  };
  for (const Case& c : cases) {
    AI_state.gameState = c.state;
    Place(p, c.x, c.z);
    EXPECT_EQ(PLAYER_isClearOfRestart(p), c.clear) << c.state << " " << c.x << " " << c.z;
  }
}

TEST_F(PlayerTest, OffsideMarginAndOnsideTarget) {
  StartMatch();
  // Team 0 attacks +z; team 1 defends +z with its last two at 1500 and 1400.
  for (int i = 0; i < TEAM_PLAYERS; ++i) Place(P(1, i), -1000.0f + 100.0f * i, -500.0f);
  Place(P(1, 0), 0.0f, 2500.0f);  // their goalkeeper
  Place(P(1, 1), 0.0f, 1500.0f);  // last outfield defender
  Place(P(1, 2), 500.0f, 1400.0f);
  AI_teams[1].deepestPlayer = P(1, 1);
  MatchPlayer* p = P(0, 9);
  Place(p, 0.0f, 1600.0f);
  // The second-last defender along z is the outfield player at 1500.
  EXPECT_FLOAT_EQ(PLAYER_getOffsideMargin(p), 100.0f);
  Place(p, 0.0f, -100.0f);
  EXPECT_EQ(PLAYER_getOffsideMargin(p), -1600.0f);  // own half

  AI_state.gameState = GAMESTATE_INPLAY;
  Ball(0.0f, 0.0f);
  Place(p, 300.0f, 800.0f);
  const float own[3] = {0.0f, 0.0f, -300.0f};
  float out[3];
  PLAYER_keepTargetOnside(p, own, out);  // own half: unchanged
  EXPECT_EQ(out[2], -300.0f);
  const float beyond[3] = {300.0f, 0.0f, 2000.0f};
  PLAYER_keepTargetOnside(p, beyond, out);
  EXPECT_EQ(out[2], 1500.0f - 16.0f);  // held 16 short of the defender's z
  AI_state.gameState = GAMESTATE_THROWIN;
  PLAYER_keepTargetOnside(p, beyond, out);
  EXPECT_EQ(out[2], 2000.0f);  // a throw-in keeps it
}

TEST_F(PlayerTest, EnergyKindsTable) {
  StartMatch();
  MatchPlayer* p = P(0, 5);
  const float D = 300.0f;
  struct Case {
    const char* name;
    int kind, position, period;
    float energy, condition;
    float wantEnergy, wantCondition;
  } cases[] = {
      {"recover at full energy", 0, 16, 0, 1.0f, 1.0f, 1.0f, 1.0f},
      {"sprint at full energy: no wear", 1, 16, 0, 1.0f, 1.0f, 0.9985f, 1.0f},
      {"sprint tired wears", 1, 16, 0, 0.5f, 1.0f, 0.5f - 0.0015f * 0.5f, 1.0f - 0.05f / D * 0.5f},
      {"position 3 wears at 0.66", 1, 3, 0, 0.5f, 1.0f, 0.5f - 0.0015f * 0.5f,
       1.0f - 0.05f / D * 0.5f * 0.66f},
      {"position 7 wears at 0.66", 4, 7, 0, 0.5f, 1.0f, 0.5f - 0.003f * 0.5f,
       1.0f - 0.05f / D * 0.5f * 0.66f},
      {"knock", 7, 16, 0, 1.0f, 0.8f, 0.5f, 0.7f},
      {"knock never below 0.1", 7, 16, 0, 1.0f, 0.15f, 0.5f, 0.1f},
      {"break after period 0", 5, 16, 0, 0.3f, 1.0f, 0.65f, 1.0f},
      {"break capped at 1", 5, 16, 1, 0.9f, 1.0f, 1.0f, 1.0f},
      {"break after extra time", 5, 16, 2, 0.3f, 1.0f, 0.475f, 1.0f},
      {"unknown kind", 3, 16, 0, 0.3f, 0.5f, 0.3f, 0.5f},
  };
  for (const Case& c : cases) {
    p->positionIndex = c.position;
    AI_clock.currentPeriod = c.period;
    p->energy = c.energy;
    p->condition = c.condition;
    PLAYER_adjustEnergy(p, c.kind);
    EXPECT_FLOAT_EQ(p->energy, c.wantEnergy) << c.name;
    EXPECT_FLOAT_EQ(p->condition, c.wantCondition) << c.name;
    EXPECT_EQ(p->statsRow->condition, p->condition) << c.name;
  }
  // Kind 8 each second of a 300-second half takes 0.04 over the half.
  p->condition = 1.0f;
  for (int s = 0; s < 300; ++s) PLAYER_adjustEnergy(p, ENERGY_SECOND);
  EXPECT_NEAR(p->condition, 0.96f, 1e-5f);
  // A first period of length 0 wears nothing (and divides by nothing).
  AI_periods[0].durationSeconds = 0;
  p->energy = 0.5f;
  PLAYER_adjustEnergy(p, ENERGY_SECOND);
  PLAYER_adjustEnergy(p, ENERGY_SPRINT);
  EXPECT_NEAR(p->condition, 0.96f, 1e-5f);
}

TEST_F(PlayerTest, EnergyUpdateBySpeed) {
  StartMatch();
  MatchPlayer* p = P(0, 5);
  p->body->topSpeed = 9.0f;
  p->recoveryRate = 0.001f;
  struct Case {
    float speed, energy;
    float want;
  } cases[] = {
      {0.0f, 1.0f, 1.0f},                         // standing, full: the clamp
      {9.0f, 1.0f, 0.9985f},                      // first sprinting tick
      {8.1f, 0.5f, 0.5f - 0.0015f * 0.5f},        // 0.9 x maximum counts as sprinting
      {6.0f, 0.5f, 0.5f},                         // between 4.5 and 0.9 M: unchanged
      {4.5f, 0.5f, 0.5f + 0.9f * 0.001f * 0.6f},  // walking recovers by condition
  };
  for (const Case& c : cases) {
    p->body->speed = c.speed;
    p->energy = c.energy;
    p->condition = 0.9f;
    PLAYER_updateEnergy(p);
    EXPECT_FLOAT_EQ(p->energy, c.want) << c.speed;
  }
  // Stamina sets the recovery rate: good (grade 2) gives 0.0005 x 5/3.
  PLAYER_initStamina(p);
  EXPECT_FLOAT_EQ(p->recoveryRate, (0.6666667f + 1.0f) * 0.0005f);
}

}  // namespace

namespace {

TEST_F(PlayerTest, FacingTarget) {
  StartMatch();
  MatchPlayer* p = P(0, 9);
  MatchPlayer* r = P(1, 4);
  MatchPlayer* keeper = P(1, 0);
  AI_teams[1].focusPlayer = r;
  p->body->facingRequest = 0.0f;  // facing +z, the end team 1 defends
  struct Case {
    const char* name;
    float pz;      // where the player stands
    float rx, rz;  // the opponents' focus player, from him
    MatchPlayer* want;
  } cases[] = {
      {"close and ahead", 0.0f, 50.0f, 100.0f, r},
      {"in their area, close and ahead: still him", 2200.0f, 50.0f, 100.0f, r},
      {"in their area, close behind: the goalkeeper", 2200.0f, 0.0f, -200.0f, keeper},
      {"in their area, beside at 300: the goalkeeper", 2200.0f, 300.0f, 0.0f, keeper},
      {"outside it, behind: no better choice than him", 0.0f, 0.0f, -200.0f, r},
  };
  for (const Case& c : cases) {
    Place(p, 0.0f, c.pz);
    Place(r, c.rx, c.pz + c.rz);
    EXPECT_EQ(PLAYER_chooseFacingTarget(p), c.want) << c.name;
  }
  AI_teams[1].focusPlayer = nullptr;
  Place(p, 0.0f, 0.0f);
  EXPECT_EQ(PLAYER_chooseFacingTarget(p), p);  // nobody: himself
}

}  // namespace
