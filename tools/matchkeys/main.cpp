// matchkeys: checks the data set's settings against the match's required-keys
// manifest.
//
//   matchkeys --check DATAFOLDER MANIFEST...
//
// The data set under DATAFOLDER (the install folder) is loaded into a
// settings store of the game's size as the game loads it: the ini archives
// data/cmn/ini.big and data/cmn/ini_pc.big, then the game's ini files. Each
// manifest line is "KEY TYPE [MIN MAX]" ("#" starts a comment): TYPE int,
// float or string says the key must be shipped with that type (and a number
// within MIN..MAX), TYPE absent that it must not be shipped (its presence
// alone changes a match). Besides, no two keys of the manifests and the data
// set may share one hash (the store would take them for one entry), and the
// data set must stay within the store's 1000 keys and its block. Exit 0 when
// everything holds, 1 with one line per fault otherwise, 2 on bad usage.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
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
    "usage: matchkeys --check DATAFOLDER MANIFEST...\n"
    "Checks that the data set under DATAFOLDER ships every key of the manifests with\n"
    "its type and range, ships none marked absent, has no two keys with one hash\n"
    "and fits the settings store (1000 keys, 0x28000 bytes).\n";

struct Entry {
  std::string key;
  std::string type;
  bool ranged = false;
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
    if (words >> lo) {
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
    }
    out->push_back(e);
  }
  return true;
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
  for (int i = 3; i < argc; ++i) ReadManifest(argv[i], &manifest);

  if (!NuvelMemory::Startup(16u << 20) || !FILESYS_init(0, 0, 0)) {
    std::fprintf(stderr, "matchkeys: no memory or file system\n");
    return 1;
  }
  os::SetMessageBoxHeadless(true);
  SettingsStore* s = SettingsStore::Instance();
  s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  // The data set as the game loads it, from its install folder: the ini
  // archives, then the ini files.
  if (chdir(argv[2]) != 0) {
    Fault(argv[2], "cannot be entered");
    return 1;
  }
  DATAFILE_setFolders("./", "", "");
  const int loaded = s->LoadIniArchive("data/cmn/ini.big") + s->LoadIniArchive("data/cmn/ini_pc.big");
  if (loaded <= 0) Fault("data/cmn/ini.big", "no settings loaded");
  for (const char* file : CONFIG_iniFiles) s->LoadIniFile(file, nullptr);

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
    if (!e.ranged || type == SETTINGS_STRING) continue;
    const double v = type == SETTINGS_INT ? s->GetInt(e.key.c_str()) : s->GetFloat(e.key.c_str());
    if (v < e.lo || v > e.hi) Fault(e.origin, "\"" + e.key + "\" = " + std::to_string(v) + " is out of range");
  }

  if (count > SETTINGS_MAXKEYS) Fault("data set", std::to_string(count) + " keys, more than the store's 1000");
  const size_t used = s->PoolBytesUsed();
  if (s->PoolBytesFree() == 0 || used >= SETTINGS_BLOCKSIZE) Fault("data set", "the store's block is full");
  std::printf("matchkeys: %zu manifest keys, %d data-set keys, %zu of %zu store bytes, %d fault(s)\n",
              manifest.size(), count, used, SETTINGS_BLOCKSIZE, g_faults);
  return g_faults == 0 ? 0 : 1;
}
