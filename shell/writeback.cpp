// The post-match write-back: each player's morale from how, where and for
// how long he played, the result, his fatigue, the team's run and his
// injury; then every squad player's statistics row; the reserves of the
// career team; career news for the user's team.
#include "shell/writeback.h"

#include <cstdio>

#include "career/standin_queries.h"
#include "frontend/frontend_services.h"
#include "frontend/standin_accomp.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbupdate.h"
#include "shell/db/languagedb.h"
#include "shell/matchsetup.h"
#include "shell/matchsetup_db.h"

namespace {

SettingsStore* Settings() { return SettingsStore::Instance(); }

// Where this match's cards and numbers go.
struct StatColumns {
  const char* yellow;
  const char* red;
  int yellowLimit;
  const char* goals;
  const char* appearances;
};

// Two separate choices fill the set: international or not picks the card columns and the yellow
// limit, cup or not picks the goal and appearance columns. An international cup match thus uses
// yellowcardsinternational with limit 3 together with goalscup.
StatColumns ColumnsOfThisMatch() {
  StatColumns c;
  if (GuiCurrentGameIsInternational()) {
    c.yellow = "yellowcardsinternational";
    c.red = "redcardsinternational";
    c.yellowLimit = 3;
  } else {
    c.yellow = "yellowcards";
    c.red = "redcards";
    c.yellowLimit = 5;
  }
  const bool cup = MatchSetup::Instance()->cupMatch != 0;
  c.goals = cup ? "goalscup" : "goals";
  c.appearances = cup ? "appearancescup" : "appearances";
  return c;
}

// The player's statistics row, by its key (each change selects it again, so
// a record that the previous change copied into the overlay is the one
// changed next).
DbQuery StatsOf(const REDUX::Database& db, int playerId) {
  DbQuery q = db.Select("playerstats");
  q.Where(DbIntEquals("playerid", playerId));
  return q;
}

// The news line of an injury of the career team: text 2299 with the name,
// the injury and the long form of the return date.
SystemString InjuryNewsText(const SystemString& name, const SystemString& injury, int returnDay) {
  const SystemString pattern = LanguageDb::Instance()->GetString(2299);
  return LANG_formatThreeStrings(pattern.Text(), name, injury, LANG_formatDateLong(DbDate(returnDay)));
}

}  // namespace

// The two ends are tested first, so the division sees only 11 to 90: 11 gives 10 / 10 + 1 = 2 and
// 90 gives 89 / 10 + 1 = 9. Without the upper test 101 would give 11, past the end of the table.
// Values of 0 or less fall in the first band.
const char* WRITEBACK_fatigueBandKey(int fatigue) {
  static const char* const kBands[11] = {
      "CAREER/MORALE_ADD_FATIGUE_0_5",    "CAREER/MORALE_ADD_FATIGUE_5_10",
      "CAREER/MORALE_ADD_FATIGUE_10_20",  "CAREER/MORALE_ADD_FATIGUE_20_30",
      "CAREER/MORALE_ADD_FATIGUE_30_40",  "CAREER/MORALE_ADD_FATIGUE_40_50",
      "CAREER/MORALE_ADD_FATIGUE_50_60",  "CAREER/MORALE_ADD_FATIGUE_60_70",
      "CAREER/MORALE_ADD_FATIGUE_70_80",  "CAREER/MORALE_ADD_FATIGUE_80_90",
      "CAREER/MORALE_ADD_FATIGUE_90_100",
  };
  if (fatigue <= 5) return kBands[0];
  if (fatigue <= 10) return kBands[1];
  if (fatigue > 90) return kBands[10];
  // 11-20 -> 10_20, ..., 81-90 -> 80_90.
  return kBands[(fatigue - 1) / 10 + 1];
}

// The tests run from the longest run inwards, so the first that holds names the band. The key
// names overlap at their ends: a run of 10 gets 5_10 and a run of 20 gets 19_MORE. Losing runs are
// negative and mirror this.
const char* WRITEBACK_streakKey(int streak) {
  if (streak >= 20) return "CAREER/MORALE_ADD_WIN_STREAK_19_MORE";
  if (streak >= 11) return "CAREER/MORALE_ADD_WIN_STREAK_10_19";
  if (streak >= 6) return "CAREER/MORALE_ADD_WIN_STREAK_5_10";
  if (streak >= 3) return "CAREER/MORALE_ADD_WIN_STREAK_2_5";
  if (streak <= -20) return "CAREER/MORALE_ADD_LOSE_STREAK_19_MORE";
  if (streak <= -11) return "CAREER/MORALE_ADD_LOSE_STREAK_10_19";
  if (streak <= -6) return "CAREER/MORALE_ADD_LOSE_STREAK_5_10";
  if (streak <= -3) return "CAREER/MORALE_ADD_LOSE_STREAK_2_5";
  return nullptr;
}

