// The match statistics block: the score, per-team and per-player counters
// and the short histories of goals, bookings, shots, injuries, kicks and
// substitutions. One global record, STATS_block, cleared at match start.
//
// Per-player rows are indexed by the player's slot in his match set-up team
// (0 to 15), not by his line-up index; each MatchPlayer keeps a pointer to
// his row (statsRow) so the energy model and the HUD read and write it
// without a search. Positions in the histories read as if team 0 attacked
// the same end all match (x and z negated in odd periods).
//
// The recorders, queries and the publication are match/core/stats.h; the
// block is laid out, cleared and hashed here. Main thread only.
#pragma once

#include <cstdint>

struct StateHasher;

struct MatchPlayer;

constexpr int STATS_GOALS = 40;
constexpr int STATS_BOOKINGS = 20;
constexpr int STATS_SHOTS = 120;
constexpr int STATS_INJURIES = 32;
constexpr int STATS_KICKS = 5;
constexpr int STATS_SUBSTITUTIONS = 10;
constexpr int STATS_ROWS = 16;

// PlayerMatchStats::flags
constexpr uint8_t STATSF_BOOKED = 0x01;
constexpr uint8_t STATSF_SENT_OFF_BEFORE = 0x02;  // in the part of a joined match played before
constexpr uint8_t STATSF_SENT_OFF = 0x04;
constexpr uint8_t STATSF_ON_PITCH = 0x10;  // has been on the pitch
constexpr uint8_t STATSF_LEFT_PITCH = 0x20;

struct GoalRecord {
  uint8_t flags;  // 0 side, 1 own goal, 2 penalty, 3 shoot-out
  int32_t playerId;
  uint16_t time;
  uint8_t score[2];
  float position[3];
};

struct BookingRecord {
  uint8_t flags;  // 0 side, 1 sent off by it, 2 straight red
  int32_t playerId;
  uint16_t time;
  float position[3];
};

struct ShotRecord {
  uint8_t flags;  // 7 side; a shot: 0 off target; a clearance: 2
  int32_t playerId;
  uint16_t time;
  float position[3];
};
inline constexpr uint8_t SHOTREC_OFF_TARGET = 0x01, SHOTREC_CLEARANCE = 0x02, SHOTREC_SIDE = 0x80;

struct InjuryRecord {
  uint8_t side;
  uint8_t severity;  // 1 to 3
  uint16_t time;
  int32_t playerId;
};

struct KickRecord {
  MatchPlayer* player;
  int32_t kind;
  float position[3];
};

struct SubstitutionRecord {
  uint32_t timeAndSide;  // time in bits 0-30, side in bit 31
  int32_t playerOn;
  int32_t playerOff;
};

struct PlayerMatchStats {
  int32_t playerId;  // 0 for a slot that never played
  uint8_t shotAttempts, shotsOnGoal, offsides, foulsCommitted, foulsSuffered, goalsScored, ownGoals;
  uint16_t passAttempts, passesCompleted, tackles, tackleAttempts, ballsReceived, goalsConceded, saves;
  int32_t possessionAttack, possessionMiddle, possessionDefence;
  float condition;     // 1.0 fresh; the energy model wears it
  uint8_t injuryKind;  // 0 lower body, 1 upper body
  uint8_t injurySeverity;
  uint8_t flags;  // STATSF_*
  int32_t leftPitchTime;
};

struct TeamMatchStats {
  int32_t shotAttempts, saves, shotsOnGoal, corners;
  int32_t cards;
  int32_t fouls, offsides;
  int32_t possessionAttack, possessionMiddle, possessionDefence;
  uint16_t passAttempts, passesCompleted, tackles;
  int32_t forfeitFlags;
  PlayerMatchStats players[STATS_ROWS];
};

// The rules' shoot-out record lies inside the block so that it is cleared
// with it (match/rules/shootout.h keeps it). The rules write the winning
// side when the match ends.
struct ShootoutRecord {
  int32_t winningSide;  // 0, 1, or 2 for none
  int32_t goals[2];     // shoot-out goals by team
  int32_t kicksLeft[2];
  int32_t marks[2][5];  // by kick number mod 5: 0 none, 1 missed, 2 scored, 3 to kick next
  int32_t kickerIndex[2];  // the slot of each team's kick order kicking next
  int32_t kickNumber;   // grows each time the first-kicking team is due again
  int32_t firstTeam;
  uint32_t flags;       // SHOOTOUTF_*
  int32_t order[2][11];  // each team's kick order: line-up positions, last first
};

struct MatchStatisticsBlock {
  int32_t scores[2];
  int32_t goalCount, bookingCount;
  int32_t finalSeconds;
  int32_t finalPeriod;
  int32_t shotCount, injuryCount;
  GoalRecord goalList[STATS_GOALS];
  BookingRecord bookingList[STATS_BOOKINGS];
  ShotRecord shotList[STATS_SHOTS];
  InjuryRecord injuryList[STATS_INJURIES];
  TeamMatchStats teams[2];
  ShootoutRecord shootout;
  int32_t kickCount;
  KickRecord kickList[STATS_KICKS];
  int32_t substitutionCount;
  SubstitutionRecord substitutionList[STATS_SUBSTITUTIONS];
};

extern MatchStatisticsBlock STATS_block;
// A sending-off waits for the in-match director to show it (set by the
// cards, cleared by STATS_markLastHistoryEntry and STATS_reset).
extern bool STATS_sendingOffPending;

// Clears the block; every row's condition from its set-up player's fatigue
// (1 - 0.01 x fatigue percentage), both teams, all 16 slots.
void STATS_reset();
// Feeds the score, the counts, the used records of the histories, the team
// counters and every player row (condition by its bits) to a hash word by
// word.
void STATS_hashState(StateHasher& h);
// The player's set-up slot in the team's match set-up record (0 when the id
// is in no slot).
int STATS_getRowIndex(int team, int32_t playerId);
// True when the row carries a booking (a yellow card now, or a sending-off in
// the part of a joined match played before).
inline bool STATS_isPlayerBooked(const PlayerMatchStats* row) {
  return row && (row->flags & (STATSF_BOOKED | STATSF_SENT_OFF_BEFORE));
}
