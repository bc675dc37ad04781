// Database files and their lifecycle over the shipped data set; missing and
// damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/db/dbinsert.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbupdate.h"
#include "shell/db/tests/dbdataset.h"

namespace {

// Looks up the main database on each call, so the count comes from whichever engine is open now,
// including a new one after DB_openAll. It dereferences that pointer, so it must not be called
// between DB_closeForMatch and DB_openAll, when the pointer is null.
int FixtureRows(int32_t rtsg, int32_t gameNumber) {
  DbQuery q = DB_getMainDatabase()->Select("fixtures");
  q.Where(DbAnd(DbIntEquals("rtsg", rtsg), DbIntEquals("game_number", gameNumber)));
  return q.Count();
}

// Goes through MakeCurrent to reach the page store, so calling this also makes the file's database
// the current one.
DbPageStore* StoreOf(DbFile& file) { return file.GetDatabase()->MakeCurrent(); }

}  // namespace

using DbLifecycle = DataSetTest;

// Takes one inserted row through front end, match and front end again, checking the page store,
// text cache and reservations on each side.
TEST_F(DbLifecycle, InsertedRowsOutliveTheMatch) {
  const int32_t rtsg = 0x01100100;
  // The value is 163840007, with 7 in the low ten bits, so game + 1 further down alters only those
  // bits and names a second, distinct row.
  const int32_t game = (160000 << 10) | 7;
  ASSERT_EQ(FixtureRows(rtsg, game), 0);
  DbValueList keys("rtsg", rtsg);
  keys.SetSecond("game_number", game);
  DbRecordWriter writer = Main().Insert(keys).Into("fixtures");
  ASSERT_TRUE(writer.Values(DbSetInt("home_id", 1), DbSetInt("away_id", 2)));
  // The writer is finished before the row is counted and before the engine closes.
  writer.Finish();
  ASSERT_EQ(FixtureRows(rtsg, game), 1);

  // Match entry: the main engine goes, the language database is paged.
  DB_closeForMatch();
  // From here to DB_openAll no main engine exists, so only the language file may be queried.
  EXPECT_EQ(DB_getState(), DB_STATE_MATCH);
  EXPECT_EQ(DB_getMainDatabase(), nullptr);
  DbFile& language = Lang()->File();
  // 0x8000 is 32768 bytes, which makes 128 pages of 256 bytes.
  EXPECT_EQ(language.GetImageSize(), 0x8000);
  DbPageStore* store = StoreOf(language);
  EXPECT_FALSE(store->IsWholeImage());
  EXPECT_EQ(store->PageSize(), 256);
  EXPECT_TRUE(Lang()->IsCacheActive());
  for (const DbTableReservation* r = DB_getReservations(); r < DB_getReservations() + DB_RESERVATIONCOUNT;
       ++r) {
    // Only reservations on the main database must lose their engine, because the language database
    // stays open during the match.
    if (r->database == DB_FILE_MAIN) {
      EXPECT_EQ(r->engine, nullptr) << r->table;
    }
  }

  // Texts outside the cache come page by page from the file; cached ones
  // from memory.
  int faults = store->FaultCount();
  EXPECT_EQ(Lang()->GetString(3000).Text(), std::string("Menu text 3000"));
  EXPECT_EQ(Lang()->GetString(100).Text(), std::string("Menu text 100"));
  // At least one of the two uncached reads must fault. The exact number is left open because it
  // depends on which pages are already loaded.
  EXPECT_GT(StoreOf(language)->FaultCount(), faults);
  // A fresh count is taken after the uncached reads, so the equality below measures the read of
  // text 5200 alone.
  faults = StoreOf(language)->FaultCount();
  EXPECT_EQ(Lang()->GetString(5200).Text(), std::string("Match text 5200"));
  EXPECT_EQ(StoreOf(language)->FaultCount(), faults);

  // Front-end entry: a new engine, the reservations attached to it, the row
  // still there.
  DB_openAll();
  // A null database has to end the test here, since FixtureRows dereferences it.
  ASSERT_NE(DB_getMainDatabase(), nullptr);
  EXPECT_EQ(FixtureRows(rtsg, game), 1);
  EXPECT_FALSE(Lang()->IsCacheActive());
  EXPECT_TRUE(StoreOf(language)->IsWholeImage());
  for (const DbTableReservation* r = DB_getReservations(); r < DB_getReservations() + DB_RESERVATIONCOUNT;
       ++r) {
    EXPECT_NE(r->overlay, nullptr) << r->table;
    // Each reservation has to point at the engine its own file has now; one left from before the
    // match would fail this comparison.
    EXPECT_EQ(r->engine, DB_getFile(r->database)->GetDatabase()->GetEngine()) << r->table;
  }

  // The new engine takes further rows in the same overlay.
  DbValueList more("rtsg", rtsg);
  more.SetSecond("game_number", game + 1);
  // This insert gives only the two key values and no others, and Finish still has to report
  // success.
  EXPECT_TRUE(Main().Insert(more).Into("fixtures").Finish());
  EXPECT_EQ(FixtureRows(rtsg, game + 1), 1);
}

