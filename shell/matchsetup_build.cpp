// The match set-up from the database: match-wide facts, the competition
// context and both teams with their line-ups, players, captain, set-piece
// takers and tactics. Runs in the front end while the main database is open.
#include "shell/matchsetup_build.h"

#include <algorithm>
#include <cstdint>

#include "career/standin_queries.h"
#include "match/core/formation.h"
#include "match/core/teamsheet.h"
#include "match/core/teamsheet_db.h"
#include "platform/settings.h"
#include "shell/db/dbgetters.h"
#include "shell/db/dbquery.h"
#include "shell/db/languagedb.h"
#include "shell/matchsetup.h"
#include "shell/matchsetup_db.h"

namespace {

// Used when the stadium query does not return exactly one row.
constexpr int kUnknownCapacity = 25897;
// Size of the fixed arrays in the standings projection; rows beyond it are ignored.
constexpr int kMaxGroup = 32;

const REDUX::Database& Db() { return MATCHSETUP_database(); }

// Any other mode is treated as no competition, which makes the match a friendly and leaves the
// standings at zero.
bool CompetitionRunning(int mode) { return mode == 1 || mode == 2; }

}  // namespace

// The limits must be applied before the value is narrowed to a byte: 300 would otherwise be stored
// as 44 and -1 as 255.
int MATCHSETUP_clampAttribute(int32_t value) { return value < 0 ? 0 : (value > 100 ? 100 : value); }

// Plays the remaining games twice. In the worst table the team gets only pointsNow while all
// others win every game; in the best table the others gain nothing and the team wins everything
// after the coming match. Example: teams 1, 2 and 3 have 6, 5 and 4 points, two games are left and
// team 2 draws now. Worst is 12, 6 and 10, position 2; best is 6, 9 and 4, position 0. Positions
// count from 0.
void MATCHSETUP_projectStandings(const int32_t* teamIds, const int32_t* points, int count, int teamId,
                                 int gamesLeft, int pointsNow, int32_t* outWorst, int32_t* outBest) {
  *outWorst = 0;
  *outBest = 0;
  // With no games left both results stay 0, whatever the team's place in the table.
  if (gamesLeft <= 0) return;
  struct Entry {
    int32_t team;
    int32_t points;
  };
  Entry worst[kMaxGroup];
  Entry best[kMaxGroup];
  const int n = std::min(count, kMaxGroup);
  for (int i = 0; i < n; ++i) worst[i] = best[i] = Entry{teamIds[i], points[i]};
  auto byPoints = [](const Entry& a, const Entry& b) { return a.points > b.points; };
  for (int round = 0; round < gamesLeft; ++round) {
    for (int i = 0; i < n; ++i) {
      // pointsNow stands for the coming match and is added in the first round only.
      if (worst[i].team == teamId)
        worst[i].points += round == 0 ? pointsNow : 0;
      else
        worst[i].points += 3;
      if (best[i].team == teamId) best[i].points += round == 0 ? pointsNow : 3;
    }
    // A stable sort leaves teams level on points in their previous order. The order of the input
    // therefore decides ties at first, and a team that only draws level stays behind the one it
    // caught.
    std::stable_sort(worst, worst + n, byPoints);
    std::stable_sort(best, best + n, byPoints);
  }
  // The positions after the last round's points are in and sorted.
  for (int i = 0; i < n; ++i) {
    // Sorting moves the entries, so the team is found again by id. A team that is not among the
    // first n entries leaves both results at 0.
    if (worst[i].team == teamId) *outWorst = i;
    if (best[i].team == teamId) *outBest = i;
  }
}

// Copies the rows into plain arrays for the projection. They must already be in ranking order,
// because that order settles ties on points.
void MatchSetupTeam::ProjectStandings(const DbResultSet* standings, int teamId, int gamesLeft, int pointsNow,
                                      int32_t* outWorst, int32_t* outBest) {
  int32_t ids[kMaxGroup];
  int32_t points[kMaxGroup];
  const int n = std::min(standings->GetRowCount(), kMaxGroup);
  for (int i = 0; i < n; ++i) {
    const DbRow row = standings->GetRow(i);
    ids[i] = row.GetInt("team_id");
    points[i] = row.GetInt("_num_points");
  }
  MATCHSETUP_projectStandings(ids, points, n, teamId, gamesLeft, pointsNow, outWorst, outBest);
}

