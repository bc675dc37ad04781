/*
 * Fills the render variable block and WV_state before play, then leaves handlers that change them
 * when events arrive. WV_init works in sequence: the resolved stadium model and lighting code come
 * early because nets, pitch and crowd look up their values by them. MetaField does those lookups
 * and supplies a default where a row is absent. Banner and crowd colours start from the jersey
 * colours in RM_vars.kit, so the kits must be in place first. Handlers that alter looks end by
 * asking for an appearance refresh.
 */
#include "render/rm/worldview.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "platform/settings.h"
#include "render/rm/appearance.h"
#include "render/face/gameface.h"
#include "render/rm/kits.h"
#include "render/rm/manager.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/rmrand.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbquery.h"
#include "shell/matchsetup.h"
#include "shell/matchstep.h"

WVState WV_state;

namespace {

constexpr int kOfficialSlots = 3;
constexpr float kNetDepthHalf = 0.5f * 9.6f;
constexpr int32_t kNetK = -124;
constexpr int32_t kAllPlayersK = -1000;
constexpr int32_t kStadiumK = -165;
constexpr int32_t kPitchK = -130;
constexpr float kTrophyX = 25.0f, kTrophyZ = -50.0f;
constexpr int32_t kCrowdMode = 2;
constexpr uint32_t kHudColours[4] = {0xffa00000u, 0xff2f3986u, 0xff00bb00u, 0xffffffffu};
constexpr float kHudSize = 48.0f;

// Names its target by pointer to member, so one loop in WV_init can write the whole table.
struct LodDefault {
  RMLodRange RMAllPlayersVars::*range;
  float fNear, fFar;
};
// Limits fall from near to far, and neighbouring body and head levels overlap: high reaches down
// to 1.0 while medium starts at 1.2, and medium ends at 0.5 while low starts at 0.6. Keep the
// overlap when tuning a pair.
constexpr LodDefault kPlayerLods[] = {
    {&RMAllPlayersVars::high, -1.0f, 1.0f},          {&RMAllPlayersVars::medium, 1.2f, 0.5f},
    {&RMAllPlayersVars::low, 0.6f, 0.25f},           {&RMAllPlayersVars::superLow, 0.3f, 0.0f},
    {&RMAllPlayersVars::headHigh, -1.0f, 0.7f},      {&RMAllPlayersVars::headMedium, 0.9f, 0.25f},
    {&RMAllPlayersVars::headLow, 0.3f, 0.0f},        {&RMAllPlayersVars::shadowHigh, -1.0f, -1.0f},
    {&RMAllPlayersVars::shadowLow, -0.8f, 0.0f},
};

// The unlockable balls 1..6 by ball type.
constexpr int32_t kUnlockableBalls[] = {13, 12, 8, 9, 11, 10};

// The nets' light type by lighting code 0..5.
constexpr int32_t kNetLightByLighting[] = {2, 0, 2, 1, 0, 1};

// Indexed by banner slot; SetUpBanners gives both teams the same codes in this order.
constexpr int32_t kBannerCodes[WV_BANNER_COUNT] = {
    RM_fourCC('_', 'b', 'n', 'a'), RM_fourCC('_', 'b', 'n', 'b'), RM_fourCC('_', 'b', 'n', 'c'),
    RM_fourCC('_', 'f', 'l', 'a'), RM_fourCC('_', 'f', 'l', 'b'), RM_fourCC('_', 'f', 'l', 'c'),
    RM_fourCC('_', 'l', 'g', 'a'), RM_fourCC('_', 'l', 'g', 'b'),
};

constexpr int32_t kCalmFrames[4] = {RM_fourCC('l', 'o', '0', '0'), RM_fourCC('l', 'o', '0', '1'),
                                    RM_fourCC('l', 'o', '0', '2'), RM_fourCC('l', 'o', '0', '3')};

// Overwrites all sixteen elements, so the old contents do not matter. The offset sits in the
// fourth row, the row-vector layout.
void WvTranslation(MathMat4& m, float x, float y, float z) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = r == c ? 1.0f : 0.0f;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
}

