// The database engine's reader and allocator interfaces and the
// current-database context.
//
// The engine never reads a file itself: the database file object hands it a
// DbReader, and every block the engine allocates comes from the DbAllocator
// of the engine that is current. Every engine operation first makes its own
// engine current; the context is process-wide and used from the main thread
// only (checked in debug builds).
#pragma once

#include <cstddef>
#include <cstdint>

namespace REDUX {
class DatabaseEngine;
}
class DbPageStore;

class DbReader {
 public:
  virtual int GetSize() = 0;
  // Copies size bytes from the image at offset into destination. A request
  // running past the end of the image copies what exists.
  virtual void Read(int offset, int size, void* destination) = 0;
  virtual ~DbReader() = default;
};

class DbAllocator {
 public:
  virtual void* Alloc(size_t size) = 0;  // may return null
  virtual void Free(void* block) = 0;
  virtual ~DbAllocator() = default;
};

// An allocator over the C library for the tools, tests and benchmarks; the
// game's database files allocate from their tagged heap instead.
class DbMallocAllocator : public DbAllocator {
 public:
  void* Alloc(size_t size) override;
  void Free(void* block) override;
  static DbMallocAllocator* Instance();
};

// The context's three words, read inline: every field read of every record
// asks for the page store, and a call into another file per read costs more
// than the read.
namespace dbcontext {
inline REDUX::DatabaseEngine* g_engine = nullptr;
inline DbPageStore* g_store = nullptr;
inline DbAllocator* g_allocator = nullptr;
}  // namespace dbcontext

class DbContext {
 public:
  static void SetCurrent(REDUX::DatabaseEngine* engine);
  static void SetAllocator(DbAllocator* allocator);
  static REDUX::DatabaseEngine* GetCurrent() { return dbcontext::g_engine; }
  static void SetCurrentOrClear(REDUX::DatabaseEngine* engine);
  static DbPageStore* GetPageStore() { return dbcontext::g_store; }
  static DbAllocator* GetAllocator() { return dbcontext::g_allocator; }
  static void* Alloc(size_t size);
  static void Free(void* block);
  // Forgets an engine that is going away, so nothing resolves through it.
  static void Forget(REDUX::DatabaseEngine* engine);
};

// True on the process's main thread (the database is used from it only).
bool DB_isMainThread();

#ifdef NDEBUG
#define DB_ASSERT_MAIN_THREAD() ((void)0)
#else
#include <cassert>
#define DB_ASSERT_MAIN_THREAD() assert(DB_isMainThread() && "database used off the main thread")
#endif
