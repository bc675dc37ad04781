// Data paths as the platform layer sees them.
//
// The loader and the ini loaders find data files through the game's data-path
// layer (install, disc and user folders), which lives above the platform
// library. That layer hands its functions in here at start-up; until it does,
// paths are used as given, through the synchronous file API.
#pragma once

#include <cstddef>
#include <cstdint>

struct DataPathHooks {
  bool (*exists)(const char* name);
  uint32_t (*size)(const char* name);
  uint32_t (*loadInto)(const char* name, void* buffer, uint32_t size);
  // Rewrites the buffer's name into the full path of the file found (or
  // the last candidate when none is found); true when found.
  bool (*resolveInPlace)(char* buffer, int length);
};

// Null puts back the plain forms.
void DATAPATH_sethooks(const DataPathHooks* hooks);

bool DATAPATH_exists(const char* name);
uint32_t DATAPATH_size(const char* name);
uint32_t DATAPATH_loadInto(const char* name, void* buffer, uint32_t size);
// Copies the name into out (cap bytes) and resolves it there; false only
// when the name does not fit.
bool DATAPATH_resolve(const char* name, char* out, size_t cap);
