/*
 * Turns paths as the program writes them into names Linux can open, and tells which volume a path
 * lies on. Paths are copied with their backslashes converted; FILEPATH_resolve then looks up the
 * spelling on disk component by component, while FullPath folds a path purely as text. All drive
 * letters come from LetterOfVolume, whose table is shared by all threads and guarded by a mutex. A
 * volume keeps its letter for the whole run, so letters depend on the order in which volumes are
 * asked about.
 */
#include "platform/filepath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

int LowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool EqualIgnoringCase(const char* a, const char* b) {
  // The inequality test comes first, so a shorter string fails on its terminator and neither
  // string is read past its end.
  for (;; ++a, ++b) {
    const int ca = LowerAscii(static_cast<unsigned char>(*a));
    const int cb = LowerAscii(static_cast<unsigned char>(*b));
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself, so a symbolic link whose target is missing still counts as
  // existing.
  return lstat(path.c_str(), &st) == 0;
}

// The entry of folder that equals name ignoring case; the smallest in byte
// order when several do, so the choice never depends on the folder's order.
bool FindIgnoringCase(const std::string& folder, const std::string& name, std::string& found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool any = false;
  while (const dirent* entry = readdir(dir)) {
    if (!EqualIgnoringCase(entry->d_name, name.c_str())) continue;
    // The name is copied because the next readdir may overwrite the entry. Without the test of
    // any, an empty found would sort before every name and no match would ever be stored.
    if (!any || std::strcmp(entry->d_name, found.c_str()) < 0) found = entry->d_name;
    any = true;
  }
  closedir(dir);
  return any;
}

std::string Normalized(const char* path) {
  std::string s(path ? path : "");
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// Absolute, folded form of a path; false when the working folder is unknown.
bool FullPath(const char* path, std::string& full) {
  std::string s = Normalized(path ? path : ".");
  if (s.empty()) s = ".";
  if (s[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd))) return false;
    s = std::string(cwd) + "/" + s;
  }
  const bool trailing = s.size() > 1 && s.back() == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    std::string comp = s.substr(i, j - i);
    if (comp == "..") {
      // At the root there is nothing left to remove, so /../x folds to /x.
      if (!parts.empty()) parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back(comp);
    }
    i = j + 1;
  }
  full = "/";
  for (size_t k = 0; k < parts.size(); ++k) {
    full += parts[k];
    if (k + 1 < parts.size() || trailing) full += '/';
  }
  return true;
}

// The nearest existing ancestor (or the path itself) of an absolute path;
// path becomes that ancestor.
bool StatNearest(std::string& path, struct stat& st) {
  for (;;) {
    // A missing /a/b/c is tried as /a/b, then /a, then /. The root ends the loop even when its own
    // stat fails.
    if (stat(path.c_str(), &st) == 0) return true;
    if (path == "/" || path.empty()) return false;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
}

// Volume letters C..Z, given out in the order volumes are first met.
std::mutex g_volumeMutex;
dev_t g_volumes[24];
int g_volumeCount = 0;

// Entries are only appended, so slot 0 stays C and slot 23 stays Z. Search and append happen under
// one lock; otherwise two threads meeting a new volume together could give it two letters.
int LetterOfVolume(dev_t dev) {
  std::lock_guard<std::mutex> lock(g_volumeMutex);
  for (int i = 0; i < g_volumeCount; ++i)
    if (g_volumes[i] == dev) return 'C' + i;
  if (g_volumeCount == 24) return 0;
  g_volumes[g_volumeCount] = dev;
  return 'C' + g_volumeCount++;
}

// The path has a ".." step (either slash separating it).
bool HasParentStep(const char* path) {
  // Such a step rules out the shortcut in FILE_pathdrive: behind a symbolic link to a folder the
  // kernel takes ".." from the link's target, while FullPath merely removes the component before
  // it. Dots inside a name, as in a..b, are no step.
  for (const char* p = path; (p = std::strstr(p, "..")) != nullptr; p += 2) {
    const bool startsStep = p == path || p[-1] == '/' || p[-1] == '\\';
    const bool endsStep = p[2] == 0 || p[2] == '/' || p[2] == '\\';
    if (startsStep && endsStep) return true;
  }
  return false;
}

void CopyCut(char* out, size_t outSize, const char* text) {
  if (!out || outSize == 0) return;
  const size_t n = std::min(std::strlen(text), outSize - 1);
  std::memcpy(out, text, n);
  out[n] = 0;
}

}  // namespace

char* FILEPATH_normalize(char* path) {
  if (path)
    for (char* p = path; *p; ++p)
      if (*p == '\\') *p = '/';
  return path;
}

