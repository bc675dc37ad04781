// The shell's private seam over the files: the few synchronous file
// operations the data-file layer and the database files need, named after
// the platform's file functions they stand for (FILE_exists, FILE_open,
// FILE_getsize, FILE_read, FILE_close, FILE_savequiet).
//
// It reads loose files straight from the system: "\" becomes "/", and
// archive members ("archive|member") are not found. It is switched to the
// platform's file system (platform/file.h) once that is in the program.
#pragma once

#include <cstdint>

namespace fileseam {

bool Exists(const char* path);
// Size of a file in bytes; 0 for a missing file (nothing reported).
uint32_t SizeQuiet(const char* path);
// Opens a file for reading; the handle, or 0 when it cannot be opened.
int32_t Open(const char* path);
uint32_t GetSize(int32_t handle);
// Reads up to length bytes at offset; the bytes read.
uint32_t Read(int32_t handle, uint32_t offset, void* buffer, uint32_t length);
bool Close(int32_t handle);
// Writes the whole file; false when it cannot be written.
bool SaveQuiet(const char* path, const void* data, uint32_t length);

}  // namespace fileseam
