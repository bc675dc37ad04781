// The shipped ball-flight tuning that the benchmarks load into the settings
// store before they launch a ball.
#pragma once

#include "platform/settings.h"

namespace benchkeys {

struct Key {
  const char* name;
  float value;
};

inline constexpr Key kFlight[] = {
    {"BALL_AIR_RESISTANCE_XZ", 0.006f}, {"BALL_AIR_RESISTANCE_Y", 0.003f}, {"BALL_GRAVITY", -0.206f},
    {"BUMPY_GROUND_MIN_XZ_VEL", 16.0f}, {"BUMPY_GROUND_MAX_VEL_UP", 1.5f}, {"BALL_BOUNCE_COEFF_XZ", 0.8f},
    {"BALL_ROLLING_COEFF", 0.985f},     {"BALL_BOUNCE_DAMPING", 4.0f},     {"BALL_NL_BOUNCE_DAMPING_SPEED", 6.0f},
    {"BALL_L_BOUNCE_DAMPING", 0.55f},
};

template <size_t N>
void Set(const Key (&keys)[N]) {
  for (const Key& k : keys) SettingsStore::Instance()->SetFloat(k.name, k.value);
}

}  // namespace benchkeys
