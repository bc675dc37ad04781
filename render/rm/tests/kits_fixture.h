// Shared set-up of the kit and appearance tests: a fresh settings store with
// the alert lines kept, a small main database (teams, kits, colours, face
// piece counts) in the
// match set-up's place and a small meta database (clash table, stadium map
// and data) in the meta file's place, both written by the database writer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "render/rm/tests/config_fixture.h"
#include "render/rm/varblock.h"
#include "shell/db/dbfile.h"
#include "shell/db/tests/dbquerytestutil.h"
#include "shell/matchsetup.h"
#include "shell/matchsetup_db.h"

// Teams of the fixture: asset ids are team id + 1000, but for the team that
// wears the special kits and one that brings a crowd kit of its own.
namespace kitfix {
constexpr int kFullTeam = 10;      // home, away and goalkeeper rows; clash row
constexpr int kNoKeeperTeam = 11;  // home and away rows only
constexpr int kNoRowsTeam = 12;    // no kit row at all
constexpr int kClashedTeam = 13;   // rows 0 and 1; the clash table names it
constexpr int kSpecialTeam = 14;   // asset 1325
constexpr int kCrowdTeam = 15;     // asset 219 (its own crowd kit)
constexpr int kUnlistedTeam = 16;  // no "teams" row

inline int32_t AssetOf(int team) {
  if (team == kSpecialTeam) return 1325;
  if (team == kCrowdTeam) return 219;
  return 1000 + team;
}

// Kit row colours: jersey = 10 x type + a, the rest follow in data-model
// order.
inline std::vector<dbbuild::Value> KitRow(int asset, int type, int wet) {
  std::vector<dbbuild::Value> row = {I(asset), I(type)};
  for (int c = 0; c < 11; ++c) row.push_back(I((10 * type + c + 2) % 64));
  // collar, font, front, back, name, shorts number placement, two number
  // colours, hot spot, wet kit.
  for (int v : {3, 2, 2, 1, 2, 1, 7, 8, 4, wet}) row.push_back(I(v));
  return row;
}

inline int FacePieceCount(int kind, int skintone) {
  if (kind == 8 && skintone == 2) return 0;
  if (kind == 6 && skintone == 1) return 14;
  return 2 + (kind + skintone) % 2;
}

inline std::vector<dbbuild::Table> MainTables() {
  using dbbuild::Table;
  Table teams{"teams", {IntCol("teamid"), PackedCol("assetid", 0, 4095)}, {}};
  for (int t = kFullTeam; t < kUnlistedTeam; ++t) teams.rows.push_back({I(t), I(AssetOf(t))});
  std::vector<dbbuild::Column> kitCols = {IntCol("teamid"), IntCol("kittype")};
  for (const char* c : {"jerseycolor1",
                        "jerseycolor2",
                        "jerseycolor3",
                        "numbercolor",
                        "namecolor",
                        "shortcolor1",
                        "shortcolor2",
                        "shortcolor3",
                        "shortnumbercolor",
                        "sockcolor1",
                        "sockcolor2",
                        "collargeometry",
                        "kitfont",
                        "numberplacementfront",
                        "numberplacementback",
                        "nameplacement",
                        "shortnumberplacement",
                        "jerseynumbercolorid",
                        "shortsnumbercolorid",
                        "shortsnumberhotspotid",
                        "wetkit"})
    kitCols.push_back(PackedCol(c, 0, 63));
  Table kits{"teamkits", kitCols, {}};
  for (int type : {0, 1, 2}) kits.rows.push_back(KitRow(AssetOf(kFullTeam), type, type == 0 ? 1 : 0));
  for (int team : {kNoKeeperTeam, kClashedTeam, kSpecialTeam, kCrowdTeam})
    for (int type : {0, 1}) kits.rows.push_back(KitRow(AssetOf(team), type, 0));
  Table colours{
      "coloridtorgb",
      {IntCol("colorid"), PackedCol("red", 0, 255), PackedCol("green", 0, 255), PackedCol("blue", 0, 255)},
      {}};
  colours.rows.push_back({I(1), I(255), I(255), I(255)});
  colours.rows.push_back({I(2), I(0x12), I(0x34), I(0x56)});
  colours.rows.push_back({I(63), I(1), I(2), I(3)});
  // Game-face piece counts: 2 or 3 by kind and skintone, 14 brows styles
  // for skintone 1; no row for the eyes of skintone 2.
  Table pieces{"facialpiecescount", {IntCol("featureindex"), IntCol("skintone"), PackedCol("count", 0, 15)}, {}};
  for (int kind = 0; kind < 9; ++kind)
    for (int tone = 1; tone <= 2; ++tone)
      if (kind != 8 || tone != 2) pieces.rows.push_back({I(kind), I(tone), I(FacePieceCount(kind, tone))});
  return {teams, kits, colours, pieces};
}

// Stadiums: 1 has every lighting (models 4, 5, 6), 2 only the night (7),
// 3 none; model 7's lighting code is 3, model 4's is 0.
inline std::vector<dbbuild::Table> MetaTables() {
  using dbbuild::Table;
  Table clash{"trainingkitclashtable", {IntCol("homekitid"), PackedCol("awaykitid", 0, 4095)}, {}};
  clash.rows.push_back({I(AssetOf(kFullTeam)), I(900)});
  clash.rows.push_back({I(AssetOf(kClashedTeam)), I(901)});
  Table map{"stadiummodelmap",
            {IntCol("id"), PackedCol("clearday", -1, 63), PackedCol("overcastday", -1, 63),
             PackedCol("clearnight", -1, 63)},
            {}};
  map.rows.push_back({I(1), I(4), I(5), I(6)});
  map.rows.push_back({I(2), I(-1), I(-1), I(7)});
  map.rows.push_back({I(3), I(-1), I(-1), I(-1)});
  Table data{"stadiumdata", {IntCol("id"), PackedCol("lighting", 0, 7)}, {}};
  for (int model = 1; model <= 8; ++model)
    data.rows.push_back({I(model), I(model == 7 ? 3 : model == 4 ? 0 : 1)});
  return {clash, map, data};
}
}  // namespace kitfix

class KitsTest : public ConfigStoreTest {
 protected:
  void SetUp() override {
    StartStore();
    main_ = std::make_unique<QueryDb>(kitfix::MainTables());
    meta_ = std::make_unique<QueryDb>(kitfix::MetaTables());
    MATCHSETUP_overrideDatabase(&main_->db());
    DB_getMetaDatabaseFile()->SetDatabase(meta_->db());
    std::memset(&RM_vars, 0, sizeof RM_vars);
    Teams(kitfix::kFullTeam, kitfix::kNoKeeperTeam);
  }
  void TearDown() override {
    DB_getMetaDatabaseFile()->SetDatabase(REDUX::Database());
    MATCHSETUP_overrideDatabase(nullptr);
    meta_.reset();
    main_.reset();
    StopStore();
  }
  static void Teams(int home, int away, int homeLeague = 13) {
    MatchSetup* setup = MatchSetup::Instance();
    setup->teams[0].teamId = home;
    setup->teams[1].teamId = away;
    setup->teams[0].leagueId = homeLeague;
  }
  static KitRecord& Kit(int k) { return RM_vars.kit[k]; }

  std::unique_ptr<QueryDb> main_, meta_;
};
