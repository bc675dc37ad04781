// setupdump: builds the match set-up of two teams from the data set and
// prints it; with a statistics script it plays the script into the set-up,
// writes "gamestats.csv", runs the post-match write-back and prints the
// "playerstats" rows that changed.
//
//   setupdump [--data FOLDER] [--stadium ID] [--cup] [--stats SCRIPT] HOME AWAY
//
// FOLDER holds data/cmn (default: the working folder). SCRIPT is a list of
// items separated by ";":
//   result=home|away|draw     the result counters
//   half=SECONDS              the half length (default 360)
//   minutes=N                 minutes played by every starter
//   hS.FIELD=N, aS.FIELD=N    a statistic of home or away slot S: goals,
//                             shots, ontarget, passattempts, passes, fouls,
//                             yellow, red, tackleattempts, tackles, saves,
//                             conceded, minutes, fatigue, injured (severity)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/msgbox.h"
#include "platform/allocator.h"
#include "platform/filedevice.h"
#include "platform/settings.h"
#include "shell/datafile.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbquery.h"
#include "shell/matchsetup.h"
#include "tools/usage.h"

namespace {

// Columns of "playerstats" that are compared before and after the write-back. A column's place
// here is its index in StatsRow::values, and each is read with GetInt, so a name added here must
// be an integer column.
const char* const kStatColumns[] = {"form",     "fatigue",          "morale",        "yellowcards",
                                    "redcards", "totalyellowcards", "totalredcards", "appearances",
                                    "goals",    "manofmatch",       "injurydaysout"};
// Taken from the array, at present 11, so the size of StatsRow::values and the loops follow when a
// name is added.
constexpr int kStatCount = sizeof kStatColumns / sizeof kStatColumns[0];

// Snapshot of one player's "playerstats" row. The main function keeps one per player from before
// the write-back and holds a fresh one against it afterwards.
struct StatsRow {
  int playerId = 0;
  // Tells a row full of zeros from no row at all: the values stay 0 in both cases.
  bool present = false;
  int values[kStatCount] = {};
};

// Reads the row afresh from the main database at each call, so the same function serves for the
// state before and after the write-back. Without a database or a matching row it returns zeros
// with present false.
StatsRow ReadStats(int playerId) {
  StatsRow r;
  r.playerId = playerId;
  const REDUX::Database* db = DB_getMainDatabase();
  if (!db) return r;
  DbQuery q = db->Select("playerstats");
  q.Where(DbIntEquals("playerid", playerId));
  DbResultRef rows(q.Run());
  // Row 0 may be fetched only once the result is known to hold a row.
  if (rows->GetRowCount() == 0) return r;
  r.present = true;
  const DbRow row = rows->GetRow(0);
  for (int c = 0; c < kStatCount; ++c) r.values[c] = row.GetInt(kStatColumns[c]);
  return r;
}

// Prints the team's own fields, then two lines for each slot: the player's data and the
// attributes. It only reads the set-up, so it can run before the script changes the statistics.
void PrintTeam(const char* side, const MatchSetupTeam& t) {
  std::printf("%s team %d \"%s\" (%s): league %d, formation %d (kind %d), tactics %d/%d, offside trap %d\n",
              side, t.teamId, t.name.Text(), t.shortName.Text(), t.leagueId, t.formationId, t.tacticMode,
              t.tacticValue[0], t.tacticValue[1], t.offsideTrap);
  std::printf("  injured %d, suspended %d, short of players %d, average level / 2 %d, first of stage %d\n",
              t.injuredCount, t.suspendedCount, t.shortOfPlayers, t.averageLevelHalf, t.firstMatchOfStage);
  std::printf("  takers: left corner %d, right corner %d, free kick %d, penalty %d; captain slot %d\n",
              t.setPieceTakers[0], t.setPieceTakers[1], t.setPieceTakers[2], t.setPieceTakers[3],
              t.GetCaptainIndex());
  std::printf("  slot  id      pos cur pref  no  age morale fatigue inj ban  name / attributes\n");
  // Runs over all slots, not just the starters, so the slot number printed is the S to use in
  // hS.FIELD or aS.FIELD.
  for (int i = 0; i < MATCHSETUP_SLOTS; ++i) {
    const MatchSetupPlayer& p = t.players[i];
    std::printf("  %2d%s %7d %4d %3d %4d %3d %4d %6d %7d %3d %3d  %s\n", i,
                i == t.GetCaptainIndex() ? "C" : " ", p.playerId, p.position, p.currentPosition,
                p.preferredPosition, p.jerseyNumber, p.age, p.morale, p.fatigue, p.injured, p.redCards,
                p.fullName.Text());
    std::printf("       ");
    for (int a = 0; a < MATCHSETUP_ATTRIBUTES; ++a) std::printf(" %d", p.attributes[a]);
    std::printf("\n");
  }
}

// Applies one KEY=VALUE item to the set-up in memory. It returns false for an item it can't read,
// before anything has been changed; the caller then stops the run.
bool ApplyItem(MatchSetup* s, const std::string& item) {
  const size_t eq = item.find('=');
  if (eq == std::string::npos) return false;
  const std::string key = item.substr(0, eq);
  const char* value = item.c_str() + eq + 1;
  char* end = nullptr;
  // Parsed before the key is known. The end pointer shows later whether the whole value was a
  // number.
  const long n = std::strtol(value, &end, 10);
  // Comes before the number check because its value is a word: for "home" strtol stops at the
  // first letter, and the check below would refuse the item.
  if (key == "result") {
    const bool home = std::strcmp(value, "home") == 0, away = std::strcmp(value, "away") == 0;
    if (!home && !away && std::strcmp(value, "draw") != 0) return false;
    // The two teams get mirrored counters: "home" stores won for team 0 and lost for team 1,
    // "away" the reverse, and "draw" stores 2 in both.
    s->teams[0].stats[MATCHSTAT_RESULT] = home ? MATCHRESULT_WON : (away ? MATCHRESULT_LOST : 2);
    s->teams[1].stats[MATCHSTAT_RESULT] = away ? MATCHRESULT_WON : (home ? MATCHRESULT_LOST : 2);
    return true;
  }
  // Refuses an empty value, text after the digits ("12x") and numbers beyond 100000 either way. A
  // number too large for long is clamped by strtol and so falls outside the range too, which
  // leaves a value that fits an int.
  if (*value == 0 || *end != 0 || n < -100000 || n > 100000) return false;
  const int v = static_cast<int>(n);
  if (key == "half") {
    s->SetHalfLength(v);
    return true;
  }
  if (key == "minutes") {
    // Sets the starters of both teams. Items work in script order, so "minutes=90;h3.minutes=45"
    // leaves home slot 3 at 45, while the reverse order leaves it at 90.
    for (MatchSetupTeam& t : s->teams)
      for (int i = 0; i < MATCHSETUP_STARTERS; ++i) {
        t.players[i].minutesPlayed = v;
        // A starter's flag is set along with the minutes; the single-slot "minutes" field further
        // down leaves the flag alone.
        t.players[i].starter = 1;
      }
    return true;
  }
  // hS.FIELD or aS.FIELD
  if (key.size() < 4 || (key[0] != 'h' && key[0] != 'a')) return false;
  const size_t dot = key.find('.');
  // At least one character must stand between the side letter and the dot. For "h10.goals" the dot
  // is at 3, so the slot text is the two characters from index 1, "10", and the field is "goals".
  if (dot == std::string::npos || dot < 2) return false;
  const int slot = std::atoi(key.substr(1, dot - 1).c_str());
  if (slot < 0 || slot >= MATCHSETUP_SLOTS) return false;
  MatchSetupTeam& team = s->teams[key[0] == 'h' ? 0 : 1];
  MatchSetupPlayer& p = team.players[slot];
  const std::string field = key.substr(dot + 1);
  // Ties each script word to the player's member and to the team counter that goes with it.
  // MATCHSTAT_COUNT marks a field that has no team counter.
  struct {
    const char* name;
    int32_t MatchSetupPlayer::*member;
    MatchTeamStat teamStat;
  } const fields[] = {
      {"goals", &MatchSetupPlayer::goals, MATCHSTAT_GOALS},
      {"shots", &MatchSetupPlayer::shotAttempts, MATCHSTAT_SHOT_ATTEMPTS},
      {"ontarget", &MatchSetupPlayer::shotsOnGoal, MATCHSTAT_SHOTS_ON_GOAL},
      {"passattempts", &MatchSetupPlayer::passAttempts, MATCHSTAT_PASS_ATTEMPTS},
      {"passes", &MatchSetupPlayer::passes, MATCHSTAT_PASSES},
      {"fouls", &MatchSetupPlayer::fouls, MATCHSTAT_FOULS},
      {"yellow", &MatchSetupPlayer::yellowCards, MATCHSTAT_YELLOW_CARDS},
      {"red", &MatchSetupPlayer::redCards, MATCHSTAT_RED_CARDS},
      {"tackleattempts", &MatchSetupPlayer::tackleAttempts, MATCHSTAT_TACKLE_ATTEMPTS},
      {"tackles", &MatchSetupPlayer::tackles, MATCHSTAT_TACKLES},
      {"saves", &MatchSetupPlayer::saves, MATCHSTAT_SAVES},
      {"conceded", &MatchSetupPlayer::goalsConceded, MATCHSTAT_GOALS_CONCEDED},
      {"minutes", &MatchSetupPlayer::minutesPlayed, MATCHSTAT_COUNT},
      {"fatigue", &MatchSetupPlayer::fatigue, MATCHSTAT_COUNT},
  };
  for (const auto& f : fields) {
    if (field != f.name) continue;
    if (f.teamStat == MATCHSTAT_COUNT) {
      p.*f.member = v;  // minutes and fatigue are set
    } else {
      // Repeated items add up: "h9.goals=1;h9.goals=2" leaves the player with 3 goals and raises
      // the team's goals by 3, which keeps the two in step. A negative number takes away from
      // both.
      p.*f.member += v;  // counted statistics add up, for the team too
      team.stats[f.teamStat] += v;
    }
    // A red card also marks the player as sent off; a zero or negative number doesn't touch the
    // mark.
    if (f.member == &MatchSetupPlayer::redCards && v > 0) p.sentOff = 1;
    return true;
  }
  // Stands outside the table because one item sets two members, the injured flag and the severity.
  if (field == "injured") {
    p.injured = 1;
    p.injurySeverity = v;
    return true;
  }
  return false;
}

// The databases close while the file system still runs.
void Finish() {
  DB_shutdown();
  FILESYS_shutdown();
}

constexpr const char* kUsage =
    "usage: setupdump [--data FOLDER] [--stadium ID] [--cup] [--stats SCRIPT] HOME AWAY\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is answered before the heap, the file system or the databases are started, so there is
  // nothing to close on this way out.
  if (kvtool::AnswerHelp(argc, argv, kUsage)) return 0;
  std::string data = ".";
  std::string script;
  int stadium = -1;
  bool cup = false;
  std::vector<int> teams;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that takes a value matches only when another word follows. As the last word,
    // "--data" falls through to the final branch and gives the usage text.
    if (a == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else if (a == "--stadium" && i + 1 < argc) {
      stadium = std::atoi(argv[++i]);
    } else if (a == "--stats" && i + 1 < argc) {
      script = argv[++i];
    } else if (a == "--cup") {
      // Any other word starting with "-" is refused, so a team ID can't be negative.
      cup = true;
    } else if (!a.empty() && a[0] != '-') {
      teams.push_back(std::atoi(a.c_str()));
    } else {
      return Usage();
    }
  }
  if (teams.size() != 2) return Usage();

