// Formations: the shipped sources compiled by formgen and read back by the
// match, the loader's refusals, the team tables and the lattice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "match/core/field.h"
#include "match/core/formation.h"
#include "match/core/matchteam.h"
#include "match/core/tests/formation_fixture.h"
#include "platform/bigfile.h"
#include "platform/print.h"
#include "tools/formgen/formsource.h"
#include "tools/kvbig/bigwriter.h"

namespace {

using formtest::Archive;
using formtest::Bytes;
using formtest::ReadText;
using formtest::ShippedSources;
using formtest::SourceDir;

// Compiles the shipped formation sources into an archive image, loads it through the match's index
// and compares what comes back with the sources. The fixture holds the sources and the image,
// sends printed text into a string so that tests can count alert lines, and sets the pitch size
// that the lookups scale by. Tests pick a record by name or position, copy it into a side's team
// table, sync the sides to their attack direction and then look up targets. The index, team
// tables, name list and AI arrays are global state, so the order of these calls matters.
constexpr int kCaptureDevice = 6;
constexpr float kWidth = 3360.0f, kLength = 5280.0f;  // the shipped pitch

// The print callback is a lambda without captures, so it cannot reach the fixture and writes to
// this string at namespace scope.
std::string g_printed;

class FormationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_printed.clear();
    console_ = PRINT_isdeviceon(PRINTDEV_CONSOLE);
    // The capture is in place before the index is loaded, so the check at the end of SetUp also
    // catches an alert printed while loading the shipped data.
    PRINT_setdevice(kCaptureDevice, "formation capture", [](int, const char* text) { g_printed += text; });
    PRINT_setdeviceon(kCaptureDevice, 1);
    PRINT_setdeviceon(PRINTDEV_CONSOLE, 0);
    // The size and its halves are written straight into the record, without FIELD_init, and have
    // to agree with each other.
    FIELD_pitch.width = kWidth;
    FIELD_pitch.length = kLength;
    FIELD_pitch.halfWidth = kWidth / 2;
    FIELD_pitch.halfLength = kLength / 2;
    sources_ = ShippedSources();
    image_ = Archive(sources_);
    ASSERT_EQ(FORMATION_loadIndexFrom(image_.data(), image_.size()), static_cast<int>(sources_.size()));
    ASSERT_EQ(g_printed, "");
  }
  void TearDown() override {
    // The index reads the image in place, so it is emptied here, before the fixture and its image_
    // are destroyed.
    FORMATION_loadIndexFrom(nullptr, 0);
    PRINT_setdeviceon(kCaptureDevice, 0);
    PRINT_setdevice(kCaptureDevice, nullptr, nullptr);
    PRINT_setdeviceon(PRINTDEV_CONSOLE, console_);
  }
  // Counts newlines, so an alert counts once its line is complete; text without a line end adds
  // nothing.
  int AlertLines() const {
    int n = 0;
    for (char c : g_printed) n += c == '\n';
    return n;
  }
  int console_ = 0;
  std::vector<formgen::Source> sources_;
  Bytes image_;
};

// The record layout, pinned by hand: offsets a loader reads.
TEST(FormationLayout, RecordAndIndexBytesWhereTheFormatPutsThem) {
  formgen::Source s;
  std::string error;
  ASSERT_TRUE(formgen::ParseSource("name 4_4_2\nkind A\nvariant 0\nfewer 4_4_1m1\nrow 26\nkickoff 1 -2\n"
                                   "extra 1 2 3 4 5 6 7 8 9 10 11 12\nattack\n"
                                   " 1,2 3,4 5,6 7,8 9,10\n0,0 0,0 0,0 0,0 0,0\n0,0 0,0 0,0 0,0 0,0\n"
                                   "0,0 0,0 0,0 0,0 0,0\n0,0 0,0 0,0 0,0 -128,127\n",
                                   "4_4_2A", &s, &error))
      << error;
  // The record is 38 header bytes and ten rows of 128, 38 + 1280 = 1318, even though this source
  // has a single row. Names take 12 bytes each, the row count sits at 27 and the ten row codes at
  // 28 to 37. Within a row the attack lattice starts at byte 20 with two bytes per node, so node
  // (0, 4) has its z at 20 + 9 = 29 and the last node its x at 20 + 48.
  const Bytes r = formgen::WriteRecord(s);
  ASSERT_EQ(r.size(), 1318u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&r[0]), "4_4_2");
  EXPECT_STREQ(reinterpret_cast<const char*>(&r[12]), "4_4_1m1");
  EXPECT_EQ(r[27], 1);   // outfield rows
  EXPECT_EQ(r[28], 26);  // code of row 1
  EXPECT_EQ(static_cast<int8_t>(r[38 + 1]), -2);
  EXPECT_EQ(r[38 + 8], 1);
  EXPECT_EQ(r[38 + 19], 12);
  EXPECT_EQ(r[38 + 20], 1);   // attack node (0, 0) x
  EXPECT_EQ(r[38 + 29], 10);  // attack node (0, 4) z
  EXPECT_EQ(static_cast<int8_t>(r[38 + 20 + 48]), -128);
  EXPECT_EQ(r[38 + 20 + 49], 127);
  // An index is 8 header bytes, with the count from byte 4, and 64 bytes per entry: 8 + 64 = 72.
  // In an entry the member name comes first, the formation name at 24, the kind at 36 (A is 2) and
  // the variant at 40.
  const Bytes index = formgen::WriteIndex({s});
  ASSERT_EQ(index.size(), 72u);
  EXPECT_EQ(index[4], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(&index[8]), "4_4_2a.frm");
  EXPECT_STREQ(reinterpret_cast<const char*>(&index[8 + 24]), "4_4_2");
  EXPECT_EQ(index[8 + 36], 2);
  EXPECT_EQ(index[8 + 40], 0);
}

