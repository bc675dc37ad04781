// CPU tactics records: the percentages and distances that steer the CPU's
// choices on the ball, per team and mentality and per line-up slot, and the
// option weights per team, read from the tactics ini files.
//
// The files: "default.ini" and one style file by the team's attack setting
// (0 "dribble.ini", 1 "longball.ini", 2 "pass.ini") inside the "aicpu.big"
// image the match preload holds, then "tm%d.ini" by team id and "pl%d.ini"
// by player id when those data files exist. Each is loaded into the settings
// store in that order, so a later file overrides only the keys it holds; a
// section NORMAL with key CPU_PASS_PERCENT sets "NORMAL/CPU_PASS_PERCENT".
// The team and player files are read once per side at match start and kept
// until the next match start (or TACTICS_releaseTexts): a re-read of the
// options during play opens no file and allocates nothing. Without
// "default.ini" there is one alert line and every record of the side is zero.
#pragma once

#include <cstddef>
#include <cstdint>

struct MatchPlayer;

constexpr int MENTALITY_COUNT = 5;  // SAFE, CONTAIN, NORMAL, ATTACK, DESPERATE
constexpr int TACTICS_SLOTS = 11;
constexpr int OPTION_VALUE_COUNT = 33;

struct TeamTactics {
  int32_t dribblePercent;
  int32_t passPercent;
  int32_t remainingPercent;  // 100 - dribble - pass: may be negative
  int32_t sprintDribblePercent;
  int32_t notSprintDribblePercent;
  int32_t dribbleSafePercent;
  int32_t notDribbleSafePercent;
  int32_t shotDistance;
  int32_t shotAngle;
  int32_t lobPassPercent;
  int32_t throughPassPercent;
  int32_t clearancePercent;
  int32_t groundPassPercent;  // 100 - clearance - lob - through
  int32_t groundPassSafePercent;
  int32_t notGroundPassSafePercent;
  int32_t owner;  // the team id (team records) or player id (player records)
};

// Indices 11 and 12 are kept for the CPU decisions and never read from files.
struct OptionValues {
  int32_t values[OPTION_VALUE_COUNT];
};

struct TacticsRecords {
  TeamTactics team[2][MENTALITY_COUNT];
  TeamTactics player[TACTICS_SLOTS][2][MENTALITY_COUNT];
  OptionValues options[2];
  const OptionValues* currentOptionValues;
  const TeamTactics* currentTactics;
  int32_t flankOfAttack[2];
};
extern TacticsRecords TACTICS_records;

// The section name of mentality 0..4.
const char* TACTICS_mentalityName(int mentality);
// Fills the record from the store for mentality 0..4 (others are refused and
// leave the record as it was); missing keys read 0.
void TACTICS_readMentality(TeamTactics* record, int32_t owner, int mentality);
void TACTICS_loadFiles(int side, int32_t teamId);
// TACTICS_loadFiles, the side's option values from the store as the last
// player's files left it, the current option record, the team's tactics set
// up from the match set-up (TEAM_initTactics), and the side's flank of attack
// set to 3.
void TACTICS_readOptionValues(int side);
// The records for a CPU decision of the player under the team's mentality:
// the side's option values, and his slot's record, which takes the team
// record first when the slot's owner is not he (a substitute came on).
// Nothing for a player outside the first 11 slots or a mentality outside 0..4.
void TACTICS_selectRecords(const MatchPlayer* player, int mentality);
// Clears every record, the current pointers and the flanks; forgets the
// texts kept from the last match start.
void CPU_resetState();
// Frees the kept team and player texts (the AI's exit).
void TACTICS_releaseTexts();

// The "aicpu.big" image the files are taken from; null (the default) uses the
// match preload's block.
void TACTICS_setArchive(const void* image, size_t size);