  // 64 MiB for the main heap. It is started first, ahead of the file system, the settings and the
  // databases.
  if (!NuvelMemory::Startup(64u << 20)) {
    std::fprintf(stderr, "setupdump: no memory\n");
    return 1;
  }
  if (!FILESYS_init(0, 0, 0)) {
    std::fprintf(stderr, "setupdump: no file system\n");
    return 1;
  }
  os::SetMessageBoxHeadless(true);
  SettingsStore* settings = SettingsStore::Instance();
  settings->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  // The settings are filled in here rather than loaded from ini files, and before DB_startup and
  // Build run.
  settings->SetString("AVAILABLE_LANGS", "eng fre ger");
  settings->SetString("OPTIONS/DEFAULT_TEXT_LANGUAGE", "eng");
  // Gives nine steps per table: PLAYER_FORM_1 to _9 become 20 to 180, GOALIE_FORM_1 to _9 become
  // 10 to 90.
  for (int i = 1; i <= 9; ++i) {
    char key[40];
    std::snprintf(key, sizeof key, "PLAYER/PLAYER_FORM_%d", i);
    settings->SetInt(key, 20 * i);
    std::snprintf(key, sizeof key, "PLAYER/GOALIE_FORM_%d", i);
    settings->SetInt(key, 10 * i);
  }
  settings->SetInt("CAREER/MORALE_ADD_WON_GAME", 5);
  settings->SetInt("CAREER/MORALE_ADD_LOST_GAME", -5);
  settings->SetInt("CAREER/MORALE_ADD_NOT_PLAYED_LAST_GAME", -2);
  // The folder gets a closing slash, so the default "." becomes "./".
  const std::string root = data + "/";
  DATAFILE_setFolders(root.c_str(), "", "");
  DB_startup();

