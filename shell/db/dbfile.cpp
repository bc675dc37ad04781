// Database files, the reservations and the lifecycle.
#include "shell/db/dbfile.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/exit.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "shell/datafile.h"
#include "shell/db/dbcomputed.h"
#include "shell/db/dbimage.h"
#include "shell/db/dbquery.h"
#include "shell/db/languagedb.h"
#include "shell/sysmsg.h"

namespace {

// Keeps the main, meta and language images open as DbFile objects, each joining a reader, an image
// buffer and an engine that pages through both. The lifecycle functions at the end move them
// between the closed, front-end and match states recorded in g_state. Changed table data lives in
// the overlays of g_reservations, which are held apart from the files, so closing the main file
// does not lose it. DB_openAll creates the overlays only after the loads, because they are built
// from open tables, and then installs them in the current engines.
constexpr uint32_t kImageMagic = 0x4244564Bu;  // "KVDB"
constexpr uint32_t kImageVersion = 1;
constexpr int kDirectoryBytes = 20;  // magic, version, table count, name hash, first block

// CheckTables stops at the null entry, so it must stay last. "leagues" and "stadiums" are required
// here although they have no row in g_reservations.
const char* const kMainTables[] = {"teams",
                                   "teamplayerlinks",
                                   "specialteamplayers",
                                   "players",
                                   "playerwrite",
                                   "playerstats",
                                   "leagueteamlinks",
                                   "teamkits",
                                   "dna",
                                   "transactionhistory",
                                   "cup_history",
                                   "team_manager",
                                   "team_lookup",
                                   "fixtures",
                                   "rtsg",
                                   "team_manager_history",
                                   "leagues",
                                   "stadiums",
                                   nullptr};
const char* const kMetaTables[] = {"stadiummodelmap", nullptr};

DbFile& MainFile() {
  // Never destroyed: at process exit the file system and the heaps are gone,
  // and closing the file then would raise a fatal error inside the exit.
  static DbFile& file = *new DbFile("data/cmn/kivo.db");
  // The comma expression runs SetRequiredTables once, on the first call, so the list is in place
  // before a caller can reach Load.
  static bool init = (file.SetRequiredTables(kMainTables), true);
  (void)init;
  return file;
}

DbFile& MetaFile() {
  static DbFile& file = *new DbFile("data/cmn/meta.db");
  static bool init = (file.SetRequiredTables(kMetaTables), true);
  (void)init;
  return file;
}

int g_state = DB_STATE_CLOSED;
bool g_failing = false;
// Once this is true, AttachReservations fills in rows that have no overlay, whether it was dropped
// or could not be created.
bool g_reservationsMade = false;

// The values follow the field order of DbTableReservation. For "teams" that is fixed size 1, kept
// value 1, no full copy, 22 extra records and 704 extra string bytes, or 32 for each record. The
// number of rows must match DB_RESERVATIONCOUNT, since a shorter list would leave rows with a null
// table name.
DbTableReservation g_reservations[DB_RESERVATIONCOUNT] = {
    {DB_FILE_MAIN, "teams", 1, 1, 0, 22, 704, nullptr, nullptr},
    {DB_FILE_MAIN, "teamplayerlinks", 1, 0, 1, 660, 0, nullptr, nullptr},
    {DB_FILE_MAIN, "specialteamplayers", 1, 0, 1, 100, 0, nullptr, nullptr},
    {DB_FILE_MAIN, "players", 1, 1, 0, 660, 0, nullptr, nullptr},
    {DB_FILE_MAIN, "playerwrite", 1, 1, 1, 660, 21120, nullptr, nullptr},
    {DB_FILE_MAIN, "playerstats", 1, 0, 0, 2048, 0, nullptr, nullptr},
    {DB_FILE_MAIN, "leagueteamlinks", 1, 1, 1, 22, 0, nullptr, nullptr},
    {DB_FILE_MAIN, "teamkits", 1, 1, 0, 44, 0, nullptr, nullptr},
    {DB_FILE_MAIN, "dna", 1, 1, 0, 50, 2256, nullptr, nullptr},
    {DB_FILE_MAIN, "transactionhistory", 1, 0, 0, 100, 0, nullptr, nullptr},
    {DB_FILE_MAIN, "cup_history", 1, 0, 0, 256, 0, nullptr, nullptr},
    {DB_FILE_MAIN, "team_manager", 1, 1, 0, 8, 32, nullptr, nullptr},
    {DB_FILE_MAIN, "team_lookup", 1, 1, 1, 256, 0, nullptr, nullptr},
    {DB_FILE_MAIN, "fixtures", 1, 1, 0, 2048, 0, nullptr, nullptr},
    {DB_FILE_MAIN, "rtsg", 1, 1, 0, 128, 0, nullptr, nullptr},
    {DB_FILE_MAIN, "team_manager_history", 1, 0, 0, 30, 0, nullptr, nullptr},
    {DB_FILE_LANGUAGE, "language", 1, 1, 0, 100, 3200, nullptr, nullptr},
};

// Leaves the row without an overlay when its file is closed or the table gives none; that is not
// fatal.
void CreateReservation(DbTableReservation& row) {
  DbFile* file = DB_getFile(row.database);
  REDUX::Database* db = file ? file->GetDatabase() : nullptr;
  if (!db) return;
  // The last argument is the reverse of fullCopy: true for "teams" (0), false for "playerwrite"
  // (1).
  DbTableRef ref =
      db->CreateOverlay(row.table, row.keptValue, row.extraRecords, row.extraStringBytes, row.fullCopy != 1);
  DbTable* table = ref.Get();
  if (!table) {
    PRINT_alert("DB_createReservations - NO OVERLAY FOR TABLE %s\n", row.table);
    return;
  }
  // The row needs a reference of its own because ref goes out of scope at the end; DropReservation
  // gives it back.
  table->AddRef();
  table->SetGrowable(row.fixedSize == 0);
  row.overlay = table;
  row.engine = db->GetEngine();
}

void DropReservation(DbTableReservation& row) {
  if (row.overlay) row.overlay->Release();
  row.overlay = nullptr;
  row.engine = nullptr;
}

void CreateReservations() {
  for (DbTableReservation& row : g_reservations) CreateReservation(row);
  g_reservationsMade = true;
}

// Puts every overlay into the engine its file holds now: a reload may have
// made a new engine, and the one the overlay was created on may be gone.
void AttachReservations() {
  for (DbTableReservation& row : g_reservations) {
    DbFile* file = DB_getFile(row.database);
    REDUX::Database* db = file ? file->GetDatabase() : nullptr;
    row.engine = db ? db->GetEngine() : nullptr;
    // A reservation dropped while its file was closed (the language changed)
    // is made again over the file now open.
    if (db && !row.overlay && g_reservationsMade) CreateReservation(row);
    if (db && row.overlay) db->InstallOverlay(row.overlay);
  }
}

// Engines of closed files are gone: no reservation keeps pointing at one.
void ForgetClosedEngines() {
  for (DbTableReservation& row : g_reservations) {
    DbFile* file = DB_getFile(row.database);
    if (!file || !file->IsOpen()) row.engine = nullptr;
  }
}

// DB_fatalDatabase does not return, so callers can count on an open file afterwards. Passing the
// file's own flags to Load leaves them as DB_setMemoryFlags set them.
void LoadOrFail(DbFile& file, int32_t chunkSize, int32_t imageSize) {
  if (!file.Load(file.GetMemoryFlags(), chunkSize, imageSize)) DB_fatalDatabase(file, "MISSING OR DAMAGED");
}

}  // namespace

