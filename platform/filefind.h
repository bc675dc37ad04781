// Directory search with Windows wildcard rules, and the working folder.
//
// Patterns are a folder (resolved like any loose path, filepath.h) and a
// name pattern matched without regard to case: "*" any run of characters,
// "?" one character (or none at the end of the name or before a "."), "*.*"
// every name, a pattern ending in "." names without an extension, and
// ".<wildcard>" also matching names without an extension. Entries come in
// name order ignoring case, "." and ".." included where they match, as a
// Windows volume lists them.
#pragma once

#include <cstdint>

#include "platform/filepath.h"

constexpr uint32_t FILEATTR_READONLY = 0x01;
constexpr uint32_t FILEATTR_HIDDEN = 0x02;
constexpr uint32_t FILEATTR_DIRECTORY = 0x10;
constexpr uint32_t FILEATTR_ARCHIVE = 0x20;

struct FileFindRecord {
  uint32_t attributes;
  uint32_t size;    // low 32 bits
  intptr_t handle;  // the search, -1 when it failed
  char name[FILE_MAXPATH];
};

bool FILE_findfirst(const char* pattern, FileFindRecord* record);
bool FILE_findnext(FileFindRecord* record);
void FILE_findclose(FileFindRecord* record);

// True when name matches the name pattern by the rules above.
bool FILE_wildcardmatch(const char* pattern, const char* name);

// Clears the last error and sets the working folder; a failure is fatal
// ("setdirectory - FAILED ON '%s'\n").
bool setdirectory(const char* path);
// The working folder into buffer (at most 511 characters and a terminator);
// a failure or a longer name is fatal ("getdirectory - FAILED TO FETCH, OR
// WAS TOO LONG (%d CHAR).\n" with the name's length).
bool getdirectory(char* buffer);
// FILE_fullpathname into a FILE_MAXPATH-byte buffer.
bool FILE_fullpath(const char* path, char* buffer);