// Compares database and buffer pointers before and after a repeated call, so a transition that
// replaced either one would be noticed.
TEST_F(DbLifecycle, RepeatedTransitionsDoNothing) {
  REDUX::Database* main = DB_getMainDatabase();
  DbPageStore* store = StoreOf(*DB_getMainDatabaseFile());
  void* buffer = store->Buffer();
  DB_openAll();  // already open for the front end
  EXPECT_EQ(DB_getMainDatabase(), main);
  EXPECT_EQ(StoreOf(*DB_getMainDatabaseFile())->Buffer(), buffer);

  DB_closeForMatch();
  // The buffer is noted after the first close, because that close itself turns the language file
  // from a whole image into a paged one.
  void* languageBuffer = StoreOf(Lang()->File())->Buffer();
  DB_closeForMatch();
  EXPECT_EQ(StoreOf(Lang()->File())->Buffer(), languageBuffer);
  EXPECT_EQ(DB_getState(), DB_STATE_MATCH);
}

TEST_F(DbLifecycle, PagesHalveUntilTheyFitTheFile) {
  // Each file was loaded whole with 512 KB pages asked for: the page is the
  // largest power-of-two fraction of that which the file holds.
  for (DbFile* file : {DB_getMainDatabaseFile(), DB_getMetaDatabaseFile()}) {
    // The three checks together allow one value only: a divisor of 0x80000 is a power of two, and
    // just one power of two is at most the size while its double is above it. They hold for files
    // below 1 MB, since the page cannot exceed 512 KB.
    int32_t size = file->GetImageSize();
    int32_t chunk = file->GetChunkSize();
    EXPECT_LE(chunk, size) << file->GetFileName();
    EXPECT_GT(chunk * 2, size) << file->GetFileName();
    EXPECT_EQ(0x80000 % chunk, 0) << file->GetFileName();
  }
  // A 300 KB file gets 256 KB pages.
  int32_t chunk = 0x80000;
  while (300 * 1024 < chunk) chunk /= 2;
  EXPECT_EQ(chunk, 256 * 1024);
}

TEST_F(DbLifecycle, ResetTablesDiscardsTheGamesChanges) {
  DbQuery q = Main().Select("playerstats");
  q.Where(DbIntEquals("playerid", 1001));
  ASSERT_EQ(q.Count(), 1);
  int32_t morale = DbResultRef(q.Run())->GetRow(0).GetInt("morale");
  // Picks 7 unless the player already has 7, then 8, so the update is certain to change the stored
  // value.
  ASSERT_TRUE(q.Update(DbSetInt("morale", morale == 7 ? 8 : 7)));
  EXPECT_NE(DbResultRef(q.Run())->GetRow(0).GetInt("morale"), morale);
  DB_resetTables();
  // Runs the same query object again after the reset, so it has to see the restored row and not
  // the result of its earlier run.
  EXPECT_EQ(DbResultRef(q.Run())->GetRow(0).GetInt("morale"), morale);
  // The file must still answer for its records and attributes after the reset.
  EXPECT_EQ(DB_getMainDatabaseFile()->CountRecords("teams"), 10);
  EXPECT_GT(DB_getMainDatabaseFile()->GetAttributeCount("players"), 40);
}

TEST_F(DbLifecycle, SameNameUnderTheLanguagesComparisonDoesNotReopen) {
  DbFile& file = Lang()->File();
  // Copied into a string, so the later comparison does not depend on what SetFileName does to the
  // file's own name.
  std::string name = file.GetFileName();
  DbPageStore* store = StoreOf(file);
  int faults = store->FaultCount();
  std::string upper = name;
  // The cast to unsigned char matters because toupper is undefined for negative values other than
  // EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(file.SetFileName(upper.c_str()));
  // The name keeps its first spelling; the upper-case one is accepted but not stored.
  EXPECT_EQ(std::string(file.GetFileName()), name);
  EXPECT_EQ(StoreOf(file)->FaultCount(), faults);  // not reset
}

TEST_F(DbLifecycle, MetaDatabaseFieldsById) {
  DbFile* meta = DB_getMetaDatabaseFile();
  EXPECT_EQ(meta->GetFieldById("stadiummodelmap", "overcastday", 3), 0);
  EXPECT_EQ(meta->GetFieldById("stadiummodelmap", "overcastday", 4), 1);
  // An id without a match gives -1, which stays distinct from the 0 that id 3 gives.
  EXPECT_EQ(meta->GetFieldById("stadiummodelmap", "overcastday", 99), -1);
}

// ------------------------------------------------------------- bad files

