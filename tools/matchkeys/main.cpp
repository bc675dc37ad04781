// matchkeys: checks the data set's settings against the match's required-keys
// manifest.
//
//   matchkeys --check DATAFOLDER [--ini FILE]... MANIFEST...
//
// The data set under DATAFOLDER (the install folder) is loaded into a
// settings store of the game's size as the game loads it: the ini archives
// data/cmn/ini.big and data/cmn/ini_pc.big, then the game's ini files, then
// each --ini FILE on top (a modified set, or a test's fixture). Each
// manifest line is "KEY TYPE [MIN MAX] [nonzero]" ("#" starts a comment):
// TYPE int, float or string says the key must be shipped with that type
// (and a number within MIN..MAX, and not 0 where the match divides by it),
// TYPE absent that it must not be shipped (its presence alone changes a
// match). Besides, no two keys may share one hash, whether both are in the
// data set (the store merges them as they load: the checker loads the set a
// second time watching every key as written) or one is a manifest's; and
// the store must hold the data set together with every other key of the
// manifests (set at run time or on the command line) within its 1000 keys
// and its block. Exit 0 when everything holds, 1 with one line per fault
// otherwise, 2 on bad usage.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "os/msgbox.h"
#include "platform/allocator.h"
#include "platform/filedevice.h"
#include "platform/hashtable.h"
#include "platform/settings.h"
#include "shell/config.h"
#include "shell/datafile.h"

namespace {

constexpr const char* kUsage =
    "usage: matchkeys --check DATAFOLDER [--ini FILE]... MANIFEST...\n"
    "Checks that the data set under DATAFOLDER (with each --ini FILE loaded on top)\n"
    "ships every key of the manifests with its type, range and nonzero rule, ships\n"
    "none marked absent, has no two keys with one hash and, with every other key of\n"
    "the manifests, fits the settings store (1000 keys, 0x28000 bytes).\n"
    "Manifest lines: KEY int|float|string|absent [MIN MAX] [nonzero]\n";

struct Entry {
  std::string key;
  std::string type;
  bool ranged = false;
  bool nonzero = false;  // a divisor of the match: 0 is refused
  double lo = 0.0, hi = 0.0;
  std::string origin;  // file:line
};

int g_faults = 0;
void Fault(const std::string& where, const std::string& what) {
  std::printf("%s: %s\n", where.c_str(), what.c_str());
  ++g_faults;
}

bool ReadManifest(const char* path, std::vector<Entry>* out) {
  std::ifstream in(path);
  if (!in) {
    Fault(path, "cannot be read");
    return false;
  }
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    Entry e;
    if (!(words >> e.key)) continue;
    e.origin = std::string(path) + ":" + std::to_string(n);
    words >> e.type;
    if (e.type != "int" && e.type != "float" && e.type != "string" && e.type != "absent") {
      Fault(e.origin, "type must be int, float, string or absent");
      continue;
    }
    std::string lo, hi;
    if ((words >> lo) && lo == "nonzero") {
      e.nonzero = true;
      lo.clear();
    }
    if (!lo.empty()) {
      char* end1 = nullptr;
      char* end2 = nullptr;
      if (!(words >> hi)) {
        Fault(e.origin, "a range needs two bounds");
        continue;
      }
      e.lo = std::strtod(lo.c_str(), &end1);
      e.hi = std::strtod(hi.c_str(), &end2);
      if (*end1 || *end2 || e.lo > e.hi) {
        Fault(e.origin, "bad range");
        continue;
      }
      e.ranged = true;
      std::string rule;
      if (words >> rule) {
        if (rule != "nonzero") {
          Fault(e.origin, "unknown rule \"" + rule + "\" (only nonzero)");
          continue;
        }
        e.nonzero = true;
      }
    }
    if (e.nonzero && e.type != "int" && e.type != "float") {
      Fault(e.origin, "nonzero needs an int or float key");
      continue;
    }
    out->push_back(e);
  }
  return true;
}

// The data set as the game loads it, from its install folder (the working
// folder): the ini archives, then the ini files; then the extra ini texts.
int LoadDataSet(SettingsStore* s, const std::vector<std::string>& extra) {
  int loaded = s->LoadIniArchive("data/cmn/ini.big") + s->LoadIniArchive("data/cmn/ini_pc.big");
  for (const char* file : CONFIG_iniFiles) s->LoadIniFile(file, nullptr);
  for (const std::string& text : extra) loaded += s->LoadIniText(text.data(), static_cast<long>(text.size()), nullptr);
  return loaded;
}

