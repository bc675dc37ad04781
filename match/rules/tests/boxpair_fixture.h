// A chosen box pair at a corner for the jostle and run tests: team 0's
// player 7 (the attacker) and team 1's player 7 (his marker) in task 47,
// each the other's counterpart, on a bank of the given data file and the
// move group and stand animations, the ball on the corner spot.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/simrand.h"
#include "match/core/tests/team_setup.h"
#include "match/players/challenge.h"
#include "match/players/pendingtouch.h"
#include "match/players/playertask.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplaytuning.h"
#include "platform/settings.h"

namespace boxpairtest {

class BoxPairTest : public ::testing::Test {
 protected:
  // Bank from the data file plus the move group and the three stands; the
  // pair placed at the given distances from the goal line, started in task
  // 47 and chosen, the box timing 200 ticks to the kick and 60 of flight.
  void Start(const char* dataFile, int32_t seed, float attackerOut, float markerOut) {
    teamsetup::StartOnPitch();
    const std::string bank =
        seamtest::SourceText(dataFile) +
        "seq PHASE_MOVEGROUP kind=7 group=1 duration=30\n"
        "seq CORNER_KICK_STAND kind=40 group=22 duration=60 next=CORNER_KICK_STAND\n"
        "seq SP_STAND_ATTACKER kind=40 group=23 duration=60 next=SP_STAND_ATTACKER\n"
        "seq SP_STAND_DEFENDER kind=40 group=24 duration=60 next=SP_STAND_DEFENDER\n";
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank(bank.c_str(), &error)) << error;
    SETPLAY_clearRoles();
    SETPLAY_tuning = SetPlayTuning{};
    CONTACT_resetTouches();
    AI_state.gameState = GAMESTATE_SETPLAY;
    AI_state.restartTeam = 0;
    AI_teams[0].humanControllers = AI_teams[1].humanControllers = 0;
    const float corner[3] = {FIELD_pitch.halfWidth, 0.0f, FIELD_pitch.halfLength};
    for (int i = 0; i < 3; ++i) BALL_state.position[i] = corner[i];
    BALL_state.velocity[0] = BALL_state.velocity[1] = BALL_state.velocity[2] = 0.0f;
    SIMRAND_seed(seed);
    a = teamsetup::Player(0, 7);
    d = teamsetup::Player(1, 7);
    teamsetup::Place(a, 0.0f, FIELD_pitch.halfLength - attackerOut);
    teamsetup::Place(d, 0.0f, FIELD_pitch.halfLength - markerOut);
    for (MatchPlayer* p : {a, d}) {
      Still(p);
      SETPLAY_startBoxRole(p);
      BoxScratch* s = SETPLAY_boxScratch(p);
      s->chosen = 1;
      s->contactTick = AI_clock.matchTick + 200;
      s->margin = 60;
    }
    SETPLAY_boxScratch(a)->counterpart = CONTACT_playerIndex(d);
    SETPLAY_boxScratch(d)->counterpart = CONTACT_playerIndex(a);
  }
  void TearDown() override {
    for (MatchPlayer* p : {a, d}) p->controller = nullptr;
    Animation::SequenceBank::Clear();
    SettingsStore::Instance()->Shutdown();
  }
  // A body left moving or sliding by an earlier test stands still.
  static void Still(MatchPlayer* p) {
    p->body->speed = 0.0f;
    p->body->offsetTime = 0.0f;
    p->body->StopMovement();
    p->body->SetController(nullptr, p->body->GetHeading(), 0.0f);
  }
  void Run(int ticks) {
    for (int t = 0; t < ticks; ++t) {
      ++AI_clock.matchTick;
      for (MatchPlayer* p : {a, d}) {
        if (p->task != TASK_SETPLAY_BOX) continue;
        ++p->taskTimer;
        p->taskUpdate(p);
        Animation::SplitAdvance(p->body, 1);
      }
    }
  }
  static int State(MatchPlayer* p) { return SETPLAY_boxScratch(p)->state; }
  MatchPlayer* a = nullptr;
  MatchPlayer* d = nullptr;
};

}  // namespace boxpairtest