// Fills the match-wide fields first and the two teams last. With noDatabase, the fields read from
// the team and stadium tables keep what the record already held.
void MatchSetup::Build(int home, int away, int stadium, bool cupMatchArg, bool noDatabase) {
  SettingsStore* settings = SettingsStore::Instance();
  TournamentManager* competition = TournamentManager::Current();
  const int mode = GetCompetitionMode();

  state = 1;
  // The competition object is read only when a mode is set.
  international = mode != 0 && competition->typeByte == 5;
  friendly = !CompetitionRunning(mode);
  cupMatch = cupMatchArg;

  if (!noDatabase) {
    DbResultRef homeRows(Db().Select("teams").Where(DbIntEquals("teamid", home)).Run());
    const DbRow homeRow = homeRows->GetRow(0);
    ballType = homeRow.GetInt("balltype");
    adboardId = homeRow.GetInt("adboardid");
    DbResultRef stadiums(Db().Select("stadiums").Where(DbIntEquals("stadiumid", stadium)).Run());
    capacity = stadiums->GetRowCount() == 1 ? stadiums->GetRow(0).GetInt("capacity") : kUnknownCapacity;
    smallStadium = capacity < settings->GetInt("SMALL_STADIUM_MAXCAPACITY");
    // One direction is enough: it is a derby if either team names the other as its opponent.
    derby = DB_getTeamOpponent(away) == home || DB_getTeamOpponent(home) == away;
  }

  final = 0;
  gamesPerTeam = 1;
  legNumber = 1;

  if (CompetitionRunning(mode)) {
    const int32_t v = competition->currentRtsg;
    DbResultRef group(Db().Select("rtsg").Where(DbIntEquals("rtsg", v)).Run());
    const DbRow groupRow = group->GetRow(0);
    gamesPerTeam = groupRow.GetInt("num_games_per_team");
    competitionName = LANG_getLeagueName15(groupRow.GetInt("asset_id"));

    if (!noDatabase) {
      // The earlier fixtures of this competition stage.
      const uint32_t uv = static_cast<uint32_t>(v);
      // These two bounds enclose all ids that share the upper 12 bits of v. For v = 0x01234567, lo
      // is 0x01200000 and hi is 0x01300000, and hi itself is excluded.
      const int32_t lo = static_cast<int32_t>(uv & ~0xFFFFFu);
      const int32_t hi = static_cast<int32_t>((uv & 0xFF000000u) | ((uv & 0xF00000u) + 0x100000u));
      DbQuery q = Db().Select("fixtures");
      // Only games numbered below the current one count, so the match being set up does not count
      // as its own predecessor.
      q.Where(DbAnd(DbAnd(DbIntGreaterEqual("rtsg", lo), DbIntLess("rtsg", hi)),
                    DbIntLess("game_number", competition->GetCurrentGameNumber())));
      DbResultRef fixtures(q.Run());
      // Assumed true until an earlier fixture of the stage with that team turns up in the loop.
      teams[0].firstMatchOfStage = 1;
      teams[1].firstMatchOfStage = 1;
      for (int i = 0; i < fixtures->GetRowCount(); ++i) {
        const DbRow f = fixtures->GetRow(i);
        const int32_t h = f.GetInt("home_id");
        const int32_t a = f.GetInt("away_id");
        if (h == home || a == home) teams[0].firstMatchOfStage = 0;
        if (h == away || a == away) teams[1].firstMatchOfStage = 0;
        // Counts earlier meetings of the same two teams, with either one at home, under exactly
        // the same id. Starting from 1, one earlier meeting makes this leg 2.
        if (((h == home && a == away) || (h == away && a == home)) && f.GetInt("rtsg") == v) ++legNumber;
      }
    }

    const TournamentGame& game = competition->currentGame;
    if (cupMatch) {
      final = game.IsFinal();
      if (final) CAREER_setFlags(0x40000);
      // Only a first choice: decidingMode is tested further down and overwrites it when it is 1 or
      // 2. Stage type 2 gives 1 here, but ends as 4 if decidingMode is 2.
      settings->SetInt("TIEMODE", game.stageType == 2 ? 1 : 0);
    } else {
      settings->SetInt("TIEMODE", 0);
    }
    teams[0].carriedGoals = 0;
    teams[1].carriedGoals = 0;
    // Outside a cup match, a negative value on either side leaves both teams with 0 carried goals.
    if ((game.carriedGoalsHome >= 0 && game.carriedGoalsAway >= 0) || cupMatch) {
      teams[0].carriedGoals = game.carriedGoalsHome;
      teams[1].carriedGoals = game.carriedGoalsAway;
    }
    if (cupMatch) {
      if (game.decidingMode == 1) settings->SetInt("TIEMODE", 0);
      if (game.decidingMode == 2) settings->SetInt("TIEMODE", 4);
    }
  } else if (!presetSetup) {
    settings->SetInt("TIEMODE", 3);
  } else {
    // The preset values replace the friendly and derby flags worked out above. TIEMODE is not
    // written on this path, so the value already in the settings stays in force.
    friendly = presetFriendly;
    flagA = presetFlagA;
    derby = presetDerby;
    // A preset leg means a tie over two games: leg 2 gives legNumber 2, gamesPerTeam 2 and
    // firstOfTwoLegs 0. Zero or less means a single match.
    if (presetLeg > 0) {
      legNumber = presetLeg;
      gamesPerTeam = 2;
      firstOfTwoLegs = presetLeg == 1;
    } else {
      gamesPerTeam = 1;
      legNumber = 1;
      firstOfTwoLegs = 0;
    }
    teams[0].carriedGoals = presetGoalsHome;
    teams[1].carriedGoals = presetGoalsAway;
    if (friendly == 0) competitionName = LanguageDb::Instance()->GetString(2402);
  }

  // Has to come after the competition part, because the team build reads gamesPerTeam back from
  // the global record to work out the games left. Side 1 fills teams[0], side 0 teams[1].
  teams[0].Build(1, home, noDatabase);
  teams[1].Build(0, away, noDatabase);
}

