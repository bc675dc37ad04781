/*
 * Turns a routine's text into one set play per location and serialises the plays into an index and
 * an archive. ParseRoutine collects records with their anchors unresolved. For each location,
 * Instantiate builds the wall, drops spare records, places the rest on the pitch and has CheckPlay
 * accept or refuse the result. WriteLibrary then sorts the plays, writes the index and packs each
 * WritePlay image as an archive member. The steps share no state beyond the structs passed along,
 * and the first problem ends a step with false and a message in error.
 */
#include "tools/setplaypack/setplay_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "match/rules/setplaylib.h"
#include "match/rules/setplayzone.h"
#include "platform/lzpack.h"
#include "tools/kvbig/bigwriter.h"

namespace setplaypack {
namespace {

constexpr float kYard = 48.0f;
constexpr float kWallDistance = 480.0f;  // ten yards
constexpr float kWallSpacing = 40.0f;
constexpr int kRolesPerSide = 10;
constexpr int kTakerRole = 2;
constexpr int kWallRole = 1;

struct WallSize {
  float below;  // spot-to-goal distance
  int members;
};
// Sorted by distance, because AddWall takes the first row whose limit exceeds the distance. The
// limits are 24, 30 and 36 yards and the test is strict: 1151 units gives 5 members, exactly 1152
// gives 4. The 1e9 row catches the rest.
constexpr WallSize kWallSizes[] = {{1152.0f, 5}, {1440.0f, 4}, {1728.0f, 3}, {1e9f, 2}};

std::string At(const std::string& where, int line) { return where + ":" + std::to_string(line) + ": "; }

// The key must match exactly up to the '='. "anim=" matches with an empty value, so callers have
// to refuse emptiness themselves, as ToInt and ToFloat do.
bool Field(const std::string& word, const char* key, std::string* value) {
  const size_t n = std::strlen(key);
  if (word.size() <= n || word.compare(0, n, key) != 0 || word[n] != '=') return false;
  *value = word.substr(n + 1);
  return true;
}

bool ToInt(const std::string& s, int* out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  // On an empty string strtol stops at the terminator, which looks like success, hence the
  // separate test. With base 10, "0x10" stops at the x and is refused.
  if (s.empty() || *end) return false;
  *out = static_cast<int>(v);
  return true;
}
bool ToFloat(const std::string& s, float* out) {
  std::istringstream in(s);
  // The classic locale fixes '.' as the decimal point. The eof test below demands that the whole
  // string is used, so "1.5x" fails.
  in.imbue(std::locale::classic());
  in >> *out;
  return !in.fail() && in.eof();
}

// Expands "1,3,5-7" to 1, 3, 5, 6, 7. An empty part, a negative number (its dash is taken for a
// range) or a reversed range fails. Duplicates stay in and later make WriteLibrary refuse two
// plays of one name; Instantiate checks the zone range.
bool ParseLocations(const std::string& s, std::vector<int>* out) {
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) {
    const size_t dash = part.find('-');
    int a, b;
    if (dash == std::string::npos) {
      if (!ToInt(part, &a)) return false;
      b = a;
    } else if (!ToInt(part.substr(0, dash), &a) || !ToInt(part.substr(dash + 1), &b) || b < a) {
      return false;
    }
    for (int v = a; v <= b; ++v) out->push_back(v);
  }
  return !out->empty();
}

bool ParseAt(const std::string& s, SourceRecord* r) {
  const size_t colon = s.find(':'), comma = s.find(',');
  if (colon == std::string::npos || comma == std::string::npos || comma < colon) return false;
  r->anchor = s.substr(0, colon);
  return (r->anchor == "goal" || r->anchor == "spot") && ToFloat(s.substr(colon + 1, comma - colon - 1), &r->dx) &&
         ToFloat(s.substr(comma + 1), &r->dz);
}

// Appends four bytes, lowest first, whatever the host's byte order: 258 becomes 02 01 00 00. The
// cast to unsigned makes this a plain bit shift for negative values too.
void Put(Bytes* out, int32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
void PutFloat(Bytes* out, float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  Put(out, bits);
}

// The zone centre (canonical quarter) of a free-kick location.
void ZoneCentre(const Pitch& pitch, int location, float* x, float* z) {
  // location indexes this array, so it must already be below SETPLAY_ZONES and not negative;
  // Instantiate checks that before calling.
  SetPlayZone zones[SETPLAY_ZONES];
  SETPLAY_buildZones(pitch.halfWidth, pitch.halfLength, zones);
  *x = zones[location].outerX - zones[location].width * 0.5f;
  *z = zones[location].outerZ - zones[location].depth * 0.5f;
}

// Lines the wall up square to the path from the spot to the goal centre (0, goalZ). For spot (0,
// 1800) and goalZ 2760, d is 960, so 5 members stand at z 2280 with x running from 80 down to -80
// in steps of 40.
void AddWall(const Routine& routine, float spotX, float spotZ, float goalZ, std::vector<Record>* records) {
  const float dx = -spotX, dz = goalZ - spotZ;
  const float d = std::sqrt(dx * dx + dz * dz);
  int members = 2;
  for (const WallSize& w : kWallSizes)
    if (d < w.below) {
      members = w.members;
      break;
    }
  // Unit vector toward the goal; a spot right on the goal centre falls back to +z instead of
  // dividing by zero.
  const float ux = d > 0.0f ? dx / d : 0.0f, uz = d > 0.0f ? dz / d : 1.0f;
  for (int i = 0; i < members; ++i) {
    const float across = (static_cast<float>(i) - 0.5f * static_cast<float>(members - 1)) * kWallSpacing;
    Record r;
    r.roleType = kWallRole;
    r.heading = routine.wallHeading;
    r.x = spotX + ux * kWallDistance - uz * across;
    r.z = spotZ + uz * kWallDistance + ux * across;
    r.entries.push_back(Entry{1, 0, i, routine.wallAnim});
    records->push_back(r);
  }
}

bool CheckPlay(const Play& play, const Pitch& pitch, const BankCheck& bank, const std::string& where,
               std::string* error) {
  const std::string at = where + " (location " + std::to_string(play.location) + "): ";
  std::vector<int> counts;
  int usable[2] = {0, 0};
  bool taker = false;
  for (const Record& r : play.records) {
    counts.push_back(static_cast<int>(r.entries.size()));
    // A position exactly on the line passes, as the corner spot (halfWidth, halfLength) must.
    if (std::fabs(r.x) > pitch.halfWidth || std::fabs(r.z) > pitch.halfLength)
      return *error = at + "a role off the pitch", false;
    if (r.roleType == kTakerRole && !r.entries.empty() && r.entries[0].side == 0) taker = true;
    for (const Entry& e : r.entries) {
      const int state = bank(e.anim);
      if (state == 0) return *error = at + "unknown animation " + e.anim, false;
      if (e.side < 0 || e.side > 1) return *error = at + "side " + std::to_string(e.side), false;
      // Known but unusable animations (state 1) are accepted, yet do not count toward the ten.
      if (state == 2) ++usable[e.side];
    }
  }
  if (!taker) return *error = at + "no taker record", false;
  for (int side = 0; side < 2; ++side)
    if (usable[side] != kRolesPerSide)
      return *error = at + "side " + std::to_string(side) + " has " + std::to_string(usable[side]) +
                      " usable entries, not 10",
             false;
  const int bytes = SETPLAY_playBytes(static_cast<int>(counts.size()), counts.data());
  if (bytes < 0 || bytes > SETPLAY_BLOCKBYTES)
    return *error = at + std::to_string(bytes) + " bytes passes the play block", false;
  return true;
}

}  // namespace

// An entry attaches to the latest record line, so their order matters; the play line may stand
// anywhere but must occur exactly once. Anchors stay unresolved because positions depend on the
// pitch and the location.
bool ParseRoutine(const std::string& text, const std::string& where, Routine* routine, std::string* error) {
  *routine = Routine{};
  routine->where = where;
  std::istringstream lines(text);
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    const std::string here = At(where, n);
    std::string v;
    if (w[0] == "play") {
      // The type starts at -1, so 0 or more means a play line was already read.
      if (routine->type >= 0) return *error = here + "a second play line", false;
      if (w.size() < 3) return *error = here + "play TYPE variant=V [locations=...]", false;
      routine->type = w[1] == "corner" ? 0 : w[1] == "dfk" ? 1 : w[1] == "ifk" ? 2 : -1;
      if (routine->type < 0) return *error = here + "unknown play type " + w[1], false;
      for (size_t i = 2; i < w.size(); ++i) {
        // A known key with a bad value fails its test and falls through to the error below, so one
        // message serves unknown keys and bad values alike. The other line kinds work the same
        // way.
        if (Field(w[i], "variant", &v) && ToInt(v, &routine->variant) && routine->variant >= 0 &&
            routine->variant <= 0xFFFF)
          continue;
        if (Field(w[i], "locations", &v) && ParseLocations(v, &routine->locations)) continue;
        return *error = here + "bad field " + w[i], false;
      }
      if (routine->type == 0 && routine->locations.empty()) routine->locations.push_back(0);
      if (routine->locations.empty()) return *error = here + "a free kick names its locations", false;
    } else if (w[0] == "record") {
      SourceRecord r;
      r.line = n;
      bool hasAt = false;
      for (size_t i = 1; i < w.size(); ++i) {
        if (Field(w[i], "type", &v) && ToInt(v, &r.record.roleType)) continue;
        if (Field(w[i], "mirror", &v) && ToInt(v, &r.record.mirror)) continue;
        if (Field(w[i], "heading", &v) && ToFloat(v, &r.record.heading)) continue;
        if (Field(w[i], "at", &v) && ParseAt(v, &r)) {
          hasAt = true;
          continue;
        }
        if (Field(w[i], "spare", &v) && (v == "0" || v == "1")) {
          r.spare = v == "1";
          continue;
        }
        return *error = here + "bad field " + w[i], false;
      }
      if (!hasAt) return *error = here + "a record needs at=ANCHOR:DX,DZ", false;
      routine->records.push_back(r);
    } else if (w[0] == "entry") {
      if (routine->records.empty()) return *error = here + "an entry before any record", false;
      Entry e;
      for (size_t i = 1; i < w.size(); ++i) {
        if (Field(w[i], "side", &v) && ToInt(v, &e.side)) continue;
        if (Field(w[i], "kind", &v) && ToInt(v, &e.kind)) continue;
        if (Field(w[i], "order", &v) && ToInt(v, &e.order)) continue;
        // Strictly shorter than SETPLAY_NAMEBYTES, which leaves room for the ending zero in
        // WritePlay's name field.
        if (Field(w[i], "anim", &v) && !v.empty() && v.size() < SETPLAY_NAMEBYTES) {
          e.anim = v;
          continue;
        }
        return *error = here + "bad field " + w[i], false;
      }
      if (e.anim.empty()) return *error = here + "an entry needs anim=NAME", false;
      routine->records.back().record.entries.push_back(e);
    } else if (w[0] == "wall") {
      routine->wall = true;
      for (size_t i = 1; i < w.size(); ++i) {
        if (Field(w[i], "anim", &v) && !v.empty() && v.size() < SETPLAY_NAMEBYTES) {
          routine->wallAnim = v;
          continue;
        }
        if (Field(w[i], "heading", &v) && ToFloat(v, &routine->wallHeading)) continue;
        return *error = here + "bad field " + w[i], false;
      }
      if (routine->wallAnim.empty()) return *error = here + "a wall needs anim=NAME", false;
    } else {
      return *error = here + "unknown line " + w[0], false;
    }
  }
  if (routine->type < 0) return *error = where + ": no play line", false;
  return true;
}

