// fuzz-deps: kivo_platform
// String-table images and "%1"/"%2" substitution over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/wstr.h"

// Reads the same input two ways: first as a string-table image, then as little-endian 16-bit text
// for the substitutions. The volatile sink keeps the reads from being optimised away.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  uint8_t* img = image.empty() ? nullptr : image.data();
  volatile uint32_t sink = 0;
  for (int what = 0; what < 4; ++what) sink = sink + static_cast<uint32_t>(TABLE_info(img, size, what));
  const int tables = TABLE_info(img, size, 1);
  for (int t = 0; t < tables && t < 4; ++t) {
    TABLE_select(img, size, 0, t);
    const int entries = TABLE_info(img, size, 2);
    // With 2 entries the ids asked for are -1, 0, 1 and 2, so both ends are overstepped.
    for (int id = -1; id <= entries && id < 64; ++id) {
      const uint8_t* e = TABLE_entry(img, size, id);
      if (e != nullptr) sink = sink + *e;
    }
  }
  if (size >= 8) {
    const uint32_t keys = TABLE_readint(4, data + 4);
    // An offset equal to the size passes too, giving a lookup over zero bytes.
    if (keys <= size) sink = sink + static_cast<uint32_t>(TABLE_lookupkey(data + keys, size - keys, 7));
  }

  // The same bytes as a 16-bit format text.
  std::vector<char16_t> format(size / 2 + 1, 0);
  // An odd last byte is dropped; the extra element stays zero and ends the text.
  for (size_t i = 0; i + 1 < size; i += 2)
    format[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  char16_t out[64];
  WSTR_subst2(out, 64, format.data(), u"first", u"second");
  WSTR_subst1(out, 64, format.data(), u"only");
  sink = sink + static_cast<uint32_t>(WSTR_length(out));
  return 0;
}