const char* WRITEBACK_resultKey(int result) {
  if (result > 0) return "CAREER/MORALE_ADD_WON_GAME";
  if (result < 0) return "CAREER/MORALE_ADD_LOST_GAME";
  return "CAREER/MORALE_ADD_DRAW_GAME";
}

// With limit 5, four earlier yellows and one now give yellow 0 and ban 1; two earlier and one now
// give yellow 3, and the red cards are the ban.
WritebackCards WRITEBACK_cards(int earlierYellows, int yellowCards, int redCards, int yellowLimit) {
  WritebackCards c;
  if (earlierYellows + 1 == yellowLimit && yellowCards > 0) {
    c.yellow = 0;
    c.ban = 1;
  } else {
    c.yellow = earlierYellows + yellowCards;
    c.ban = redCards;
  }
  return c;
}

// Moves the old form towards ten times the match level. Old form 60, level 8 and 80 percent give
// (60 * 80 + 8 * 20 * 10) / 100 = 64; the division drops any fraction.
int WRITEBACK_newForm(int oldForm, int matchLevel, int percentOld) {
  return (oldForm * percentOld + matchLevel * (100 - percentOld) * 10) / 100;
}

// ---------------------------------------------------------------------------

void MatchSetup::WriteBackAccomplishments() {
  state = 2;
  teams[0].WriteBackMorale();
  teams[1].WriteBackMorale();
}

// Stores each player's morale as it stands in memory, so WriteBackAccomplishments must run first
// or this match's morale changes miss the database.
void MatchSetup::WriteBackPlayerStats() {
  teams[0].WriteBackPlayerStats();
  teams[1].WriteBackPlayerStats();
}

// Adds without a limit; UpdateMorale brings the sum back into range at its end.
void MatchSetupPlayer::AddMorale(const char* key) { morale += Settings()->GetInt(key); }

// Changes morale in memory only; WriteBackStats stores it. A player without minutes skips the
// form, position and line-up parts but still gets those for the result, fatigue, run and injury.
void MatchSetupPlayer::UpdateMorale(int streak, int teamId) {
  if (minutesPlayed == 0) {
    AddMorale("CAREER/MORALE_ADD_NOT_PLAYED_LAST_GAME");
  } else {
    char key[48];
    std::snprintf(key, sizeof key, "CAREER/MORALE_ADD_FORM_%d", GetMatchRating());
    AddMorale(key);
    // Position groups are compared, not exact positions, so another position of the same group
    // still counts as preferred.
    if (MATCHSETUP_positionGroup(GetEffectivePosition()) == MATCHSETUP_positionGroup(preferredPosition))
      AddMorale("CAREER/MORALE_ADD_PLAYS_PREFERRED_POSITION");
    else
      AddMorale("CAREER/MORALE_ADD_NOT_PLAYS_PREFERRED_POSITION");
    AddMorale(minutesPlayed < 90 ? "CAREER/MORALE_ADD_PLAYED_LAST_GAME"
                                 : "CAREER/MORALE_ADD_IN_STARTING_LINE_UP");
  }
  AddMorale(WRITEBACK_resultKey(GetResult()));
  AddMorale(WRITEBACK_fatigueBandKey(fatigue));
  if (const char* key = WRITEBACK_streakKey(streak)) AddMorale(key);

  if (GuiIsUserTeam(teamId)) {
    // Line upgrade check: another line of the squad is rated far above his.
    DbResultRef rows(MATCHSETUP_database().Select("team_manager").Run());
    const DbRow row = rows->GetRow(0);
    const int s = row.GetInt("upgrade_str");
    const int m = row.GetInt("upgrade_mid");
    const int d = row.GetInt("upgrade_def");
    const int g = row.GetInt("upgrade_gk");
    const int category = PositionToCategory(GetEffectivePosition());
    if (category >= 0 && category <= 3) {
      // The order must match the category numbers, 0 for gk up to 3 for str, because category is
      // the index. The range test above keeps other categories out of the array.
      const int own[4] = {g, d, m, s};
      const int o = own[category];
      // The setting is scaled by 100 to the units of the upgrade columns: the default 3 means 300,
      // so a line at 7301 triggers against his own at 7000, and one at 7300 does not.
      const int t = Settings()->GetIntDefault("CAREER/MORALE_ADD_LINE_UPGRADE_DIFF_TRIGGER_DELTA", 3) * 100;
      if (s - o > t || m - o > t || d - o > t || g - o > t) {
        CAREER_sendUpgradeEmail(category);
        AddMorale("CAREER/MORALE_ADD_LINE_UPGRADE_DIFFERENCE");
      }
    }
  }

  if (injured) {
    char key[48];
    // The prefix has 34 characters, so even the longest int and the closing zero fit in 48.
    std::snprintf(key, sizeof key, "CAREER/MORALE_ADD_INJURY_SEVERITY_%d", injurySeverity);
    AddMorale(key);
  }
  // The limit comes after all additions, so their order does not matter: 95 + 10 - 8 ends at 97,
  // where limiting each step would give 91.
  if (morale < 0) morale = 0;
  if (morale > 99) morale = 99;
}

