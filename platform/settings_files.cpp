// Settings from ini files and from every ".ini" member of an ini archive.
#include <cstring>

#include "platform/bigfile.h"
#include "platform/datapath.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/filepath.h"
#include "platform/lzload.h"
#include "platform/memory.h"
#include "platform/settings.h"

namespace {

// The file is found through the game's data paths and unpacked when it is
// stored packed.
void* LoadWhole(const char* path, uint32_t* size) {
  *size = 0;
  char full[FILE_MAXPATH];
  if (!DATAPATH_resolve(path, full, sizeof(full)) || !FILE_exists(full)) return nullptr;
  return FILE_loadpacksizequiet(full, size, MEMF_TOP);
}

}  // namespace

int SettingsStore::LoadIniFile(const char* path, const char* prefix) {
  uint32_t size = 0;
  char* text = static_cast<char*>(LoadWhole(path, &size));
  if (!text) return 0;
  // A UTF-8 byte-order mark reads as three ignored carriage returns.
  if (size >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
      static_cast<uint8_t>(text[2]) == 0xBF) {
    text[0] = text[1] = text[2] = '\r';
  }
  const int count = LoadIniText(text, static_cast<long>(size), prefix);
  FILESYS_free(text);
  return count;
}

int SettingsStore::LoadIniArchive(const char* path) {
  uint32_t size = 0;
  uint8_t* image = static_cast<uint8_t*>(LoadWhole(path, &size));
  if (!image) return 0;
  int count = 0;
  const uint32_t members = BIGFILE_count(image, size);
  // Members in directory order; the walk stops where the directory does, and
  // members outside the image are not read.
  for (uint32_t i = 0; i < members; ++i) {
    uint32_t offset = 0, length = 0;
    const char* name = BIGFILE_find(image, size, nullptr, static_cast<int>(i), &offset, &length);
    if (!name) break;
    if (std::strstr(name, ".ini"))
      count += LoadIniText(reinterpret_cast<const char*>(image) + offset, static_cast<long>(length), nullptr);
  }
  FILESYS_free(image);
  return count;
}
