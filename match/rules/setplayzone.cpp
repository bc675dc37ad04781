/*
 * Decides which library play a restart takes from where the ball lies and what the team chose.
 * SETPLAY_initZones lays the zones out from the pitch size at match start, and the point lookups
 * read that shared table. For a free kick with options the spot gives a zone, zone and signs of x
 * and z give an option zone, the team's choice turns that into a play code, and code and zone id
 * together find the play. A corner skips the zone search and takes its option zone from the signs
 * alone.
 */
#include "match/rules/setplayzone.h"

#include <cmath>

#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/rules/referee.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplaytuning.h"
#include "platform/print.h"
#include "platform/settings.h"

namespace {

// Per zone: outer |x| and |z| edges as W or L less an inset, width, depth,
// option group, weight.
struct ZoneRow {
  float xInset, zInset, width, depth;
  int32_t group;
  float weight;
};
constexpr ZoneRow kZoneRows[SETPLAY_ZONES] = {
    {0.0f, 0.0f, 1095.84f, 432.0f, 1, 1.0f},      {0.0f, 432.0f, 576.0f, 432.0f, 1, 0.8f},
    {0.0f, 864.0f, 576.0f, 768.0f, 2, 0.8f},      {0.0f, 1632.0f, 1092.0f, 480.0f, 2, 0.8f},
    {576.0f, 432.0f, 519.84f, 432.0f, 1, 0.8f},   {576.0f, 864.0f, 516.0f, 384.0f, 2, 0.7f},
    {576.0f, 1248.0f, 516.0f, 384.0f, 2, 0.8f},   {1092.0f, 864.0f, 528.0f, 384.0f, 8, 0.0f},
    {1620.0f, 864.0f, 537.6f, 384.0f, 8, 0.0f},   {1092.0f, 1248.0f, 528.0f, 384.0f, 3, 0.5f},
    {1620.0f, 1248.0f, 537.6f, 384.0f, 3, 0.5f},  {1092.0f, 1632.0f, 528.0f, 480.0f, 3, 0.5f},
    {1620.0f, 1632.0f, 537.6f, 480.0f, 3, 0.5f},
};

constexpr int32_t kDefaultFreeKick = 0x10003;  // direct free kick variant 3
// Zone 0 has the same number, so the play codes alone keep corners (0x0 to 0x9) apart from free
// kicks there (0x10000 and up).
constexpr int kCornerLocation = 0;
constexpr int kOptionZones = 8;
constexpr int kOptions = 10;
constexpr int kChoices = 3;
constexpr int32_t kCornerCodes[kOptions] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9};
// The option number is an index, not the low part of the code: option 3 gives 0x20004 and option 7
// gives 0x10000.
constexpr int32_t kFreeKickCodes[kOptions] = {0x20000, 0x20001, 0x20002, 0x20004, 0x20005,
                                              0x20006, 0x20008, 0x10000, 0x10001, 0x10002};
constexpr const char* kOptionKeys[3][kChoices] = {
    {"OPTIONS/PIECE0", "OPTIONS/PIECE1", "OPTIONS/PIECE2"},  // corners, option zone 0
    {"OPTIONS/PIECE3", "OPTIONS/PIECE4", "OPTIONS/PIECE5"},  // corners, option zone 7
    {"OPTIONS/PIECE6", "OPTIONS/PIECE7", "OPTIONS/PIECE8"},  // free kicks
};
// Online the options are fixed: corners, then free kicks.
constexpr int kOnlineOptions[2][kChoices] = {{0, 1, 6}, {7, 5, 6}};

struct MenuText {
  int32_t code;
  int text;
};
constexpr MenuText kMenuTexts[] = {
    {0x0, 5081},     {0x1, 5082},     {0x2, 5078},     {0x3, 5090},     {0x4, 5091},     {0x5, 5089},
    {0x6, 5075},     {0x7, 5079},     {0x8, 5080},     {0x9, 5077},     {0x10000, 5083}, {0x10001, 5084},
    {0x10002, 5096}, {0x10003, 5074}, {0x20000, 5094}, {0x20001, 5095}, {0x20002, 5092}, {0x20003, 5093},
    {0x20004, 5087}, {0x20005, 5088}, {0x20006, 5085}, {0x20007, 5086}, {0x20008, 5075},
};

