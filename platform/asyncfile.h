// Asynchronous file requests: load a whole file, load a file into the
// caller's buffer, or read from an open file in the background.
//
// A request runs as a chain of file operations (open, size, reads of at most
// 8192 bytes, close) whose completion callbacks queue the next step on the
// device thread. The caller polls (ASYNCFILE_isdone) or installs a callback,
// and finally releases the request to obtain the buffer and the byte count.
//
// Handles: serial in bits 8-31, slot index in bits 0-7. The serial advances
// by 256 for every new request (the first gets 256) and starts again at 256
// when it wraps to 0 (after 0xFFFFFF00), so every valid handle is at least
// 256 and a stale handle no longer matches its slot.
#pragma once

#include <cstdint>

constexpr int ASYNCFILE_MAXREQUESTS = 256;
constexpr uint32_t ASYNCFILE_CHUNK = 8192;

// Results of ASYNCFILE_release.
constexpr int ASYNCFILE_OK = 1;
constexpr int ASYNCFILE_FAILED = 0;    // a read failed or the buffer could not be had
constexpr int ASYNCFILE_INVALID = -1;  // unknown or cancelled handle

// Called with the request's handle when the request ends without being
// cancelled; may run on a device thread.
using AsyncFileCallback = void (*)(uint32_t handle);

// Creates the table of count requests (at most 256) through the file
// system's allocation hook (tag "ASYNCFILE", the given flags). Fatal when a
// table exists or count is above 256.
void ASYNCFILE_init(int count, uint32_t flags);
// Cancels every request in use, waits until none has an operation queued
// (running the sync tasks on the main thread), and frees the table.
void ASYNCFILE_shutdown();
bool ASYNCFILE_isinitialized();

// Whole file into a new buffer (tag "ASYNCFILEBUF", the given allocation
// flags). The caller frees it with FILESYS_free after the release.
uint32_t ASYNCFILE_load(const char* path, uint32_t flags);
// Up to length bytes of the file into the caller's buffer.
uint32_t ASYNCFILE_loadat(const char* path, void* buffer, uint32_t length);
// length bytes at offset of a file the caller opened.
uint32_t ASYNCFILE_read(int32_t file, uint32_t offset, void* buffer, uint32_t length);

// The callback runs once when the request ends; when it has ended already it
// runs at once on the calling thread. Fatal for an unknown handle or a second
// callback.
void ASYNCFILE_setcallback(uint32_t handle, AsyncFileCallback callback);
// 1 when no operation is queued, 0 while one is, -1 for an invalid handle.
int ASYNCFILE_isdone(uint32_t handle);
// Waits until no operation is queued, hands over the start of the data and
// the bytes transferred, and frees the request. Returns ASYNCFILE_OK;
// ASYNCFILE_FAILED when a read failed or the buffer of a whole-file load
// could not be allocated (the buffer is then null and nothing is owned);
// ASYNCFILE_INVALID (null, 0) for an invalid handle or a request cancelled
// while the release waited. A second release of one request is fatal. A
// missing file is not a failure: it ends with 0 bytes (and, for a whole-file
// load, a null buffer).
int ASYNCFILE_release(uint32_t handle, void** buffer, uint32_t* size);
// 1 when cancelled; -1 for an invalid handle, a request already cancelled,
// or one that has ended and been released.
int ASYNCFILE_cancel(uint32_t handle);

// Sets the serial the next request advances from (tests take it near the
// wrap without making sixteen million requests).
void ASYNCFILE_seedserial(uint32_t serial);
