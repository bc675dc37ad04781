/*
 * Turns a preloaded formation archive into position tables that say where each player should stand
 * for a given reference point. Loading validates the index and its records, then keeps pointers
 * into the archive, so that block must stay in memory while the index is used. Setting a team's
 * formation copies a record's rows into that side's table, facing +z; syncing the sides afterwards
 * turns the table round for a team attacking -z. Lookups then interpolate between lattice nodes of
 * the side's table. The pitch record must be filled first, because the goalkeeper row and the
 * lookups measure by it.
 */
#include "match/core/formation.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "match/core/field.h"
#include "platform/bigfile.h"
#include "platform/byteorder.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "shell/gamemain.h"

TeamTargets TEAM_targets[2];

namespace {

// A null table means not allocated; a null image with count 0 means allocated but empty. Positions
// below count may still hold null, for skipped entries.
struct FormationIndex {
  const FormationRecord** table = nullptr;  // FORMATION_MAXENTRIES pointers
  const uint8_t* image = nullptr;           // "formindex.kpr" in place
  int count = 0;
};

FormationIndex g_index;
PositionRow g_tables[2][FORMATION_SLOTS];
// 1 while the side's table is stored turned for attacking -z. It must change together with the
// rows, or the next sync turns them the wrong way.
uint8_t g_rotated[2];

int32_t ReadLe32(const uint8_t* p) { return static_cast<int32_t>(BYTES_getle32(p)); }

bool Terminated(const char* text, int bytes) { return std::memchr(text, 0, static_cast<size_t>(bytes)) != nullptr; }

// No bounds check here: i must lie below the count that loading checked against the member's size.
// Entry 2 starts at byte 8 + 2 * 64 = 136.
const uint8_t* Entry(int i) { return g_index.image + FORMATION_INDEXHEADER + FORMATION_ENTRYBYTES * i; }
const char* EntryMember(const uint8_t* e) { return reinterpret_cast<const char*>(e); }
const char* EntryName(const uint8_t* e) { return reinterpret_cast<const char*>(e + 24); }
int EntryKind(const uint8_t* e) { return static_cast<int8_t>(e[36]); }
int EntryVariant(const uint8_t* e) { return ReadLe32(e + 40); }

// Null when the entry and the record it names can be used; else the fault.
const char* CheckEntry(const uint8_t* archive, size_t size, const uint8_t* e, FormationRecord** record) {
  // Checked before the name is used as a C string for the archive lookup.
  if (!Terminated(EntryMember(e), FORMATION_MEMBERNAME)) return "member name not terminated";
  if (!Terminated(EntryName(e), FORMATION_NAMEBYTES)) return "formation name not terminated";
  uint32_t bytes = 0;
  const uint8_t* data = BIGFILE_member(archive, size, EntryMember(e), &bytes);
  if (data == nullptr) return "member missing";
  // From here on the whole struct can be read inside the member.
  if (bytes < sizeof(FormationRecord)) return "member shorter than a formation";
  // The preload's block is ours to write (the index position byte).
  auto* r = reinterpret_cast<FormationRecord*>(const_cast<uint8_t*>(data));
  if (!Terminated(r->name, FORMATION_NAMEBYTES) || !Terminated(r->fewerName, FORMATION_NAMEBYTES))
    return "record name not terminated";
  // This bound also keeps the loop below inside the ten codes; codes past the outfield count are
  // not checked.
  if (r->outfieldCount < 1 || r->outfieldCount > FORMATION_MAXOUTFIELD) return "outfield count outside 1 to 10";
  for (int k = 0; k < r->outfieldCount; ++k)
    if (r->codes[k] > FORMATION_MAXCODE) return "position code above 31";
  *record = r;
  return nullptr;
}

void ClearTable() {
  if (g_index.table)
    for (int i = 0; i < FORMATION_MAXENTRIES; ++i) g_index.table[i] = nullptr;
  g_index.image = nullptr;
  g_index.count = 0;
}

// Takes a coordinate already divided by 32 and saturates it, so a far point sticks at the edge of
// the byte range instead of wrapping to the other side.
int8_t Step(int units32) {
  if (units32 < -128) return -128;
  if (units32 > 127) return 127;
  return static_cast<int8_t>(units32);
}

// Byte negation: -128 stays -128, so rotating twice restores every row.
int8_t Negate(int8_t v) { return static_cast<int8_t>(-v); }

// The lattice cell and its 16.16 fraction along one axis.
void Cell(int64_t f, int64_t c, int* cell, int64_t* fraction) {
  // A point up to one cell before the first line also divides to 0, as the division truncates; its
  // negative remainder is then raised to 0. At or past the last line the result is cell 3 with a
  // full fraction, so node i + 1 never exceeds 4.
  int64_t i = c > 0 ? f / c : 0;
  if (i >= 4) {
    *cell = 3;
    *fraction = 65536;
  } else if (i < 0 || c <= 0) {
    *cell = 0;
    *fraction = 0;
  } else {
    *cell = static_cast<int>(i);
    // 64 bits: the remainder shifted by 16 passes 32 bits on a real pitch.
    const int64_t u = ((f - i * c) << 16) / c;
    *fraction = u < 0 ? 0 : u;
  }
}

int64_t Fixed(float v) {
  const float scaled = v * 65536.0f;
  // Written as a negated range test so that NaN also lands here, taking the negative limit, and
  // never reaches the integer cast.
  if (!(scaled > -9.0e18f && scaled < 9.0e18f)) return scaled > 0.0f ? INT64_MAX / 4 : INT64_MIN / 4;
  return static_cast<int64_t>(scaled);
}

}  // namespace