struct ZoneState {
  SetPlayZone zones[SETPLAY_ZONES];
  int choice[2] = {0, 0};
};
// SETPLAY_findZone and SETPLAY_getZone hand out pointers into this state, so a zone held across
// SETPLAY_initZones or SETPLAY_clearZones changes under its holder.
ZoneState g_zones;

bool Holds(const SetPlayZone& z, float ax, float az) {
  return z.outerX - z.width <= ax && ax <= z.outerX && z.outerZ - z.depth <= az && az <= z.outerZ;
}

// A zero x or z makes the product 0 and counts as the same-sign quarter.
bool OppositeQuarter(const float* point) { return point[0] * point[2] < 0.0f; }

}  // namespace

void SETPLAY_buildZones(float w, float l, SetPlayZone out[SETPLAY_ZONES]) {
  for (int i = 0; i < SETPLAY_ZONES; ++i) {
    const ZoneRow& r = kZoneRows[i];
    out[i] = SetPlayZone{w - r.xInset, l - r.zInset, r.width, r.depth, i, r.group, r.weight};
  }
}

const SetPlayZone* SETPLAY_getZone(int id) {
  return id >= 0 && id < SETPLAY_ZONES ? &g_zones.zones[id] : nullptr;
}

void SETPLAY_initZones() {
  SETPLAY_clearRoles();
  // Must come before the build, since it wipes the zones along with both teams' choices.
  g_zones = ZoneState{};
  SETPLAY_buildZones(FIELD_pitch.halfWidth, FIELD_pitch.halfLength, g_zones.zones);
  SETPLAY_readTuning();
}

void SETPLAY_clearZones() { g_zones = ZoneState{}; }

const SetPlayZone* SETPLAY_findZone(const float* point) {
  const float ax = std::fabs(point[0]), az = std::fabs(point[2]);
  for (const SetPlayZone& z : g_zones.zones)
    if (Holds(z, ax, az)) return &z;
  return nullptr;
}

bool SETPLAY_isInZone(const float* point) { return SETPLAY_findZone(point) != nullptr; }

int SETPLAY_getZoneOptionCount(const float* point) {
  const SetPlayZone* z = SETPLAY_findZone(point);
  if (!z) return 0;
  // Group 8 leaves here unmirrored; the subtraction below would make it -1.
  if (z->optionGroup == SETPLAY_NOOPTIONS || !OppositeQuarter(point)) return z->optionGroup;
  return kOptionZones - 1 - z->optionGroup;  // 1, 2, 3 -> 6, 5, 4
}

bool SETPLAY_getZoneCentre(const float* point, float* centre) {
  const SetPlayZone* z = SETPLAY_findZone(point);
  if (!z) return false;
  // Worked out in the positive quarter, then mirrored: zone 1 gives x = W - 288 and z = L - 648,
  // and a point with negative x gets 288 - W instead.
  centre[0] = z->outerX - z->width * 0.5f;
  centre[1] = 0.0f;
  centre[2] = z->outerZ - z->depth * 0.5f;
  if (point[0] < 0.0f) centre[0] = -centre[0];
  if (point[2] < 0.0f) centre[2] = -centre[2];
  return true;
}

float SETPLAY_getZoneWeight(const float* point) {
  const SetPlayZone* z = SETPLAY_findZone(point);
  return z ? z->weight : 0.0f;
}