// ------------------------------------------------------------ DbFileReader

DbFileReader::~DbFileReader() { Close(); }

bool DbFileReader::Open(const char* name) {
  Close();
  char path[512];
  std::snprintf(path, sizeof path, "%s", name ? name : "");
  DATAFILE_resolveInPlace(path, sizeof path);
  handle_ = DATAFILE_openRead(path);
  if (!handle_) return false;
  uint32_t size = FILE_getsize(handle_, DATAFILE_PRIORITY);
  size_ = size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(size);
  return true;
}

void DbFileReader::Read(int offset, int size, void* destination) {
  if (!handle_ || !destination || offset < 0 || size <= 0 || offset >= size_) return;
  // With a file of 1000 bytes, a read of 12 bytes at 996 becomes 4, and the other 8 destination
  // bytes keep their old contents. The subtraction cannot go negative because offset is below
  // size_.
  if (size > size_ - offset) size = size_ - offset;
  FILE_read(handle_, static_cast<uint32_t>(offset), destination, static_cast<uint32_t>(size),
            DATAFILE_PRIORITY);
}

void DbFileReader::Close() {
  if (handle_) FILE_close(handle_, DATAFILE_PRIORITY);
  handle_ = 0;
  size_ = 0;
}

// --------------------------------------------------------- DbFileAllocator