// Keys of the data set that the store merged into one entry: the set is
// loaded a second time with every entry watching the keys written to it.
std::map<uint32_t, std::string> g_stored;  // hash -> the entry's own key text
std::vector<std::pair<std::string, std::string>> g_merged;
int WatchKey(const char* key, uint32_t*, uint32_t, int) {
  auto it = g_stored.find(HASH_stringupper(key, 5381));
  if (it != g_stored.end() && strcasecmp(it->second.c_str(), key) != 0) {
    for (const auto& m : g_merged)
      if (m.second == key) return 0;
    g_merged.emplace_back(it->second, key);
  }
  return 0;
}
void FindMergedKeys(SettingsStore* s, const std::vector<std::string>& extra) {
  SettingsKeyIterator keys;
  keys.Init("*", s->Table());
  std::vector<std::string> names;
  while (const char* k = keys.Next()) names.emplace_back(k);
  for (const std::string& k : names) {
    g_stored[HASH_stringupper(k.c_str(), 5381)] = k;
    s->SetChangeCallback(k.c_str(), WatchKey);
  }
  LoadDataSet(s, extra);
  for (const auto& [first, second] : g_merged)
    Fault("data set", "\"" + first + "\" and \"" + second + "\" share one hash (the store merges them)");
}

void FreshStore(SettingsStore* s) {
  if (s->IsInitialised()) s->Shutdown();
  s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 4 || std::strcmp(argv[1], "--check") != 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<Entry> manifest;
  std::vector<std::string> extra;  // the --ini texts
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--ini")) {
      std::ifstream in(i + 1 < argc ? argv[i + 1] : "", std::ios::binary);
      if (!in) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      extra.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      ++i;
      continue;
    }
    ReadManifest(argv[i], &manifest);
  }

  if (!NuvelMemory::Startup(16u << 20) || !FILESYS_init(0, 0, 0)) {
    std::fprintf(stderr, "matchkeys: no memory or file system\n");
    return 1;
  }
  os::SetMessageBoxHeadless(true);
  SettingsStore* s = SettingsStore::Instance();
  if (chdir(argv[2]) != 0) {
    Fault(argv[2], "cannot be entered");
    return 1;
  }
  DATAFILE_setFolders("./", "", "");
  FreshStore(s);
  if (LoadDataSet(s, extra) <= 0) Fault("data/cmn/ini.big", "no settings loaded");
  FindMergedKeys(s, extra);
  FreshStore(s);
  LoadDataSet(s, extra);

  // Every key of the data set and the manifests by its hash.
  std::map<uint32_t, std::string> byHash;
  auto note = [&](const std::string& key, const std::string& where) {
    const uint32_t h = HASH_stringupper(key.c_str(), 5381);
    auto [it, fresh] = byHash.emplace(h, key);
    if (!fresh && strcasecmp(it->second.c_str(), key.c_str()) != 0)
      Fault(where, "\"" + key + "\" and \"" + it->second + "\" share one hash");
  };
  SettingsKeyIterator keys;
  keys.Init("*", s->Table());
  int count = 0;
  while (const char* k = keys.Next()) {
    ++count;
    note(k, "data set");
  }
  for (const Entry& e : manifest) note(e.key, e.origin);

  for (const Entry& e : manifest) {
    const bool present = s->Exists(e.key.c_str());
    if (e.type == "absent") {
      if (present) Fault(e.origin, "\"" + e.key + "\" is shipped but changes a match by its presence");
      continue;
    }
    if (!present) {
      Fault(e.origin, "\"" + e.key + "\" is not shipped");
      continue;
    }
    const int type = s->GetType(e.key.c_str());
    if (e.type != SETTINGS_typeName(type)) {
      Fault(e.origin, "\"" + e.key + "\" is " + SETTINGS_typeName(type) + ", not " + e.type);
      continue;
    }
    if (type == SETTINGS_STRING) continue;
    const double v = type == SETTINGS_INT ? s->GetInt(e.key.c_str()) : s->GetFloat(e.key.c_str());
    if (e.nonzero && v == 0.0) Fault(e.origin, "\"" + e.key + "\" is 0, and the match divides by it");
    if (e.ranged && (v < e.lo || v > e.hi))
      Fault(e.origin, "\"" + e.key + "\" = " + std::to_string(v) + " is out of range");
  }

  if (count > SETTINGS_MAXKEYS) Fault("data set", std::to_string(count) + " keys, more than the store's 1000");
  const size_t shipped = s->PoolBytesUsed();
  // The keys the program and the command line add at run time join the
  // shipped ones in the same store: each must still find room.
  int added = 0;
  for (const Entry& e : manifest) {
    if (s->Exists(e.key.c_str())) continue;
    if (e.type == "float")
      s->SetFloat(e.key.c_str(), 1.0f);
    else if (e.type == "string")
      s->SetString(e.key.c_str(), "run-time value");
    else
      s->SetInt(e.key.c_str(), 1);
    if (!s->Exists(e.key.c_str()))
      Fault(e.origin, "\"" + e.key + "\" finds no room in the store beside the data set");
    else
      ++added;
  }
  if (count + added > SETTINGS_MAXKEYS)
    Fault("data set", std::to_string(count + added) + " keys with the run-time ones, more than the store's 1000");
  const size_t used = s->PoolBytesUsed();
  if (s->PoolBytesFree() == 0 || used >= SETTINGS_BLOCKSIZE) Fault("data set", "the store's block is full");
  std::printf(
      "matchkeys: %zu manifest keys, %d data-set keys (+%d at run time), %zu (%zu with them) of %zu store bytes, "
      "%d fault(s)\n",
      manifest.size(), count, added, shipped, used, SETTINGS_BLOCKSIZE, g_faults);
  return g_faults == 0 ? 0 : 1;
}