// A field of the meta database's row of that id; `missing` without a row.
int32_t MetaField(const char* table, const char* field, int32_t id, int32_t missing) {
  // -1 is taken to mean that no row was found, so a field that really holds -1 also comes back as
  // `missing`.
  const int32_t v = DB_getMetaDatabaseFile()->GetFieldById(table, field, id);
  return v == -1 ? missing : v;
}

// Tests for the key itself, so a setting stored as 0 is returned as 0 and does not fall back.
int SettingOr(const char* key, int fallback) { return Settings_HasKey(key) ? Settings_GetInt(key) : fallback; }

void CopyShortName(int side) {
  // Cut to five bytes; a null text becomes an empty name.
  const char* name = MatchSetup::Instance()->teams[side].shortName.Text();
  std::snprintf(WV_state.teamShortName[side], sizeof WV_state.teamShortName[side], "%.5s", name ? name : "");
}

void SetUpFigures() {
  // The records keep their fixed places: a side short of men leaves its
  // last records unused here (the scene update hides them), and the
  // officials are always 22..24. Every record is built, so that a figure
  // the scene update later shows already has its look.
  for (int side = 0; side < 2; ++side) {
    CopyShortName(side);
    for (int j = 0; j < RM_FIGURES_PER_TEAM; ++j) {
      // Away figures follow the home ones: side 1, j 3 is record 11 + 3 = 14.
      RMPlayerRecord* r = &RM_vars.player[side * RM_FIGURES_PER_TEAM + j];
      // Team and index go in before the set-up call, which is handed nothing but the record.
      r->team = side;
      r->indexInTeam = j;
      RM_setupPlayerAppearance(r);
      // Comes after the set-up, so that call cannot put the figure back on the field. With a
      // playerCount of 10, index 10 is taken off.
      if (j >= AI_teams[side].playerCount) r->bOnField = 0;
    }
  }
  for (int j = 0; j < kOfficialSlots; ++j) {
    RMPlayerRecord* r = &RM_vars.player[2 * RM_FIGURES_PER_TEAM + j];
    r->team = RM_TEAM_OFFICIALS;
    r->indexInTeam = j;
    RM_setupPlayerAppearance(r);
  }
  WV_state.figuresMinusOfficials = kOfficialSlots;
}

void SetUpNets(int model, int lighting) {
  // Each net is placed 4.8 inside its end of the pitch: a half length of 52.5 gives z = 47.7 for
  // home and -47.7 for away.
  const float z = FIELD_pitch.halfLength - kNetDepthHalf;
  WvTranslation(RM_vars.net[WV_TEAM_HOME].transform, 0.0f, 0.0f, z);
  WvTranslation(RM_vars.net[WV_TEAM_AWAY].transform, 0.0f, 0.0f, -z);
  // Stays 0 for a lighting code outside the table. The two special models win over the table,
  // whatever the lighting; otherwise code 3, for example, gives light type 1.
  int32_t light = 0;
  if (model == 13 || model == 23)
    light = 3;
  else if (lighting >= 0 && lighting < static_cast<int>(std::size(kNetLightByLighting)))
    light = kNetLightByLighting[lighting];
  for (int t = 0; t < WV_TEAM_COUNT; ++t) {
    RMNetVars& net = RM_vars.net[t];
    net.k = kNetK;
    net.bEnable = 1;
    net.nLightType = light;
    net.nShadowType = 0;
  }
  // Must follow the loop, which clears both shadow types. Only lighting code 1 looks them up, left
  // for the home net and right for the away net; a stadium without a row keeps 0.
  if (lighting == 1) {
    RM_vars.net[WV_TEAM_HOME].nShadowType = MetaField("stadiumdata", "shadowleft", model, 0);
    RM_vars.net[WV_TEAM_AWAY].nShadowType = MetaField("stadiumdata", "shadowright", model, 0);
  }
  RM_vars.stadium.nNettingColor = MetaField("goalpostdata", "netcolor", model, 0);
}

