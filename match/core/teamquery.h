// The team module's queries over its player list: the nearest-player family
// that every match module uses, the key players kept per team, the offside
// line and the offside-position flag, and the small whole-team operations.
//
// Every nearest query walks the team's first playerCount players in list
// order; key is a position code to skip (255 skips nobody in practice, 0 the
// goalkeeper); distances are planar (x, z of the body) and exact unless said;
// a strictly smaller distance wins, so ties keep the earlier player. None of
// them allocates or draws a random number. Main thread only.
#pragma once

#include <cstdint>

struct MatchPlayer;

// ---- nearest-player queries (none: nullptr) ---------------------------------
// Skips excluded, key, injured, human-controlled and goalkeeper players.
MatchPlayer* TEAM_findNearestCpuOutfield(const float* point, int team, int key);
// Skips excluded, key, injured; human-controlled players unless at key2;
// the goalkeeper when outfieldOnly is set.
MatchPlayer* TEAM_findNearestPlayerEx(const float* point, int team, int key, int key2, int outfieldOnly);
MatchPlayer* TEAM_findNearestPlayerAnyKey(const float* point, int team, int key2, int outfieldOnly);
// Skips excluded, key, injured and human-controlled players.
MatchPlayer* TEAM_findNearestCpuPlayer(const float* point, int team, int key);
// The nearest CPU outfield player, else the nearest CPU player.
MatchPlayer* TEAM_findNearestPlayerOrFallback(const float* point, int team, int key);
// Nearest to the ball; skips excluded, key, injured.
MatchPlayer* TEAM_findNearestPlayerToBall(int team, int key);
// Skips excluded, key, injured; the distance (1e15 when none) into *distance.
MatchPlayer* TEAM_findNearestPlayer(const float* point, int team, int key, float* distance);
// As TEAM_findNearestPlayer but injured players count.
MatchPlayer* TEAM_findNearestIncludingInjured(const float* point, int team, int key, float* distance);
// Measured to each body's planned position (its move target while it has
// one, else where it stands); the distance (1e17 when none).
MatchPlayer* TEAM_findNearestPlayerIndexed(const float* point, int team, int key, float* distance);
// The planned-position search that ignores the excluded flag.
MatchPlayer* TEAM_findNearestByPlannedPosition(const float* point, int team, int key, float* distance);
// Skips excluded, key, injured, the restart kicker barred from a second
// touch and players whose task carries TASKF_NOT_NEAREST.
MatchPlayer* TEAM_findNearestAvailable(const float* point, int team, int key);
// Skips excluded and key; compares squared distances.
MatchPlayer* TEAM_findNearestSquared(const float* point, int team, int key);
// Skips excluded and key; measures |z - player z|.
MatchPlayer* TEAM_findNearestAlongZ(float z, int team, int key);
// The second nearest along z: the nearest is set aside for a second search
// and his excluded flag restored afterwards. None without a first.
MatchPlayer* TEAM_findSecondLastDefender(float z, int team, int key);
// Nearest to the ball skipping excluded, key, injured; a player farther than
// 96 counts only when he faces within 1/6 turn of the heading from his own
// goal centre to the ball.
MatchPlayer* TEAM_findPresser(int team, int key);

// ---- single players --------------------------------------------------------
MatchPlayer* TEAM_findControlledPlayer(int team);
MatchPlayer* TEAM_getGoalkeeper(int team);
// The player whose match set-up slot is n.
MatchPlayer* TEAM_findPlayerBySetupSlot(int team, int slot);
// The uninjured player of the set-up slot, else the last uninjured player.
MatchPlayer* TEAM_getAvailablePlayerForSlot(int team, int slot);
// The team's set-piece taker of a set-up entry (0 and 1 the corner takers,
// 2 the free kick, 3 the penalty, 4-9 the extra set-piece players): the
// player the match set-up names there when he is on the pitch and not
// injured, else the team's first outfield player in play (its first player
// when it has no other); null for a team without players.
MatchPlayer* TEAM_getSetPieceTaker(int team, int entry);
// Chooses the team's corner taker for the corner's side (0 when the out
// point's x and z share a sign, else 1): the set-piece taker of that entry
// becomes the restart taker. Returns him.
MatchPlayer* TEAM_chooseCornerTaker(int team, int side);
// How well placed a teammate is as the target of a long ball, from his
// Voronoi cell: its area (the room he has around him; 0 without a site or
// while the diagram is not built). The set-play taker weighs its targets by
// it.
float TEAM_getAttackRating(const MatchPlayer* player);

// ---- whole-team operations -------------------------------------------------
void TEAM_setTaskForAll(int team, int task, int skipTask, int skipPosition);
// Task 26 for every player not in 26-28 nor at key that is an outfield
// player or a goalkeeper in task 13.
void TEAM_startStoppageTask(int team, int key);
bool TEAM_hasPlayerWithSetPlayFlag(int team);
void TEAM_setSetPlayFlags(int team, int flag);
// True when z lies in team 0's own half.
bool TEAM_isInHomeHalf(float z);
int TEAM_getOffsideLine(int flag, float* out);
// The line two players in from the team's own goal (the halfway line at
// most), or the ball's z when the ball is deeper.
float TEAM_computeOffsideLine(int team);
void TEAM_updateOffsideLines();
void TEAM_clearAdvantage(int team);
// Sets the team's offside-position flag when its advanced player stands
// offside in a state where it matters and offside is switched on.
void TEAM_checkOffsidePosition(int team);

// ---- the per-tick team step ------------------------------------------------
// The key players on the team's parity tick (team 0 on even ticks), the
// task and contact counters and the offside-position flag every tick.
void TEAM_tick(int team);
// Every player's per-tick step (the goalkeeper's own); in practice modes 1
// and 2 the players past "PRACTICE_PLAYERS" (a human team) or
// "PRACTICE_PLAYERS_CPU" (a CPU team) leave the pitch, or, with the CPU
// count 0, are parked beside it.
void TEAM_tickPlayers(int team);
// Every player's look-at update, then his idle move group and the end of
// his body's frame.
void TEAM_updateIdleMoves(int team);
// 1 when the team is in its attacking phase, else 0.
int TEAM_evaluateAttackPhase(int team);
// The possession flags on a take (took set) or a release of the ball.
void TEAM_updatePossessionFlags(MatchPlayer* player, int took);
