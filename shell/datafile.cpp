// The data-file layer.
#include "shell/datafile.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/allocator.h"
#include "platform/asynchloader.h"
#include "platform/datapath.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/lz.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/ticks.h"

namespace {

// Indexed by DataFileFolder. Each entry is either empty or ends in a separator, so DATAFILE_search
// can join folder and name without adding one.
char g_folders[3][DATAFILE_MAXFOLDER] = {};

// Copies at most capacity - 1 characters and always terminates when capacity is positive. The
// memmove allows source and destination to overlap.
void CopyCut(char* destination, const char* source, int capacity) {
  if (capacity <= 0) return;
  size_t n = std::strlen(source);
  if (n > static_cast<size_t>(capacity - 1)) n = static_cast<size_t>(capacity - 1);
  std::memmove(destination, source, n);
  destination[n] = 0;
}

void SetFolder(int which, const char* folder) {
  // Emptied first, so a null, empty or overlong folder leaves no old path behind. DATAFILE_search
  // then tries the bare name for that entry.
  g_folders[which][0] = 0;
  if (!folder || !*folder) return;
  size_t n = std::strlen(folder);
  bool slash = folder[n - 1] == '/' || folder[n - 1] == '\\';
  // Counts the slash to be added and leaves a byte for the terminator: 258 characters without a
  // slash still fit, 259 do not.
  if (n + (slash ? 0 : 1) >= DATAFILE_MAXFOLDER) return;
  std::memcpy(g_folders[which], folder, n);
  if (!slash) g_folders[which][n++] = '/';
  g_folders[which][n] = 0;
}

// Names that must not be joined to a folder: absolute paths and ".."
// components would leave it.
bool StaysInFolder(const char* name) {
  if (name[0] == '/' || name[0] == '\\') return false;
  const char* p = name;
  while (*p) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    // Only a whole component counts, so "a/../b" is refused while "a..b" passes.
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *end ? end + 1 : end;
  }
  return true;
}

// Waits for a queued operation (the main thread runs the sync tasks while it
// waits) and takes its result; ok when it completed without error.
int32_t WaitFor(int32_t op, bool* ok) {
  *ok = false;
  if (!op) return 0;
  const int status = FILESYS_waitop(op);
  if (status != FILEOP_DONE && status != FILEOP_ERROR && status != FILEOP_STATUS_CANCELLED) return 0;
  // Failed and cancelled operations are completed as well, but only FILEOP_DONE sets ok. Callers
  // must test ok, because a result of 0 alone does not tell failure from an empty answer.
  const int32_t result = FILESYS_completeop(op);
  *ok = status == FILEOP_DONE;
  return result;
}

void* AllocFor(const DataFileLoad* load, size_t size, uint32_t flags) {
  return MEM_allocprefixed(load->tagPrefix, load->path, size, flags, 16, 0);
}

// Clearing the handle makes a second call do nothing. The result of the close is ignored, as the
// callers are already giving the load up.
void CloseLoad(DataFileLoad* load) {
  bool ok;
  if (load->handle) WaitFor(FILE_queueclose(load->handle, DATAFILE_PRIORITY, nullptr), &ok);
  load->handle = 0;
}

// A buffer handed in by the caller is only forgotten here, never freed; ownsReadBuffer tells the
// two cases apart.
void DropReadBuffer(DataFileLoad* load) {
  if (load->ownsReadBuffer) MEM_free(load->readBuffer);
  load->readBuffer = nullptr;
  load->ownsReadBuffer = false;
}

}  // namespace

void DATAFILE_setFolders(const char* install, const char* disc, const char* user) {
  SetFolder(DATAFILE_INSTALL, install);
  SetFolder(DATAFILE_DISC, disc);
  SetFolder(DATAFILE_USER, user);
}

