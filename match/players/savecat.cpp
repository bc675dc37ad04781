/*
 * Decodes a binary image of goalkeeper saves into the global SAVECAT_catalogue. SAVECAT_loadFile
 * reads the file and passes its bytes to SAVECAT_load, which checks and decodes them into a
 * staging copy, then replaces the live table and has SAVECAT_bindAnimations mark the playable
 * entries. Entries point into the name table of their own catalogue, so the copy must be followed
 * by repointing. A refused image leaves the live catalogue as it was.
 */
#include "match/players/savecat.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "match/players/goaliegeom.h"
#include "platform/byteorder.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/print.h"

SaveCatalogue SAVECAT_catalogue;

namespace {

// Built beside the live catalogue and copied over it only when the whole
// image checks out.
SaveCatalogue g_staging;

}  // namespace

bool SAVECAT_load(const uint8_t* image, size_t size, char* error, size_t capacity) {
  if (!image || size < SAVECAT_HEADERBYTES) return PRINT_refusal(error, capacity, "savecat: file too small");
  if (std::memcmp(image, SAVECAT_MAGIC, 4) != 0) return PRINT_refusal(error, capacity, "savecat: bad magic");
  if (BYTES_getle16(image + 4) != SAVECAT_VERSION)
    return PRINT_refusal(error, capacity, "savecat: version %u", BYTES_getle16(image + 4));
  const uint32_t names = BYTES_getle16(image + 6), entries = BYTES_getle32(image + 8);
  if (names > SAVECAT_MAXNAMES) return PRINT_refusal(error, capacity, "savecat: %u names", names);
  if (entries > SAVECAT_MAXENTRIES) return PRINT_refusal(error, capacity, "savecat: %u entries", entries);
  // Names, slots and entries follow the header without gaps. Because the size must match exactly,
  // the loops below can index by these counts without testing the length again.
  const size_t slotsAt = SAVECAT_HEADERBYTES + size_t{names} * SAVECAT_NAMEBYTES;
  const size_t entriesAt = slotsAt + SAVECAT_SLOTS * SAVECAT_SLOTBYTES;
  if (size != entriesAt + size_t{entries} * SAVECAT_ENTRYBYTES)
    return PRINT_refusal(error, capacity, "savecat: size %zu, expected %zu", size,
                         entriesAt + size_t{entries} * SAVECAT_ENTRYBYTES);
  // Staging is one static object, so two loads must not overlap.
  SaveCatalogue& c = g_staging;
  c.nameCount = static_cast<int32_t>(names);
  c.entryCount = static_cast<int32_t>(entries);
  for (uint32_t i = 0; i < names; ++i) {
    const uint8_t* n = image + SAVECAT_HEADERBYTES + i * SAVECAT_NAMEBYTES;
    // The terminator must lie inside the fixed-width field, since entries later use the name as a
    // C string.
    if (!std::memchr(n, 0, SAVECAT_NAMEBYTES) || n[0] == 0)
      return PRINT_refusal(error, capacity, "savecat: name %u unterminated or empty", i);
    std::memcpy(c.names[i], n, SAVECAT_NAMEBYTES);
  }
  // The index the next slot must start at: slots of 3, 0 and 2 entries start at 0, 3 and 3, so an
  // empty slot still states the running index.
  uint32_t next = 0;
  for (int s = 0; s < SAVECAT_SLOTS; ++s) {
    const uint8_t* r = image + slotsAt + s * SAVECAT_SLOTBYTES;
    const uint32_t first = BYTES_getle16(r), count = BYTES_getle16(r + 2);
    // Slots own consecutive runs in slot order, so every entry has one slot.
    if (first != next || first + count > entries)
      return PRINT_refusal(error, capacity, "savecat: slot %d range %u+%u", s, first, count);
    next = first + count;
    c.slots[s] = SaveSlot{static_cast<int32_t>(first), static_cast<int32_t>(count)};
    for (uint32_t i = first; i < first + count; ++i) {
      const uint8_t* e = image + entriesAt + i * SAVECAT_ENTRYBYTES;
      const uint32_t save = BYTES_getle16(e + 20), lead = BYTES_getle16(e + 22);
      const uint8_t kind = e[28], pose = e[32], slot = e[33];
      if (save >= names || (lead != SAVECAT_NONE && lead >= names))
        return PRINT_refusal(error, capacity, "savecat: entry %u names out of range", i);
      if (kind > 2 || pose > 3 || slot != s)
        return PRINT_refusal(error, capacity, "savecat: entry %u bad kind, pose or slot", i);
      SaveEntry& out = c.entries[i];
      out = SaveEntry{};
      out.contactHeading = BYTES_getlefloat(e);
      out.contactDistance = BYTES_getlefloat(e + 4);
      out.landingHeading = BYTES_getlefloat(e + 8);
      out.landingDistance = BYTES_getlefloat(e + 12);
      out.contactHeight = BYTES_getlefloat(e + 16);
      // These pointers refer to the staging names for now and are moved to the live table after
      // the copy.
      out.saveName = c.names[save];
      out.leadInName = lead == SAVECAT_NONE ? nullptr : c.names[lead];
      out.sideMask = static_cast<int32_t>(BYTES_getle32(e + 24));
      out.kind = kind;
      out.outcome = e[29];
      out.getUpTimer = BYTES_getle16(e + 30);
      out.endPose = SAVECAT_POSES[pose];
    }
  }
  // An entry no slot claimed was never decoded and would carry whatever staging held before.
  if (next != entries)
    return PRINT_refusal(error, capacity, "savecat: %u entries outside every slot", entries - next);
  std::memcpy(&SAVECAT_catalogue, &g_staging, sizeof g_staging);
  for (int i = 0; i < SAVECAT_catalogue.entryCount; ++i) {
    SaveEntry& e = SAVECAT_catalogue.entries[i];
    const SaveEntry& f = g_staging.entries[i];
    // The byte offset into the staging names gives the index: a pointer 3 * SAVECAT_NAMEBYTES past
    // the start becomes live name 3.
    e.saveName = SAVECAT_catalogue.names[(f.saveName - g_staging.names[0]) / SAVECAT_NAMEBYTES];
    e.leadInName = f.leadInName
                       ? SAVECAT_catalogue.names[(f.leadInName - g_staging.names[0]) / SAVECAT_NAMEBYTES]
                       : nullptr;
  }
  SAVECAT_bindAnimations();
  return true;
}

