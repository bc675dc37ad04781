/*
 * Answers the career queries from three sources: rows of the "team_manager" table, the competition
 * mode kept by TournamentManager, and one shared State that holds planned answers and records
 * calls. That state lasts as long as the process, so what one test plans or records stays until
 * Reset. A planned injury duration is used up by the CareerInjury that takes it, while a streak
 * can be read again and again.
 */
#include "career/standin_queries.h"

#include "platform/settings.h"
#include "shell/db/dbquery.h"
#include "shell/db/languagedb.h"
#include "shell/matchsetup_db.h"

namespace career_standin {

State& Get() {
  static State state;
  return state;
}

void Reset() {
  Get() = State();
  TournamentManager* manager = TournamentManager::Current();
  manager->SetStandIn(0, false, 0);
  manager->currentRtsg = 0;
  manager->currentGame = TournamentGame();
}

}  // namespace career_standin

using career_standin::Get;

int GuiCareerGetTeamId() {
  DbResultRef rows(MATCHSETUP_database().Select("team_manager").Run());
  return rows->GetRow(0).GetInt("team_id");
}

bool GuiIsUserTeam(int teamId) {
  if (teamId < 1) return false;
  return MATCHSETUP_database().Select("team_manager").Where(DbIntEquals("team_id", teamId)).Count() > 0;
}

int TOURN_recordCareerResult(int teamId) {
  // Recorded before the career check, so calls outside a career are recorded too.
  Get().recordedResults.push_back(teamId);
  if (!GuiCareerIsActive()) return 0;
  for (const auto& [team, streak] : Get().streaks)
    if (team == teamId) return streak;
  return 0;
}

void CAREER_setFlags(uint32_t bits) { Get().flags |= bits; }

void CAREER_pushNewsItem(const SystemString& text, int kind) {
  std::vector<career_standin::NewsItem>& news = Get().news;
  // At most 16 items are kept: the 17th push drops the oldest.
  if (news.size() >= 16) news.erase(news.begin());
  news.push_back({text.Text(), kind});
}

void CAREER_postInjuryNews(const SystemString& playerName, int daysOut) {
  Get().injuryNews.push_back({playerName.Text(), daysOut});
}

void CAREER_sendUpgradeEmail(int category) { Get().upgradeEmails.push_back(category); }

CareerInjury::CareerInjury(int severity_, int playerId) {
  (void)playerId;
  static const char* const kKeys[3] = {"CAREER/INJURY_MINOR_MIN_DURATION",
                                       "CAREER/INJURY_MODERATE_MIN_DURATION",
                                       "CAREER/INJURY_SEVERE_MIN_DURATION"};
  static constexpr int kDefaults[3] = {7, 21, 65};
  static constexpr int kTypes[3] = {0, 18, 38};
  // The clamp serves the table lookups only: severity 5 uses the third entries (type 38), but the
  // severity field stays 5.
  const int s = severity_ < 0 ? 0 : (severity_ > 2 ? 2 : severity_);
  severity = severity_;
  injuryType = kTypes[s];
  std::vector<int>& planned = Get().injuryDays;
  if (!planned.empty()) {
    daysOut = planned.front();
    planned.erase(planned.begin());
  } else {
    daysOut = SettingsStore::Instance()->GetIntDefault(kKeys[s], kDefaults[s]);
  }
  // The minimum also covers planned durations: a planned 3 becomes 7.
  if (daysOut < 7) daysOut = 7;
}

SystemString CareerInjury::GetName() const { return LanguageDb::Instance()->GetString(5712 + injuryType); }
