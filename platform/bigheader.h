// BigHeader files: the table of an archive's members that the loader reads
// members through, kept in a file beside the archive.
//
// For an archive path ending in a four-character extension ("data/x.big")
// the header file is the path without those 4 characters and ".bh"
// ("data\x.bh"; the file layer turns "\" back into "/"). Big-endian 32-bit
// numbers:
//   0       8 bytes   not read
//   8       4         entry count
//   12      4         not read
//   16      8 x count entries: member offset within the archive, member size
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t BIGHEADER_TABLE = 16;
constexpr size_t BIGHEADER_ENTRYSIZE = 8;
constexpr size_t BIGFILE_HEADERPATHMAX = 260;

// The header file's path for an archive path into out (cap bytes); false
// when the archive path is shorter than its extension or out is too small.
bool BigHeader_pathof(const char* archive, char* out, size_t cap);

// Checks a loaded header file: the count's entries must lie inside it.
// Stores the count and the table (block + 16); false (count 0, table null)
// for a malformed block.
bool BigHeader_parse(const void* block, size_t size, uint32_t* count, const uint8_t** table);

// Reads row `index` of a table of `count` rows; false (0 and 0) for an index
// outside the table.
bool BigHeader_row(const uint8_t* table, uint32_t count, uint32_t index, uint32_t* offset, uint32_t* size);

// ---------------------------------------------------------------------------
// Archive member reader of the loader: one archive open at a time, one read
// in flight. Members are read through the header file's table, never through
// the archive's own directory.

namespace System {
struct FatEntry;
}

using BigHeaderCallback = void (*)(int32_t id);

// Reads the archive's header file whole and opens the archive (both
// read-only, without archive lookup, at priority 100). False, with nothing
// open, when either is missing or the header file is malformed.
bool BigHeader_open(const char* archive);
void BigHeader_close();
// Rows in the open header file's table (0 when none is open).
uint32_t BigHeader_count();

// Queues the read of a member: with an index entry, its table row's bytes
// from the open archive (at most `size`, the destination's room); without
// one, the whole loose file (at most `size` bytes). Returns the request id,
// or 0 when nothing could be queued: no archive open, a member index outside
// the table, a member outside the archive, or a failed queue.
int32_t BigHeader_readmember(const char* loosepath, const System::FatEntry* entry, void* destination,
                             uint32_t size);
// Queues the reads of count (2 to FILE_MAXSEGMENTS) archive members as one
// operation, member i's table row into destinations[i] (at most sizes[i]
// bytes), in the order given. Returns the request id, or 0 (nothing queued)
// as BigHeader_readmember does for any of them.
int32_t BigHeader_readmembers(const System::FatEntry* const* entries, void* const* destinations,
                              const uint32_t* sizes, int count);
// Asks a member list under way to stop after the member being read (no
// effect on a single read).
void BigHeader_stopmembers();
// The table's size of the entry's member (0 for a row outside the table), or
// the loose file's size.
uint32_t BigHeader_membersize(const char* loosepath, const System::FatEntry* entry);
// -1 without a request, 1 when its last operation has completed, 0 while one
// is queued.
int BigHeader_isdone();
// The file operation the request has queued now, 0 when none (a waiter may
// perform it with FILESYS_runhere).
int32_t BigHeader_queuedop();
// Ignored when a callback is already set; otherwise stores it and, when
// nothing is queued any more, calls it at once with the id.
void BigHeader_setcallback(int32_t id, BigHeaderCallback callback);
// Waits while an operation is queued, returns the destination and the bytes
// read, and clears the request. Returns 1. The device thread clears its
// operation before it runs the callback, so a release made on another
// thread may return just before that callback runs; the loader releases
// from inside its callback.
int BigHeader_release(int32_t id, void** destination, uint32_t* bytes);
// BigHeader_release for a member list: each member's bytes into bytes[]
// (capacity entries); returns the number of members whose read began (the
// rest were stopped and read nothing).
int BigHeader_releasemembers(int32_t id, uint32_t* bytes, int capacity);
void BigHeader_initlock();
void BigHeader_freelock();
