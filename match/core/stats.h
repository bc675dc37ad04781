// The statistics module: the recorders the match modules call where an
// event happens, the queries the HUD, the CPU and the front end read, the
// replay of a joined match's first part and the publication of the results
// into the match set-up record. The block itself is match/core/matchstats.h.
//
// Times are whole seconds of play (AI_getMatchTime). A player is named by
// his id; an id his set-up team does not hold touches no row (the team
// counters still count). Positions stored in the histories are flipped in
// odd periods so that team 0 reads as attacking the same end all match.
// Main thread only; nothing here allocates.
#pragma once

#include <cstdint>

#include "match/core/matchstats.h"

struct MatchPlayer;

// The row of a player id in the team's block, or null when the set-up team
// does not hold him (or the team is not 0 or 1).
PlayerMatchStats* STATS_findRow(int team, int32_t playerId);

// ---- recorders ------------------------------------------------------------
// Appends a kick {player, kind, his body position}; nothing when the
// position equals the newest record's.
void STATS_recordKick(MatchPlayer* player, int32_t kind);
// Gives the newest kick record, when it is the player's, another kind: a
// kick relabelled after its launch is still one kick.
void STATS_relabelLastKick(const MatchPlayer* player, int32_t kind);
// A booking record (team's cards + 1) at the player's body position.
void STATS_recordFoul(int team, int32_t playerId, bool sentOff, int32_t time, bool straightRed);
// The row's booking flags for a card of type 1 (yellow) or 2 (red).
void STATS_recordCard(int team, int32_t playerId, int cardType);
// The newest booking's player left the pitch now (the director showed it).
void STATS_markLastHistoryEntry();
bool STATS_isSendingOffPending();
void STATS_recordPassFailed(int team, int32_t playerId);
void STATS_recordPassCompleted(int team, int32_t playerId);
void STATS_recordReception(int team, int32_t playerId);
// A clearance in the shot list at the player's body position.
void STATS_recordPass(int team, int32_t playerId);
void STATS_recordShot(int team, int32_t playerId, bool onTarget);
void STATS_recordShotAt(int team, int32_t playerId, const float* position, bool onTarget);
// Whether the ball's flight is still that of the newest shot, struck by
// the keeper's opponents; `onTarget` then says whether it was counted on
// target. A keeper's save is a stop of such a shot: a ball he stops that
// no shot sent his way (a cross, a pass, a rebound) or a shot going wide
// is none.
bool STATS_isShotInFlight(const MatchPlayer* keeper, bool* onTarget);
void STATS_recordTackleAttempt(int team, int32_t playerId);
void STATS_recordTackle(int team, int32_t playerId, bool flag);
void STATS_recordInjury(const MatchPlayer* player, int severity, int32_t time);
// The rules' foul record: fouler and fouled player (both needed).
void STATS_recordFoulCommitted(const MatchPlayer* fouler, const MatchPlayer* fouled);
// A goalkeeper's save: his side's saves and his row's (a keeper without a
// side counts nothing). Callers judge whether what he stopped was a shot.
void STATS_recordSave(const MatchPlayer* keeper);
// The offside call: the rules' recorded offender, if any.
void STATS_recordOffside(const MatchPlayer* offender);
// Per tick: ticks of possession for side (2: nobody has had the ball).
void STATS_countPossession(int32_t ticks, int32_t side, int32_t playerId, int32_t ballZ);
// A goal credited to team (the rules' goal and shoot-out handling).
void STATS_recordPlayerEvent(int team, int32_t playerId, bool ownGoal, bool penalty, int32_t time,
                             bool countOnly);
void STATS_recordForfeit(int team);
// Ignored once ten are held.
void STATS_recordSubstitution(int team, int32_t playerOn, int32_t playerOff);
void STATS_finish();

// ---- queries --------------------------------------------------------------
bool TEAM_hasForfeited(int team);
int STATS_getPossessionPercentages(int side);
int STATS_getSuccessPercentage(int team);
int STATS_getMinutesPlayed(int team, int32_t playerId);
int STATS_countPenaltyGoals(int team, int32_t playerId);

// ---- start and end --------------------------------------------------------
// Replays the set-up teams' event lists and stored totals of the part of a
// joined match already played.
void STATS_applyJoinedMatch();
// Writes the results into the match set-up record.
void STATS_publish();
// The multiplier key for a half length in minutes (2, 4, 6, 8 or 10 in it).
void STATS_multiplierKey(int halfLengthMinutes, char* out, int size);
