// fuzz-deps: kivo_shell
//
// The controller text file config.dat from outside: records of quoted names,
// counts and button codes. Each input is searched for a few product names.
#include <cstddef>
#include <cstdint>

#include "shell/inputcfg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  for (const char* product : {"Logitech Dual Action", "Acme Pad", "", "GamePad"}) {
    int count = 0;
    int16_t codes[INPUTCFG_CODES] = {};
    INPUTCFG_findConfigText(text, size, product, &count, codes);
    if (count < 0 || count > 16) __builtin_trap();
  }
  return 0;
}
