// The shell's file seam over POSIX calls.
#include "shell/fileseam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fileseam {
namespace {

// Includes the terminating zero, so the longest accepted path has 1023 characters.
constexpr size_t kMaxPath = 1024;

// The system form of a path: "\" -> "/"; false for paths that are empty,
// too long or name an archive member.
bool SystemPath(const char* path, char* out) {
  if (!path || !*path) return false;
  size_t n = std::strlen(path);
  if (n >= kMaxPath || std::strchr(path, '|')) return false;
  // Runs up to and including n, so the terminator is copied as well.
  for (size_t i = 0; i <= n; ++i) out[i] = path[i] == '\\' ? '/' : path[i];
  return true;
}

// Handles are the descriptor plus one, so that 0 means "none".
int Descriptor(int32_t handle) { return handle > 0 ? handle - 1 : -1; }

}  // namespace

bool Exists(const char* path) {
  char p[kMaxPath];
  struct stat st;
  // Only regular files count; a directory of that name gives false.
  return SystemPath(path, p) && stat(p, &st) == 0 && S_ISREG(st.st_mode);
}

uint32_t SizeQuiet(const char* path) {
  char p[kMaxPath];
  struct stat st;
  if (!SystemPath(path, p) || stat(p, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // Sizes beyond 32 bits are reported as the largest value instead of wrapping round to a small
  // one.
  return st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
}

int32_t Open(const char* path) {
  char p[kMaxPath];
  if (!SystemPath(path, p)) return 0;
  int fd = open(p, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  // A directory can be opened read-only without an error, so the type is checked here. Testing the
  // descriptor instead of the path makes sure it is the opened file that is judged.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return 0;
  }
  return fd + 1;
}

uint32_t GetSize(int32_t handle) {
  struct stat st;
  int fd = Descriptor(handle);
  if (fd < 0 || fstat(fd, &st) != 0) return 0;
  return st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
}

uint32_t Read(int32_t handle, uint32_t offset, void* buffer, uint32_t length) {
  int fd = Descriptor(handle);
  if (fd < 0 || !buffer) return 0;
  uint32_t done = 0;
  while (done < length) {
    // pread takes its own offset and leaves the file position alone, so reads on one handle do not
    // depend on their order. A short read continues where it stopped.
    ssize_t n =
        pread(fd, static_cast<char*>(buffer) + done, length - done, static_cast<off_t>(offset) + done);
    if (n < 0 && errno == EINTR) continue;
    // End of file and errors both end the loop with what was read so far: 50 bytes asked for at
    // offset 80 of a 100-byte file return 20.
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

bool Close(int32_t handle) {
  int fd = Descriptor(handle);
  return fd >= 0 && close(fd) == 0;
}

bool SaveQuiet(const char* path, const void* data, uint32_t length) {
  char p[kMaxPath];
  // Null data is accepted with length 0, which creates an empty file.
  if (!SystemPath(path, p) || (!data && length)) return false;
  int fd = open(p, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  uint32_t done = 0;
  while (done < length) {
    ssize_t n = write(fd, static_cast<const char*>(data) + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  // close stands first so that it runs even after an incomplete write; an error it reports also
  // makes the save fail.
  bool ok = close(fd) == 0 && done == length;
  return ok;
}

}  // namespace fileseam
