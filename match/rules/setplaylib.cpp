/*
 * Turns two binary images, an index and an archive of packed members, into plays the match can
 * look up by code and location. Loading reads the images from disk or takes preloaded ones,
 * validates both and sizes every buffer up front. A look-up then walks the index, builds a member
 * name, unpacks that member into a shared buffer and parses it into one of two alternating blocks.
 * All of this works on a single static library object, so initialisation must come before any
 * look-up, and a returned play is only borrowed from that object.
 */
#include "match/rules/setplaylib.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "anim/matchbank.h"
#include "platform/bigfile.h"
#include "platform/file.h"
#include "platform/lz.h"
#include "platform/memory.h"
#include "platform/print.h"

namespace {

// Direct free kicks 1 and 2 share the kick set-up of variant 0.
constexpr int32_t kDirectVariant1 = 0x10001;
constexpr int32_t kDirectVariant2 = 0x10002;
constexpr int32_t kDirectVariant0 = 0x10000;

// A null archive pointer marks the library as empty: loading a play tests it first, and clearing
// resets it.
struct Library {
  std::vector<SetPlayIndexEntry> index;
  int firstOfType[SETPLAY_TYPES] = {-1, -1, -1};
  const uint8_t* archive = nullptr;  // borrowed, or the unpacked copy
  size_t archiveSize = 0;
  std::vector<uint8_t> unpackedArchive;
  std::vector<uint8_t> member;  // room for the largest unpacked member
  // Two blocks: a play is parsed into the idle one, so a refused play leaves
  // the loaded one as it was.
  SetPlayBlock blocks[2];
  // Index of the block holding the current play. Starting at 1 makes block 0 the idle one, so the
  // first play is parsed there, the second into block 1, and so on in turn.
  int loaded = 1;
  // The files SETPLAY_loadLibraryFiles read.
  void* indexFile = nullptr;
  void* archiveFile = nullptr;
};

Library& Lib() {
  static Library library;
  return library;
}

// Assembles the value byte by byte, so neither the alignment of p nor the host's byte order
// matters. The caller must have checked that four bytes are there.
int32_t ReadInt(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
float ReadFloat(const uint8_t* p) {
  const uint32_t bits = static_cast<uint32_t>(ReadInt(p));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Leaves the two file blocks alone, because initialisation calls this while the images it is about
// to read may lie in them. The play blocks are not reset either.
void Clear(Library& lib) {
  lib.index.clear();
  lib.index.shrink_to_fit();
  for (int& f : lib.firstOfType) f = -1;
  lib.archive = nullptr;
  lib.archiveSize = 0;
  lib.unpackedArchive.clear();
  lib.unpackedArchive.shrink_to_fit();
  lib.member.clear();
  lib.member.shrink_to_fit();
}

// Always returns false, so a caller can report and fail in a single return expression.
bool Refuse(const char* what) {
  PRINT_alert("SETPLAY - %s\n", what);
  return false;
}

bool ReadIndex(Library& lib, const uint8_t* image, size_t size) {
  char error[160];
  if (size < 4) return PRINT_refusal(error, sizeof error, "setplays.bin: %zu bytes, no entry count", size), Refuse(error);
  const int32_t n = ReadInt(image);
  // The range of n is tested before the cast and the multiplication, so a negative or huge count
  // never reaches them. Two entries need 4 + 24 = 28 bytes; surplus bytes after the last entry are
  // accepted.
  if (n < 0 || n > SETPLAY_MAXINDEX || 4 + SETPLAY_INDEXENTRYBYTES * static_cast<size_t>(n) > size)
    return PRINT_refusal(error, sizeof error, "setplays.bin: %d entries do not fit %zu bytes", n, size), Refuse(error);
  lib.index.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const uint8_t* p = image + 4 + SETPLAY_INDEXENTRYBYTES * static_cast<size_t>(k);
    SetPlayIndexEntry& e = lib.index[static_cast<size_t>(k)];
    e = {ReadInt(p), ReadInt(p + 4), ReadInt(p + 8)};
    // Only the first position of a type is kept. An entry whose type is out of range stays in the
    // index, but must not be used to subscript firstOfType.
    if (e.type >= 0 && e.type < SETPLAY_TYPES && lib.firstOfType[e.type] < 0) lib.firstOfType[e.type] = k;
  }
  return true;
}

// The archive as the look-ups read it: unpacked once here when the whole
// image is packed, and the member block sized for its largest member.
bool ReadArchive(Library& lib, const uint8_t* image, size_t size) {
  char error[160];
  const size_t unpacked = LZ_unpackedsize(image, size);
  if (unpacked > 0) {
    lib.unpackedArchive.resize(unpacked);
    if (LZ_unpack(image, size, lib.unpackedArchive.data(), unpacked) != unpacked)
      return PRINT_refusal(error, sizeof error, "setplays.big: the packed archive does not unpack"), Refuse(error);
    // From here on the image is the library's own copy, so unpackedArchive must not be resized
    // while lib.archive points into it.
    image = lib.unpackedArchive.data();
    size = unpacked;
  }
  if (const char* fault = BIGFILE_check(image, size))
    return PRINT_refusal(error, sizeof error, "setplays.big: %s", fault), Refuse(error);
  size_t largest = 0;
  for (int i = 0; i < static_cast<int>(BIGFILE_count(image, size)); ++i) {
    uint32_t memberSize = 0;
    const uint8_t* data = BIGFILE_memberbyindex(image, size, i, &memberSize);
    const size_t s = data ? LZ_unpackedsize(data, memberSize) : 0;
    if (s > largest) largest = s;
  }
  // Set only after every check has passed, so a refused archive never becomes visible to look-ups.
  lib.archive = image;
  lib.archiveSize = size;
  lib.member.resize(largest);
  return true;
}

// One record and its entries from the read cursor into the block.
bool ParseRecord(const uint8_t* data, size_t size, size_t* at, SetPlayBlock* block, int r, int* entriesUsed,
                 int* bytes, char* error, size_t capacity) {
  // The subtraction cannot wrap: the cursor starts at the head size, already checked against size,
  // and moves on only over bytes found to be present.
  if (size - *at < SETPLAY_RECORDBYTES)
    return PRINT_refusal(error, capacity, "record %d cut short at byte %zu", r, *at);
  const uint8_t* p = data + *at;
  SetPlayRecord& rec = block->records[r];
  rec.roleType = ReadInt(p);
  rec.mirror = ReadInt(p + 4) > 0;
  rec.headingOffset = ReadFloat(p + 8);
  rec.position[0] = ReadFloat(p + 12);
  rec.position[1] = 0.0f;
  rec.position[2] = ReadFloat(p + 16);
  const int32_t e = ReadInt(p + 20);
  *at += SETPLAY_RECORDBYTES;
  // Comparing with the entries still free bounds e before it is multiplied below. With 70 of the
  // 76 slots used, a record may bring at most 6 more.
  if (e < 0 || e > SETPLAY_MAXENTRIES - *entriesUsed)
    return PRINT_refusal(error, capacity, "record %d: %d entries", r, e);
  *bytes += 32 + 20 * e;
  if (*bytes > SETPLAY_BLOCKBYTES)
    return PRINT_refusal(error, capacity, "record %d passes the %d-byte play block", r, SETPLAY_BLOCKBYTES);
  // Dividing the bytes left avoids multiplying an unchecked count: 100 bytes left hold 100 / 44 =
  // 2 whole entries.
  if ((size - *at) / SETPLAY_ENTRYBYTES < static_cast<size_t>(e))
    return PRINT_refusal(error, capacity, "record %d: %d entries cut short", r, e);
  rec.entryCount = e;
  // Points into the same block, so a SetPlayBlock copied by value would still refer to the
  // original's entries.
  rec.entries = block->entries + *entriesUsed;
  for (int j = 0; j < e; ++j, *at += SETPLAY_ENTRYBYTES) {
    const uint8_t* q = data + *at;
    SetPlayEntry& entry = block->entries[*entriesUsed + j];
    entry.side = ReadInt(q);
    entry.kind = ReadInt(q + 4);
    entry.order = ReadInt(q + 8);
    char name[SETPLAY_NAMEBYTES];
    std::memcpy(name, q + 12, sizeof name);
    // Must precede the name look-up, which takes a zero-terminated string.
    if (!std::memchr(name, 0, sizeof name))
      return PRINT_refusal(error, capacity, "record %d entry %d: the name is not terminated", r, j);
    entry.sequence = Animation::SequenceBank::FindByName(name);
  }
  *entriesUsed += e;
  return true;
}

}  // namespace

// Gives the same sum that parsing builds up record by record. Two records with 2 and 0 entries
// take 32 + 8 + 72 + 32 = 144 bytes.
int SETPLAY_playBytes(int recordCount, const int* entryCounts) {
  if (recordCount < 0) return -1;
  int bytes = 32 + 4 * recordCount;
  for (int r = 0; r < recordCount; ++r) {
    if (entryCounts[r] < 0) return -1;
    bytes += 32 + 20 * entryCounts[r];
  }
  return bytes;
}

// Writes into the block as it reads, so after a failure the block holds a partial play. Callers
// should therefore pass one whose contents they can lose.
bool SETPLAY_parsePlay(const uint8_t* data, size_t size, SetPlayBlock* block, char* error, size_t capacity) {
  if (!data || size < SETPLAY_HEADBYTES) return PRINT_refusal(error, capacity, "play head cut short (%zu bytes)", size);
  SetPlay& play = block->play;
  play.type = ReadInt(data);
  play.variant = ReadInt(data + 4);
  play.location = ReadInt(data + 8);
  play.referenceSpot[0] = ReadFloat(data + 12);
  play.referenceSpot[1] = 0.0f;
  play.referenceSpot[2] = ReadFloat(data + 16);
  const int32_t r = ReadInt(data + 20);
  // Keeps the record subscript inside the block. 43 bare records take 32 + 43 * 36 = 1580 bytes,
  // while a 44th would make 1616 and pass the 1600 limit.
  if (r < 0 || r > SETPLAY_MAXRECORDS) return PRINT_refusal(error, capacity, "%d records", r);
  int bytes = 32 + 4 * r;
  int entriesUsed = 0;
  size_t at = SETPLAY_HEADBYTES;
  for (int i = 0; i < r; ++i)
    if (!ParseRecord(data, size, &at, block, i, &entriesUsed, &bytes, error, capacity)) return false;
  play.recordCount = r;
  play.records = block->records;
  return true;
}

bool SETPLAY_initLibrary(const void* index, size_t indexSize, const void* archive, size_t archiveSize) {
  Library& lib = Lib();
  Clear(lib);
  bool ok = true;
  if (index && indexSize > 0) ok = ReadIndex(lib, static_cast<const uint8_t*>(index), indexSize);
  if (ok && archive && archiveSize > 0) ok = ReadArchive(lib, static_cast<const uint8_t*>(archive), archiveSize);
  // Without both halves no play can be found: the library is empty.
  if (!ok || !lib.archive) Clear(lib);
  // True does not mean that plays are available: an absent image also gives true, with an empty
  // library.
  return ok;
}

namespace {
// Copies the game's preload owns; they outlive every match.
struct PreloadedFiles {
  const void* index = nullptr;
  size_t indexSize = 0;
  const void* archive = nullptr;
  size_t archiveSize = 0;
};
PreloadedFiles g_preloaded;
}  // namespace

// Only remembers the images; they take effect at the next SETPLAY_loadLibraryFiles. A null pointer
// forces its size to 0, so it counts as absent.
void SETPLAY_usePreloadedFiles(const void* index, size_t indexSize, const void* archive, size_t archiveSize) {
  g_preloaded = {index, index ? indexSize : 0, archive, archive ? archiveSize : 0};
}

bool SETPLAY_loadLibraryFiles() {
  Library& lib = Lib();
  // Frees the files of an earlier load before their pointers are overwritten below.
  SETPLAY_exitLibrary();
  // One preloaded image is enough to skip the disk. If the other is null, the library ends up
  // empty.
  if (g_preloaded.index || g_preloaded.archive)
    return SETPLAY_initLibrary(g_preloaded.index, g_preloaded.indexSize, g_preloaded.archive,
                               g_preloaded.archiveSize);
  uint32_t indexSize = 0, archiveSize = 0;
  lib.indexFile = FILE_loadsizequiet(SETPLAY_INDEXPATH, &indexSize, 0);
  lib.archiveFile = FILE_loadsizequiet(SETPLAY_ARCHIVEPATH, &archiveSize, 0);
  return SETPLAY_initLibrary(lib.indexFile, lib.indexFile ? indexSize : 0, lib.archiveFile,
                             lib.archiveFile ? archiveSize : 0);
}

void SETPLAY_exitLibrary() {
  Library& lib = Lib();
  // Clearing comes before the frees because lib.archive may point into archiveFile. Preloaded
  // images are never freed here, as they are not stored in these two pointers.
  Clear(lib);
  if (lib.indexFile) MEM_free(lib.indexFile);
  if (lib.archiveFile) MEM_free(lib.archiveFile);
  lib.indexFile = lib.archiveFile = nullptr;
}

int SETPLAY_libraryCount() { return static_cast<int>(Lib().index.size()); }
// The pointer refers to the index vector and is good only until the library is next cleared.
const SetPlayIndexEntry* SETPLAY_libraryEntry(int k) {
  const Library& lib = Lib();
  return k >= 0 && k < static_cast<int>(lib.index.size()) ? &lib.index[static_cast<size_t>(k)] : nullptr;
}
int SETPLAY_libraryFirstOfType(int type) {
  return type >= 0 && type < SETPLAY_TYPES ? Lib().firstOfType[type] : -1;
}

// Location comes before variant in the name, unlike the field order of the entry: type 0, variant
// 3, location 7 gives "CRNRL7I3.FKS".
bool SETPLAY_formatMemberName(const SetPlayIndexEntry& entry, char* out, size_t capacity) {
  if (capacity == 0) return false;
  out[0] = '\0';
  if (entry.type < 0 || entry.type >= SETPLAY_TYPES) return false;
  const int n = std::snprintf(out, capacity, "%sL%dI%d.FKS", SETPLAY_PREFIXES[entry.type], entry.location,
                              entry.variant);
  // A name that was cut off is emptied, so it cannot match some other member.
  if (n < 0 || static_cast<size_t>(n) >= capacity) return out[0] = '\0', false;
  return true;
}

const SetPlay* SETPLAY_loadPlay(const SetPlayIndexEntry& entry) {
  Library& lib = Lib();
  char name[48];
  if (!lib.archive || !SETPLAY_formatMemberName(entry, name, sizeof name)) return nullptr;
  uint32_t packedSize = 0;
  const uint8_t* packed = BIGFILE_member(lib.archive, lib.archiveSize, name, &packedSize);
  if (!packed) return nullptr;
  const size_t size = LZ_unpackedsize(packed, packedSize);
  // A member stored unpacked is not a play file.
  if (size == 0 || size > lib.member.size() ||
      LZ_unpack(packed, packedSize, lib.member.data(), lib.member.size()) != size) {
    char error[160];
    PRINT_refusal(error, sizeof error, "%s: not a packed play", name);
    return Refuse(error), nullptr;
  }
  // Parsing goes to the block not in use, and the switch below happens only on success. The play
  // before the current one is overwritten by this, even when the new play is refused.
  const int idle = 1 - lib.loaded;
  char error[160], line[200];
  if (!SETPLAY_parsePlay(lib.member.data(), size, &lib.blocks[idle], error, sizeof error)) {
    std::snprintf(line, sizeof line, "%s: %s", name, error);
    return Refuse(line), nullptr;
  }
  lib.loaded = idle;
  return &lib.blocks[idle].play;
}

// Splits the code into its halves: 0x20003 is type 2, variant 3. A negative code gives a negative
// type and so finds nothing.
const SetPlay* SETPLAY_findPlay(int32_t code, int32_t location) {
  if (code == kDirectVariant1 || code == kDirectVariant2) code = kDirectVariant0;
  const Library& lib = Lib();
  const int type = code >> 16;
  const int variant = code & 0xFFFF;
  const int first = SETPLAY_libraryFirstOfType(type);
  const int n = static_cast<int>(lib.index.size());
  if (first < 0 || first >= n) return nullptr;
  for (int k = first; k < n && lib.index[static_cast<size_t>(k)].type == type; ++k) {
    const SetPlayIndexEntry& e = lib.index[static_cast<size_t>(k)];
    // The first match decides: if its member cannot be loaded the result is null, and later
    // duplicates are not tried.
    if (e.location == location && e.variant == variant) return SETPLAY_loadPlay(e);
  }
  return nullptr;
}