TEST(FormationLayout, SourceErrorsNameTheirLine) {
  // The inputs sit just past a limit where there is one: a name of 12 characters where 11 fit,
  // code 32 after the last valid 31, step 128 after 127, four nodes where a lattice line needs
  // five. A source that ends without rows is reported at its last line.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"name 4_4_2_4_4_2x\nrow 1\n", "line 1: name needs 1 to 11 characters"},
      {"name x\nkind Q\nrow 1\n", "line 2: kind is D, N, A or S"},
      {"name x\nrow 32\n", "line 2: row needs a code 0 to 31"},
      {"name x\nkickoff 1 2\n", "line 2: kickoff before any row"},
      {"name x\nrow 1\nkickoff 1 128\n", "line 3: kickoff needs steps -128 to 127"},
      {"name x\nrow 1\nattack\n1,1 1,1 1,1 1,1\n", "line 4: a lattice line holds five x,z nodes of steps -128 to 127"},
      {"name x\n", "line 1: no rows"},
      {"name x\nrow 1\nwidth 3\n", "line 3: unknown item \"width\""},
  };
  for (const Case& c : cases) {
    formgen::Source s;
    std::string error;
    EXPECT_FALSE(formgen::ParseSource(c.text, "x", &s, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST_F(FormationTest, TheLoaderReadsBackExactlyTheSources) {
  for (size_t i = 0; i < sources_.size(); ++i) {
    const formgen::Source& s = sources_[i];
    // The archive lists its entries in source order, so position i must give back source i.
    const FormationRecord* r = FORMATION_getIndexEntry(static_cast<int>(i));
    ASSERT_NE(r, nullptr) << s.fullName;
    EXPECT_EQ(r->indexPosition, i);
    EXPECT_EQ(std::string(r->name), s.name);
    EXPECT_EQ(std::string(r->fewerName), s.fewer);
    ASSERT_EQ(r->outfieldCount, static_cast<int>(s.rows.size())) << s.fullName;
    for (size_t k = 0; k < s.rows.size(); ++k) {
      EXPECT_EQ(r->codes[k], s.rows[k].code);
      EXPECT_EQ(std::memcmp(r->rows[k].b, s.rows[k].bytes, 128), 0) << s.fullName << " row " << k;
    }
    // Every formation resolves by its full name to itself, and every link
    // to a formation with one outfield player fewer.
    EXPECT_EQ(FORMATION_findByName(s.fullName.c_str()), r) << s.fullName;
    if (!s.fewer.empty()) {
      const FormationRecord* fewer = FORMATION_findByName(s.fewer.c_str());
      ASSERT_NE(fewer, nullptr) << s.fewer;
      EXPECT_EQ(fewer->outfieldCount, r->outfieldCount - 1) << s.fewer;
    }
  }
  EXPECT_EQ(FORMATION_getIndexEntry(-1), nullptr);
  EXPECT_EQ(FORMATION_getIndexEntry(static_cast<int>(sources_.size())), nullptr);
}

TEST_F(FormationTest, FullNamesSelectKindAndOutfieldBySuffix) {
  // The suffix letter is read in either case: A gives kind 2, d gives kind 0 and no suffix gives
  // kind 1, with ten outfield players. An m and a digit give kind 3 and that many players fewer,
  // so 4_3_1M2 has 10 - 2 = 8. 4_2_0N is the row to watch, with kind 3 and six players.
  struct Case {
    const char* full;
    const char* name;
    int kind;
    int outfield;
  } cases[] = {
      {"4_2_0N", "4_2_0", 3, 6},   {"4_4_2A", "4_4_2", 2, 10}, {"4_4_1m1", "4_4_1", 3, 9},
      {"4_4_2", "4_4_2", 1, 10},   {"4_4_2d", "4_4_2", 0, 10}, {"4_3_1M2", "4_3_1", 3, 8},
      {"Win_5A", "Win_5", 2, 10},  {"3_3_1m3", "3_3_1", 3, 7},
  };
  for (const Case& c : cases) {
    const FormationRecord* r = FORMATION_findByName(c.full);
    ASSERT_NE(r, nullptr) << c.full;
    EXPECT_STREQ(r->name, c.name) << c.full;
    EXPECT_EQ(r->outfieldCount, c.outfield) << c.full;
    EXPECT_EQ(r, FORMATION_findIndexEntry(c.name, c.kind, 0, c.outfield)) << c.full;
  }
  // A near match is not good enough: 4_2_0 exists with its N but not bare, and 4_4_2m1 would need
  // a 4_4_2 with nine outfield players.
  for (const char* missing : {"", "4_4_2X", "4_2_0", "4_4_2m1", "Win_6N"})
    EXPECT_EQ(FORMATION_findByName(missing), nullptr) << missing;
  EXPECT_EQ(FORMATION_findIndexEntry("4_4_2", 1, 1, 10), nullptr);  // variant 1
}

TEST_F(FormationTest, PositionEntryFollowsOneLinkPerMissingPlayer) {
  const FormationRecord* full = FORMATION_findByName("4_3_3N");
  ASSERT_NE(full, nullptr);
  // The player count includes the goalkeeper, so 11 players need 10 outfield rows. 9 players are
  // two short and follow two links, from 4_3_3N to 4_3_1m2 with its 8 rows. The ends hold: 12
  // players keep the full record, and 5 get the same six rows as 7.
  struct Case {
    int players;
    int outfield;
  } cases[] = {{12, 10}, {11, 10}, {10, 9}, {9, 8}, {8, 7}, {7, 6}, {5, 6}};
  for (const Case& c : cases) {
    const FormationRecord* r = FORMATION_getPositionEntry(full, c.players);
    ASSERT_NE(r, nullptr) << c.players;
    EXPECT_EQ(r->outfieldCount, c.outfield) << c.players;
  }
  EXPECT_EQ(FORMATION_getPositionEntry(full, 11), full);
  EXPECT_EQ(FORMATION_getPositionEntry(full, 9), FORMATION_findByName("4_3_1m2"));
}

// Malformed archives: an index that cannot be trusted loads empty, a bad
// entry is skipped; one alert line each, nothing read outside the image.
TEST_F(FormationTest, MalformedArchivesLoadEmptyOrSkipTheEntry) {
  auto sources = [&](int count) { return std::vector<formgen::Source>(sources_.begin(), sources_.begin() + count); };
  struct Case {
    const char* name;
    int expectCount;  // index entries held
    int skipped;      // of which null
    std::function<Bytes()> make;
  };
  // Damages the record of the second member and leaves the first intact, so a case can show that
  // one bad entry does not cost the other.
  auto withRecord = [&](std::function<void(Bytes*)> change) {
    std::vector<kvbig::Member> members;
    const auto two = sources(2);
    for (const formgen::Source& s : two) members.push_back({formgen::MemberName(s), formgen::WriteRecord(s)});
    change(&members[1].data);
    members.push_back({"formindex.kpr", formgen::WriteIndex(two)});
    Bytes image;
    std::string error;
    kvbig::WriteArchive(members, kvbig::Options{}, &image, &error);
    return image;
  };
  // Hands Archive a changed index in place of the one it would write; the records stay as they
  // should be.
  auto withIndex = [&](std::function<void(Bytes*)> change) {
    Bytes index = formgen::WriteIndex(sources(2));
    change(&index);
    return Archive(sources(2), index);
  };
  // Offsets follow from the layout above: the second entry starts at 8 + 64 = 72. The count is
  // little-endian from byte 4, so 0x80 in byte 7 makes it negative. A count of 3 needs 8 + 3 * 64
  // = 200 bytes where two entries give 136. The unterminated cases fill a whole name field, 24 or
  // 12 bytes, leaving no room for the zero. A bad index or count gives 0 entries; a bad entry
  // keeps its position but reads as null, hence 2 held with 1 skipped.
  const Case cases[] = {
      {"count above 120", 0, 0, [&] { return withIndex([](Bytes* b) { (*b)[4] = 121; }); }},
      {"negative count", 0, 0, [&] { return withIndex([](Bytes* b) { (*b)[7] = 0x80; }); }},
      {"count past the member", 0, 0, [&] { return withIndex([](Bytes* b) { (*b)[4] = 3; }); }},
      {"index shorter than its header", 0, 0, [&] { return withIndex([](Bytes* b) { b->resize(6); }); }},
      {"no index", 0, 0, [&] { return Bytes(image_.begin(), image_.begin() + 16); }},
      {"missing member", 2, 1, [&] { return withIndex([](Bytes* b) { (*b)[8 + 64] = 'z'; }); }},
      {"member name unterminated", 2, 1, [&] { return withIndex([](Bytes* b) { std::memset(b->data() + 72, 'a', 24); }); }},
      {"two entries naming one member", 2, 1,
       [&] { return withIndex([](Bytes* b) { std::memcpy(b->data() + 72, b->data() + 8, 24); }); }},
      {"formation name unterminated", 2, 1,
       [&] { return withIndex([](Bytes* b) { std::memset(b->data() + 72 + 24, 'a', 12); }); }},
      {"short record", 2, 1, [&] { return withRecord([](Bytes* r) { r->resize(1317); }); }},
      {"record name unterminated", 2, 1, [&] { return withRecord([](Bytes* r) { std::memset(r->data(), 'a', 12); }); }},
      {"no outfield rows", 2, 1, [&] { return withRecord([](Bytes* r) { (*r)[27] = 0; }); }},
      {"eleven outfield rows", 2, 1, [&] { return withRecord([](Bytes* r) { (*r)[27] = 11; }); }},
      {"code 32", 2, 1, [&] { return withRecord([](Bytes* r) { (*r)[28] = 32; }); }},
  };
  for (const Case& c : cases) {
    // The image has to stay alive through the entry checks below, because the index points into
    // it.
    Bytes image = c.make();
    // Cleared after the image is built and before it is loaded, so the one expected line belongs
    // to this load.
    g_printed.clear();
    EXPECT_EQ(FORMATION_loadIndexFrom(image.data(), image.size()), c.expectCount) << c.name;
    EXPECT_EQ(AlertLines(), 1) << c.name << ": " << g_printed;
    int held = 0;
    for (int i = 0; i < FORMATION_getIndexCount(); ++i) held += FORMATION_getIndexEntry(i) != nullptr;
    EXPECT_EQ(held, c.expectCount - c.skipped) << c.name;
  }
}

TEST_F(FormationTest, NullRecordLeavesTheTeamTableAsItWas) {
  FORMATION_setTeamFormation(0, 0);
  FORMATION_syncSides(1, 0);
  const PositionRow before = FORMATION_getTeamRow(0, 3);
  // 9999 is beyond any index, which holds at most 120 entries, so there is no record to copy. Side
  // 0 is rotated at this point; row and flag must both stay, since a flag that no longer matched
  // its rows would make the next sync turn them the wrong way.
  FORMATION_setTeamFormation(0, 9999);
  EXPECT_EQ(std::memcmp(&before, &FORMATION_getTeamRow(0, 3), sizeof before), 0);
  EXPECT_TRUE(FORMATION_isRotated(0));
}

// ---- the lattice -----------------------------------------------------------------

int Node(const PositionRow& row, int lattice, int i, int j, int c) {
  // A lattice is 5 x 5 nodes, i along z and j along x, with an x byte and a z byte per node; a
  // step is 32 units. The centre node (2, 2) has its x at 20 + 4 = 24 and its z at 25.
  return row.b[(lattice ? ROW_DEFENCE : ROW_ATTACK) + 10 * i + 2 * j + c] * 32;
}

TEST_F(FormationTest, LatticeEdgesAndCentre) {
  FORMATION_setTeamFormation(1, 4);
  FORMATION_syncSides(0, 0);
  const PositionRow& row = FORMATION_getTeamRow(1, 7);
  // Nodes lie 5280 / 4 = 1320 apart along z and 3360 / 4 = 840 along x, counted from the -z line
  // and the -x touch line. z 1320 is therefore i = (1320 + 2640) / 1320 = 3. References beyond the
  // pitch are clamped to its edge. The points all end up exactly on a node, so the results can be
  // compared without a tolerance.
  struct Case {
    const char* name;
    MathVec3 ref;
    int i, j;  // the node the target must be
  } cases[] = {
      {"centre spot", {0, 0, 0}, 2, 2},
      {"on the +z goal line", {0, 0, kLength / 2}, 4, 2},
      {"beyond the +z line", {0, 0, kLength}, 4, 2},
      {"beyond the -z line", {0, 0, -kLength}, 0, 2},
      {"-z line, -x touch line", {-kWidth / 2, 0, -kLength / 2}, 0, 0},
      {"+x touch line, quarter", {kWidth / 2, 0, kLength / 4}, 3, 4},
      {"far outside both", {-90000, 0, 90000}, 4, 0},
  };
  for (int lattice : {0, 1})
    for (const Case& c : cases) {
      float x = 0, z = 0;
      FORMATION_lookupSlotTarget(1, 7, lattice, c.ref, &x, &z);
      EXPECT_EQ(x, Node(row, lattice, c.i, c.j, 0)) << c.name << " lattice " << lattice;
      EXPECT_EQ(z, Node(row, lattice, c.i, c.j, 1)) << c.name << " lattice " << lattice;
    }
}

// In possession the front line must stand where a pass beyond the defence can
// find it: well into the opponents' half with the ball on the centre spot, and
// inside the attacking third once the ball reaches that third's line. A shape
// that trails the ball leaves the through pass no receiver and the attack
// nobody to play to.
TEST_F(FormationTest, InPossessionTheFrontLineStandsUpField) {
  // Counts the formations that have a front line, so the test cannot pass by skipping every one.
  int checked = 0;
  for (const formgen::Source& s : sources_) {
    const FormationRecord* f = FORMATION_findByName(s.fullName.c_str());
    ASSERT_NE(f, nullptr) << s.fullName;
    FORMATION_setTeamFormation(0, f->indexPosition);
    FORMATION_syncSides(0, 0);
    // 5280 / 6 = 880 from the centre is the line of the attacking third, 2640 / 3. The maximum
    // starts at a full pitch length behind the centre, below the targets expected here.
    float atCentre = -kLength, thirdLine = kLength / 6.0f;
    bool hasFront = false;
    for (size_t k = 0; k < s.rows.size(); ++k) {
      if (s.rows[k].code < 26) continue;  // front-line codes
      hasFront = true;
      // Slot 0 is the goalkeeper, so source row k belongs to slot k + 1.
      const int slot = static_cast<int>(k) + 1;
      float x = 0, z = 0;
      FORMATION_lookupSlotTarget(0, slot, 0, MathVec3{0, 0, 0}, &x, &z);
      atCentre = std::max(atCentre, z);
      FORMATION_lookupSlotTarget(0, slot, 0, MathVec3{0, 0, thirdLine}, &x, &z);
      // With the ball on the third's line the demand holds for each front-line row, whereas for
      // the centre spot it is enough that the foremost one is beyond 5280 / 8 = 660.
      EXPECT_GT(z, thirdLine) << s.fullName << " row code " << s.rows[k].code;
    }
    if (!hasFront) continue;
    ++checked;
    EXPECT_GT(atCentre, kLength / 8.0f) << s.fullName;
  }
  EXPECT_GT(checked, 0);
}

TEST_F(FormationTest, GoalkeeperRowIsOnePointForEveryReference) {
  FORMATION_setTeamFormation(0, 0);
  FORMATION_syncSides(0, 0);
  // (2640 - 160 + 16) >> 5 = 78 steps: 2496 out from the centre.
  for (MathVec3 ref : {MathVec3{0, 0, 0}, MathVec3{1500, 0, -2600}, MathVec3{-900, 0, 2000}})
    for (int lattice : {0, 1}) {
      // Starting from 1 shows that the 0 for x was really written.
      float x = 1, z = 1;
      FORMATION_lookupSlotTarget(0, 0, lattice, ref, &x, &z);
      EXPECT_EQ(x, 0.0f);
      EXPECT_EQ(z, -2496.0f);
    }
  float x, z;
  FORMATION_rowPair(FORMATION_getTeamRow(0, 0), ROW_KICKOFF_OTHER, &x, &z);
  EXPECT_EQ(z, -2496.0f);
}

TEST_F(FormationTest, RotationMirrorsBothWaysAndTwiceRestores) {
  for (size_t f = 0; f < sources_.size(); ++f) {
    const FormationRecord* r = FORMATION_getIndexEntry(static_cast<int>(f));
    for (int k = 0; k < r->outfieldCount; ++k) {
      PositionRow row = r->rows[k];
      FORMATION_rotateRow(&row);
      // Rotation is a half turn: node (i, j) takes the negated values of node (4 - i, 4 - j), so
      // (1, 3) comes from (3, 1) and the first defence node from the last, at bytes 48 and 49. The
      // kick-off pair has no opposite node and just changes sign in place.
      EXPECT_EQ(row.b[ROW_ATTACK + 10 * 1 + 2 * 3], -r->rows[k].b[ROW_ATTACK + 10 * 3 + 2 * 1]);
      EXPECT_EQ(row.b[ROW_DEFENCE + 1], -r->rows[k].b[ROW_DEFENCE + 49]);
      EXPECT_EQ(row.b[ROW_KICKOFF_OWN + 1], -r->rows[k].b[ROW_KICKOFF_OWN + 1]);
      FORMATION_rotateRow(&row);
      EXPECT_EQ(std::memcmp(&row, &r->rows[k], sizeof row), 0) << sources_[f].fullName << " row " << k;
    }
  }
  // The sync rotates a side only when its flag and its direction differ.
  FORMATION_setTeamFormation(0, 1);
  // A copy, not a reference, because the syncs below change the row in the table.
  const PositionRow plain = FORMATION_getTeamRow(0, 5);
  FORMATION_syncSides(1, 0);
  // The second call names the same direction and must do nothing; a sync that turned on every call
  // would undo the first.
  FORMATION_syncSides(1, 0);
  EXPECT_TRUE(FORMATION_isRotated(0));
  EXPECT_EQ(FORMATION_getTeamRow(0, 5).b[ROW_KICKOFF_OWN], -plain.b[ROW_KICKOFF_OWN]);
  FORMATION_syncSides(0, 0);
  EXPECT_EQ(std::memcmp(&plain, &FORMATION_getTeamRow(0, 5), sizeof plain), 0);
}

// Seeded reference points over and around the shipped pitch: each target lies
// in the box of the four nodes around it, on every shipped row. A 32-bit
// remainder shifted by 16 would overflow here and throw targets out.
TEST_F(FormationTest, SeededReferencePointsLandInTheBoxOfTheirNodes) {
  // A fixed seed gives the same points on each run, so a reported point number can be found again.
  std::mt19937 rng(20050611u);
  std::uniform_real_distribution<float> rx(-kWidth * 0.6f, kWidth * 0.6f), rz(-kLength * 0.6f, kLength * 0.6f);
  const float cw = kWidth / 4, cl = kLength / 4;
  for (int n = 0; n < 100000; ++n) {
    const MathVec3 ref{rx(rng), 0, rz(rng)};
    const FormationRecord* r = FORMATION_getIndexEntry(n % static_cast<int>(sources_.size()));
    const int k = n % r->outfieldCount, lattice = n & 1;
    float x, z;
    FORMATION_interpolateRow(r->rows[k], lattice, kWidth, kLength, ref, &x, &z);
    // The last cell is 3, since its far nodes are at i + 1 = 4. A point past the line, such as z
    // 3000, gives 4 and is brought back to 3; one before the pitch is brought up to 0.
    const int i = std::min(3, std::max(0, static_cast<int>((ref.z + kLength / 2) / cl)));
    const int j = std::min(3, std::max(0, static_cast<int>((ref.x + kWidth / 2) / cw)));
    // Both start beyond any node value, as 128 steps of 32 are 4096, so the first node replaces
    // them.
    int lo[2] = {1 << 20, 1 << 20}, hi[2] = {-(1 << 20), -(1 << 20)};
    for (int di : {0, 1})
      for (int dj : {0, 1})
        for (int c : {0, 1}) {
          lo[c] = std::min(lo[c], Node(r->rows[k], lattice, i + di, j + dj, c));
          hi[c] = std::max(hi[c], Node(r->rows[k], lattice, i + di, j + dj, c));
        }
    // One unit of slack on both sides allows for rounding in the interpolation.
    ASSERT_TRUE(x >= lo[0] - 1 && x <= hi[0] + 1 && z >= lo[1] - 1 && z <= hi[1] + 1)
        << "point " << n << " (" << ref.x << ", " << ref.z << ") gave (" << x << ", " << z << ")";
  }
}

// The data set's match archive carries "formdata.big" with every formation,
// as the preload hands it to the index.
TEST_F(FormationTest, DataSetArchiveCarriesEveryFormation) {
  const char* binary = std::getenv("KIVO_BINARY_DIR");
  if (!binary) GTEST_SKIP() << "KIVO_BINARY_DIR names the build tree";
  const std::string dress = ReadText(std::string(binary) + "/data/cmn/be/dress0.big");
  uint32_t size = 0;
  const uint8_t* member = BIGFILE_member(dress.data(), dress.size(), "formdata.big", &size);
  ASSERT_NE(member, nullptr);
  // This copy stays in scope for the name lookups at the end, which read from it.
  Bytes formdata(member, member + size);
  EXPECT_EQ(FORMATION_loadIndexFrom(formdata.data(), formdata.size()), static_cast<int>(sources_.size()));
  EXPECT_EQ(g_printed, "");
  for (const formgen::Source& s : sources_) EXPECT_NE(FORMATION_findByName(s.fullName.c_str()), nullptr) << s.fullName;
}

// ---- players and teams -------------------------------------------------------------

// Side 0 with the shipped 4_4_2N: the two forwards' kick-off spots lie
// nearest the centre; the keeper's lies furthest.
TEST_F(FormationTest, CentrePlayersAndBothTeamsTargets) {
  const FormationRecord* f = FORMATION_findByName("4_4_2N");
  ASSERT_NE(f, nullptr);
  MatchTeam& team = AI_teams[0];
  team = MatchTeam{};
  team.playerCount = TEAM_PLAYERS;
  // Player k holds slot k, so list positions and slots agree until a case moves position 3.
  for (int k = 0; k < TEAM_PLAYERS; ++k) {
    AI_players[k] = MatchPlayer{};
    AI_players[k].team = &team;
    AI_players[k].formationSlot = k;
    team.players[k] = &AI_players[k];
  }
  AI_teams[1] = MatchTeam{};
  AI_teams[1].side = 1;
  FORMATION_setTeamFormation(0, f->indexPosition);
  // In the tie case positions 3 and 9 both hold slot 9 and are equally near the centre; the
  // earlier one comes first and the other second, which pushes out position 10. With one player
  // the keeper is first and there is no second. A rotated side gives the same pair, since a half
  // turn keeps distances from the centre.
  struct Case {
    const char* name;
    int count, attackDir;
    int tiedSlot;  // a second holder of slot 9 at list position 3 (-1: none)
    int first, second;  // list positions, -1 for null
  } cases[] = {
      {"full team", 11, 0, -1, 9, 10}, {"rotated", 11, 1, -1, 9, 10}, {"tie to the earlier", 11, 0, 9, 3, 9},
      {"one player", 1, 0, -1, 0, -1}, {"none", 0, 0, -1, -1, -1},
  };
  for (const Case& c : cases) {
    team.playerCount = c.count;
    team.attackDir = c.attackDir;
    AI_players[3].formationSlot = c.tiedSlot >= 0 ? c.tiedSlot : 3;
    FORMATION_syncTeamSides();
    EXPECT_EQ(FORMATION_isRotated(0), c.attackDir == 1) << c.name;
    MatchPlayer *first = nullptr, *second = nullptr;
    FORMATION_findCentrePlayers(&team, &first, &second);
    EXPECT_EQ(first, c.first < 0 ? nullptr : team.players[c.first]) << c.name;
    EXPECT_EQ(second, c.second < 0 ? nullptr : team.players[c.second]) << c.name;
  }
  // The last case left the side with no players, so the full, unrotated team is put back before
  // the targets are looked up.
  AI_players[3].formationSlot = 3;
  team.attackDir = 0;
  team.playerCount = TEAM_PLAYERS;
  FORMATION_syncTeamSides();
  // Marker values show what the lookup leaves alone: y keeps its 7 on side 0, and x keeps its 5 on
  // side 1, which has no players.
  for (TeamTargets& t : TEAM_targets)
    for (MathVec3& v : t.slot) v = {5, 7, 5};
  const MathVec3 refs[2] = {{0, 0, 0}, {0, 0, 0}};
  FORMATION_lookupBothTeams(0, 1, refs);
  for (int k = 0; k < TEAM_PLAYERS; ++k) {
    const PositionRow& row = FORMATION_getTeamRow(0, k);
    // With the reference on the centre spot the target is node (2, 2), bytes 24 and 25 of the
    // attack lattice. The lookup for a single player must agree with the one for both teams.
    EXPECT_EQ(TEAM_targets[0].slot[k].x, row.b[ROW_ATTACK + 24] * 32) << k;
    EXPECT_EQ(TEAM_targets[0].slot[k].z, row.b[ROW_ATTACK + 25] * 32) << k;
    EXPECT_EQ(TEAM_targets[0].slot[k].y, 7.0f);
    float out[3] = {0, 0, 0};
    FORMATION_lookupPlayerTarget(&AI_players[k], 0, refs[0], out);
    EXPECT_EQ(out[0], TEAM_targets[0].slot[k].x);
    EXPECT_EQ(out[2], TEAM_targets[0].slot[k].z);
  }
  EXPECT_EQ(TEAM_targets[1].slot[0].x, 5.0f) << "side 1 has no players";
  // The players, teams and targets are global, so they are emptied for the tests that follow.
  for (MatchPlayer& p : AI_players) p = MatchPlayer{};
  AI_teams[0] = AI_teams[1] = MatchTeam{};
  for (TeamTargets& t : TEAM_targets) t = TeamTargets{};
}

// ---- names ---------------------------------------------------------------------

TEST_F(FormationTest, ShippedNamesResolveAndGroupIntoBases) {
  std::vector<formgen::NameRow> rows;
  std::string error;
  ASSERT_TRUE(formgen::ParseNames(ReadText(SourceDir() + "names.txt"), &rows, &error)) << error;
  std::vector<FormationNameRow> view;
  // The names go in with their order reversed, so the ascending ids checked below come from the
  // sorting in FORMATION_setNames.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) view.push_back({it->id, it->name.c_str()});
  FORMATION_setNames(view.data(), static_cast<int>(view.size()));
  ASSERT_EQ(FORMATION_getNameCount(), static_cast<int>(rows.size()));
  for (int n = 0; n < FORMATION_getNameCount(); ++n) {
    EXPECT_EQ(FORMATION_getName(n), rows[n].name) << "ids ascending";
    EXPECT_NE(FORMATION_getByNameIndex(n), nullptr) << rows[n].name;
    EXPECT_GE(FORMATION_getBaseIndex(n), 0) << rows[n].name;
  }
  EXPECT_STREQ(FORMATION_getBaseName(0), "4-4-2");
  EXPECT_EQ(FORMATION_getBaseName(FORMATION_getBaseCount()), nullptr);
  // These kinds are not those of the index: here N is 0, A is 1 and D is 2, while
  // FORMATION_findIndexEntry takes A as 2 and D as 0. Mixing the two numberings would pick the
  // wrong formation.
  EXPECT_EQ(FORMATION_getKind(1), 0);  // 4_4_2N
  EXPECT_EQ(FORMATION_getKind(2), 1);  // 4_4_2A
  EXPECT_EQ(FORMATION_getKind(3), 2);  // 4_4_2D
  EXPECT_EQ(FORMATION_getKind(0), 0);  // 4_4_2: last character "2"
  EXPECT_EQ(FORMATION_getKind(-5), 0);
  EXPECT_EQ(FORMATION_getIndexForKind(0, 1), 2);
  EXPECT_EQ(FORMATION_getForKind(0, 2), FORMATION_findByName("4_4_2D"));
}

TEST_F(FormationTest, NameListsOrderStablyAndFallBack) {
  const FormationNameRow rows[] = {
      {5, "3_4_3A"}, {0, "Special"}, {2, "4_4_2N"}, {2, "4_4_2A"}, {1, "4_4_2"},
      {9, "much_too_long_name"}, {7, "5_4_1"},
  };
  // The name of 18 characters is refused with one alert and the other six are kept. Sorting by id
  // is stable: both names with id 2 stay in the order given, N before A.
  FORMATION_setNames(rows, 7);
  EXPECT_EQ(AlertLines(), 1) << g_printed;
  const char* expected[] = {"Special", "4_4_2", "4_4_2N", "4_4_2A", "3_4_3A", "5_4_1"};
  ASSERT_EQ(FORMATION_getNameCount(), 6);
  for (int n = 0; n < 6; ++n) EXPECT_STREQ(FORMATION_getName(n), expected[n]);
  // Name 0 stays out of the bases; its base is not listed.
  ASSERT_EQ(FORMATION_getBaseCount(), 3);
  EXPECT_STREQ(FORMATION_getBaseName(0), "4-4-2");
  EXPECT_STREQ(FORMATION_getBaseName(1), "3-4-3");
  EXPECT_STREQ(FORMATION_getBaseName(2), "5-4-1");
  EXPECT_EQ(FORMATION_getBaseIndex(0), -1);
  EXPECT_EQ(FORMATION_getBaseIndex(99), 2);  // clamped to the last name
  // The wanted letter is tried first, then N, then the bare name. Base 0 has both 4_4_2N and
  // 4_4_2, and asking for D gives the N form at 2, not the bare one at 1. When nothing fits, or
  // the base does not exist, the result is the name count, 6, so a caller has to check it before
  // using it as an index.
  struct Case {
    int base, kind, index;
  } cases[] = {
      {0, 0, 2}, {0, 1, 3}, {0, 2, 2},  // no D: the N form
      {1, 1, 4}, {1, 0, 6},             // 3-4-3 has neither N nor a bare name
      {2, 2, 5},                        // bare 5_4_1
      {7, 0, 6},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FORMATION_getIndexForKind(c.base, c.kind), c.index) << c.base << "/" << c.kind;
  // The index has a 4_4_2D although the names do not list it.
  EXPECT_EQ(FORMATION_getForKind(0, 2), FORMATION_findByName("4_4_2D"));
  // The record is looked up in the index by kind, so 5_4_1N is found although the list has just
  // the bare 5_4_1.
  EXPECT_EQ(FORMATION_getForKind(2, 0), FORMATION_findByName("5_4_1N"));
  EXPECT_EQ(FORMATION_getForKind(1, 0), nullptr);
}

TEST_F(FormationTest, NameListsKeepTheirCapacities) {
  std::vector<std::string> names;
  for (int i = 0; i < 70; ++i) names.push_back(std::to_string(i) + "_" + std::to_string(i) + "N");
  std::vector<FormationNameRow> rows;
  // The rows hold pointers into the strings, so names is filled completely first; adding to it
  // later could move the strings and leave the pointers stale.
  for (int i = 0; i < 70; ++i) rows.push_back({i, names[i].c_str()});
  FORMATION_setNames(rows.data(), 70);
  EXPECT_EQ(FORMATION_getNameCount(), FORMATION_MAXNAMES);
  EXPECT_EQ(FORMATION_getBaseCount(), FORMATION_MAXBASES);
  // The numbers differ, so each name brings a base of its own. Name 40 is kept, but its base no
  // longer fits and reads as -1, as for a base that is not listed.
  EXPECT_EQ(FORMATION_getBaseIndex(40), -1);
  EXPECT_EQ(AlertLines(), 2) << g_printed;
}

}  // namespace
