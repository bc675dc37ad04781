/*
 * Checks face files held in memory and finds images in them without copying. GAMEFACE_firstImage
 * is the gate: it returns a pointer into the caller's bytes once the shape chain has passed.
 * GAMEFACE_indexArchive sends each archive member through it and stores the results at the places
 * the two slot functions compute, so file names and slot numbers must keep counting alike.
 */
#include "render/face/facefile.h"

#include <cstdio>

#include "platform/bigfile.h"

namespace {

uint32_t Word(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Flipping bit 11 and subtracting 0x800 extends the sign: 0xFFF becomes 0x7FF - 0x800 = -1, and
// 0x800 becomes -2048.
int Signed12(uint32_t v) { return static_cast<int>((v & 0xFFFu) ^ 0x800u) - 0x800; }

}  // namespace

const NuvelShape::Shape* GAMEFACE_firstImage(const void* file, size_t bytes, const char** reason) {
  const char* why = nullptr;
  const auto* p = static_cast<const uint8_t*>(file);
  if (!p || bytes < 24) {
    why = "shorter than a shape file's header and first entry";
  } else {
    const uint32_t offset = Word(p + 20);
    // The length test above keeps bytes - 16 from wrapping below zero.
    if (offset < 24 || offset > bytes - 16 || offset % 4 != 0) {
      why = "first shape's offset outside the file";
    } else if (!SHAPE_checkchain(p + offset, bytes - offset, &why)) {
      if (!why) why = "malformed shape";
    } else if (!SHAPE_isimageblock(p[offset] & 0x7F)) {
      why = "first block is not an image";
    } else {
      // The shape lies inside the file's bytes, so it is valid only as long as they are and is not
      // freed by itself.
      return reinterpret_cast<const NuvelShape::Shape*>(p + offset);
    }
  }
  if (reason) *reason = why;
  return nullptr;
}

void GAMEFACE_piecePosition(const NuvelShape::Shape* piece, int* x, int* y) {
  const uint32_t word = piece->Flags();
  *x = Signed12(word);
  *y = Signed12(word >> 16);
}

int GAMEFACE_pieceSlot(int tone, int kind, int choice) {
  if (tone < 1 || tone > 3 || kind < 0 || kind > 8 || choice < 0 || choice >= GAMEFACE_FE_CHOICES) return -1;
  // Tone 2, kind 8, choice 3 gives 4 + 108 + 96 + 3 = 211.
  return GAMEFACE_FE_BASES + 108 * (tone - 1) + 12 * kind + choice;
}

int GAMEFACE_styledSlot(int tone, bool brows, int style, int colour) {
  if (tone < 1 || tone > 3 || style < 0 || style >= GAMEFACE_FE_STYLES || colour < 0 ||
      colour >= GAMEFACE_FE_COLOURS)
    return -1;
  // Tone 3, brows, style 13, colour 3 gives 4 + 324 + 224 + 56 + 52 + 3 = 663, the table's last
  // slot.
  return GAMEFACE_FE_BASES + GAMEFACE_FE_PIECE_SLOTS + 112 * (tone - 1) + 56 * (brows ? 1 : 0) + 4 * style + colour;
}

namespace {

// Names of the kinds as the files carry them (kinds 6 and 7 by style).
const char* const kKindNames[9] = {"mouth", "cheeks", "nose", "forehead", "ears",
                                   "age",   "brows",  "facial_hair", "eyes"};

const NuvelShape::Shape* Member(const void* archive, size_t size, const char* name) {
  uint32_t bytes = 0;
  const uint8_t* member = BIGFILE_member(archive, size, name, &bytes);
  return member ? GAMEFACE_firstImage(member, bytes) : nullptr;
}

}  // namespace

uint32_t GAMEFACE_indexArchive(const void* archive, size_t size, GameFaceCountFn count,
                               const NuvelShape::Shape* slots[GAMEFACE_FE_SLOTS]) {
  for (int i = 0; i < GAMEFACE_FE_SLOTS; ++i) slots[i] = nullptr;
  if (!archive || BIGFILE_check(archive, size)) return GAMEFACE_INDEX_BAD_ARCHIVE;
  uint32_t flags = 0;
  char name[96];
  // 1.
  for (int s = 0; s < GAMEFACE_FE_BASES; ++s) {
    std::snprintf(name, sizeof name, "00_morphbaseface_%d.fsh", s + 1);
    slots[s] = Member(archive, size, name);
  }
  // 2.
  for (int kind = 0; kind < 9; ++kind) {
    const bool styled = kind == 6 || kind == 7;
    for (int t = 0; t < 3; ++t) {
      // Age has one file a tone and is not counted. Without a count function only the base faces
      // and the age pieces are looked up.
      int n = kind == 5 ? 1 : count ? count(t, kind) : 0;
      const int room = styled ? GAMEFACE_FE_STYLES : GAMEFACE_FE_CHOICES;
      // The cut keeps the slot functions from returning -1, which would write before the table.
      if (n > room) {
        n = room;
        flags |= GAMEFACE_INDEX_CUT;
      }
      for (int c = 0; c < n; ++c) {
        if (!styled) {
          std::snprintf(name, sizeof name, "%02d_%s_%d_%04d.fsh", kind + 1, kKindNames[kind], t + 1, c + 1);
          slots[GAMEFACE_pieceSlot(t + 1, kind, c)] = Member(archive, size, name);
          continue;
        }
        for (int m = 0; m < GAMEFACE_FE_COLOURS; ++m) {
          std::snprintf(name, sizeof name, "%02d_%s%d_%d_%04d.fsh", kind + 1, kKindNames[kind], c + 1, t + 1, m + 1);
          slots[GAMEFACE_styledSlot(t + 1, kind == 6, c, m)] = Member(archive, size, name);
        }
      }
    }
  }
  return flags;
}
