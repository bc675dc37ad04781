/*
 * Stores user-made players in the main database and removes user-made players and teams, keeping
 * no state between calls. Creating a player picks a free id, inserts nearly bare rows and then
 * takes the same write path as a later edit; a failure on the way ends in the shared delete
 * helper. One column table drives both the writing and the reading of a player's attributes, which
 * keeps the two in step. Deleting a team goes from its players and links to the team row, with the
 * kits last, because their fate depends on that row being gone.
 */
#include "shell/db/roster.h"

#include <algorithm>
#include <vector>

#include "match/core/teamsheet.h"
#include "match/core/teamsheet_db.h"
#include "shell/db/dbinsert.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbupdate.h"
#include "shell/matchsetup_db.h"

namespace {

// Pairs a column with the record member that holds its value, so a loop can copy in either
// direction. The member has to be an int32_t.
struct RosterColumn {
  const char* name;
  int32_t PlayerEditRecord::*field;
};

// The "players" columns, in the five batches the writer stores them in.
constexpr int kBatches = 5;
// Equals the number of arguments in the Update call of WriteBatch, so the two have to change
// together.
constexpr int kBatchSize = 10;
// Columns are matched by name and member, so their order need not follow the struct. 49 of the 50
// slots are in use; the null entry pads the last batch, and a loop over the table has to test for
// it. A column added here is both written and read from then on.
const RosterColumn kPlayerBatches[kBatches][kBatchSize] = {
    {{"height", &PlayerEditRecord::height},
     {"weight", &PlayerEditRecord::weight},
     {"preferredposition1", &PlayerEditRecord::preferredPosition1},
     {"preferredfoot", &PlayerEditRecord::preferredFoot},
     {"facetypeid", &PlayerEditRecord::faceTypeId},
     {"haircolorid", &PlayerEditRecord::hairColorId},
     {"hairtypeid", &PlayerEditRecord::hairTypeId},
     {"facialhairstyleid", &PlayerEditRecord::facialHairStyleId},
     {"specificfaceid", &PlayerEditRecord::specificFaceId},
     {"legtypeid", &PlayerEditRecord::legTypeId}},
    {{"sleevelength", &PlayerEditRecord::sleeveLength},
     {"accessoryid1", &PlayerEditRecord::accessoryId1},
     {"accessorycolor1", &PlayerEditRecord::accessoryColor1},
     {"accessoryid2", &PlayerEditRecord::accessoryId2},
     {"accessorycolor2", &PlayerEditRecord::accessoryColor2},
     {"accessoryid3", &PlayerEditRecord::accessoryId3},
     {"accessorycolor3", &PlayerEditRecord::accessoryColor3},
     {"accessoryid4", &PlayerEditRecord::accessoryId4},
     {"accessorycolor4", &PlayerEditRecord::accessoryColor4},
     {"accessoryid5", &PlayerEditRecord::accessoryId5}},
    {{"accessorycolor5", &PlayerEditRecord::accessoryColor5},
     {"shoecolor", &PlayerEditRecord::shoeColor},
     {"consistency", &PlayerEditRecord::consistency},
     {"injuryprone", &PlayerEditRecord::injuryProne},
     {"acceleration", &PlayerEditRecord::acceleration},
     {"aggression", &PlayerEditRecord::aggression},
     {"pace", &PlayerEditRecord::pace},
     {"stamina", &PlayerEditRecord::stamina},
     {"strength", &PlayerEditRecord::strength},
     {"balance", &PlayerEditRecord::balance}},
    {{"marking", &PlayerEditRecord::marking},
     {"tackling", &PlayerEditRecord::tackling},
     {"ballcontrol", &PlayerEditRecord::ballControl},
     {"dribbling", &PlayerEditRecord::dribbling},
     {"crossing", &PlayerEditRecord::crossing},
     {"heading", &PlayerEditRecord::heading},
     {"passing", &PlayerEditRecord::passing},
     {"longballs", &PlayerEditRecord::longBalls},
     {"shotaccuracy", &PlayerEditRecord::shotAccuracy},
     {"shotpower", &PlayerEditRecord::shotPower}},
    {{"anticipation", &PlayerEditRecord::anticipation},
     {"awareness", &PlayerEditRecord::awareness},
     {"determination", &PlayerEditRecord::determination},
     {"reflexes", &PlayerEditRecord::reflexes},
     {"handling", &PlayerEditRecord::handling},
     {"gkpositioning", &PlayerEditRecord::gkPositioning},
     {"creativity", &PlayerEditRecord::creativity},
     {"playercomposure", &PlayerEditRecord::playerComposure},
     {"rushing", &PlayerEditRecord::rushing},
     {nullptr, nullptr}},
};

const REDUX::Database& Db() { return MATCHSETUP_database(); }

DbQuery ByPlayer(const char* table, int32_t playerId) {
  DbQuery q = Db().Select(table);
  q.Where(DbIntEquals("playerid", playerId));
  return q;
}

// Both ends belong to the range, which makes 485 ids. ROSTER_deleteTeam relies on this test alone
// to tell the players it erases from those it only unlinks.
bool IsCreatedPlayer(int32_t id) { return id >= ROSTER_FIRST_PLAYER_ID && id <= ROSTER_LAST_PLAYER_ID; }

// Removes the player's records from all three tables.
void DeletePlayerRecords(int32_t playerId) {
  // There is no team condition, so links to other teams go as well. The results are ignored
  // because ROSTER_createPlayer also calls this when some of the rows were never made.
  ByPlayer("players", playerId).Delete();
  ByPlayer("playerwrite", playerId).Delete();
  ByPlayer("teamplayerlinks", playerId).Delete();
}

// One batch of "players" columns.
bool WriteBatch(const RosterColumn* batch, const PlayerEditRecord& record) {
  // The set updates live here while the query binds them.
  DbSetInt u[kBatchSize] = {
      DbSetInt("", 0), DbSetInt("", 0), DbSetInt("", 0), DbSetInt("", 0), DbSetInt("", 0),
      DbSetInt("", 0), DbSetInt("", 0), DbSetInt("", 0), DbSetInt("", 0), DbSetInt("", 0),
  };
  // Pointers let real updates and the no-op share one fixed argument list. Assigning to an entry
  // of u replaces its contents but not its address, so the pointers stay good until the query has
  // run.
  const DbColumnUpdate* list[kBatchSize];
  for (int i = 0; i < kBatchSize; ++i) {
    if (batch[i].name) {
      u[i] = DbSetInt(batch[i].name, record.*batch[i].field);
      list[i] = &u[i];
    } else {
      list[i] = &DB_noUpdate();
    }
  }
  return ByPlayer("players", record.playerId)
      .Update(*list[0], *list[1], *list[2], *list[3], *list[4], *list[5], *list[6], *list[7], *list[8],
              *list[9]);
}

// Does not look for an existing link, so a caller that moves a player has to delete the old one
// first.
bool InsertLink(int32_t teamId, int32_t playerId, int32_t jerseyNumber, int32_t position) {
  DbValueList keys;
  keys.Set(0, "teamid", teamId);
  keys.Set(1, "playerid", playerId);
  return Db()
      .Insert(keys)
      .Into("teamplayerlinks")
      .Values(DbSetInt("jerseynumber", jerseyNumber), DbSetInt("position", position));
}

}  // namespace

