// Stand-ins for the career, tournament and season services that the match
// set-up and the post-match write-back call. They keep the least behaviour
// those callers need: the competition state is whatever the tests (or, until
// the competition code exists, nobody) put into it; the calls that raise
// career cues are recorded. The competition code replaces them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/strings.h"

// A game of a competition (the current game of the manager).
class TournamentGame {
 public:
  int32_t round = 0;
  int32_t stageType = 0;  // 2 knockout stage
  int32_t kind = 0;       // 0 cup, 1 league
  int32_t decidingMode = 0;
  int32_t carriedGoalsHome = -1;  // negative when absent
  int32_t carriedGoalsAway = -1;

  // Kind 0, stage type 2 and round 0.
  bool IsFinal() const { return kind == 0 && stageType == 2 && round == 0; }
};

class TournamentManager {
 public:
  static TournamentManager* Current();

  uint8_t typeByte = 0;  // 5 international competition
  int32_t currentRtsg = 0;
  int32_t currentGameNumber = 0;  // the game's day number shifted left 10 bits
  TournamentGame currentGame;
};

// 0 no competition, 1 tournament, 2 career.
int GetCompetitionMode();
bool GuiCareerIsActive();
// "team_id" of the first "team_manager" row.
int GuiCareerGetTeamId();
// teamId is 1 or more and a "team_manager" row has it as "team_id".
bool GuiIsUserTeam(int teamId);
// The set-up's international byte while a set-up is active, else a running
// competition of type 5.
bool GuiCurrentGameIsInternational();
// The team's run: consecutive wins positive, losses negative; 0 outside a
// career.
int TOURN_recordCareerResult(int teamId);
void CAREER_setFlags(uint32_t bits);
void CAREER_pushNewsItem(const SystemString& text, int kind);
void CAREER_postInjuryNews(const SystemString& playerName, int daysOut);
void CAREER_sendUpgradeEmail(int category);
// Packed competition date -> day number.
inline int32_t PackedDate_ToDay(int32_t packed) { return packed >> 10; }

// A career injury: the shortest duration of its severity's settings
// ("CAREER/INJURY_MINOR_MIN_DURATION" 7, moderate 21, severe 65; at least 7)
// and the first injury type of the severity (0, 18, 38).
class CareerInjury {
 public:
  CareerInjury() = default;
  CareerInjury(int severity, int playerId);
  SystemString GetName() const;

  int32_t severity = 0;
  int32_t injuryType = 0;
  int32_t daysOut = 0;
};

// What the stand-ins answer and what they were asked: set by tests.
namespace career_standin {

struct NewsItem {
  std::string text;
  int kind = 0;
};

struct InjuryNews {
  std::string playerName;
  int daysOut = 0;
};

struct State {
  int competitionMode = 0;
  // TOURN_recordCareerResult answers: {team id, streak} pairs (0 for others).
  std::vector<std::pair<int, int>> streaks;
  // Days out of the next injuries (taken in order; empty: the shortest).
  std::vector<int> injuryDays;
  uint32_t flags = 0;
  std::vector<NewsItem> news;
  std::vector<InjuryNews> injuryNews;
  std::vector<int> upgradeEmails;
  std::vector<int> recordedResults;  // team ids asked for their streak
};

State& Get();
// Back to no competition, nothing recorded; the manager's fields cleared.
void Reset();

}  // namespace career_standin