  // A negative number stands for "not given": the stadium is then the "stadiumid" in the home
  // team's row, which needs the databases to be open.
  if (stadium < 0) {
    DbResultRef rows(DB_getMainDatabase()->Select("teams").Where(DbIntEquals("teamid", teams[0])).Run());
    stadium = rows->GetRow(0).GetInt("stadiumid");
  }

  MatchSetup* s = MatchSetup::Instance();
  // Fills the set-up that the prints, the script and the write-back below all share.
  s->Build(teams[0], teams[1], stadium, cup, false);
  std::printf(
      "set-up %d v %d at stadium %d: state %d, capacity %d, small %d, derby %d, friendly %d, cup %d, "
      "international %d\n",
      teams[0], teams[1], stadium, s->state, s->capacity, s->smallStadium, s->derby, s->friendly, s->cupMatch,
      s->international);
  std::printf("TIEMODE %d, games per team %d, leg %d, competition \"%s\", ball %d, adboard %d\n",
              settings->GetInt("TIEMODE"), s->gamesPerTeam, s->legNumber, s->competitionName.Text(),
              s->ballType, s->adboardId);
  PrintTeam("home", s->teams[0]);
  PrintTeam("away", s->teams[1]);

  // Without a script the run ends here, before the statistics file and the write-back.
  if (script.empty()) {
    Finish();
    return 0;
  }

