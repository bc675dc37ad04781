// The set-play tuning: the jostle of a box player and his marker, the box
// runs and the kick taker's countdowns, read from the settings at every match
// start. A key that is not there leaves its default.
#pragma once

#include <cstdint>

struct SetPlayTuning {
  int32_t takerCountdownJostle = 120;  // "KICKTAKERCOUNTDOWNJOSTLE", ticks
  int32_t takerCountdownRun = 50;      // "KICKTAKERCOUNTDOWNRUN", ticks
  float jostleMaxSpeed = 3.0f;         // "JOSTLEMAXSPEED"
  float jostleMinSpeed = 1.5f;         // "JOSTLEMINSPEED"
  float strengthMultiplier = 0.5f;     // "JOSTLESTRENGTHMULTIPLIER"
  int32_t pushTimeout = 35;            // "JOSTLERSTIMEOUT", ticks
  float bonusMultiplier = 2.0f;        // "JOSTLERSBONUSMULTIPLIER"
  float bonusDetractor = 0.04f;        // "JOSTLERSBONUSDETRACTOR", a tick
  float fulcrum = 3.0f;                // "JOSTLERSFULCRUM"
  int32_t cpuMoveTimer = 45;           // "JOSTLECPUMOVETIMER", ticks
  int32_t goalieStunTime = 30;         // "JOSTLEGOALIESTUNTIME", ticks
  float runMinSpeed = 8.0f;            // "RUNMINSPEED"
  float cpuAggressionMultiplier = 0.1f;  // "CPUJOSTLEAGRESSIONMULTIPLIER"
  float goalieSkillMultiplier = 0.2f;    // "GOALIESKILLCPUMULTIPLIER"
};

extern SetPlayTuning SETPLAY_tuning;

// Back to the defaults, then every key the settings hold.
void SETPLAY_readTuning();