void SetUpBanners() {
  const MatchSetup* setup = MatchSetup::Instance();
  for (int team = 0; team < WV_TEAM_COUNT; ++team) {
    // A team with no banner of its own flies the generic one (id 0 in the
    // set-up); its colours come from the kit.
    RM_vars.stadium.nBanner[team] = 0;
    RM_vars.stadium.nBannerColour[team][0] = RM_vars.stadium.nBannerColour[team][1] = 0;
    // The colours were just cleared, so a team with its own banner keeps (0, 0).
    if (!setup->teams[team].ownBanner) RM_setBannerColours(team);
    for (int slot = 0; slot < WV_BANNER_COUNT; ++slot) RM_vars.stadium.nBannerAssignment[team][slot] = kBannerCodes[slot];
  }
}

}  // namespace

void WV_init() {
  WVState& wv = WV_state;
  // A fresh value clears what the last match left, also for the fields that the early return below
  // never reaches.
  wv = WVState{};
  RM_resetSceneState();
  RMVariableBlock& v = RM_vars;
  // The render side's generator restarts with the match, so a picture
  // (faces, socks, the linesman's flag hand, the figures' random values)
  // repeats with its match.
  RMRAND_seed(BE_getMatchSeed());
  // 1.
  wv.ready = 1;
  v.zero = 0;
  v.one = 1;
  GAMEFACE_createSet();
  // Saved highlights stop here: the state is reset and marked ready and the face set exists, but
  // no figures are built, no events are subscribed and figuresSetUp stays 0.
  if (Settings_GetInt("PLAYING_SAVED_HIGHLIGHTS") != 0) return;
  // 2.
  v.allplayers.nHighLOD = 0;
  wv.gameNumber = Settings_GetInt("OPTIONS/GAMENUMBER");
  wv.figureCount = RM_PLAYER_RECORDS;
  int model = 1;
  // Has to precede the net, pitch and crowd steps: the model is the row id of their lookups and
  // the lighting code selects the nets' light.
  RM_resolveStadiumConditions(&model, &wv.weather, &wv.lighting);
  v.stadium.nWhichStadium = model;
  v.stadium.nWhichBigFile = model;
  wv.night = Settings_GetInt("LIGHTING") == 2 ? 1 : 0;
  // 3.
  static const char* const kCrowdOptions[4] = {"OPTIONS/CROWDFLAGS", "OPTIONS/CROWDFLARES", "OPTIONS/CROWDFLASHES",
                                               "OPTIONS/CROWDSTREAMERS"};
  // The options are percentages: 75 becomes 0.75.
  for (int k = 0; k < 4; ++k) wv.crowdLevels[k] = static_cast<float>(Settings_GetInt(kCrowdOptions[k])) * 0.01f;
  v.stadium.bCornerFlagsEnable = SettingOr("OPTIONS/CORNERFLAGS", 1);
  v.adboard.nTextures = SettingOr("ADBOARD_TEXTURES", MatchSetup::Instance()->adboardId);
  // 4.
  EVENT_subscribe(WV_EVENT_HALFTIME_MENU, 20, RM_onHalfTimeMenu);
  wv.wetKitState = 0;
  // 5.
  SetUpFigures();
  // 6.
  for (const LodDefault& lod : kPlayerLods) v.allplayers.*lod.range = RMLodRange{lod.fNear, lod.fFar};
  // Overlaps like the player levels: low takes over from 4.7, high ends at 4.5.
  v.ball.high = RMLodRange{-1.0f, 4.5f};
  v.ball.low = RMLodRange{4.7f, 0.0f};
  // 7.
  v.ball.nWhichBall = MatchSetup::Instance()->ballType;
  // A locked ball is replaced by type 1. The position in the table gives the key's number: type 8
  // is the third entry, so "UNLOCK/BALL3" decides. Types not listed pass unchanged.
  for (int n = 0; n < static_cast<int>(std::size(kUnlockableBalls)); ++n) {
    if (v.ball.nWhichBall != kUnlockableBalls[n]) continue;
    char key[32];
    std::snprintf(key, sizeof key, "UNLOCK/BALL%d", n + 1);
    if (Settings_GetInt(key) == 0) v.ball.nWhichBall = 1;
    break;
  }
  // 8.
  wv.linesmenShown = Settings_GetInt("FEATURE_INGAME_LINESMEN_ENABLED") != 0 ? 1 : 0;
  wv.refereeShown = Settings_GetInt("FEATURE_INGAME_REFEREE_ENABLED") != 0 ? 1 : 0;
  // 9.
  v.allplayers.nPS2KValue = kAllPlayersK;
  SetUpNets(model, wv.lighting);
  // 10.
  WvTranslation(v.trophy.transform, kTrophyX, 0.0f, kTrophyZ);
  v.trophy.nWhichTrophy = MatchSetup::Instance()->teams[0].leagueId;
  v.stadium.nPS2KValue = kStadiumK;
  v.pitch.nPS2KValue = kPitchK;
  // 11.
  v.pitch.nMowPattern = MetaField("stadiumdata", "mowpatterns", model, 0);
  // The first key wins when present, even at 0; otherwise the second supplies the wear.
  v.pitch.nLevelOfWear = SettingOr("OPTIONS/LEVEL_OF_PITCHWEAR", Settings_GetInt("OPTIONS/PITCHWEAR"));
  // Any non-zero weather makes the pitch wet, while the wet kits need weather to be exactly 1.
  v.pitch.nDryWet = wv.weather != 0 ? 1 : 0;
  v.pitch.nLightType = MetaField("stadiumdata", "lighting", model, 0);
  // A zero offset leaves the identity.
  WvTranslation(v.pitch.detailtransform, 0.0f, 0.0f, 0.0f);
  // 12.
  SetUpBanners();
  // 13.
  RM_setCrowdColours();
  EVENT_subscribe(WV_EVENT_CROWD_MOOD, 4, RM_onCrowdMoodEvent);
  RM_initDepthOfField();
  // 14.
  const PitchRecord& pitch = FIELD_pitch;
  // The order is a contract with readers that index pitchDims by number: the screen effects take 0
  // as width and 1 as length.
  const float dims[9] = {pitch.width,      pitch.length,           pitch.halfWidth,
                         pitch.halfLength, pitch.goalWidth,        pitch.goalHeight,
                         pitch.penaltyAreaWidth, pitch.penaltyAreaDepth, pitch.centreCircleRadius};
  std::memcpy(wv.pitchDims, dims, sizeof dims);
  std::memcpy(wv.hudColours, kHudColours, sizeof kHudColours);
  wv.hudSizes[0] = wv.hudSizes[1] = kHudSize;
  wv.trophyDisplay = wv.trophyNeighbour = 0;
  wv.hudPopups = wv.onFieldIndicators = 1;
  wv.figuresSetUp = 1;
  // 15.
  for (RMPlayerRecord& r : v.player) r.randomValue = static_cast<float>(RMRAND_next() % 101) * 0.01f;
}

