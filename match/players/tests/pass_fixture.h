// The player fixture with the shipped match tuning loaded (ball flight,
// pass targeting) and the ball ready to fly, for the interception, receiver
// scoring and leading-pass tests.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "match/core/ballflight.h"
#include "match/core/balltables.h"
#include "match/core/cpuchoice.h"
#include "match/core/ballstate.h"
#include "match/players/pendingtouch.h"
#include "match/core/servicelog.h"
#include "match/players/leadpass.h"
#include "match/players/sniper.h"
#include "match/players/tests/player_fixture.h"

namespace passtest {

using playertest::PlayerTest;

// A shipped ini text (a path from the source folder) into the settings.
inline void LoadShippedIni(const char* path) {
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  std::ifstream in(std::string(dir ? dir : ".") + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  ASSERT_FALSE(s.empty()) << path;
  SettingsStore::Instance()->LoadIniText(s.c_str(), static_cast<long>(s.size()), nullptr);
}

// The shipped match tuning into the settings.
inline void LoadShippedTuning() { LoadShippedIni("tools/data/cmn/ini/ai.ini"); }

// The shipped tuning, a fresh ball and its tables (built from that tuning
// once for the program: they take a while).
inline void SetUpBallWithShippedTuning() {
  ASSERT_NO_FATAL_FAILURE(LoadShippedTuning());
  SettingsStore::Instance()->SetInt("OPTIONS/WEATHER", 0);
  BALL_init();
  static BallTables built;
  static bool ready = false;
  if (!ready) BALL_buildTables(&built), ready = true;
  BALL_tables = built;
}

class PassTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(SetUpBallWithShippedTuning());
    StartMatch();
    PASS_resetSniperState();
    PASS_resetHistory();
    STANDINCALLS_reset();
    // The openness scores read the CPU's last situation: a whole match
    // played by an earlier test leaves its opponents there.
    CPU_situation = CpuSituation{};
    // Everyone out of the way unless a test places him.
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < TEAM_PLAYERS; ++i) Stand(P(t, i), -1500.0f + 40.0f * i, t == 0 ? -2500.0f : 2500.0f);
  }
  void TearDown() override {
    PASS_resetSniperState();
    PlayerTest::TearDown();
  }

 public:
  // Standing (or running) at a point, facing and running along a heading.
  static void Stand(MatchPlayer* p, float x, float z, float speed = 0.0f, float heading = 0.0f) {
    Place(p, x, z);
    seamtest::SetRunning(p->body, speed, heading);
    p->body->topSpeed = 9.0f;
    p->task = 3;
  }
  // Sends the ball off from a point with a velocity; the ring holds 480 ticks.
  static void Launch(float x, float y, float z, float vx, float vy, float vz) {
    BALL_state.owner = nullptr;
    BALL_state.holder = nullptr;
    BALL_state.position[0] = x, BALL_state.position[1] = y, BALL_state.position[2] = z;
    BALL_launch(vx, vy, vz, 0.0f, 0.0f, BALL_RING, -2.0f);
  }
};

// The pass fixture in play, every player ready to act, with setters for
// the tuning keys a test changes.
class PassPlayTest : public PassTest {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    AI_state.gameState = GAMESTATE_INPLAY;
    CONTACT_resetTouches();
    for (MatchPlayer& p : AI_players) p.actionTickStamp = -1000;
  }
  static void Set(const char* key, int v) { SettingsStore::Instance()->SetInt(key, v); }
  static void SetF(const char* key, float v) { SettingsStore::Instance()->SetFloat(key, v); }
};

}  // namespace passtest
