// Row text, result sorting, the single-row look-ups and the level scales.
#include "shell/db/dbgetters.h"

#include <algorithm>
#include <vector>

#include "career/career_services.h"
#include "shell/db/dbcomputed.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbquery.h"

// Answers small questions about teams, players, leagues and stadiums from the main database. A
// look-up takes the engine, returns its default while that is null, queries a table with optional
// joins and reads the result, often through FirstRow, which also supplies the default for an empty
// result. Text fields whose name starts with '_' are computed by DBCOMPUTED_getString instead of
// being read from the row.
SystemString DbRow::GetString(const char* name) const {
  if (name && name[0] == '_') return DBCOMPUTED_getString(name, *this);
  return SystemString(GetText(name).c_str());
}

void DbResultSet::SortByField(const char* name) {
  int rows = GetRowCount();
  if (rows < 2) return;
  struct Key {
    int32_t value;
    int32_t row;
  };
  // Each value is read once before sorting. The sort is descending and stable: values 70, 85, 70
  // give the row order 1, 0, 2.
  std::vector<Key> keys(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) keys[static_cast<size_t>(i)] = {GetRow(i).GetInt(name), i};
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.value > b.value; });
  DbHandleBuffer sorted;
  size_t width = static_cast<size_t>(tablesPerRow_);
  if (!sorted.Resize(static_cast<size_t>(rows) * width)) return;  // no memory: the order stays
  // A row of a joined result is a group of width handles that must move together: with width 3,
  // row 2 is handles 6 to 8.
  for (int i = 0; i < rows; ++i)
    std::copy_n(Handles() + static_cast<size_t>(keys[static_cast<size_t>(i)].row) * width, width,
                sorted.Data() + static_cast<size_t>(i) * width);
  handles_.Swap(sorted);
  spilled_ = true;
}

namespace {

// Row 0 of the query, read by the function; fallback without a database or
// without a row.
template <class Fn>
auto FirstRow(DbQuery& query, Fn fn, decltype(fn(DbRow())) fallback) {
  // The result must stay alive while fn reads its row.
  DbResultRef rows(query.Run());
  if (rows->GetRowCount() == 0) return fallback;
  return fn(rows->GetRow(0));
}

}  // namespace

int32_t DB_getTeamStadium(int32_t teamId) {
  REDUX::Database* db = DB_getMainDatabase();
  if (!db) return 0;
  DbQuery q = db->Select("teams");
  q.Where(DbIntEquals("teamid", teamId));
  return FirstRow(
      q, [](const DbRow& r) { return r.GetInt("stadiumid"); }, 0);
}

int32_t DB_getHomeStadium(int32_t teamId) {
  REDUX::Database* db = DB_getMainDatabase();
  if (!db) return 0;
  DbQuery q = db->Select("stadiums");
  q.Where(DbIntEquals("hometeamid", teamId));
  DbResultRef rows(q.Run());
  // Two stadiums with the same home team give 0, where FirstRow would pick the first.
  return rows->GetRowCount() == 1 ? rows->GetRow(0).GetInt("stadiumid") : 0;
}

int32_t DB_getTeamOpponent(int32_t teamId) {
  REDUX::Database* db = DB_getMainDatabase();
  if (!db) return 0;
  DbQuery q = db->Select("teams");
  q.Where(DbIntEquals("teamid", teamId));
  return FirstRow(
      q, [](const DbRow& r) { return r.GetInt("opponent"); }, 0);
}

bool DB_isTeamLeagueLevel5(int32_t teamId) {
  REDUX::Database* db = DB_getMainDatabase();
  if (!db) return false;
  DbQuery q = db->Select("leagueteamlinks");
  q.Join("leagues").Where(DbIntEquals("teamid", teamId));
  return FirstRow(
      q, [](const DbRow& r) { return r.GetInt("level") == 5; }, false);
}

SystemString DB_getPlayerName(int32_t playerId) {
  REDUX::Database* db = DB_getMainDatabase();
  if (!db) return SystemString();
  DbQuery q = db->Select("playerwrite");
  q.Where(DbIntEquals("playerid", playerId));
  return FirstRow(
      q, [](const DbRow& r) { return r.GetString("_name"); }, SystemString());
}

SystemString DB_getLeagueName15(int32_t leagueId) {
  REDUX::Database* db = DB_getMainDatabase();
  if (!db) return SystemString();
  DbQuery q = db->Select("leagues");
  q.Where(DbIntEquals("leagueid", leagueId));
  return FirstRow(
      q, [](const DbRow& r) { return r.GetString("_leaguename15"); }, SystemString());
}

int32_t DB_getPlayerStars(int32_t playerId) {
  REDUX::Database* db = DB_getMainDatabase();
  if (!db) return 0;
  DbQuery q = db->Select("players");
  // The left join keeps a player who has no row in the other two tables; an inner join would drop
  // the player and give 0.
  q.LeftJoin("playerwrite", "playerstats").Where(DbIntEquals("playerid", playerId));
  return FirstRow(
      q, [](const DbRow& r) { return DB_overallToStars(r.GetInt("_overall")); }, 0);
}

int32_t DB_getTeamAverageOverall(int32_t teamId) {
  REDUX::Database* db = DB_getMainDatabase();
  if (!db) return 0;
  DbQuery q = db->Select("teamplayerlinks");
  q.Join("players", "playerwrite").Where(DbAnd(DbIntEquals("teamid", teamId), DbIntLess("position", 32)));
  DbResultRef rows(q.Run());
  int count = rows->GetRowCount();
  if (count == 0) return 0;
  int32_t sum = 0;
  for (int i = 0; i < count; ++i) sum += rows->GetRow(i).GetInt("_overall");
  // The average is cut, not rounded: 164 over 3 players is 54.67, taken as 54 and level 2, while
  // 55 would be level 3.
  return DB_overallToLevel(static_cast<int32_t>(static_cast<float>(sum) / static_cast<float>(count)));
}

DbDate DB_getCurrentDate() {
  if (GuiCareerIsActive())
    return DbDate(PackedDate_ToDay(TournamentManager::Current()->GetCurrentGameNumber()));
  return DbDate(2004, 9, 1);
}

// Below 50 is level 1, then one level more for every 5 points: 50 to 54 give 2, 55 gives 3, 90 and
// above give 10.
int32_t DB_overallToLevel(int32_t overall) {
  if (overall < 50) return 1;
  int32_t level = 2 + (overall - 50) / 5;
  return level > 10 ? 10 : level;
}

// Starts 5 points higher than the level scale: 55 is 2 stars but level 3, and 10 stars need 95.
int32_t DB_overallToStars(int32_t overall) {
  if (overall < 55) return 1;
  int32_t stars = 2 + (overall - 55) / 5;
  return stars > 10 ? 10 : stars;
}
