// The set-play library: the scripted corners and free kicks the match plays.
// An index ("setplays.bin") names every play by type, variant and location;
// an archive ("setplays.big", a BIG archive of LZ-packed members named
// "%sL%dI%d.FKS" with the type's prefix "CRNR", "DFK" or "IFK") holds the
// play files. One play is loaded at a time into a fixed block; the next
// load replaces it.
//
// A play is named by its code, (type << 16) | variant, and its location (the
// set-play zone 0-12 for free kicks, 0 for corners). Types: 0 corner, 1
// direct free kick, 2 indirect free kick.
//
// Index, all numbers little-endian int32:
//   0          entry count n
//   4 + 12 k   entry k: type, variant, location
// Entries of one type stand together: a look-up walks from the first entry
// of the type and stops at the first entry of another type.
//
// Play file (the unpacked member), little-endian, floats IEEE 32-bit:
//   head, 56 bytes: 0 type, 4 variant, 8 location, 12 f32 reference x,
//     16 f32 reference z, 20 record count r, 24 32 reserved bytes;
//   then r records of 24 bytes, each followed by its e entries of 44 bytes:
//     record: 0 role type, 4 mirror (> 0 sets the flag), 8 f32 heading
//       offset (turns), 12 f32 x, 16 f32 z, 20 entry count e;
//     entry: 0 side (0 restarting team, 1 defenders), 4 kind, 8 order,
//       12 animation name, 32 bytes, zero-terminated within them.
// A play's size in the block is 32 + 4 r + the sum over its records of
// (32 + 20 e) bytes, at most SETPLAY_BLOCKBYTES; a play over it is refused.
//
// Every count, offset and name is checked against the bytes held. A
// malformed index or archive leaves an empty library (one alert line); a
// malformed play is refused with one alert line and the loaded play stays
// as it was. All blocks are made at SETPLAY_initLibrary: a look-up during
// the match allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anim/seqfwd.h"

constexpr int SETPLAY_TYPES = 3;
constexpr int SETPLAY_BLOCKBYTES = 1600;
constexpr size_t SETPLAY_HEADBYTES = 56;
constexpr size_t SETPLAY_RECORDBYTES = 24;
constexpr size_t SETPLAY_ENTRYBYTES = 44;
constexpr int SETPLAY_NAMEBYTES = 32;
constexpr size_t SETPLAY_INDEXENTRYBYTES = 12;
constexpr int SETPLAY_MAXINDEX = 4096;
// The most records and entries a play within the block can hold.
constexpr int SETPLAY_MAXRECORDS = (SETPLAY_BLOCKBYTES - 32) / 36;
constexpr int SETPLAY_MAXENTRIES = (SETPLAY_BLOCKBYTES - 32 - 36) / 20;
constexpr const char* SETPLAY_INDEXPATH = "data\\cmn\\be\\dress0.big|setplays.bin";
constexpr const char* SETPLAY_ARCHIVEPATH = "data\\cmn\\be\\dress0.big|setplays.big";
inline constexpr const char* SETPLAY_PREFIXES[SETPLAY_TYPES] = {"CRNR", "DFK", "IFK"};

struct SetPlayEntry {
  int32_t side;
  int32_t kind;
  int32_t order;
  const Animation::Bank::Sequence* sequence;  // null: the bank has no such name
};

struct SetPlayRecord {
  int32_t roleType;
  float position[3];  // y is 0
  float headingOffset;
  bool mirror;
  int32_t entryCount;
  const SetPlayEntry* entries;
};

struct SetPlay {
  int32_t type;
  int32_t variant;
  int32_t location;
  float referenceSpot[3];
  int32_t recordCount;
  const SetPlayRecord* records;
};

struct SetPlayIndexEntry {
  int32_t type;
  int32_t variant;
  int32_t location;
};

// The block size a play of these counts takes; -1 when a count is negative.
int SETPLAY_playBytes(int recordCount, const int* entryCounts);

// Takes the two images (null or 0 bytes: absent) for the match: the index is
// copied, the archive borrowed until the next init or the exit; unpacks a
// packed archive and makes the member block. Without either image, or with
// a malformed one, the library is empty (every look-up gives null). Returns
// false when an image was malformed.
bool SETPLAY_initLibrary(const void* index, size_t indexSize, const void* archive, size_t archiveSize);
// Reads SETPLAY_INDEXPATH and SETPLAY_ARCHIVEPATH into blocks the library
// keeps and initialises from them; a missing file is an empty library. With
// images handed over by SETPLAY_usePreloadedFiles it reads nothing and
// initialises from those.
bool SETPLAY_loadLibraryFiles();
// The game's preload already holds both files for its whole run: the match
// borrows those copies instead of reading the files again (null: read them).
void SETPLAY_usePreloadedFiles(const void* index, size_t indexSize, const void* archive, size_t archiveSize);
void SETPLAY_exitLibrary();

// The library's index (for the tools and tests): n entries, the first index
// of each type (-1 when none).
int SETPLAY_libraryCount();
const SetPlayIndexEntry* SETPLAY_libraryEntry(int k);
int SETPLAY_libraryFirstOfType(int type);

// The play of a code at a location (direct free-kick variants 1 and 2 load
// variant 0), loaded into the play block; null when the index has none or
// the member cannot be read.
const SetPlay* SETPLAY_findPlay(int32_t code, int32_t location);
const SetPlay* SETPLAY_loadPlay(const SetPlayIndexEntry& entry);
// The member name of an entry ("DFKL5I0.FKS"); out holds at least 32 bytes.
// False (out empty) for a type outside 0-2.
bool SETPLAY_formatMemberName(const SetPlayIndexEntry& entry, char* out, size_t capacity);
// Parses an unpacked play file into a play (the native block of the caller:
// room for SETPLAY_MAXRECORDS records and SETPLAY_MAXENTRIES entries); false
// with one line in error when the file is malformed or over the block.
struct SetPlayBlock {
  SetPlay play;
  SetPlayRecord records[SETPLAY_MAXRECORDS];
  SetPlayEntry entries[SETPLAY_MAXENTRIES];
};
bool SETPLAY_parsePlay(const uint8_t* data, size_t size, SetPlayBlock* block, char* error, size_t capacity);
