// The save catalogue: for every number of ticks until the ball arrives (a
// slot, 0 to 79), the save animations that meet a ball at that moment, each
// with where it meets the ball and where the goalkeeper lands, relative to
// his reference heading. Save planning marks the entries that fit, then picks
// the one whose contact lies nearest the predicted ball.
//
// "savecat.bin" in the match archive (tools/savecatgen writes it from
// tools/data_be/savecat/; docs/savecat.md has the worked example), all
// numbers little-endian:
//   0   "KSVC"
//   4   u16 version (1)
//   6   u16 name count N (save and lead-in animation names)
//   8   u32 entry count E
//   12  N names of 48 bytes, NUL-terminated within them
//   12 + 48 N: 80 slot records of 4 bytes: u16 first entry, u16 entry count;
//         a slot's entries are first .. first + count - 1
//   12 + 48 N + 320: E entry records of 40 bytes:
//         0 f32 contact heading (turns), 4 f32 contact distance,
//         8 f32 landing heading (turns), 12 f32 landing distance,
//         16 f32 contact height, 20 u16 save name index,
//         22 u16 lead-in name index (0xFFFF: none), 24 u32 side mask,
//         28 u8 kind (0 catch, 1 parry, 2 no chance), 29 u8 outcome code,
//         30 u16 get-up timer, 32 u8 end pose (0 "STANDING", 1 "ALLFOURS",
//         2 "ON_LEFTSIDE", 3 "ON_RIGHTSIDE"), 33 u8 slot, 34 6 zero bytes
// The reader checks the sizes, counts, slot ranges, each entry's slot, the
// name indices and the codes; a malformed file is reported once on the alert
// channel and the catalogue keeps what it held.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char SAVECAT_MAGIC[5] = "KSVC";
constexpr int SAVECAT_VERSION = 1;
constexpr int SAVECAT_SLOTS = 80;
constexpr int SAVECAT_NAMEBYTES = 48;
constexpr int SAVECAT_MAXNAMES = 512;
constexpr int SAVECAT_MAXENTRIES = 4096;
constexpr size_t SAVECAT_HEADERBYTES = 12;
constexpr size_t SAVECAT_SLOTBYTES = 4;
constexpr size_t SAVECAT_ENTRYBYTES = 40;
constexpr uint16_t SAVECAT_NONE = 0xFFFF;
constexpr const char* SAVECAT_PATH = "data\\cmn\\be\\dress0.big|savecat.bin";

inline constexpr const char* SAVECAT_POSES[4] = {"STANDING", "ALLFOURS", "ON_LEFTSIDE", "ON_RIGHTSIDE"};

struct SaveEntry {
  float contactHeading;
  float contactDistance;
  float landingHeading;
  float landingDistance;
  float contactHeight;
  const char* saveName;
  const char* leadInName;  // null: none
  int32_t sideMask;
  int32_t kind;
  int32_t outcome;
  int32_t getUpTimer;
  const char* endPose;
  // Run-time, written by the usability pass of save planning.
  float contactPoint[3];
  uint8_t usable;
  uint8_t playable;  // the bank holds its animations (set at load)
};

struct SaveSlot {
  int32_t first;
  int32_t count;
};

struct SaveCatalogue {
  int32_t nameCount;
  int32_t entryCount;
  char names[SAVECAT_MAXNAMES][SAVECAT_NAMEBYTES];
  SaveSlot slots[SAVECAT_SLOTS];
  SaveEntry entries[SAVECAT_MAXENTRIES];
};

extern SaveCatalogue SAVECAT_catalogue;

// Reads an image into the catalogue; false with one line in error (capacity
// bytes, may be null) when it is malformed, the catalogue left as it was.
bool SAVECAT_load(const uint8_t* image, size_t size, char* error, size_t capacity);
// Loads SAVECAT_PATH; a missing or malformed file is reported once on the
// alert channel and leaves the catalogue as it was.
bool SAVECAT_loadFile(const char* path);
// Marks the entries whose save (and lead-in) animation the sequence bank
// holds; the others are never usable. Run after the bank is loaded.
void SAVECAT_bindAnimations();
void SAVECAT_clear();
inline const SaveSlot& SAVECAT_slot(int slot) { return SAVECAT_catalogue.slots[slot]; }
inline SaveEntry* SAVECAT_entries(int slot) { return &SAVECAT_catalogue.entries[SAVECAT_catalogue.slots[slot].first]; }
