// The render-method symbol table: the names through which scene images reach
// the render manager.
//
// A scene object names the variable that selects it, the variable that
// enables it, the variable handed to its functions and its init, render and
// purge functions; its render methods name the variables they read. The
// render manager publishes every such name with its address in one fixed
// table of RM_SYMBOL_COUNT entries (render/rm/symbols.inc lists them in
// order): the variables of RM_vars and the advertising-board slots
// (render/rm/varblock.h), and the sub-modules' functions. Functions that do
// nothing share RM_emptySceneFunction.
//
// While a scene loads, the table is indexed by a platform HASHTABLE of the
// names (keys are the table's own name texts, values its entries): built
// by RM_buildSymbolTable when the back end is entered or the front-end
// player scene is set up, freed by RM_freeSymbolTable when that scene's load
// completes. RM::SceneLoadHelper::NameToPointerResolver answers the loader's
// look-ups from it.
//
// The HASHTABLE tells keys apart by their 32-bit hash only. No two names of
// the table share a hash, but a scene may ask for any text: after a hash hit
// the resolver compares the texts, so a name that only shares a hash with a
// published one is refused like any unknown name.
#pragma once

struct SGRObject;

// How the scene renderer calls a render-manager function: with the scene
// object and the object's argument (one of the block's records, or null).
using RMSceneFunction = void (*)(SGRObject* object, void* argument);

struct RMSymbol {
  const char* name;
  void* address;
};

constexpr int RM_SYMBOL_COUNT = 2632;
constexpr int RM_SYMBOL_HASH_ENTRIES = 5272;
constexpr int RM_SYMBOL_HASH_FLAGS = 256;  // from the top of the main heap

extern const RMSymbol RM_symbolTable[RM_SYMBOL_COUNT];

// The one function bound to every listed name that does nothing.
void RM_emptySceneFunction(SGRObject* object, void* argument);

// Makes the hash table (RM_SYMBOL_HASH_ENTRIES entries, allocation flags
// RM_SYMBOL_HASH_FLAGS, "System::HASHTABLE") and adds every entry in table
// order; the duplicates' second entries store the same address again. A
// table still held from an earlier build is freed first. Running out of
// memory is fatal, as for every HASHTABLE.
void RM_buildSymbolTable();
// Frees the hash table and forgets it; nothing when none is held.
void RM_freeSymbolTable();

namespace RM::SceneLoadHelper {

// The address published under `name`, or null after printing
// "WARNING: couldn't bind '<name>' to a variable!" on the debug output (the
// name is not in the table, or no table is built). The scene loader treats
// "0" and "-1" itself and never asks for them.
void* NameToPointerResolver(const char* name);

}  // namespace RM::SceneLoadHelper
