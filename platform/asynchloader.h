// The asynchronous loader's singleton: for now the part that the archive
// index serves (mounting "data/kivo.fat", FileExists, FileSize). Requests,
// the status pool and the service routine join it later.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fat.h"

class AsynchLoader {
 public:
  // Creates the singleton once; later calls return it unchanged. The tracker
  // is not used by this program.
  static AsynchLoader* CreateInstance(void* tracker, int statuscount);
  static AsynchLoader* Instance();
  // Test hook: destroys the singleton and its index.
  static void DestroyInstance();

  // Mounts the index (null means "bfat.fat"). A missing or malformed index
  // leaves an index without entries: every data file is then a loose file.
  // True when an index with entries was mounted.
  bool InitFat(const char* path, int statuscount);

  // 2: a loose file that exists wins over the index; other values: the index
  // first.
  int Mode() const { return mode_; }
  void SetMode(int mode) { mode_ = mode; }

  // True when the path (lower-cased, at most 259 characters) is in the index
  // or exists as a loose file.
  bool FileExists(const char* path);
  // In mode 2 an existing loose file's size; otherwise the index entry's size
  // (16 more for packed members); otherwise the loose file's size; otherwise
  // 0.
  uint32_t FileSize(const char* path);

  const System::FAT& Fat() const { return fat_; }
  // "data/" and the entry's archive name into out; false for an entry whose
  // archive is unknown or a path that does not fit.
  bool ArchiveOf(const System::FatEntry* entry, char* out, size_t cap) const;

 private:
  AsynchLoader() = default;
  ~AsynchLoader();

  int mode_ = 0;
  int statuscount_ = 0;
  System::FAT fat_;
  void* raw_ = nullptr;  // the loaded index, kept for the program's life
};
