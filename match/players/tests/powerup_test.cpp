// Power-up records, curves and hold handlers, driven tick by tick as the
// action list drives them (the handler, then elapsed + 1).
#include "match/players/powerup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "match/core/simrand.h"
#include "match/players/kicktest.h"
#include "match/players/shot.h"
#include "match/players/shotaction.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

struct Fire {
  char action;
  int argument;
  float level;
};
std::vector<Fire> g_fired;
void A(MatchPlayer* p, int arg) { g_fired.push_back({'A', arg, POWERUP_getLevel(p->team->side)}); }
void B(MatchPlayer* p, int arg) { g_fired.push_back({'B', arg, POWERUP_getLevel(p->team->side)}); }
void C(MatchPlayer* p, int arg) { g_fired.push_back({'C', arg, POWERUP_getLevel(p->team->side)}); }

int Count(char action) {
  int n = 0;
  for (const Fire& f : g_fired) n += f.action == action;
  return n;
}

class PowerUpTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_clock.matchTick = 1000;
    AI_clock.ticksThisStep = 1;
    POWERUP_resetAll();
    SHOT_initState();
    g_fired.clear();
    p_ = P(0, 9);
    c_ = CONTROLLER_get(0);
    c_->player = p_;
    p_->controller = c_;
  }
  void TearDown() override {
    p_->controller = nullptr;
    PlayerTest::TearDown();
  }
  ControlActionEntry Entry(int code, ControlActionFn b = nullptr, ControlActionFn c = nullptr) {
    ControlActionEntry e{};
    e.code = code;
    e.player = p_;
    e.actionA = A;
    e.actionB = b;
    e.actionC = c;
    return e;
  }
  // Runs the handler over the button values; the tick it finished on, or -1.
  static int Run(ControlActionEntry& e, ControlUpdateFn h, const std::vector<int>& values) {
    for (size_t t = 0; t < values.size(); ++t) {
      const bool done = h(&e, values[t]);
      e.elapsed += 1;
      ++AI_clock.matchTick;
      if (done) return static_cast<int>(t);
    }
    return -1;
  }
  static std::vector<int> Held(int ticks, int releaseAfter = 0) {
    std::vector<int> v(ticks, 1);
    v.insert(v.end(), releaseAfter, 0);
    return v;
  }
  MatchPlayer* p_ = nullptr;
  HumanController* c_ = nullptr;
};

TEST_F(PowerUpTest, FullPowerFiresWithTheButtonStillHeld) {
  // speed 30 (option 50): 30 x 15 x 75/32768 = 1.03 on the 16th tick
  // (elapsed 15); a shot's speed is its shooter's: 22 without pressure (20
  // ticks), 38 under full pressure (12 ticks).
  struct Case {
    int code, option, shotSpeed, fullAt;
  } cases[] = {{5, 50, 0, 15}, {2, 0, 0, 37}, {3, 50, 0, 20}, {3, 50, 38, 12}};
  for (const Case& k : cases) {
    g_fired.clear();
    POWERUP_resetAll();
    SettingsStore::Instance()->SetInt("OPTIONS/POWERUPSPEED", k.option);
    SHOT_initState();
    if (k.shotSpeed) {
      SHOT_state.shooter = p_;
      SHOT_state.powerUpSpeed = k.shotSpeed;
    }
    ControlActionEntry e = Entry(k.code);
    EXPECT_EQ(Run(e, POWERUP_holdStandard, Held(40)), k.fullAt) << k.code << " " << k.shotSpeed;
    ASSERT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(g_fired[0].argument, k.fullAt);
    EXPECT_FLOAT_EQ(g_fired[0].level, 1.0f);
    EXPECT_EQ(POWERUP_get(0).kicker, p_);
    EXPECT_EQ(POWERUP_get(0).kind, k.code == 3 ? POWERUP_KIND_SHOT : POWERUP_KIND_PASS);
  }
}

TEST_F(PowerUpTest, ReleaseFiresTheLevelAndTheBarKeepsItUntilTaken) {
  SettingsStore::Instance()->SetInt("OPTIONS/POWERUPSPEED", 50);
  ControlActionEntry e = Entry(1);
  EXPECT_EQ(Run(e, POWERUP_holdSlow, Held(5, 1)), 5);  // slow speed 13
  ASSERT_EQ(g_fired.size(), 1u);
  EXPECT_FLOAT_EQ(g_fired[0].level, 13 * 5 * 0.0022888184f);
  EXPECT_FLOAT_EQ(POWERUP_get(0).levelAtRelease, 13 * 5 * 0.0022888184f);
  EXPECT_EQ(POWERUP_getLevel(0), 0.0f);
  EXPECT_EQ(POWERUP_get(0).kind, POWERUP_KIND_LOB);
  // The bar has not taken the level yet: it shows it once, then clears.
  EXPECT_FLOAT_EQ(POWERUP_takeLevel(0), 13 * 5 * 0.0022888184f);
  EXPECT_EQ(POWERUP_takeLevel(0), 0.0f);
  // During a throw-in the release is not noted.
  AI_state.gameState = GAMESTATE_THROWIN;
  POWERUP_resetAll();
  ControlActionEntry t = Entry(2);
  Run(t, POWERUP_holdStandard, Held(2, 1));
  EXPECT_EQ(POWERUP_get(0).kicker, nullptr);
}