int32_t ROSTER_findFreePlayerId() {
  DbQuery q = Db().Select("players");
  q.Where(DbAnd(DbIntGreaterEqual("playerid", ROSTER_FIRST_PLAYER_ID),
                DbIntLessEqual("playerid", ROSTER_LAST_PLAYER_ID)));
  DbResultRef rows(q.Run());
  const int count = rows->GetRowCount();
  // Answered first because ids.back() below is undefined on an empty vector.
  if (count == 0) return ROSTER_FIRST_PLAYER_ID;

  // A result lists the image's rows before the overlay's, so a player that
  // was changed (copied into the overlay) or added comes after higher ids:
  // the walk below needs the ids in order.
  std::vector<int32_t> ids(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) ids[static_cast<size_t>(i)] = rows->GetRow(i).GetInt("playerid");
  std::sort(ids.begin(), ids.end());

  int32_t result = -1;
  // Without gaps, n ids end at 199999 + n: three rows end at 200002, and 200003 is the next free
  // id. A full range gives 200485 here, which the final check turns into -1.
  if (ids.back() == ROSTER_FIRST_PLAYER_ID - 1 + count) {
    result = ids.back() + 1;
  } else {
    int32_t expected = ROSTER_FIRST_PLAYER_ID;
    for (int32_t id : ids) {
      // The first id ahead of the count reveals a gap, and the id just below it is free. With
      // 200000, 200001 and 200004 the walk expects 200002, meets 200004 and yields 200003, the top
      // of the gap.
      if (id != expected) {
        result = id - 1;
        break;
      }
      ++expected;
    }
  }
  return (result > ROSTER_LAST_PLAYER_ID || result < ROSTER_FIRST_PLAYER_ID) ? -1 : result;
}

