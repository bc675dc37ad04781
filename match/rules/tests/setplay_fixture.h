// The stage of the set-play task tests: both teams on the pitch with the
// shipped tuning and ball tables, a test's own sequence bank, no set play
// under way and the set-play tuning at its defaults.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "match/core/ballflight.h"
#include "match/core/balltables.h"
#include "match/core/tests/team_setup.h"
#include "match/players/tests/pass_fixture.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplaytuning.h"

namespace setplaytest {

inline void StartStage(const char* bank) {
  teamsetup::StartOnPitch();
  ASSERT_NO_FATAL_FAILURE(passtest::LoadShippedTuning());
  BALL_loadFlightConstants();
  BALL_calculateTables();
  BALL_finishTableLoad();
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank(bank, &error)) << error;
  SETPLAY_clearRoles();
  SETPLAY_resetTakers();
  SETPLAY_tuning = SetPlayTuning{};
}

}  // namespace setplaytest