TEST_F(PowerUpTest, ShotHoldStartsChargesAndShoots) {
  ControlActionEntry e = Entry(3, B, C);
  EXPECT_EQ(Run(e, POWERUP_holdShot, Held(4, 1)), 4);
  // B once on the press, C on each tick that goes on, A on the release.
  ASSERT_EQ(g_fired.size(), 6u);
  EXPECT_EQ(g_fired.front().action, 'B');
  EXPECT_EQ(Count('C'), 4);
  EXPECT_EQ(g_fired.back().action, 'A');
}

TEST_F(PowerUpTest, FirstTimeWithTheDelayedCurve) {
  SettingsStore::Instance()->SetInt("FLAT_POWERUP", 0);
  struct Case {
    int held;
    bool fires;
  } cases[] = {{3, false}, {8, false}, {9, true}, {14, true}};
  for (const Case& k : cases) {
    g_fired.clear();
    ControlActionEntry e = Entry(5);
    EXPECT_EQ(Run(e, POWERUP_holdFirstTime, Held(k.held, 1)), k.held) << k.held;
    ASSERT_EQ(Count('A'), k.fires ? 1 : 0) << k.held;
    if (k.fires) EXPECT_FLOAT_EQ(g_fired[0].level, 12 * (k.held - 8) * 0.0022888184f);
  }
  // Somebody else on the ball ends it at once; a flat option charges as usual.
  BALL_state.owner = P(1, 4);
  ControlActionEntry e = Entry(5);
  EXPECT_EQ(Run(e, POWERUP_holdFirstTime, Held(3)), 0);
  BALL_state.owner = nullptr;
  SettingsStore::Instance()->SetInt("FLAT_POWERUP", 1);
  g_fired.clear();
  ControlActionEntry f = Entry(5);
  EXPECT_EQ(Run(f, POWERUP_holdFirstTime, Held(3, 1)), 3);
  EXPECT_FLOAT_EQ(g_fired[0].level, 12 * 3 * 0.0022888184f);
}

