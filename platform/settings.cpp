/*
 * Holds the program's settings as 32-bit words in one caller-supplied block, with a hash table at
 * the front and a bump pool behind it. Sets meet in Store, which finds or creates the entry,
 * copies the word to bound variables and then runs the change callback; only a string that fits
 * over its old copy bypasses it. Reads go through Find, then take either the getter's answer or
 * the stored word, converted by type. Push and Pop keep saved values as ordinary entries under
 * derived keys. Init must succeed first: until then lookups find nothing and sets change nothing.
 */
#include "platform/settings.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/exit.h"
#include "platform/print.h"

alignas(16) unsigned char SETTINGS_block[SETTINGS_BLOCKSIZE];

namespace {

// Constant-initialised, so the store is already in its empty state when other static constructors
// run.
constinit SettingsStore g_store;

// Values are 32-bit words, so a string's address must fit in one.
constexpr uintptr_t kAddressLimit = uintptr_t{1} << 31;
constexpr size_t kKeyBuffer = 256;

void UpperCase(char* s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - ('a' - 'A'));
}

// Copies and upper-cases a key into a buffer of kKeyBuffer bytes; false when
// it does not fit.
bool UpperKey(const char* key, char* out) {
  size_t n = std::strlen(key);
  if (n >= kKeyBuffer) return false;
  std::memcpy(out, key, n + 1);
  UpperCase(out);
  return true;
}

// The float-to-integer conversion of the processor: truncation, with NaN and
// out-of-range values giving INT_MIN.
int FloatToInt(float f) {
  // -2147483904 is the next float below -2147483648, so INT_MIN itself still passes. NaN fails
  // both comparisons and also lands here; casting such values directly would be undefined
  // behaviour.
  if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT_MIN;
  return static_cast<int>(f);
}

void RefuseReport(const char* function, const char* what, const char* key) {
  PRINT_alert("SettingsStore::%s - %s, KEY REFUSED: %.64s\n", function, what, key);
}

}  // namespace

// Null becomes word 0, which SETTINGS_wordtext turns back into null.
uint32_t SETTINGS_textword(const char* text) {
  uintptr_t a = reinterpret_cast<uintptr_t>(text);
  if (a >= kAddressLimit) {
    fatalerror("SETTINGS_textword - TEXT ADDRESS ABOVE 2 GB\n");
    return 0;
  }
  return static_cast<uint32_t>(a);
}

const char* SETTINGS_wordtext(uint32_t word) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(word));
}

SettingsStore* SettingsStore::Instance() { return &g_store; }

void SettingsStore::Init(int entries, void* block, size_t blocksize) {
  // A second Init without a Shutdown is ignored and the first block stays in use.
  if (initialised_) return;
  int slots = 0;
  // Computed in long long so that doubling a large count cannot overflow before the cap at 1 <<
  // 30. 1000 entries ask for 2000; zero or a negative count asks for 1.
  long long want = entries < 1 ? 1 : 2LL * entries;
  size_t tablesize = HASHTABLE_memsize(static_cast<int>(want > (1 << 30) ? (1 << 30) : want), &slots);
  uintptr_t base = reinterpret_cast<uintptr_t>(block);
  // The 8 spare bytes cover rounding the pool start up to a multiple of 8, which can cost 7, so
  // the pool is never empty.
  if (!block || (base & 7) != 0 || tablesize == 0 || blocksize <= tablesize + 8) {
    fatalerror("SettingsStore::Init - BLOCK TOO SMALL\n");
    return;
  }
  // Checking the whole block once means each string later copied into the pool has an address that
  // fits a value word.
  if (base + blocksize > kAddressLimit) {
    fatalerror("SettingsStore::Init - BLOCK ABOVE 2 GB\n");
    return;
  }
  table_ = HASHTABLE_init(block, tablesize, slots);
  if (!table_) return;
  unsigned char* b = static_cast<unsigned char*>(block);
  // Rounds the table size up to a multiple of 8, for example 20 to 24, to keep the first entry
  // aligned.
  poolstart_ = b + ((tablesize + 7) & ~size_t{7});
  poolend_ = b + blocksize;
  cursor_ = poolstart_;
  initialised_ = 1;
}

