/*
 * Turns layered ini texts into the percentages and option values the CPU's choices read. For a
 * side, the default, play-style and team texts go into the one shared settings store, and a record
 * per mentality is read back; the same is done per player with his own text on top. The store is
 * scratch space, so each read must directly follow its loads. During play TACTICS_selectRecords
 * points the current records at the right player's, falling back to his team's. The team and
 * player texts stay in memory until released, so a repeated load of the same team reads no files.
 */
#include "match/core/tactics.h"

#include <cstdio>
#include <cstring>

#include "match/core/cpuchoice.h"
#include "match/core/matchteam.h"
#include "match/players/leadpass.h"
#include "match/players/shot.h"
#include "match/players/sniper.h"
#include "match/core/teamtactics.h"
#include "platform/bigfile.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "shell/datafile.h"
#include "shell/gamemain.h"
#include "shell/matchsetup.h"

TacticsRecords TACTICS_records;

namespace {

// Section names in the ini files, in mentality order: index 0 reads the keys under SAFE.
constexpr const char* kMentalities[MENTALITY_COUNT] = {"SAFE", "CONTAIN", "NORMAL", "ATTACK", "DESPERATE"};
constexpr const char* kStyles[3] = {"dribble.ini", "longball.ini", "pass.ini"};
// The position is the index in OptionValues. The two null entries, 11 and 12, have no key, so
// reading leaves those values as they were.
constexpr const char* kOptionKeys[OPTION_VALUE_COUNT] = {
    "MAX_OPTION_VALUE",
    "OPTION_VALUE_SHOT_DIST",
    "OPTION_VALUE_SHOT_ANGLE",
    "OPTION_VALUE_SHOT_NUMDEF",
    "OPTION_VALUE_CLEARRANCE",
    "OPTION_VALUE_CROSS",
    "OPTION_VALUE_DRIBBLE_FORWARD",
    "OPTION_VALUE_DRIBBLE_SAFE",
    "OPTION_VALUE_DRIBBLE",
    "OPTION_VALUE_DRIBBLE_BREAKAWAY",
    "OPTION_VALUE_DRIBBLE_MOMENTUM",
    nullptr,
    nullptr,
    "OPTION_VALUE_SPRINTDRIBBLE",
    "OPTION_VALUE_SPRINTDRIBBLE_NETDIST",
    "OPTION_VALUE_SPRINTDRIBBLE_SAFE",
    "OPTION_VALUE_45DEGREE_CROSS",
    "OPTION_VALUE_LONGPASS_KILLTIME",
    "OPTION_VALUE_LOB_PASS_FORWARD",
    "OPTION_VALUE_LOB_RECV_SAFE",
    "OPTION_VALUE_MIN_LOB_PASS_DIST",
    "OPTION_VALUE_MAX_LOB_PASS_DIST",
    "OPTION_VALUE_PASS_FORWARD",
    "OPTION_VALUE_PASS_SAFE",
    "OPTION_VALUE_RECV_SAFE",
    "OPTION_VALUE_MIN_PASS_DIST",
    "OPTION_VALUE_MAX_GROUND_PASS_DIST",
    "OPTION_VALUE_MAX_PASS_DIST",
    "OPTION_VALUE_THROUGH_PASS_FORWARD",
    "OPTION_VALUE_THROUGH_PASS_SAFE",
    "OPTION_VALUE_MIN_THROUGH_PASS_DIST",
    "OPTION_VALUE_MAX_THROUGH_PASS_DIST",
    "OPTION_VALUE_WALLPASS"};

struct Text {
  int32_t id = 0;
  char* data = nullptr;
  uint32_t size = 0;
};

// The team and player files of one side as read at match start: the team's
// and one per set-up slot (a substitute's too), empty where no file exists.
struct SideTexts {
  bool read = false;
  Text team;
  Text players[MATCHSETUP_SLOTS];
};
// Owns the loaded buffers; Release frees them.
SideTexts g_texts[2];

// Borrowed, not copied: the image must stay valid while it is set.
const void* g_archive = nullptr;
size_t g_archiveSize = 0;

void Release(Text* t) {
  if (t->data) MEM_free(t->data);
  *t = Text{};
}

// Frees the old text first, so a slot can be read again without a leak. The id is kept even when
// no file exists; null data is what marks the absence.
void ReadText(Text* t, const char* format, int32_t id) {
  Release(t);
  t->id = id;
  char name[32];
  std::snprintf(name, sizeof name, format, static_cast<int>(id));
  if (!DATAFILE_exists(name)) return;
  uint32_t size = 0;
  t->data = static_cast<char*>(DATAFILE_loadSized("AI", name, 256, &size, true));
  t->size = t->data ? size : 0;
}

void ReadSideTexts(int side, int32_t teamId) {
  SideTexts& s = g_texts[side];
  // The team id alone decides whether the texts are still good. A changed line-up under the same
  // team id needs TACTICS_releaseTexts first.
  if (s.read && s.team.id == teamId) return;
  ReadText(&s.team, "tm%d.ini", teamId);
  const MatchSetupTeam& setup = MatchSetup::Instance()->teams[side];
  for (int i = 0; i < MATCHSETUP_SLOTS; ++i) ReadText(&s.players[i], "pl%d.ini", setup.players[i].playerId);
  s.read = true;
}

// Null when the player has no file or no set-up slot; Load then adds no layer for him.
const Text* PlayerText(int side, int32_t id) {
  for (const Text& t : g_texts[side].players)
    if (t.data && t.id == id) return &t;
  return nullptr;
}

void Load(const uint8_t* text, uint32_t size) {
  if (text) SettingsStore::Instance()->LoadIniText(reinterpret_cast<const char*>(text), size, nullptr);
}
void Load(const Text* t) {
  if (t && t->data) Load(reinterpret_cast<const uint8_t*>(t->data), t->size);
}

// An archive given to TACTICS_setArchive takes precedence over the preloaded block. With neither,
// the result is null and the size 0.
const uint8_t* Member(const char* name, uint32_t* size) {
  const void* image = g_archive;
  size_t imageSize = g_archiveSize;
  if (!image) {
    image = BE_getPreloadedBlock(PRELOAD_AICPU_BIG);
    imageSize = BE_getPreloadedSize(PRELOAD_AICPU_BIG);
  }
  *size = 0;
  return image ? BIGFILE_member(image, imageSize, name, size) : nullptr;
}

// Builds a section/name key, for example SAFE/CPU_SHOT_DIST.
int Key(const char* section, const char* name) {
  char key[64];
  std::snprintf(key, sizeof key, "%s/%s", section, name);
  return Settings_GetInt(key);
}

}  // namespace

