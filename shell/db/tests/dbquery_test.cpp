// Queries: the planner's key ranges (seen through plan dumps), predicates,
// joins, limits, counts, row restrictions and field access.
#include <gtest/gtest.h>

#include "shell/db/tests/dbquerytestutil.h"

namespace {

using V = std::vector<int32_t>;

// players keyed (teamid, id); the ids do not rise across teams (team 3 has
// id 5), so key 1 is sorted only within one team.
std::vector<dbbuild::Table> League() {
  dbbuild::Table players{"players",
                         {IntCol("teamid"), IntCol("id"), FloatCol("rating"), TextCol("name"),
                          PackedCol("pace", 0, 99), PackedCol("position", 0, 31)},
                         {}};
  struct P {
    int team, id;
    float rating;
    const char* name;
    int pace, position;
  };
  for (const P& p : {P{1, 10, 1.0625f, "Ada", 50, 1}, P{1, 11, 2.0f, "Bo", 60, 2},
                     P{2, 20, -0.5f, "Cy", 70, 3}, P{2, 21, 7.25f, "Di", 50, 4}, P{2, 22, 0, "Ed", 80, 5},
                     P{3, 5, 0, "Fa", 50, 6}, P{5, 50, 0, "Gu", 90, 7}, P{5, 51, 0, "Ha", 50, 8}})
    players.rows.push_back({I(p.team), I(p.id), F(p.rating), S(p.name), I(p.pace), I(p.position)});
  dbbuild::Table teams{"teams", {IntCol("teamid"), TextCol("teamname"), PackedCol("level", 1, 5)}, {}};
  teams.rows = {{I(1), S("Reds"), I(1)}, {I(2), S("Blues"), I(2)}, {I(3), S("Greens"), I(5)}};
  dbbuild::Table stats{"stats", {IntCol("id"), PackedCol("goals", 0, 50), PackedCol("season", 1, 2)}, {}};
  // Two seasons for id 20: its link is not unique.
  stats.rows = {{I(10), I(3), I(1)}, {I(20), I(7), I(1)}, {I(20), I(8), I(2)}, {I(5), I(1), I(1)}};
  dbbuild::Table goals{"goals", {IntCol("id"), PackedCol("count", 0, 50)}, {}};
  goals.rows = {{I(10), I(4)}, {I(5), I(2)}, {I(50), I(9)}};
  dbbuild::Table stadiums{"stadiums", {IntCol("id"), PackedCol("capacity", 0, 100000), IntCol("minus")}, {}};
  stadiums.rows = {{I(4), I(25000), I(-7)}, {I(9), I(60000), I(-7)}};
  return {players, teams, stats, goals, stadiums};
}

struct PlanCase {
  const char* what;
  std::shared_ptr<DbPredicate> predicate;
  V ids;
  const char* plan;  // the image pass
};

template <class T, class... A>
std::shared_ptr<DbPredicate> P(A&&... a) {
  return std::make_shared<T>(std::forward<A>(a)...);
}

TEST(DbQuery, PlannerServesKeyTestsByRangesAndChecksTheRest) {
  QueryDb q(League());
  const PlanCase cases[] = {
      {"equality on key 0",
       P<DbIntEquals>("teamid", 2),
       {20, 21, 22},
       "ranges [2,5); level 0; rows checked: none"},
      {"non-key equality",
       P<DbIntEquals>("pace", 50),
       {10, 21, 5, 51},
       "ranges [0,8); level -1; rows checked: pace == 50"},
      {"keys 0 and 1",
       P<DbAnd>(DbIntEquals("teamid", 2), DbIntEquals("id", 21)),
       {21},
       "ranges [3,4); level 1; rows checked: none"},
      {"keys 1 and 0",
       P<DbAnd>(DbIntEquals("id", 21), DbIntEquals("teamid", 2)),
       {21},
       "ranges [3,4); level 1; rows checked: none"},
      {"key 1 alone", P<DbIntEquals>("id", 21), {21}, "ranges [0,8); level -1; rows checked: id == 21"},
      {"or of two key-0 values",
       P<DbOr>(DbIntEquals("teamid", 1), DbIntEquals("teamid", 5)),
       {10, 11, 50, 51},
       "ranges [0,2) [6,8); level 0; rows checked: none"},
      {"not equal on key 0",
       P<DbIntNotEquals>("teamid", 2),
       {10, 11, 5, 50, 51},
       "ranges [0,2) [5,8); level 0; rows checked: none"},
      {"greater", P<DbIntGreater>("teamid", 2), {5, 50, 51}, "ranges [5,8); level 0; rows checked: none"},
      {"greater or equal",
       P<DbIntGreaterEqual>("teamid", 3),
       {5, 50, 51},
       "ranges [5,8); level 0; rows checked: none"},
      {"less", P<DbIntLess>("teamid", 2), {10, 11}, "ranges [0,2); level 0; rows checked: none"},
      {"less or equal",
       P<DbIntLessEqual>("teamid", 2),
       {10, 11, 20, 21, 22},
       "ranges [0,5); level 0; rows checked: none"},
      {"no such key value", P<DbIntEquals>("teamid", 4), {}, "ranges [6,6); level 0; rows checked: none"},
      {"key range inside an equal run",
       P<DbAnd>(DbIntEquals("teamid", 2), DbIntGreater("id", 20)),
       {21, 22},
       "ranges [3,5); level 1; rows checked: none"},
      // A range test on key 0 leaves key 1 unsorted within the range: key 1
      // is checked per row (team 3's id 5 sits among larger ids).
      {"key 1 after a range on key 0",
       P<DbAnd>(DbIntGreaterEqual("teamid", 2), DbIntEquals("id", 5)),
       {5},
       "ranges [2,8); level 0; rows checked: (served AND id == 5)"},
      // An OR with a side the ranges cannot serve checks every row of the
      // union of both sides.
      {"or with a non-key side",
       P<DbOr>(DbIntEquals("teamid", 1), DbIntEquals("pace", 90)),
       {10, 11, 50},
       "ranges [0,8); level 0; rows checked: (teamid == 1 OR pace == 90)"},
      {"or of partly served sides",
       P<DbOr>(DbAnd(DbIntEquals("teamid", 1), DbIntEquals("pace", 60)),
               DbAnd(DbIntEquals("teamid", 5), DbIntEquals("pace", 50))),
       {11, 51},
       "ranges [0,2) [6,8); level 0; rows checked: ((teamid == 1 AND pace == 60) OR (teamid == 5 AND pace == "
       "50))"},
      {"string equality",
       P<DbStringEquals>("name", "Di"),
       {21},
       "ranges [0,8); level -1; rows checked: name == \"Di\""},
  };
  for (const PlanCase& c : cases) {
    PlanCapture capture;
    DbQuery query = q.db().Select("players");
    query.Where(*c.predicate);
    EXPECT_EQ(q.Column(query, "id"), c.ids) << c.what;
    ASSERT_EQ(PlanCapture::Lines().size(), 2u) << c.what;
    EXPECT_EQ(PlanCapture::Lines()[0], std::string("pass 0 image players: ") + c.plan) << c.what;
    // No overlay: nothing to plan in the second pass.
    EXPECT_EQ(PlanCapture::Lines()[1].rfind("pass 1 overlay players: ranges no records; level -1;", 0), 0u)
        << c.what;
    EXPECT_EQ(query.Count(), static_cast<int>(c.ids.size())) << c.what;
  }
}

TEST(DbQuery, OverlayPassIsPlannedLikeTheImage) {
  QueryDb q(League());
  DbTableRef overlay = q.Overlay("players", false);  // a full copy: every record in the overlay
  PlanCapture capture;
  DbQuery query = q.db().Select("players");
  query.Where(DbAnd(DbIntEquals("teamid", 2), DbIntLess("pace", 75)));
  EXPECT_EQ(q.Column(query, "id"), (V{20, 21}));
  ASSERT_EQ(PlanCapture::Lines().size(), 2u);
  EXPECT_EQ(PlanCapture::Lines()[0],
            "pass 0 image players: ranges [2,5); level 0; rows checked: (served AND pace < 75)");
  EXPECT_EQ(PlanCapture::Lines()[1],
            "pass 1 overlay players: ranges [2,5); level 0; rows checked: (served AND pace < 75)");
}

TEST(DbQuery, LimitIsSharedByImageAndOverlayPasses) {
  QueryDb q(League());
  DbTableRef overlay = q.Overlay("players");
  ASSERT_TRUE(q.db().Insert(DbValueList("teamid", 1)).Into("players").Values(DbSetInt("id", 12)));
  DbQuery query = q.db().Select("players");
  query.Where(DbIntEquals("teamid", 1));
  EXPECT_EQ(q.Column(query, "id"), (V{10, 11, 12}));
  query.Limit(1);
  EXPECT_EQ(q.Column(query, "id"), (V{10}));
  EXPECT_EQ(query.Count(), 1);
  query.Limit(0);
  EXPECT_EQ(query.Count(), 0);
  DbQuery all = q.db().Select("players");
  EXPECT_EQ(all.Count(), 9);
  all.Limit(4);
  EXPECT_EQ(all.Count(), 4);
  EXPECT_EQ(all.GetAttributeCount(), 6);
}

TEST(DbQuery, JoinsLinkByTheJoinedTablesKeys) {
  QueryDb q(League());
  // Inner join: team 5 has no "teams" record, so its players go.
  DbQuery query = q.db().Select("players");
  query.Join("teams");
  DbResultRef rows(query.Run());
  ASSERT_EQ(rows->GetRowCount(), 6);
  EXPECT_EQ(rows->TablesPerRow(), 2);
  EXPECT_EQ(std::string(rows->GetRow(5).GetText("teamname").c_str()), "Greens");
  EXPECT_EQ(rows->GetRow(5).GetInt("level"), 5);

  // Left joins keep every row; a missing or ambiguous link reads as missing.
  query.Join(nullptr).LeftJoin("stats", "goals");
  DbResultRef left(query.Run());
  ASSERT_EQ(left->GetRowCount(), 8);
  struct Expect {
    int id;
    bool statsMissing, goalsMissing;
    int goals, count;
  };
  const Expect expect[] = {{10, false, false, 3, 4}, {11, true, true, 0, 0}, {20, true, true, 0, 0},
                           {21, true, true, 0, 0},   {22, true, true, 0, 0}, {5, false, false, 1, 2},
                           {50, true, false, 0, 9},  {51, true, true, 0, 0}};
  for (int i = 0; i < 8; ++i) {
    DbRow row = left->GetRow(i);
    EXPECT_EQ(row.GetInt("id"), expect[i].id);
    EXPECT_EQ(row.IsMissing("goals"), expect[i].statsMissing) << expect[i].id;
    EXPECT_EQ(row.IsMissing("count"), expect[i].goalsMissing) << expect[i].id;
    EXPECT_EQ(row.GetInt("goals"), expect[i].goals) << expect[i].id;
    EXPECT_EQ(row.GetInt("count"), expect[i].count) << expect[i].id;
    EXPECT_EQ(row.GetRaw("goals") == DB_NOHANDLE, expect[i].statsMissing);
  }
  // "id" comes from the first table that has it: the main table.
  EXPECT_FALSE(left->GetRow(1).IsMissing("id"));
  EXPECT_TRUE(left->GetRow(1).IsMissing("nosuchcolumn"));

  // A predicate may test joined columns.
  DbQuery joined = q.db().Select("players");
  joined.Join("teams").Where(DbIntGreaterEqual("level", 2));
  EXPECT_EQ(q.Column(joined, "id"), (V{20, 21, 22, 5}));
}

// Join names of every length keep their places: short and long names, a
// list longer than the query keeps on its stack, and a join list replaced
// while the left-join list stays.
TEST(DbQuery, JoinListsKeepEachNameInItsPlace) {
  QueryDb q(League());
  const std::string longUnknown(300, 'x');
  const std::string unknown = "no_such_table_of_that_name";
  DbQuery query = q.db().Select("players");
  query.Join("teams", "stadiums").Join("teams");
  query.LeftJoin("stats", longUnknown.c_str(), "goals", unknown.c_str(), "", "stadiums");
  DbResultRef rows(query.Run());
  const char* names[] = {"players", "teams", "stats", nullptr, "goals", nullptr, nullptr, "stadiums"};
  ASSERT_EQ(rows->TablesPerRow(), 8);
  for (int t = 0; t < 8; ++t)
    EXPECT_EQ(rows->TableHeader(t), names[t] ? q.db().GetTableHeader(names[t]) : DB_NOHANDLE) << t;
  ASSERT_EQ(rows->GetRowCount(), 6);
  EXPECT_EQ(rows->GetRow(0).GetInt("count"), 4);
  EXPECT_EQ(std::string(rows->GetRow(5).GetText("teamname").c_str()), "Greens");
}

TEST(DbQuery, MissingRowsAndRecordsReadAsZeroOrEmpty) {
  QueryDb q(League());
  DbQuery query = q.db().Select("players");
  query.Where(DbIntEquals("teamid", 99));
  DbResultRef rows(query.Run());
  ASSERT_EQ(rows->GetRowCount(), 0);
  for (int i : {0, -1, 5}) {
    DbRow row = rows->GetRow(i);
    EXPECT_EQ(row.GetInt("id"), 0);
    EXPECT_EQ(row.GetFloat("rating"), 0.0f);
    EXPECT_TRUE(row.GetText("name").Empty());
    EXPECT_EQ(row.GetRaw("name"), DB_NOHANDLE);
    EXPECT_TRUE(row.IsMissing("id"));
  }
  // An unknown table or an engine-less query gives empty results.
  DbQuery unknown = q.db().Select("nosuchtable");
  EXPECT_EQ(unknown.Count(), 0);
  DbResultRef none(unknown.Run());
  EXPECT_EQ(none->GetRowCount(), 0);
  EXPECT_EQ(none->GetRow(0).GetInt("id"), 0);
  DbQuery empty;
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_FALSE(empty.Update(DbSetInt("id", 1)));
}

TEST(DbQuery, FieldsAsNumbersAndTexts) {
  QueryDb q(League());
  DbQuery query = q.db().Select("players");
  DbResultRef rows(query.Run());
  DbRow ada = rows->GetRow(0), cy = rows->GetRow(2);
  EXPECT_EQ(ada.GetFloat("rating"), 1.0625f);
  EXPECT_EQ(std::string(ada.GetText("rating").c_str()), "1.0625");
  EXPECT_EQ(std::string(rows->GetRow(1).GetText("rating").c_str()), "2.0");
  EXPECT_EQ(std::string(cy.GetText("rating").c_str()), "-0.5");
  // Inexact floats give their exact nine digits, as the string type writes them.
  const std::pair<float, const char*> inexact[] = {{0.3f, "0.300000011"}, {1.1f, "1.100000023"},
                                                   {0.1f, "0.100000001"}, {123.456f, "123.456001281"},
                                                   {-2.675f, "-2.674999952"}, {1e-7f, "0.0000001"}};
  for (const auto& [value, text] : inexact) EXPECT_EQ(std::string(DbText::FromFloat(value).c_str()), text) << value;
  EXPECT_EQ(std::string(ada.GetText("pace").c_str()), "50");
  EXPECT_EQ(std::string(ada.GetText("name").c_str()), "Ada");
  EXPECT_EQ(std::string(ada.GetText("teamid").c_str()), "1");

  DbQuery stadium = q.db().Select("stadiums");
  DbResultRef s(stadium.Run());
  EXPECT_EQ(std::string(s->GetRow(0).GetText("minus").c_str()), "-7");
  EXPECT_EQ(s->GetRow(0).GetRaw("minus"), static_cast<uint32_t>(-7));
}

TEST(DbQuery, ComputedFieldsGoToTheHook) {
  QueryDb q(League());
  DbQuery query = q.db().Select("players");
  DbResultRef rows(query.Run());
  DbRow row = rows->GetRow(0);
  EXPECT_EQ(row.GetInt("_overall"), 0);
  EXPECT_TRUE(row.GetText("_name").Empty());
  DbComputedField::SetHooks(
      [](const char* name, const DbRow& r) { return r.GetInt("pace") + (name[1] == 'o') * 1000; },
      [](const char* name, const DbRow& r) {
        return DbText((std::string(name) + ":" + r.GetText("name").c_str()).c_str());
      });
  EXPECT_EQ(row.GetInt("_overall"), 1050);
  EXPECT_EQ(std::string(row.GetText("_name").c_str()), "_name:Ada");
  EXPECT_EQ(row.GetFloat("_overall"), 0.0f);
  EXPECT_EQ(row.GetRaw("_overall"), DB_NOHANDLE);
  DbQuery where = q.db().Select("players");
  where.Where(DbIntEquals("_overall", 1090));
  EXPECT_EQ(q.Column(where, "id"), (V{50}));
  DbComputedField::SetHooks(nullptr, nullptr);
}

TEST(DbQuery, WhereRowRestrictsToTheRowsRecords) {
  QueryDb q(League());
  DbQuery joined = q.db().Select("players");
  joined.Join("teams");
  DbResultRef rows(joined.Run());
  DbRow di = rows->GetRow(3);
  ASSERT_EQ(di.GetInt("id"), 21);

  DbQuery same = q.db().Select("players");
  same.WhereRow(di);
  EXPECT_EQ(q.Column(same, "id"), (V{21}));
  same.Where(DbIntEquals("pace", 51));
  EXPECT_EQ(same.Count(), 0);
  same.Where(DbIntEquals("pace", 50));
  EXPECT_EQ(same.Count(), 1);

  // A query on the joined table takes that table's record of the row.
  DbQuery team = q.db().Select("teams");
  team.WhereRow(di);
  DbResultRef t(team.Run());
  ASSERT_EQ(t->GetRowCount(), 1);
  EXPECT_EQ(t->TablesPerRow(), 1);
  EXPECT_EQ(std::string(t->GetRow(0).GetText("teamname").c_str()), "Blues");
  // A table the row lacks gives nothing.
  DbQuery stats = q.db().Select("stats");
  stats.WhereRow(di);
  EXPECT_EQ(stats.Count(), 0);
}

// Each predicate replaces the one before, whether its copy lives inside the
// query (one column test, also with a name too long for the text's own
// room) or in a block of its own (a compound one).
TEST(DbQuery, APredicateGivenAgainReplacesTheOneBefore) {
  QueryDb q(League());
  DbQuery query = q.db().Select("players");
  query.Where(DbIntEquals("teamid", 5));
  EXPECT_EQ(query.Count(), 2);
  query.Where(DbAnd(DbIntEquals("teamid", 1), DbIntEquals("id", 10)));
  EXPECT_EQ(q.Column(query, "id"), (V{10}));
  query.Where(DbIntNotEquals("a_column_no_table_has", 0));
  EXPECT_EQ(query.Count(), 0);
  query.Where(DbIntEquals("teamid", 5));
  EXPECT_EQ(query.Count(), 2);
  DbQuery shared = query;
  shared.Where(DbIntNotEquals("teamid", 5));
  EXPECT_EQ(query.Count(), q.db().Select("players").Count() - 2);
}

TEST(DbQuery, QueryHandlesShareTheirState) {
  QueryDb q(League());
  DbQuery a = q.db().Select("players");
  DbQuery b = a;
  b.Where(DbIntEquals("teamid", 5));
  EXPECT_EQ(a.Count(), 2);  // one state behind both handles
  DbQuery c;
  c = b;
  c.Where(DbIntEquals("teamid", 1)).Limit(1);
  EXPECT_EQ(q.Column(a, "id"), (V{10}));
}

// A remembered table answers only to its own whole name: names of the same
// length, and names one longer or shorter, are other tables or none.
TEST(DbQuery, TablesAreRememberedByTheirWholeName) {
  QueryDb q(League());
  const struct {
    const char* name;
    int rows;
    const char* key;
    int32_t value;
    int found;  // rows of the lookup by key
  } cases[] = {{"players", 8, "teamid", 2, 3}, {"player", 0, "teamid", 2, 0}, {"playerz", 0, "teamid", 2, 0},
               {"playerss", 0, "teamid", 2, 0}, {"stats", 4, "id", 20, 2},     {"goals", 3, "id", 10, 1},
               {"goalz", 0, "id", 10, 0},       {"teams", 3, "teamid", 1, 1},  {"stadiums", 2, "id", 9, 1},
               {"", 0, "id", 9, 0}};
  for (int round = 0; round < 2; ++round)
    for (const auto& c : cases) {
      EXPECT_EQ(q.db().Select(c.name).Count(), c.rows) << c.name << " round " << round;
      DbQuery lookup = q.db().Select(c.name);
      lookup.Where(DbIntEquals(c.key, c.value));
      DbResultRef rows(lookup.Run());
      EXPECT_EQ(rows->GetRowCount(), c.found) << c.name << " round " << round;
    }
}

TEST(DbFile, GetFieldByIdReadsTheFirstRowOrMinusOne) {
  QueryDb q(League());
  DbFile file;
  EXPECT_EQ(file.GetFieldById("stadiums", "capacity", 9), -1);  // closed
  file.SetDatabase(q.db());
  EXPECT_EQ(file.GetFieldById("stadiums", "capacity", 9), 60000);
  EXPECT_EQ(file.GetFieldById("stadiums", "capacity", 4), 25000);
  EXPECT_EQ(file.GetFieldById("stadiums", "capacity", 5), -1);
  EXPECT_EQ(file.GetFieldById("stadiums", "nosuchfield", 4), 0);
}

TEST(DbQuery, PagedImagesGiveTheSameRows) {
  QueryDb whole(League());
  QueryDb paged(League(), 64, 256);
  DbAnd predicate(DbIntGreaterEqual("teamid", 2), DbOr(DbIntEquals("pace", 50), DbIntEquals("pace", 80)));
  DbQuery a = whole.db().Select("players");
  a.LeftJoin("teams", "goals").Where(predicate);
  DbQuery b = paged.db().Select("players");
  b.LeftJoin("teams", "goals").Where(predicate);
  EXPECT_EQ(whole.Column(a, "id"), (V{21, 22, 5, 51}));
  EXPECT_EQ(paged.Column(b, "id"), whole.Column(a, "id"));
  EXPECT_EQ(paged.Column(b, "count"), whole.Column(a, "count"));
  EXPECT_EQ(paged.Column(b, "level"), whole.Column(a, "level"));
}

}  // namespace

