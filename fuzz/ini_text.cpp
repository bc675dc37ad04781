// fuzz-deps: kivo_platform
//
// Settings text from outside: ini text, command-line words, the registry key
// file and single "key=value" texts. The first byte picks the source (bits 0-1),
// a prefix or section (bit 2) and a tiny store that fills up (bit 7).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/print.h"
#include "platform/settings.h"

namespace {

// Static because the store is one instance that works in the block handed to Init; bit 7 pairs
// these 2048 bytes with a limit of 16 keys.
alignas(16) unsigned char g_small[2048];

void Handler(const char*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static's initialiser runs once per process, so later inputs reuse the silenced console.
  static const bool quiet = [] {
    PRINT_init();
    PRINT_setdeviceon(PRINTDEV_CONSOLE, 0);
    return true;
  }();
  (void)quiet;
  // The mode byte must exist, and size - 1 below would wrap round at zero.
  if (size == 0) return 0;
  SettingsStore* s = SettingsStore::Instance();
  s->Shutdown();
  const uint8_t mode = data[0];
  if (mode & 0x80)
    s->Init(16, g_small, sizeof(g_small));
  else
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  s->RegisterHandler("RUN", Handler);
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  const bool extra = (mode & 4) != 0;

  switch (mode & 3) {
    case 0:
      s->LoadIniText(text, static_cast<long>(length), extra ? "PFX" : nullptr);
      break;
    case 1: {
      // Starts with one empty word, so argv is never empty; "a\nb\n" gives "a", "b" and "".
      std::vector<std::string> words(1);
      for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\0' || text[i] == '\n')
          words.emplace_back();
        else
          words.back() += text[i];
      }
      // Filled only once words is complete, since growing that vector would invalidate the c_str
      // pointers.
      std::vector<const char*> argv;
      for (const std::string& w : words) argv.push_back(w.c_str());
      s->SetFromArgs(static_cast<int>(argv.size()), argv.data(), extra ? "Sec" : nullptr);
      break;
    }
    case 2:
      s->LoadRegistryText(text, length, "Software\\KV PLAY\\KIVO 2005", extra ? "REG" : nullptr);
      break;
    case 3: {
      std::string all(text, length);
      // "a=b=c" splits into "a" and "b=c"; without '=', eq is npos and the whole text becomes the
      // key, with an empty value.
      size_t eq = all.find('=');
      std::string key = all.substr(0, eq);
      std::string value = eq == std::string::npos ? std::string() : all.substr(eq + 1);
      s->SetFromText(key.c_str(), value.c_str());
      break;
    }
  }

  // Read every key back in every way.
  SettingsKeyIterator it;
  it.Init(extra ? "*A*" : "", s->Table());
  char buf[300];
  const char* first = nullptr;
  while (const char* key = it.Next()) {
    if (!first) first = key;
    s->FormatValue(key, buf, sizeof(buf));
    (void)s->GetInt(key);
    (void)s->GetFloat(key);
    (void)s->GetString(key);
  }
  // Stays null when the iterator yields no key; the copy keeps the name valid whatever PushInt
  // does to the table.
  if (first) {
    std::string k = first;
    s->PushInt(k.c_str(), 1);
    s->Restore(k.c_str());
  }
  s->Shutdown();
  return 0;
}
