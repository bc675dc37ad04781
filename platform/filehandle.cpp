/*
 * Serves file operations from a fixed table of slots laid over memory the caller supplies. An open
 * takes a free slot, fills it from a system file, a mapping or a block in memory, and hands out
 * the complement of its index; later calls turn that back into the slot. Reads and writes go in
 * chunks at the slot's own position, through memory when there is a view and through the
 * descriptor otherwise. Closing releases what the slot owns before making it free again. The
 * table's lock covers taking and freeing slots, not the transfers.
 */
#include "platform/filehandle.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "os/error.h"
#include "os/thread.h"
#include "platform/filecache.h"
#include "platform/filedevice.h"
#include "platform/filepath.h"

namespace {

// Windows numbers the table reports that os/error.h does not name.
constexpr uint32_t kErrorFileInvalid = 1006;  // a mapping of an empty file
constexpr uint32_t kErrorFileTooLarge = 223;  // lengths are 32-bit

FileHandleSlot* g_slots = nullptr;
int g_count = 0;
std::mutex g_tableMutex;  // slot allocation only

// Index 0 is handle -1 and index 3 is handle -4. The complement of a negative number is never
// negative, so only the upper bound needs a test.
FileHandleSlot* Slot(int32_t handle) {
  if (handle >= 0 || !g_slots) {
    os::SetLastError(os::ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const int index = ~handle;
  if (index >= g_count || !g_slots[index].inUse.load(std::memory_order_acquire)) {
    os::SetLastError(os::ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &g_slots[index];
}

void ClearSlot(FileHandleSlot& s) {
  s.device = 0;
  s.transfer.store(0, std::memory_order_relaxed);
  s.fd = -1;
  s.flags = 0;
  s.chunk = FILEHANDLE_CHUNK;
  s.mapLength = 0;
  s.view = nullptr;
  s.position = 0;
  s.length = 0;
  s.clamp = 1;
  s.holders = nullptr;
}

// Takes the lowest free slot, so a closed handle's number can soon belong to another file; callers
// must drop a handle once they close it. The slot is cleared before inUse is published, so that
// Slot() never finds a former user's fields.
int TakeSlot() {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  for (int i = 0; i < g_count; ++i) {
    if (g_slots[i].inUse.load(std::memory_order_relaxed)) continue;
    ClearSlot(g_slots[i]);
    g_slots[i].inUse.store(1, std::memory_order_release);
    return i;
  }
  return -1;
}

void FreeSlot(FileHandleSlot& s) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  // Cleared first: once inUse is 0 another thread may take the slot, and a later clear would wipe
  // its fields.
  ClearSlot(s);
  s.inUse.store(0, std::memory_order_release);
}

// Releases only what the slot owns: a member has mapLength 0 and fd -1, so its archive's mapping
// stays and just the holder count drops. FreeSlot comes last because it wipes the values used
// here.
void CloseSlot(FileHandleSlot& s) {
  if (s.holders) s.holders->fetch_sub(1, std::memory_order_acq_rel);
  if (s.mapLength) munmap(s.view, s.mapLength);
  if (s.fd >= 0) close(s.fd);
  FreeSlot(s);
}

// Opens the system file for a slot, its status into st; -1 with the last
// error set on failure.
int OpenSystemFile(const char* path, uint32_t flags, struct stat& st) {
  int mode = (flags & FILEOPEN_READONLY) ? O_RDONLY : O_RDWR;
  if (flags & FILEOPEN_CREATE)
    mode |= (flags & FILEOPEN_TRUNCATE) ? (O_CREAT | O_TRUNC) : (O_CREAT | O_EXCL);
  else if (flags & FILEOPEN_TRUNCATE)
    mode |= O_TRUNC;
  const auto openAt = [mode](const char* at) {
    int fd;
    do {
      fd = open(at, mode | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
  };
  // A file that exists under the name as given (nearly every open) opens
  // without a status call to resolve it first; a name that finds nothing
  // is resolved ignoring case, as before. Creating opens always resolve, so
  // they never make a second file that differs only in case.
  char resolved[FILE_MAXPATH];
  int fd = -1;
  const size_t length = std::strlen(path);
  if (!(flags & FILEOPEN_CREATE) && length > 0 && length < sizeof(resolved)) {
    std::memcpy(resolved, path, length + 1);
    FILEPATH_normalize(resolved);
    fd = openAt(resolved);
    // Only "not found" leads on to the search ignoring case. Another error, such as refused
    // access, means the name was found and is final.
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR) {
      os::SetLastErrorFromErrno(errno);
      return -1;
    }
  }
  if (fd < 0) {
    FILEPATH_resolve(path, resolved, sizeof(resolved));
    if (!resolved[0]) {
      os::SetLastError(path[0] ? os::ERROR_FILENAME_EXCED_RANGE : os::ERROR_PATH_NOT_FOUND);
      return -1;
    }
    fd = openAt(resolved);
  }
  if (fd < 0) {
    os::SetLastErrorFromErrno(errno);
    return -1;
  }
  // A read-only open of a folder succeeds on POSIX systems, so the type has to be checked after
  // opening.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // Folders are not files here, as on Windows.
    close(fd);
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    return -1;
  }
  // Sharing as the flags ask: a read-only open lets others read, a
  // read-write open excludes every other open of the file by this program.
  if (flock(fd, ((flags & FILEOPEN_READONLY) ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    close(fd);
    os::SetLastError(os::ERROR_SHARING_VIOLATION);
    return -1;
  }
  if (flags & FILEOPEN_SEQUENTIAL) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

}  // namespace

size_t FILEHANDLE_memsize(int count) {
  return static_cast<size_t>(std::max(count, 0)) * sizeof(FileHandleSlot);
}

void FILEHANDLE_init(int count, void* block) {
  // Runs before the lock is taken, because the shutdown locks the same non-recursive mutex.
  if (g_slots) FILEHANDLE_shutdown();
  std::lock_guard<std::mutex> lock(g_tableMutex);
  g_slots = static_cast<FileHandleSlot*>(block);
  g_count = block ? std::max(count, 0) : 0;
  for (int i = 0; i < g_count; ++i) {
    // The block is raw memory, so each slot's atomics must be constructed before they are used.
    new (&g_slots[i]) FileHandleSlot();
    ClearSlot(g_slots[i]);
    g_slots[i].inUse.store(0, std::memory_order_relaxed);
  }
}

void FILEHANDLE_shutdown() {
  // The loop runs without the lock since CloseSlot takes it for each slot. The block itself is not
  // freed; it stays with the caller.
  for (int i = 0; i < g_count; ++i)
    if (g_slots[i].inUse.load(std::memory_order_acquire)) CloseSlot(g_slots[i]);
  std::lock_guard<std::mutex> lock(g_tableMutex);
  g_slots = nullptr;
  g_count = 0;
}

int FILEHANDLE_count() { return g_count; }

int FILEHANDLE_open(const char* path, uint32_t flags, int32_t* out) {
  *out = 0;
  os::SetLastError(os::ERROR_SUCCESS);
  if (!path) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int index = TakeSlot();
  if (index < 0) {
    os::SetLastError(os::ERROR_TOO_MANY_OPEN_FILES);
    return 0;
  }
  FileHandleSlot& s = g_slots[index];
  s.flags = flags;
  struct stat st;

  // Relative paths of cached files open their copy in the cache folder.
  const FileConfig* config = FILESYS_config();
  // A cached copy that fails to open is no failure: fd stays -1 and the path as given is tried
  // next.
  if (!(flags & FILEOPEN_RAW) && config && config->cacheFolder && FCACHE_lookup(path)) {
    char cached[FILE_MAXPATH * 2];
    const char* rest = (path[0] == '.' && path[1]) ? path + 2 : path;
    std::snprintf(cached, sizeof(cached), "%s%s", config->cacheFolder, rest);
    s.fd = OpenSystemFile(cached, flags, st);
    if (s.fd >= 0) {
      const int cacheDrive = FILE_pathdrive(config->cacheFolder);
      // Turns a drive letter into a number counted from 1: "C" is 67, giving 3. No drive stays 0.
      s.device = static_cast<uint8_t>(cacheDrive ? cacheDrive - 64 : 0);
    }
  }
  if (s.fd < 0) {
    s.fd = OpenSystemFile(path, flags, st);
    // The open file's own volume: the same letter its path gives, without
    // the working folder and a status of the path read again.
    if (s.fd >= 0) {
      const int drive = std::strchr(path, '|') ? 0 : FILE_volumedrive(st.st_dev);
      s.device = static_cast<uint8_t>(drive ? drive - 64 : 0);
    }
  }
  if (s.fd < 0) {
    // Saved across the clean-up and put back, so the caller sees why the open failed.
    const uint32_t error = os::GetLastError();
    FreeSlot(s);
    os::SetLastError(error);
    return 0;
  }

  // Position and length are 32-bit. A file of 4294967295 bytes still opens, one byte more does
  // not.
  if (static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFu) {
    CloseSlot(s);
    os::SetLastError(kErrorFileTooLarge);
    return 0;
  }
  s.chunk = FILEHANDLE_CHUNK;
  s.length = static_cast<uint32_t>(st.st_size);
  if (flags & FILEOPEN_MAP) {
    void* view = MAP_FAILED;
    // mmap rejects a length of zero, so an empty file skips the call and is reported as
    // kErrorFileInvalid.
    if (s.length) {
      const int prot = (flags & FILEOPEN_READONLY) ? PROT_READ : (PROT_READ | PROT_WRITE);
      view = mmap(nullptr, s.length, prot, MAP_SHARED, s.fd, 0);
    }
    if (view == MAP_FAILED) {
      // errno is read before CloseSlot, whose system calls could change it.
      const uint32_t error = s.length ? os::ErrorFromErrno(errno) : kErrorFileInvalid;
      CloseSlot(s);
      os::SetLastError(error);
      return 0;
    }
    s.view = static_cast<uint8_t*>(view);
    // Set only once the mapping exists, so that the failure path above has nothing to unmap.
    s.mapLength = s.length;
  } else {
    s.flags &= ~FILEOPEN_MAP;
  }
  s.clamp = (flags & FILEOPEN_RAW) ? 0 : 1;
  *out = ~index;
  return 1;
}

int FILEHANDLE_openmember(const void* address, uint32_t length, int device, int32_t* out,
                          std::atomic<uint32_t>* holders) {
  *out = 0;
  const int index = TakeSlot();
  if (index < 0) {
    os::SetLastError(os::ERROR_TOO_MANY_OPEN_FILES);
    return 0;
  }
  FileHandleSlot& s = g_slots[index];
  s.device = static_cast<uint8_t>(device);
  s.fd = -1;
  s.flags = FILEOPEN_MAP;
  s.chunk = FILEHANDLE_CHUNK;
  // The const is dropped only to fit the field; FILEHANDLE_write refuses slots without a
  // descriptor.
  s.view = static_cast<uint8_t*>(const_cast<void*>(address));
  s.mapLength = 0;  // the archive's view, not ours
  s.position = 0;
  s.length = length;
  s.clamp = 1;
  s.holders = holders;
  // Counted before the handle is handed out, so the archive is already held when the caller can
  // first use the member. CloseSlot takes it back.
  if (holders) holders->fetch_add(1, std::memory_order_acq_rel);
  *out = ~index;
  return 1;
}

// Copies chunk by chunk and returns the bytes read, fewer at the end of the file or after a stop.
// With 1 MiB chunks, a read of 2.5 MiB takes three rounds, and transfer is looked at before each.
uint32_t FILEHANDLE_read(int32_t handle, void* buffer, uint32_t length) {
  FileHandleSlot* s = Slot(handle);
  if (!s) return 0;
  os::SetLastError(os::ERROR_SUCCESS);
  // A position can lie past the length after FILEHANDLE_setend; without this the unsigned
  // subtraction below would wrap to a huge count.
  if (s->position > s->length) s->position = s->length;
  if (s->clamp) length = std::min(length, s->length - s->position);
  uint8_t* to = static_cast<uint8_t*>(buffer);
  uint32_t sum = 0;
  s->transfer.store(1, std::memory_order_relaxed);
  while (length > 0 && s->transfer.load(std::memory_order_relaxed) == 1) {
    const uint32_t n = std::min(length, s->chunk);
    uint32_t got;
    if (s->view) {
      // An unclamped read of a view still ends at the view's end.
      got = std::min(n, s->length - std::min(s->position, s->length));
      std::memcpy(to, s->view + s->position, got);
      os::Yield();
    } else {
      ssize_t r;
      do {
        // pread takes the offset from the slot and leaves the descriptor's own offset alone, so
        // the slot's position is the only one that counts.
        r = pread(s->fd, to, n, s->position);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) {
          if (errno == EAGAIN) os::SleepMs(1);
          continue;
        }
        break;
      } while (true);
      if (r < 0) {
        os::SetLastErrorFromErrno(errno);
        s->transfer.store(0, std::memory_order_relaxed);
        return 0;
      }
      got = static_cast<uint32_t>(r);
    }
    s->position = std::min<uint64_t>(static_cast<uint64_t>(s->position) + got, s->length);
    sum += got;
    // Fewer bytes than asked for means the end was reached.
    if (got < n) break;
    to += got;
    length -= got;
  }
  s->transfer.store(0, std::memory_order_relaxed);
  return sum;
}

bool FILEHANDLE_readrun(int32_t handle, uint32_t offset, void* const* buffers, const uint32_t* lengths,
                        int count) {
  FileHandleSlot* s = Slot(handle);
  // The count must be checked before parts is filled, as that array has room for FILEHANDLE_MAXRUN
  // entries.
  if (!s || s->view || s->fd < 0 || count < 1 || count > FILEHANDLE_MAXRUN) return false;
  os::SetLastError(os::ERROR_SUCCESS);
  iovec parts[FILEHANDLE_MAXRUN];
  uint64_t want = 0;
  for (int i = 0; i < count; ++i) {
    parts[i].iov_base = buffers[i];
    parts[i].iov_len = lengths[i];
    want += lengths[i];
  }
  // Within the length the slot knows, where one read of each stretch would
  // read the same bytes (seeks clamp to it; clamped reads stop there).
  if (static_cast<uint64_t>(offset) + want > s->length) return false;
  ssize_t r;
  do {
    r = preadv(s->fd, parts, count, static_cast<off_t>(offset));
  } while (r < 0 && errno == EINTR);
  if (r < 0 || static_cast<uint64_t>(r) != want) return false;
  // Moves only after a complete run: offset 100 with lengths 10 and 20 ends at 130. After a
  // failure the position is as before, ready for single reads.
  s->position = static_cast<uint32_t>(offset + want);
  return true;
}

// Writes at the position and returns the bytes written. A system file grows as needed; a mapped
// view keeps its size, so a write there is cut at the length.
uint32_t FILEHANDLE_write(int32_t handle, const void* buffer, uint32_t length) {
  FileHandleSlot* s = Slot(handle);
  if (!s) return 0;
  os::SetLastError(os::ERROR_SUCCESS);
  if ((s->flags & FILEOPEN_READONLY) || s->fd < 0) {
    // Read-only views and archive members are never written.
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    return 0;
  }
  if (s->position > s->length) s->position = s->length;
  if (s->view) length = std::min(length, s->length - s->position);
  if (length == 0) return 0;
  const uint8_t* from = static_cast<const uint8_t*>(buffer);
  uint32_t sum = 0;
  while (length > 0) {
    uint32_t n = std::min(length, s->chunk);
    // At position 4294967290 a chunk of 100 is cut to 5. The next round then has n = 0, puts
    // nothing, and the test for put == 0 ends the loop.
    if (!s->view && static_cast<uint64_t>(s->position) + n > 0xFFFFFFFFu)
      n = 0xFFFFFFFFu - s->position;  // lengths stay 32-bit
    uint32_t put;
    if (s->view) {
      std::memcpy(s->view + s->position, from, n);
      put = n;
      os::Yield();
    } else {
      ssize_t r;
      do {
        r = pwrite(s->fd, from, n, s->position);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) {
          if (errno == EAGAIN) os::SleepMs(1);
          continue;
        }
        break;
      } while (true);
      if (r < 0) {
        os::SetLastErrorFromErrno(errno);
        return 0;
      }
      put = static_cast<uint32_t>(r);
    }
    s->position += put;
    if (s->position > s->length) s->length = s->position;
    sum += put;
    if (put < n || put == 0) break;
    from += put;
    length -= put;
  }
  return sum;
}

int FILEHANDLE_seek(int32_t handle, int64_t offset) {
  FileHandleSlot* s = Slot(handle);
  if (!s) return 0;
  if (offset < 0) offset = 0;
  // Seeking cannot extend a file: offset 500 in a file of 100 bytes gives position 100.
  if (offset > s->length) offset = s->length;
  s->position = static_cast<uint32_t>(offset);
  return 1;
}

uint32_t FILEHANDLE_tell(int32_t handle) {
  FileHandleSlot* s = Slot(handle);
  return s ? s->position : 0;
}

// Cuts or extends the file to the slot's current position, not to the argument. With position 100
// and argument 500 the length becomes 100 and the position 500, until the next read or write pulls
// it back to 100.
int FILEHANDLE_setend(int32_t handle, uint32_t position) {
  FileHandleSlot* s = Slot(handle);
  if (!s || s->view) return 0;
  if (ftruncate(s->fd, s->position) != 0) {
    os::SetLastErrorFromErrno(errno);
    return 0;
  }
  s->length = s->position;
  s->position = position;
  return 1;
}

int FILEHANDLE_close(int32_t handle) {
  FileHandleSlot* s = Slot(handle);
  if (!s) return 0;
  CloseSlot(*s);
  return 1;
}

// Either output may be null when the caller does not want it.
int FILEHANDLE_info(int32_t handle, uint32_t* flags, uint32_t* length) {
  FileHandleSlot* s = Slot(handle);
  if (!s) return 0;
  if (flags) *flags = s->flags;
  if (length) *length = s->length;
  return 1;
}

// Null means either an invalid handle or a slot without a view. The pointer of a mapped file holds
// only until the handle is closed.
void* FILEHANDLE_mapbase(int32_t handle) {
  FileHandleSlot* s = Slot(handle);
  return s ? s->view : nullptr;
}

int FILEHANDLE_device(int32_t handle) {
  FileHandleSlot* s = Slot(handle);
  return s ? s->device : 0;
}

// Mapped system files keep their descriptor open, so a negative fd tells members from them.
bool FILEHANDLE_ismember(int32_t handle) {
  FileHandleSlot* s = Slot(handle);
  return s && s->fd < 0;
}

// Meant to be called while another thread is inside FILEHANDLE_read, whose loop sees the 0 before
// its next chunk. A result of 1 means a read was running; writes do not look at this flag.
int FILEHANDLE_stopread(int32_t handle) {
  FileHandleSlot* s = Slot(handle);
  return s ? s->transfer.exchange(0) : 0;
}

bool FILE_deletefile(const char* path) {
  os::SetLastError(os::ERROR_SUCCESS);
  char resolved[FILE_MAXPATH];
  FILEPATH_resolve(path, resolved, sizeof(resolved));
  if (!resolved[0]) {
    // An empty result has three causes: a null path, an empty path, or a name that could not be
    // resolved into the buffer.
    os::SetLastError(!path     ? os::ERROR_INVALID_PARAMETER
                     : path[0] ? os::ERROR_FILENAME_EXCED_RANGE
                               : os::ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (unlink(resolved) != 0) {
    os::SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}