namespace {

// A table large enough for first-key samples: groups in runs of 1 to 40
// records (some negative, with gaps between them), ids rising within each
// group, a packed column. Each query's ids must be those a scan of the rows
// in key order selects, read whole or in pages.
struct BigRow {
  int32_t group, id, pace;
};

std::vector<BigRow> BigRows() {
  std::vector<BigRow> rows;
  uint32_t x = 7;
  auto next = [&x](uint32_t n) {
    x = x * 214013u + 2531011u;
    return static_cast<int32_t>((x >> 16) % n);
  };
  int32_t group = -300;
  while (rows.size() < 5000) {
    const int run = 1 + next(40);
    for (int i = 0; i < run; ++i) rows.push_back({group, i * 3 + next(3), next(100)});
    group += 1 + next(4);
  }
  return rows;
}

TEST(DbQuery, LargeTablesAgreeWithAScanAtEveryTest) {
  const std::vector<BigRow> rows = BigRows();
  dbbuild::Table table{"big", {IntCol("group"), IntCol("id"), PackedCol("pace", 0, 99)}, {}};
  for (const BigRow& r : rows) table.rows.push_back({I(r.group), I(r.id), I(r.pace)});
  QueryDb whole({table});
  QueryDb paged({table}, 256, 4096);
  const int32_t first = rows.front().group, last = rows.back().group, middle = rows[2500].group;
  const DbTest tests[] = {DB_TEST_EQUAL,         DB_TEST_NOT_EQUAL, DB_TEST_GREATER,
                          DB_TEST_GREATER_EQUAL, DB_TEST_LESS,      DB_TEST_LESS_EQUAL};
  struct Query {
    const char* column;
    int32_t value;
    int32_t group;  // with a column other than "group": only rows of this group (INT32_MIN: all)
  };
  std::vector<Query> queries;
  for (int32_t v :
       {first - 1, first, first + 1, middle, middle + 1, last - 1, last, last + 1, INT32_MIN, INT32_MAX})
    queries.push_back({"group", v, INT32_MIN});
  for (int32_t v : {-1, 0, 6, 50, 117}) queries.push_back({"id", v, middle});
  for (int32_t v : {-1, 0, 50, 99, 100}) {
    queries.push_back({"pace", v, INT32_MIN});
    queries.push_back({"pace", v, middle});
  }
  for (const Query& q : queries) {
    for (DbTest test : tests) {
      std::vector<int32_t> expected;
      for (const BigRow& r : rows) {
        const int32_t field = q.column[0] == 'g' ? r.group : q.column[0] == 'i' ? r.id : r.pace;
        if ((q.group == INT32_MIN || r.group == q.group) && DB_testInt(field, test, q.value))
          expected.push_back(r.id * 100000 + r.group);
      }
      for (QueryDb* db : {&whole, &paged}) {
        DbQuery query = db->db().Select("big");
        const DbIntCompare compare(q.column, q.value, test);
        if (q.group == INT32_MIN) {
          query.Where(compare);
        } else {
          query.Where(DbAnd(DbIntEquals("group", q.group), compare));
        }
        DbResultRef result(query.Run());
        std::vector<int32_t> got;
        for (int i = 0; i < result->GetRowCount(); ++i)
          got.push_back(result->GetRow(i).GetInt("id") * 100000 + result->GetRow(i).GetInt("group"));
        ASSERT_EQ(got, expected) << q.column << " test " << test << " value " << q.value << " group "
                                 << q.group << (db == &paged ? " paged" : " whole");
        EXPECT_EQ(query.Count(), static_cast<int>(expected.size()));
      }
    }
  }
  // The answers above came from the first-key index where the store holds
  // the whole image, and from the searches where it pages.
  for (QueryDb* db : {&whole, &paged}) {
    const DbHandle block = db->db().GetBlock("big");
    EXPECT_EQ(db->db().MakeCurrent()->FirstKeySearch(block).index != nullptr, db == &whole);
  }
}

// A damaged image whose first keys are out of order gets no index: its
// lookups keep the searches, which answer the same whole and paged.
TEST(DbQuery, FirstKeysOutOfOrderAnswerTheSameWholeAndPaged) {
  const std::vector<BigRow> rows = BigRows();
  dbbuild::Table table{"big", {IntCol("group"), IntCol("id"), PackedCol("pace", 0, 99)}, {}};
  for (const BigRow& r : rows) table.rows.push_back({I(r.group), I(r.id), I(r.pace)});
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(dbbuild::WriteImage({table}, &image, &error)) << error;
  int recordSize;
  DbHandle block;
  {
    TestDb t(image);
    block = t.db().GetBlock("big");
    recordSize = DbTableHeader{t.db().GetTableHeader("big")}.GetRecordSize();
  }
  ASSERT_NE(block, DB_NOHANDLE);
  // Two first keys far apart trade places.
  const size_t a = block + 8 + 100 * static_cast<size_t>(recordSize), b = block + 8 + 4000 * static_cast<size_t>(recordSize);
  for (int i = 0; i < 4; ++i) std::swap(image[a + i], image[b + i]);
  TestDb whole(image), paged(image, 256, 4096);
  for (int32_t group : {rows[100].group, rows[4000].group, rows[0].group, rows[2500].group, rows.back().group,
                        rows[100].group - 1, rows[4000].group + 1, rows[3999].group}) {
    for (int round = 0; round < DbPageStore::kIndexAfter; ++round) {
      std::vector<int32_t> got[2];
      for (int m = 0; m < 2; ++m) {
        TestDb& t = m == 0 ? whole : paged;
        DbQuery query = t.db().Select("big");
        query.Where(DbIntEquals("group", group));
        DbResultRef result(query.Run());
        for (int i = 0; i < result->GetRowCount(); ++i) got[m].push_back(result->GetRow(i).GetInt("id"));
      }
      ASSERT_EQ(got[0], got[1]) << "group " << group;
    }
  }
  EXPECT_EQ(whole.db().MakeCurrent()->FirstKeySearch(block).index, nullptr);
}

}  // namespace

