/*
 * Fills the shared set-play numbers from the settings store by walking a table that pairs a
 * settings key with a byte offset into the struct and the type stored there. The struct goes back
 * to its defaults first, so a value read for an earlier match can't outlive its key.
 */
#include "match/rules/setplaytuning.h"

#include <cstddef>

#include "platform/settings.h"

SetPlayTuning SETPLAY_tuning;

namespace {

// The flag must match the field's declared type, since the write goes through a raw cast the
// compiler can't check: an int32_t marked as float would receive a float's bit pattern.
struct TuningKey {
  const char* key;
  size_t offset;
  bool isFloat;
};
constexpr TuningKey kKeys[] = {
    {"KICKTAKERCOUNTDOWNJOSTLE", offsetof(SetPlayTuning, takerCountdownJostle), false},
    {"KICKTAKERCOUNTDOWNRUN", offsetof(SetPlayTuning, takerCountdownRun), false},
    {"JOSTLEMAXSPEED", offsetof(SetPlayTuning, jostleMaxSpeed), true},
    {"JOSTLEMINSPEED", offsetof(SetPlayTuning, jostleMinSpeed), true},
    {"JOSTLESTRENGTHMULTIPLIER", offsetof(SetPlayTuning, strengthMultiplier), true},
    {"JOSTLERSTIMEOUT", offsetof(SetPlayTuning, pushTimeout), false},
    {"JOSTLERSBONUSMULTIPLIER", offsetof(SetPlayTuning, bonusMultiplier), true},
    {"JOSTLERSBONUSDETRACTOR", offsetof(SetPlayTuning, bonusDetractor), true},
    {"JOSTLERSFULCRUM", offsetof(SetPlayTuning, fulcrum), true},
    {"JOSTLECPUMOVETIMER", offsetof(SetPlayTuning, cpuMoveTimer), false},
    {"JOSTLEGOALIESTUNTIME", offsetof(SetPlayTuning, goalieStunTime), false},
    {"RUNMINSPEED", offsetof(SetPlayTuning, runMinSpeed), true},
    {"CPUJOSTLEAGRESSIONMULTIPLIER", offsetof(SetPlayTuning, cpuAggressionMultiplier), true},
    {"GOALIESKILLCPUMULTIPLIER", offsetof(SetPlayTuning, goalieSkillMultiplier), true},
};

}  // namespace

void SETPLAY_readTuning() {
  SETPLAY_tuning = SetPlayTuning{};
  SettingsStore* s = SettingsStore::Instance();
  auto* base = reinterpret_cast<unsigned char*>(&SETPLAY_tuning);
  for (const TuningKey& k : kKeys) {
    if (!s->Exists(k.key)) continue;
    if (k.isFloat)
      *reinterpret_cast<float*>(base + k.offset) = s->GetFloat(k.key);
    else
      *reinterpret_cast<int32_t*>(base + k.offset) = s->GetInt(k.key);
  }
}
