// Loading files that may be stored LZ-packed (platform/lz.h): each loader
// reads the whole file through the synchronous file API and unpacks it when
// its header says it is packed; other files come back as they were read.
// Blocks come from and go to the file system's allocation hooks
// (FILESYS_alloc, FILESYS_free).
#pragma once

#include <cstdint>

// The first size field of the packed header in the file's first 128 bytes;
// 0 for a file that is not packed. A file that cannot be read is fatal
// ("FILE_unpacksize - unable to open file %s\n"); the quiet form returns 0.
uint32_t FILE_unpacksize(const char* path);
uint32_t FILE_unpacksizequiet(const char* path);

// The whole file, unpacked when packed, in a block allocated with the flags.
// Null when the file cannot be loaded or its packed data are malformed
// ("FILE_loadpack - unable to unpack file %s\n" in the reporting form).
void* FILE_loadpack(const char* path, uint32_t flags);
void* FILE_loadpackquiet(const char* path, uint32_t flags);
// As FILE_loadpackquiet; the size of the data (unpacked size for packed
// files) through *size when it is not null.
void* FILE_loadpacksizequiet(const char* path, uint32_t* size, uint32_t flags);

// The file's data (unpacked when packed) copied into the caller's buffer, at
// most `maximum` bytes when maximum is above 0; the count copied. 0 when the
// file cannot be loaded or unpacked ("FILE_loadpackat - unable to unpack
// file %s\n" in the reporting form).
uint32_t FILE_loadpackat(const char* path, void* buffer, int32_t maximum);
uint32_t FILE_loadpackatquiet(const char* path, void* buffer, int32_t maximum);