void DATAFILE_initFolders() {
  // The platform's loaders find their files through these folders too.
  static const DataPathHooks kHooks = {DATAFILE_exists, DATAFILE_size, DATAFILE_loadInto,
                                       DATAFILE_resolveInPlace};
  // The table is static because the platform keeps using the hooks after this function returns.
  DATAPATH_sethooks(&kHooks);
  char cwd[DATAFILE_MAXFOLDER];
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  char user[DATAFILE_MAXFOLDER * 2];
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && *xdg)
    std::snprintf(user, sizeof user, "%s/KIVO 2005/", xdg);
  else if (home && *home)
    std::snprintf(user, sizeof user, "%s/.local/share/KIVO 2005/", home);
  else
    user[0] = 0;
  // The working folder serves as install and disc folder, so a name missing there is tried twice
  // before the user folder.
  DATAFILE_setFolders(cwd, cwd, user);
}

const char* DATAFILE_getFolder(int which) { return which >= 0 && which < 3 ? g_folders[which] : ""; }

bool DATAFILE_search(char* destination, int capacity, const char* name) {
  if (!destination || capacity <= 0) return false;
  if (!name) {
    destination[0] = 0;
    return false;
  }
  if (name[0] && name[1] == ':') {
    CopyCut(destination, name, capacity);
    return true;
  }
  if (!StaysInFolder(name)) {
    CopyCut(destination, name, capacity);
    return false;
  }
  char candidate[DATAFILE_WORKBUFFER];
  bool any = false;
  for (int f = 0; f < 3; ++f) {
    int n = std::snprintf(candidate, sizeof candidate, "%s%s", g_folders[f], name);
    // A path that does not fit is passed over, since a shortened one could name a different file.
    if (n < 0 || n >= static_cast<int>(sizeof candidate) || n >= capacity) continue;  // would be cut
    // Copied before the existence test, so that after a miss the last candidate that fitted
    // remains. DATAFILE_save relies on this: a new file normally lands in the user folder, while
    // an existing one is written where it was found.
    std::memcpy(destination, candidate, static_cast<size_t>(n) + 1);
    any = true;
    if (FILE_exists(candidate) != 0) return true;
  }
  if (!any) CopyCut(destination, name, capacity);
  return false;
}

bool DATAFILE_resolvePath(char* destination, const char* name, int length) {
  if (!destination || length <= 0) return false;
  if (!name) {
    destination[0] = 0;
    return false;
  }
  // An archive member counts as found without a look into the archive.
  if (std::strchr(name, '|') || FILE_exists(name) != 0) {
    CopyCut(destination, name, length);
    return true;
  }
  return DATAFILE_search(destination, length, name);
}

bool DATAFILE_resolveInPlace(char* buffer, int length) {
  if (!buffer || length <= 0) return false;
  char work[DATAFILE_WORKBUFFER];
  CopyCut(work, buffer, sizeof work);
  char name[DATAFILE_WORKBUFFER];
  // The search writes candidates into its destination while it still reads the name, so the two
  // need separate buffers.
  std::memcpy(name, work, sizeof name);
  bool found = DATAFILE_resolvePath(work, name, sizeof work);
  CopyCut(buffer, work, length);
  return found;
}

bool DATAFILE_exists(const char* name) {
  char path[DATAFILE_WORKBUFFER];
  // The second test is needed because names with "|" or a drive letter resolve as found without
  // being checked.
  return DATAFILE_resolvePath(path, name, sizeof path) && FILE_exists(path) != 0;
}

uint32_t DATAFILE_size(const char* name) {
  char path[DATAFILE_WORKBUFFER];
  DATAFILE_resolvePath(path, name, sizeof path);
  return FILE_sizequiet(path);
}

bool DATAFILE_save(const char* name, const void* buffer, uint32_t size) {
  SYNCTASK_run(0);
  char path[DATAFILE_WORKBUFFER];
  DATAFILE_resolvePath(path, name, sizeof path);
  return FILE_savequiet(path, buffer, size);
}

