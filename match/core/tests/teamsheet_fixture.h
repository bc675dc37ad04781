// The team-sheet fixture: the database of tools/data/teamsheetdb (team 10,
// eighteen players: an injured starter, a substitute sent off last match,
// two number 99s, a captain and takers outside the eleven) with the
// shipped formation names, written by the image writer and put in place of
// the main database; the shipped formation index; and two started teams
// whose set-up slots carry natural positions.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "match/core/formation.h"
#include "match/core/teamsheet.h"
#include "match/core/teamtactics.h"
#include "match/core/tests/formation_fixture.h"
#include "match/core/tests/team_setup.h"
#include "shell/db/database.h"
#include "shell/db/dbcomputed.h"
#include "shell/db/dbmemoryreader.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbtable.h"
#include "shell/db/dbupdate.h"
#include "shell/matchsetup.h"
#include "shell/matchsetup_db.h"
#include "tools/dbbuild/dbsource.h"
#include "tools/dbbuild/dbwriter.h"

namespace teamsheettest {

constexpr int32_t kTeam = 10;

// The fixture's database, open while it lives.
class FixtureDb {
 public:
  FixtureDb() {
    const char* dir = std::getenv("KIVO_SOURCE_DIR");
    const std::string root = std::string(dir ? dir : ".");
    std::vector<dbbuild::Table> tables;
    std::string error;
    EXPECT_TRUE(dbbuild::LoadSources({root + "/tools/data/teamsheetdb"}, &tables, &error)) << error;
    tables.push_back(Names());
    EXPECT_TRUE(dbbuild::WriteImage(tables, &image_, &error)) << error;
    reader_ = std::make_unique<DbMemoryReader>(image_.data(), image_.size());
    buffer_.assign(image_.size(), 0);
    const int size = static_cast<int>(image_.size());
    db_.Create(reader_.get(), DbMallocAllocator::Instance(), buffer_.data(), size, size);
    for (const char* t : {"teamplayerlinks", "specialteamplayers", "playerstats"}) {
      DbTableRef overlay = db_.CreateOverlay(t, 0, 64, 256, true);
      EXPECT_TRUE(overlay) << t;
      if (overlay) db_.InstallOverlay(overlay.Get());
      overlays_.push_back(overlay);
    }
    MATCHSETUP_overrideDatabase(&db_);
    DBCOMPUTED_install();
  }
  ~FixtureDb() {
    MATCHSETUP_overrideDatabase(nullptr);
    DbComputedField::SetHooks(nullptr, nullptr);
  }
  const REDUX::Database& db() const { return db_; }

  // The link column of a player of team 10.
  int32_t Link(int32_t playerId, const char* column) const {
    DbResultRef rows(db_.Select("teamplayerlinks")
                         .Where(DbAnd(DbIntEquals("teamid", kTeam), DbIntEquals("playerid", playerId)))
                         .Run());
    return rows->GetRow(0).GetInt(column);
  }
  int32_t Special(const char* column) const {
    DbResultRef rows(db_.Select("specialteamplayers").Where(DbIntEquals("teamid", kTeam)).Run());
    return rows->GetRow(0).GetInt(column);
  }

 private:
  // "teamformationnames" from the shipped names list.
  static dbbuild::Table Names() {
    dbbuild::Table t{"teamformationnames",
                     {dbbuild::Column{"formationid", dbbuild::kInt}, dbbuild::Column{"formationname", dbbuild::kString}},
                     {}};
    for (const auto& [id, name] : formtest::ShippedNames())
      t.rows.push_back({dbbuild::Value{id, 0, ""}, dbbuild::Value{0, 0, name}});
    return t;
  }

  std::vector<uint8_t> image_;
  std::unique_ptr<DbMemoryReader> reader_;
  std::vector<uint8_t> buffer_;
  REDUX::Database db_;
  std::vector<DbTableRef> overlays_;
};

// The fixture: database, formations, and both teams started from a set-up
// (team t: ids 1000 (t + 1) + slot; slots 0-10 on positions 0-10 with the
// same natural positions, 11-15 on the bench with natural positions 3, 16,
// 27, 0 and 9; formation "4_4_2N").
class TeamsheetTest : public ::testing::Test {
 protected:
  static constexpr int32_t kBenchNatural[5] = {3, 16, 27, 0, 9};

  void SetUp() override {
    teamsetup::ClearMatch();
    db_.reset();
    db_ = std::make_unique<FixtureDb>();
    ASSERT_GT(formtest::LoadShipped(), 0);
    FORMATION_loadNames();
    ASSERT_STREQ(FORMATION_getName(1), "4_4_2N");
    teamsetup::StartTeams();
    MatchSetup* setup = MatchSetup::Instance();
    for (MatchSetupTeam& t : setup->teams) {
      t.formationId = 1;
      for (int s = 0; s < MATCHSETUP_SLOTS; ++s)
        t.players[s].preferredPosition = s < MATCHSETUP_STARTERS ? s : kBenchNatural[s - MATCHSETUP_STARTERS];
    }
    TEAM_resetSubstitutions();
  }
  void TearDown() override {
    FORMATION_loadIndexFrom(nullptr, 0);
    db_.reset();
    FORMATION_loadNames();
    SettingsStore::Instance()->Shutdown();
  }

  static int32_t Id(int team, int slot) { return 1000 * (team + 1) + slot; }
  static MatchSetupPlayer& Slot(int team, int slot) { return MatchSetup::Instance()->teams[team].players[slot]; }

  std::unique_ptr<FixtureDb> db_;
};

}  // namespace teamsheettest