void MatchSetupTeam::WriteBackMorale() {
  const int streak = TOURN_recordCareerResult(teamId);
  const bool userTeam = GuiIsUserTeam(teamId);
  if (userTeam) {
    // The longer run is tested first, so a run of 12 reports only the ten-game accomplishment.
    if (streak >= 10)
      GuiSetNewAccomplishment("ACCOMP/10GAMESTREAK");
    else if (streak >= 5)
      GuiSetNewAccomplishment("ACCOMP/5GAME");
  }
  for (MatchSetupPlayer& p : players) p.UpdateMorale(streak, teamId);

  if (!GuiCareerIsActive() || !userTeam) return;
  const REDUX::Database& db = MATCHSETUP_database();
  const int result = players[0].GetResult();
  const char* resultKey = result > 0   ? "CAREER/MORALE_ADD_WON_GAME_FOR_RESERVE"
                          : result < 0 ? "CAREER/MORALE_ADD_LOSS_GAME_FOR_RESERVE"
                                       : "CAREER/MORALE_ADD_DRAW_GAME_FOR_RESERVE";
  // Both parts are summed once and applied alike to each reserve: the default -6 with a result
  // setting of 2 lowers morale by 4.
  const int delta =
      Settings()->GetIntDefault("CAREER/MORALE_ADD_PLAYER_IS_RESERVE", -6) + Settings()->GetInt(resultKey);
  DbQuery squad = db.Select("teamplayerlinks");
  squad.Where(DbIntEquals("teamid", teamId)).Join("playerstats");
  DbResultRef rows(squad.Run());
  for (int i = 0; i < rows->GetRowCount(); ++i) {
    const int id = rows->GetRow(i).GetInt("playerid");
    // Players of the match setup are left out, since WriteBackStats sets their morale column from
    // memory and would overwrite a change made here.
    if (id <= 0 || FindPlayerIndex(id) >= 0) continue;
    StatsOf(db, id).Update(DbAddInt("morale", delta));
  }
}

// Served bans are cleared before the players' rows are written. In the other order a ban earned in
// this match would be wiped at once.
void MatchSetupTeam::WriteBackPlayerStats() {
  const REDUX::Database& db = MATCHSETUP_database();
  const StatColumns c = ColumnsOfThisMatch();

  // Bans served: this kind of match clears the squad's red column.
  DbQuery squad = db.Select("teamplayerlinks");
  squad.Join("players").Where(DbIntEquals("teamid", teamId));
  DbResultRef rows(squad.Run());
  for (int i = 0; i < rows->GetRowCount(); ++i) {
    const int id = rows->GetRow(i).GetInt("playerid");
    db.Select("playerstats")
        .Where(DbAnd(DbIntEquals("playerid", id), DbIntGreaterEqual(c.red, 1)))
        .Update(DbSetInt(c.red, 0));
  }

  const bool careerTeam = GuiCareerIsActive() && teamId == GuiCareerGetTeamId();
  for (MatchSetupPlayer& p : players) {
    // An empty slot has no statistics row to write.
    if (p.playerId <= 0) continue;
    // Must come before the news below: it draws the injury and fills p.injury, which the news
    // reads.
    p.WriteBackStats();
    if (!careerTeam || !p.injured) continue;

    CareerInjury injury;
    injury.severity = p.injury[0];
    injury.injuryType = p.injury[1];
    injury.daysOut = p.injury[2];
    // The days out count from the day of the current game: day 1000 and 14 days out give day 1014.
    const int returnDay =
        PackedDate_ToDay(TournamentManager::Current()->GetCurrentGameNumber()) + injury.daysOut;
    CAREER_pushNewsItem(InjuryNewsText(p.name, injury.GetName(), returnDay), 5);
    if (injury.severity > 1) CAREER_postInjuryNews(p.name, injury.daysOut);

    DbQuery rating = db.Select("players");
    rating.LeftJoin("playerstats", "playerwrite").Where(DbIntEquals("playerid", p.playerId));
    DbResultRef ratingRows(rating.Run());
    if (ratingRows->GetRowCount() > 0 && ratingRows->GetRow(0).GetInt("_overall") >= 9)
      CAREER_setFlags(0x800000);
  }
}