bool ROSTER_hasFreePlayerId() { return ROSTER_findFreePlayerId() != -1; }

bool ROSTER_createPlayer(int32_t teamId, PlayerEditRecord& record) {
  const int32_t id = ROSTER_findFreePlayerId();
  if (id == -1) return false;
  // Both ids stay set in the caller's record even when a later step fails.
  record.playerId = id;
  record.teamId = teamId;

  // These rows must exist before ROSTER_writePlayer runs, since it only updates "players" and
  // "playerwrite" and adds nothing to them.
  bool ok = Db().Insert(DbValueList("playerid", id)).Into("players").Finish();
  ok = ok && Db().Insert(DbValueList("playerid", id)).Into("playerwrite").Finish();
  // The link already carries the final team and number, so the link part of ROSTER_writePlayer
  // finds nothing to change.
  ok = ok && InsertLink(teamId, id, record.jerseyNumber, record.position);
  if (ok) {
    TEAMSHEET_readJerseyNumbers(teamId);
    ok = ROSTER_writePlayer(record);
  }
  // All or nothing: a failed step takes back what the earlier ones made.
  if (!ok) DeletePlayerRecords(id);
  return ok;
}

bool ROSTER_writePlayer(const PlayerEditRecord& record) {
  bool status = true;
  // Stops at the first batch that fails. Batches already stored remain; only ROSTER_createPlayer
  // takes a partial write back.
  for (int b = 0; b < kBatches && status; ++b) status = WriteBatch(kPlayerBatches[b], record);
  if (status) {
    status = ByPlayer("playerwrite", record.playerId)
                 .Update(DbSetSystemString("firstname", record.firstName.Text()),
                         DbSetSystemString("surname", record.surname.Text()),
                         DbSetInt("birthdate", record.birthdate));
  }
  if (!status) return false;

  DbQuery links = ByPlayer("teamplayerlinks", record.playerId);
  DbResultRef rows(links.Run());
  // A player without a link counts as written, and no link is made for him.
  if (rows->GetRowCount() == 0) return status;
  const DbRow link = rows->GetRow(0);
  // The team is compared first because the new link brings the jersey number with it, which leaves
  // nothing for the second branch to do.
  if (link.GetInt("teamid") != record.teamId) {
    links.Delete();
    status = InsertLink(record.teamId, record.playerId, record.jerseyNumber, record.position);
    TEAMSHEET_readJerseyNumbers(record.teamId);
  } else if (link.GetInt("jerseynumber") != record.jerseyNumber) {
    status = links.Update(DbSetInt("jerseynumber", record.jerseyNumber));
    TEAMSHEET_readJerseyNumbers(record.teamId);
  }
  return status;
}

bool ROSTER_readPlayer(PlayerEditRecord& record) {
  DbResultRef players(ByPlayer("players", record.playerId).Run());
  if (players->GetRowCount() == 0) return false;
  const DbRow p = players->GetRow(0);
  for (const auto& batch : kPlayerBatches)
    for (const RosterColumn& column : batch)
      if (column.name) record.*column.field = p.GetInt(column.name);

  // The attributes are already in the record by now, so a false from here on leaves it partly
  // filled.
  DbResultRef write(ByPlayer("playerwrite", record.playerId).Run());
  if (write->GetRowCount() == 0) return false;
  const DbRow w = write->GetRow(0);
  record.firstName = SystemString(w.GetText("firstname").c_str());
  record.surname = SystemString(w.GetText("surname").c_str());
  record.birthdate = w.GetInt("birthdate");

  DbResultRef links(ByPlayer("teamplayerlinks", record.playerId).Run());
  if (links->GetRowCount() == 0) return false;
  const DbRow l = links->GetRow(0);
  record.teamId = l.GetInt("teamid");
  record.jerseyNumber = l.GetInt("jerseynumber");
  record.position = l.GetInt("position");
  return true;
}

