// Database getters: the single-row look-ups the game uses everywhere, the
// level scales and the current date. All run on the main database; while it
// is closed (a match) they give 0, an empty text, or the default.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "shell/db/dbdate.h"

int32_t DB_getTeamStadium(int32_t teamId);
// The stadium whose "hometeamid" is the team, when exactly one is; else 0.
int32_t DB_getHomeStadium(int32_t teamId);
int32_t DB_getTeamOpponent(int32_t teamId);
bool DB_isTeamLeagueLevel5(int32_t teamId);
SystemString DB_getPlayerName(int32_t playerId);
SystemString DB_getLeagueName15(int32_t leagueId);
// Stars (1-10) of the player's "_overall"; 0 for a player not in the
// database.
int32_t DB_getPlayerStars(int32_t playerId);
// Level (1-10) of the average "_overall" of the team's players with a
// listed position (below 32); 0 when it has none.
int32_t DB_getTeamAverageOverall(int32_t teamId);
// 1 September 2004, or in a career the date of its current game.
DbDate DB_getCurrentDate();

int32_t DB_overallToLevel(int32_t overall);
int32_t DB_overallToStars(int32_t overall);