// The order matters: the line-up ids come first, then the slots, then the captain and the extra
// set-piece players, who are looked up in the filled slots. The snapshot is taken last.
void MatchSetupTeam::Build(int side, int teamIdArg, bool noDatabase) {
  const int teamIndex = side == 1 ? 0 : 1;
  const REDUX::Database& db = Db();
  SettingsStore* settings = SettingsStore::Instance();

  ClearStats();
  // Resetting the count is enough to empty the list; the old entries are overwritten as new events
  // arrive.
  events.count = 0;
  teamId = teamIdArg;

  int32_t ids[MATCHSETUP_SLOTS];
  const bool lineupChanged = TEAMSHEET_readLineupForMatch(teamId, ids);

  // Who is out.
  {
    DbQuery q = db.Select("teamplayerlinks");
    q.Join("playerstats").Where(DbIntEquals("teamid", teamId));
    DbResultRef rows(q.Run());
    injuredCount = 0;
    suspendedCount = 0;
    for (int i = 0; i < rows->GetRowCount(); ++i) {
      const DbRow row = rows->GetRow(i);
      // A player who is both injured and banned is counted in both totals.
      if (row.GetInt("injurydaysout") > 0) ++injuredCount;
      if (row.GetInt("_red") > 0) ++suspendedCount;
    }
    DbQuery all = db.Select("teamplayerlinks");
    all.LeftJoin("players", "playerstats", "playerwrite").Where(DbIntEquals("teamid", teamId));
    DbResultRef squad(all.Run());
    int available = 0;
    for (int i = 0; i < squad->GetRowCount(); ++i) {
      const DbRow row = squad->GetRow(i);
      if (row.GetInt("_red") == 0 && row.GetInt("_injury") == 0) ++available;
    }
    // Exactly 16 available players, just enough for the slots, still counts as short.
    shortOfPlayers = available < 17;
  }

  int moraleSum = 0;
  for (int i = 0; i < MATCHSETUP_SLOTS; ++i) {
    MatchSetupPlayer& slot = players[i];
    DbResultRef rows;
    // Id 0 marks an empty place, so no query is made for it.
    if (ids[i] != 0) {
      DbQuery q = db.Select("teamplayerlinks");
      q.LeftJoin("players", "playerstats", "playerwrite", "dna")
          .Where(DbAnd(DbIntEquals("teamid", teamId), DbIntEquals("playerid", ids[i])));
      rows = DbResultRef(q.Run());
    }
    if (rows->GetRowCount() == 0) {
      // Nobody in this place: the slot is emptied, so that the player of an
      // earlier match neither plays nor receives statistics.
      slot = MatchSetupPlayer();
      // The unset mark is neither a playing position nor the bench, so GetEffectivePosition
      // returns 33 for an empty slot.
      slot.position = slot.savedPosition = MATCHSETUP_UNSET;
      slot.currentPosition = slot.savedCurrentPosition = MATCHSETUP_UNSET;
      continue;
    }
    slot.Build(i, rows->GetRow(0), noDatabase);
    moraleSum += slot.morale;
  }

  if (GuiCareerIsActive() && teamId == GuiCareerGetTeamId()) {
    // The sum is always divided by all 16 slots, so empty places pull the average down. At the
    // default limit of 50, a sum of 790 gives 49 and sets the flag, while 800 gives 50 and does
    // not.
    if (moraleSum / MATCHSETUP_SLOTS < settings->GetIntDefault("CAREER/AUDIO_AVERAGE_LOW_MORALE", 50))
      CAREER_setFlags(0x80000);
  }

  DbQuery specialQuery = db.Select("teams");
  specialQuery.Join("specialteamplayers").Where(DbIntEquals("teamid", teamId));
  DbResultRef specialRows(specialQuery.Run());
  const DbRow special = specialRows->GetRow(0);

  if (!noDatabase) {
    assetId = special.GetInt("assetid");
    // The league is looked up by the asset id, so assetId must be read before this query.
    DbResultRef leagues(db.Select("leagueteamlinks").Where(DbIntEquals("teamid", assetId)).Run());
    leagueId = leagues->GetRowCount() > 0 ? leagues->GetRow(0).GetInt("leagueid") : 0;
    name = special.GetString("_teamname15");
    shortName = special.GetString("_teamname5");
    speechCountryId = special.GetInt("speechcountryid");
    // The field is stored the other way round: 0 in the database means the team has its own
    // banner.
    ownBanner = special.GetInt("genericbanner") == 0;
    wetKit = special.GetInt("wetkit") != 0;
    genericKitId = special.GetInt("generickitid");
    ballType = special.GetInt("balltype");
    averageLevelHalf = DB_getTeamAverageOverall(teamId) / 2;
  }

  setPieceTakers[0] = special.GetInt("leftcornerkicktakerid");
  setPieceTakers[1] = special.GetInt("rightcornerkicktakerid");
  setPieceTakers[2] = special.GetInt("kicktakerid");
  setPieceTakers[3] = special.GetInt("penaltytakerid");
  const int32_t captainId = special.GetInt("captain");
  // The stored captain is kept only if he is in one of the 16 slots. Otherwise the team sheet is
  // asked for a player id, and if that fails too, slot 0 takes the captaincy.
  int captainSlot = captainId > 0 ? FindPlayerIndex(captainId) : -1;
  if (captainSlot < 0) {
    const int32_t pick = TEAMSHEET_findAvailableSlot(teamIndex, 32, 0);
    captainSlot = pick > 0 ? FindPlayerIndex(pick) : -1;
  }
  SetCaptainIndex(captainSlot < 0 ? 0 : captainSlot);

  // The extra set-piece players are simply those in slots 4 to 9. An empty slot gives id 0.
  for (int i = 0; i < 6; ++i) extraSetPiecePlayers[i] = players[4 + i].playerId;

  formationId = special.GetInt("formationid");
  // The mode is derived from the formation, not read from the team's row.
  tacticMode = FORMATION_getKind(formationId);
  tacticValue[0] = special.GetInt("withoutball");
  tacticValue[1] = special.GetInt("attack");
  offsideTrap = special.GetInt("offsidetrap");

  // Cleared first, so a friendly or a build without the database does not show the standings of an
  // earlier match.
  for (int32_t& s : standings) s = 0;
  const int mode = GetCompetitionMode();
  if (!noDatabase && CompetitionRunning(mode)) {
    TournamentManager* competition = TournamentManager::Current();
    const uint32_t v = static_cast<uint32_t>(competition->currentRtsg);
    // The upper bound is the start of the next block of 256 ids. For v = 0x01234567 it is
    // 0x01234600, so the query takes the rows from v up to, but not including, that value.
    const int32_t next = static_cast<int32_t>((v & 0xFFFF0000u) | ((((v >> 8) & 0xFFu) + 1u) << 8));
    DbQuery groupQuery = db.Select("team_lookup");
    groupQuery.Where(DbAnd(DbIntGreaterEqual("rtsgt", static_cast<int32_t>(v)), DbIntLess("rtsgt", next)));
    DbResultRef group(groupQuery.Run());
    // The index in the sorted rows becomes the team's position, counted from 0, and the
    // projections below rely on the same order.
    group->SortByField("_ranking");
    const int count = group->GetRowCount();
    standings[STANDING_TEAMS] = count;
    int position = -1;
    for (int i = 0; i < count; ++i)
      if (group->GetRow(i).GetInt("team_id") == teamId) {
        position = i;
        break;
      }
    // If the team is not in the group, only the number of teams is filled in and the other
    // standings stay 0.
    if (position >= 0) {
      standings[STANDING_POINTS] = group->GetRow(position).GetInt("_num_points");
      standings[STANDING_POSITION] = position;
      DbQuery playedQuery = db.Select("fixtures");
      playedQuery.Where(DbAnd(DbIntLess("game_number", competition->GetCurrentGameNumber()),
                              DbOr(DbIntEquals("home_id", teamId), DbIntEquals("away_id", teamId))));
      const int played = playedQuery.Count();
      const int gamesPerTeamNow = MatchSetup::Instance()->gamesPerTeam;
      // The coming match is still among the games left, since only lower game numbers were
      // counted. With 4 teams, 2 games against each opponent and 3 played, (4 - 1) * 2 - 3 = 3
      // remain. The lower limit of 0 covers a team that has played more games than the group asks
      // for.
      const int gamesLeft = std::max(0, (count - 1) * gamesPerTeamNow - played);
      // The three calls differ only in the points from the coming match: 0 for a defeat, 1 for a
      // draw and 3 for a win.
      ProjectStandings(group.Get(), teamId, gamesLeft, 0, &standings[STANDING_WORST_IF_LOST],
                       &standings[STANDING_BEST_IF_LOST]);
      ProjectStandings(group.Get(), teamId, gamesLeft, 1, &standings[STANDING_WORST_IF_DRAWN],
                       &standings[STANDING_BEST_IF_DRAWN]);
      ProjectStandings(group.Get(), teamId, gamesLeft, 3, &standings[STANDING_WORST_IF_WON],
                       &standings[STANDING_BEST_IF_WON]);
    }
  }

  TEAMSHEET_findFirstFitPlayer(teamIndex);
  if (lineupChanged) FORMATION_applyTeamFormation(teamIndex);
  // Must stay last, so that RestoreSnapshot returns to the finished set-up, including any changes
  // the team sheet and formation calls above have made.
  SaveSnapshot();
}

