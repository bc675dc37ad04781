/*
 * Finds members in an archive image held in memory, by name or by position, and checks that the
 * directory is consistent. Each call decodes the header afresh into a Layout, then the lookups
 * walk the variable-length entries from the front, since an entry's position is known only once
 * the one before it has been read. Nothing is allocated or kept between calls, and returned names
 * and member pointers point into the caller's image, so they last only as long as it does.
 */
#include "platform/bigfile.h"

#include <cstring>

namespace {

struct Layout {
  // 0 unknown, 1 for the C0 FB signature, 2 for "BIGF", 3 for "BIG1" to "BIG8".
  int kind = 0;
  // As stated by the header; the walk doesn't rely on it and stops at end instead.
  uint32_t count = 0;
  uint32_t header = 0;   // header length as stated
  size_t first = 0;      // first entry
  size_t end = 0;        // end of the directory walk, inside the bytes held
  int offsetwidth = 0;   // bytes of an offset field
  int sizewidth = 0;     // bytes of a size field
  bool trailer = false;  // the header's last 8 bytes are a trailer
};

uint32_t Be(const uint8_t* p, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
  return static_cast<uint32_t>(v);  // wider fields: the low 32 bits
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A trailer is recognised by its shape, a letter and three digits, and only when it fits after the
// fixed part and the whole header is held. With first at 6, the header must be at least 14 bytes.
bool HasTrailer(const uint8_t* p, size_t held, const Layout& l) {
  if (l.header < l.first + 8 || l.header > held) return false;
  const uint8_t* t = p + l.header - 8;
  return IsLetter(t[0]) && IsDigit(t[1]) && IsDigit(t[2]) && IsDigit(t[3]);
}

// Reads the fixed part of the header. Kind 0 when the image is of no known
// kind or too short to hold that part.
Layout ReadLayout(const void* image, size_t held) {
  Layout l;
  const uint8_t* p = static_cast<const uint8_t*>(image);
  if (!p) return l;
  if (held >= 6 && p[0] == 0xC0 && p[1] == 0xFB) {
    l.kind = 1;
    // The stored length leaves out four bytes: a stored 20 means a 24-byte header.
    l.header = Be(p + 2, 2) + 4;
    l.count = Be(p + 4, 2);
    l.first = 6;
    l.offsetwidth = l.sizewidth = 3;
  } else if (held >= 16 && std::memcmp(p, "BIGF", 4) == 0) {
    l.kind = 2;
    l.offsetwidth = l.sizewidth = 4;
  } else if (held >= 16 && std::memcmp(p, "BIG", 3) == 0 && p[3] >= '1' && p[3] <= '8') {
    l.kind = 3;
    l.offsetwidth = p[3] - '0';
    // Sizes stop at four bytes while offsets may be wider: "BIG6" has 6-byte offsets and 4-byte
    // sizes, "BIG3" has 3 bytes for both.
    l.sizewidth = l.offsetwidth > 4 ? 4 : l.offsetwidth;
  } else {
    return l;
  }
  if (l.kind != 1) {
    l.count = Be(p + 8, 4);
    l.header = Be(p + 12, 4);
    l.first = 16;
  }
  l.trailer = HasTrailer(p, held, l);
  size_t end = l.trailer ? l.header - 8 : l.header;
  // Only the front of the header may be held, so the walk is cut to the bytes present. A stated
  // length shorter than the fixed part gives end equal to first, an empty directory.
  if (end > held) end = held;
  l.end = end < l.first ? l.first : end;
  return l;
}

struct Entry {
  size_t pos = 0;   // position of the entry in the image
  size_t next = 0;  // position of the entry after it
  uint32_t offset = 0;
  uint32_t size = 0;
  const char* name = nullptr;
  size_t namelength = 0;
};

// Reads the entry at pos; false when it does not fit inside the walk.
bool ReadEntry(const uint8_t* p, const Layout& l, size_t pos, Entry* e) {
  const size_t fields = static_cast<size_t>(l.offsetwidth + l.sizewidth);
  // The range tests come first so that the subtraction can't wrap. At least one byte must remain
  // after the fields, for the name's terminator.
  if (pos < l.first || pos >= l.end || l.end - pos <= fields) return false;
  const uint8_t* name = p + pos + fields;
  const void* zero = std::memchr(name, 0, l.end - pos - fields);
  if (!zero) return false;
  e->pos = pos;
  e->offset = Be(p + pos, l.offsetwidth);
  e->size = Be(p + pos + l.offsetwidth, l.sizewidth);
  e->name = reinterpret_cast<const char*>(name);
  e->namelength = static_cast<size_t>(static_cast<const uint8_t*>(zero) - name);
  // An entry is its fields, the name and a zero byte. With 3-byte fields, an entry at 6 named
  // "a.b" puts the next at 6 + 6 + 3 + 1 = 16.
  e->next = pos + fields + e->namelength + 1;
  return true;
}

// Ignores case for ASCII letters only. The length is passed in, so name may be a piece of a longer
// string with no terminator.
bool SameName(const Entry& e, const char* name, size_t length) {
  if (e.namelength != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (Lower(e.name[i]) != Lower(name[i])) return false;
  return true;
}

// The sum is taken in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and
// pass. A member may end exactly at the archive's end.
bool Inside(const Entry& e, size_t archivesize) {
  return static_cast<uint64_t>(e.offset) + e.size <= archivesize;
}

// The walk shared by every lookup: by name (name not null) or by index,
// starting at `pos` whose index is `at`. A found entry that lies outside the
// archive counts as missing.
bool Walk(const uint8_t* p, const Layout& l, size_t archivesize, const char* name, size_t namelength,
          int index, size_t pos, int at, Entry* found, int* foundindex) {
  // A name takes precedence and index is then ignored. Without one, an index before the starting
  // entry can't be reached, which also rejects negative indices.
  if (l.kind == 0 || (!name && index < at)) return false;
  Entry e;
  for (int i = at; ReadEntry(p, l, pos, &e); ++i, pos = e.next) {
    if (name ? SameName(e, name, namelength) : i == index) {
      // The first match decides: a later entry of the same name isn't tried when this one lies
      // outside.
      if (!Inside(e, archivesize)) return false;
      *found = e;
      if (foundindex) *foundindex = i;
      return true;
    }
  }
  return false;
}

// Null stands for a miss and zeroes both outputs, so callers never see stale values. Either output
// may be null.
const char* Report(const Entry* e, uint32_t* offset, uint32_t* size) {
  if (offset) *offset = e ? e->offset : 0;
  if (size) *size = e ? e->size : 0;
  return e ? e->name : nullptr;
}

// held bounds the directory reads while archivesize bounds the members, so a directory can be
// searched with only the header in memory.
const char* Lookup(const void* image, size_t held, size_t archivesize, const char* name, size_t namelength,
                   int index, uint32_t* offset, uint32_t* size) {
  const Layout l = ReadLayout(image, held);
  Entry e;
  const uint8_t* p = static_cast<const uint8_t*>(image);
  if (!Walk(p, l, archivesize, name, namelength, index, l.first, 0, &e, nullptr))
    return Report(nullptr, offset, size);
  return Report(&e, offset, size);
}

}  // namespace

int BIGFILE_kind(const void* image, size_t imagesize) { return ReadLayout(image, imagesize).kind; }

uint32_t BIGFILE_count(const void* image, size_t imagesize) { return ReadLayout(image, imagesize).count; }

uint32_t BIGFILE_headerlength(const void* image, size_t imagesize) {
  return ReadLayout(image, imagesize).header;
}

// Returns the trailer's last four bytes. As 0 is also the result without a trailer, letter tells
// the two apart: it stays 0 only when there is none.
uint32_t BIGFILE_trailer(const void* image, size_t imagesize, char* letter) {
  const Layout l = ReadLayout(image, imagesize);
  if (letter) *letter = 0;
  if (!l.trailer) return 0;
  const uint8_t* t = static_cast<const uint8_t*>(image) + l.header - 8;
  if (letter) *letter = static_cast<char>(t[0]);
  return Be(t + 4, 4);
}

// The three digits after the letter as a number, so "107" gives 107; -1 without a trailer.
int BIGFILE_version(const void* image, size_t imagesize) {
  const Layout l = ReadLayout(image, imagesize);
  if (!l.trailer) return -1;
  const uint8_t* t = static_cast<const uint8_t*>(image) + l.header - 8;
  return (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
}

// Returns null when the image is consistent, else the first problem met. The walk must end exactly
// at the directory's end, so bytes left after the last entry are tried as another entry.
const char* BIGFILE_check(const void* image, size_t imagesize) {
  const Layout l = ReadLayout(image, imagesize);
  if (l.kind == 0) return "NOT AN ARCHIVE";
  if (l.header < l.first || l.header > imagesize) return "HEADER LENGTH OUTSIDE THE FILE";
  const uint8_t* p = static_cast<const uint8_t*>(image);
  const size_t dirend = l.trailer ? l.header - 8 : l.header;
  Entry e;
  uint32_t entries = 0;
  size_t pos = l.first;
  for (; pos < dirend; pos = e.next, ++entries) {
    if (!ReadEntry(p, l, pos, &e)) return "DIRECTORY ENTRY CUT SHORT";
    if (!Inside(e, imagesize)) return "MEMBER OUTSIDE THE FILE";
  }
  if (entries != l.count) return "MEMBER COUNT DOES NOT MATCH THE DIRECTORY";
  return nullptr;
}

const char* BIGFILE_lookup(const void* image, size_t imagesize, const char* name, int index, uint32_t* offset,
                           uint32_t* size) {
  return Lookup(image, imagesize, imagesize, name, name ? std::strlen(name) : 0, index, offset, size);
}

const char* BIGFILE_lookupin(const void* image, size_t imagesize, size_t archivesize, const char* name,
                             int index, uint32_t* offset, uint32_t* size) {
  return Lookup(image, imagesize, archivesize, name, name ? std::strlen(name) : 0, index, offset, size);
}

// Resumes from the entry an earlier call stored, which saves rewalking when indices are asked for
// in rising order: with entry 5 remembered, index 7 takes two steps, not seven. A miss leaves the
// hint as it was.
const char* BIGFILE_lookuphint(const void* image, size_t imagesize, const char* name, int index,
                               uint32_t* offset, uint32_t* size, const uint8_t** entry, int* entryindex) {
  const Layout l = ReadLayout(image, imagesize);
  const uint8_t* p = static_cast<const uint8_t*>(image);
  size_t pos = l.first;
  int at = 0;
  // The hint is dropped, and the walk starts at the first entry, unless it lies in the directory
  // and isn't past index. It must point at the start of an entry, as this isn't checked. Index 0
  // never uses it.
  if (entry && entryindex && *entry && *entryindex >= 1 && *entryindex <= index && *entry >= p + l.first &&
      *entry < p + l.end) {
    pos = static_cast<size_t>(*entry - p);
    at = *entryindex;
  }
  Entry e;
  int found = 0;
  if (!Walk(p, l, imagesize, name, name ? std::strlen(name) : 0, index, pos, at, &e, &found))
    return Report(nullptr, offset, size);
  if (entry) *entry = p + e.pos;
  if (entryindex) *entryindex = found;
  return Report(&e, offset, size);
}

// 0 means a null name or a missing member.
uint32_t BIGFILE_memberoffset(const void* image, size_t imagesize, const char* name) {
  uint32_t offset = 0;
  if (!name) return 0;
  BIGFILE_lookup(image, imagesize, name, 0, &offset, nullptr);
  return offset;
}

const uint8_t* BIGFILE_member(const void* image, size_t imagesize, const char* name, uint32_t* size) {
  uint32_t offset = 0, length = 0;
  if (size) *size = 0;
  // An offset of 0 counts as missing here, unlike in BIGFILE_memberbyindex.
  if (!name || !BIGFILE_lookup(image, imagesize, name, 0, &offset, &length) || offset == 0) return nullptr;
  if (size) *size = length;
  return static_cast<const uint8_t*>(image) + offset;
}

const uint8_t* BIGFILE_memberbyindex(const void* image, size_t imagesize, int index, uint32_t* size) {
  uint32_t offset = 0, length = 0;
  if (size) *size = 0;
  if (index < 0 || !BIGFILE_lookup(image, imagesize, nullptr, index, &offset, &length)) return nullptr;
  if (size) *size = length;
  return static_cast<const uint8_t*>(image) + offset;
}

// The buffer must hold BIGFILE_NAMEMAX bytes; longer names are cut to fit with their terminator.
// On failure it holds an empty string.
char* BIGFILE_membername(const void* image, size_t imagesize, int index, char* buffer) {
  buffer[0] = 0;
  if (index < 0) return nullptr;
  const char* name = BIGFILE_lookup(image, imagesize, nullptr, index, nullptr, nullptr);
  if (!name) return nullptr;
  // The name ends inside the image (the walk found its terminator).
  size_t n = std::strlen(name);
  if (n >= BIGFILE_NAMEMAX) n = BIGFILE_NAMEMAX - 1;
  std::memcpy(buffer, name, n);
  buffer[n] = 0;
  return buffer;
}

// Looks up each name of a comma-separated list, giving null for a missing one. The result counts
// all names, even those past maxout: "a,b,c" with maxout 2 fills two slots and returns 3. Spaces
// aren't trimmed, and an empty piece counts as a name.
int BIGFILE_members(const void* image, size_t imagesize, const char* list, const uint8_t** out, int maxout) {
  if (!list) return 0;
  int count = 0;
  for (const char* s = list;; ++count) {
    const char* comma = std::strchr(s, ',');
    const size_t length = comma ? static_cast<size_t>(comma - s) : std::strlen(s);
    if (count < maxout) {
      uint32_t offset = 0;
      const bool found = Lookup(image, imagesize, imagesize, s, length, 0, &offset, nullptr) && offset != 0;
      out[count] = found ? static_cast<const uint8_t*>(image) + offset : nullptr;
    }
    if (!comma) return count + 1;
    s = comma + 1;
  }
}
