// Match kits, colours and the stadium choice.
//
// Before a match is shown the render manager decides what the five kits of
// the variable block look like (home and away outfield players, the two
// goalkeepers, the referee, whose record the linesmen share), which stadium
// model and lighting are used and whether it rains. It reads the main
// database (tables "teams", "teamkits", "coloridtorgb": MATCHSETUP_database,
// which tests may replace) and the meta database ("trainingkitclashtable",
// "stadiummodelmap", "stadiumdata": DB_getMetaDatabaseFile) and a few
// settings, and writes its answers into RM_vars.kit[] and into settings
// that later steps read ("STADIUM", "LIGHTING", "OPTIONS/WEATHER").
//
// Kit types: 0 home, 1 away, 2 goalkeeper, 4 goalkeeper falling back to
// the outfield kit, 5 referee, 6 training; 10 and 11 are the answers "no
// row, plain kit" for a requested type 0 and for any other type; 12 and 13
// replace 0 and 1 for the special kits of one team.
//
// The colour table turns the database's colour ids (0..63) into ARGB
// words; the two indicator tables give the colours of the controller
// indicators.
//
// Nothing here draws a random number: the kit choice must not move the
// match's generator, whose draw count is part of the match state.
// Main thread only.
#pragma once

#include <cstdint>

#include "render/rm/varblock.h"

class DbRow;

// Kit types.
enum RMKitType {
  RMKIT_HOME = 0,
  RMKIT_AWAY = 1,
  RMKIT_GOALIE = 2,
  RMKIT_GOALIE_OR_OUTFIELD = 4,
  RMKIT_REFEREE = 5,
  RMKIT_TRAINING = 6,
  RMKIT_PLAIN_HOME = 10,
  RMKIT_PLAIN_OTHER = 11,
  RMKIT_SPECIAL_HOME = 12,
  RMKIT_SPECIAL_AWAY = 13,
};

// Kit ids that are no team's asset id.
constexpr int RMKIT_GENERIC_GOALIE_ID = 5001;
constexpr int RMKIT_TRAINING_HOME_ID = 554;
constexpr int RMKIT_TRAINING_AWAY_ID = 555;
constexpr int RMKIT_DEFAULT_CROWD_ID = 47;
constexpr int RMKIT_DEFAULT_REFEREE_ID = 6078;

constexpr int RM_COLOUR_TABLE_SIZE = 64;

// Fills the five kit records for the match in MatchSetup::Instance():
// clears the whole variable block (RM_vars) first, then the kit ids, the
// referee's kit by the home team's league ("REF_KIT_OVERRIDE" replaces it),
// the crowd kits, the requested types ("HOME_TEAM_KIT", "AWAY_TEAM_KIT",
// both goalkeepers 2, the referee 5) looked up through RM_getTeamKit, the
// transition ids (0 under "PRACTICE_MODE"), the special kits under
// "SPECIAL_BELGIUM_KITS", and the training clash when the home kit is a
// training kit. A team without a "teams" row has asset id 0.
void RM_setupMatchKits();

// Fills one kit record from the "teamkits" row of the team (asset id) and
// kit type, and returns the resulting type: the type itself when a row
// exists; 2 with the generic goalkeeper kit (built on `fallback`, may be
// null) for a missing goalkeeper kit; 4 with the type-2 row or the generic
// goalkeeper kit; 6 with the training defaults; otherwise a plain kit and
// 10 (type 0) or 11.
int RM_getTeamKit(KitRecord* record, const KitRecord* fallback, int32_t assetId, int type);
// Copies a "teamkits" row into the record (fields the row lacks read 0).
void RM_fillKitFromRow(const DbRow& row, KitRecord* record, int32_t assetId);
// The generic goalkeeper kit (id 5001, or "GENERIC_GOALIE_KIT_OVERRIDE"):
// with an outfield record, its colours with colour 1 for the number, name
// and shorts number, and its collar, font and placements; without one,
// colours untouched, placements and number colours 0 and collar 1.
void RM_setGenericGoalieKit(KitRecord* record, const KitRecord* outfield);
// Resets the record to the training kit's defaults (colours 0, collar,
// font and back number 1, the rest 0); the kit id stays.
void RM_setTrainingKitDefaults(KitRecord* record);
// Both teams in training kits: the clash table's "awaykitid" for the team
// that needs another kit, or 554 and 555 when neither team has a row; both
// kit types become 6.
void RM_resolveTrainingKitClash(KitRecord* home, KitRecord* away);
// The team's own crowd kit when it has one, else 47.
int RM_getCrowdKitID(int32_t assetId);

// Fills the colour table from "coloridtorgb" of the main database: entry 0
// is 0, entry i is 0xff000000 | red << 16 | green << 8 | blue of the row
// whose colour id is i. An id without a row stays 0; a component outside
// 0..255 is clamped.
void RM_loadColourTable();
// Entry id of the colour table. An id outside 0..63 reads entry 0; the first
// such read after each table load writes one alert line.
uint32_t RM_getColour(int id);

// The stadium model: from "STADIUM" and "LIGHTING" (3 read as 2) through
// "stadiummodelmap" when "STADIUM_MODEL" is 0 or less, trying the other
// lightings (and storing the one that served in "LIGHTING") when that
// lighting has no model; a stadium with no model at all gets model 1 with
// one alert line (once for the same stadium). A "STADIUM_MODEL" of 1 or
// more is the answer, and the first lighting column holding it sets
// "STADIUM" and "LIGHTING"; when no column holds it and "SCRIPT_LUMINOSITY_SMOKE" is 1 or more, the run ends
// with "Autoexit::shutdown - no stadium" and exit code 1.
int RM_getStadiumModel();
// Stadium model, weather (0 dry, 1 rain) and lighting code (the model's
// "stadiumdata" lighting, -1 without a row; in rain 0 becomes 2 and 3
// becomes 5); any out pointer may be null. The weather comes from
// "WV_WEATHER" when it exists, else from "OPTIONS/WEATHER" (a value other
// than 0 or 1 is reset to 0); a dry match leaves "OPTIONS/WEATHER" 0.
// True when it rains.
bool RM_resolveStadiumConditions(int* outModel, int* outWeather, int* outLighting);
// "OPTIONS/WEATHER" = value for 0 or 1; other values do nothing.
void RM_setWeatherOption(int value);

// The indicator colour of index 0..10; 0xff000000 outside.
uint32_t RM_getIndicatorColour(int index);
// The indicator colour index of input device 0..19: 1 for another machine's
// device in an online game, else the device's port through the port table
// (1 for a port outside 0..7); a device without a record is its own port.
int RM_getControllerColourIndex(int device);
