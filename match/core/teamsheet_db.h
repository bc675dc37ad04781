// Team sheets in the game database: picking a team's line-up for a match,
// a whole new team sheet, formation positions for the starters, unique
// jersey numbers, a captain in the squad and set-piece takers in the
// starting eleven.
//
// Tables and columns: "teams" (teamid, formationid); "teamplayerlinks"
// (teamid, playerid, position, jerseynumber) joined with "players"
// (preferredposition1, shotaccuracy), "playerstats" (_injury, _red,
// injurydaysout, _yellow, _fatigue, _morale) and "playerwrite" (_overall);
// "specialteamplayers" (teamid, captain, leftcornerkicktakerid,
// rightcornerkicktakerid, penaltytakerid, kicktakerid). The team's formation
// is the formation index's record for the "formationid" name.
//
// A squad is read in "position" order (stable) and at most its first 30 rows
// take part in picking. These run outside the match tick (front end, match
// set-up, roster edits) on the database MATCHSETUP_database names.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/db/dbresult.h"

constexpr int TEAMSHEET_MAXSQUAD = 30;
constexpr int TEAMSHEET_NOPENALTY = 9999;

// A team's squad rows in a chosen order.
struct TeamsheetSquad {
  DbResultRef result;
  std::vector<int> order;  // result row of each squad row
  int Count() const { return static_cast<int>(order.size()); }
  DbRow Row(int i) const { return result->GetRow(order[i]); }
  int32_t Id(int i) const { return Row(i).GetInt("playerid"); }
};

// True when the player has no "playerstats" row, or "_red" and
// "injurydaysout" are both 0.
bool TEAMSHEET_isPlayerAvailable(int32_t playerId);
// True when the team is short: fewer than 16 players free of "_red" and
// "_injury", or fewer than 10 of them outfield players.
bool TEAMSHEET_readUnavailable(int32_t teamId);
// Penalties of the first 30 squad rows (9999 for unused entries) from
// bookings, fatigue, morale and overall rating: lower is fitter.
void TEAMSHEET_computeSelectionPenalties(const TeamsheetSquad& squad, int32_t* penalties);
// The squad row (index into the squad) that suits position code a best: the
// lowest penalty + position cost (coarse with ignoreAvailability) + 9999 for
// a goalkeeper in an outfield place or the reverse; position 32 (the bench)
// costs nothing. Rows whose id is among the 16 chosen ones, and unless
// ignoreAvailability unavailable players, are skipped; ties to the first.
// -1 when no row qualifies (a repeat of an earlier pick would list a
// player twice).
int TEAMSHEET_pickPlayer(const TeamsheetSquad& squad, int position, const int32_t* penalties,
                         const int32_t* chosen, bool ignoreAvailability);
// The line-up for a match into 16 ids (0 where nobody is left): the first
// eleven squad rows by position where available (entry 0 only a listed
// goalkeeper, else the first available goalkeeper, else the first one), gaps
// 1-10 picked for the formation's row codes, substitutes kept when available
// and new, else picked for the bench, then the remaining squad in order.
// True when a starter had to be replaced.
bool TEAMSHEET_readLineupForMatch(int32_t teamId, int32_t* ids);
// A whole new team sheet by rating alone (availability ignored): goalkeeper,
// ten for the formation's rows, five substitutes, everybody else 33; then
// TEAMSHEET_readLineupByFormation. Nothing without the team's formation.
void TEAMSHEET_readLineupWithStats(int32_t teamId);
// The starting outfield players (squad rows 1..R by position) assigned to
// the formation's R rows at least position cost (the identity when the
// assignment fails); each stores its row's code.
void TEAMSHEET_readLineupByFormation(int32_t teamId);
// From the lowest rated up, each player whose jersey number another squad
// member also wears steps his number by one (mod 100) until it is free.
void TEAMSHEET_readJerseyNumbers(int32_t teamId);
// Each of the four set-piece takers who is not among the starting outfield
// players becomes the starter with the best shot accuracy.
void TEAMSHEET_readSetPieceTakers(int32_t teamId);
// A captain outside the squad becomes the squad's best rated player.
void TEAMSHEET_readCaptain(int32_t teamId);

// The squad of the team with "players", "playerstats" and "playerwrite"
// left-joined, sorted ascending by the integer field (stable).
TeamsheetSquad TEAMSHEET_readSquad(int32_t teamId, const char* sortField);