void* DbFileAllocator::Alloc(size_t size) {
  // The tag the loader's prefixed allocation gives "DB" and "REDUX::Database".
  return MEM_allocaligned("DB::REDUX::Database", size, 16, 0,
                          static_cast<uint32_t>(owner_->GetMemoryFlags()));
}

void DbFileAllocator::Free(void* block) { MEM_free(block); }

// ------------------------------------------------------------------ DbFile

void* DB_interfaceAlloc(size_t size) { return MEM_alloc("DB::Interface Alloc", size, 0); }
void DB_free(void* block) { MEM_free(block); }

// The allocator only stores this pointer while the object is being built. It asks for the memory
// flags at each allocation, so later flag changes apply to it.
DbFile::DbFile(const char* fileName) : fileName_(fileName ? fileName : ""), allocator_(this) {}

DbFile::~DbFile() { Close(); }

bool DbFile::CheckImage() {
  int size = reader_.GetSize();
  // The lower bound guarantees a full directory; the upper one is the reach of the 26 offset bits
  // in a handle.
  if (size < kDirectoryBytes || static_cast<uint32_t>(size) > DB_MAXIMAGESIZE) return false;
  uint8_t head[12];
  std::memset(head, 0, sizeof head);
  reader_.Read(0, sizeof head, head);
  // Joins four bytes lowest first, whatever the byte order of the processor: 4B 56 44 42 gives
  // 0x4244564B.
  auto word = [&](int i) {
    return static_cast<uint32_t>(head[i]) | static_cast<uint32_t>(head[i + 1]) << 8 |
           static_cast<uint32_t>(head[i + 2]) << 16 | static_cast<uint32_t>(head[i + 3]) << 24;
  };
  return word(0) == kImageMagic && word(4) == kImageVersion;
}

bool DbFile::CheckTables() const {
  if (!engine_) return false;
  for (const char* const* t = required_; t && *t; ++t) {
    DbHandle block = engine_->GetBlock(*t);
    if (block == DB_NOHANDLE) return false;
    DbRecordBlock records{block};
    if (!DbTableHeader{records.GetHeader()}.IsValid() || !records.IsValid()) return false;
  }
  return true;
}

void DbFile::FreeImage() {
  if (image_) MEM_free(image_);
  image_ = nullptr;
}

// The object was built by placement new in a DB_interfaceAlloc block, so it is destroyed by hand
// and its memory goes back through DB_free; a plain delete would not match that allocation.
void DbFile::DropEngine() {
  if (!engine_) return;
  engine_->Release();
  engine_->~Database();
  DB_free(engine_);
  engine_ = nullptr;
}

