// fuzz-deps: kivo_platform
//
// Tweak value text from outside, read into a small tree of tweaks and written
// back. The first byte picks the size of the write-back buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/memory.h"
#include "platform/print.h"
#include "platform/tweaker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    PRINT_init();
    PRINT_setdeviceon(PRINTDEV_CONSOLE, 0);
    return MEM_initmainheap(8u << 20) != 0;  // the item pool lives on the main heap
  }();
  if (!ready || size == 0) return 0;

  Tweaker tweaker;
  TweakColour sink;
  const TweakFunction<TweakColour> setter([&sink](TweakColour& c) { sink = c; });
  const TweakCallback empty;
  tweaker.AddColour("a/b", "col", setter, empty);
  tweaker.AddColour("", "top", setter, empty);
  tweaker.AddCheckbox("a", "box", empty, empty);
  tweaker.AddButton("a/b", "go", empty);

  const char* text = reinterpret_cast<const char*>(data + 1);
  tweaker.ReadValues(text, size - 1);

  std::vector<char> out(data[0] + 1u);
  tweaker.WriteValues(out.data(), out.size());
  return 0;
}
