/*
 * Publishes the render manager's variables and functions by name so that a loading scene can bind
 * to their addresses. One list is included twice under different macros, first to fill the table
 * and then to count its entries at compile time. Building indexes the same entries in a hash
 * table, which the resolver searches until it is freed.
 */
#include "render/rm/symboltable.h"

#include <cstdio>
#include <cstring>

#include "os/debugout.h"
#include "platform/hashtable.h"
#include "render/rm/net.h"
#include "render/rm/rmplayer.h"
#include "render/rm/particlefx.h"
#include "render/rm/softshadow.h"
#include "render/rm/stadium.h"
#include "render/atmos/flags.h"
#include "render/atmos/grass.h"
#include "render/atmos/rain.h"
#include "render/rm/varblock.h"
#include "render/font/scenefont.h"
#include "render/indicator/indicator.h"
#include "render/screenfx/screenfx.h"
#include "render/small/ballshadow.h"
#include "render/small/cameraop.h"
#include "render/small/clock.h"
#include "render/small/cornerflags.h"
#include "render/small/drawonfield.h"
#include "render/small/pitchlines.h"
#include "render/small/trophy.h"
#include "render/transition/tvtextures.h"

void RM_emptySceneFunction(SGRObject*, void*) {}

// The static_cast checks a function against the scene signature before its address becomes void*,
// so one with other parameters does not compile.
const RMSymbol RM_symbolTable[RM_SYMBOL_COUNT] = {
#define RM_SYMBOL_VAR(name, path) {name, &RM_vars.path},
#define RM_SYMBOL_SLOT(name, path) {name, &RM_rmad.path},
#define RM_SYMBOL_FN(name, fn) {name, reinterpret_cast<void*>(static_cast<RMSceneFunction>(&fn))},
#define RM_SYMBOL_EMPTY(name) {name, reinterpret_cast<void*>(&RM_emptySceneFunction)},
#include "render/rm/symbols.inc"
#undef RM_SYMBOL_VAR
#undef RM_SYMBOL_SLOT
#undef RM_SYMBOL_FN
#undef RM_SYMBOL_EMPTY
};

namespace {

// The number of entries the list gives must fill the table exactly.
constexpr int kListed = 0
#define RM_SYMBOL_VAR(name, path) +1
#define RM_SYMBOL_SLOT(name, path) +1
#define RM_SYMBOL_FN(name, fn) +1
#define RM_SYMBOL_EMPTY(name) +1
#include "render/rm/symbols.inc"
#undef RM_SYMBOL_VAR
#undef RM_SYMBOL_SLOT
#undef RM_SYMBOL_FN
#undef RM_SYMBOL_EMPTY
    ;
// Too many entries would already fail to compile; too few would leave null names at the table's
// end for the build loop to hash.
static_assert(kListed == RM_SYMBOL_COUNT, "render/rm/symbols.inc lists every entry of the table once");

HASHTABLE* g_symbols = nullptr;

}  // namespace

void RM_buildSymbolTable() {
  RM_freeSymbolTable();
  g_symbols = HASHTABLE_create(RM_SYMBOL_HASH_ENTRIES, RM_SYMBOL_HASH_FLAGS);
  if (!g_symbols) return;
  // The values are the entries, not bare addresses, so that the resolver
  // can check the name behind a hash.
  for (const RMSymbol& s : RM_symbolTable) HASHTABLE_set(g_symbols, s.name, const_cast<RMSymbol*>(&s));
}

void RM_freeSymbolTable() {
  HASHTABLE_destroy(g_symbols);
  // Cleared so that the next build or free does not destroy the same table twice.
  g_symbols = nullptr;
}

namespace RM::SceneLoadHelper {

void* NameToPointerResolver(const char* name) {
  const auto* hit = static_cast<const RMSymbol*>(HASHTABLE_find(g_symbols, name));
  if (hit && std::strcmp(hit->name, name) == 0) return hit->address;
  char line[512];
  // A name too long for the buffer is cut by snprintf, and the newline with it.
  std::snprintf(line, sizeof line, "WARNING: couldn't bind '%s' to a variable!\n", name ? name : "");
  os::DebugOutput(line);
  return nullptr;
}

}  // namespace RM::SceneLoadHelper
