// The roster writer: user-created players and teams in the main database.
// A player is three records ("players", "playerwrite", "teamplayerlinks");
// a created team is a "teams" record with its links. Every operation is a
// sequence of queries and changes on the engine, which keeps the changes in
// the tables' overlays.
#pragma once

#include <cstdint>

#include "platform/strings.h"

constexpr int32_t ROSTER_FIRST_PLAYER_ID = 200000;
constexpr int32_t ROSTER_LAST_PLAYER_ID = 200484;
constexpr int32_t ROSTER_FIRST_TEAM_ID = 120002;
constexpr int32_t ROSTER_LAST_TEAM_ID = 120024;
constexpr int32_t ROSTER_FIRST_KIT_ASSET = 9000;
constexpr int32_t ROSTER_LAST_KIT_ASSET = 9017;
constexpr int32_t ROSTER_LEAGUE_2000 = 2000;

// The player being edited, as the front end holds it (the fields the roster
// writer reads and writes).
struct PlayerEditRecord {
  int32_t playerId = 0;
  int32_t teamId = 0;
  int32_t jerseyNumber = 0;
  int32_t position = 0;
  SystemString firstName;
  SystemString surname;
  int32_t height = 0;
  int32_t weight = 0;
  int32_t birthdate = 0;  // day number
  int32_t preferredPosition1 = 0;
  int32_t preferredFoot = 0;
  int32_t faceTypeId = 0;
  int32_t hairColorId = 0;
  int32_t hairTypeId = 0;
  int32_t facialHairStyleId = 0;
  int32_t specificFaceId = 0;
  int32_t legTypeId = 0;
  int32_t sleeveLength = 0;
  int32_t accessoryId1 = 0;
  int32_t accessoryColor1 = 0;
  int32_t accessoryId2 = 0;
  int32_t accessoryColor2 = 0;
  int32_t accessoryId3 = 0;
  int32_t accessoryColor3 = 0;
  int32_t accessoryId4 = 0;
  int32_t accessoryColor4 = 0;
  int32_t accessoryId5 = 0;
  int32_t accessoryColor5 = 0;
  int32_t shoeColor = 0;
  int32_t consistency = 0;
  int32_t injuryProne = 0;
  int32_t acceleration = 0;
  int32_t aggression = 0;
  int32_t pace = 0;
  int32_t stamina = 0;
  int32_t strength = 0;
  int32_t balance = 0;
  int32_t marking = 0;
  int32_t tackling = 0;
  int32_t ballControl = 0;
  int32_t dribbling = 0;
  int32_t crossing = 0;
  int32_t heading = 0;
  int32_t passing = 0;
  int32_t longBalls = 0;
  int32_t shotAccuracy = 0;
  int32_t shotPower = 0;
  int32_t anticipation = 0;
  int32_t awareness = 0;
  int32_t determination = 0;
  int32_t reflexes = 0;
  int32_t rushing = 0;
  int32_t handling = 0;
  int32_t unused = 0;
  int32_t gkPositioning = 0;
  int32_t creativity = 0;
  int32_t playerComposure = 0;
};

// The front end's handles on the operations below (they keep no state).
class RosterWriter {};
class TeamRosterWriter {};

// A free created-player id, or -1 when all 485 are used.
int32_t ROSTER_findFreePlayerId();
bool ROSTER_hasFreePlayerId();
// Creates the player's three records on the team and writes the record
// into them (record.playerId and record.teamId are set). False, with no
// record left behind, when no id is free or any step fails.
bool ROSTER_createPlayer(int32_t teamId, PlayerEditRecord& record);
// Writes the record into the player's records: the "players" columns in
// five batches, then "playerwrite", then the team link (a new team replaces
// the link, a new jersey number changes it). The status of the last step.
bool ROSTER_writePlayer(const PlayerEditRecord& record);
// Reads the player's three records (record.playerId set); true when all
// three exist. Fields of a missing step stay as they were.
bool ROSTER_readPlayer(PlayerEditRecord& record);
// Deletes the player's three records; false when he has no "players" row.
bool ROSTER_deletePlayer(int32_t playerId);
// Deletes a created team (ids 120002-120024) with its created players, its
// links, special players, league links, its "teams" row and, when no other
// created team shares them, its kits. Real players of the team are only
// unlinked. False for a team id outside the created range.
bool ROSTER_deleteTeam(int32_t teamId);
// True unless the id is a shared kit asset (9000-9017) that no created team
// uses.
bool ROSTER_isKitAssetInUse(int32_t assetId);
// Deletes every "teamkits" row of the kit owner.
bool ROSTER_deleteTeamKits(int32_t teamId);
// "leagueteamlinks" rows with "leagueid" 2000.
int ROSTER_countTeamsOfLeague2000();