TEST_F(PowerUpTest, CrossTapAndPressFiresTheAlternate) {
  struct Case {
    std::vector<int> values;
    char fired;
    int elapsedAtFire;  // A's argument
  } cases[] = {
      {{1, 1, 1, 0, 0, 0, 1}, 'B', 0},                             // tap, press again within 10
      {Held(12, 1), 'A', 12},                                      // held past the window
      {{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 'A', 3},  // tapped, never again
  };
  for (const Case& k : cases) {
    g_fired.clear();
    ControlActionEntry e = Entry(1, B);
    EXPECT_GE(Run(e, POWERUP_holdCross, k.values), 0);
    ASSERT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(g_fired[0].action, k.fired);
    if (k.fired == 'A') {
      EXPECT_EQ(g_fired[0].argument, k.elapsedAtFire);
      EXPECT_FLOAT_EQ(g_fired[0].level, 12 * k.elapsedAtFire * 0.0022888184f);
    }
  }
}

TEST_F(PowerUpTest, HeadingLockFixedOrCreeping) {
  c_->stickMagnitude = 1.0f;
  struct Case {
    int mode;
    float expected;
  } cases[] = {{1, 0.1f}, {2, 0.1f + 5 * 0.003f}, {0, 0.3f}};
  for (const Case& k : cases) {
    SettingsStore::Instance()->SetInt("POWERUPHEADINGLOCK", k.mode);
    c_->lockEnd = 0;
    c_->stickHeading = 0.1f;
    ControlActionEntry e = Entry(2);
    Run(e, POWERUP_holdStandard, Held(1));  // the lock starts with 0.1
    c_->stickHeading = 0.3f;
    Run(e, POWERUP_holdStandard, Held(5));
    float h;
    ASSERT_TRUE(CONTROLLER_getHeading(c_, &h));
    EXPECT_NEAR(h, k.expected, 1e-5f) << k.mode;
  }
}

TEST_F(PowerUpTest, ShotPowerSpreadAndPenaltyAim) {
  // "SHOT_POWERUP_RATE" 10: the level times a draw of 992 to 1008 per mille.
  SettingsStore::Instance()->SetInt("SHOT_POWERUP_RATE", 10);
  float lo = 1, hi = 0;
  for (int seed = 0; seed < 400; ++seed) {
    SIMRAND_seed(seed);
    const float power = SHOT_spreadPower(0.5f);
    lo = std::fmin(lo, power);
    hi = std::fmax(hi, power);
  }
  EXPECT_FLOAT_EQ(lo, 0.496f);
  EXPECT_FLOAT_EQ(hi, 0.504f);
  SIMRAND_seed(1);
  EXPECT_EQ(SHOT_spreadPower(1.0f), 1.0f);  // held to 1
  SettingsStore::Instance()->SetInt("SHOT_POWERUP_RATE", 0);
  EXPECT_FLOAT_EQ(SHOT_spreadPower(0.7f), 0.7f);
  // A spread below 0 or above 1000 is refused: the power is not spread.
  for (int rate : {-10, 2000}) {
    SettingsStore::Instance()->SetInt("SHOT_POWERUP_RATE", rate);
    for (int seed = 0; seed < 20; ++seed) {
      SIMRAND_seed(seed);
      EXPECT_FLOAT_EQ(SHOT_spreadPower(0.5f), 0.5f) << rate;
    }
  }

  // The penalty: the stick's mean across the goal, scaled by the level.
  SettingsStore* s = SettingsStore::Instance();
  s->SetFloat("PK_POWERUP_RATE", 30.0f);
  s->SetFloat("PK_WIDTH_SCALAR", 1.0f);
  s->SetFloat("PK_HEIGHT_SCALAR", 1.0f);
  ControlActionEntry e = Entry(3);
  e.actionA = ACTION_penaltyKick;
  EXPECT_EQ(Run(e, POWERUP_holdPenalty, Held(4, 1)), 4);
  float x, y;
  PENALTY_getTakerAim(p_, &x, &y);
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_FLOAT_EQ(y, 136.96f * 0.5f);  // a centred stick: mid-height
  EXPECT_EQ(POWERUP_get(0).kind, POWERUP_KIND_SHOT);

  // A full stick aims at the post times the level (and the scale), on the
  // goal's scale; a long hold at a slow rate does not overflow the sums.
  const struct Hold {
    float rate;
    int ticks;
  } holds[] = {{30.0f, 10}, {0.0001f, 20000}};
  for (const Hold& h : holds) {
    s->SetFloat("PK_POWERUP_RATE", h.rate);
    c_->input[c_->activeBlock].field[CONTROLLER_LAYOUT_CHANNEL] = 4;
    c_->input[c_->activeBlock].field[0] = 127;  // stick fully across (the penalty reads it as x)
    c_->input[c_->activeBlock].field[1] = 0;
    ControlActionEntry k = Entry(3);
    k.actionA = ACTION_penaltyKick;
    Run(k, POWERUP_holdPenalty, Held(h.ticks, 1));
    PENALTY_getTakerAim(p_, &x, &y);
    const float level = h.rate * static_cast<float>(h.ticks) * 0.0022888184f;
    EXPECT_NEAR(std::fabs(x), 127.0f / 128.0f * 201.408f * level, 0.5f) << h.rate;
    EXPECT_LE(std::fabs(x), 201.408f) << h.rate;
    EXPECT_FLOAT_EQ(y, 136.96f * 0.5f) << h.rate;
  }
  c_->input[c_->activeBlock].field[0] = 0;
}

}  // namespace
}  // namespace playertest

namespace {

// Every key the power-up, the shot and the kick tuning test read is in the
// data set's manifests (typed, or marked as never shipped).
TEST(ShootingKeys, AreInTheManifest) {
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  std::string listed = "\n";
  for (const auto& file : std::filesystem::directory_iterator(std::string(dir ? dir : ".") +
                                                              "/tools/matchkeys/manifest")) {
    std::ifstream in(file.path());
    std::stringstream text;
    text << in.rdbuf();
    listed += text.str() + "\n";
  }
  struct List {
    const char* const* keys;
    int count;
  } lists[] = {{POWERUP_KEYS, POWERUP_KEY_COUNT}, {SHOT_KEYS, SHOT_KEY_COUNT}, {KICKTEST_KEYS, KICKTEST_KEY_COUNT}};
  for (const List& l : lists)
    for (int i = 0; i < l.count; ++i)
      EXPECT_NE(listed.find(std::string("\n") + l.keys[i] + " "), std::string::npos) << l.keys[i];
}

}  // namespace
