// PresFixture: a match world for presentation and audio tests, built on the
// real match records (AI_state, AI_clock, BALL_state, AI_teams, the pitch)
// from a short text, so a test states the situation it looks at and no more.
//
// One statement a line; '#' starts a comment; words are separated by
// blanks. A player is a team ("home" or "away", or 0 and 1) and an index
// 0..10 in the team's list; "none" stands for no player.
//   pitch W L            pitch width and length (default 3552 5520)
//   ball X Y Z           the ball placed there (BALL_place)
//   owner P | none       the ball's owner
//   receiver P | none    its intended receiver
//   lastkicker P | none  the last kicker (overall and for his side)
//   taker P | none       the restart taker
//   spot X Y Z           the restart spot (ball record and match state)
//   state N              the game state (previous state kept)
//   restartteam T        the team to restart
//   attack T D           the team's attacking-direction flag (0: toward +z)
//   player P X Y Z       the player's body placed there
//   practice N           the practice mode
// Both teams start on the pitch first (formation 4-4-2, sixteen a side,
// match/core/tests/team_setup.h), then the lines apply in order.
#pragma once

#include <string>

struct MatchPlayer;

class PresFixture {
 public:
  PresFixture() = default;
  // Leaves the match records empty again (no teams on the pitch, no ball,
  // a fresh settings store), so the next test starts from nothing.
  ~PresFixture();
  PresFixture(const PresFixture&) = delete;
  PresFixture& operator=(const PresFixture&) = delete;
  // Builds the world; false with a message naming the line for any
  // malformed or out-of-range statement (the world is then partly built).
  bool Build(const char* text, std::string* error);
  // Team t's player i (t 0 or 1, i 0..10), null outside.
  static MatchPlayer* Player(int team, int index);
};