bool WV_isNight() { return WV_state.night != 0; }

void RM_setCrowdColours() {
  WVState& wv = WV_state;
  // The colour serves as a row id in "stadiumcolours", so a changed home kit needs this call
  // again. The away kit has no influence on the crowd.
  const int32_t colour = RM_vars.kit[WV_KIT_HOME].jerseyColor1;
  const int32_t mapping = MetaField("stadiumcolours", "crowdmapping", colour, 0);
  int32_t seats = MetaField("stadiumdata", "seatcolours", RM_vars.stadium.nWhichStadium, 0);
  if (seats == 12) seats = 1;
  for (int g = 0; g < WV_CROWD_COUNT; ++g) {
    wv.crowdMapping[g] = mapping;
    wv.crowdMode[g] = kCrowdMode;
    wv.seatColour[g] = seats;
    for (int k = 0; k < 4; ++k) RM_vars.crowd.group[g].nAnimationFrame[k] = kCalmFrames[k];
    RM_scene.groupSet[g] = RM_CROWD_CHEER;
  }
  RM_requestAppearanceRefresh();
}

bool RM_hasGenericBannerPair(int32_t primary, int32_t secondary) {
  const REDUX::Database* meta = DB_getMetaDatabaseFile()->GetDatabase();
  // Without a database no pair is found, so RM_setBannerColours ends with (0, 0).
  if (!meta) return false;
  DbQuery query = meta->Select("aigenericbannerids");
  query.Where(DbAnd(DbIntEquals("primary", primary), DbIntEquals("secondary", secondary)));
  DbResultRef rows(query.Run());
  return rows->GetRowCount() > 0;
}

