// A sequence bank assembled by hand, field by field, with one entry of
// every kind 1-8, an event of every format a type maps to, follow-up
// records of request kinds 6, 3 and 1, and a two-member alternatives chain.
// The layout tests read it and compare the writer's bytes with it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace animbankfixture {

struct Out {
  std::vector<uint8_t> b;
  void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) { u8(v), u8(v >> 8); }
  void u32(uint32_t v) { u16(v), u16(v >> 16); }
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  void zeros(size_t n) { b.insert(b.end(), n, 0); }
};

// Entry order (all group 0): 0 CLIP_A, 1 CLIP_B (kind 1), 2 PRES (2),
// 3 VBLEND (3), 4 FBLEND (4), 5 SPEED (5), 6 DIR (6), 7 SET (7), 8 CAM (8).
inline const char* const kNames[9] = {"CLIP_A", "CLIP_B", "PRES", "VBLEND", "FBLEND", "SPEED", "DIR", "SET", "CAM"};
// Event types on CLIP_A, one of each format: 9 (0), 0 (1), 27 (2), 6 (3),
// 42 (4), 3 (5), 21 (6), 22 (7), 45 (8), 36 (9), 37 (10), 33 (11), 28 (13),
// 34 (14), 51 (17).
inline const uint16_t kEventTypes[15] = {9, 0, 27, 6, 42, 3, 21, 22, 45, 36, 37, 33, 28, 34, 51};

// The bytes after type and frame of CLIP_A's event i, in its file format.
inline std::vector<uint8_t> EventBody(int i) {
  Out o;
  switch (kEventTypes[i]) {
    case 9: break;                                            // format 0
    case 0: for (int k = 0; k < 20; ++k) o.u8(k + 1); break;  // format 1
    case 27: o.f32(0.125f), o.u16(40), o.u16(72); break;      // format 2
    case 6: o.u32(0x11223344); break;                         // format 3
    case 42: o.f32(6.5f); break;                              // format 4
    case 3: o.u32(77); break;                                 // format 5
    case 21: o.f32(0.25f), o.f32(0.0625f), o.f32(0.125f); break;  // format 6
    case 22: for (int k = 0; k < 16; ++k) o.u8(0xA0 + k); break;  // format 7
    case 45: o.u16(30), o.zeros(2); break;                        // format 8: end frame
    case 36: o.u16(31), o.u16(1), o.u16(2), o.u16(3), o.u16(4), o.zeros(2); break;  // format 9
    case 37: o.u16(5), o.f32(1.5f), o.f32(2.5f), o.f32(3.5f), o.f32(4.5f), o.zeros(2); break;  // format 10
    case 33: o.u16(32), o.u16(11), o.u16(12), o.u16(13), o.u16(14), o.zeros(2); break;  // format 11
    case 28: o.u32(9), o.u32(100), o.u32(200), o.u16(300), o.u16(400), o.u32(500); break;  // format 13
    case 34: for (int k = 0; k < 16; ++k) o.u8(0xB0 + k); break;                       // format 14
    case 51: for (int k = 0; k < 44; ++k) o.u8(k); o.u32(0xCAFE), o.u32(0xFFFFFFFF); break;  // format 17
  }
  return o.b;
}

// Common record of an entry at its own mark (after the u32 kind).
inline void Common(Out& o, uint32_t nameOffset, uint32_t flags, const std::vector<uint16_t>& labels,
                   const std::vector<uint16_t>& followUps, uint16_t own, int events) {
  o.u32(nameOffset), o.u32(flags), o.u16(0), o.u16(static_cast<uint32_t>(labels.size())), o.u8(events), o.zeros(3);
  for (uint16_t v : labels) o.u16(v);
  for (uint16_t v : followUps) o.u16(v);
  o.u16(own);
  if ((4 * labels.size() + 2) % 4) o.zeros(2);
}