bool SETPLAY_getPracticeRegion(int setPiece, float* xFrom, float* zFrom, float* xTo, float* zTo) {
  if (setPiece < 1 || setPiece > 6) return false;
  // Set pieces 4, 5, 6 become groups 3, 2, 1; at negative x those groups read back as option zones
  // 4, 5, 6, the set piece's own number.
  const int group = setPiece <= 3 ? setPiece : 7 - setPiece;
  float x0 = FIELD_pitch.halfWidth, x1 = 0.0f, z0 = FIELD_pitch.length, z1 = 0.0f;
  for (const SetPlayZone& z : g_zones.zones) {
    if (z.optionGroup != group) continue;
    x0 = std::fmin(x0, z.outerX - z.width);
    x1 = std::fmax(x1, z.outerX);
    z0 = std::fmin(z0, z.outerZ - z.depth);
    z1 = std::fmax(z1, z.outerZ);
  }
  // After the negation xFrom is the larger of the two: set piece 6 runs from 1095.84 - W to -W.
  if (setPiece > 3) x0 = -x0, x1 = -x1;
  *xFrom = x0, *zFrom = z0, *xTo = x1, *zTo = z1;
  return true;
}

int32_t SETPLAY_getOptionCode(int optionZone, int choice) {
  // Option zone 8 ends here, and as no menu text carries code -1, SETPLAY_getUserPlayId answers -1
  // too.
  if (optionZone < 0 || optionZone >= kOptionZones) return -1;
  if (choice < 0 || choice >= kChoices) {
    PRINT_alert("SETPLAY - set-piece choice %d counts as 0\n", choice);
    choice = 0;
  }
  const bool corner = optionZone == 0 || optionZone == kOptionZones - 1;
  int option;
  if (AI_state.onlineMatch) {
    option = kOnlineOptions[corner ? 0 : 1][choice];
  } else {
    const int row = optionZone == 0 ? 0 : optionZone == kOptionZones - 1 ? 1 : 2;
    option = Settings_GetInt(kOptionKeys[row][choice]);
  }
  if (option < 0 || option >= kOptions) {
    PRINT_alert("SETPLAY - set-piece option %d counts as 0\n", option);
    option = 0;
  }
  return corner ? kCornerCodes[option] : kFreeKickCodes[option];
}

int SETPLAY_getUserPlayId(int optionZone, int choice) {
  const int32_t code = SETPLAY_getOptionCode(optionZone, choice);
  for (const MenuText& m : kMenuTexts)
    if (m.code == code) return m.text;
  return -1;
}

// The choice is stored unchecked; SETPLAY_getOptionCode brings one outside 0-2 back to 0 when it
// is used.
void SETPLAY_setPieceChoice(int team, int choice) {
  if (team == 0 || team == 1) g_zones.choice[team] = choice;
}

namespace {

const SetPlay* SelectPlay() {
  const float* spot = BALL_state.restartSpot;
  const int choice = g_zones.choice[AI_state.restartTeam == 1 ? 1 : 0];
  if (AI_state.gameState == GAMESTATE_SETPLAY) {
    const int optionZone = OppositeQuarter(spot) ? kOptionZones - 1 : 0;
    return SETPLAY_findPlay(SETPLAY_getOptionCode(optionZone, choice), kCornerLocation);
  }
  if (AI_state.gameState != GAMESTATE_FREEKICK) return nullptr;
  const SetPlayZone* zone = SETPLAY_findZone(spot);
  // The lookups below need the zone's id, and SETPLAY_getZoneOptionCount would answer 0 here,
  // which is a corner's option zone.
  if (!zone) return nullptr;
  const int optionZone = SETPLAY_getZoneOptionCount(spot);
  // The foul's library-play flag, which the rules copy when they award the
  // kick, makes it a set piece.
  if (RULES_record.freeKickUsesPlay && optionZone < SETPLAY_NOOPTIONS)
    return SETPLAY_findPlay(SETPLAY_getOptionCode(optionZone, choice), zone->id);
  return SETPLAY_findPlay(kDefaultFreeKick, zone->id);
}

}  // namespace

const SetPlay* SETPLAY_selectPlayForRestart() {
  ++SETPLAY_counts().asked;
  const SetPlay* play = SelectPlay();
  if (play) {
    ++SETPLAY_counts().found;
    // A play whose type lies outside the table still counts as found, but under no type.
    if (play->type >= 0 && play->type < SETPLAY_TYPES) ++SETPLAY_counts().byType[play->type];
  }
  return play;
}