bool DbFile::Load(int32_t memoryFlags, int32_t chunkSize, int32_t imageSize) {
  bool opened = reader_.Open(fileName_.Text());
  memoryFlags_ = memoryFlags;
  if (!opened || !CheckImage()) {
    Close();
    return false;
  }
  if (imageSize == -1) imageSize = reader_.GetSize();
  if (imageSize <= 0 || chunkSize <= 0) {
    Close();
    return false;
  }
  imageSize_ = imageSize;
  while (imageSize < chunkSize) chunkSize /= 2;
  // The loop has halved the page until it fits: 0x80000 (524288) with an image of 300000 bytes
  // becomes 262144, while 256 with 0x8000 stays 256.
  chunkSize_ = chunkSize;

  void* image =
      MEM_alloc("DB::REDUX::Database", static_cast<size_t>(imageSize), static_cast<uint32_t>(memoryFlags));
  // The old buffer is still held at this point, so a reload needs room for both. On failure the
  // file ends closed, even if it was open before.
  if (!image) {
    Close();
    return false;
  }
  if (!engine_) {
    FreeImage();
    image_ = image;
    void* handle = DB_interfaceAlloc(sizeof(REDUX::Database));
    // If this block or Create fails, engine_ is null and CheckTables below reports the failure.
    if (handle) {
      engine_ = new (handle) REDUX::Database();
      if (!engine_->Create(&reader_, &allocator_, image_, imageSize_, chunkSize_)) DropEngine();
    }
  } else {
    // The engine keeps its overlays; its pages now come from the new buffer.
    engine_->ResetImage(image, imageSize_, chunkSize_);
    // Comes after ResetImage because the engine still uses the old buffer until then.
    FreeImage();
    image_ = image;
  }
  if (!CheckTables()) {
    Close();
    return false;
  }
  return true;
}

// The engine goes before the image it pages in. File name, memory flags and required tables stay,
// so Load can open the file again.
void DbFile::Close() {
  reader_.Close();
  DropEngine();
  FreeImage();
  imageSize_ = 0;
}

bool DbFile::SetFileName(const char* name) {
  if (!name) return false;
  if (LANG_compareText(name, fileName_.Text()) == 0) return true;
  fileName_ = SystemString(name);
  if (!engine_) return true;
  bool ok = reader_.Open(name) && CheckImage();
  engine_->SetReader(&reader_);
  return ok && CheckTables();
}

void DbFile::SetDatabase(const REDUX::Database& db) {
  DropEngine();
  if (!db.IsOpen()) return;
  void* handle = DB_interfaceAlloc(sizeof(REDUX::Database));
  if (handle) engine_ = new (handle) REDUX::Database(db);
}

int DbFile::CountRecords(const char* table) const {
  if (!engine_) return 0;
  return engine_->Select(table).Count();
}

int DbFile::GetAttributeCount(const char* table) const {
  if (!engine_) return 0;
  return engine_->Select(table).GetAttributeCount();
}

// A stored value of -1 looks the same as a missing row or a closed file.
int32_t DbFile::GetFieldById(const char* tableName, const char* fieldName, int32_t id) const {
  if (!engine_) return -1;
  DbQuery query = engine_->Select(tableName);
  query.Where(DbIntEquals("id", id));
  DbResultRef result(query.Run());
  if (result->GetRowCount() == 0) return -1;
  return result->GetRow(0).GetInt(fieldName);
}

// --------------------------------------------------------------- lifecycle

DbTableReservation* DB_getReservations() { return g_reservations; }

REDUX::Database* DB_getMainDatabase() { return MainFile().GetDatabase(); }
DbFile* DB_getMainDatabaseFile() { return &MainFile(); }
DbFile* DB_getMetaDatabaseFile() { return &MetaFile(); }

DbFile* DB_getFile(int which) {
  switch (which) {
    case DB_FILE_MAIN:
      return &MainFile();
    case DB_FILE_LANGUAGE:
      return &LanguageDb::Instance()->File();
    case DB_FILE_META:
      return &MetaFile();
    default:
      return nullptr;
  }
}

int DB_getState() { return g_state; }

void DB_setMemoryFlags(int32_t flags) {
  MainFile().SetMemoryFlags(flags);
  MetaFile().SetMemoryFlags(flags);
  LanguageDb::Instance()->File().SetMemoryFlags(flags);
}

