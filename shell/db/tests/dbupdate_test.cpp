// Overlays: copy on write, column updates, insertions and deletions, string
// heaps, fixed reserves and the failures they report.
#include <gtest/gtest.h>

#include "shell/db/dbbytes.h"
#include "shell/db/tests/dbquerytestutil.h"
#include "shell/db/tests/dbworkload.h"

namespace {

using V = std::vector<int32_t>;

// "items": key id 1..10, a float (word 1), a name (word 2), a 0..99 rating.
// "pairs": keys (a, b). "owners": keys (owner, id), each linking to an item.
std::vector<dbbuild::Table> Tables() {
  dbbuild::Table items{
      "items", {IntCol("id"), TextCol("name"), PackedCol("rating", 0, 99), FloatCol("weight")}, {}};
  for (int i = 1; i <= 10; ++i)
    items.rows.push_back({I(i), S(("item" + std::to_string(i)).c_str()), I(i * 5), F(i * 0.5f)});
  dbbuild::Table pairs{"pairs", {IntCol("a"), IntCol("b"), PackedCol("v", 0, 1000)}, {}};
  pairs.rows = {{I(1), I(1), I(11)}, {I(1), I(2), I(12)}, {I(2), I(1), I(21)}, {I(3), I(7), I(37)}};
  dbbuild::Table owners{"owners", {IntCol("owner"), IntCol("id"), PackedCol("share", 0, 100)}, {}};
  owners.rows = {{I(1), I(2), I(50)}, {I(1), I(3), I(60)}, {I(2), I(2), I(70)}};
  return {items, pairs, owners};
}

V Ids(QueryDb& q, const char* table = "items", const char* column = "id") {
  DbQuery all = q.db().Select(table);
  return q.Column(all, column);
}

TEST(DbUpdate, CopyOnWriteMovesARecordIntoTheOverlayOnce) {
  QueryDb q(Tables());
  DbTableRef overlay = q.Overlay("items");
  DbQuery four = q.db().Select("items");
  four.Where(DbIntEquals("id", 4));
  EXPECT_TRUE(four.Update(DbSetInt("rating", 77), DbSetFloat("weight", 9.5f)));
  EXPECT_EQ(overlay->RecordCount(), 1);
  EXPECT_TRUE(overlay->IsImageRecordDeleted(3));
  // The record appears once, from the overlay, after the image rows.
  EXPECT_EQ(Ids(q), (V{1, 2, 3, 5, 6, 7, 8, 9, 10, 4}));
  EXPECT_EQ(q.Column(four, "rating"), (V{77}));
  // Updated again: changed in place, not copied again.
  EXPECT_TRUE(four.Update(DbAddInt("rating", 1), DbSubFloat("weight", 0.5f)));
  EXPECT_EQ(overlay->RecordCount(), 1);
  DbResultRef rows(four.Run());
  EXPECT_EQ(rows->GetRow(0).GetInt("rating"), 78);
  EXPECT_EQ(rows->GetRow(0).GetFloat("weight"), 9.0f);
  EXPECT_EQ(std::string(rows->GetRow(0).GetText("name").c_str()), "item4");  // the image string
  EXPECT_EQ(q.db().Select("items").Count(), 10);
}

TEST(DbUpdate, EachRecordChangesOncePerCall) {
  QueryDb q(Tables());
  DbTableRef overlay = q.Overlay("items");
  // Image records copied during the call are met again among the overlay
  // records; both columns still change once.
  DbQuery low = q.db().Select("items");
  low.Where(DbIntLessEqual("id", 3));
  EXPECT_TRUE(low.Update(DbAddInt("rating", 1), DbAddFloat("weight", 1.0f)));
  EXPECT_EQ(q.Column(low, "rating"), (V{6, 11, 16}));
  DbResultRef rows(low.Run());
  EXPECT_EQ(rows->GetRow(2).GetFloat("weight"), 2.5f);
  // A mix of overlay and image records.
  DbQuery some = q.db().Select("items");
  some.Where(DbOr(DbIntEquals("id", 2), DbIntEquals("id", 5)));
  EXPECT_TRUE(some.Update(DbAddInt("rating", 10)));
  EXPECT_EQ(q.Column(some, "rating"), (V{21, 35}));
  EXPECT_EQ(overlay->RecordCount(), 4);
  // A linked record reached from several rows changes once.
  DbTableRef items = overlay;
  DbQuery linked = q.db().Select("owners");
  linked.Join("items");
  // owners has no overlay: its share cannot change, which is reported.
  EXPECT_FALSE(linked.Update(DbAddInt("rating", 1), DbAddInt("share", 1)));
  DbQuery two = q.db().Select("items");
  two.Where(DbIntEquals("id", 2));
  EXPECT_EQ(q.Column(two, "rating"), (V{22}));
  EXPECT_EQ(Ids(q, "owners", "share"), (V{50, 60, 70}));
}

TEST(DbUpdate, UpdateReportsWhatItCouldNotStore) {
  QueryDb q(Tables());
  DbQuery owners = q.db().Select("owners");
  EXPECT_FALSE(owners.Update(DbSetInt("share", 1)));        // no overlay
  EXPECT_TRUE(owners.Update(DbSetInt("nosuchcolumn", 1)));  // nothing to change

  // A fixed overlay with room for one record: the second copy fails, and
  // its image record stays visible and unchanged.
  DbTableRef overlay = q.Overlay("items", true, 1, 8);
  DbQuery two = q.db().Select("items");
  two.Where(DbIntLessEqual("id", 2));
  EXPECT_FALSE(two.Update(DbSetInt("rating", 99)));
  EXPECT_EQ(overlay->RecordCount(), 1);
  EXPECT_EQ(Ids(q), (V{2, 3, 4, 5, 6, 7, 8, 9, 10, 1}));
  EXPECT_EQ(Ids(q, "items", "rating"), (V{10, 15, 20, 25, 30, 35, 40, 45, 50, 99}));

  // 8 heap bytes: "abcde" (2 + 5, padded to 8) fits once, then no more.
  DbQuery one = q.db().Select("items");
  one.Where(DbIntEquals("id", 1));
  EXPECT_TRUE(one.Update(DbSetString("name", "abcde")));
  EXPECT_FALSE(one.Update(DbSetString("name", "xy"), DbSetInt("rating", 3)));
  DbResultRef rows(one.Run());
  EXPECT_EQ(std::string(rows->GetRow(0).GetText("name").c_str()), "abcde");
  EXPECT_EQ(rows->GetRow(0).GetInt("rating"), 3);  // the number was stored
  overlay->SetGrowable(true);
  EXPECT_TRUE(one.Update(DbSetString("name", "xy")));
  EXPECT_TRUE(two.Update(DbSetInt("rating", 98)));
  EXPECT_EQ(Ids(q, "items", "rating"), (V{15, 20, 25, 30, 35, 40, 45, 50, 98, 98}));
}

TEST(DbUpdate, PackedStoresAreClamped) {
  QueryDb q(Tables());
  DbTableRef overlay = q.Overlay("items");
  DbQuery one = q.db().Select("items");
  one.Where(DbIntEquals("id", 1));  // rating 5
  EXPECT_TRUE(one.Update(DbSubInt("rating", 10)));
  EXPECT_EQ(q.Column(one, "rating"), (V{0}));
  EXPECT_TRUE(one.Update(DbSetInt("rating", 150)));
  EXPECT_EQ(q.Column(one, "rating"), (V{99}));
  EXPECT_TRUE(one.Update(DbAddInt("rating", -2147483647 - 1)));
  EXPECT_EQ(q.Column(one, "rating"), (V{0}));
  // Packed bits of the neighbours stay.
  DbQuery pairs = q.db().Select("pairs");
  DbTableRef p = q.Overlay("pairs");
  pairs.Where(DbIntEquals("a", 3));
  EXPECT_TRUE(pairs.Update(DbSetInt("v", 1000)));
  EXPECT_EQ(Ids(q, "pairs", "v"), (V{11, 12, 21, 1000}));
  EXPECT_EQ(Ids(q, "pairs", "b"), (V{1, 2, 1, 7}));
  // Text cannot go into a number column, nor a number into a text column.
  EXPECT_FALSE(one.Update(DbSetInt("name", 5)));
  EXPECT_FALSE(one.Update(DbSetString("rating", "5")));
  EXPECT_EQ(std::string(DbResultRef(one.Run())->GetRow(0).GetText("name").c_str()), "item1");
}

TEST(DbUpdate, KeyUpdatesKeepTheOverlaySorted) {
  QueryDb q(Tables());
  DbTableRef overlay = q.Overlay("items", false);  // a full copy
  DbQuery three = q.db().Select("items");
  three.Where(DbIntEquals("id", 3));
  EXPECT_TRUE(three.Update(DbSetInt("id", 42)));
  EXPECT_EQ(Ids(q), (V{1, 2, 4, 5, 6, 7, 8, 9, 10, 42}));
  DbQuery found = q.db().Select("items");
  found.Where(DbIntEquals("id", 42));
  EXPECT_EQ(q.Column(found, "rating"), (V{15}));
  DbQuery some = q.db().Select("items");
  some.Where(DbIntGreaterEqual("id", 9));
  EXPECT_TRUE(some.Update(DbSubInt("id", 8)));
  EXPECT_EQ(Ids(q), (V{1, 1, 2, 2, 4, 5, 6, 7, 8, 34}));
  found.Where(DbIntEquals("id", 2));
  EXPECT_EQ(q.Column(found, "rating"), (V{10, 50}));
}

TEST(DbInsert, AbsentKeysTakeTheNextValue) {
  QueryDb q(Tables());
  DbTableRef overlay = q.Overlay("items");
  // The image holds keys 1-10: a record without a key gets 11, then 12.
  EXPECT_TRUE(q.db().Insert(DbValueList()).Into("items").Finish());
  EXPECT_TRUE(q.db().Insert(DbValueList()).Into("items").Values(DbSetString("name", "new")));
  EXPECT_EQ(Ids(q), (V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(std::string(DbResultRef(q.db().Select("items").Run())->GetRow(11).GetText("name").c_str()),
            "new");

  // Two keys: a missing second key follows the largest under the first.
  DbTableRef pairs = q.Overlay("pairs");
  DbValueList first("a", 1);
  EXPECT_TRUE(q.db().Insert(first).Into("pairs").Finish());
  DbValueList second;
  second.SetSecond("b", 5);
  EXPECT_TRUE(q.db().Insert(second).Into("pairs").Finish());  // a = 3 + 1
  DbValueList none;
  EXPECT_TRUE(q.db().Insert(none).Into("pairs").Finish());  // a = 5, b = 0
  DbValueList fresh("a", 9);
  EXPECT_TRUE(q.db().Insert(fresh).Into("pairs").Finish());  // no record under 9: b = 0
  EXPECT_EQ(Ids(q, "pairs", "a"), (V{1, 1, 2, 3, 1, 4, 5, 9}));
  EXPECT_EQ(Ids(q, "pairs", "b"), (V{1, 2, 1, 7, 3, 5, 0, 0}));
  // Overlay records stay in key order.
  for (int i = 1; i < pairs->RecordCount(); ++i) EXPECT_LE(pairs->KeyOf(i - 1, 0), pairs->KeyOf(i, 0));
}

TEST(DbInsert, RecordsLandAtTheirSortedPlace) {
  QueryDb q(Tables());
  DbTableRef overlay = q.Overlay("items", true, 4, 0);
  for (int key : {3, 7, 5}) ASSERT_TRUE(q.db().Insert(DbValueList("id", key)).Into("items").Finish());
  ASSERT_EQ(overlay->RecordCount(), 3);
  EXPECT_EQ(overlay->KeyOf(0, 0), 3);
  EXPECT_EQ(overlay->KeyOf(1, 0), 5);
  EXPECT_EQ(overlay->KeyOf(2, 0), 7);
  // A key set by an update moves the record to its place.
  EXPECT_TRUE(
      q.db().Insert(DbValueList("id", 100)).Into("items").Values(DbSetInt("id", 4), DbSetInt("rating", 44)));
  EXPECT_EQ(overlay->KeyOf(1, 0), 4);
  // The reserve of four records is used up: nothing more goes in.
  EXPECT_FALSE(q.db().Insert(DbValueList("id", 6)).Into("items").Finish());
  EXPECT_EQ(overlay->RecordCount(), 4);
  // Tables without an overlay take no records.
  DbInsert insert = q.db().Insert(DbValueList("owner", 1));
  DbRecordWriter writer = insert.Into("owners");
  EXPECT_TRUE(insert.IsUsed());
  EXPECT_FALSE(writer.Values(DbSetInt("share", 1)));
  EXPECT_TRUE(writer.Finish());  // Values has run
}

TEST(DbDelete, ImageRecordsHideAndOverlayRecordsGo) {
  QueryDb q(Tables());
  DbTableRef overlay = q.Overlay("items");
  DbQuery all = q.db().Select("items");
  EXPECT_EQ(all.Count(), 10);
  DbQuery four = q.db().Select("items");
  four.Where(DbIntEquals("id", 4));
  four.Delete();
  EXPECT_EQ(all.Count(), 9);
  EXPECT_EQ(four.Count(), 0);
  for (int key = 20; key < 27; ++key)
    ASSERT_TRUE(q.db().Insert(DbValueList("id", key)).Into("items").Finish());
  // Overlay records 2 and 5 (keys 22 and 25) go; the others keep their order.
  DbQuery two = q.db().Select("items");
  two.Where(DbOr(DbIntEquals("id", 22), DbIntEquals("id", 25)));
  two.Delete();
  EXPECT_EQ(Ids(q), (V{1, 2, 3, 5, 6, 7, 8, 9, 10, 20, 21, 23, 24, 26}));
  EXPECT_EQ(all.Count(), 14);
  // Joined records stay; a limit counts rows of both passes.
  DbQuery joined = q.db().Select("items");
  joined.Join("pairs").Where(DbIntGreater("id", 0));
  EXPECT_EQ(joined.Count(), 0);  // pairs are keyed (a, b): items have no a
  DbQuery limited = q.db().Select("items");
  limited.Where(DbIntGreater("id", 8)).Limit(3);
  limited.Delete();
  EXPECT_EQ(Ids(q), (V{1, 2, 3, 5, 6, 7, 8, 21, 23, 24, 26}));
}

TEST(DbStrings, HeapEntriesAndTheirRemoval) {
  QueryDb q(Tables());
  DbTableRef overlay = q.Overlay("items", true, 8, 256);
  DbQuery one = q.db().Select("items");
  one.Where(DbIntEquals("id", 1));
  // Setting a string twice leaves two entries: "first" (2 + 5 -> 8 bytes),
  // "second" (2 + 6 -> 8).
  EXPECT_TRUE(one.Update(DbSetString("name", "first")));
  EXPECT_TRUE(one.Update(DbSetSystemString("name", "second")));
  EXPECT_EQ(overlay->Strings().Size(), 16u);
  DbQuery two = q.db().Select("items");
  two.Where(DbIntEquals("id", 2));
  EXPECT_TRUE(two.Update(DbSetString("name", "a longer name than fifteen")));  // 2 + 26 -> 28
  EXPECT_EQ(overlay->Strings().Size(), 44u);
  const DbHandle slot = static_cast<DbHandle>(overlay->Slot()) << DB_SLOTSHIFT;
  EXPECT_EQ(DB_loadWord(overlay->RecordData(1) + 8), slot | DB_STRINGHEAPBIT | 16);

  // Removing record 1 cuts its entry ("second" at 8; "first" is no record's
  // string any more and stays) and lowers the handle stored after it.
  one.Delete();
  EXPECT_EQ(overlay->Strings().Size(), 36u);
  EXPECT_EQ(DB_loadWord(overlay->RecordData(0) + 8), slot | DB_STRINGHEAPBIT | 8);
  EXPECT_EQ(std::string(DbResultRef(two.Run())->GetRow(0).GetText("name").c_str()),
            "a longer name than fifteen");

  // A string copied by a look-up is shared: removing one record keeps it.
  DbValueList key("id", 2);
  DbQuery three = q.db().Select("items");
  three.Where(DbIntEquals("id", 3));
  EXPECT_TRUE(three.Update(DbSetFromLookup("name", key), DbSetFromLookup("weight", key),
                           DbSetFromLookup("rating", key)));
  DbResultRef r3(three.Run());
  EXPECT_EQ(std::string(r3->GetRow(0).GetText("name").c_str()), "a longer name than fifteen");
  EXPECT_EQ(r3->GetRow(0).GetFloat("weight"), 1.0f);
  EXPECT_EQ(r3->GetRow(0).GetInt("rating"), 10);
  two.Delete();
  EXPECT_EQ(std::string(DbResultRef(three.Run())->GetRow(0).GetText("name").c_str()),
            "a longer name than fifteen");
  // A look-up that finds no row, or of a key column, stores nothing.
  DbValueList missing("id", 77);
  EXPECT_FALSE(three.Update(DbSetFromLookup("rating", missing)));
  EXPECT_FALSE(three.Update(DbSetFromLookup("id", key)));
  EXPECT_EQ(q.Column(three, "rating"), (V{10}));
}

TEST(DbTable, FullCopiesAndReset) {
  QueryDb q(Tables());
  DbTableRef overlay = q.Overlay("items", false, 2, 64);
  EXPECT_EQ(overlay->RecordCount(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(overlay->IsImageRecordDeleted(i));
  EXPECT_EQ(Ids(q), (V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  DbQuery five = q.db().Select("items");
  five.Where(DbIntEquals("id", 5));
  EXPECT_TRUE(five.Update(DbSetString("name", "renamed")));
  five.Delete();
  ASSERT_TRUE(q.db().Insert(DbValueList()).Into("items").Finish());
  EXPECT_EQ(Ids(q), (V{1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));
  overlay->Reset();
  EXPECT_EQ(Ids(q), (V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(overlay->Strings().Size(), 0u);
  EXPECT_EQ(std::string(DbResultRef(five.Run())->GetRow(0).GetText("name").c_str()), "item5");

  DbTableRef cow = q.Overlay("pairs");
  DbQuery pairs = q.db().Select("pairs");
  pairs.Delete();
  EXPECT_EQ(pairs.Count(), 0);
  cow->Reset();
  EXPECT_EQ(pairs.Count(), 4);
  EXPECT_EQ(cow->RecordCount(), 0);
}

TEST(DbTable, OverlaysAreRefusedForUnusableTables) {
  QueryDb q(Tables());
  EXPECT_FALSE(q.db().CreateOverlay("nosuchtable", 0, 1, 1, true));
  REDUX::Database closed;
  EXPECT_FALSE(closed.CreateOverlay("items", 0, 1, 1, true));
  DbTableRef ref = q.db().CreateOverlay("items", 7, 1, 1, true);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->KeptValue(), 7);
  EXPECT_FALSE(ref->IsGrowable());
  // Not installed: queries do not see it yet.
  EXPECT_EQ(q.db().GetTable("items"), nullptr);
}

}  // namespace

namespace {

std::vector<uint8_t> ImageOf(const std::vector<dbbuild::Table>& tables) {
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(dbbuild::WriteImage(tables, &image, &error)) << error;
  return image;
}

TEST(DbMemory, EverythingComesFromAndGoesBackToTheEngineAllocator) {
  std::vector<uint8_t> image = ImageOf(Tables());
  CountingAllocator allocator;
  {
    TestDb t(image, 0, 0, &allocator);
    int before = allocator.Allocs();
    DB_runWorkload(t.db());
    EXPECT_GT(allocator.Allocs(), before + 20);
  }
  EXPECT_EQ(allocator.Live(), 0);
}

TEST(DbMemory, AllocationFailuresLeaveNothingBroken) {
  std::vector<uint8_t> image = ImageOf(Tables());
  CountingAllocator reference;
  uint64_t full;
  int needed;
  {
    TestDb t(image, 0, 0, &reference);
    int before = reference.Allocs();
    full = DB_runWorkload(t.db());
    needed = reference.Allocs() - before;
  }
  // Failing from every allocation on in turn: no crash, no leak, and the
  // run that can allocate everything reads what the reference read.
  for (int n = 0; n <= needed; n = n < needed && n + 1 + n / 16 > needed ? needed : n + 1 + n / 16) {
    CountingAllocator allocator;
    {
      TestDb t(image, 0, 0, &allocator);
      allocator.FailFrom(allocator.Allocs() + n);
      uint64_t sum = DB_runWorkload(t.db());
      if (n == needed) {
        EXPECT_EQ(sum, full);
      }
    }
    EXPECT_EQ(allocator.Live(), 0) << n;
  }
}

}  // namespace
