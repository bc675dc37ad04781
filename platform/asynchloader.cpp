#include "platform/asynchloader.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/file.h"
#include "platform/memory.h"

namespace {

AsynchLoader* g_instance = nullptr;

// Data-path seams: plain paths through the synchronous file API. Switched to
// DATAFILE_exists, DATAFILE_size and DATAFILE_loadInto (search folders) once
// the data-path layer lands.
bool DataExists(const char* path) { return FILE_exists(path) != 0; }
uint32_t DataSize(const char* path) { return FILE_sizequiet(path); }
uint32_t DataLoadInto(const char* path, void* buffer, uint32_t size) {
  return FILE_loadatquiet(path, buffer, static_cast<int32_t>(size));
}

}  // namespace

AsynchLoader* AsynchLoader::CreateInstance(void* tracker, int statuscount) {
  (void)tracker;
  if (!g_instance) {
    g_instance = new (std::nothrow) AsynchLoader;
    if (g_instance) g_instance->statuscount_ = statuscount;
  }
  return g_instance;
}

AsynchLoader* AsynchLoader::Instance() { return g_instance; }

void AsynchLoader::DestroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

AsynchLoader::~AsynchLoader() {
  fat_.Clear();
  MEM_free(raw_);
}

bool AsynchLoader::InitFat(const char* path, int statuscount) {
  if (!path) path = "bfat.fat";
  statuscount_ = statuscount;
  fat_.Clear();
  MEM_free(raw_);
  raw_ = nullptr;
  if (!DataExists(path)) return false;
  const uint32_t size = DataSize(path);
  if (size == 0) return false;
  raw_ = MEM_alloc("System::FAT::Raw info", size, 0);
  if (!raw_) return false;
  if (DataLoadInto(path, raw_, size) != size) return false;
  return fat_.Build(raw_, size) && fat_.EntryCount() > 0;
}

bool AsynchLoader::FileExists(const char* path) {
  if (!path) return false;
  return fat_.Find(path) != nullptr || DataExists(path);
}

uint32_t AsynchLoader::FileSize(const char* path) {
  if (!path) return 0;
  if (mode_ == 2 && DataExists(path)) return DataSize(path);
  if (const System::FatEntry* e = fat_.Find(path)) return e->LoadSize();
  return DataExists(path) ? DataSize(path) : 0;
}

bool AsynchLoader::ArchiveOf(const System::FatEntry* entry, char* out, size_t cap) const {
  const char* name = entry ? fat_.ArchiveName(entry->Archive()) : nullptr;
  if (!name) return false;
  const int n = std::snprintf(out, cap, "%s/%s", "data", name);
  return n > 0 && static_cast<size_t>(n) < cap;
}
