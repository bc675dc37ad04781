// Services of the match core that the ball calls before their modules land:
// the team records' possession fields beside AI_teams, the AI record's
// references and possession counters, the match clock's tick and period
// type, and the team's gain/loss notice. Stand-in: each is a plain field of
// BALLCORE_standin() under the real service's name; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;

struct TeamPossessionFields {
  MatchPlayer* focusPlayer = nullptr;
  MatchPlayer* deflector = nullptr;
  int hasPossession = 0;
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
// The team module's notice of a gain (true) or loss of the ball.
void TEAM_notePossession(MatchPlayer* player, bool gained);

