// Stand-ins for the career, tournament and season services that the match
// set-up and the post-match write-back call, beside those of
// career/career_services.h. They keep the least behaviour those callers
// need: the competition state is whatever the tests (or, until the
// competition code exists, nobody) put into it; the calls that raise career
// cues are recorded. The competition code replaces them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "career/career_services.h"
#include "platform/strings.h"

// "team_id" of the first "team_manager" row.
int GuiCareerGetTeamId();
// teamId is 1 or more and a "team_manager" row has it as "team_id".
bool GuiIsUserTeam(int teamId);
// The team's run: consecutive wins positive, losses negative; 0 outside a
// career.
int TOURN_recordCareerResult(int teamId);
void CAREER_setFlags(uint32_t bits);
void CAREER_pushNewsItem(const SystemString& text, int kind);
void CAREER_postInjuryNews(const SystemString& playerName, int daysOut);
void CAREER_sendUpgradeEmail(int category);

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