bool SAVECAT_loadFile(const char* path) {
  uint32_t length = 0;
  void* block = FILE_loadsizequiet(path, &length, 0);
  char error[160];
  bool ok;
  if (!block) {
    ok = PRINT_refusal(error, sizeof error, "savecat: cannot load %s", path);
  } else {
    ok = SAVECAT_load(static_cast<const uint8_t*>(block), length, error, sizeof error);
    // Names and values were copied out, so nothing in the catalogue points into the block and it
    // can go whatever the result.
    MEM_free(block);
  }
  if (!ok) PRINT_alert("GOALIE - %s\n", error);
  return ok;
}

// Sets playable afresh from the sequences found at the time of the call. An entry without a
// lead-in needs only its save sequence; one that names a lead-in needs both.
void SAVECAT_bindAnimations() {
  for (int i = 0; i < SAVECAT_catalogue.entryCount; ++i) {
    SaveEntry& e = SAVECAT_catalogue.entries[i];
    e.playable = SEQUENCE_findIndexByName(e.saveName) >= 0 &&
                 (!e.leadInName || SEQUENCE_findIndexByName(e.leadInName) >= 0);
  }
}

// Zero counts leave the loops over the catalogue nothing to visit; staging is untouched.
void SAVECAT_clear() { std::memset(&SAVECAT_catalogue, 0, sizeof SAVECAT_catalogue); }
