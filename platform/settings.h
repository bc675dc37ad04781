// The settings store: the program's one key/value table.
//
// Typed entries (1 string, 2 integer, 3 float; 4 and 5 raw pointer words)
// under keys made of a section, "/" and a name ("OPTIONS/HALF_LENGTH") or bare
// flag keys ("SKIP_FE"). Lookups are case-sensitive and hash-only (two keys
// with one hash are one entry); a new key's text is copied and upper-cased.
// Every value is a 32-bit word: the integer, the float's bits, or the address
// of the string text (texts live in the store's pool, below 2 GiB).
//
// The store lives in static storage and works inside one block handed to
// Init: a HASHTABLE for twice the entry count at its start, the rest a bump
// pool for entries, key texts, string values and binding nodes that is never
// given back until Shutdown. A full pool or table refuses the set with one
// line on the alert channel and keeps every earlier entry.
//
// Change callbacks run after every set of their key; getters supply the value
// to every read; bound variables receive the value word on every later set.
// Values can be saved per key with Push/Pop (saved under "_STACK%d/%s").
//
// Besides the store proper, its loaders (settings_loaders.cpp) type values
// given as text and read ini text, the command line and the registry key file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hashtable.h"

enum SettingsType : int32_t {
  SETTINGS_STRING = 1,
  SETTINGS_INT = 2,
  SETTINGS_FLOAT = 3,
  SETTINGS_POINTER = 4,
  SETTINGS_POINTER2 = 5,
};

// Change callback: (key as passed to the set, address of the stored value
// word, the new value word, the entry's type); its result is the set's result.
using SettingsChangeFn = int (*)(const char* key, uint32_t* value, uint32_t newvalue, int type);
// Getter: (key, address of the stored value word, wanted kind: 1 text,
// 2 integer, 3 float); returns a text address word, an integer or float bits.
using SettingsGetterFn = uint32_t (*)(const char* key, uint32_t* value, int kind);
// Handler for the "NAME:HANDLER" key form and the "FUNC(ARGS)" value form.
using SettingsHandlerFn = void (*)(const char* name, const char* args);

struct SettingsBinding {
  SettingsBinding* next;
  void* variable;  // a 32-bit variable
};

struct SettingsEntry {
  int32_t type = 0;
  uint32_t value = 0;
  SettingsChangeFn callback = nullptr;
  SettingsGetterFn getter = nullptr;
  SettingsBinding* bindings = nullptr;
  int32_t pushdepth = 0;
};

// The program's sizing: 1000 keys in a static block of 0x28000 bytes.
constexpr int SETTINGS_MAXKEYS = 1000;
constexpr size_t SETTINGS_BLOCKSIZE = 0x28000;
extern unsigned char SETTINGS_block[SETTINGS_BLOCKSIZE];

constexpr int SETTINGS_MAXHANDLERS = 16;

// A text address as a value word and back (texts lie below 2 GiB).
uint32_t SETTINGS_textword(const char* text);
const char* SETTINGS_wordtext(uint32_t word);

class SettingsStore {
 public:
  static SettingsStore* Instance();

  void Init(int entries, void* block, size_t blocksize);
  void Shutdown();
  bool IsInitialised() const { return initialised_ != 0; }

  int GetType(const char* key);
  bool Exists(const char* key);
  // Null when missing (and, without a getter, when the entry holds no text).
  const char* GetString(const char* key);
  const char* GetStringDefault(const char* key, const char* def);
  // The second argument is no default: a missing key gives 0.
  int GetInt(const char* key, int ignored = 0);
  float GetFloat(const char* key, float ignored = 0.0f);
  int GetIntDefault(const char* key, int def);
  float GetFloatDefault(const char* key, float def);
  // Missing: returns 0 and leaves the variable alone.
  int ReadInt(const char* key, int* variable);
  bool ReadFloat(const char* key, float* variable);

  int SetEntry(const char* key, const SettingsEntry& record);
  int SetString(const char* key, const char* text);
  int SetInt(const char* key, int value);
  int SetFloat(const char* key, float value);
  void SetChangeCallback(const char* key, SettingsChangeFn fn);
  void SetGetter(const char* key, SettingsGetterFn fn);