int32_t DATAFILE_open(const char* name, int mode) {
  char path[DATAFILE_WORKBUFFER];
  DATAFILE_resolvePath(path, name, sizeof path);
  int32_t archive = 0;
  if (!FILE_openbigfile(path, static_cast<uint32_t>(mode), DATAFILE_PRIORITY, &archive)) return 0;
  return archive;
}

bool DATAFILE_close(int32_t handle) { return FILE_closebigfile(handle, DATAFILE_PRIORITY); }

void* DATAFILE_loadDirectory(const char* name, uint32_t flags, uint32_t* length) {
  char path[DATAFILE_WORKBUFFER];
  DATAFILE_resolvePath(path, name, sizeof path);
  return FILE_loaddirectoryquiet(path, flags, length);
}

// Opens the path exactly as given; the search folders are not consulted, so callers resolve it
// first if they need that.
int32_t DATAFILE_openRead(const char* path) {
  int32_t handle = 0;
  if (!path || !FILE_open(path, 1, DATAFILE_PRIORITY, &handle)) return 0;
  return handle;
}

bool DATAFILE_beginLoad(DataFileLoad* load, const char* tagPrefix, const char* name, uint32_t flags,
                        uint32_t* sizeOut, void* buffer, uint32_t bufferSize, bool decompress) {
  *load = DataFileLoad();
  if (!name) return false;
  // The path is copied, but tagPrefix, sizeOut and buffer are kept as pointers and must stay valid
  // until DATAFILE_finishLoad is done.
  CopyCut(load->path, name, sizeof load->path);
  DATAFILE_resolveInPlace(load->path, sizeof load->path);
  load->tagPrefix = tagPrefix;
  load->flags = flags;
  load->sizeOut = sizeOut;
  load->destination = buffer;
  load->destinationSize = bufferSize;
  load->decompress = decompress;

  bool ok;
  load->handle = WaitFor(FILE_queueopen(load->path, 1, DATAFILE_PRIORITY, nullptr), &ok);
  if (!ok || !load->handle) {
    load->handle = 0;
    return false;
  }
  load->fileSize = static_cast<uint32_t>(WaitFor(FILE_queuesize(load->handle, DATAFILE_PRIORITY, nullptr), &ok));
  if (!ok || load->fileSize == 0) {
    CloseLoad(load);
    return false;
  }
  // This is the size on disk. For packed data DATAFILE_finishLoad replaces it with the unpacked
  // size.
  if (sizeOut) *sizeOut = load->fileSize;

  load->readSize = load->fileSize;
  if (decompress) {
    // The temporary block asks for MEMF_TOP exactly when the caller's flags lack it, which keeps
    // it apart from the lasting block that is allocated while it is still held.
    load->readBuffer = static_cast<uint8_t*>(AllocFor(load, load->fileSize, (flags & MEMF_TOP) ? 0 : MEMF_TOP));
    load->ownsReadBuffer = true;
  } else if (buffer) {
    load->readBuffer = static_cast<uint8_t*>(buffer);
    // A short buffer cuts the read and is no error here: a 100-byte file into 64 bytes reads 64,
    // and stage 2 expects just those 64.
    if (bufferSize < load->readSize) load->readSize = bufferSize;
  } else {
    load->readBuffer = static_cast<uint8_t*>(AllocFor(load, load->fileSize, flags));
    load->ownsReadBuffer = true;
  }
  if (load->readBuffer)
    load->op = FILE_queueread(load->handle, 0, load->readBuffer, load->readSize, DATAFILE_PRIORITY, nullptr);
  // Reached with no operation when the buffer could not be had or the read was not queued; both
  // need the same cleanup.
  if (!load->op) {
    DropReadBuffer(load);
    CloseLoad(load);
    return false;
  }
  return true;
}