namespace {

// A lookup by the first key skips the planner, which a traced run takes:
// both must give the same records, with and without an overlay that hides
// image records and adds its own, whole or paged, under every limit.
TEST(DbQuery, LookupByTheFirstKeyGivesThePlannersRows) {
  const std::vector<dbbuild::Table> tables = League();
  QueryDb whole(tables);
  QueryDb paged(tables, 256, 4096);
  QueryDb changed(tables);
  DbTableRef overlay = changed.Overlay("players");
  DbQuery hide = changed.db().Select("players");
  hide.Where(DbAnd(DbIntEquals("teamid", 2), DbIntEquals("id", 21)));
  hide.Delete();
  for (int32_t id : {23, 19})
    ASSERT_TRUE(changed.db().Insert(DbValueList("teamid", 2)).Into("players").Values(DbSetInt("id", id)));
  ASSERT_TRUE(changed.db().Insert(DbValueList("teamid", 4)).Into("players").Values(DbSetInt("id", 40)));

  auto rows = [](QueryDb& q, int32_t team, int limit) {
    DbQuery query = q.db().Select("players");
    query.Where(DbIntEquals("teamid", team)).Limit(limit);
    V got = q.Column(query, "id");
    got.push_back(query.Count());
    return got;
  };
  for (QueryDb* q : {&whole, &paged, &changed}) {
    for (int32_t team : {INT32_MIN, 0, 1, 2, 3, 4, 5, 6, INT32_MAX}) {
      for (int limit : {-1, 0, 1, 2}) {
        const V fast = rows(*q, team, limit);
        PlanCapture capture;
        const V planned = rows(*q, team, limit);
        EXPECT_EQ(fast, planned) << "team " << team << " limit " << limit;
      }
    }
  }
  EXPECT_EQ(rows(changed, 2, -1), (V{20, 22, 19, 23, 4}));  // the overlay keeps key order
  EXPECT_EQ(rows(changed, 4, -1), (V{40, 1}));
}

}  // namespace
