// BIG archive images: readers of an archive's directory held in memory.
//
// An archive is one file: a header holding the directory, then the members'
// data. Every number is big-endian. Three kinds are known by their first
// bytes:
//
//   kind 1  0xC0 0xFB      header length (16 bits at 2) + 4, count 16 bits at
//                          4, entries from 6 with 3-byte offsets and sizes
//   kind 2  "BIGF"         count 32 bits at 8, header length 32 bits at 12,
//                          entries from 16 with 4-byte offsets and sizes
//   kind 3  "BIG" + d      as kind 2 with d-byte offsets (d a digit 1 to 8;
//                          only the low 32 bits are used) and d-byte sizes
//                          (4 when d is above 4)
//   kind 0  anything else  no members
//
// An entry is offset (from the start of the archive), size, then the
// member's name, zero-terminated. When the last 8 bytes of the header are an
// ASCII letter, three ASCII digits and a 32-bit number they are a trailer and
// the directory ends before them.
//
// Every function takes the number of image bytes the caller holds. The
// directory walk never reads past the header length or those bytes, an entry
// cut short ends the walk, and a member that does not lie inside the bytes
// held counts as missing. Where only the directory is held (the rest of the
// archive stays on disk), the *in forms take the archive's size separately.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t BIGFILE_NAMEMAX = 260;  // buffer size for BIGFILE_membername

int BIGFILE_kind(const void* image, size_t imagesize);
// The member count the header states (0 for kind 0); the directory may hold
// fewer entries when it is malformed.
uint32_t BIGFILE_count(const void* image, size_t imagesize);
uint32_t BIGFILE_headerlength(const void* image, size_t imagesize);

// The trailer's letter and number (0 when there is none) and its three-digit
// version (-1 when there is none).
uint32_t BIGFILE_trailer(const void* image, size_t imagesize, char* letter);
int BIGFILE_version(const void* image, size_t imagesize);

// Null when the image is a well-formed archive of a known kind whose directory and
// members all lie inside imagesize; otherwise a text naming the first fault.
const char* BIGFILE_check(const void* image, size_t imagesize);

// Finds the first entry whose name equals `name` ignoring letter case, or
// with a null name the index-th entry (from 0). Returns the entry's name
// inside the image and stores its offset and size through the pointers that
// are not null; null with 0 and 0 when not found.
const char* BIGFILE_lookup(const void* image, size_t imagesize, const char* name, int index, uint32_t* offset,
                           uint32_t* size);
inline const char* BIGFILE_find(const void* image, size_t imagesize, const char* name, int index,
                                uint32_t* offset, uint32_t* size) {
  return BIGFILE_lookup(image, imagesize, name, index, offset, size);
}
// The same over a block holding at least the directory of an archive of
// `archivesize` bytes: members are checked against the archive's size.
const char* BIGFILE_lookupin(const void* image, size_t imagesize, size_t archivesize, const char* name,
                             int index, uint32_t* offset, uint32_t* size);

// A lookup that can resume a walk. *entry and *entryindex hold an entry's
// position in the image and its index from an earlier call (null and 0 to
// start fresh); when the hinted index lies from 1 to `index` and the hinted
// position is an entry of this directory, the walk starts there. By name it
// finds the first entry from there whose name equals `name` ignoring case;
// by index it counts on from the hinted index. On success the entry's
// position and index are stored back.
const char* BIGFILE_lookuphint(const void* image, size_t imagesize, const char* name, int index,
                               uint32_t* offset, uint32_t* size, const uint8_t** entry, int* entryindex);

uint32_t BIGFILE_memberoffset(const void* image, size_t imagesize, const char* name);
// image + offset of the named member; null when missing, when the name is
// null or when the offset is 0. *size (when given) receives the member's
// size, 0 when missing.
const uint8_t* BIGFILE_member(const void* image, size_t imagesize, const char* name,
                              uint32_t* size = nullptr);
inline const uint8_t* BIGFILE_memberdata(const void* image, size_t imagesize, const char* name,
                                         uint32_t* size = nullptr) {
  return BIGFILE_member(image, imagesize, name, size);
}
const uint8_t* BIGFILE_memberbyindex(const void* image, size_t imagesize, int index,
                                     uint32_t* size = nullptr);
// Copies the index-th member's name into the buffer (BIGFILE_NAMEMAX bytes,
// longer names are cut) and returns it; an empty buffer and null when there
// is no such member.
char* BIGFILE_membername(const void* image, size_t imagesize, int index, char* buffer);
// `list` holds names separated by ","; out[i] receives the i-th name's data
// (null when missing). Returns the number of names in the list. The list is
// not changed.
int BIGFILE_members(const void* image, size_t imagesize, const char* list, const uint8_t** out, int maxout);