bool Instantiate(const Routine& routine, const Pitch& pitch, const BankCheck& bank, std::vector<Play>* plays,
                 std::string* error) {
  for (int location : routine.locations) {
    if (location < 0 || location >= SETPLAY_ZONES || (routine.type == 0 && location != 0))
      return *error = routine.where + ": bad location " + std::to_string(location), false;
    Play play;
    play.type = routine.type;
    play.variant = routine.variant;
    play.location = location;
    if (routine.type == 0) {
      play.referenceX = pitch.halfWidth;
      play.referenceZ = pitch.halfLength;
    } else {
      ZoneCentre(pitch, location, &play.referenceX, &play.referenceZ);
    }
    // A fresh copy for each location: the wall's size changes with the distance to goal, so the
    // number of spares to drop can differ too.
    std::vector<SourceRecord> source = routine.records;
    // Spares go, last first, while their side has more than its ten roles.
    int wallMembers = 0;
    std::vector<Record> wall;
    if (routine.wall) AddWall(routine, play.referenceX, play.referenceZ, pitch.halfLength, &wall);
    wallMembers = static_cast<int>(wall.size());
    for (int side = 0; side < 2; ++side) {
      // Wall members fill side 1 places, which is why the wall is built before the trimming.
      int count = side == 1 ? wallMembers : 0;
      for (const SourceRecord& r : source)
        for (const Entry& e : r.record.entries) count += e.side == side && bank(e.anim) == 2;
      // Walks backward, so erasing at i shifts only records already visited. With 5 fixed
      // defenders, 3 spares of one usable entry each and a wall of 5, the count is 13 and all
      // three spares go; with a wall of 2 it is 10 and they stay.
      for (size_t i = source.size(); i-- > 0 && count > kRolesPerSide;) {
        if (!source[i].spare) continue;
        int here = 0;
        for (const Entry& e : source[i].record.entries) here += e.side == side && bank(e.anim) == 2;
        if (here == 0) continue;
        count -= here;
        // The whole record goes, with its entries for both sides. If that leaves a side short of
        // ten, CheckPlay refuses the play.
        source.erase(source.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    for (const SourceRecord& s : source) {
      Record r = s.record;
      // The goal anchor is (0, halfLength); otherwise the reference spot is used. On the default
      // pitch a corner record with at=spot:-10,0 lands at x = 1776 - 480 = 1296.
      const float ax = s.anchor == "goal" ? 0.0f : play.referenceX;
      const float az = s.anchor == "goal" ? pitch.halfLength : play.referenceZ;
      r.x = ax + s.dx * kYard;
      r.z = az + s.dz * kYard;
      play.records.push_back(r);
    }
    play.records.insert(play.records.end(), wall.begin(), wall.end());
    if (!CheckPlay(play, pitch, bank, routine.where, error)) return false;
    plays->push_back(play);
  }
  return true;
}

// Writes 24 bytes of header fields and 32 zero bytes, then 24 bytes per record, each followed by
// its entries of 12 + SETPLAY_NAMEBYTES bytes. The counts precede what they count, so field order
// and sizes must stay in step with the reader.
Bytes WritePlay(const Play& play) {
  Bytes out;
  Put(&out, play.type);
  Put(&out, play.variant);
  Put(&out, play.location);
  PutFloat(&out, play.referenceX);
  PutFloat(&out, play.referenceZ);
  Put(&out, static_cast<int32_t>(play.records.size()));
  out.resize(out.size() + 32, 0);
  for (const Record& r : play.records) {
    Put(&out, r.roleType);
    Put(&out, r.mirror);
    PutFloat(&out, r.heading);
    PutFloat(&out, r.x);
    PutFloat(&out, r.z);
    Put(&out, static_cast<int32_t>(r.entries.size()));
    for (const Entry& e : r.entries) {
      Put(&out, e.side);
      Put(&out, e.kind);
      Put(&out, e.order);
      char name[SETPLAY_NAMEBYTES] = {};
      std::memcpy(name, e.anim.data(), std::min(e.anim.size(), sizeof name - 1));
      out.insert(out.end(), name, name + sizeof name);
    }
  }
  return out;
}

bool WriteLibrary(std::vector<Play> plays, bool packArchive, Bytes* index, Bytes* archive, std::string* error) {
  // Comparing only the type keeps plays of one type in the order given. plays is a by-value copy,
  // so the caller's list is not reordered.
  std::stable_sort(plays.begin(), plays.end(), [](const Play& a, const Play& b) { return a.type < b.type; });
  index->clear();
  // The index is a count followed by 12 bytes per play in sorted order, so 20 plays take 244
  // bytes.
  Put(index, static_cast<int32_t>(plays.size()));
  std::vector<kvbig::Member> members;
  for (const Play& p : plays) {
    Put(index, p.type);
    Put(index, p.variant);
    Put(index, p.location);
    const SetPlayIndexEntry entry{p.type, p.variant, p.location};
    char name[48];
    if (!SETPLAY_formatMemberName(entry, name, sizeof name)) return *error = "bad play type", false;
    // The name is built from type, variant and location alone, so two routines that file the same
    // three values collide here.
    for (const kvbig::Member& m : members)
      if (m.name == name) return *error = std::string("two plays named ") + name, false;
    const Bytes file = WritePlay(p);
    kvbig::Member m;
    m.name = name;
    // The game reads only packed members, so every play is packed even
    // where packing does not save a byte.
    m.data = LZ_pack(file.data(), file.size());
    m.packed = true;
    members.push_back(std::move(m));
  }
  kvbig::Options options;
  if (!kvbig::WriteArchive(members, options, archive, error)) return false;
  // Runs over the finished archive, so the members inside are then packed twice.
  if (packArchive) *archive = LZ_pack(archive->data(), archive->size());
  return true;
}

}  // namespace setplaypack