inline std::vector<uint8_t> Image() {
  std::string pool;
  uint32_t offsets[9];
  for (int i = 0; i < 9; ++i) {
    offsets[i] = static_cast<uint32_t>(pool.size());
    pool += kNames[i];
    pool += '\0';
  }
  Out o;
  o.u32(0), o.u32(9), o.u32(1), o.u32(3), o.u32(static_cast<uint32_t>(pool.size())), o.u32(4), o.u32(0);
  for (char c : pool) o.u8(static_cast<uint8_t>(c));
  o.u8('A'), o.u8('U'), o.u8('X'), o.u8('!');
  // Kind/group table, one group: kind 0 none, kinds 1..8 start at 0, 2..8.
  const int32_t starts[9] = {-1, 0, 2, 3, 4, 5, 6, 7, 8};
  for (int32_t s : starts) o.u32(static_cast<uint32_t>(s));
  // Follow-ups: request kind 6 (28 bytes), 3 (16), 1 (20).
  o.f32(0.5f), o.u16(6), o.u16(1), o.u16(2), o.u16(3), o.u16(6), o.u16(10), o.f32(1.0f), o.f32(0.25f), o.f32(-0.5f);
  o.f32(0.0f), o.u16(3), o.u16(0), o.u16(0), o.u16(9), o.u16(0xFFFF), o.u16(0);
  o.f32(0.0f), o.u16(1), o.u16(0), o.u16(2), o.u16(0), o.u16(0), o.u16(0), o.u16(4), o.zeros(2);
  // Descriptors: CLIP_A heads a chain CLIP_A -> CLIP_B.
  for (uint16_t i = 0; i < 9; ++i) {
    const bool a = i == 0, b = i == 1;
    o.u16(i), o.u16(a ? 1 : 0xFFFF), o.u16(b ? 0 : i);
    o.f32(a ? 3.0f : 0.0f), o.f32(0.0f), o.f32(a ? 4.0f : 0.0f), o.f32(a ? 0.25f : 0.0f), o.zeros(2);
  }
  // CLIP_A: flags 2, links 5 and 6 through follow-ups 0 and 1, own 2,
  // default follow-up a node request for CLIP_B from frame 7, every event
  // format, two clips.
  o.u32(1);
  Common(o, offsets[0], 2, {5, 6}, {0, 1}, 2, 15);
  o.f32(0.0f), o.u16(1), o.u16(0), o.u16(3), o.u16(0), o.u16(1), o.u16(0), o.u16(7), o.zeros(2);
  for (int i = 0; i < 15; ++i) {
    o.u16(kEventTypes[i]), o.u16(static_cast<uint16_t>(i + 1));
    const std::vector<uint8_t> body = EventBody(i);
    o.b.insert(o.b.end(), body.begin(), body.end());
  }
  o.u8(2), o.u8(0), o.u8(0), o.u8(0);
  for (int c = 0; c < 2; ++c) {
    const char* anim = c ? "run_b" : "run_a";
    for (int k = 0; k < 32; ++k) o.u8(k < 5 ? anim[k] : 0);
    o.u16(c ? 20 : 0), o.u16(2), o.u16(c ? 10 : 24), o.u16(0), o.u16(24), o.u16(4), o.u16(3);
    o.f32(0.0f), o.f32(1.0f), o.u16(c);
  }
  // CLIP_B: flags 7, nothing else, no clips.
  o.u32(1);
  Common(o, offsets[1], 7, {}, {}, 0xFFFF, 0);
  o.f32(0.0f), o.u16(0), o.u16(0), o.u16(0), o.u16(0), o.u16(0xFFFF), o.u16(0);
  o.u8(0), o.u8(0), o.u8(0), o.u8(0);
  // The other kinds: no links, no events, no follow-up.
  auto plain = [&](uint32_t kind, int i) {
    o.u32(kind);
    Common(o, offsets[i], 0, {}, {}, 0xFFFF, 0);
    o.f32(0.0f), o.u16(0), o.u16(0), o.u16(0), o.u16(0), o.u16(0xFFFF), o.u16(0);
  };
  plain(2, 2);  // one move, a hold (type 50) and an attachment (type 53)
  o.u8(1), o.u8(2), o.u16(0);
  o.u16(3), o.u16(9), o.f32(12.0f), o.f32(0.5f), o.f32(2.0f), o.u32(8), o.u32(1);
  o.u16(50), o.u16(4), o.u16(6), o.zeros(2);
  o.u16(53), o.u16(5), o.u16(7), o.u16(11), o.u16(0), o.u16(0), o.u16(0), o.zeros(2);
  plain(3, 3);  // members 0 and 1
  o.u8(2), o.zeros(3), o.u16(0), o.zeros(2), o.u16(1), o.zeros(2);
  plain(4, 4);
  o.u8(1), o.zeros(3), o.u16(1), o.zeros(2);
  plain(5, 5);  // one speed entry
  o.u8(1), o.zeros(3), o.u16(0), o.f32(0.25f), o.f32(3.0f), o.zeros(2);
  plain(6, 6);  // three values, two entries in the count (one stored)
  o.f32(1.0f), o.f32(2.0f), o.f32(3.0f), o.u8(2), o.zeros(3);
  o.u16(5), o.f32(-1.0f);
  for (int k = 0; k < 6; ++k) o.f32(static_cast<float>(k));
  o.zeros(2);
  plain(7, 7);
  o.u8(2), o.zeros(3), o.u16(0), o.zeros(2), o.u16(1), o.zeros(2);
  plain(8, 8);  // one camera key
  o.u32(1), o.u32(22), o.u32(11);
  o.u16(5), o.u16(0), o.u16(3), o.u16(1), o.f32(1.0f), o.f32(2.0f), o.f32(0.5f), o.f32(-0.5f);
  // Name order: CAM CLIP_A CLIP_B DIR FBLEND PRES SET SPEED VBLEND.
  for (uint32_t i : {8, 0, 1, 6, 4, 2, 7, 5, 3}) o.u32(i);
  return o.b;
}

}  // namespace animbankfixture
