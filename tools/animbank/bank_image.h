// The writer of sequence bank images ("animlist.bin", the layout is in
// anim/animbank.h): a bank held as plain records, each field in its place,
// laid out byte for byte. The compiler of the text sources builds these
// records; tests build them by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace animbank::image {

struct FollowUp {
  float param = 0.0f;
  uint16_t requestKind = 0;  // 1 node request, 6 sequence request, else none
  uint16_t param1 = 0, param2 = 0, value = 0;
  uint16_t target = 0xFFFF;
  uint16_t tag = 0;
  uint16_t startFrame = 0;                  // request kind 1
  uint32_t requestValues[3] = {0, 0, 0};  // request kind 6
};

struct Descriptor {
  uint16_t member = 0, next = 0xFFFF, groupHead = 0;
  float position[3] = {0, 0, 0};
  float heading = 0.0f;
};

// An event: type, frame and the bytes after them in its file format (the
// writer checks the length against the type's format).
struct Event {
  uint16_t type = 0;
  int16_t frame = 0;
  std::vector<uint8_t> body;
};

struct Entry {
  uint32_t kind = 1;
  std::string name;
  uint32_t flags = 0;
  uint16_t group = 0;
  std::vector<uint16_t> linkLabels, linkFollowUps;  // one length
  uint16_t ownFollowUp = 0xFFFF;
  FollowUp followUp;
  std::vector<Event> events;
  std::vector<uint8_t> payload;  // the kind's payload as the file holds it
};

struct Bank {
  std::vector<Entry> entries;  // in file order: runs of one kind and group
  std::vector<FollowUp> followUps;
  std::vector<Descriptor> descriptors;  // one an entry; missing ones: heads of their own group
  std::vector<uint8_t> auxiliary;
  uint32_t reserved = 0;
};

// Little-endian building blocks for payloads and event bodies.
struct Bytes {
  std::vector<uint8_t> out;
  Bytes& U8(uint32_t v);
  Bytes& U16(uint32_t v);
  Bytes& U32(uint32_t v);
  Bytes& F32(float v);
  Bytes& Text(const std::string& s, size_t width);  // NUL-padded to width
  Bytes& Pad4(size_t mark);                          // zeros to a multiple of 4 from mark
};

// Payloads of the kinds.
struct Clip {
  std::string animation;
  int16_t start = 0, leadIn = 0, length = 0, inPoint = 0, outPoint = 0, overlap = 0, curve = 0;
  float headingOffset = 0.0f, rate = 1.0f;
  uint16_t flags = 0;
};
std::vector<uint8_t> ClipPayload(const std::vector<Clip>& clips);
std::vector<uint8_t> MemberPayload(const std::vector<uint16_t>& members);  // kinds 3, 4, 7
// A speed set's entry (index, A, B) or a direction set's (index, cap, the
// speed points x and phase offsets y), as the file holds them.
struct SetEntry {
  uint16_t index = 0;
  float a = 0.0f, b = 0.0f;
  float cap = 0.0f, x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
};
std::vector<uint8_t> SpeedSetPayload(const std::vector<SetEntry>& entries);      // kind 5
std::vector<uint8_t> DirectionSetPayload(const std::vector<SetEntry>& entries);  // kind 6 (three values 0)

// The data area size (header field C) for the bank's records.
uint32_t DataAreaBytes(const Bank& bank);

// The image; false with a message when a name repeats, two names share one
// hash, an event body does not fit its type's format, a follow-up or
// descriptor index is out of range, an entry's kind/group run is split, or a
// count passes its field.
bool Write(const Bank& bank, std::vector<uint8_t>* image, std::string* error);

// Prints a bank image read with the game's reader as a listing: header
// counts, follow-ups, descriptors and every entry with its events. False
// with the reader's message when the image is refused.
bool Describe(const std::vector<uint8_t>& image, std::string* text, std::string* error);

}  // namespace animbank::image
