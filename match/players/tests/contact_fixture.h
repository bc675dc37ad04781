// A stage for the contact layer's tests: the player fixture's two teams on
// its pitch, the sequence bank compiled from the shipped animation tables
// (tools/data_anim/*.txt), and a ball whose predicted path the test writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "anim/locomotion.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/players/contacttask.h"
#include "match/players/pendingtouch.h"
#include "match/players/tests/pass_fixture.h"
#include "match/players/tests/player_fixture.h"
#include "platform/settings.h"
#include "tools/animbank/animbank_writer.h"

namespace contacttest {

inline std::string SourceDir() {
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  return dir ? dir : ".";
}

// The shipped tables compiled as the data step does.
inline bool CompileShippedBank(std::vector<uint8_t>* image, std::string* error) {
  return animbank::CompileFolder(SourceDir() + "/tools/data_anim", image, error);
}

// The ball's predicted path: position at n ticks ahead from fn(n); the live
// ball stands at fn(0) and moves (no resting clamp).
inline void SetFlight(const std::function<void(int n, float* out)>& fn) {
  BallPrediction& r = BALL_state.prediction;
  for (int i = 0; i < BALLEV_COUNT; ++i) r.eventTicks[i] = -1;
  r.head = 0;
  r.tail = BALL_RING - 1;
  r.count = BALL_RING;
  for (int n = 1; n <= BALL_RING; ++n) {
    fn(n, r.entries[n - 1].position);
    r.entries[n - 1].flags = 0;
  }
  fn(0, BALL_state.position);
  BALL_state.velocity[0] = 1.0f;
}

inline void SetStillFlight(float x, float y, float z) {
  SetFlight([=](int, float* out) { out[0] = x, out[1] = y, out[2] = z; });
}

// The contact tables' stage: the player fixture's bank followed by the
// test's own sequences, the shipped ball tuning, the tables filed, everyone
// standing far up and down the pitch, the ball in play at tick 1000.
inline void SetUpContactTables(const char* bank) {
  using playertest::PlayerTest;
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank((std::string(playertest::kBank) + bank).c_str(), &error)) << error;
  ASSERT_NO_FATAL_FAILURE(passtest::LoadShippedTuning());
  Settings_SetInt("OPTIONS/WEATHER", 0);
  BALL_init();
  PlayerTest::StartMatch();
  CONTACT_initTasks();
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < TEAM_PLAYERS; ++i) {
      PlayerTest::Place(PlayerTest::P(t, i), -1500.0f + 100.0f * i, t == 0 ? -2000.0f : 2000.0f);
      PlayerTest::P(t, i)->body->speed = 0.0f;
    }
  AI_clock.matchTick = 1000;
  AI_state.gameState = GAMESTATE_INPLAY;
}

// The body running at the speed where it faces: the body's pace is its
// movement node's (a speed written to the body lasts until its next
// update), so it runs on its run set's movement at that pace.
template <typename Body>
inline void RunAt(Body* b, float speed) {
  if constexpr (requires { b->RunSet(); }) {
    if (Animation::AnimationController* c =
            Animation::Bank::PlaySequenceController::Make(b->RunSet(), 0.0f, speed, b->phase))
      b->SetController(c, b->GetHeading(), 0.0f);
  }
  seamtest::SetRunning(b, speed, b->GetHeading());
}

// The way the body heads (its target heading), its facing kept: the body
// travels along its travel heading.
template <typename Body>
inline void TravelAlong(Body* b, float heading) {
  b->facingRequest = heading;
  if constexpr (requires { b->travelHeading; }) b->travelHeading = heading;
}

class ContactTest : public playertest::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(CompileShippedBank(&image, &error)) << error;
    ASSERT_TRUE(seamtest::LoadBankImage(image));
    StartMatch();
    CONTACT_resetTouches();
    AI_clock.matchTick = 1000;
    for (int team = 0; team < 2; ++team)
      for (int i = 0; i < TEAM_PLAYERS; ++i) Place(P(team, i), -1500.0f + 300.0f * i, team ? 900.0f : -900.0f);
  }

  // The player stands at (x, z) facing the heading, running at speed along
  // it.
  static void Stand(MatchPlayer* p, float x, float z, float heading, float speed) {
    Place(p, x, z);
    seamtest::SetRunning(p->body, speed, heading);
  }
  // The player running at the speed where he faces, from where he stands.
  static void Pace(MatchPlayer* p, float speed) { RunAt(p->body, speed); }
  // The way the player heads (his target heading), his facing kept.
  static void Travel(MatchPlayer* p, float heading) { TravelAlong(p->body, heading); }
};

}  // namespace contacttest
