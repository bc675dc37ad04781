/*
 * Turns a Windows-style wildcard search into a snapshot of a folder, and gets or sets the working
 * folder. A first search reads the whole folder, keeps the entries whose names match, sorts them
 * and packs them into one block whose address becomes the record's handle. Later calls only step
 * through that block, so changes in the folder after the first call do not show. The block lives
 * until the close call frees it. Matching compiles the pattern into symbols, then tries them
 * against the name with memoized recursion.
 */
#include "platform/filefind.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/error.h"
#include "platform/exit.h"
#include "platform/filedevice.h"

namespace {

constexpr int kGetDirectoryMax = 511;

// Pattern symbols beside plain characters.
constexpr int kStar = 0x100;     // any run
constexpr int kDosStar = 0x101;  // any run up to the name's last "."
constexpr int kDosQm = 0x102;    // one character, or none at the end or before "."
constexpr int kDosDot = 0x103;   // a "." or the end of the name

int Lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Turns the pattern into lower-case characters and wildcard symbols, choosing each symbol by the
// character after it. "*.txt" becomes kDosStar, ".", "t", "x", "t", while "a.*" becomes "a",
// kDosDot, kStar and so also matches plain "a".
std::vector<int> Compile(const char* pattern, bool& noExtension) {
  std::string p(pattern);
  noExtension = false;
  if (p == "*.*") p = "*";
  // A pattern ending in "." names entries without an extension.
  while (p.size() > 1 && p.back() == '.') {
    p.pop_back();
    noExtension = true;
  }
  std::vector<int> out;
  for (size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    const char next = i + 1 < p.size() ? p[i + 1] : 0;
    if (c == '?')
      out.push_back(kDosQm);
    else if (c == '*')
      out.push_back(next == '.' ? kDosStar : kStar);
    else if (c == '.' && (next == '?' || next == '*'))
      out.push_back(kDosDot);
    else
      out.push_back(Lower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Matching with a memo over (pattern index, name index).
class Matcher {
 public:
  // Keeps a reference to the symbols and the name's pointer, so both must outlive the matcher.
  // Without a "." lastDot_ stays at the name's length, which lets kDosStar run to the end.
  Matcher(const std::vector<int>& p, const char* name) : p_(p), n_(name), len_(std::strlen(name)) {
    lastDot_ = len_;
    for (size_t i = 0; i < len_; ++i)
      if (n_[i] == '.') lastDot_ = i;
    memo_.assign((p_.size() + 1) * (len_ + 1), 0);
  }
  bool Run() { return Match(0, 0); }

 private:
  bool Match(size_t pi, size_t ni) {
    // 0 is not yet tried, 1 a match, 2 no match. Each pair of indexes is computed once, which
    // keeps patterns with many stars from growing exponentially.
    char& m = memo_[pi * (len_ + 1) + ni];
    if (m) return m == 1;
    const bool r = Compute(pi, ni);
    m = r ? 1 : 2;
    return r;
  }
  bool Compute(size_t pi, size_t ni) {
    if (pi == p_.size()) return ni == len_;
    const int s = p_[pi];
    const bool end = ni == len_;
    switch (s) {
      case kStar:
        for (size_t k = ni; k <= len_; ++k)
          if (Match(pi + 1, k)) return true;
        return false;
      case kDosStar: {
        const size_t limit = std::max(ni, lastDot_);
        for (size_t k = ni; k <= limit && k <= len_; ++k)
          if (Match(pi + 1, k)) return true;
        return false;
      }
      case kDosQm:
        if (end || n_[ni] == '.') {
          size_t skip = pi;
          while (skip < p_.size() && p_[skip] == kDosQm) ++skip;
          return Match(skip, ni);
        }
        return Match(pi + 1, ni + 1);
      case kDosDot:
        if (end) return Match(pi + 1, ni);
        return n_[ni] == '.' && Match(pi + 1, ni + 1);
      default:
        return !end && Lower(static_cast<unsigned char>(n_[ni])) == s && Match(pi + 1, ni + 1);
    }
  }
  const std::vector<int>& p_;
  const char* n_;
  size_t len_;
  size_t lastDot_;
  std::vector<char> memo_;
};

// A search: the matching entries, sorted, in one block from the file
// system's allocation hook.
struct Entry {
  uint32_t attributes;
  uint32_t size;
  uint32_t nameOffset;
};
struct Search {
  uint32_t count;
  uint32_t next;
  // count Entry records, then the names.
};

// The block is laid out as header, count entries, then the names end to end. Names() finds its
// start from count, so count must be set first.
Entry* Entries(Search* s) { return reinterpret_cast<Entry*>(s + 1); }
const char* Names(Search* s) { return reinterpret_cast<const char*>(Entries(s) + s->count); }

// Orders by upper-cased characters, a shorter name before a longer one it begins. Upper case
// matters for "_" (95): it sorts after "A" (65), so "aab" comes before "a_b". Names differing only
// in case fall back to a byte comparison, which keeps the order definite.
int CompareNames(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int ca = std::toupper(static_cast<unsigned char>(a[i]));
    const int cb = std::toupper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

// Copies the next entry out and advances the search. The caller must have checked that next is
// below count.
void Fill(FileFindRecord* record, Search* s) {
  const Entry& e = Entries(s)[s->next++];
  record->attributes = e.attributes;
  record->size = e.size;
  std::snprintf(record->name, sizeof(record->name), "%s", Names(s) + e.nameOffset);
}

}  // namespace

bool FILE_wildcardmatch(const char* pattern, const char* name) {
  bool noExtension;
  const std::vector<int> p = Compile(pattern, noExtension);
  // "*." compiles to "*" with noExtension set: "makefile" passes, "a.txt" is refused here, and "."
  // and ".." are exempt although they contain dots.
  if (noExtension && std::strchr(name, '.') && std::strcmp(name, ".") && std::strcmp(name, ".."))
    return false;
  return Matcher(p, name).Run();
}

bool FILE_findfirst(const char* pattern, FileFindRecord* record) {
  // Set before anything can fail, so that after a failed search the next and close calls see -1
  // and do nothing.
  record->handle = -1;
  record->attributes = 0;
  record->size = 0;
  record->name[0] = 0;
  if (!pattern) return false;
  std::string text(pattern);
  for (char& c : text)
    if (c == '\\') c = '/';
  const size_t slash = text.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : text.substr(0, slash + 1);
  const std::string namePattern = slash == std::string::npos ? text : text.substr(slash + 1);
  char resolved[FILE_MAXPATH];
  FILEPATH_resolve(folder.empty() ? "." : folder.c_str(), resolved, sizeof(resolved));
  if (!resolved[0] || namePattern.empty()) {
    os::SetLastError(os::ERROR_FILE_NOT_FOUND);
    return false;
  }
  DIR* dir = opendir(resolved);
  if (!dir) {
    os::SetLastErrorFromErrno(errno);
    return false;
  }
  struct Found {
    std::string name;
    uint32_t attributes;
    uint32_t size;
  };
  std::vector<Found> found;
  while (const dirent* entry = readdir(dir)) {
    if (!FILE_wildcardmatch(namePattern.c_str(), entry->d_name)) continue;
    struct stat st;
    const std::string full = std::string(resolved) + "/" + entry->d_name;
    // stat follows links, so a link whose target is gone, or an entry removed since it was listed,
    // is left out.
    if (stat(full.c_str(), &st) != 0) continue;
    uint32_t attributes = S_ISDIR(st.st_mode) ? FILEATTR_DIRECTORY : FILEATTR_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) attributes |= FILEATTR_READONLY;
    if (entry->d_name[0] == '.' && std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, ".."))
      attributes |= FILEATTR_HIDDEN;
    found.push_back(
        {entry->d_name, attributes, S_ISDIR(st.st_mode) ? 0u : static_cast<uint32_t>(st.st_size)});
  }
  closedir(dir);
  if (found.empty()) {
    os::SetLastError(os::ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return CompareNames(a.name, b.name) < 0; });
  // Each name takes its length plus a terminator, the same step the offsets below use: "a.txt"
  // lies at 0 and the next name at 6.
  size_t namesBytes = 0;
  for (const Found& f : found) namesBytes += f.name.size() + 1;
  auto* s = static_cast<Search*>(
      FILESYS_alloc("FILE_findfirst", sizeof(Search) + sizeof(Entry) * found.size() + namesBytes, 0));
  if (!s) {
    os::SetLastError(os::ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  s->count = static_cast<uint32_t>(found.size());
  s->next = 0;
  char* names = const_cast<char*>(Names(s));
  uint32_t offset = 0;
  for (size_t i = 0; i < found.size(); ++i) {
    Entries(s)[i] = Entry{found[i].attributes, found[i].size, offset};
    std::memcpy(names + offset, found[i].name.c_str(), found[i].name.size() + 1);
    offset += static_cast<uint32_t>(found[i].name.size() + 1);
  }
  record->handle = reinterpret_cast<intptr_t>(s);
  Fill(record, s);
  return true;
}

bool FILE_findnext(FileFindRecord* record) {
  if (!record || record->handle == -1 || record->handle == 0) return false;
  auto* s = reinterpret_cast<Search*>(record->handle);
  // At the end the record keeps the last entry and its handle, so the search must still be closed.
  if (s->next >= s->count) {
    os::SetLastError(os::ERROR_NO_MORE_FILES);
    return false;
  }
  Fill(record, s);
  return true;
}

void FILE_findclose(FileFindRecord* record) {
  if (!record || record->handle == -1 || record->handle == 0) return;
  FILESYS_free(reinterpret_cast<void*>(record->handle));
  // Marks the record closed, which makes a second close harmless.
  record->handle = -1;
}

bool setdirectory(const char* path) {
  os::SetLastError(os::ERROR_SUCCESS);
  char resolved[FILE_MAXPATH];
  FILEPATH_resolve(path, resolved, sizeof(resolved));
  if (!resolved[0] || chdir(resolved) != 0) {
    // errno only has a meaning here when chdir was really called, not when the path failed to
    // resolve.
    if (resolved[0]) os::SetLastErrorFromErrno(errno);
    fatalerror("setdirectory - FAILED ON '%s'\n", path ? path : "");
    return false;
  }
  return true;
}

// The buffer must hold 512 bytes. The larger local array lets a path of 600 characters, say, be
// fetched and its length reported; when getcwd itself fails, the reported length is 0.
bool getdirectory(char* buffer) {
  char cwd[4096];
  const char* got = getcwd(cwd, sizeof(cwd));
  const size_t length = got ? std::strlen(cwd) : 0;
  if (!got || length > kGetDirectoryMax) {
    buffer[0] = 0;
    fatalerror("getdirectory - FAILED TO FETCH, OR WAS TOO LONG (%d CHAR).\n", static_cast<int>(length));
    return false;
  }
  std::memcpy(buffer, cwd, length + 1);
  return true;
}

bool FILE_fullpath(const char* path, char* buffer) { return FILE_fullpathname(path, buffer, FILE_MAXPATH); }
