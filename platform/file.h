// The synchronous file API: test, size, load, save and search for files and
// wait for the answer.
//
// None of these touches the system directly: each queues file operations on
// the device of its path (filedevice.h) and waits for them, so all operations
// on one drive run one after another on that drive's thread. Paths are
// relative to the working folder or absolute, with "\" or "/"; archive member
// paths ("archive|member") always run on device 0.
//
// The atomic functions (size, load, loadsize, loadat, loaddirectory, save,
// loadmany) run their body through FILESYS_atomic on the path's device at the
// default priority p: the open is queued at p, every further operation at
// p - 1. Their reporting forms send failures to fatalerror with the messages
// below; the quiet forms return the same failure values without a message.
// The direct functions queue their operations at the caller's priority and
// wait for them without the device lock. Blocks returned by the load
// functions are freed with FILESYS_free.
#pragma once

#include <cstddef>
#include <cstdint>

// Load flags: the whole word is also passed to the allocation hook as its
// allocation flags (its low bits choose the heap).
constexpr uint32_t FILELOAD_RAW = 0x40;       // round the block to 2048 bytes, open with FILEOPEN_RAW
constexpr uint32_t FILELOAD_CACHE = 0x10000;  // write the loaded file into the hard-disk cache

constexpr uint32_t FILE_DIRECTORYBLOCK = 2704;  // first read of FILE_loaddirectory
// Bytes per queued read or write of the synchronous API. Large enough that
// the queue's cost per operation is lost in the copy, small enough that
// urgent operations still get between two chunks within a millisecond.
constexpr uint32_t FILE_TRANSFERCHUNK = 1u << 20;

int FILE_defaultpriority();
void FILE_setdefaultpriority(int priority);

// File length; 0 when the file cannot be opened ("FILE_size - unable to open
// file %s\n").
uint32_t FILE_size(const char* path);
uint32_t FILE_sizequiet(const char* path);
// A new block holding the whole file; null on failure ("FILE_load - unable to
// open file %s\n", "FILE_load - unable to reserve memory for file %s\n",
// "FILE_load - unable to read file %s\n" when fewer bytes than the file's
// length could be read).
void* FILE_load(const char* path, uint32_t flags);
void* FILE_loadquiet(const char* path, uint32_t flags);
// As FILE_load; the file's length (before any rounding) through length.
void* FILE_loadsize(const char* path, uint32_t* length, uint32_t flags);
void* FILE_loadsizequiet(const char* path, uint32_t* length, uint32_t flags);
// Up to maxLength bytes (0 or less: no limit) into buffer; bytes read, 0 when
// the file cannot be opened. No message in either form.
uint32_t FILE_loadat(const char* path, void* buffer, int32_t maxLength);
uint32_t FILE_loadatquiet(const char* path, void* buffer, int32_t maxLength);
// A new block holding an archive's directory (its header), null when the file
// is missing, no archive, or cannot be read. The header length, capped at the
// file's length, goes through length when it is not null: the block holds
// that many bytes of the file (and at least 2704 bytes in all, zero after the
// file's end). No message in either form.
void* FILE_loaddirectory(const char* path, uint32_t flags, uint32_t* length = nullptr);
void* FILE_loaddirectoryquiet(const char* path, uint32_t flags, uint32_t* length = nullptr);
// Creates or truncates the file and writes length bytes; true only when every
// byte was written. No message in either form.
bool FILE_save(const char* path, const void* data, uint32_t length);
bool FILE_savequiet(const char* path, const void* data, uint32_t length);
// Each result slot receives FILE_loadquiet of its path; true when every file
// loaded. Runs on the first path's device.
bool FILE_loadmany(int count, const char* const* paths, void** results, uint32_t flags);

// Direct functions.
bool FILE_open(const char* path, uint32_t flags, int priority, int32_t* handle);
uint32_t FILE_read(int32_t handle, uint32_t offset, void* buffer, uint32_t length, int priority);
uint32_t FILE_write(int32_t handle, uint32_t offset, const void* buffer, uint32_t length, int priority);
uint32_t FILE_getsize(int32_t handle, int priority);
bool FILE_close(int32_t handle, int priority);
bool FILE_truncate(int32_t handle, uint32_t position, int priority);
int FILE_exists(const char* path);
int FILE_existsprio(const char* path, int priority);
bool FILE_delete(const char* path, int priority);
bool FILE_openbigfile(const char* path, uint32_t recordFlags, int priority, int32_t* archive);
bool FILE_closebigfile(int32_t archive, int priority);
// Opens on the calling thread (archive lookup unless flags hold 0x80),
// stores the length (0 on failure) and closes; true on success.
bool FILE_opensize(const char* path, uint32_t flags, uint32_t* length);
