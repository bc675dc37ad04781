// The controller record and the input frame: the byte layouts that the input
// system builds every tick, sends to the other machines of an online game and
// decodes for the match.
//
// ControllerRecord (110 bytes, little-endian):
//   0   pointer word: mouse x (0-2047) in bits 0-11, y in 12-23, buttons in
//       24 and 25, edge code in 26-29 (front-end sampling)
//   4   byte: pressing device (front end); 5 its pause request; 6-7 zero
//   8   16-bit word: camera heading in bits 0-9, 1024 steps a turn (match)
//   10  byte: pressing device (match); 12 16-bit word: pause request in
//       bits 0-5 (match)
//   14  eight 12-byte device entries
// Device entry: word 0 (active, plug event, second state pair, device index,
// direction, twelve buttons), word 1 (released buttons, repeated direction,
// analog flag), then four stick bytes centred on 127.
//
// InputFrame: four records, indexed by machine. In a LAN game a record
// travels as its first 62 bytes (the header and entries 0-3).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int INPUT_RECORDSIZE = 110;
constexpr int INPUT_LANRECORDSIZE = 62;
constexpr int INPUT_ENTRIES = 8;
constexpr int INPUT_LANENTRIES = 4;
constexpr int INPUT_ENTRYSIZE = 12;
constexpr int INPUT_ENTRYOFFSET = 14;
constexpr int INPUT_MACHINES = 4;
constexpr int INPUT_FRAMESIZE = INPUT_MACHINES * INPUT_RECORDSIZE;

// Word 0 of a device entry.
enum : uint32_t {
  ENTRY_ACTIVE = 1u << 0,
  ENTRY_PLUGCAME = 1u << 1,
  ENTRY_PLUGWENT = 1u << 2,
  ENTRY_PLUGMASK = 3u << 1,
  ENTRY_STATE2MASK = 3u << 3,
  ENTRY_KEPTMASK = 0xFu << 1,  // bits 1-4, kept from tick to tick
  ENTRY_DEVICESHIFT = 5,
  ENTRY_DEVICEMASK = 7u << 5,
  ENTRY_UP = 1u << 8,
  ENTRY_DOWN = 1u << 9,
  ENTRY_RIGHT = 1u << 10,
  ENTRY_LEFT = 1u << 11,
  ENTRY_DIRECTIONS = 0xFu << 8,
  ENTRY_BUTTONSHIFT = 12,
  ENTRY_BUTTONS = 0xFFFu << 12,
  ENTRY_PAUSE = 1u << 20,
};
// Word 1 of a device entry.
enum : uint32_t {
  ENTRY_RELEASED = 0xFFFu,
  ENTRY_REPEATSHIFT = 12,
  ENTRY_REPEATMASK = 0xFu << 12,
  ENTRY_ANALOG = 1u << 22,
};
// The pointer word.
enum : uint32_t {
  POINTER_XMASK = 0xFFFu,
  POINTER_YSHIFT = 12,
  POINTER_BUTTONSHIFT = 24,
  POINTER_BUTTONS = 3u << 24,
  POINTER_EDGESHIFT = 26,
  POINTER_EDGEMASK = 0xFu << 26,
};
constexpr int POINTER_EDGE_DOWN = 2;
constexpr int POINTER_EDGE_UP = 1;

// Little-endian fields of byte buffers.
inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void PutLE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

struct ControllerRecord {
  uint8_t bytes[INPUT_RECORDSIZE];

  uint32_t Pointer() const { return GetLE32(bytes + 0); }
  void SetPointer(uint32_t v) { PutLE32(bytes + 0, v); }
  // Bytes 4-7 read as one word (the host record word).
  uint32_t HostWord() const { return GetLE32(bytes + 4); }
  uint16_t Heading() const { return GetLE16(bytes + 8); }
  void SetHeading(uint32_t v) { PutLE16(bytes + 8, v); }
  uint16_t RequestWord() const { return GetLE16(bytes + 12); }
  void SetRequestWord(uint32_t v) { PutLE16(bytes + 12, v); }
  int PauseRequest() const { return RequestWord() & 0x3F; }

  uint8_t* Entry(int d) { return bytes + INPUT_ENTRYOFFSET + INPUT_ENTRYSIZE * d; }
  const uint8_t* Entry(int d) const { return bytes + INPUT_ENTRYOFFSET + INPUT_ENTRYSIZE * d; }
  uint32_t Word0(int d) const { return GetLE32(Entry(d)); }
  uint32_t Word1(int d) const { return GetLE32(Entry(d) + 4); }
  void SetWord0(int d, uint32_t v) { PutLE32(Entry(d), v); }
  void SetWord1(int d, uint32_t v) { PutLE32(Entry(d) + 4, v); }
  uint8_t Stick(int d, int i) const { return Entry(d)[8 + i]; }
  void SetStick(int d, int i, uint8_t v) { Entry(d)[8 + i] = v; }
};
static_assert(sizeof(ControllerRecord) == INPUT_RECORDSIZE);

struct InputFrame {
  ControllerRecord records[INPUT_MACHINES];
};
static_assert(sizeof(InputFrame) == INPUT_FRAMESIZE);

// The 62-byte wire form of a LAN record (the header and entries 0-3).
void INPUTREC_narrow(const ControllerRecord& record, uint8_t out[INPUT_LANRECORDSIZE]);
// Widens a 62-byte wire record into the 110-byte form: bytes 0-59 copied, the
// 16-bit word at 60 stored at 60, the rest zero.
void INPUTREC_widen(const uint8_t in[INPUT_LANRECORDSIZE], ControllerRecord* record);

// Takes the frame out of a game packet (the frame from byte 8: four 62-byte
// records in a LAN game, else 440 bytes). The packet is refused (false, frame
// untouched) when it is shorter than that, or when an entry of a record names
// a device beyond the link's devices (4 in a LAN game, else 8).
bool INPUTREC_frameFromPacket(const uint8_t* packet, size_t length, bool lan, InputFrame* frame);