void MatchSetupPlayer::Build(int slotIndex, const DbRow& row, bool noDatabase) {
  // Comes first because it zeroes the red cards, which are filled from the row further down.
  ClearMatchStats();

  playerId = row.GetInt("playerid");
  position = row.GetInt("position");
  preferredPosition = row.GetInt("preferredposition1");
  // Substitutes go on the bench whatever the row says, and a starter listed on the bench or beyond
  // takes his preferred position. Slot 12 listed at 9 becomes 32; slot 4 listed at 32 with
  // preferred position 5 becomes 5.
  if (slotIndex >= MATCHSETUP_STARTERS)
    position = MATCHSETUP_BENCH;
  else if (position >= MATCHSETUP_BENCH)
    position = preferredPosition;
  // Unset, so GetEffectivePosition returns the listed position until a swap or another change sets
  // this one.
  currentPosition = MATCHSETUP_UNSET;
  jerseyNumber = row.GetInt("jerseynumber");

  // Without the database, names and appearance stay as they were. Condition, cards and attributes
  // below are read from the row in both cases.
  if (!noDatabase) {
    assetId = row.GetInt("assetid");
    name = row.GetString("_name");
    fullName = row.GetString("_fullname");
    surname = row.GetString("surname");
    // The dna table is joined loosely, so a player without an entry there gets an empty string.
    dna = row.IsMissing("dna") ? SystemString("") : row.GetString("dna");
    preferredFoot1 = row.GetInt("preferredfoot") == 1;
    starHeadDisabled = row.GetInt("disablestarhead") != 0;
    static const char* const kColors[5] = {"accessorycolor1", "accessorycolor2", "accessorycolor3",
                                           "accessorycolor4", "accessorycolor5"};
    static const char* const kIds[5] = {"accessoryid1", "accessoryid2", "accessoryid3", "accessoryid4",
                                        "accessoryid5"};
    for (int i = 0; i < 5; ++i) {
      accessoryColor[i] = row.GetInt(kColors[i]);
      accessoryId[i] = row.GetInt(kIds[i]);
    }
    specificFaceId = row.GetInt("specificfaceid");
    legTypeId = row.GetInt("legtypeid");
    shoeColor = row.GetInt("shoecolor");
    sleeveLength = row.GetInt("sleevelength");
    weight = row.GetInt("weight");
    height = row.GetInt("height");
    age = row.GetInt("_age");
    faceTypeId = row.GetInt("facetypeid");
    hairTypeId = row.GetInt("hairtypeid");
    hairColorId = row.GetInt("haircolorid");
    facialHairStyleId = row.GetInt("facialhairstyleid");
    hasSpecificFace = specificFaceId != 0;
  }

  injured = row.IsMissing("injurydaysout") ? 0 : row.GetInt("injurydaysout") > 0;
  suspended = row.GetInt("_red") > 0;
  morale = row.GetInt("_morale");
  fatigue = row.GetInt("_fatigue");

  for (int i = 0; i < MATCHSETUP_ATTRIBUTES; ++i) {
    const char* field = MATCHSETUP_attributeField(i);
    // Attributes without a database field get a fixed 75.
    attributes[i] = static_cast<uint8_t>(MATCHSETUP_clampAttribute(field ? row.GetInt(field) : 75));
  }

  yellowCards = 0;
  // A ban from earlier matches enters as red cards, so HasRedCard is already true before kick-off.
  // The saved copy below lets RestoreSnapshot bring the ban back.
  redCards = row.GetInt("_red");
  savedMorale = morale;
  savedFatigue = fatigue;
  savedRedCards = redCards;
  savedInjured = injured;
  savedCurrentPosition = currentPosition;
  savedPosition = position;
}