  // Set ahead of the script so that a "half" item can replace it.
  s->SetHalfLength(360);
  size_t start = 0;
  // Splits at ";". In "minutes=90;h9.goals=1" the first item ends at 10 and the second runs from
  // 11 to the script's size, 21; start then becomes 22 and the loop ends. Empty items, as after a
  // closing ";", are skipped.
  while (start <= script.size()) {
    size_t end = script.find(';', start);
    if (end == std::string::npos) end = script.size();
    const std::string item = script.substr(start, end - start);
    // A bad item ends the run with 2. Earlier items have changed only the set-up in memory, as the
    // statistics file and the write-back come later.
    if (!item.empty() && !ApplyItem(s, item)) {
      std::fprintf(stderr, "setupdump: bad statistics item \"%s\"\n", item.c_str());
      Finish();
      return 2;
    }
    start = end + 1;
  }
  // Full time is two halves, 720 seconds by default. It must follow the script, which may have
  // changed the half length.
  s->SetGameTime(2 * s->halfLength);
  // A failed file is only reported; the write-back and the list of changes still run.
  if (!s->WriteGameStats()) std::fprintf(stderr, "setupdump: gamestats.csv not written\n");

  // The slots first, then the rest of both squads: the write-back also
  // serves the bans of players left out.
  std::vector<StatsRow> before;
  // Keeps each player to one snapshot, since those in the slots turn up again in the squad rows.
  auto listed = [&before](int id) {
    for (const StatsRow& r : before)
      if (r.playerId == id) return true;
    return false;
  };
  for (const MatchSetupTeam& t : s->teams)
    for (const MatchSetupPlayer& p : t.players)
      if (p.playerId > 0 && !listed(p.playerId)) before.push_back(ReadStats(p.playerId));
  for (const MatchSetupTeam& t : s->teams) {
    DbResultRef squad(DB_getMainDatabase()->Select("teamplayerlinks").Where(DbIntEquals("teamid", t.teamId)).Run());
    for (int i = 0; i < squad->GetRowCount(); ++i) {
      const int id = squad->GetRow(i).GetInt("playerid");
      if (id > 0 && !listed(id)) before.push_back(ReadStats(id));
    }
  }
  // The snapshots must be complete by now: from here on the old values can no longer be read from
  // the database.
  s->WriteBackAccomplishments();
  s->WriteBackPlayerStats();
  std::printf("man of the match %d; changed playerstats rows:\n", s->GetTopRatedPlayer());
  // Reads each player again and prints just the columns that differ, as "goals 3->4". A player who
  // had no row before gets all columns printed.
  for (const StatsRow& b : before) {
    const StatsRow a = ReadStats(b.playerId);
    bool changed = !b.present;
    for (int c = 0; c < kStatCount; ++c) changed |= a.values[c] != b.values[c];
    if (!changed) continue;
    std::printf("  %7d%s", b.playerId, b.present ? "" : " (new row)");
    for (int c = 0; c < kStatCount; ++c)
      if (!b.present || a.values[c] != b.values[c])
        std::printf(" %s %d->%d", kStatColumns[c], b.values[c], a.values[c]);
    std::printf("\n");
  }
  Finish();
  return 0;
}
