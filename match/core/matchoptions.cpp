/*
 * Ties the match's option globals to the settings store through one table of key and address
 * pairs, which a single loop hands to the store.
 */
#include "match/core/matchoptions.h"

#include "platform/settings.h"

MatchOptionGlobals MATCH_options = {};

namespace {

struct OptionBinding {
  const char* key;
  // Points into the global MATCH_options, so the address stays valid for the whole run, even when
  // a fresh record is assigned over the global.
  int32_t* variable;
};

const OptionBinding kOptionBindings[] = {
    {"OPTIONS/DIFFICULTY_LEVEL", &MATCH_options.difficultyLevel},
    {"OPTIONS/VISUALINDICATORS", &MATCH_options.visualIndicators},
    {"OPTIONS/GAMEMODE", &MATCH_options.gameMode},
    {"OPTIONS/GAME_SPEED", &MATCH_options.gameSpeed},
    {"OPTIONS/HALF_LENGTH", &MATCH_options.halfLength},
    {"OPTIONS/TIMEDISPLAY", &MATCH_options.timeDisplay},
    {"OPTIONS/FATIGUEINDICATOR", &MATCH_options.fatigueIndicator},
    {"OPTIONS/RUNINDICATORS", &MATCH_options.runIndicators},
    {"OPTIONS/RADAR", &MATCH_options.radar},
    {"OPTIONS/MLSGAME", &MATCH_options.mlsGame},
    {"INTERPOLATION_OFF", &MATCH_options.interpolationOff},
    {"OPTIONS/PLAYERNUMBERS", &MATCH_options.playerNumbers},
};

}  // namespace

void MATCH_bindOptions() {
  for (const OptionBinding& b : kOptionBindings) SettingsStore::Instance()->BindInt(b.key, b.variable);
}