void DB_startup() {
  // Guards against a nested call while the start-up is in progress. It is cleared at the end, so a
  // later call runs the whole sequence again.
  static bool running = false;
  if (running) return;
  running = true;
  LanguageDb* language = LanguageDb::Instance();
  language->ReadAvailableLanguages();
  DBCOMPUTED_install();
  DB_openAll();
  language->RebuildCache();
  language->LoadCollation();
  running = false;
}

void DB_openAll() {
  if (g_state == DB_STATE_FRONTEND) return;
  LanguageDb* language = LanguageDb::Instance();
  LoadOrFail(MetaFile(), 0x80000, -1);
  int32_t largest = language->LargestFileSize();
  // The buffer is sized for the largest language file because SetFileName keeps it when the
  // language changes. Without a known size, -1 takes the current file's own.
  LoadOrFail(language->File(), 0x80000, largest > 0 ? largest : -1);
  language->SetCacheActive(false);
  LoadOrFail(MainFile(), 0x80000, -1);
  // Coming back from a match skips this, since the overlays were kept and only need attaching. The
  // rows need the main and language files open, hence the place after the loads.
  if (g_state == DB_STATE_CLOSED) CreateReservations();
  AttachReservations();
  g_state = DB_STATE_FRONTEND;
}

void DB_closeForMatch() {
  if (g_state == DB_STATE_MATCH) return;
  LanguageDb* language = LanguageDb::Instance();
  LoadOrFail(MetaFile(), 0x80000, -1);
  LoadOrFail(language->File(), 256, 0x8000);
  language->SetCacheActive(true);
  // Close comes first because ForgetClosedEngines tests IsOpen. That call clears the engine
  // pointers but keeps the overlays with the game's changes.
  MainFile().Close();
  ForgetClosedEngines();
  g_state = DB_STATE_MATCH;
}

void DB_shutdown() {
  // Overlays are dropped before the files are closed. Clearing the flag and the state makes the
  // next DB_openAll create them afresh.
  for (DbTableReservation& row : g_reservations) DropReservation(row);
  g_reservationsMade = false;
  MetaFile().Close();
  LanguageDb::Instance()->Close();
  MainFile().Close();
  g_state = DB_STATE_CLOSED;
}

void DB_resetTables() {
  for (DbTableReservation& row : g_reservations) {
    DbFile* file = DB_getFile(row.database);
    if (!row.overlay || !file || !file->IsOpen()) continue;
    DbTableRef ref(*file->GetDatabase(), row.overlay);
    ref->Reset();
  }
}

void DB_resetLanguageReservation() {
  if (!g_reservationsMade) return;
  for (DbTableReservation& row : g_reservations) {
    if (row.database != DB_FILE_LANGUAGE) continue;
    DropReservation(row);
    DbFile* file = DB_getFile(row.database);
    if (!file || !file->IsOpen()) continue;  // made again when the file is attached
    CreateReservation(row);
    // AttachReservations does not run here, so the new overlay is installed directly; the test
    // covers a creation that failed.
    if (row.overlay) file->GetDatabase()->InstallOverlay(row.overlay);
  }
}

bool DB_isFailing() { return g_failing; }

bool DB_filesPresent() {
  return DATAFILE_size(MainFile().GetFileName()) > 0 && DATAFILE_size(MetaFile().GetFileName()) > 0 &&
         DATAFILE_size(LanguageDb::Instance()->File().GetFileName()) > 0;
}

void DB_fatalDatabase(const DbFile& file, const char* problem) {
  PRINT_alert("DB - DATABASE FILE %s %s\n", file.GetFileName(), problem ? problem : "");
  g_failing = true;
  SYSMSG_show(nullptr, SYSMSG_getText(SYSMSG_NOTINSTALLED, nullptr), SYSMSG_BUTTONS_OK, SYSMSG_KIND_FATAL);
  systemexitcode(1);
}
