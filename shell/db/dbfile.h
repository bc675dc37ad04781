// Database files and their lifecycle.
//
// Each database image the game reads (the main database "data/cmn/kivo.db",
// the meta database "data/cmn/meta.db" and the language database of the
// current text language) is a DbFile: the open file, the image buffer and
// one engine over them. All three are open in the front end; at match entry
// the main database is closed and the language database shrinks to a 32 KB
// window of 256-byte pages; every front-end entry loads everything again and
// puts back the table overlays (the reservations) that hold the game's
// changes, which is how they outlive the main image being dropped.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "shell/db/database.h"

class DbFile;

// The open file, as the engine reads it.
class DbFileReader : public DbReader {
 public:
  DbFileReader() = default;
  DbFileReader(const DbFileReader&) = delete;
  DbFileReader& operator=(const DbFileReader&) = delete;
  ~DbFileReader() override;

  // Closes a file still held, resolves the name (DATAFILE_resolveInPlace)
  // and opens it; stores its size. False when it cannot be opened (the
  // handle and size are then 0).
  bool Open(const char* name);
  int GetSize() override { return size_; }
  // Reads synchronously; a read past the end of the file is clipped to it,
  // one outside it reads nothing.
  void Read(int offset, int size, void* destination) override;
  void Close();
  int32_t Handle() const { return handle_; }

 private:
  int32_t handle_ = 0;
  int32_t size_ = 0;
};

// Engine allocations of one database file: tagged "DB::REDUX::Database"
// with the file's heap flags, 16-byte aligned.
class DbFileAllocator : public DbAllocator {
 public:
  explicit DbFileAllocator(const DbFile* owner) : owner_(owner) {}
  void* Alloc(size_t size) override;
  void Free(void* block) override;

 private:
  const DbFile* owner_;
};

class DbFile {
 public:
  // The name is kept; nothing is opened.
  explicit DbFile(const char* fileName = "");
  DbFile(const DbFile&) = delete;
  DbFile& operator=(const DbFile&) = delete;
  ~DbFile();

  // (Re)opens the file and gives the engine a fresh image buffer of
  // imageSize bytes (-1: the whole file) with pages of chunkSize bytes,
  // halved while larger than the image. A new engine is made when none
  // exists; an existing one keeps its overlays. False when the file is
  // missing, empty, no database image, or lacks a required table: the file
  // is then closed.
  bool Load(int32_t memoryFlags, int32_t chunkSize, int32_t imageSize);
  // Closes the reader, releases the engine and frees the image.
  void Close();
  // Switches to another file of the same layout: an open engine then pages
  // from it (buffer and page size kept). Nothing when the name equals the
  // current one under the language's text comparison. False when the new
  // file cannot be used (the name is changed all the same).
  bool SetFileName(const char* name);
  const char* GetFileName() const { return fileName_.Text(); }

  // The engine, null while closed.
  REDUX::Database* GetDatabase() const { return engine_; }
  bool IsOpen() const { return engine_ != nullptr; }
  void SetMemoryFlags(int32_t flags) { memoryFlags_ = flags; }
  int32_t GetMemoryFlags() const { return memoryFlags_; }
  int32_t GetImageSize() const { return imageSize_; }
  int32_t GetChunkSize() const { return chunkSize_; }

  // Rows of the table (0 while closed) and its attribute count.
  int CountRecords(const char* table) const;
  int GetAttributeCount(const char* table) const;
  // The int field of the first row whose "id" equals id; -1 when no row has
  // the id or the file is closed.
  int32_t GetFieldById(const char* tableName, const char* fieldName, int32_t id) const;

  // Tables Load checks for (a null-terminated list that must outlive the
  // file; null for none).
  void SetRequiredTables(const char* const* tables) { required_ = tables; }
  // Makes the file hold another reference to an engine made elsewhere
  // (tests); an empty reference closes it.
  void SetDatabase(const REDUX::Database& db);

 private:
  bool CheckImage();
  bool CheckTables() const;
  void FreeImage();
  void DropEngine();

  void* image_ = nullptr;
  int32_t imageSize_ = 0;
  int32_t chunkSize_ = 0;
  SystemString fileName_;
  REDUX::Database* engine_ = nullptr;
  DbFileAllocator allocator_;
  int32_t memoryFlags_ = 0;
  DbFileReader reader_;
  const char* const* required_ = nullptr;
};

// The engine handle object (a one-word reference) is a block of its own,
// tagged "DB::Interface Alloc".
void* DB_interfaceAlloc(size_t size);
void DB_free(void* block);

// Database state: 0 never opened, 1 open for the front end, 2 set up for a
// match.
enum DbState { DB_STATE_CLOSED = 0, DB_STATE_FRONTEND = 1, DB_STATE_MATCH = 2 };

// Which file a reservation belongs to.
enum DbFileId { DB_FILE_MAIN = 0, DB_FILE_LANGUAGE = 1, DB_FILE_META = 2 };

// One reserved overlay: created on the first open, attached again after
// every load, dropped at shutdown.
struct DbTableReservation {
  int32_t database;
  const char* table;
  int32_t fixedSize;
  int32_t keptValue;
  int32_t fullCopy;
  int32_t extraRecords;
  int32_t extraStringBytes;
  REDUX::DatabaseEngine* engine;  // the engine the overlay is attached to (none while its file is closed)
  DbTable* overlay;               // one reference held here
};
constexpr int DB_RESERVATIONCOUNT = 17;
// The reservation table (tests and diagnostics).
DbTableReservation* DB_getReservations();

REDUX::Database* DB_getMainDatabase();
DbFile* DB_getMainDatabaseFile();
DbFile* DB_getMetaDatabaseFile();
DbFile* DB_getFile(int which);
int DB_getState();

// Start-up: reads the available languages, installs the computed fields,
// opens everything and fills the language string cache.
void DB_startup();
// Front-end entry: loads all three files (nothing when already open for the
// front end), creates the reservations on the first open and attaches them.
void DB_openAll();
// Match entry: reloads the meta database, pages the language database in a
// 32 KB window of 256-byte pages with the string cache on, closes the main
// database.
void DB_closeForMatch();
// Program end: drops the reservations and closes every file.
void DB_shutdown();
void DB_setMemoryFlags(int32_t flags);
// Every reservation back to its starting state (the game's changes are
// discarded); reservations whose file is closed are left alone.
void DB_resetTables();
// The language database's reservation made again over the file now open
// (after the text language changed: the old overlay's records belong to the
// other language's image).
void DB_resetLanguageReservation();

// The main, meta and current language database files exist (they may still
// be damaged).
bool DB_filesPresent();

// A missing or damaged database file: tells the user (system message 0) and
// leaves the program with exit code 1.
[[noreturn]] void DB_fatalDatabase(const DbFile& file, const char* problem);
// True while that message is being shown (the messages then use their
// built-in texts and do not open the databases again).
bool DB_isFailing();
