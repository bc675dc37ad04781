// Services of the match core that the ball calls before their modules land:
// the team records' possession fields beside AI_teams, the AI record's references and
// possession counters, the match clock's tick and period type, the nearest
// opponent, the statistics counters and kick history, and the team's
// gain/loss notice. Stand-in: each is a plain field of BALLCORE_standin()
// under the real service's name; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;

struct TeamPossessionFields {
  MatchPlayer* focusPlayer = nullptr;
  MatchPlayer* deflector = nullptr;
  int hasPossession = 0;
};

struct KickHistoryEntry {
  MatchPlayer* player;
  int kind;
  float position[3];
};

struct BallCoreStandin {
  TeamPossessionFields team[2];
  // AI record.
  MatchPlayer* deflectionRef = nullptr;
  MatchPlayer* restartTaker = nullptr;
  uint8_t restartHold = 0;
  MatchPlayer* otherRefs[2] = {nullptr, nullptr};
  MatchPlayer* oneTwoRef = nullptr;
  MatchPlayer* passTargetRef = nullptr;
  int firstPossessionTicks = 0;
  int secondPossessionTicks = 0;
  // Statistics by side and line-up index.
  int receptions[2][11] = {};
  int passesAttempted[2][11] = {};
  int passesCompleted[2][11] = {};
  KickHistoryEntry kicks[5] = {};
  int kickCount = 0;
  // Team module notices: +1 gained, -1 lost, by side.
  int lastNotice[2] = {0, 0};
  int advantageChecks = 0;
  int practiceAttemptStart = 0;  // AI tick the practice attempt began
};
BallCoreStandin& BALLCORE_standin();
void BALLCORE_standinReset();

// The current AI tick (the match clock's).
int AI_getCurrentTick();
int AI_getPeriodType();
// The nearest player of a side to a point; his planar distance in *distance.
MatchPlayer* TEAM_findNearestPlayer(int side, const float* point, float* distance);
// The team module's notice of a gain (true) or loss of the ball.
void TEAM_notePossession(MatchPlayer* player, bool gained);
// Appends to the statistics' five-entry kick history (a kick from the
// newest entry's position adds nothing).
void STATS_addKick(MatchPlayer* player, int kind, const float* position);