// Reads the old row once, then changes it in several updates. False means that there was no row to
// write to or that at least one update failed.
bool MatchSetupPlayer::WriteBackStats() {
  const REDUX::Database& db = MATCHSETUP_database();
  const StatColumns c = ColumnsOfThisMatch();

  DbResultRef rows(StatsOf(db, playerId).Run());
  // A player without a row gets one holding only his key, and it is selected again so that the
  // code below has a row 0 to read.
  if (rows->GetRowCount() == 0) {
    DbValueList key("playerid", playerId);
    const bool inserted = db.Insert(key).Into("playerstats").Finish();
    if (inserted) rows = DbResultRef(StatsOf(db, playerId).Run());
    if (!inserted || rows->GetRowCount() == 0) {
      PRINT_alert("MatchSetupPlayer::WriteBackStats - NO ROOM FOR THE STATISTICS OF PLAYER %d\n", playerId);
      return false;
    }
  }
  const DbRow row = rows->GetRow(0);
  // Form and yellows are taken before the updates, because the new values are worked out from the
  // old ones.
  const int oldForm = row.GetInt("form");
  const int earlierYellows = row.GetInt(c.yellow);
  bool ok = true;

  // Keeps a red card of a suspended player from becoming a new ban or adding to his total.
  if (suspended) redCards = 0;

  int form = oldForm;
  if (minutesPlayed > 0 && GuiCareerIsActive()) {
    const int p = Settings()->GetIntDefault("CAREER/PERCENTAGE_OF_OLD_FORM", 80);
    ok &= StatsOf(db, playerId).Update(DbSetInt("fatigue", fatigue));
    form = WRITEBACK_newForm(oldForm, GetMatchRating(), p);
  }

  if (injured && GetCompetitionMode() == 2) {
    // The impact is a percentage of the match fatigue: 50 becomes 55 at the default 110 and 70 at
    // 140. This update replaces the plain fatigue stored above, while the fatigue member keeps its
    // value.
    const int impact =
        injurySeverity == 0   ? Settings()->GetIntDefault("CAREER/MINOR_INJURY_IMPACT_ON_FATIGUE", 110)
        : injurySeverity == 1 ? Settings()->GetIntDefault("CAREER/MODERATE_INJURY_IMPACT_ON_FATIGUE", 120)
                              : Settings()->GetIntDefault("CAREER/SEVERE_INJURY_IMPACT_ON_FATIGUE", 140);
    const CareerInjury drawn(injurySeverity, playerId);
    injury[0] = drawn.severity;
    injury[1] = drawn.injuryType;
    injury[2] = drawn.daysOut;
    ok &= StatsOf(db, playerId)
              .Update(DbSetInt("injurydaysout", drawn.daysOut), DbSetInt("injurytype", drawn.injuryType),
                      DbSetInt("fatigue", impact * fatigue / 100));
  }

  const bool cleanSheet = goalsConceded == 0 && position == 0;
  const bool manOfMatch = MatchSetup::Instance()->GetTopRatedPlayer() == playerId;
  ok &= StatsOf(db, playerId)
            .Update(DbAddInt(c.appearances, 1), DbAddInt("cleansheets", cleanSheet ? 1 : 0),
                    DbAddInt(c.goals, goals), DbSetInt("form", form),
                    DbSetInt("manofmatch", manOfMatch ? 1 : 0));

  const WritebackCards cards = WRITEBACK_cards(earlierYellows, yellowCards, redCards, c.yellowLimit);
  // The yellow and red columns are set to the worked-out state, while the two totals only grow.
  // The yellow total thus keeps cards that the limit has reset in the yellow column.
  ok &= StatsOf(db, playerId)
            .Update(DbSetInt(c.yellow, cards.yellow), DbSetInt(c.red, cards.ban),
                    DbAddInt("totalyellowcards", yellowCards), DbAddInt("totalredcards", cards.ban),
                    DbSetInt("morale", morale));
  // The updates are joined with &=, which does not stop at a failure, so later ones still run and
  // those that succeeded stay stored.
  if (!ok)
    PRINT_alert("MatchSetupPlayer::WriteBackStats - STATISTICS OF PLAYER %d NOT ALL STORED\n", playerId);
  return ok;
}