const char* TACTICS_mentalityName(int mentality) {
  return mentality >= 0 && mentality < MENTALITY_COUNT ? kMentalities[mentality] : nullptr;
}

// Reads whatever the store holds now, so the wanted layers must be loaded before the call. An
// unknown mentality or a null record changes nothing.
void TACTICS_readMentality(TeamTactics* r, int32_t owner, int mentality) {
  const char* s = TACTICS_mentalityName(mentality);
  if (!r || !s) return;
  r->dribblePercent = Key(s, "CPU_DRIBBLE_PERCENT");
  r->passPercent = Key(s, "CPU_PASS_PERCENT");
  // The remainders are derived, not read: dribble 30 and pass 50 leave 20. Nothing clamps them, so
  // shares adding up to more than 100 give a negative rest.
  r->remainingPercent = 100 - r->dribblePercent - r->passPercent;
  r->sprintDribblePercent = Key(s, "CPU_SPRINTDRIBBLE_PERCENT");
  r->notSprintDribblePercent = 100 - r->sprintDribblePercent;
  r->dribbleSafePercent = Key(s, "CPU_DRIBBLE_SAFE_PERCENT");
  r->notDribbleSafePercent = 100 - r->dribbleSafePercent;
  r->shotDistance = Key(s, "CPU_SHOT_DIST");
  r->shotAngle = Key(s, "CPU_SHOT_ANGLE");
  r->lobPassPercent = Key(s, "CPU_LOBPASS_PERCENT");
  r->throughPassPercent = Key(s, "CPU_THROUGHPASS_PERCENT");
  r->clearancePercent = Key(s, "CPU_CLEARANCE_PERCENT");
  // Ground passes take what the other three kinds leave: clearance 5, lob 15 and through 10 give
  // 70.
  r->groundPassPercent = 100 - r->clearancePercent - r->lobPassPercent - r->throughPassPercent;
  r->groundPassSafePercent = Key(s, "CPU_GROUNDPASS_SAFE_PERCENT");
  r->notGroundPassSafePercent = 100 - r->groundPassSafePercent;
  // TACTICS_selectRecords compares this id to tell whether a slot's record is really that
  // player's.
  r->owner = owner;
}