bool ROSTER_deletePlayer(int32_t playerId) {
  if (ByPlayer("players", playerId).Count() == 0) return false;
  DeletePlayerRecords(playerId);
  return true;
}

bool ROSTER_deleteTeam(int32_t teamId) {
  if (teamId < ROSTER_FIRST_TEAM_ID || teamId > ROSTER_LAST_TEAM_ID) return false;
  const REDUX::Database& db = Db();

  // Every player once: created players go with the team, borrowed real
  // players only lose this team's link.
  DbQuery linksOfTeam = db.Select("teamplayerlinks");
  linksOfTeam.Where(DbIntEquals("teamid", teamId));
  DbResultRef links(linksOfTeam.Run());
  std::vector<int32_t> ids;
  // The ids are copied out first because the loop below deletes from the very table this result
  // came from.
  for (int i = 0; i < links->GetRowCount(); ++i) ids.push_back(links->GetRow(i).GetInt("playerid"));
  for (int32_t id : ids) {
    if (IsCreatedPlayer(id)) {
      DeletePlayerRecords(id);
    } else {
      db.Select("teamplayerlinks")
          .Where(DbAnd(DbIntEquals("teamid", teamId), DbIntEquals("playerid", id)))
          .Delete();
    }
  }
  // Links whose player ids were read before the deletions changed nothing.
  linksOfTeam.Delete();

  db.Select("specialteamplayers").Where(DbIntEquals("teamid", teamId)).Delete();
  db.Select("leagueteamlinks").Where(DbIntEquals("teamid", teamId)).Delete();

  DbQuery team = db.Select("teams");
  team.Where(DbIntEquals("teamid", teamId));
  DbResultRef teamRows(team.Run());
  // Has to be read before the row is deleted. Without a row it is 0, which lies outside the kit
  // asset range, so the kits are left alone.
  const int32_t assetId = teamRows->GetRowCount() > 0 ? teamRows->GetRow(0).GetInt("assetid") : 0;
  team.Delete();

  // Asked only after the team's row is gone, otherwise the team itself would count as a user of
  // the asset. The kit rows are found by the asset id, not by the id of the deleted team.
  if (!ROSTER_isKitAssetInUse(assetId)) ROSTER_deleteTeamKits(assetId);
  return true;
}

bool ROSTER_isKitAssetInUse(int32_t assetId) {
  // True here means "leave the kits alone", not that a team was found.
  if (assetId < ROSTER_FIRST_KIT_ASSET || assetId > ROSTER_LAST_KIT_ASSET) return true;
  DbQuery q = Db().Select("teams");
  q.Where(DbAnd(
      DbAnd(DbIntGreaterEqual("teamid", ROSTER_FIRST_TEAM_ID), DbIntLessEqual("teamid", ROSTER_LAST_TEAM_ID)),
      DbIntEquals("assetid", assetId)));
  return q.Count() > 0;
}

bool ROSTER_deleteTeamKits(int32_t teamId) {
  DbQuery kits = Db().Select("teamkits");
  kits.Where(DbIntEquals("teamid", teamId));
  // One pass per kit type; bounded by the kits there were, so a table that
  // cannot change ends the loop.
  for (int rounds = kits.Count(); rounds > 0; --rounds) {
    // The query runs again each round because the last delete changed its rows. Four kits of three
    // types allow four rounds: three deletes empty the set, and the fourth round finds nothing and
    // leaves the loop.
    DbResultRef rows(kits.Run());
    if (rows->GetRowCount() == 0) break;
    const int32_t kitType = rows->GetRow(0).GetInt("kittype");
    Db().Select("teamkits")
        .Where(DbAnd(DbIntEquals("teamid", teamId), DbIntEquals("kittype", kitType)))
        .Delete();
  }
  return true;
}

int ROSTER_countTeamsOfLeague2000() {
  return Db().Select("leagueteamlinks").Where(DbIntEquals("leagueid", ROSTER_LEAGUE_2000)).Count();
}