// Resets every field, registered handlers included, so they must be registered again. The block
// belongs to the caller and is not freed.
void SettingsStore::Shutdown() {
  if (!initialised_) return;
  *this = SettingsStore();
}

void* SettingsStore::PoolAlloc(size_t size, size_t align) {
  // Rounds the cursor up to the alignment, which must be a power of two: 0x1005 with align 4 gives
  // 0x1008. On failure the cursor does not move.
  uintptr_t at = (reinterpret_cast<uintptr_t>(cursor_) + (align - 1)) & ~(uintptr_t{align} - 1);
  uintptr_t end = reinterpret_cast<uintptr_t>(poolend_);
  // An allocation succeeds only while its end stays strictly below the pool's end.
  if (at >= end || size >= end - at) return nullptr;
  cursor_ = reinterpret_cast<unsigned char*>(at + size);
  return reinterpret_cast<void*>(at);
}

char* SettingsStore::PoolText(const char* text) {
  size_t n = std::strlen(text);
  // Takes the terminator along and rounds to whole words: "ABC" uses 4 bytes, "ABCD" uses 8.
  char* copy = static_cast<char*>(PoolAlloc((n + 1 + 3) & ~size_t{3}, 4));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

SettingsEntry* SettingsStore::Find(const char* key) {
  if (!initialised_ || !key) return nullptr;
  return static_cast<SettingsEntry*>(HASHTABLE_find(table_, key));
}

// A set finds the key as passed, then as it would be stored (upper-cased), so
// setting a lower-case key twice reaches the one entry made by the first set.
SettingsEntry* SettingsStore::FindForSet(const char* key) {
  SettingsEntry* e = Find(key);
  if (!e && initialised_ && key)
    e = static_cast<SettingsEntry*>(HASHTABLE_findhash(table_, HASH_stringupper(key, table_->seed)));
  return e;
}

uint32_t SettingsStore::ValueFor(const char* key, SettingsEntry* e, int kind) {
  // The kind tells the getter which form the caller will read; its answer is used without
  // checking, so it must return a word of that kind.
  return e->getter ? e->getter(key, &e->value, kind) : e->value;
}

// Creates or overwrites the key's entry; null when a new key does not fit.
SettingsEntry* SettingsStore::Store(const char* key, const SettingsEntry& record, int* result) {
  *result = 0;
  if (!initialised_ || !key) return nullptr;
  SettingsEntry* e = FindForSet(key);
  if (e) {
    // Only type and word change here. Callback, getter, bindings and push depth belong to the key
    // and survive each set.
    e->type = record.type;
    e->value = record.value;
    if (record.type != SETTINGS_POINTER && record.type != SETTINGS_POINTER2)
      for (SettingsBinding* b = e->bindings; b; b = b->next)
        std::memcpy(b->variable, &e->value, sizeof(uint32_t));
  } else {
    if (HASHTABLE_full(table_)) {
      RefuseReport("SetEntry", "KEY TABLE FULL", key);
      return nullptr;
    }
    // Remembers the cursor so that an entry whose key text no longer fits gives its bytes back.
    unsigned char* mark = cursor_;
    e = static_cast<SettingsEntry*>(PoolAlloc(sizeof(SettingsEntry), alignof(SettingsEntry)));
    char* copy = e ? PoolText(key) : nullptr;
    if (!copy) {
      cursor_ = mark;
      RefuseReport("SetEntry", "SETTINGS POOL FULL", key);
      return nullptr;
    }
    // Stored keys are upper case, which is what FindForSet's second lookup relies on.
    UpperCase(copy);
    *e = SettingsEntry();
    e->type = record.type;
    e->value = record.value;
    // Of the record's other fields only the push depth is taken over; a new entry starts with no
    // callback, getter or bindings.
    e->pushdepth = record.pushdepth;
    HASHTABLE_set(table_, copy, e);
  }
  // Runs last, so bound variables already hold the new word when the callback reads them.
  if (e->callback) *result = e->callback(key, &e->value, e->value, e->type);
  return e;
}

// Returns the callback's result, or 0 without one. A refused set also gives 0, so the result does
// not prove that the value was stored.
int SettingsStore::SetEntry(const char* key, const SettingsEntry& record) {
  int result = 0;
  Store(key, record, &result);
  return result;
}

int SettingsStore::GetType(const char* key) {
  SettingsEntry* e = Find(key);
  return e ? e->type : -1;
}

bool SettingsStore::Exists(const char* key) { return Find(key) != nullptr; }

const char* SettingsStore::GetString(const char* key) {
  SettingsEntry* e = Find(key);
  if (!e) return nullptr;
  // A getter is asked for text whatever the entry's type is.
  if (e->getter) return SETTINGS_wordtext(e->getter(key, &e->value, SETTINGS_STRING));
  // Only a string entry's word is a text address.
  return e->type == SETTINGS_STRING ? SETTINGS_wordtext(e->value) : nullptr;
}

const char* SettingsStore::GetStringDefault(const char* key, const char* def) {
  const char* s = GetString(key);
  return s ? s : def;
}

int SettingsStore::GetInt(const char* key, int) {
  SettingsEntry* e = Find(key);
  if (!e) return 0;
  if (e->getter) return static_cast<int>(e->getter(key, &e->value, SETTINGS_INT));
  // Only a stored float is converted, so 2.9 reads as 2. A getter was asked for an integer and its
  // answer is returned unchanged.
  if (e->type == SETTINGS_FLOAT) return FloatToInt(std::bit_cast<float>(e->value));
  return static_cast<int>(e->value);
}

float SettingsStore::GetFloat(const char* key, float) {
  SettingsEntry* e = Find(key);
  if (!e) return 0.0f;
  // An integer entry is fetched as an integer, even through a getter, and then converted, so 3
  // reads as 3.0. For other types the word is taken as float bits.
  if (e->type == SETTINGS_INT) return static_cast<float>(static_cast<int>(ValueFor(key, e, SETTINGS_INT)));
  return std::bit_cast<float>(ValueFor(key, e, SETTINGS_FLOAT));
}

// Tests for the key first, because GetInt's 0 could equally be a stored zero.
int SettingsStore::GetIntDefault(const char* key, int def) { return Exists(key) ? GetInt(key) : def; }

float SettingsStore::GetFloatDefault(const char* key, float def) { return Exists(key) ? GetFloat(key) : def; }

int SettingsStore::ReadInt(const char* key, int* variable) {
  if (!Exists(key)) return 0;
  int v = GetInt(key);
  if (variable) *variable = v;
  return v;
}

// Unlike ReadInt, reports whether the key was found, so a stored 0.0 can be told from a missing
// key.
bool SettingsStore::ReadFloat(const char* key, float* variable) {
  if (!Exists(key)) return false;
  float v = GetFloat(key);
  if (variable) *variable = v;
  return true;
}

int SettingsStore::SetString(const char* key, const char* text) {
  if (!initialised_ || !key || !text) return 0;
  SettingsEntry* e = FindForSet(key);
  // Entries with a callback skip the in-place path, because only Store runs the callback.
  if (e && e->type == SETTINGS_STRING && !e->callback) {
    char* current = const_cast<char*>(SETTINGS_wordtext(ValueFor(key, e, SETTINGS_STRING)));
    // The old text is overwritten in place only where it is the store's own
    // copy (a getter's text may live anywhere).
    uintptr_t at = reinterpret_cast<uintptr_t>(current);
    if (current && at >= reinterpret_cast<uintptr_t>(poolstart_) &&
        at < reinterpret_cast<uintptr_t>(cursor_)) {
      size_t n = std::strlen(text);
      // Room is judged by the current text's length, not its original size: after "SPURS" replaces
      // "ARSENAL", only texts of up to 5 characters fit in place. The value word does not change.
      if (std::strlen(current) >= n) {
        std::memcpy(current, text, n + 1);
        return 0;
      }
    }
  }
  // Checked before the text is copied, so a full table costs no pool space.
  if (!e && HASHTABLE_full(table_)) {
    RefuseReport("SetString", "KEY TABLE FULL", key);
    return 0;
  }
  unsigned char* mark = cursor_;
  // A text that does not fit over the old one takes new pool space, and the old copy stays unused
  // until Shutdown. Settings that keep growing therefore eat the pool.
  char* copy = PoolText(text);
  if (!copy) {
    RefuseReport("SetString", "SETTINGS POOL FULL", key);
    return 0;
  }
  SettingsEntry rec;
  rec.type = SETTINGS_STRING;
  rec.value = SETTINGS_textword(copy);
  int result = 0;
  if (!Store(key, rec, &result)) cursor_ = mark;  // the new key did not fit: give the text back
  return result;
}

int SettingsStore::SetInt(const char* key, int value) {
  SettingsEntry rec;
  rec.type = SETTINGS_INT;
  rec.value = static_cast<uint32_t>(value);
  return SetEntry(key, rec);
}

int SettingsStore::SetFloat(const char* key, float value) {
  SettingsEntry rec;
  rec.type = SETTINGS_FLOAT;
  // Keeps the float's bit pattern, not its rounded value: 1.0f is stored as 0x3f800000.
  rec.value = std::bit_cast<uint32_t>(value);
  return SetEntry(key, rec);
}

// The key must already exist in the case given, otherwise nothing happens. Installing a callback
// does not run it, and null removes it.
void SettingsStore::SetChangeCallback(const char* key, SettingsChangeFn fn) {
  if (SettingsEntry* e = Find(key)) e->callback = fn;
}

void SettingsStore::SetGetter(const char* key, SettingsGetterFn fn) {
  if (SettingsEntry* e = Find(key)) e->getter = fn;
}

void SettingsStore::Push(const char* key) {
  SettingsEntry* e = Find(key);
  if (!e) return;
  char saved[kKeyBuffer + 16];
  // The first push of "OPTIONS/X" saves under "_STACK1/OPTIONS/X", the second under
  // "_STACK2/OPTIONS/X".
  int n = std::snprintf(saved, sizeof(saved), "_STACK%d/%s", e->pushdepth + 1, key);
  if (n < 0 || static_cast<size_t>(n) >= sizeof(saved)) {
    RefuseReport("Push", "KEY TOO LONG", key);
    return;
  }
  // Raised before the copy so that a newly saved entry carries the new depth; a failed Store
  // lowers it again.
  ++e->pushdepth;
  SettingsEntry copy = *e;
  int result = 0;
  if (!Store(saved, copy, &result)) --e->pushdepth;  // nothing was saved
}

// Hands back the saved word but does not write it to the key; Restore does that. The saved entry
// stays in the table and is reused by the next Push at that depth.
bool SettingsStore::Pop(const char* key, uint32_t* out) {
  SettingsEntry* e = Find(key);
  if (!e || e->pushdepth <= 0) return false;
  char saved[kKeyBuffer + 16];
  int n = std::snprintf(saved, sizeof(saved), "_STACK%d/%s", e->pushdepth, key);
  // Lowered even when the saved entry is not found; in that case *out is left alone.
  --e->pushdepth;
  SettingsEntry* s = (n > 0 && static_cast<size_t>(n) < sizeof(saved)) ? Find(saved) : nullptr;
  if (!s) return false;
  if (out) *out = s->value;
  return true;
}

void SettingsStore::PushInt(const char* key, int value) {
  char upper[kKeyBuffer];
  if (!key || !UpperKey(key, upper)) {
    if (key) RefuseReport("PushInt", "KEY TOO LONG", key);
    return;
  }
  // Push looks up the exact case, hence the upper-cased key. With X at 5, PushInt(X, 3) saves 5
  // and sets 3; Restore then returns 3 and sets 5 again.
  Push(upper);
  SetInt(upper, value);
}

int SettingsStore::Restore(const char* key) {
  char upper[kKeyBuffer];
  if (!key || !UpperKey(key, upper)) {
    if (key) RefuseReport("Restore", "KEY TOO LONG", key);
    return 0;
  }
  int now = GetInt(upper);
  uint32_t saved = 0;
  // With nothing pushed the key is set to 0, not left at its current value.
  if (!Pop(upper, &saved)) saved = 0;
  SetInt(upper, static_cast<int>(saved));
  return now;
}

// Later sets write four bytes through this pointer, so the variable must live as long as the store
// uses the entry. Binding does not itself write the variable.
void SettingsStore::AddBinding(const char* key, void* variable) {
  SettingsEntry* e = Find(key);
  if (!e || !variable) return;
  // Binding the same variable twice keeps a single node.
  for (SettingsBinding* b = e->bindings; b; b = b->next)
    if (b->variable == variable) return;
  auto* node = static_cast<SettingsBinding*>(PoolAlloc(sizeof(SettingsBinding), alignof(SettingsBinding)));
  if (!node) {
    RefuseReport("AddBinding", "SETTINGS POOL FULL", key);
    return;
  }
  node->variable = variable;
  node->next = e->bindings;
  e->bindings = node;
}

void SettingsStore::BindInt(const char* key, int* variable) {
  // AddBinding ignores missing keys, so the entry is created first. BindFloat creates nothing and
  // leaves the variable untouched when the key is missing.
  if (!Exists(key)) SetInt(key, 0);
  AddBinding(key, variable);
  ReadInt(key, variable);
}

void SettingsStore::BindFloat(const char* key, float* variable) {
  if (!Exists(key)) return;
  AddBinding(key, variable);
  if (variable) *variable = GetFloat(key);
}

void SettingsStore::FormatValue(const char* key, char* buffer, int length) {
  if (!buffer || length <= 0) return;
  // A missing key therefore yields an empty string.
  buffer[0] = '\0';
  SettingsEntry* e = Find(key);
  if (!e) return;
  char text[64];
  const char* out = text;
  switch (e->type) {
    case SETTINGS_STRING: {
      out = SETTINGS_wordtext(ValueFor(key, e, SETTINGS_STRING));
      if (!out) out = "";
      break;
    }
    case SETTINGS_INT:
      std::snprintf(text, sizeof(text), "%d", static_cast<int>(ValueFor(key, e, SETTINGS_INT)));
      break;
    case SETTINGS_FLOAT: {
      double v = std::bit_cast<float>(ValueFor(key, e, SETTINGS_FLOAT));
      // Always writes a point as the decimal separator, whatever the locale: 0.5 becomes "0.5000".
      // The largest float needs about 45 characters, so it fits.
      auto r = std::to_chars(text, text + sizeof(text) - 1, v, std::chars_format::fixed, 4);
      *(r.ec == std::errc() ? r.ptr : text) = '\0';
      break;
    }
    default:
      std::snprintf(text, sizeof(text), "(void *)0x%08x", ValueFor(key, e, SETTINGS_INT));
      break;
  }
  size_t n = std::strlen(out);
  // Cuts the text to leave room for the terminator: "12345" into a length of 4 gives "123".
  if (n >= static_cast<size_t>(length)) n = static_cast<size_t>(length) - 1;
  std::memcpy(buffer, out, n);
  buffer[n] = '\0';
}

bool SettingsStore::RegisterHandler(const char* name, SettingsHandlerFn fn) {
  if (!name) return false;
  Handler* free_slot = nullptr;
  // The scan goes on past a free slot, since the same name may sit in a later one and must be
  // replaced, not entered twice.
  for (Handler& h : handlers_) {
    if (h.name && std::strcmp(h.name, name) == 0) {
      h.fn = fn;
      if (!fn) h.name = nullptr;
      return true;
    }
    if (!h.name && !free_slot) free_slot = &h;
  }
  // Removing a name that was never registered counts as success.
  if (!fn) return true;
  if (!free_slot) return false;
  free_slot->name = name;
  free_slot->fn = fn;
  return true;
}

// Takes a length so the name can be the unterminated front part of a value, such as "FUNC" in
// "FUNC(ARGS)".
SettingsHandlerFn SettingsStore::FindHandler(const char* name, size_t length) const {
  if (!name) return nullptr;
  for (const Handler& h : handlers_)
    if (h.name && h.fn && std::strlen(h.name) == length && std::memcmp(h.name, name, length) == 0)
      return h.fn;
  return nullptr;
}

bool SETTINGS_keymatch(const char* key, const char* pattern) {
  // Without this, "*" would match an empty key through the star skipping at the end.
  if (!*key) return !*pattern;
  const char* k = key;
  const char* p = pattern;
  const char* restart = nullptr;
  // Stops when either side runs out. A pattern that ends first has matched as a prefix, so "OPT"
  // selects "OPTIONS/X".
  while (*k && *p) {
    if (*p == '*') {
      restart = ++p;
    } else if (*k == *p) {
      ++k;
      ++p;
    } else if (!restart) {
      return false;
    } else {
      p = restart;
      ++k;
    }
  }
  // Stars left when the key has ended match its empty rest: "OPT*" selects
  // the key "OPT" as "OPT" does, so a pattern with and without its trailing
  // star always select the same keys.
  while (*p == '*') ++p;
  return *p == '\0';
}

void SettingsKeyIterator::Init(const char* pattern, HASHTABLE* table) {
  // A null pattern becomes the empty one, which matches every key. Longer patterns are cut to 255
  // characters, and strncpy adds no terminator when it cuts.
  std::strncpy(pattern_, pattern ? pattern : "", sizeof(pattern_) - 1);
  pattern_[sizeof(pattern_) - 1] = '\0';
  UpperCase(pattern_);
  iter_ = HashTableIter{};
  HASHTABLE_iterbegin(&iter_, table);
}

const char* SettingsKeyIterator::Next() {
  for (;;) {
    // Cleared on each round, because a key still null after the call means the walk is over.
    const char* key = nullptr;
    HASHTABLE_iternext(&iter_, &key);
    if (!key) return nullptr;
    if (SETTINGS_keymatch(key, pattern_)) return key;
  }
}

// Restarts the walk with the pattern kept from Init.
void SettingsKeyIterator::Reset() { HASHTABLE_iterbegin(&iter_); }

int Settings_GetInt(const char* key, int ignored) { return SettingsStore::Instance()->GetInt(key, ignored); }
const char* Settings_GetString(const char* key) { return SettingsStore::Instance()->GetString(key); }
int Settings_SetInt(const char* key, int value) { return SettingsStore::Instance()->SetInt(key, value); }
bool Settings_HasKey(const char* key) { return SettingsStore::Instance()->Exists(key); }
void Settings_BindInt(const char* key, int* variable) { SettingsStore::Instance()->BindInt(key, variable); }

const char* SETTINGS_typeName(int type) {
  switch (type) {
    case SETTINGS_STRING:
      return "string";
    case SETTINGS_INT:
      return "int";
    case SETTINGS_FLOAT:
      return "float";
    // Catches every other number too, including the -1 that GetType gives for a missing key.
    default:
      return "pointer";
  }
}