// ---- the index ---------------------------------------------------------------

void FORMATION_allocIndex() {
  if (g_index.table != nullptr) return;
  g_index.table = static_cast<const FormationRecord**>(
      MEM_alloc("AI::FormationIndex", sizeof(FormationRecord*) * FORMATION_MAXENTRIES, 0));
  // Every later test relies on null meaning "no record", so the new block is nulled before use.
  ClearTable();
}

void FORMATION_freeIndex() {
  if (g_index.table) MEM_free(g_index.table);
  g_index = FormationIndex{};
}

void FORMATION_loadIndex() {
  FORMATION_loadIndexFrom(static_cast<uint8_t*>(BE_getPreloadedBlock(PRELOAD_FORMDATA_BIG)),
                          BE_getPreloadedSize(PRELOAD_FORMDATA_BIG));
}

int FORMATION_loadIndexFrom(uint8_t* image, size_t size) {
  if (g_index.table == nullptr) FORMATION_allocIndex();
  // Emptied before any check, so each early return leaves an empty index rather than the previous
  // one.
  ClearTable();
  if (g_index.table == nullptr || image == nullptr) return 0;
  uint32_t bytes = 0;
  const uint8_t* index = BIGFILE_member(image, size, FORMATION_INDEXMEMBER, &bytes);
  if (index == nullptr || bytes < FORMATION_INDEXHEADER) {
    PRINT_alert("FORMATION_loadIndex - \"%s\" missing or short: no formations\n", FORMATION_INDEXMEMBER);
    return 0;
  }
  const int32_t n = ReadLe32(index + 4);
  // The sign is tested before the widening to 64 bits, where a negative count would become huge.
  // Two entries need 2 * 64 + 8 = 136 bytes.
  if (n < 0 || n > FORMATION_MAXENTRIES ||
      static_cast<uint64_t>(n) * FORMATION_ENTRYBYTES + FORMATION_INDEXHEADER > bytes) {
    PRINT_alert("FORMATION_loadIndex - entry count %d does not fit: no formations\n", n);
    return 0;
  }
  // Set before the loop because Entry reads the image from here.
  g_index.image = index;
  g_index.count = n;
  for (int i = 0; i < n; ++i) {
    FormationRecord* record = nullptr;
    if (const char* fault = CheckEntry(image, size, Entry(i), &record)) {
      PRINT_alert("FORMATION_loadIndex - entry %d skipped: %s\n", i, fault);
      continue;
    }
    // Records are used in place and carry their index position: two entries
    // sharing (or overlapping) one record would overwrite each other's.
    int shared = -1;
    // Compares half-open byte ranges with the earlier accepted records only. Records at offsets
    // 1000 and 2000 clash, since 2000 lies below 1000 + 1318.
    for (int j = 0; j < i && shared < 0; ++j) {
      const auto* other = reinterpret_cast<const uint8_t*>(g_index.table[j]);
      const auto* mine = reinterpret_cast<const uint8_t*>(record);
      if (other != nullptr && mine < other + sizeof(FormationRecord) && other < mine + sizeof(FormationRecord))
        shared = j;
    }
    if (shared >= 0) {
      PRINT_alert("FORMATION_loadIndex - entry %d skipped: its record overlaps entry %d's\n", i, shared);
      continue;
    }
    // Written only after the overlap test, so a rejected entry cannot alter an accepted record.
    // The position fits a byte because n is at most 120.
    record->indexPosition = static_cast<uint8_t>(i);
    g_index.table[i] = record;
  }
  // Skipped entries keep their position and are counted, so index positions match the file's
  // order.
  return n;
}