void* DATAFILE_finishLoad(DataFileLoad* load) {
  if (!load->op) {
    CloseLoad(load);
    return nullptr;
  }
  bool ok;
  const uint32_t bytesRead = static_cast<uint32_t>(WaitFor(load->op, &ok));
  load->op = 0;
  const bool readAll = ok && bytesRead == load->readSize;
  bool closed = false;
  // Closed even after a failed read, so that no handle is left open. A failed close also discards
  // the data.
  WaitFor(FILE_queueclose(load->handle, DATAFILE_PRIORITY, nullptr), &closed);
  load->handle = 0;
  if (!readAll || !closed) {
    DropReadBuffer(load);
    return nullptr;
  }
  if (!load->decompress) {
    uint8_t* data = load->readBuffer;
    // Ownership passes to the caller, who now has to free the block unless it was the caller's own
    // buffer.
    load->readBuffer = nullptr;
    load->ownsReadBuffer = false;
    return data;
  }

  // A result of 0 means the data is not packed. For example, a 1000-byte file that unpacks to 4000
  // needs 4000 bytes; a 3000-byte buffer then gives the alert, 4000 in sizeOut and null.
  const size_t packed = LZ_unpackedsize(load->readBuffer, load->fileSize);
  // Not packed: the data is copied as it is.
  const size_t needed = packed ? packed : load->fileSize;
  void* destination = load->destination;
  const bool allocate = !destination;
  if (needed > 0x7FFFFFFF) {
    destination = nullptr;  // a size field no block of ours can hold
  } else if (!allocate && load->destinationSize < needed) {
    PRINT_alert("DATAFILE_finishLoad - %s NEEDS %u BYTES, THE BUFFER HOLDS %u\n", load->path,
                static_cast<uint32_t>(needed), load->destinationSize);
    if (load->sizeOut) *load->sizeOut = static_cast<uint32_t>(needed);
    destination = nullptr;
  } else {
    if (allocate) destination = AllocFor(load, needed, load->flags);
    if (destination && !packed) {
      std::memcpy(destination, load->readBuffer, needed);
    } else if (destination) {
      // The unpacker is told the real room: the exact size for a block allocated here, the full
      // size of the caller's buffer otherwise.
      const uint32_t room = allocate ? static_cast<uint32_t>(needed) : load->destinationSize;
      if (LZ_unpack(load->readBuffer, load->fileSize, destination, room) != needed) {
        // A damaged packed stream: no data rather than a half-filled block.
        if (allocate) MEM_free(destination);
        destination = nullptr;
      } else if (load->sizeOut) {
        *load->sizeOut = static_cast<uint32_t>(needed);
      }
    }
  }
  // Every outcome of unpacking ends here, as the packed bytes are of no use afterwards.
  DropReadBuffer(load);
  return destination;
}

void* DATAFILE_loadWhole(const char* tagPrefix, const char* name, uint32_t flags, uint32_t* sizeOut,
                         void* buffer, uint32_t bufferSize, bool decompress) {
  DataFileLoad load;
  if (!DATAFILE_beginLoad(&load, tagPrefix, name, flags, sizeOut, buffer, bufferSize, decompress))
    return nullptr;
  return DATAFILE_finishLoad(&load);
}

void* DATAFILE_load(const char* tag, const char* name, uint32_t flags, bool decompress) {
  return DATAFILE_loadWhole(tag, name, flags, nullptr, nullptr, 0, decompress);
}

uint32_t DATAFILE_loadInto(const char* name, void* buffer, uint32_t size) {
  DataFileLoad load;
  if (!buffer || !DATAFILE_beginLoad(&load, "FILE", name, 0, nullptr, buffer, size, false)) return 0;
  // The count is the smaller of file size and buffer size: a 5000-byte file into 4096 bytes
  // returns 4096.
  uint32_t read = load.readSize;
  return DATAFILE_finishLoad(&load) ? read : 0;
}

void* DATAFILE_loadSized(const char* tag, const char* name, uint32_t flags, uint32_t* sizeOut,
                         bool decompress) {
  return DATAFILE_loadWhole(tag, name, flags, sizeOut, nullptr, 0, decompress);
}
