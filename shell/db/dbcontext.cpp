// The current-database context and the C-library allocator.
#include "shell/db/dbcontext.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "shell/db/database.h"

using dbcontext::g_allocator;
using dbcontext::g_engine;
using dbcontext::g_store;

bool DB_isMainThread() {
  // On Linux the main thread's id equals the process id. The result is kept per thread, so the
  // system call runs once in each.
  static thread_local const bool isMain = syscall(SYS_gettid) == getpid();
  return isMain;
}

// Plain C-library blocks; the database files switch to their tagged heap.
void* DbMallocAllocator::Alloc(size_t size) { return std::malloc(size); }
void DbMallocAllocator::Free(void* block) { std::free(block); }
DbMallocAllocator* DbMallocAllocator::Instance() {
  static DbMallocAllocator instance;
  return &instance;
}

void DbContext::SetCurrent(REDUX::DatabaseEngine* engine) {
  DB_ASSERT_MAIN_THREAD();
  g_engine = engine;
  g_store = engine ? &engine->PageStore() : nullptr;
  g_allocator = engine ? engine->Allocator() : nullptr;
}

// Leaves the engine and store alone, so until the next SetCurrent the allocator may not be the
// current engine's.
void DbContext::SetAllocator(DbAllocator* allocator) {
  DB_ASSERT_MAIN_THREAD();
  g_allocator = allocator;
}

void DbContext::SetCurrentOrClear(REDUX::DatabaseEngine* engine) {
  if (engine) {
    SetCurrent(engine);
  } else {
    // Unlike SetCurrent(nullptr), this leaves the store and allocator words as they were.
    g_engine = nullptr;
  }
}


void* DbContext::Alloc(size_t size) { return g_allocator ? g_allocator->Alloc(size) : nullptr; }

void DbContext::Free(void* block) {
  if (block && g_allocator) g_allocator->Free(block);
}

void DbContext::Forget(REDUX::DatabaseEngine* engine) {
  // Another current engine stays untouched. The allocator word is kept in either case.
  if (g_engine == engine) {
    g_engine = nullptr;
    g_store = nullptr;
  }
}