int FORMATION_getIndexCount() { return g_index.count; }

const FormationRecord* FORMATION_getIndexEntry(int n) {
  if (g_index.table == nullptr || n < 0 || n >= g_index.count) return nullptr;
  return g_index.table[n];
}

const FormationRecord* FORMATION_findIndexEntry(const char* name, int kind, int variant, int outfield) {
  for (int i = 0; i < g_index.count; ++i) {
    const FormationRecord* r = g_index.table[i];
    const uint8_t* e = Entry(i);
    // Name, kind and variant come from the index entry, the outfield count from the record itself.
    if (r && EntryVariant(e) == variant && EntryKind(e) == kind && r->outfieldCount == outfield &&
        std::strcmp(EntryName(e), name) == 0)
      return r;
  }
  return nullptr;
}

const FormationRecord* FORMATION_findByName(const char* fullName) {
  if (fullName == nullptr) return nullptr;
  char name[64];
  // Works on a copy because the suffix is cut off in place before the search.
  std::snprintf(name, sizeof name, "%s", fullName);
  const size_t len = std::strlen(name);
  if (len == 0) return nullptr;
  int kind = 1, outfield = FORMATION_MAXOUTFIELD;
  const char last = name[len - 1];
  // Must come before the letter test, which would take the final N as kind 1 with ten outfield
  // players.
  if (std::strcmp(name, "4_2_0N") == 0) {
    name[len - 1] = 0;
    kind = FORMATION_KIND_SPECIAL;
    outfield = 6;
  } else if (last == 'A' || last == 'a' || last == 'N' || last == 'n' || last == 'D' || last == 'd') {
    name[len - 1] = 0;
    kind = (last == 'A' || last == 'a') ? 2 : (last == 'N' || last == 'n') ? 1 : 0;
  } else if (len >= 2 && (name[len - 2] == 'm' || name[len - 2] == 'M')) {
    // The digit was saved in `last` before the cut: "4_4_1m1" searches for "4_4_1" with 10 - 1 = 9
    // outfield players.
    outfield = FORMATION_MAXOUTFIELD - (last - '0');
    name[len - 2] = 0;
    kind = FORMATION_KIND_SPECIAL;
  }
  return FORMATION_findIndexEntry(name, kind, 0, outfield);
}

const FormationRecord* FORMATION_getPositionEntry(const FormationRecord* record, int players) {
  // With 9 players the loop runs for k = 9 and 10, two links. The count bounds the walk, so links
  // that form a ring still end.
  for (int k = players; record && k < FORMATION_SLOTS; ++k) {
    const FormationRecord* fewer = FORMATION_findByName(record->fewerName);
    if (fewer == nullptr) break;
    record = fewer;
  }
  return record;
}

// ---- team position tables ------------------------------------------------------

void FORMATION_setTeamFormation(int side, int index) {
  const FormationRecord* record = FORMATION_getIndexEntry(index);
  if (record == nullptr || side < 0 || side > 1) return;
  // Record rows face +z, so the flag is cleared with the copy; a team attacking -z needs a sync
  // afterwards.
  g_rotated[side] = 0;
  PositionRow& keeper = g_tables[side][0];
  const int v = static_cast<int>(FIELD_pitch.halfLength - 160.0f);
  // Rounds to the nearest 32 units: a half length of 2500 gives v = 2340, (2340 + 16) >> 5 = 73,
  // and z = -73, which is -2336 units.
  const int8_t z = Step(-((v + 16) >> 5));
  // Fills the leading pairs and both lattices alike, so the keeper's target does not depend on the
  // reference point.
  for (int b = 0; b < ROW_POSITION_BYTES; b += 2) {
    keeper.b[b] = 0;
    keeper.b[b + 1] = z;
  }
  std::memcpy(&g_tables[side][1], record->rows, sizeof record->rows);
}

