/*
 * Fills the match's kit records from database rows, settings and fixed tables, and answers
 * questions about colours, controller indicators, the stadium model and the weather.
 * RM_setupMatchKits drives the kit part: it clears RM_vars, assigns ids and types, has
 * RM_getTeamKit fill each outfield record before its keeper's, and last settles special and
 * training kits. Colour ids resolve through a table that RM_loadColourTable must fill first; until
 * then RM_getColour gives 0. The stadium and weather functions also write settings back, so asking
 * them can change STADIUM, LIGHTING or OPTIONS/WEATHER.
 */
#include "render/rm/kits.h"

#include <cstdint>
#include <cstring>

#include "net/online.h"
#include "platform/exit.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbquery.h"
#include "shell/diag.h"
#include "shell/inputsys.h"
#include "shell/matchsetup.h"
#include "shell/matchsetup_db.h"

namespace {

// ---- tables -------------------------------------------------------------------

// Teams that bring a crowd kit of their own.
constexpr int32_t kCrowdKitTeams[] = {47,  64, 1474, 219, 11, 1,  2,  77, 3,    5,  240, 241, 243,
                                      229, 9,  22,   461, 52, 28, 44, 45, 5045, 21, 32,  66};

struct RefereeKit {
  int32_t leagueId;
  int32_t kitId;
};
constexpr RefereeKit kRefereeKits[] = {
    {13, 6003}, {16, 6001}, {17, 6007}, {19, 6005}, {20, 6008},
    {31, 6000}, {32, 6700}, {53, 6006}, {54, 6100}, {60, 6069},
};

constexpr uint32_t kIndicatorColours[] = {
    0xff000000u, 0xffffffffu, 0xffffcc00u, 0xff2f3986u, 0xff00bb00u, 0xff85bd00u,
    0xffa00000u, 0xffee6f09u, 0xff9c3484u, 0xff3399ffu, 0xffa0a0a0u,
};
constexpr int kIndicatorCount = static_cast<int>(sizeof kIndicatorColours / sizeof kIndicatorColours[0]);
// Indicator colour index of each controller port.
constexpr int kPortColourIndex[8] = {6, 3, 2, 4, 0, 8, 9, 7};
// No port in the table above has index 1, so this colour sets apart players on another machine and
// ports outside 0..7.
constexpr int kOtherMachineColourIndex = 1;

// The lighting columns of "stadiummodelmap", by the "LIGHTING" value.
constexpr const char* kLightingNames[] = {"clearday", "overcastday", "clearnight"};
constexpr int kLightingCount = 3;

// The special kits of one team.
constexpr int32_t kSpecialKitTeam = 1325;

uint32_t g_colours[RM_COLOUR_TABLE_SIZE];
bool g_badColourReported = false;
// Lighting columns of "stadiummodelmap" (its attribute count less the id),
// read once per meta engine.
int g_lightingColumns = 0;
const REDUX::DatabaseEngine* g_lightingColumnsOf = nullptr;

// The meta database's engine, or null while it is closed.
const REDUX::Database* MetaDb() { return DB_getMetaDatabaseFile()->GetDatabase(); }

int LightingColumns() {
  const REDUX::Database* meta = MetaDb();
  if (!meta) return 0;
  // The engine pointer serves only as the key of the cached count: when the meta database comes
  // back with a different engine, the columns are counted again.
  if (g_lightingColumnsOf != meta->GetEngine()) {
    g_lightingColumnsOf = meta->GetEngine();
    g_lightingColumns = meta->Select("stadiummodelmap").GetAttributeCount() - 1;
    // An attribute count of 0 would give -1, so the result is raised to 0.
    if (g_lightingColumns < 0) g_lightingColumns = 0;
  }
  // Only the three lightings have names; a wider table has columns of no
  // lighting, which no "LIGHTING" value could select.
  return g_lightingColumns < kLightingCount ? g_lightingColumns : kLightingCount;
}

// The model of the stadium in the lighting's column; -1 when the stadium or
// the column is missing.
int32_t ModelFor(int stadium, int lighting) {
  const REDUX::Database* meta = MetaDb();
  if (!meta || lighting < 0 || lighting >= kLightingCount) return -1;
  DbQuery query = meta->Select("stadiummodelmap");
  query.Where(DbIntEquals("id", stadium));
  DbResultRef rows(query.Run());
  if (rows->GetRowCount() == 0) return -1;
  const DbRow row = rows->GetRow(0);
  // A table without the column has no model for that lighting (GetInt
  // would read 0).
  if (lighting >= LightingColumns()) return -1;
  return row.GetInt(kLightingNames[lighting]);
}

// The asset id of a team, which the kit lookups use as their key; 0 when the team has no row.
int32_t TeamAssetId(int32_t teamId) {
  DbQuery query = MATCHSETUP_database().Select("teams");
  query.Where(DbIntEquals("teamid", teamId));
  DbResultRef rows(query.Run());
  return rows->GetRowCount() > 0 ? rows->GetRow(0).GetInt("assetid") : 0;
}

// The first clash row whose home kit is the id: its away kit id, or -1.
int32_t ClashKitFor(int32_t homeKitId) {
  const REDUX::Database* meta = MetaDb();
  if (!meta) return -1;
  DbQuery query = meta->Select("trainingkitclashtable");
  query.Where(DbIntEquals("homekitid", homeKitId));
  DbResultRef rows(query.Run());
  return rows->GetRowCount() > 0 ? rows->GetRow(0).GetInt("awaykitid") : -1;
}

// Zeroes the eleven colour fields. A colour added to KitRecord belongs here, in CopyColours and in
// RM_fillKitFromRow alike.
void ClearColours(KitRecord* r) {
  r->jerseyColor1 = r->jerseyColor2 = r->jerseyColor3 = 0;
  r->numberColor = r->nameColor = 0;
  r->shortColor1 = r->shortColor2 = r->shortColor3 = r->shortNumberColor = 0;
  r->sockColor1 = r->sockColor2 = 0;
}

// Copies colours alone rather than the whole record, because a keeper keeps his own kit id, crowd
// kit and kit type.
void CopyColours(KitRecord* to, const KitRecord& from) {
  to->jerseyColor1 = from.jerseyColor1;
  to->jerseyColor2 = from.jerseyColor2;
  to->jerseyColor3 = from.jerseyColor3;
  to->numberColor = from.numberColor;
  to->nameColor = from.nameColor;
  to->shortColor1 = from.shortColor1;
  to->shortColor2 = from.shortColor2;
  to->shortColor3 = from.shortColor3;
  to->shortNumberColor = from.shortNumberColor;
  to->sockColor1 = from.sockColor1;
  to->sockColor2 = from.sockColor2;
}

void SetFlagBytes(KitRecord* r) {
  r->flagBytes[0] = 0;
  r->flagBytes[1] = 1;
}

// Takes the first row for the asset id and kit type; the table's "teamid" column is matched
// against the asset id. Without a row the record is left untouched, so the caller can apply a
// fallback.
bool FindKitRow(int32_t assetId, int type, KitRecord* record) {
  DbQuery query = MATCHSETUP_database().Select("teamkits");
  query.Where(DbAnd(DbIntEquals("teamid", assetId), DbIntEquals("kittype", type)));
  DbResultRef rows(query.Run());
  if (rows->GetRowCount() == 0) return false;
  RM_fillKitFromRow(rows->GetRow(0), record, assetId);
  return true;
}

int32_t ClampComponent(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

// ---- kits -----------------------------------------------------------------------

void RM_setupMatchKits() {
  MatchSetup* setup = MatchSetup::Instance();
  // 1.
  const int32_t homeAsset = TeamAssetId(setup->teams[0].teamId);
  const int32_t awayAsset = TeamAssetId(setup->teams[1].teamId);
  // 2.
  std::memset(&RM_vars, 0, sizeof RM_vars);
  // The clear covers the whole of RM_vars, player records included, so anything else kept there
  // must be filled after this function has run.
  KitRecord* kit = RM_vars.kit;
  KitRecord& home = kit[WV_KIT_HOME];
  KitRecord& homeKeeper = kit[WV_KIT_HOMEGOALIE];
  KitRecord& away = kit[WV_KIT_AWAY];
  KitRecord& awayKeeper = kit[WV_KIT_AWAYGOALIE];
  KitRecord& referee = kit[WV_KIT_REF];
  // 3.
  home.kitID = homeKeeper.kitID = homeAsset;
  away.kitID = awayKeeper.kitID = awayAsset;
  home.isHome = 1;
  away.isHome = 0;
  // 4. (The original draws from the match's generator and drops the value
  // for a league outside the table; nothing here moves that generator.)
  referee.kitID = RMKIT_DEFAULT_REFEREE_ID;
  // The home side's league alone picks the referee kit: league 13 gives 6003, and a league not in
  // the table keeps the default.
  for (const RefereeKit& r : kRefereeKits)
    if (r.leagueId == setup->teams[0].leagueId) referee.kitID = r.kitId;
  // Read after the table so that an override replaces the league's choice.
  SettingsStore::Instance()->ReadInt("REF_KIT_OVERRIDE", &referee.kitID);
  // 5.
  home.crowdKitID = homeKeeper.crowdKitID = RM_getCrowdKitID(homeAsset);
  away.crowdKitID = awayKeeper.crowdKitID = RM_getCrowdKitID(awayAsset);
  // 6.
  home.kitType = Settings_GetInt("HOME_TEAM_KIT");
  away.kitType = Settings_GetInt("AWAY_TEAM_KIT");
  homeKeeper.kitType = awayKeeper.kitType = RMKIT_GOALIE;
  referee.kitType = RMKIT_REFEREE;
  // 7.
  const int homeType = RM_getTeamKit(&home, nullptr, homeAsset, home.kitType);
  // Each keeper comes after his outfield record, because the generic keeper kit copies colours,
  // font and placements from it; in the other order it would copy cleared fields.
  RM_getTeamKit(&homeKeeper, &home, homeAsset, RMKIT_GOALIE);
  RM_getTeamKit(&away, nullptr, awayAsset, away.kitType);
  RM_getTeamKit(&awayKeeper, &away, awayAsset, RMKIT_GOALIE);
  // 8.
  const bool practice = Settings_GetInt("PRACTICE_MODE") != 0;
  // Taken before step 10, so these hold the ids from before a training clash replaces them.
  home.transitionId = practice ? 0 : home.kitID;
  away.transitionId = practice ? 0 : away.kitID;
  // 9.
  if (Settings_GetInt("SPECIAL_BELGIUM_KITS") != 0) {
    for (KitRecord* r : {&home, &homeKeeper, &away, &awayKeeper}) {
      // The asset id is compared, not r->kitID, which the generic keeper kit may have replaced by
      // now.
      const int32_t asset = (r == &home || r == &homeKeeper) ? homeAsset : awayAsset;
      if (asset != kSpecialKitTeam) continue;
      if (r->kitType == RMKIT_HOME)
        r->kitType = RMKIT_SPECIAL_HOME;
      else if (r->kitType == RMKIT_AWAY)
        r->kitType = RMKIT_SPECIAL_AWAY;
    }
  }
  // 10.
  if (homeType == RMKIT_TRAINING) RM_resolveTrainingKitClash(&home, &away);
}

// Fills the record from the team's own row of that type, or else from a fallback chosen by type,
// and stores the resulting type in the record as well as returning it. Only the last fallback
// changes the type: a missing RMKIT_HOME row gives RMKIT_PLAIN_HOME, other types
// RMKIT_PLAIN_OTHER. The fallback record matters only for generic keeper kits and may be null.
int RM_getTeamKit(KitRecord* record, const KitRecord* fallback, int32_t assetId, int type) {
  int result = type;
  if (FindKitRow(assetId, type, record)) {
    result = type;
  } else if (type == RMKIT_GOALIE) {
    RM_setGenericGoalieKit(record, fallback);
  } else if (type == RMKIT_GOALIE_OR_OUTFIELD) {
    // The team's keeper row is tried before the generic kit; in both cases the record keeps the
    // requested type, not RMKIT_GOALIE.
    if (!FindKitRow(assetId, RMKIT_GOALIE, record)) RM_setGenericGoalieKit(record, fallback);
  } else if (type == RMKIT_TRAINING) {
    // These defaults leave kitID alone, so the caller must have set it, as RM_setupMatchKits does
    // in its step 3.
    RM_setTrainingKitDefaults(record);
  } else {
    record->kitID = assetId;
    ClearColours(record);
    SetFlagBytes(record);
    record->wetKit = 0;
    record->nDryWet = 0;
    record->collarGeometry = record->kitFont = 1;
    record->numberPlacementBack = record->numberPlacementFront = 1;
    record->namePlacement = record->shortNumberPlacement = 1;
    record->jerseyNumberColorID = record->shortsNumberColorID = record->shortsNumberHotSpot = 0;
    result = type == RMKIT_HOME ? RMKIT_PLAIN_HOME : RMKIT_PLAIN_OTHER;
  }
  record->kitType = result;
  return result;
}

// Overwrites what a teamkits row describes and leaves isHome, crowdKitID, kitType and transitionId
// to the caller. The kit id is the asset id passed in, not a column of the row.
void RM_fillKitFromRow(const DbRow& row, KitRecord* r, int32_t assetId) {
  r->kitID = assetId;
  r->jerseyColor1 = row.GetInt("jerseycolor1");
  r->jerseyColor2 = row.GetInt("jerseycolor2");
  r->jerseyColor3 = row.GetInt("jerseycolor3");
  r->numberColor = row.GetInt("numbercolor");
  r->nameColor = row.GetInt("namecolor");
  r->shortColor1 = row.GetInt("shortcolor1");
  r->shortColor2 = row.GetInt("shortcolor2");
  r->shortColor3 = row.GetInt("shortcolor3");
  r->shortNumberColor = row.GetInt("shortnumbercolor");
  r->sockColor1 = row.GetInt("sockcolor1");
  r->sockColor2 = row.GetInt("sockcolor2");
  SetFlagBytes(r);
  r->wetKit = row.GetInt("wetkit");
  r->nDryWet = 0;
  r->collarGeometry = row.GetInt("collargeometry");
  r->kitFont = row.GetInt("kitfont");
  r->numberPlacementBack = row.GetInt("numberplacementback");
  r->numberPlacementFront = row.GetInt("numberplacementfront");
  r->namePlacement = row.GetInt("nameplacement");
  r->shortNumberPlacement = row.GetInt("shortnumberplacement");
  r->jerseyNumberColorID = row.GetInt("jerseynumbercolorid");
  r->shortsNumberColorID = row.GetInt("shortsnumbercolorid");
  r->shortsNumberHotSpot = row.GetInt("shortsnumberhotspotid");
}

void RM_setGenericGoalieKit(KitRecord* r, const KitRecord* outfield) {
  // (The original draws from the match's generator here and drops the
  // value; nothing here moves that generator.)
  r->wetKit = 0;
  r->nDryWet = 0;
  // The default goes in first, and the setting is then read into the same field.
  r->kitID = RMKIT_GENERIC_GOALIE_ID;
  SettingsStore::Instance()->ReadInt("GENERIC_GOALIE_KIT_OVERRIDE", &r->kitID);
  // With no outfield kit to follow, the placements and number ids become 0, while the colours and
  // the font stay as they were in the record.
  if (!outfield) {
    r->numberPlacementFront = r->numberPlacementBack = 0;
    r->namePlacement = r->shortNumberPlacement = 0;
    r->jerseyNumberColorID = r->shortsNumberColorID = 0;
    r->shortsNumberHotSpot = 0;
    r->collarGeometry = 1;
    return;
  }
  // Must precede the three assignments below; copying afterwards would bring back the outfield's
  // number and name colours.
  CopyColours(r, *outfield);
  // White-coded number and name, so they read on any outfield colour.
  r->numberColor = r->nameColor = r->shortNumberColor = 1;
  r->collarGeometry = outfield->collarGeometry;
  r->kitFont = outfield->kitFont;
  r->numberPlacementBack = outfield->numberPlacementBack;
  r->numberPlacementFront = outfield->numberPlacementFront;
  r->namePlacement = outfield->namePlacement;
  r->shortNumberPlacement = outfield->shortNumberPlacement;
  r->jerseyNumberColorID = outfield->jerseyNumberColorID;
  r->shortsNumberColorID = outfield->shortsNumberColorID;
  r->shortsNumberHotSpot = outfield->shortsNumberHotSpot;
}

// Gives a plain kit with the back number placement as the only one set. The kit id and type are
// not touched, so RM_resolveTrainingKitClash can use it right after changing an id.
void RM_setTrainingKitDefaults(KitRecord* r) {
  ClearColours(r);
  SetFlagBytes(r);
  r->wetKit = 0;
  r->nDryWet = 0;
  r->collarGeometry = 1;
  r->kitFont = 1;
  r->numberPlacementBack = 1;
  r->numberPlacementFront = 0;
  r->namePlacement = r->shortNumberPlacement = 0;
  r->jerseyNumberColorID = r->shortsNumberColorID = 0;
  r->shortsNumberHotSpot = 0;
}

void RM_resolveTrainingKitClash(KitRecord* home, KitRecord* away) {
  // The home kit is looked up first, and the away kit only when that finds nothing, so at most one
  // side is replaced. With a row pairing home 100 with away 200, a home kit of 100 moves the away
  // side to 200; if the away side has the 100 instead, the home side moves to 200.
  const int32_t forAway = ClashKitFor(home->kitID);
  const int32_t forHome = forAway >= 0 ? -1 : ClashKitFor(away->kitID);
  // No row for either kit: both sides change to the fixed training pair.
  if (forAway < 0 && forHome < 0) {
    home->kitID = RMKIT_TRAINING_HOME_ID;
    away->kitID = RMKIT_TRAINING_AWAY_ID;
    RM_setTrainingKitDefaults(home);
    RM_setTrainingKitDefaults(away);
  } else if (forAway >= 0) {
    away->kitID = forAway;
    RM_setTrainingKitDefaults(away);
  } else {
    home->kitID = forHome;
    RM_setTrainingKitDefaults(home);
  }
  // Both sides end up in training kits whatever type the away side had, as the caller checks only
  // the home side's type.
  home->kitType = away->kitType = RMKIT_TRAINING;
}

// A listed team's crowd kit has the same number as its asset id, so 47 gives 47; all others share
// the default.
int RM_getCrowdKitID(int32_t assetId) {
  for (int32_t team : kCrowdKitTeams)
    if (team == assetId) return assetId;
  return RMKIT_DEFAULT_CROWD_ID;
}

// ---- colours --------------------------------------------------------------------

void RM_loadColourTable() {
  // Emptied first, so ids without a row read as 0 and nothing survives from an earlier load.
  std::memset(g_colours, 0, sizeof g_colours);
  g_badColourReported = false;
  DbQuery query = MATCHSETUP_database().Select("coloridtorgb");
  DbResultRef rows(query.Run());
  for (int i = 0; i < rows->GetRowCount(); ++i) {
    const DbRow row = rows->GetRow(i);
    const int32_t id = row.GetInt("colorid");
    // Id 0 is skipped along with those past the end: entry 0 must stay 0, as RM_getColour hands it
    // out for bad ids.
    if (id < 1 || id >= RM_COLOUR_TABLE_SIZE) continue;
    // Packs opaque ARGB. Clamping keeps an oversized component out of its neighbour: red 300,
    // green 16, blue 0 gives 0xffff1000.
    g_colours[id] = 0xff000000u | static_cast<uint32_t>(ClampComponent(row.GetInt("red"))) << 16 |
                    static_cast<uint32_t>(ClampComponent(row.GetInt("green"))) << 8 |
                    static_cast<uint32_t>(ClampComponent(row.GetInt("blue")));
  }
}

uint32_t RM_getColour(int id) {
  if (id >= 0 && id < RM_COLOUR_TABLE_SIZE) return g_colours[id];
  // One alert per table load, since a bad id could otherwise be logged on every lookup.
  if (!g_badColourReported) {
    g_badColourReported = true;
    PRINT_alert("render: colour id %d is outside the colour table; colour 0 is used\n", id);
  }
  return g_colours[0];
}

uint32_t RM_getIndicatorColour(int index) {
  return index >= 0 && index < kIndicatorCount ? kIndicatorColours[index] : kIndicatorColours[0];
}

// The result is an index for RM_getIndicatorColour, not a colour. A device without an input record
// is taken as a port number itself; port 0, for example, gives index 6.
int RM_getControllerColourIndex(int device) {
  int port = device;
  if (const InputSideRecord* record = INPUTSYS_getDevice(device)) {
    // This test comes before the port lookup because a device on another machine gets the shared
    // colour whatever its port.
    if (ONLINE_isConnected() && record->machine != ONLINE_getHostMachineId()) return kOtherMachineColourIndex;
    port = record->device;
  }
  return port >= 0 && port < 8 ? kPortColourIndex[port] : kOtherMachineColourIndex;
}

// ---- stadium and conditions ---------------------------------------------------

int RM_getStadiumModel() {
  // A positive STADIUM_MODEL decides the stadium and lighting; otherwise those two settings decide
  // the model.
  const int wanted = Settings_GetInt("STADIUM_MODEL");
  if (wanted <= 0) {
    const int stadium = Settings_GetInt("STADIUM");
    int lighting = Settings_GetInt("LIGHTING");
    // Lighting 3 has no column of its own and uses that of 2, "clearnight". Only the local copy
    // changes; the setting stays 3 unless the search below replaces it.
    if (lighting == 3) lighting = 2;
    const int32_t model = ModelFor(stadium, lighting);
    if (model != -1) return model;
    // Tries the columns in order and stores the lighting it found, so the setting agrees with the
    // model: a stadium with only a "clearnight" model ends with LIGHTING 2.
    for (int i = 0; i < kLightingCount; ++i) {
      const int32_t other = ModelFor(stadium, i);
      if (other != -1) {
        Settings_SetInt("LIGHTING", i);
        return other;
      }
    }
    // A stadium the map does not know (or one without any model) would
    // hand -1 to the adboard and scene file names. Told once per stadium:
    // the answer is asked at several steps of every match entry.
    static int reported = INT32_MIN;
    if (stadium != reported) {
      reported = stadium;
      PRINT_alert("render: stadium %d has no model in any lighting; model 1 is used\n", stadium);
    }
    return 1;
  }
  const REDUX::Database* meta = MetaDb();
  const int columns = LightingColumns();
  // Searches backwards from model to stadium, one lighting column at a time. The first column
  // holding the model wins, and STADIUM and LIGHTING are set to match. The loop stops at the
  // columns the table really has.
  for (int i = 0; meta && i < columns; ++i) {
    DbQuery query = meta->Select("stadiummodelmap");
    query.Where(DbIntEquals(kLightingNames[i], wanted));
    DbResultRef rows(query.Run());
    if (rows->GetRowCount() > 0) {
      Settings_SetInt("STADIUM", rows->GetRow(0).GetInt("id"));
      Settings_SetInt("LIGHTING", i);
      return wanted;
    }
  }
  // Only a run with this setting at 1 or more ends here; otherwise the wanted model is returned
  // with STADIUM and LIGHTING unchanged.
  if (Settings_GetInt("SCRIPT_LUMINOSITY_SMOKE") >= 1) {
    PRINT_alert("Autoexit::shutdown - no stadium\n");
    AUTOEXIT_shutdown("finished.txt");
    systemexitcode(1);
  }
  return wanted;
}

bool RM_resolveStadiumConditions(int* outModel, int* outWeather, int* outLighting) {
  // 1.
  const int model = RM_getStadiumModel();
  // 2.
  int weather = 0;
  // WV_WEATHER, when present, outranks the stored option and is written through to it. A value
  // such as 5 stores 0 there, and step 4 then turns the local value into 0 too.
  if (Settings_HasKey("WV_WEATHER")) {
    weather = Settings_GetInt("WV_WEATHER");
    Settings_SetInt("OPTIONS/WEATHER", weather == 1 ? 1 : 0);
  } else {
    weather = Settings_GetInt("OPTIONS/WEATHER");
    if (weather != 0 && weather != 1) {
      Settings_SetInt("OPTIONS/WEATHER", 0);
      weather = 0;
    }
  }
  // 3.
  int lighting = DB_getMetaDatabaseFile()->GetFieldById("stadiumdata", "lighting", model);
  // 4.
  if (weather != 1) {
    // From here on the weather is exactly 0 or 1, in the setting as well as in the result.
    Settings_SetInt("OPTIONS/WEATHER", 0);
    weather = 0;
  } else if (lighting == 0) {
    // Weather 1 shifts two of the lighting values, 0 to 2 and 3 to 5; the others pass unchanged,
    // as all do in weather 0.
    lighting = 2;
  } else if (lighting == 3) {
    lighting = 5;
  }
  // 5.
  if (outModel) *outModel = model;
  // Each output pointer may be null; the settings are updated all the same.
  if (outWeather) *outWeather = weather;
  if (outLighting) *outLighting = lighting;
  return weather == 1;
}

void RM_setWeatherOption(int value) {
  // Other values are ignored, so the option keeps what it held.
  if (value == 0 || value == 1) Settings_SetInt("OPTIONS/WEATHER", value);
}
