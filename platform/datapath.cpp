#include "platform/datapath.h"

#include <cstring>

#include "platform/file.h"

namespace {

bool PlainExists(const char* name) { return FILE_exists(name) != 0; }
uint32_t PlainSize(const char* name) { return FILE_sizequiet(name); }
uint32_t PlainLoadInto(const char* name, void* buffer, uint32_t size) {
  return FILE_loadatquiet(name, buffer, static_cast<int32_t>(size));
}
bool PlainResolve(char*, int) { return true; }

const DataPathHooks kPlain = {PlainExists, PlainSize, PlainLoadInto, PlainResolve};
DataPathHooks g_hooks = kPlain;

}  // namespace

void DATAPATH_sethooks(const DataPathHooks* hooks) { g_hooks = hooks ? *hooks : kPlain; }

bool DATAPATH_exists(const char* name) { return name && g_hooks.exists(name); }
uint32_t DATAPATH_size(const char* name) { return name ? g_hooks.size(name) : 0; }
uint32_t DATAPATH_loadInto(const char* name, void* buffer, uint32_t size) {
  return name ? g_hooks.loadInto(name, buffer, size) : 0;
}
bool DATAPATH_resolve(const char* name, char* out, size_t cap) {
  if (!name || cap == 0) return false;
  const size_t n = std::strlen(name);
  if (n >= cap) {
    std::memcpy(out, name, cap - 1);  // cut, as a formatted print cuts it
    out[cap - 1] = 0;
    return false;
  }
  std::memcpy(out, name, n + 1);
  // A name found in no folder keeps the last candidate path: its opening
  // then fails like any missing file's.
  g_hooks.resolveInPlace(out, static_cast<int>(cap));
  return true;
}