void FORMATION_rotateRow(PositionRow* row) {
  // Results go into a copy, since each node's source is itself overwritten during the swap.
  PositionRow r = *row;
  for (int lattice : {ROW_ATTACK, ROW_DEFENCE})
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) {
        // For attack node (0, 1) the source is node (4, 3): 20 + 40 + 6 = 66, written to 20 + 0 +
        // 2 = 22. The centre node maps to itself and is only negated.
        const int from = lattice + 10 * (4 - i) + 2 * (4 - j);
        const int to = lattice + 10 * i + 2 * j;
        r.b[to] = Negate(row->b[from]);
        r.b[to + 1] = Negate(row->b[from + 1]);
      }
  for (int b = 0; b < 2 * ROW_LEADING_PAIRS; ++b) r.b[b] = Negate(row->b[b]);
  *row = r;
}

void FORMATION_syncSides(int attackDir0, int attackDir1) {
  const int dirs[2] = {attackDir0 != 0, attackDir1 != 0};
  for (int side = 0; side < 2; ++side) {
    // Makes repeated calls harmless: a table already facing the right way is not turned again.
    if (g_rotated[side] == dirs[side]) continue;
    for (PositionRow& row : g_tables[side]) FORMATION_rotateRow(&row);
    g_rotated[side] = static_cast<uint8_t>(dirs[side]);
  }
}

const PositionRow& FORMATION_getTeamRow(int side, int slot) {
  // A slot out of range reads the goalkeeper's row, and only the lowest bit of side counts.
  return g_tables[side & 1][slot >= 0 && slot < FORMATION_SLOTS ? slot : 0];
}

bool FORMATION_isRotated(int side) { return g_rotated[side & 1] != 0; }

void FORMATION_interpolateRow(const PositionRow& row, int lattice, float w, float l, const MathVec3& ref,
                              float* x, float* z) {
  // Shifts the origin to the pitch corner, so both coordinates run from 0 up to the width or
  // length.
  const int64_t fx = Fixed(w * 0.5f + ref.x), fz = Fixed(l * 0.5f + ref.z);
  // Five nodes span four cells, hence a quarter of each dimension. With w = 3200 and ref.x = 400,
  // the point is 2000 from the side; cells are 800 wide, so j = 2 and the fraction is 400 / 800 =
  // 0.5.
  const int64_t cx = Fixed(w) >> 2, cz = Fixed(l) >> 2;
  int i = 0, j = 0;
  int64_t u = 0, v = 0;
  Cell(fz, cz, &i, &u);
  Cell(fx, cx, &j, &v);
  const int base = lattice ? ROW_DEFENCE : ROW_ATTACK;
  auto node = [&](int ni, int nj, int c) { return static_cast<float>(row.b[base + 10 * ni + 2 * nj + c] * 32); };
  const float a = static_cast<float>(u) / 65536.0f, b = static_cast<float>(v) / 65536.0f;
  float out[2];
  for (int c = 0; c < 2; ++c) {
    // Weights the cell's four corners, a along z and b along x; the weights add up to 1.
    const float value = node(i, j, c) * (1.0f - a) * (1.0f - b) + node(i + 1, j, c) * a * (1.0f - b) +
                        node(i + 1, j + 1, c) * a * b + node(i, j + 1, c) * (1.0f - a) * b;
    // Drops the fraction toward zero, so 95.5 gives 95 and -95.5 gives -95, the same for both
    // directions of play.
    out[c] = static_cast<float>(static_cast<int>(value));
  }
  *x = out[0];
  *z = out[1];
}

void FORMATION_lookupSlotTarget(int side, int slot, int lattice, const MathVec3& ref, float* x, float* z) {
  FORMATION_interpolateRow(FORMATION_getTeamRow(side, slot), lattice, FIELD_pitch.width, FIELD_pitch.length, ref,
                           x, z);
}

void FORMATION_lookupTeamTargets(int lattice, int side, const MathVec3& ref, MathVec3* targets, int count) {
  // Stops at the table's 11 rows even when count is larger; targets needs room for the smaller of
  // the two.
  for (int row = 0; row < count && row < FORMATION_SLOTS; ++row)
    FORMATION_lookupSlotTarget(side, row, lattice, ref, &targets[row].x, &targets[row].z);
}

// The offset is that of the pair's x byte, one of the ROW_ constants for example, and is not
// checked against the row's size.
void FORMATION_rowPair(const PositionRow& row, int offset, float* x, float* z) {
  *x = static_cast<float>(row.b[offset] * 32);
  *z = static_cast<float>(row.b[offset + 1] * 32);
}