namespace {

namespace fs = std::filesystem;

// An install folder holding copies of the shipped databases, one of them
// replaced by the given bytes (or missing when null). A death test's child
// runs the test again and dies inside it, so it never removes what it made:
// it inherits the folder's name and uses the one the parent removes.
class BrokenInstall {
 public:
  // Clears the folder, copies all five databases, then removes or replaces the one named by
  // relative, so a single file differs from a good install.
  BrokenInstall(const char* relative, const std::vector<char>* bytes) {
    const char* inherited = std::getenv("KIVO_DBFILES_TEST_ROOT");
    root_ = inherited ? fs::path(inherited)
                      : fs::temp_directory_path() / ("kivo_dbfiles_" + std::to_string(getpid()));
    // Set before the death test starts its child, which then inherits the name. Without it the
    // child would build a folder from its own process id that nobody removes. In the parent, later
    // cases find the variable set too and reuse the same folder.
    if (!inherited) setenv("KIVO_DBFILES_TEST_ROOT", root_.c_str(), 1);
    // The child finds the parent's copies already there, and copy_file fails on an existing
    // target, so the folder must be emptied first.
    fs::remove_all(root_);
    fs::create_directories(root_ / "data/cmn/fe");
    fs::path from = fs::path(DataSetFolder()) / "data/cmn";
    for (const char* f : {"kivo.db", "meta.db", "fe/eng.db", "fe/fre.db", "fe/ger.db"})
      fs::copy_file(from / f, root_ / "data/cmn" / f);
    fs::remove(root_ / "data/cmn" / relative);
    // A null pointer leaves the file missing, while an empty vector creates a file of zero bytes;
    // the cases below use both.
    if (bytes)
      std::ofstream(root_ / "data/cmn" / relative, std::ios::binary).write(bytes->data(), bytes->size());
  }
  ~BrokenInstall() { fs::remove_all(root_); }
  std::string Folder() const { return root_.string(); }

 private:
  fs::path root_;
};

std::vector<char> ReadShipped(const char* relative) {
  std::ifstream in(fs::path(DataSetFolder()) / "data/cmn" / relative, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Repeats the start sequence of DataSetTest::SetUp with a folder of the caller's choice. The
// settings and folders have to be in place before DB_startup reads the databases.
void StartFrom(const std::string& folder) {
  SettingsStore* s = SettingsStore::Instance();
  s->Shutdown();
  s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  s->SetString("AVAILABLE_LANGS", "eng,fre,ger");
  os::SetMessageBoxHeadless(true);
  DATAFILE_setFolders(folder.c_str(), "", "");
  DB_startup();
}

}  // namespace

TEST(DbFileDeathTest, MissingOrDamagedDatabasesStopWithASystemMessage) {
  if (!DataSetFolder()) GTEST_SKIP() << "KIVO_BINARY_DIR is not set";
  // In this style the child runs the test program again from the start instead of continuing from
  // a fork, which is why BrokenInstall passes its folder name on.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<char> shipped = ReadShipped("kivo.db");
  std::vector<char> badMagic = shipped;
  badMagic[0] = 'X';
  // Keeps the real first 64 bytes, so the start of the file is intact and the rest is missing.
  std::vector<char> truncated(shipped.begin(), shipped.begin() + 64);
  std::vector<char> empty;
  std::vector<char> language = ReadShipped("fe/eng.db");
  std::vector<char> languageCut(language.begin(), language.begin() + language.size() / 6);
  struct Case {
    const char* file;
    const std::vector<char>* bytes;
  } cases[] = {{"kivo.db", nullptr}, {"kivo.db", &badMagic}, {"kivo.db", &truncated},
               {"kivo.db", &empty},  {"meta.db", nullptr},   {"fe/eng.db", &languageCut}};
  for (const Case& c : cases) {
    BrokenInstall install(c.file, c.bytes);
    // Passes only if the process exits with code 1 and its error output matches the text;
    // returning normally from StartFrom fails the case.
    EXPECT_EXIT(StartFrom(install.Folder()), ::testing::ExitedWithCode(1),
                "KIVO 2005 is not installed correctly. Please reinstall.")
        << c.file;
  }
}

TEST(DbFileReader, ReadsAreClippedToTheFile) {
  if (!DataSetFolder()) GTEST_SKIP() << "KIVO_BINARY_DIR is not set";
  DATAFILE_setFolders(DataSetFolder(), "", "");
  DbFileReader reader;
  EXPECT_FALSE(reader.Open("data/cmn/nosuch.db"));
  EXPECT_EQ(reader.GetSize(), 0);
  ASSERT_TRUE(reader.Open("data/cmn/meta.db"));
  int size = reader.GetSize();
  // Makes sure that size - 8 below is a valid offset.
  ASSERT_GT(size, 16);
  std::vector<uint8_t> bytes(64, 0xEE);
  // The last 8 bytes of the file land in bytes[0] to bytes[7], so bytes[8] must keep its 0xEE
  // filler. The check on bytes[7] relies on the file not ending in 0xEE.
  reader.Read(size - 8, 64, bytes.data());  // only 8 bytes exist
  EXPECT_NE(bytes[7], 0xEE);
  EXPECT_EQ(bytes[8], 0xEE);
  std::fill(bytes.begin(), bytes.end(), 0xEE);
  // A read at the end, one before the start and one with a negative length must each leave the
  // buffer alone.
  reader.Read(size, 4, bytes.data());
  reader.Read(-4, 4, bytes.data());
  reader.Read(0, -1, bytes.data());
  EXPECT_EQ(bytes[0], 0xEE);
  reader.Close();
  EXPECT_EQ(reader.Handle(), 0);
}
