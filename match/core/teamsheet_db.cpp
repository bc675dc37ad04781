/*
 * Picks a team's line-up from the squad tables and keeps shirt numbers, set-piece takers and
 * captain consistent with them. TEAMSHEET_readLineupForMatch only fills the caller's id array,
 * whereas TEAMSHEET_readLineupWithStats rewrites the stored positions and lets
 * TEAMSHEET_readLineupByFormation share out the outfield codes. Both line-up builders go through
 * TEAMSHEET_pickPlayer, where the lowest score wins and the ids chosen so far are excluded.
 * Several functions named as reads update the database. No state is kept between calls outside it,
 * so the set-piece check sees whatever positions were stored last and belongs after a line-up
 * change.
 */
#include "match/core/teamsheet_db.h"

#include <algorithm>
#include <cstring>

#include "match/core/assignment.h"
#include "match/core/formation.h"
#include "match/core/teamsheet.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbupdate.h"
#include "shell/matchsetup.h"
#include "shell/matchsetup_db.h"

namespace {

constexpr int kLineup = MATCHSETUP_SLOTS;
constexpr int kStarters = MATCHSETUP_STARTERS;
constexpr int kAssignmentSteps = 5000;
constexpr const char* kTakerColumns[4] = {"leftcornerkicktakerid", "rightcornerkicktakerid", "penaltytakerid",
                                          "kicktakerid"};

const REDUX::Database& Db() { return MATCHSETUP_database(); }

bool Available(const DbRow& row) { return row.GetInt("_red") == 0 && row.GetInt("injurydaysout") == 0; }

// An id of 0 marks a free place, so it never counts as listed. The array must hold the full
// line-up, with its free places zeroed.
bool Listed(const int32_t* ids, int32_t id) {
  if (id == 0) return false;
  for (int i = 0; i < kLineup; ++i)
    if (ids[i] == id) return true;
  return false;
}

// The team's formation record, or null.
const FormationRecord* TeamFormation(int32_t teamId) {
  DbResultRef rows(Db().Select("teams").Where(DbIntEquals("teamid", teamId)).Run());
  if (rows->GetRowCount() == 0) return nullptr;
  const FormationRecord* f = FORMATION_getByNameIndex(rows->GetRow(0).GetInt("formationid"));
  // The range check is what lets callers size their arrays by FORMATION_MAXOUTFIELD. An unknown
  // team, a formation that is not loaded and a bad row count all come back as null.
  return f && f->outfieldCount >= 1 && f->outfieldCount <= FORMATION_MAXOUTFIELD ? f : nullptr;
}

void StorePosition(int32_t teamId, int32_t playerId, int32_t position) {
  Db().Select("teamplayerlinks")
      .Where(DbAnd(DbIntEquals("teamid", teamId), DbIntEquals("playerid", playerId)))
      .Update(DbSetInt("position", position));
}

TeamsheetSquad Sorted(DbResultSet* result, const char* field) {
  TeamsheetSquad squad;
  squad.result = DbResultRef(result);
  const int n = squad.result->GetRowCount();
  std::vector<int32_t> keys(n);
  for (int i = 0; i < n; ++i) {
    squad.order.push_back(i);
    keys[i] = squad.result->GetRow(i).GetInt(field);
  }
  // Sorts an index list, lowest key first, and leaves the result rows where they are. Being
  // stable, it keeps equal keys in table order, so the same tables give the same line-up.
  std::stable_sort(squad.order.begin(), squad.order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
  return squad;
}

}  // namespace

TeamsheetSquad TEAMSHEET_readSquad(int32_t teamId, const char* sortField) {
  DbQuery q = Db().Select("teamplayerlinks");
  q.LeftJoin("players", "playerstats", "playerwrite").Where(DbIntEquals("teamid", teamId));
  return Sorted(q.Run(), sortField);
}

bool TEAMSHEET_isPlayerAvailable(int32_t playerId) {
  DbResultRef rows(Db().Select("playerstats").Where(DbIntEquals("playerid", playerId)).Run());
  // A player without a statistics row has no card or injury on record and counts as available.
  if (rows->GetRowCount() == 0) return true;
  return Available(rows->GetRow(0));
}

bool TEAMSHEET_readUnavailable(int32_t teamId) {
  DbQuery q = Db().Select("teamplayerlinks");
  q.LeftJoin("players", "playerstats", "playerwrite")
      .Where(DbAnd(DbIntEquals("teamid", teamId), DbAnd(DbIntEquals("_red", 0), DbIntEquals("_injury", 0))));
  DbResultRef rows(q.Run());
  const int n = rows->GetRowCount();
  int keepers = 0;
  for (int i = 0; i < n; ++i)
    if (rows->GetRow(i).GetInt("preferredposition1") == 0) ++keepers;
  // True means the squad is too short: fewer than 10 fit outfield players or fewer than 16 fit
  // players in all. With 16 fit players of whom 7 are goalkeepers, 9 remain and the answer is
  // true.
  return n - keepers < 10 || n < 16;
}

void TEAMSHEET_computeSelectionPenalties(const TeamsheetSquad& squad, int32_t* penalties) {
  for (int i = 0; i < TEAMSHEET_MAXSQUAD; ++i) penalties[i] = TEAMSHEET_NOPENALTY;
  for (int i = 0; i < squad.Count() && i < TEAMSHEET_MAXSQUAD; ++i) {
    const DbRow row = squad.Row(i);
    const int yellow = row.GetInt("_yellow");
    // Lower is better, and the four parts simply add up. One yellow card (5), fatigue 55 (15),
    // morale 50 (10) and an overall of 80 (-10) give 20.
    int p = yellow == 3 ? 20 : yellow > 0 ? 5 : 0;
    const int f = row.GetInt("_fatigue");
    p += f <= 24 ? -10 : f < 40 ? 0 : f < 50 ? 10 : f < 90 ? f - 40 : 75;
    const int m = row.GetInt("_morale");
    p += m <= 24 ? 50 : m < 60 ? 60 - m : m < 70 ? 0 : m < 80 ? -5 : m < 90 ? -15 : -30;
    const int o = row.GetInt("_overall");
    p += o < 60 ? 30 : o < 75 ? 10 : o < 90 ? -10 : -30;
    penalties[i] = p;
  }
}

int TEAMSHEET_pickPlayer(const TeamsheetSquad& squad, int a, const int32_t* penalties, const int32_t* chosen,
                         bool ignoreAvailability) {
  int best = -1, bestScore = 0;
  for (int i = 0; i < squad.Count() && i < TEAMSHEET_MAXSQUAD; ++i) {
    const DbRow row = squad.Row(i);
    if (Listed(chosen, row.GetInt("playerid"))) continue;
    if (!ignoreAvailability && !Available(row)) continue;
    const int preferred = row.GetInt("preferredposition1");
    int score = penalties[i];
    // A bench place has no position to compare with. Without this test code 32 would be read as 31
    // and the bench would fill up with attackers.
    if (a != MATCHSETUP_BENCH)
      score += ignoreAvailability ? TEAM_altPositionCost(a, preferred) : TEAM_positionCost(a, preferred);
    // Applies when just one of place and player is a goalkeeper. It is a surcharge, not a ban, so
    // such a player can still be chosen when nobody scores lower. A bench place counts as an
    // outfield place here.
    if ((a == 0) != (preferred == 0)) score += TEAMSHEET_NOPENALTY;
    // For place 5, a player of position 7 with penalty 20 scores 20 + 6 = 26 and beats one of
    // position 5 with penalty 30. On a tie the earlier row stays.
    if (best < 0 || score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

bool TEAMSHEET_readLineupForMatch(int32_t teamId, int32_t* ids) {
  for (int i = 0; i < kLineup; ++i) ids[i] = 0;
  bool changed = false;
  const TeamsheetSquad squad = TEAMSHEET_readSquad(teamId, "position");
  const int n = squad.Count();
  for (int i = 0; i < kStarters && i < n; ++i) {
    const DbRow row = squad.Row(i);
    // Rows come in position order, so row 0 should hold the goalkeeper. If its position is not 0,
    // the place stays free for the search below.
    if (!Available(row) || (i == 0 && row.GetInt("position") != 0)) continue;
    ids[i] = row.GetInt("playerid");
  }
  if (ids[0] == 0) {
    int first = -1, firstAvailable = -1;
    for (int i = 0; i < n && firstAvailable < 0; ++i) {
      const DbRow row = squad.Row(i);
      if (row.GetInt("preferredposition1") != 0 || Listed(ids, row.GetInt("playerid"))) continue;
      if (first < 0) first = i;
      if (Available(row)) firstAvailable = i;
    }
    // An unavailable goalkeeper is preferred to none. If the squad has no unlisted goalkeeper,
    // place 0 stays free until the last pass.
    const int keeper = firstAvailable >= 0 ? firstAvailable : first;
    if (keeper >= 0) ids[0] = squad.Id(keeper);
  }

  const FormationRecord* formation = TeamFormation(teamId);
  int32_t penalties[TEAMSHEET_MAXSQUAD];
  TEAMSHEET_computeSelectionPenalties(squad, penalties);
  for (int e = 1; e < kStarters; ++e) {
    if (ids[e] != 0) continue;
    // Without the formation (its index is not loaded) the place keeps the
    // listed row's own position.
    int code = MATCHSETUP_BENCH;
    if (formation && e <= formation->outfieldCount)
      code = formation->codes[e - 1];
    else if (e < n)
      code = squad.Row(e).GetInt("position");
    const int pick = TEAMSHEET_pickPlayer(squad, code, penalties, ids, false);
    if (pick < 0) continue;
    // Written at once so that the next pick excludes him. Only refilled outfield starting places
    // set the return value; a new goalkeeper or substitute does not.
    ids[e] = squad.Id(pick);
    changed = true;
  }
  for (int e = kStarters; e < kLineup; ++e) {
    if (e < n) {
      const DbRow row = squad.Row(e);
      const int32_t id = row.GetInt("playerid");
      // The starting places were filled first and may have drawn on this row's player. He is then
      // already listed, and the bench place goes to another pick.
      if (Available(row) && !Listed(ids, id)) {
        ids[e] = id;
        continue;
      }
    }
    const int pick = TEAMSHEET_pickPlayer(squad, MATCHSETUP_BENCH, penalties, ids, false);
    if (pick >= 0) ids[e] = squad.Id(pick);
  }
  // The last resort ignores availability and fills the remaining places in squad order. The index
  // never needs to go back, since rows behind it are already listed. Once the squad runs out,
  // places stay 0.
  int next = 0;
  for (int e = 0; e < kLineup; ++e) {
    if (ids[e] != 0) continue;
    while (next < n && Listed(ids, squad.Id(next))) ++next;
    if (next >= n) break;
    ids[e] = squad.Id(next++);
  }
  return changed;
}

void TEAMSHEET_readLineupWithStats(int32_t teamId) {
  const FormationRecord* formation = TeamFormation(teamId);
  // Checked before the reset below, so a team without a usable formation keeps its stored
  // positions.
  if (!formation) return;
  // Puts everybody out of the squad first. Whoever is not picked below stays at that position.
  Db().Select("teamplayerlinks").Where(DbIntEquals("teamid", teamId)).Update(DbSetInt("position", MATCHSETUP_UNSET));
  const TeamsheetSquad squad = TEAMSHEET_readSquad(teamId, "position");
  int32_t penalties[TEAMSHEET_MAXSQUAD];
  for (int i = 0; i < TEAMSHEET_MAXSQUAD; ++i)
    penalties[i] = i < squad.Count() ? 60 - squad.Row(i).GetInt("_overall") : TEAMSHEET_NOPENALTY;
  int32_t ids[kLineup] = {};
  int32_t codes[kLineup];
  for (int e = 0; e < kLineup; ++e) {
    codes[e] = e == 0                                  ? 0
               : e < kStarters && e <= formation->outfieldCount ? formation->codes[e - 1]
                                                                : MATCHSETUP_BENCH;
    const int pick = TEAMSHEET_pickPlayer(squad, codes[e], penalties, ids, true);
    if (pick >= 0) ids[e] = squad.Id(pick);
  }
  for (int e = 0; e < kLineup; ++e)
    if (ids[e] != 0) StorePosition(teamId, ids[e], codes[e]);
  // The picks above used the coarse cost, which settles who plays. This call settles which
  // outfield code each starter takes, using the fine cost.
  TEAMSHEET_readLineupByFormation(teamId);
}

void TEAMSHEET_readLineupByFormation(int32_t teamId) {
  const FormationRecord* formation = TeamFormation(teamId);
  if (!formation) return;
  const int r = formation->outfieldCount;
  DbQuery q = Db().Select("teamplayerlinks");
  q.Join("players").Where(DbIntEquals("teamid", teamId));
  const TeamsheetSquad squad = Sorted(q.Run(), "position");
  // Row 0 is taken to be the goalkeeper and is left alone, so r outfield rows are needed after
  // him.
  if (squad.Count() < r + 1) return;
  int32_t costs[FORMATION_MAXOUTFIELD * FORMATION_MAXOUTFIELD];
  int32_t ids[FORMATION_MAXOUTFIELD];
  for (int i = 0; i < r; ++i) {
    ids[i] = squad.Id(i + 1);
    const int preferred = squad.Row(i + 1).GetInt("preferredposition1");
    for (int j = 0; j < r; ++j) costs[i * r + j] = TEAM_positionCost(formation->codes[j], preferred);
  }
  int32_t result[FORMATION_MAXOUTFIELD];
  if (!MATH_solveAssignment(costs, r, result, kAssignmentSteps))
    for (int i = 0; i < r; ++i) result[i] = i;
  // Goes through the rows by ascending formation code, which sets only the order of the writes.
  // The value stored comes from the assignment: with result[2] = 4, player 2 gets codes[4].
  for (int code = 0; code <= 35; ++code)
    for (int i = 0; i < r; ++i)
      if (formation->codes[i] == code) StorePosition(teamId, ids[i], formation->codes[result[i]]);
}

void TEAMSHEET_readJerseyNumbers(int32_t teamId) {
  DbQuery q = Db().Select("teamplayerlinks");
  q.LeftJoin("players", "playerwrite").Where(DbIntEquals("teamid", teamId));
  // Lowest rating first, so weaker players give way. If players rated 60, 70 and 80 share number
  // 7, the first two move on and the third, by then the only wearer, keeps it.
  const TeamsheetSquad squad = Sorted(q.Run(), "_overall");
  const int n = squad.Count();
  std::vector<int32_t> numbers(n);
  for (int i = 0; i < n; ++i) numbers[i] = squad.Row(i).GetInt("jerseynumber");
  auto wearers = [&](int32_t number) { return static_cast<int>(std::count(numbers.begin(), numbers.end(), number)); };
  for (int i = 0; i < n; ++i) {
    if (wearers(numbers[i]) < 2) continue;
    int32_t number = numbers[i];
    // A squad of 100 or more has no free number: the walk stops at a full
    // circle and the number stays shared.
    for (int step = 0; step < 100 && wearers(number) > 0; ++step) number = (number + 1) % 100;
    if (wearers(number) > 0) continue;
    // The counts are taken from this list, not from the database, so it must follow each change or
    // a later player could be given the same number.
    numbers[i] = number;
    Db().Select("teamplayerlinks")
        .Where(DbAnd(DbIntEquals("teamid", teamId), DbIntEquals("playerid", squad.Id(i))))
        .Update(DbSetInt("jerseynumber", number));
  }
}

void TEAMSHEET_readSetPieceTakers(int32_t teamId) {
  DbResultRef special(Db().Select("specialteamplayers").Where(DbIntEquals("teamid", teamId)).Run());
  if (special->GetRowCount() == 0) return;
  int32_t best = -1;
  for (const char* column : kTakerColumns) {
    const int32_t taker = special->GetRow(0).GetInt(column);
    // Both bounds are exclusive, so only positions 1 to 31 count. A taker who is in goal, on the
    // bench or out of the squad is replaced.
    const int starting = Db().Select("teamplayerlinks")
                             .Where(DbAnd(DbAnd(DbIntEquals("teamid", teamId), DbIntEquals("playerid", taker)),
                                          DbAnd(DbIntGreater("position", 0), DbIntLess("position", 32))))
                             .Count();
    if (starting > 0) continue;
    // Found once and then reused, so all the columns that need a new taker get the same player.
    if (best < 0) {
      DbQuery q = Db().Select("teamplayerlinks");
      q.Join("players").Where(
          DbAnd(DbIntEquals("teamid", teamId), DbAnd(DbIntGreater("position", 0), DbIntLess("position", 32))));
      DbResultRef shooters(q.Run());
      if (shooters->GetRowCount() == 0) return;
      shooters->SortByField("shotaccuracy");  // best first, ties in table order
      best = shooters->GetRow(0).GetInt("playerid");
    }
    Db().Select("specialteamplayers").Where(DbIntEquals("teamid", teamId)).Update(DbSetInt(column, best));
  }
}

void TEAMSHEET_readCaptain(int32_t teamId) {
  DbResultRef special(Db().Select("specialteamplayers").Where(DbIntEquals("teamid", teamId)).Run());
  if (special->GetRowCount() == 0) return;
  const int32_t captain = special->GetRow(0).GetInt("captain");
  // The captain only has to belong to the squad, whatever his position, so being on the bench does
  // not cost him the role.
  if (Db().Select("teamplayerlinks")
          .Where(DbAnd(DbIntEquals("teamid", teamId), DbIntEquals("playerid", captain)))
          .Count() > 0)
    return;
  DbQuery q = Db().Select("teamplayerlinks");
  q.LeftJoin("players", "playerwrite").Where(DbIntEquals("teamid", teamId));
  DbResultRef squad(q.Run());
  if (squad->GetRowCount() == 0) return;
  squad->SortByField("_overall");
  Db().Select("specialteamplayers")
      .Where(DbIntEquals("teamid", teamId))
      .Update(DbSetInt("captain", squad->GetRow(0).GetInt("playerid")));
}
