// The penalty shoot-out: who kicks, how each kick is kept, and when it is
// decided.
//
// Team 1 kicks first; the teams alternate, five kicks each, and the
// shoot-out ends the moment one side can no longer be caught (3-0 after
// three each ends it). Level after five each, they go on one kick each
// until one leads after both have kicked. Each team's kick order holds its
// players on the pitch in reverse line-up order; kick number n is taken by
// slot n modulo the players on the pitch (a side with nobody on the pitch
// has no kicker). The record (STATS_block.shootout) keeps per team the
// goals, the kicks left and a row of marks for the current set of five
// (0 none, 1 missed, 2 scored, 3 to kick next; cleared when the
// first-kicking team starts a new five), and flags: bit 0 the team kicking
// now, bit 1 a goal by it wins, bit 2 a miss by it loses, bit 5 decided.
//
// The decided shoot-out counts as one goal for the winner in the match
// score (1-0 with "OPTIONS/MLSGAME" and "OPTIONS/BESTOF3FINALGAME"), and the
// result follows through RULES_decideResult.
//
// Referee state 11 watches each kick (REFEREE_watchShootoutKick): it ends
// with event 50 once the ball is beyond the goal line, wide, stopped, owned
// by anyone after the strike, touched by another player with no chance of
// scoring (RULES_isKickOver), or after 150 ticks.
//
// Main thread, inside the AI tick; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct ShootoutRecord;

constexpr uint32_t SHOOTOUTF_TEAM = 0x01;
constexpr uint32_t SHOOTOUTF_GOAL_WINS = 0x02;
constexpr uint32_t SHOOTOUTF_MISS_LOSES = 0x04;
constexpr uint32_t SHOOTOUTF_DECIDED = 0x20;

// The kickers the AI keeps and the team whose kick is being watched.
struct ShootoutKickers {
  MatchPlayer* current;
  MatchPlayer* previous;
  int32_t watchTeam;    // the team that kicked (AI flag bit 5)
  int32_t watchTick;    // matchTick when the watch began
  int32_t watchFlags;   // bit 0: the watch ends silently
};
extern ShootoutKickers RULES_shootoutKickers;

ShootoutRecord& RULES_shootout();

// Both kick orders: each team's players on the pitch, last first.
void RULES_orderShootoutKickers();
// A fresh record: both kick orders, five kicks each, team 1 kicking first
// with its first slot, the AI's kickers named.
void RULES_resetShootout();
// The shoot-out's start (the period start of a shoot-out period): team 1
// restarts and kicks first, the ball on the spot, game state 12.
void RULES_startPeriod();
// Records one kick of the team kicking now and names the next kicker;
// returns the winner (0 or 1), or 2 while undecided.
int32_t RULES_nextShootoutKick(bool scored);
// The team's kicker for its current slot; null with nobody on the pitch.
MatchPlayer* RULES_getShootoutKicker(int team);
// Kick results (routed by the rules in a shoot-out).
void RULES_onShootoutGoal(int32_t team);
void RULES_onShootoutMiss(int32_t eventId);
// Whether a ball touched by someone other than the taker can still score:
// true (over) when it is more than 16 units wide of the posts, more than 48
// beyond the goal line or moving back toward the centre line. goalZ is the
// goal line's z.
bool RULES_isKickOver(const float* ball, const float* velocity, float goalZ);
// Referee state 11: entry and one tick of the watch.
void REFEREE_startShootoutWatch(int32_t team);
void REFEREE_watchShootoutKick();
// The penalty spot the shoot-out uses (the end both teams attack).
void RULES_getShootoutSpot(float* out);
