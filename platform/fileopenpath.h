// Where the file layer meets the archive code: the open that file
// operations 0 (open), 6 (exists) and 9 (open archive) perform on the device
// thread, and the header length that FILE_loaddirectory reads.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens a plain path or an archive path ("archive|member") with the open
// flags; archive members are looked up in the open archives when lookup is
// allowed. Returns the handle, or 0 with the last error set.
int32_t FILE_openpath(const char* path, uint32_t flags, bool lookup);

// The header (directory) length of an archive image from its first
// `available` bytes; 0 when the bytes are no archive image.
uint32_t FILE_archiveheaderlength(const void* image, size_t available);
