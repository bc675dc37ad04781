// The file handle table: a fixed table of slots over system files, mapped
// files and archive members held in memory. The device threads call it to
// open, read, write, size and close; the table's lock guards slot
// allocation only, and one slot serves one operation at a time.
//
// A handle given to callers is the bitwise complement of its slot index, so
// every valid handle is negative; 0 and positive numbers are never valid.
// Every call on an invalid handle sets the last error to
// ERROR_INVALID_HANDLE and returns 0 (null, false).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Open flags.
constexpr uint32_t FILEOPEN_READONLY = 0x01;    // read access, others may read too
constexpr uint32_t FILEOPEN_CREATE = 0x02;      // create always with 0x04, create new without
constexpr uint32_t FILEOPEN_TRUNCATE = 0x04;    // without 0x02: the file must exist and is emptied
constexpr uint32_t FILEOPEN_MAP = 0x08;         // map the whole file (a view for reading, or writing)
constexpr uint32_t FILEOPEN_NOBUFFER = 0x10;    // accepted, without effect here
constexpr uint32_t FILEOPEN_SEQUENTIAL = 0x20;  // hints sequential reading
constexpr uint32_t FILEOPEN_RAW = 0x40;         // no cache redirection, reads not clamped to the length
constexpr uint32_t FILEOPEN_NOARCHIVE = 0x80;   // FILE_openpath only: no archive lookup

// Bytes per system call or copy of a read or write; a stopped read stops
// after its present chunk. The synchronous API's chunk fits in one.
constexpr uint32_t FILEHANDLE_CHUNK = 1u << 20;

// One slot (in-memory record; see FILEHANDLE_memsize).
struct FileHandleSlot {
  std::atomic<uint8_t> inUse;
  uint8_t device;
  std::atomic<uint8_t> transfer;  // 1 while a read runs; cleared to stop it after its chunk
  int fd;                         // system file, -1 for archive members
  uint32_t flags;                 // as opened; FILEOPEN_MAP cleared when no view exists
  uint32_t chunk;
  size_t mapLength;  // bytes mapped by this slot, 0 when it maps nothing
  uint8_t* view;     // mapped view or archive member in memory, null when none
  uint32_t position;
  uint32_t length;
  uint32_t clamp;  // 1: reads stop at the length
  std::atomic<uint32_t>* holders;  // a member's count of open members of its archive
};

// Bytes of a table of count slots.
size_t FILEHANDLE_memsize(int count);
// Lays a table of count slots over block (FILEHANDLE_memsize bytes), closing
// an existing table first.
void FILEHANDLE_init(int count, void* block);
// Closes every slot in use and forgets the table.
void FILEHANDLE_shutdown();
int FILEHANDLE_count();

// Opens a path (see filepath.h for how it reaches the system). Returns 1 on
// success with the handle in *out; 0 with *out = 0 and the last error set on
// failure, including a full table and a mapping that cannot be made (the slot
// is then closed again).
int FILEHANDLE_open(const char* path, uint32_t flags, int32_t* out);
// A slot over a block already in memory (an archive member inside a mapped
// archive): no system file, view = address, open flags FILEOPEN_MAP, the
// length, reads clamped. Returns 1, or 0 when the table is full. holders
// (when given) counts the open members: one more now, one less at the close,
// so the archive's mapping is not released under an open member.
int FILEHANDLE_openmember(const void* address, uint32_t length, int device, int32_t* out,
                          std::atomic<uint32_t>* holders = nullptr);

uint32_t FILEHANDLE_read(int32_t handle, void* buffer, uint32_t length);
// Reads count (1 to FILEHANDLE_MAXRUN) stretches that follow one another in
// the file from offset on, each into its own buffer, with one system call:
// true when every byte asked for came, the position then after them. False
// otherwise (a member or mapped slot, a run past the slot's length, an
// error or a short read), with the buffers' contents unknown and the last
// error set as a read sets it: the caller reads the stretches one at a time
// instead, which gives what it always gave.
constexpr int FILEHANDLE_MAXRUN = 48;
bool FILEHANDLE_readrun(int32_t handle, uint32_t offset, void* const* buffers, const uint32_t* lengths,
                        int count);
uint32_t FILEHANDLE_write(int32_t handle, const void* buffer, uint32_t length);
// Position = offset, but the length when beyond it and 0 when negative.
int FILEHANDLE_seek(int32_t handle, int64_t offset);
uint32_t FILEHANDLE_tell(int32_t handle);
// Ends the file at its current position, then moves to position. 0 for
// mapped slots and members.
int FILEHANDLE_setend(int32_t handle, uint32_t position);
int FILEHANDLE_close(int32_t handle);
int FILEHANDLE_info(int32_t handle, uint32_t* flags, uint32_t* length);
void* FILEHANDLE_mapbase(int32_t handle);
int FILEHANDLE_device(int32_t handle);
bool FILEHANDLE_ismember(int32_t handle);
// Clears the transfer byte (a running read stops after its chunk) and
// returns its old value.
int FILEHANDLE_stopread(int32_t handle);

// Clears the last error and deletes a file; true on success.
bool FILE_deletefile(const char* path);