void RM_setBannerColours(int team) {
  // The team indexes two-entry arrays below, so other values leave before anything is written.
  if (team != WV_TEAM_HOME && team != WV_TEAM_AWAY) return;
  const KitRecord& kit = RM_vars.kit[team == WV_TEAM_HOME ? WV_KIT_HOME : WV_KIT_AWAY];
  const int32_t a = MetaField("stadiumcolours", "aigenericbannercolours", kit.jerseyColor1, 0);
  const int32_t b = MetaField("stadiumcolours", "aigenericbannercolours", kit.jerseyColor2, 0);
  RM_vars.stadium.nBanner[team] = 0;
  const int32_t pairs[4][2] = {{a, b}, {b, a}, {0, a}, {0, b}};
  int32_t* colours = RM_vars.stadium.nBannerColour[team];
  // Cleared before the search, so a search without a hit leaves (0, 0). The first hit ends it;
  // each probe is one database query, at most four per call.
  colours[0] = colours[1] = 0;
  for (const auto& p : pairs) {
    if (RM_hasGenericBannerPair(p[0], p[1])) {
      colours[0] = p[0];
      colours[1] = p[1];
      return;
    }
  }
}

void RM_onHalfTimeMenu(int, const void* payload) {
  // A null payload leaves kind 0, which the next test rejects.
  int32_t kind = 0;
  if (payload) std::memcpy(&kind, payload, sizeof kind);
  if (kind != 1 || WV_state.wetKitState != 0) return;
  // Marked before the weather is tested, so a dry match is decided too and rain at a later menu
  // has no effect.
  WV_state.wetKitState = 1;
  const MatchSetup* setup = MatchSetup::Instance();
  if (WV_state.weather == 1 && setup->teams[0].wetKit && setup->teams[1].wetKit) {
    // Covers the whole kit array, not just the two outfield kits.
    for (KitRecord& kit : RM_vars.kit) kit.nDryWet = 1;
    RM_requestAppearanceRefresh();
    WV_state.wetKitState = 2;
  }
}

void RM_onDepthOfField(int, const void* payload) {
  if (!payload) return;
  static constexpr char kCommand[] = "depthoffield";
  // The comparison includes the terminating zero, so a longer command that merely begins with this
  // word does not match.
  if (std::memcmp(payload, kCommand, sizeof kCommand) != 0) return;
  uint32_t word = 0;
  // Copied bytewise, as the payload need not be aligned for a 32-bit read.
  std::memcpy(&word, static_cast<const uint8_t*>(payload) + 20, sizeof word);
  // The word is widened to a pointer, so the values must lie at an address that fits 32 bits and
  // stay alive during the call.
  const auto* values = reinterpret_cast<const WVDepthOfFieldValues*>(static_cast<uintptr_t>(word));
  if (!values) return;
  // For example 98304 / 65536 = 1.5.
  const float value = static_cast<float>(values->value) / 65536.0f;
  if (values->target == -3)
    WV_state.sceneDepthOfField = value;
  else if (values->target >= 0 && values->target < RM_PLAYER_RECORDS)
    RM_vars.player[values->target].depthOfField = value;
}

void RM_initDepthOfField() {
  WV_state.sceneDepthOfField = 0.0f;
  for (RMPlayerRecord& r : RM_vars.player) r.depthOfField = 0.0f;
  // The size covers the text area of 20 bytes plus the 4-byte pointer word that the handler reads.
  // Values are cleared first, so an event finds a clean start.
  EVENT_subscribe(WV_EVENT_DEPTH_OF_FIELD, 24, RM_onDepthOfField);
}