bool FILEPATH_resolve(const char* path, char* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  // The buffer is emptied before path is read, so path must not point to the same buffer.
  out[0] = 0;
  if (!path) return false;
  const std::string src = Normalized(path);
  if (src.size() + 1 > outSize || src.empty()) return false;
  if (Exists(src)) {
    std::memcpy(out, src.c_str(), src.size() + 1);
    return true;
  }
  std::string built;
  size_t i = 0;
  if (src[0] == '/') {
    built = "/";
    i = 1;
  }
  bool exists = true;
  while (i < src.size()) {
    size_t j = src.find('/', i);
    if (j == std::string::npos) j = src.size();
    const std::string comp = src.substr(i, j - i);
    std::string candidate = built + comp;
    // After the first component without a match, exists stays false and the rest is appended as
    // written, with no more folder searches. With data/foo.txt on disk, Data\FOO.txt gives data/
    // after the first round and data/foo.txt after the second.
    if (exists && !comp.empty() && comp != "." && comp != ".." && !Exists(candidate)) {
      std::string found;
      if (FindIgnoringCase(built, comp, found))
        candidate = built + found;
      else
        exists = false;
    }
    built = candidate;
    if (j < src.size()) built += '/';
    i = j + 1;
  }
  if (built.size() + 1 > outSize) return false;
  std::memcpy(out, built.c_str(), built.size() + 1);
  return exists;
}

bool FILEPATH_isconfined(const char* path) {
  if (!path || !*path) return false;
  const std::string s = Normalized(path);
  if (s[0] == '/') return false;
  if (s.size() >= 2 && s[1] == ':') return false;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    // The whole component is compared, so ..x passes, while a/../b is refused although it would
    // fold to b.
    if (s.compare(i, j - i, "..") == 0) return false;
    i = j + 1;
  }
  return true;
}

bool FILEPATH_joinconfined(const char* folder, const char* relative, char* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = 0;
  if (!FILEPATH_isconfined(relative)) return false;
  std::string s = Normalized(folder);
  // An empty or null folder gets no separator, since a leading slash would turn the relative path
  // into an absolute one.
  if (!s.empty() && s.back() != '/') s += '/';
  s += Normalized(relative);
  if (s.size() + 1 > outSize) return false;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

bool FILE_fullpathname(const char* path, char* buffer, size_t length) {
  std::string full;
  if (!FullPath(path, full) || full.size() + 1 > length) {
    // At most 259 characters are copied, even into a larger buffer, and backslashes stay as they
    // were.
    CopyCut(buffer, std::min<size_t>(length, FILE_MAXPATH), path ? path : ".");
    return false;
  }
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  return true;
}

int FILE_pathdrive(const char* path) {
  if (path && std::strchr(path, '|')) return 0;
  // A relative path without ".." names, for the kernel, the file its
  // absolute form names: when that file exists, its volume needs no
  // working folder (every open of a data file asks here first).
  if (path && *path && !HasParentStep(path)) {
    const std::string relative = Normalized(path);
    struct stat st;
    if (relative[0] != '/' && stat(relative.c_str(), &st) == 0) return LetterOfVolume(st.st_dev);
  }
  std::string full;
  struct stat st;
  // A file still to be created gets the letter of its nearest existing folder.
  if (!FullPath(path, full) || !StatNearest(full, st)) return 0;
  return LetterOfVolume(st.st_dev);
}

int FILE_volumedrive(uint64_t device) { return LetterOfVolume(static_cast<dev_t>(device)); }

int FILE_pathdevice(const char* path) {
  const int drive = FILE_pathdrive(path);
  // C has the code 67, so the first volume met gets queue 3, and Z gets 26.
  return drive ? drive - 64 : 0;
}

void FILE_rootof(const char* path, char* out) {
  out[0] = 0;
  std::string full;
  struct stat st;
  if (!FullPath(path, full) || !StatNearest(full, st)) return;
  // Climb while the parent lies on the same volume.
  std::string at = full;
  while (at.size() > 1 && at.back() == '/') at.pop_back();
  while (at != "/") {
    const size_t slash = at.rfind('/');
    const std::string parent = slash == 0 ? "/" : at.substr(0, slash);
    struct stat up;
    // A change of device number marks the mount point. With a volume mounted at /mnt/d, the path
    // /mnt/d/x climbs to /mnt/d, stops because /mnt is on another device, and gives /mnt/d/.
    if (stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
    at = parent;
  }
  if (at.back() != '/') at += '/';
  CopyCut(out, FILE_MAXPATH, at.c_str());
}

int FILE_drivenumber(const char* path) {
  char root[FILE_MAXPATH];
  FILE_rootof(path, root);
  return root[0] ? FILE_pathdrive(root) : 0;
}

uint64_t FILE_diskfree(const char* root) {
  char resolved[FILE_MAXPATH];
  if (!root || !*root) root = ".";
  FILEPATH_resolve(root, resolved, sizeof(resolved));
  struct statvfs vfs;
  // The result of FILEPATH_resolve is not needed: a path that does not fit leaves the buffer
  // empty, and a name that matches nothing makes statvfs fail.
  if (!resolved[0] || statvfs(resolved, &vfs) != 0) return 0;
  // The cast widens before the multiplication, so the byte count is formed in 64 bits.
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}
