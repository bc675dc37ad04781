// The open that file operations 0 (open), 6 (exists) and 9 (open archive)
// perform on the device thread: plain paths through the handle table, archive
// paths ("archive|member") and missing plain paths through the open archives.
#include "platform/fileopenpath.h"

#include <cstring>

#include "os/error.h"
#include "platform/bigfile.h"
#include "platform/filedevice.h"
#include "platform/filehandle.h"
#include "platform/lock.h"

namespace {

constexpr size_t kArchivePartMax = 259;

// The member part as archives name their members: "\" read as "/".
void MemberName(const char* text, char* out, size_t cap) {
  size_t i = 0;
  for (; text[i] && i + 1 < cap; ++i) out[i] = text[i] == '\\' ? '/' : text[i];
  out[i] = 0;
}

}  // namespace

int32_t FILE_openpath(const char* path, uint32_t flags, bool lookup) {
  if (!path) path = "";
  const char* bar = std::strchr(path, '|');
  char archivepart[kArchivePartMax + 1] = "";
  const char* member = path;
  int32_t handle = 0;
  if (bar) {
    const size_t n = static_cast<size_t>(bar - path);
    if (n > kArchivePartMax) {
      os::SetLastError(os::ERROR_FILE_NOT_FOUND);
      return 0;
    }
    std::memcpy(archivepart, path, n);
    archivepart[n] = 0;
    member = bar + 1;
  } else {
    FILEHANDLE_open(path, flags, &handle);
  }
  // Members lie in read-only mappings: they open for reading only.
  if (!lookup || handle || !(flags & FILEOPEN_READONLY)) {
    if (!handle && bar) os::SetLastError(os::ERROR_FILE_NOT_FOUND);
    return handle;
  }

  char name[BIGFILE_NAMEMAX];
  MemberName(member, name, sizeof(name));
  bool found = false;
  LockedList* archives = FILESYS_archives();
  LIST_lock(archives);
  // No member has a name longer than the buffer.
  for (auto* a = static_cast<FileArchive*>(archives->head); a && std::strlen(member) < sizeof(name);
       a = a->link) {
    if (archivepart[0] && std::strcmp(a->path, archivepart) != 0) continue;
    if (a->closing) continue;  // its release is queued: no new members
    uint32_t offset = 0, size = 0;
    // Only members that lie inside the mapped file are found.
    if (a->base && BIGFILE_lookup(a->base, a->length, name, 0, &offset, &size)) {
      found = true;
      if (!FILEHANDLE_openmember(a->base + offset, size, a->device, &handle, &a->members)) handle = 0;
      break;
    }
    if (archivepart[0]) break;  // the named archive lacks the member
  }
  LIST_unlock(archives);
  // A plain path keeps the last error of its failed open.
  if (!handle && (bar || found))
    os::SetLastError(found ? os::ERROR_TOO_MANY_OPEN_FILES : os::ERROR_FILE_NOT_FOUND);
  return handle;
}

uint32_t FILE_archiveheaderlength(const void* image, size_t available) {
  return BIGFILE_headerlength(image, available);
}
