// settingsdump: loads the settings sources in the game's start-up order and
// prints every key with its type and value, so that the later source's value
// is what shows.
//
//   settingsdump [-r REGISTRY_FILE] [-t TITLE] [INI_FILE ...] [-- WORD ...]
//
// Order: the registry key "Software\KV PLAY\" + TITLE (from REGISTRY_FILE, or
// the user's $XDG_CONFIG_HOME/KV PLAY/registry.ini), the command-line WORDs,
// the ini files in the order given, then the WORDs again.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "tools/usage.h"

namespace {

constexpr const char* kUsage = "usage: settingsdump [-r REGISTRY_FILE] [-t TITLE] [INI_FILE ...] [-- WORD ...]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Ini files load whole; a leading UTF-8 byte-order mark counts as three
// carriage returns.
int LoadIni(SettingsStore* s, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "settingsdump: %s: not found, skipped\n", path.c_str());
    return 0;
  }
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.replace(0, 3, "\r\r\r");
  return s->LoadIniText(text.data(), static_cast<long>(text.size()), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  std::string registry;
  std::string title = "KIVO 2005";
  std::vector<std::string> inis;
  std::vector<const char*> words;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      for (++i; i < argc; ++i) words.push_back(argv[i]);
    } else if (a == "-r" || a == "-t") {
      if (i + 1 >= argc) return Usage();
      (a == "-r" ? registry : title) = argv[++i];
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      inis.push_back(a);
    }
  }

  SettingsStore* s = SettingsStore::Instance();
  s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  std::string subkey = "Software\\KV PLAY\\" + title;
  int n = registry.empty() ? s->LoadRegistry(subkey.c_str(), nullptr)
                           : s->LoadRegistryFile(registry.c_str(), subkey.c_str(), nullptr);
  std::fprintf(stderr, "settingsdump: registry: %d values\n", n);
  s->SetFromArgs(static_cast<int>(words.size()), words.data(), nullptr);
  for (const std::string& path : inis)
    std::fprintf(stderr, "settingsdump: %s: %d values\n", path.c_str(), LoadIni(s, path));
  s->SetFromArgs(static_cast<int>(words.size()), words.data(), nullptr);

  std::vector<std::string> keys;
  SettingsKeyIterator it;
  it.Init("", s->Table());
  while (const char* k = it.Next()) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  for (const std::string& k : keys) {
    char value[1100];
    s->FormatValue(k.c_str(), value, sizeof(value));
    int type = s->GetType(k.c_str());
    if (type == SETTINGS_STRING)
      std::printf("%s %s \"%s\"\n", k.c_str(), SETTINGS_typeName(type), value);
    else
      std::printf("%s %s %s\n", k.c_str(), SETTINGS_typeName(type), value);
  }
  s->Shutdown();
  return 0;
}