  void Push(const char* key);
  bool Pop(const char* key, uint32_t* out);
  void PushInt(const char* key, int value);
  int Restore(const char* key);

  void AddBinding(const char* key, void* variable);
  void BindInt(const char* key, int* variable);
  void BindFloat(const char* key, float* variable);

  void FormatValue(const char* key, char* buffer, int length);

  HASHTABLE* Table() { return table_; }
  // Bytes of the pool taken and left (keys, values, bindings).
  size_t PoolBytesUsed() const { return static_cast<size_t>(cursor_ - poolstart_); }
  size_t PoolBytesFree() const { return static_cast<size_t>(poolend_ - cursor_); }

  // Handlers that "NAME:HANDLER" keys and "FUNC(ARGS)" values may call. Only
  // functions registered here are ever called from settings text; the name
  // (kept by address, compared exactly) must outlive the registration. A null
  // function removes the name. False when the table of handlers is full.
  bool RegisterHandler(const char* name, SettingsHandlerFn fn);
  SettingsHandlerFn FindHandler(const char* name, size_t length) const;

  // Loaders (settings_loaders.cpp). Each returns the number of values set.
  int SetFromText(const char* key, const char* text);
  int LoadIniText(const char* text, long length, const char* prefix);
  // An ini file (unpacked when stored packed; a leading UTF-8 byte-order mark
  // is ignored) and every member of an ini archive whose name holds ".ini"
  // (settings_files.cpp). 0 for a missing or unreadable file.
  int LoadIniFile(const char* path, const char* prefix);
  int LoadIniArchive(const char* path);
  int SetFromArgs(int count, const char* const* words, const char* section);
  // The machine's registry key file: "registry.ini" under
  // $XDG_CONFIG_HOME/KV PLAY/ (default ~/.config/KV PLAY/), standing in for
  // HKEY_LOCAL_MACHINE\Software\KV PLAY. Sub-keys other than those below
  // "Software\KV PLAY\" cannot be opened.
  int LoadRegistry(const char* subkey, const char* section);
  int LoadRegistryFile(const char* path, const char* subkey, const char* section);
  int LoadRegistryText(const char* text, size_t length, const char* subkey, const char* section,
                       const char* origin = "registry.ini");

 private:
  SettingsEntry* Find(const char* key);
  SettingsEntry* FindForSet(const char* key);
  void* PoolAlloc(size_t size, size_t align);
  char* PoolText(const char* text);
  SettingsEntry* Store(const char* key, const SettingsEntry& record, int* result);
  uint32_t ValueFor(const char* key, SettingsEntry* e, int kind);

  struct Handler {
    const char* name;
    SettingsHandlerFn fn;
  };

  unsigned char initialised_ = 0;
  HASHTABLE* table_ = nullptr;
  unsigned char* poolstart_ = nullptr;
  unsigned char* poolend_ = nullptr;
  unsigned char* cursor_ = nullptr;
  Handler handlers_[SETTINGS_MAXHANDLERS] = {};
};

// Walks the keys that match a pattern: "*" matches any run; a pattern matches
// every key it prefixes.
class SettingsKeyIterator {
 public:
  void Init(const char* pattern, HASHTABLE* table);
  const char* Next();
  void Reset();

 private:
  char pattern_[256] = {};
  HashTableIter iter_ = {};
};

// True when the key matches the upper-cased pattern under the iterator's
// rules: only "*" is special; a pattern matches every key it prefixes; stars
// left over when the key ends match its empty rest ("OPT*" selects "OPT");
// an empty key matches only the empty pattern.
bool SETTINGS_keymatch(const char* key, const char* pattern);

// "string", "int", "float" or "pointer" for an entry type.
const char* SETTINGS_typeName(int type);

// One call into the singleton each.
int Settings_GetInt(const char* key, int ignored = 0);
const char* Settings_GetString(const char* key);
int Settings_SetInt(const char* key, int value);
bool Settings_HasKey(const char* key);
void Settings_BindInt(const char* key, int* variable);