void TACTICS_loadFiles(int side, int32_t teamId) {
  if (side != 0 && side != 1) return;
  TacticsRecords& t = TACTICS_records;
  uint32_t defaultSize = 0, styleSize = 0;
  const uint8_t* defaults = Member("default.ini", &defaultSize);
  if (!defaults) {
    PRINT_alert("TACTICS_loadFiles - default.ini MISSING FROM aicpu.big; team %d plays on zero tactics\n",
                static_cast<int>(teamId));
    // Zeroed records also lose their owners, so nothing from an earlier load stays in use for this
    // side.
    std::memset(t.team[side], 0, sizeof t.team[side]);
    for (auto& slot : t.player) std::memset(slot[side], 0, sizeof slot[side]);
    return;
  }
  const MatchSetupTeam& setup = MatchSetup::Instance()->teams[side];
  const int32_t style = setup.tacticValue[1];
  // A style outside 0 to 2 adds no layer; style 2, for instance, picks pass.ini.
  const uint8_t* styleText = style >= 0 && style <= 2 ? Member(kStyles[style], &styleSize) : nullptr;
  ReadSideTexts(side, teamId);
  const Text* teamText = &g_texts[side].team;

  // Order matters: general to specific, so that a later text can override an earlier one.
  Load(defaults, defaultSize);
  Load(styleText, styleSize);
  Load(teamText);
  for (int m = 0; m < MENTALITY_COUNT; ++m) TACTICS_readMentality(&t.team[side][m], setup.teamId, m);

  const MatchTeam& team = AI_teams[side];
  // The record is stored under the index in team.players but looked up by lineupIndex. Where the
  // two differ, the owner check falls back to the team's record.
  for (int j = 0; j < team.playerCount && j < TACTICS_SLOTS; ++j) {
    const MatchPlayer* p = team.players[j];
    if (!p) continue;
    const int32_t id = p->playerId;
    // The whole stack is loaded again for each player, because the store still holds the values of
    // the player before him.
    Load(defaults, defaultSize);
    Load(styleText, styleSize);
    Load(teamText);
    Load(PlayerText(side, id));
    for (int m = 0; m < MENTALITY_COUNT; ++m) TACTICS_readMentality(&t.player[j][side][m], id, m);
  }
}

void TACTICS_readOptionValues(int side) {
  if (side != 0 && side != 1) return;
  // Must come first: the option values below are read from the store as this load leaves it.
  TACTICS_loadFiles(side, MatchSetup::Instance()->teams[side].teamId);
  OptionValues& o = TACTICS_records.options[side];
  for (int i = 0; i < OPTION_VALUE_COUNT; ++i)
    if (kOptionKeys[i]) o.values[i] = Settings_GetInt(kOptionKeys[i]);
  // Points at the side read last, until TACTICS_selectRecords chooses by player.
  TACTICS_records.currentOptionValues = &o;
  TEAM_initTactics(side);
  TACTICS_records.flankOfAttack[side] = 3;
  SHOT_initState();
  PASS_resetSniperState();
}

void TACTICS_selectRecords(const MatchPlayer* player, int mentality) {
  if (!player || mentality < 0 || mentality >= MENTALITY_COUNT) return;
  const int side = player->team == &AI_teams[1] ? 1 : 0;
  const int slot = player->lineupIndex;
  if (slot < 0 || slot >= TACTICS_SLOTS) return;
  TacticsRecords& t = TACTICS_records;
  t.currentOptionValues = &t.options[side];
  TeamTactics& own = t.player[slot][side][mentality];
  // The slot may hold another man's record, as after a substitution. The team's record is then
  // copied over it, owner included, so the slot keeps the team's id and is normally copied afresh
  // at each selection until the next load.
  if (own.owner != player->playerId) own = t.team[side][mentality];
  t.currentTactics = &own;
}

void CPU_resetState() {
  // Also clears the current-record pointers, which stay null until records are read or selected
  // again.
  std::memset(&TACTICS_records, 0, sizeof TACTICS_records);
  TACTICS_releaseTexts();
  PASS_resetHistory();
  CPU_resetChoice();
}

// Records already read are plain numbers and stay usable. Clearing the read flag makes the next
// load go back to the files.
void TACTICS_releaseTexts() {
  for (SideTexts& s : g_texts) {
    Release(&s.team);
    for (Text& t : s.players) Release(&t);
    s.read = false;
  }
}

// A null image returns Member to the preloaded block.
void TACTICS_setArchive(const void* image, size_t size) {
  g_archive = image;
  g_archiveSize = image ? size : 0;
}