// The place in the table is the attribute's index in the player's byte array, so entries must not
// be moved: overall has to stay at 0 and form at 21, as in MatchAttribute. Null marks an index
// without a field, and an index outside the table gives null too.
const char* MATCHSETUP_attributeField(int i) {
  static const char* const kFields[MATCHSETUP_ATTRIBUTES] = {
      "_*overall",       "_VAT*acceleration",
      "_VAT*aggression", nullptr,
      "_VAT*balance",    "_VAT*ballcontrol",
      "_VAT*crossing",   "_VAT*dribbling",
      "_VAT*heading",    "_VAT*longballs",
      "_VAT*marking",    "_VAT*pace",
      "_VAT*passing",    "_VAT*reflexes",
      "_VAT*rushing",    "_VAT*shotaccuracy",
      "_VAT*shotpower",  "_VAT*stamina",
      "_VAT*strength",   "_VAT*tackling",
      nullptr,           "_form",
      nullptr,           nullptr,
      nullptr,           nullptr,
      nullptr,           nullptr,
      nullptr,           "_VAT*injuryprone",
      nullptr,           "_VAT*playercomposure",
      "_VAT*handling",
  };
  return (i >= 0 && i < MATCHSETUP_ATTRIBUTES) ? kFields[i] : nullptr;
}
