// Data blocks assembled by hand for the fix-up tests and the fuzz corpus:
// bytes put at the offsets of the stored layout, never through a writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vorntest {

struct Bytes {
  explicit Bytes(size_t size) : data(size, 0) {}
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Put16(size_t at, uint32_t v) {
    data[at] = static_cast<uint8_t>(v);
    data[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void Put64(size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void PutText(size_t at, const std::string& s) { std::memcpy(data.data() + at, s.c_str(), s.size() + 1); }
  std::vector<uint8_t> data;
};

// The declarations the blocks use.
constexpr const char kItemDeclaration[] =
    "Item { i32 id; i16 small; i16 spare; f32 value; ptr next; String name; AssetName asset; f64 weight; i64 big; }";

// A block of two Items (at 132 and 172) in one group of one object. Item 0
// points at item 1, names "first" and has the odd asset id 0x101; item 1
// names "second" with the asset name "asset one", and its pointer is filled
// by the block's one import of "thing" (id 0x33), which the block also
// exports (item 1). With swapped set, the 16- and 32-bit values of the
// elements are stored byte-swapped and the header says so.
//
//   96  object (20) -> group at 116 (16) -> elements at 132, stride 40
//   212 type names: "Item"
//   216 export "thing" / 0x33 -> 172 (offset -44)
//   228 import "thing" / 0x33, field list at 252: one field at 184 (-44)
//   256 strings: 4 "first", 10 "Item", 16 "asset one", 26 "thing",
//       32 "second"; the block ends at 296
inline std::vector<uint8_t> ItemBlock(bool swapped = false) {
  Bytes b(296);
  b.Put32(0, 0x004F4245);
  b.Put32(4, 17);
  b.Put32(8, 296);
  b.Put16(12, swapped ? 1 : 0);
  b.Put16(14, swapped ? 1 : 0);
  b.Put32(16, 96);
  b.Put32(20, 212);
  b.Put32(24, 228);
  b.Put32(28, 216);
  b.Put32(32, 256);
  b.Put16(36, 1);
  b.Put16(38, 1);
  b.Put16(40, 1);
  b.Put16(42, 1);
  b.Put16(44, 5);

  b.Put16(98, 1);             // one group
  b.Put32(100, 20);           // at 116
  b.Put32(104, 0x11111111);   // the creator's values
  b.Put32(108, 0x22222222);
  b.Put32(112, 116);          // the record's size
  b.Put16(118, 0);            // type 0
  b.Put32(120, 2);            // two elements
  b.Put32(124, 40);           // stride
  b.Put32(128, 16);           // first at 132

  const auto put32 = [&](size_t at, uint32_t v) { b.Put32(at, swapped ? __builtin_bswap32(v) : v); };
  const auto put16 = [&](size_t at, uint32_t v) {
    b.Put16(at, swapped ? __builtin_bswap16(static_cast<uint16_t>(v)) : v);
  };
  float value = 1.5f;
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  put32(132, 7);
  put16(136, 0x1234);
  put32(140, bits);
  put32(144, 172);      // next: item 1
  put32(148, 4);        // "first"
  put32(152, 0x101);    // an odd id
  b.Put64(156, 0x4004000000000000ull);  // 2.5, never swapped
  b.Put64(164, 0x0102030405060708ull);
  put32(172, 8);
  put16(176, 2);
  put32(180, bits);
  put32(184, 0);        // filled by the import
  put32(188, 32);       // "second"
  put32(192, 16);       // "asset one"
  b.Put64(196, 0x3FF0000000000000ull);
  b.Put64(204, 0x1112131415161718ull);

  b.Put32(212, 10);          // "Item"
  b.Put32(216, 26);          // export "thing"
  b.Put32(220, 0x33);
  b.Put32(224, 0xFFFFFFD4);  // 216 - 44 = 172
  b.Put32(236, 26);          // import "thing"
  b.Put32(240, 0x33);
  b.Put32(244, 24);          // field list at 252
  b.Put32(248, 1);
  b.Put32(252, 0xFFFFFFD4);  // 228 - 44 = 184

  b.PutText(260, "first");
  b.PutText(266, "Item");
  b.PutText(272, "asset one");
  b.PutText(282, "thing");
  b.PutText(288, "second");
  return b.data;
}

}  // namespace vorntest
