/*
 * Compiles text tables of animation sequences into a binary bank image and turns such an image
 * back into text. CompileFolder reads a folder's tables in name order, Parse appends their
 * sequences to one list, and Write checks the list, fixes the file order, turns names into file
 * indices and passes the result to image::Write. Names are resolved only in Write, so a line may
 * refer to a sequence that comes later or in another table. Dump loads an image and prints it in
 * the same line format. A failure returns false with a message in error.
 */
#include "tools/animbank/animbank_writer.h"

#include <dirent.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <tuple>

#include "anim/animbank.h"
#include "anim/matchbank.h"
#include "platform/byteorder.h"
#include "tools/animbank/bank_image.h"

namespace animbank {

namespace {

// Base 0 lets a table write 255 or 0xFF, but a leading zero means octal, so 010 is 8. The whole
// text must be used up: 12x fails. Ranges are left to the callers.
bool Number(const std::string& text, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtol(text.c_str(), &end, 0);
  return *end == 0;
}

// Reads the decimal sign of the current locale, which is why Parse sets LC_NUMERIC first. Since
// strtof also accepts inf and nan, finiteness is a separate matter for Write.
bool Fraction(const std::string& text, float* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtof(text.c_str(), &end);
  return *end == 0;
}

// Takes a long so that a value is tested before it is narrowed; 65536 fails here instead of
// becoming 0 in the file.
bool Fits16(long v) { return v >= 0 && v <= 0xFFFF; }
bool Fits8(long v) { return v >= 0 && v <= 0xFF; }

// One "key=value" field of a line: an integer, a flag word, a fraction or a
// name.
struct Field {
  // One of the four pointers is set and tells ReadFields how to read the value. It tries name,
  // fraction and word in that order and takes integer as the remaining case, so a field with no
  // pointer set must not be listed.
  const char* key;
  int* integer;
  uint32_t* word;
  float* fraction;
  std::string* name = nullptr;
};

// Reads the rest of a line's fields; false with "where: what" in error.
bool ReadFields(std::istringstream& words, std::initializer_list<Field> fields, const std::string& where,
                std::string* error) {
  std::string kv;
  while (words >> kv) {
    // Without an equals sign the whole word is the key and the value is empty, which then fails as
    // a bad value. Only the first equals sign splits, so a later one belongs to the value.
    const size_t eq = kv.find('=');
    const std::string key = kv.substr(0, eq), value = eq == std::string::npos ? "" : kv.substr(eq + 1);
    const Field* field = nullptr;
    for (const Field& f : fields)
      if (key == f.key) field = &f;
    // The comma expression stores the message and then returns false; errors are returned in this
    // form throughout.
    if (!field) return *error = where + "unknown field " + key, false;
    long n = 0;
    bool ok = true;
    if (field->name) {
      ok = !value.empty();
      *field->name = value;
    } else if (field->fraction) {
      ok = Fraction(value, field->fraction);
    } else if (field->word) {
      // The range covers signed and unsigned 32-bit spellings, so -1 and 0xFFFFFFFF give the same
      // flag word.
      ok = Number(value, &n) && n >= INT32_MIN && n <= UINT32_MAX;
      *field->word = static_cast<uint32_t>(n);
    } else {
      ok = Number(value, &n) && n >= INT32_MIN && n <= INT32_MAX;
      *field->integer = static_cast<int>(n);
    }
    // The target may already hold the bad value at this point, so a caller must drop the object it
    // was filling when this returns false.
    if (!ok) return *error = where + "bad value for " + key, false;
  }
  return true;
}

// Nine significant digits are enough to identify a float exactly, so a number printed by Dump is
// read back as the same value.
std::string Real(float f) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
  return text;
}

}  // namespace

// Appends to entries and does not clear it, so several tables can be gathered in one list. On an
// error the sequences read so far stay in the list. Only the form of the lines is checked here;
// ranges and names wait for Write.
bool Parse(const std::string& text, const std::string& source, std::vector<Entry>* entries, std::string* error) {
  // Process-wide setting: strtof must take a point as the decimal sign whatever locale the program
  // started with.
  std::setlocale(LC_NUMERIC, "C");
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // The sequence that the following lines add to. It starts as null for each table, so a table
  // cannot continue the last sequence of the one before.
  Entry* current = nullptr;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = source + ":" + std::to_string(number) + ": ";
    // A hash sign starts a comment anywhere in the line, so a name cannot contain one.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string head;
    if (!(words >> head)) continue;
    if (head == "seq") {
      Entry e;
      if (!(words >> e.name)) return *error = where + "seq without a name", false;
      // Kept with the entry so that Write can still name the table and line when it finds a fault
      // long after parsing.
      e.where = where;
      if (!ReadFields(words,
                      {{"node", &e.node, nullptr, nullptr},
                       {"category", &e.category, nullptr, nullptr},
                       {"kind", &e.kind, nullptr, nullptr},
                       {"group", &e.group, nullptr, nullptr},
                       {"flags", nullptr, &e.flags, nullptr},
                       {"duration", &e.duration, nullptr, nullptr},
                       {"speed", nullptr, nullptr, &e.speed},
                       {"turn", nullptr, nullptr, &e.turn},
                       {"blend", nullptr, nullptr, &e.blend},
                       {"direction", nullptr, nullptr, &e.direction},
                       {"phase", nullptr, nullptr, &e.phase},
                       {"next", nullptr, nullptr, nullptr, &e.next},
                       {"exit", nullptr, nullptr, nullptr, &e.exit},
                       {"exitspeed", nullptr, nullptr, &e.exitSpeed},
                       {"exitphase", nullptr, nullptr, &e.exitPhase},
                       {"exitturn", nullptr, nullptr, &e.exitTurn},
                       {"startturn", nullptr, nullptr, &e.startTurn},
                       {"set", nullptr, nullptr, nullptr, &e.set}},
                      where, error))
        return false;
      entries->push_back(e);
      // Taken anew after each push_back, because growing the vector may move its elements and
      // leave an older pointer dangling.
      current = &entries->back();
    } else if (head == "entry") {
      // The kind of set decides which fields an entry line may have, so set= must already stand on
      // the seq line above.
      if (!current || (current->set != "speed" && current->set != "direction"))
        return *error = where + "entry outside a speed or direction set", false;
      SetEntry se;
      if (!(words >> se.name)) return *error = where + "entry without a name", false;
      const bool speed = current->set == "speed";
      if (!(speed ? ReadFields(words, {{"offset", nullptr, nullptr, &se.offset}, {"speed", nullptr, nullptr, &se.speed}},
                               where, error)
                  : ReadFields(words,
                               {{"cap", nullptr, nullptr, &se.cap},
                                {"x0", nullptr, nullptr, &se.x[0]},
                                {"y0", nullptr, nullptr, &se.y[0]},
                                {"x1", nullptr, nullptr, &se.x[1]},
                                {"y1", nullptr, nullptr, &se.y[1]},
                                {"x2", nullptr, nullptr, &se.x[2]},
                                {"y2", nullptr, nullptr, &se.y[2]}},
                               where, error)))
        return false;
      current->setEntries.push_back(se);
    } else if (head == "members" || head == "alternatives" || head == "links") {
      if (!current) return *error = where + head + " before any seq", false;
      std::vector<std::string>& list =
          head == "members" ? current->members : head == "alternatives" ? current->alternatives : current->links;
      for (std::string name; words >> name;) {
        list.push_back(name);
        // Each name on a links line gets a default timing, which keeps linkTimings the same length
        // as links. Links and link lines can therefore be mixed, and the timing at a place still
        // belongs to the link at that place.
        if (head == "links") current->linkTimings.emplace_back();
      }
    } else if (head == "link") {
      if (!current) return *error = where + head + " before any seq", false;
      std::string name;
      if (!(words >> name)) return *error = where + "link without a name", false;
      LinkTiming t;
      if (!ReadFields(words,
                      {{"tick", &t.tick, nullptr, nullptr},
                       {"blend", &t.blend, nullptr, nullptr},
                       {"turn", nullptr, nullptr, &t.turn}},
                      where, error))
        return false;
      // Name and timing are added only after all fields were read, so both lists grow together.
      current->links.push_back(name);
      current->linkTimings.push_back(t);
    } else if (head == "branch") {
      if (!current) return *error = where + head + " before any seq", false;
      Branch b;
      std::string frame;
      long f = 0;
      // Frame and name are read by position, before the key=value fields. A missing name and a
      // frame that is no whole number give the same message.
      if (!(words >> frame >> b.name) || !Number(frame, &f)) return *error = where + "branch needs FRAME and NAME", false;
      b.frame = static_cast<int>(f);
      if (!ReadFields(words, {{"blend", &b.blend, nullptr, nullptr}, {"turn", nullptr, nullptr, &b.turn}}, where, error))
        return false;
      current->branches.push_back(b);
    } else if (head == "event") {
      if (!current) return *error = where + "event before any seq", false;
      Event ev;
      long type = 0, time = 0;
      std::string a, b;
      if (!(words >> a >> b) || !Number(a, &type) || !Number(b, &time))
        return *error = where + "event needs TYPE and TIME", false;
      ev.type = static_cast<int>(type);
      ev.time = static_cast<int>(time);
      if (!ReadFields(words,
                      {{"offset", &ev.offset, nullptr, nullptr},
                       {"distance", &ev.distance, nullptr, nullptr},
                       {"height", &ev.height, nullptr, nullptr},
                       {"end", &ev.end, nullptr, nullptr},
                       {"bone", &ev.bone, nullptr, nullptr},
                       {"value", &ev.value, nullptr, nullptr},
                       {"angle", nullptr, nullptr, &ev.angle},
                       {"below", nullptr, nullptr, &ev.below},
                       {"above", nullptr, nullptr, &ev.above}},
                      where, error))
        return false;
      current->events.push_back(ev);
    } else {
      return *error = where + "unknown line " + head, false;
    }
  }
  return true;
}

namespace {

// Stores one event field in one of two places: in the event's own body when its format has a slot
// for it, else in the event's record of the auxiliary block. The value travels as a float and is
// converted to the width of its destination here.
void PutField(image::Bytes& aux, std::vector<uint8_t>& body, const Animation::SequenceEventSlot* slot, size_t auxAt,
              float value, int encoding) {
  if (slot) {
    // Slot positions count from the start of the event in the file, whose first four bytes, type
    // and frame, are not part of body. A slot at 12 is therefore byte 8 of body.
    uint8_t* at = body.data() + slot->fileAt - 4;
    switch (slot->encoding) {
      case Animation::SEQENC_U16:
      case Animation::SEQENC_S16:
        // The step through int32_t is needed for negative offsets: -3 becomes 0xFFFD, while
        // converting a negative float straight to an unsigned type is undefined.
        BYTES_putle16(at, static_cast<uint16_t>(static_cast<int32_t>(value)));
        break;
      case Animation::SEQENC_U32:
        BYTES_putle32(at, static_cast<uint32_t>(value));
        break;
      default:
        BYTES_putlefloat(at, value);
        break;
    }
    return;
  }
  // Write sizes the auxiliary block before any event is stored, so this position already exists
  // and the pointer stays valid.
  uint8_t* at = aux.out.data() + auxAt;
  if (encoding == Animation::SEQENC_F32)
    BYTES_putlefloat(at, value);
  else
    BYTES_putle16(at, static_cast<uint16_t>(static_cast<int32_t>(value)));
}

}  // namespace

namespace {

// The whole number of a sequence's first event of the type (39 its speed,
// 40 its direction in degrees), as the bank's loader reads it.
bool EventValue(const Entry& e, int type, float* out) {
  for (const Event& ev : e.events)
    if (ev.type == type) return *out = static_cast<float>(ev.value), true;
  return false;
}

// A speed set's entries with their speeds, in the loader's order (a stable
// sort by speed); false when a sequence's speed is not known here.
bool SortedSpeedEntries(const std::vector<Entry>& entries, std::map<std::string, size_t>& index, const Entry& set,
                        std::vector<std::pair<float, const SetEntry*>>* out, std::string* error) {
  // The speed comes from event 39 of the named sequence, and the entry's own speed= serves only
  // when that event is missing. Names are looked up with index[], which would insert an unknown
  // name as number 0, so Write must have checked them before.
  for (const SetEntry& se : set.setEntries) {
    float speed = 0.0f;
    if (!EventValue(entries[index[se.name]], 39, &speed)) speed = se.speed;
    // Written as a negated comparison so that a speed that is not a number fails as well as a
    // negative one.
    if (!(speed >= 0.0f))
      return *error = "sequence " + set.name + ": entry " + se.name + " needs its speed (event 39 or speed=)", false;
    // Points into the set's own list, so the entries must not change while the sorted list is in
    // use.
    out->emplace_back(speed, &se);
  }
  // Entries of equal speed keep their order in the text, which makes the result repeatable.
  std::stable_sort(out->begin(), out->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return true;
}

// The entries of a speed or direction set as the file holds them, in the
// order the loader sorts them into (indices are the sources' here).
bool LayOutSetEntries(const std::vector<Entry>& entries, std::map<std::string, size_t>& index, const Entry& set,
                      std::vector<image::SetEntry>* out, std::string* error) {
  // The speed found for sorting is not what is stored: b takes the speed= of the entry line as
  // written, even where event 39 gave the order.
  if (set.set == "speed") {
    std::vector<std::pair<float, const SetEntry*>> sorted;
    if (!SortedSpeedEntries(entries, index, set, &sorted, error)) return false;
    for (const auto& [speed, se] : sorted) {
      image::SetEntry l;
      l.index = static_cast<uint16_t>(index[se->name]);
      l.a = se->offset;
      l.b = se->speed;
      out->push_back(l);
    }
    return true;
  }
  std::vector<std::pair<float, image::SetEntry>> byTurn;
  for (const SetEntry& se : set.setEntries) {
    // Each entry of a direction set names a speed set. Its direction is that of its slowest
    // sequence, the front of the sorted list; the list cannot be empty because Write refuses speed
    // sets without entries.
    const Entry& speedSet = entries[index[se.name]];
    std::vector<std::pair<float, const SetEntry*>> sorted;
    if (!SortedSpeedEntries(entries, index, speedSet, &sorted, error)) return false;
    float degrees = 0.0f;
    if (!EventValue(entries[index[sorted.front().second->name]], 40, &degrees))
      return *error = "sequence " + set.name + ": speed set " + se.name +
                      " needs its direction (event 40 of its slowest sequence)",
             false;
    // Turns degrees into a fraction of a full turn in the opposite sense and moves negative
    // results up by one turn: 90 degrees give -0.25 and then 0.75, while -90 give 0.25.
    float turn = -(degrees * 0.0027777778f);
    if (turn < 0.0f) turn += 1.0f;
    image::SetEntry l;
    l.index = static_cast<uint16_t>(index[se.name]);
    l.cap = se.cap;
    // A negative speed point stands for its default: the file holds the
    // default, as the loader would make it.
    constexpr float kDefaults[3] = {0.0f, 5.0f, 9.0f};
    // Only the x points have defaults, chosen by place: points of -1, 4 and -1 are stored as 0, 4
    // and 9. The y values are copied unchanged.
    for (int k = 0; k < 3; ++k) {
      l.x[k] = se.x[k] < 0.0f ? kDefaults[k] : se.x[k];
      l.y[k] = se.y[k];
    }
    byTurn.emplace_back(turn, l);
  }
  std::stable_sort(byTurn.begin(), byTurn.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The turn served only for sorting and is dropped here; the file gets just the entries in their
  // order.
  for (const auto& [turn, l] : byTurn) out->push_back(l);
  return true;
}

}  // namespace

// Marks the speed and direction sets and the sequences that speed sets name. Entries of a
// direction set need no marking through it, as they are speed sets and mark themselves. Unknown
// names are passed over, so this can run on a list that Write has not checked.
std::vector<bool> LocomotionEntries(const std::vector<Entry>& entries) {
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].name, i);
  std::vector<bool> out(entries.size(), false);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.set != "speed" && e.set != "direction") continue;
    out[i] = true;
    if (e.set == "speed")
      for (const SetEntry& se : e.setEntries) {
        const auto at = index.find(se.name);
        if (at != index.end()) out[at->second] = true;
      }
  }
  return out;
}

// Names of up to 31 characters are used as they are. A longer one keeps its first 22 characters
// and gets a tilde and eight hex digits, again 31 in all. The digits are the 32-bit FNV-1a hash of
// the whole name, so long names with the same beginning still get different clip names in all but
// rare cases.
std::string ClipName(const std::string& sequence) {
  if (sequence.size() <= 31) return sequence;
  uint32_t hash = 2166136261u;
  // The loop variable is unsigned so that bytes above 127 enter the hash as 128 to 255 and not as
  // negative numbers.
  for (unsigned char ch : sequence) hash = (hash ^ ch) * 16777619u;
  char tail[10];
  std::snprintf(tail, sizeof tail, "~%08x", hash);
  return sequence.substr(0, 22) + tail;
}

// Works in stages that build on each other: check each sequence alone, fit groups and members
// together, number the bank groups, fix the file order, then fill the bank. Up to the file order a
// sequence is known by its place in entries; fileOf translates that place for everything stored.
// The first fault ends the work.
bool Write(const std::vector<Entry>& entries, std::vector<uint8_t>* out, std::string* error, size_t maxSequences) {
  using namespace Animation;
  // Name to place in entries. It is completed before any reference is checked, because a sequence
  // may refer to one further down.
  std::map<std::string, size_t> index;
  for (const Entry& e : entries) {
    const std::string what = e.where + "sequence " + e.name + ": ";
    if (e.name.empty() || e.name.size() >= SEQBANK_NAMEBYTES) return *error = what + "name length", false;
    // The size before the insertion is the place of this entry, so the first gets 0. A name
    // already present is not inserted, and second is then false.
    if (!index.emplace(e.name, index.size()).second) return *error = what + "name repeats", false;
  }
  size_t events = 0;
  for (const Entry& e : entries) {
    const std::string what = e.where + "sequence " + e.name + ": ";
    // Duration stops at 0x7FFF because clips store it as a signed 16-bit length, and it starts at
    // 1 so that no sequence is empty.
    if (!Fits16(e.kind) || !Fits16(e.group) || e.duration < 1 || e.duration > 0x7FFF || !Fits8(e.category))
      return *error = what + "kind, group, category or duration out of range", false;
    if (e.node != SEQNODE_PLAIN && e.node != SEQNODE_VARIANT && e.node != SEQNODE_SPECIAL && e.node != SEQNODE_GROUP)
      return *error = what + "node kind must be 1, 3, 4 or 7", false;
    if (!e.members.empty() && e.node != SEQNODE_GROUP) return *error = what + "members on a node that is no group", false;
    if (!e.set.empty() && ((e.set != "frames" && e.set != "speed" && e.set != "direction") || e.node != SEQNODE_GROUP))
      return *error = what + "set=frames, speed or direction, and only on a group", false;
    const bool locomotionSet = e.set == "speed" || e.set == "direction";
    if (locomotionSet && (!e.members.empty() || e.setEntries.empty() || e.setEntries.size() > 254))
      return *error = what + "a speed or direction set holds 1 to 254 entries and no members", false;
    for (const SetEntry& se : e.setEntries) {
      if (!index.count(se.name)) return *error = what + "names no sequence " + se.name, false;
      const bool finite = std::isfinite(se.offset) && std::isfinite(se.speed) && std::isfinite(se.cap) &&
                          std::isfinite(se.x[0]) && std::isfinite(se.x[1]) && std::isfinite(se.x[2]) &&
                          std::isfinite(se.y[0]) && std::isfinite(se.y[1]) && std::isfinite(se.y[2]);
      if (!finite) return *error = what + "an entry value that is not a finite number", false;
    }
    // The first test also refuses a value that is not a number. Blend must be whole because it is
    // stored as a 16-bit frame count, where 2.5 would lose its half.
    if (!(e.blend >= 0.0f && e.blend <= 65535.0f) || e.blend != std::floor(e.blend))
      return *error = what + "blend must be a whole number of frames", false;
    if (!std::isfinite(e.speed) || !std::isfinite(e.phase) || !std::isfinite(e.turn) || !std::isfinite(e.direction))
      return *error = what + "a value that is not a finite number", false;
    if (e.events.size() > 255 || e.members.size() > 255 || e.alternatives.size() > 255 || e.links.size() > 255)
      return *error = what + "more than 255 events or references in one list", false;
    for (const LinkTiming& t : e.linkTimings)
      if (!Fits16(t.tick) || !Fits16(t.blend) || !std::isfinite(t.turn))
        return *error = what + "link timing out of range", false;
    // Both end up in the same label list, links labelled by place and branch points by their
    // number of candidates, so a mixture could not be told apart when read.
    if (!e.branches.empty() && !e.links.empty()) return *error = what + "branches and links on one sequence", false;
    if (e.branches.size() > 255) return *error = what + "more than 255 branch candidates", false;
    for (const Branch& b : e.branches) {
      if (!Fits16(b.frame) || !Fits16(b.blend) || !std::isfinite(b.turn))
        return *error = what + "branch value out of range", false;
      if (!index.count(b.name)) return *error = what + "names no sequence " + b.name, false;
    }
    // The whole number is stored over the first four bytes of the event's body, so an angle given
    // beside it would conflict.
    for (const Event& ev : e.events)
      if (ev.value != 0 && ((ev.type != 38 && ev.type != 39 && ev.type != 40) || ev.angle != 0.0f))
        return *error = what + "value= belongs to events 38, 39 and 40, in place of their angle", false;
    for (const Event& ev : e.events)
      if (ev.type < 0 || ev.type >= Bank::EVENT_TYPES || ev.time < 0 || ev.time > 0x7FFF || ev.offset < -32768 ||
          ev.offset > 32767 || !Fits16(ev.distance) || !Fits16(ev.height) || !Fits16(ev.end) || !Fits16(ev.bone) ||
          !(ev.below >= 0.0f) || !(ev.above >= 0.0f) || !std::isfinite(ev.below) || !std::isfinite(ev.above))
        return *error = what + "event value out of range", false;
    // From here on the names in these lists may be looked up with index[]. Without this check an
    // unknown name would be added to the map and stand for entry 0.
    for (const auto* list : {&e.members, &e.alternatives, &e.links})
      for (const std::string& name : *list)
        if (!index.count(name)) return *error = what + "names no sequence " + name, false;
    if (!e.next.empty() && !index.count(e.next)) return *error = what + "follows on with no sequence " + e.next, false;
    // A node request plays a clip sequence and nothing else: one naming a
    // group would play the bank's first entry in its place. A set is
    // started by a sequence request, which plays a direction set alone.
    if (!e.next.empty() && entries[index[e.next]].node == SEQNODE_GROUP)
      return *error = what + "next=" + e.next + " names a group, not a clip sequence" +
                      (entries[index[e.next]].set == "direction" ? " (a direction set follows on by exit=)" : ""),
             false;
    // A sequence has a single follow-up record, and either of the two fills it.
    if (!e.exit.empty() && !e.next.empty()) return *error = what + "has both next= and exit=", false;
    if (!e.exit.empty() && !index.count(e.exit)) return *error = what + "exits to no sequence " + e.exit, false;
    if (!e.exit.empty() && entries[index[e.exit]].set != "direction")
      return *error = what + "exit=" + e.exit + " names no direction set", false;
    // Exit values travel inside the exit request, so without exit= they would be lost; a table
    // that gives them alone is refused.
    if ((e.exit.empty() && (e.exitSpeed != 0.0f || e.exitPhase != 0.0f || e.exitTurn != 0.0f)) ||
        !std::isfinite(e.exitSpeed) || !std::isfinite(e.exitPhase) || !std::isfinite(e.exitTurn) ||
        !std::isfinite(e.startTurn))
      return *error = what + "exit values without exit= or not finite", false;
    events += e.events.size();
  }
  // Indices must stay below Bank::NONE, which marks the absence of a sequence, so a larger
  // maxSequences does not raise the limit beyond it.
  if (entries.size() > std::min<size_t>(maxSequences, Bank::NONE) || events > SEQBANK_MAXEVENTS)
    return *error = "more sequences or events than a bank holds", false;

  // Node kinds the bank gives back: a group of variants is a value blend
  // set, any other group a sequence set; a variant must belong to one, a
  // special member (flag 0x100) to a sequence set, and a plain member of a
  // sequence set must not carry the special flag.
  const size_t n = entries.size();
  std::vector<int> heldBy(n, 0);  // bit 0: a group of variants, bit 1: another group
  std::vector<uint32_t> kindOf(n);
  for (size_t i = 0; i < n; ++i) {
    const Entry& e = entries[i];
    kindOf[i] = Bank::KIND_CLIP;
    if (e.node != SEQNODE_GROUP) continue;
    size_t variants = 0;
    // Each comparison adds 0 or 1, so variants counts the members of that kind. It must end at 0
    // or at the full member count: two variants among three members are refused.
    for (const std::string& m : e.members) variants += entries[index[m]].node == SEQNODE_VARIANT;
    if (variants != 0 && variants != e.members.size())
      return *error = "sequence " + e.name + ": a group of variants and other nodes", false;
    // A speed set takes sequences that are no groups, a direction set takes speed sets. These
    // entries do not count in heldBy, so belonging to a locomotion set neither satisfies nor
    // breaks the membership rules below.
    if (e.set == "speed" || e.set == "direction") {
      const bool speed = e.set == "speed";
      for (const SetEntry& se : e.setEntries) {
        const Entry& target = entries[index[se.name]];
        const bool fits = speed ? target.node != SEQNODE_GROUP : target.set == "speed";
        if (!fits)
          return *error = "sequence " + e.name + ": entry " + se.name + " is no " +
                          (speed ? "clip sequence" : "speed set"),
                 false;
      }
      kindOf[i] = speed ? Bank::KIND_SPEED_BLEND : Bank::KIND_DIRECTION_BLEND;
      continue;
    }
    if (e.set == "frames") {
      // Members stay plain: the match plans with them one by one.
      for (const std::string& m : e.members)
        if (entries[index[m]].node != SEQNODE_PLAIN)
          return *error = "sequence " + e.name + ": a frame blend set holds plain sequences only", false;
      // Frame blend members are not entered in heldBy either, so a plain sequence with the special
      // flag may belong to such a set, though not to a sequence set.
      kindOf[i] = Bank::KIND_FRAME_BLEND;
      continue;
    }
    // A group without members counts no variants and becomes a sequence set.
    kindOf[i] = variants ? Bank::KIND_VALUE_BLEND : Bank::KIND_SET;
    for (const std::string& m : e.members) heldBy[index[m]] |= variants ? 1 : 2;
  }
  for (size_t i = 0; i < n; ++i) {
    const Entry& e = entries[i];
    const bool special = (e.flags & SEQFLAG_SPECIAL) != 0;
    // A variant needs a group of variants and no other holder. A special node needs a sequence set
    // and the flag. A plain node may be held by none, but inside a sequence set it must not carry
    // the flag. The value 3 means held by both kinds and is refused for groups as well.
    const bool fits = e.node == SEQNODE_VARIANT   ? heldBy[i] == 1
                      : e.node == SEQNODE_SPECIAL ? heldBy[i] == 2 && special
                      : e.node == SEQNODE_PLAIN   ? !(heldBy[i] & 2) || !special
                                                  : true;
    if (!fits || heldBy[i] == 3)
      return *error = "sequence " + e.name + ": node kind " + std::to_string(e.node) + " does not fit its groups", false;
  }
  // File order: runs of one entry kind and bank group, a bank group for
  // each category, kind and group word of the sources in order of
  // appearance; the sources' order within a run. The locomotion (the speed
  // sets' sequences and the two set kinds) comes after everything else, its
  // groups numbered after the others', so that it renumbers nothing.
  const std::vector<bool> locomotion = LocomotionEntries(entries);
  std::map<std::tuple<int, int, int>, uint16_t> groups;
  std::vector<std::tuple<int, int, int>> groupWords;
  std::vector<uint16_t> groupOf(n);
  // The first pass numbers the groups of ordinary sequences and the second those of locomotion.
  // With two ordinary groups, a new locomotion group gets number 2 even if its sequence comes
  // first in the text.
  for (bool tail : {false, true})
    for (size_t i = 0; i < n; ++i) {
      if (locomotion[i] != tail) continue;
      const auto words = std::make_tuple(entries[i].category, entries[i].kind, entries[i].group);
      // A new combination gets the number of groups so far; a known one keeps its number. The
      // words are pushed in the same order, so groupWords[g] describes group g.
      const auto placed = groups.emplace(words, static_cast<uint16_t>(groups.size()));
      if (placed.second) groupWords.push_back(words);
      groupOf[i] = placed.first->second;
    }
  {
    // A run is a pair of kind and group number. Since locomotion is sorted to the end, a run with
    // both sorts of sequence would be torn into two parts, so each entry is compared with the
    // first of its run.
    std::map<std::pair<uint32_t, uint16_t>, size_t> runOwner;  // a run's first entry
    for (size_t i = 0; i < n; ++i) {
      const auto at = runOwner.emplace(std::make_pair(kindOf[i], groupOf[i]), i).first;
      if (locomotion[at->second] != locomotion[i])
        return *error = "sequence " + entries[i].name + ": shares its kind and group words with " +
                        entries[at->second].name + ", but only one of them is locomotion",
               false;
    }
  }
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  // Stability matters: entries equal in all three respects stay in the order of the text, and Dump
  // relies on a repeatable order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (locomotion[a] != locomotion[b]) return locomotion[b];
    return kindOf[a] != kindOf[b] ? kindOf[a] < kindOf[b] : groupOf[a] < groupOf[b];
  });
  // The inverse of order: if order is 2, 0, 1, then entry 2 has file index 0, entry 0 has 1 and
  // entry 1 has 2.
  std::vector<uint16_t> fileOf(n);
  for (size_t f = 0; f < n; ++f) fileOf[order[f]] = static_cast<uint16_t>(f);
  for (size_t i = 0; i < n; ++i)
    for (const std::string& m : entries[i].members)
      if (fileOf[index[m]] >= fileOf[i])
        return *error = "sequence " + entries[i].name + ": member " + m + " cannot come before its group", false;
  // A group lasts as long as its longest member (members come first), one
  // without members one tick.
  for (size_t i : order) {
    if (entries[i].node != SEQNODE_GROUP) continue;
    // Starts at 1 only for a group with neither members nor entries. Otherwise the declared
    // durations decide: members of 30 and 45 ticks require 45 on the group. A direction set is
    // measured by its speed sets, whose own durations pass the same test.
    int longest = entries[i].members.empty() && entries[i].setEntries.empty() ? 1 : 0;
    for (const std::string& m : entries[i].members) longest = std::max(longest, entries[index[m]].duration);
    for (const SetEntry& se : entries[i].setEntries) longest = std::max(longest, entries[index[se.name]].duration);
    if (longest != entries[i].duration)
      return *error = "sequence " + entries[i].name + ": a group lasts as long as its longest member, " +
                      std::to_string(longest) + " ticks",
             false;
  }

  // Alternatives: a chain from the head when every alternative belongs to
  // that head alone, else links labelled by their place.
  std::vector<int> claims(n, 0);
  // Counts how often each sequence is named as an alternative, and a name repeated within one list
  // counts twice. A count other than 1 rules out a chain.
  for (const Entry& e : entries)
    for (const std::string& a : e.alternatives) ++claims[index[a]];
  image::Bank bank;
  bank.descriptors.resize(n);
  // Each descriptor begins as a group of its own, being its own member and its own head. Only the
  // chains below change the head.
  for (size_t f = 0; f < n; ++f) bank.descriptors[f].member = bank.descriptors[f].groupHead = static_cast<uint16_t>(f);
  std::vector<bool> chained(n, false);
  for (size_t i = 0; i < n; ++i) {
    const Entry& e = entries[i];
    // A chain needs a head that is nobody's alternative, and alternatives that have none of their
    // own. A descriptor has room for just one next and one head, so lists that share or nest
    // alternatives cannot be expressed this way.
    bool chain = !e.alternatives.empty() && claims[i] == 0;
    for (const std::string& a : e.alternatives) {
      const size_t ai = index[a];
      if (claims[ai] != 1 || ai == i || !entries[ai].alternatives.empty() || chained[ai]) chain = false;
    }
    if (!chain) continue;
    // With alternatives B and C, A points to B and B to C, and both get A as their head. C keeps
    // the next value it began with and ends the chain.
    uint16_t at = fileOf[i];
    for (const std::string& a : e.alternatives) {
      const uint16_t af = fileOf[index[a]];
      chained[index[a]] = true;
      bank.descriptors[at].next = af;
      bank.descriptors[af].groupHead = fileOf[i];
      at = af;
    }
  }

  image::Bytes aux;
  // The auxiliary block is header, group words, one view for each sequence and one record for each
  // event, in that order. It is given its full size, filled with zeros, so unwritten fields read
  // as 0 and later writes need no growth.
  const size_t viewsAt = SEQBANK_AUX_HEADERBYTES + groupWords.size() * SEQBANK_AUX_GROUPBYTES;
  const size_t extrasAt = viewsAt + n * SEQBANK_AUX_VIEWBYTES;
  aux.out.assign(extrasAt + events * SEQBANK_AUX_EVENTBYTES, 0);
  std::memcpy(aux.out.data(), SEQBANK_AUX_MAGIC, 4);
  BYTES_putle16(aux.out.data() + 4, SEQBANK_AUX_VERSION);
  BYTES_putle16(aux.out.data() + 6, static_cast<uint32_t>(n));
  BYTES_putle32(aux.out.data() + 8, static_cast<uint32_t>(events));
  BYTES_putle16(aux.out.data() + 12, static_cast<uint32_t>(groupWords.size()));
  for (size_t g = 0; g < groupWords.size(); ++g) {
    uint8_t* w = aux.out.data() + SEQBANK_AUX_HEADERBYTES + g * SEQBANK_AUX_GROUPBYTES;
    w[0] = static_cast<uint8_t>(std::get<0>(groupWords[g]));
    BYTES_putle16(w + 2, static_cast<uint32_t>(std::get<1>(groupWords[g])));
    BYTES_putle16(w + 4, static_cast<uint32_t>(std::get<2>(groupWords[g])));
  }
  bank.entries.resize(n);
  // The number of the next event record. It runs on across sequences and equals the event total at
  // the end, which is what the block was sized for.
  size_t extra = 0;
  // Adds a request for one node and returns its index. Callers that need timing change the record
  // through back() straight afterwards, before another one is added.
  auto followUp = [&](size_t target) {
    image::FollowUp f;
    f.requestKind = SEQREQUEST_NODE;
    f.target = fileOf[target];
    bank.followUps.push_back(f);
    return static_cast<uint16_t>(bank.followUps.size() - 1);
  };
  // Going through the file order keeps each sequence's event records together and in the order of
  // the file indices.
  for (size_t i : order) {
    const Entry& e = entries[i];
    image::Entry& out = bank.entries[fileOf[i]];
    out.kind = kindOf[i];
    out.name = e.name;
    out.flags = e.flags;
    out.group = groupOf[i];
    // A next that is still empty shows that no chain was built for this head, so its alternatives
    // become links instead. Their labels start at SEQBANK_ALTERNATIVE_LABEL, which keeps them
    // apart from the plain links and branch points below.
    if (!e.alternatives.empty() && bank.descriptors[fileOf[i]].next == Bank::NONE) {
      for (size_t a = 0; a < e.alternatives.size(); ++a) {
        out.linkLabels.push_back(static_cast<uint16_t>(SEQBANK_ALTERNATIVE_LABEL + a));
        out.linkFollowUps.push_back(followUp(index[e.alternatives[a]]));
      }
    }
    for (size_t l = 0; l < e.links.size(); ++l) {
      out.linkLabels.push_back(static_cast<uint16_t>(l));
      out.linkFollowUps.push_back(followUp(index[e.links[l]]));
      // A list of entries built without Parse may have fewer timings than links; the missing ones
      // take the defaults.
      const LinkTiming t = l < e.linkTimings.size() ? e.linkTimings[l] : LinkTiming{};
      image::FollowUp& f = bank.followUps.back();
      f.value = static_cast<uint16_t>(t.tick);
      f.param1 = static_cast<uint16_t>(t.blend);
      f.param = t.turn;
    }
    // Branch point i: a link labelled with its number of candidates whose
    // follow-up index names the first; the candidates' records follow one
    // another {target, value = branch frame, first parameter = blend
    // frames, float = heading offset}.
    for (size_t b = 0; b < e.branches.size();) {
      // Only neighbours with the same frame form one branch point: frames 10, 10, 25 give labels 2
      // and 1, but 10, 25, 10 give three points with label 1 each.
      size_t end = b;
      while (end < e.branches.size() && e.branches[end].frame == e.branches[b].frame) ++end;
      out.linkLabels.push_back(static_cast<uint16_t>(end - b));
      // Must be read before the candidates are added, since the current size is the index the
      // first of them will get. Nothing else may be added among them, as a reader finds them by
      // counting on from it.
      out.linkFollowUps.push_back(static_cast<uint16_t>(bank.followUps.size()));
      for (; b < end; ++b) {
        followUp(index[e.branches[b].name]);
        image::FollowUp& f = bank.followUps.back();
        f.value = static_cast<uint16_t>(e.branches[b].frame);
        f.param1 = static_cast<uint16_t>(e.branches[b].blend);
        f.param = e.branches[b].turn;
      }
    }
    if (!e.next.empty()) {
      out.followUp.requestKind = SEQREQUEST_NODE;
      out.followUp.target = fileOf[index[e.next]];
    }
    if (!e.exit.empty()) {
      out.followUp.requestKind = SEQREQUEST_SEQUENCE;
      out.followUp.target = fileOf[index[e.exit]];
      // The request words are integers, so the float's bits are copied as they are; an assignment
      // would convert 0.5 to 0.
      std::memcpy(&out.followUp.requestValues[0], &e.exitSpeed, 4);
      std::memcpy(&out.followUp.requestValues[1], &e.exitPhase, 4);
      std::memcpy(&out.followUp.requestValues[2], &e.exitTurn, 4);
    }
    // When all four values are zero no record is written, and ownFollowUp keeps its initial value.
    if (e.speed != 0.0f || e.phase != 0.0f || e.blend != 0.0f || e.startTurn != 0.0f) {
      // The own follow-up record: a sequence request for the entry itself
      // with its speed and start phase, the blend frames its first
      // parameter.
      image::FollowUp own;
      own.requestKind = SEQREQUEST_SEQUENCE;
      own.target = fileOf[i];
      own.param1 = static_cast<uint16_t>(e.blend);
      std::memcpy(&own.requestValues[0], &e.speed, 4);
      std::memcpy(&own.requestValues[1], &e.phase, 4);
      std::memcpy(&own.requestValues[2], &e.startTurn, 4);
      bank.followUps.push_back(own);
      out.ownFollowUp = static_cast<uint16_t>(bank.followUps.size() - 1);
    }
    if (out.kind == Bank::KIND_SPEED_BLEND || out.kind == Bank::KIND_DIRECTION_BLEND) {
      std::vector<image::SetEntry> layout;
      if (!LayOutSetEntries(entries, index, e, &layout, error)) return false;
      // The layout still holds places in entries, so each index is translated before the payload
      // is built.
      for (image::SetEntry& l : layout) l.index = fileOf[l.index];
      out.payload = out.kind == Bank::KIND_SPEED_BLEND ? image::SpeedSetPayload(layout)
                                                       : image::DirectionSetPayload(layout);
    } else if (out.kind != Bank::KIND_CLIP) {
      std::vector<uint16_t> members;
      for (const std::string& m : e.members) members.push_back(fileOf[index[m]]);
      out.payload = image::MemberPayload(members);
    } else {
      // A clip refers to its animation by name, shortened by ClipName where needed. It plays to
      // its full length, so the out point equals the duration; both fit in 16 bits by the check
      // above.
      image::Clip clip;
      clip.animation = ClipName(e.name);
      clip.length = static_cast<int16_t>(e.duration);
      clip.outPoint = static_cast<int16_t>(e.duration);
      out.payload = image::ClipPayload({clip});
    }
    // Views are found by file index. Besides turn and direction each holds the number of the
    // sequence's first event record, from which its events are counted on.
    uint8_t* v = aux.out.data() + viewsAt + fileOf[i] * SEQBANK_AUX_VIEWBYTES;
    BYTES_putlefloat(v, e.turn);
    BYTES_putlefloat(v + 4, e.direction);
    BYTES_putle32(v + 8, static_cast<uint32_t>(extra));
    for (const Event& ev : e.events) {
      const int format = Bank::EventFormatOf(ev.type);
      image::Event out_ev;
      out_ev.type = static_cast<uint16_t>(ev.type);
      out_ev.frame = static_cast<int16_t>(ev.time);
      // The size depends on the event's format; the four bytes of type and frame are left out
      // because the event holds them separately.
      out_ev.body.assign(Bank::EventFileBytes(format) - 4, 0);
      const size_t x = extrasAt + extra * SEQBANK_AUX_EVENTBYTES;
      // Pairs each field with its place and encoding in the auxiliary record. These serve only the
      // fields for which the format has no slot; the others are written to the body, and their
      // place here stays 0.
      const struct {
        int field;
        float value;
        size_t auxAt;
        int encoding;
      } fields[] = {{SEQFIELD_OFFSET, static_cast<float>(ev.offset), x, SEQENC_S16},
                    {SEQFIELD_DISTANCE, static_cast<float>(ev.distance), x + 2, SEQENC_U16},
                    {SEQFIELD_HEIGHT, static_cast<float>(ev.height), x + 4, SEQENC_U16},
                    {SEQFIELD_END, static_cast<float>(ev.end), x + 6, SEQENC_U16},
                    {SEQFIELD_BONE, static_cast<float>(ev.bone), x + 8, SEQENC_U16},
                    {SEQFIELD_ANGLE, ev.angle, x + 12, SEQENC_F32},
                    {SEQFIELD_BELOW, ev.below, x + 16, SEQENC_F32},
                    {SEQFIELD_ABOVE, ev.above, x + 20, SEQENC_F32}};
      for (const auto& f : fields)
        PutField(aux, out_ev.body, FindSequenceEventSlot(format, f.field), f.auxAt, f.value, f.encoding);
      // Must follow the loop above, which would otherwise overwrite the whole number with the bits
      // of the zero angle.
      if (ev.value != 0) BYTES_putle32(out_ev.body.data(), static_cast<uint32_t>(ev.value));
      out.events.push_back(std::move(out_ev));
      ++extra;
    }
  }
  bank.auxiliary = std::move(aux.out);
  return image::Write(bank, out, error);
}

// Each table is parsed on its own but all share one list, so names must be unique across the
// folder. A folder that cannot be opened gives the same message as one without tables.
bool CompileFolder(const std::string& folder, std::vector<uint8_t>* image, std::string* error) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      // The size test leaves out a file called just .txt.
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0) names.push_back(n);
    }
    closedir(d);
  }
  if (names.empty()) return *error = "no tables under " + folder, false;
  // readdir gives no fixed order, and both the group numbers and the order within a run follow the
  // order of the entries. Sorting makes the same folder give the same bank.
  std::sort(names.begin(), names.end());
  std::vector<Entry> entries;
  for (const std::string& n : names) {
    std::ifstream in(folder + "/" + n, std::ios::binary);
    if (!in) return *error = "cannot read " + n, false;
    std::ostringstream text;
    text << in.rdbuf();
    if (!Parse(text.str(), n, &entries, error)) return false;
  }
  return Write(entries, image, error);
}

// Loads the image into the bank that SequenceBank and SequenceMainBank give access to, so it works
// on shared state. References are printed as names, never as indices, because Write works out the
// indices again.
bool Dump(const std::vector<uint8_t>& image, std::string* text, std::string* error) {
  using namespace Animation;
  using Bank::Sequence;
  std::setlocale(LC_NUMERIC, "C");
  char message[200] = "";
  if (!SequenceBank::Load(image.data(), image.size(), message, sizeof message)) return *error = message, false;
  // Group by group (the writer numbers the groups in order of first
  // appearance), the bank's order within a group: the text compiles back to
  // the same bank.
  const Bank::SequenceBank* bank = SequenceMainBank();
  std::vector<int> order;
  for (int g = 0; g < bank->GroupCount(); ++g)
    for (int i = 0; i < SequenceBank::Count(); ++i)
      if (bank->At(i)->group == g) order.push_back(i);
  std::ostringstream out;
  for (int i : order) {
    const Sequence* s = SequenceBank::Get(i);
    char flags[16];
    // Printed with 0x, which Number recognises through its automatic base.
    std::snprintf(flags, sizeof flags, "0x%X", s->flags);
    out << "seq " << s->name << " node=" << s->GetNodeKind() << " category=" << s->GetCategory()
        << " kind=" << s->GetKindCode() << " group=" << s->GetGroupCode() << " flags=" << flags
        << " duration=" << s->GetDuration() << " speed=" << Real(s->GetSpeed())
        << " turn=" << Real(s->GetTurn()) << " blend=" << Real(s->GetBlend())
        << " direction=" << Real(SequenceBank::EvenDirection(s)) << " phase=" << Real(s->BankTravel().startPhase);
    if (s->GetNext()) out << " next=" << s->GetNext()->name;
    const SequenceRequestBase* exit = s->GetFollowUpRequest();
    if (exit && exit->GetType() == SEQREQUEST_SEQUENCE) {
      const auto* r = static_cast<const Bank::SequenceRequest*>(exit);
      // The target's index is in the low 16 bits of the request id, so the rest is masked off
      // before the lookup.
      out << " exit=" << bank->At(static_cast<int>(r->Id() & 0xFFFF))->name << " exitspeed=" << Real(r->Speed())
          << " exitphase=" << Real(r->Phase()) << " exitturn=" << Real(r->TurnOffset());
    }
    const SequenceRequestBase* own = s->GetOwnEntryData();
    // This is the only value taken from the own request here; speed, blend and phase were already
    // printed from the sequence.
    if (own && own->GetType() == SEQREQUEST_SEQUENCE)
      out << " startturn=" << Real(static_cast<const Bank::SequenceRequest*>(own)->TurnOffset());
    if (s->GetKind() == Bank::KIND_FRAME_BLEND) out << " set=frames";
    if (s->GetKind() == Bank::KIND_SPEED_BLEND) out << " set=speed";
    if (s->GetKind() == Bank::KIND_DIRECTION_BLEND) out << " set=direction";
    out << "\n";
    if (s->GetKind() == Bank::KIND_SPEED_BLEND) {
      const auto* set = static_cast<const Bank::SpeedBlendSet*>(s);
      for (int k = 0; k < set->entryCount; ++k)
        out << "entry " << bank->At(set->entries[k].index)->name << " offset=" << Real(set->entries[k].a)
            << " speed=" << Real(set->entries[k].b) << "\n";
    }
    if (s->GetKind() == Bank::KIND_DIRECTION_BLEND) {
      const auto* set = static_cast<const Bank::DirectionBlendSet*>(s);
      // Stops one short of entryCount, so a loaded set that counts five entries gives four lines.
      for (int k = 0; k + 1 < set->entryCount; ++k) {
        const Bank::DirectionEntry& d = set->entries[k];
        out << "entry " << bank->At(d.index)->name << " cap=" << Real(d.cap);
        for (int p = 0; p < 3; ++p) out << " x" << p << "=" << Real(d.x[p]) << " y" << p << "=" << Real(d.y[p]);
        out << "\n";
      }
    }
    // The three reference lists differ only in their heading and accessor, so pointers to member
    // functions let one loop print them. The pointer also serves below to recognise the links.
    const struct {
      const char* head;
      int count;
      const Sequence* (Sequence::*at)(int) const;
    } lists[] = {{"members", s->GetMemberCount(), &Sequence::GetMember},
                 {"alternatives", s->AlternativeCount(), &Sequence::Alternative},
                 {"links", s->LinkCount(), &Sequence::LinkTarget}};
    // One link with a value other than zero is enough to print them all as separate link lines,
    // because the short links line has no place for timings. If all are zero the short form gives
    // the same bank, as Parse fills in default timings for it.
    bool timed = false;
    for (int l = 0; l < s->LinkCount(); ++l)
      if (const Bank::FollowUpRecord* f = s->LinkRecord(l))
        timed = timed || f->value != 0 || f->param1 != 0 || f->floatParam != 0.0f;
    for (const auto& l : lists) {
      if (!l.count) continue;
      if (timed && l.at == &Sequence::LinkTarget) {
        for (int m = 0; m < l.count; ++m) {
          const Bank::FollowUpRecord* f = s->LinkRecord(m);
          // A link without a record is printed with zeros, so that the number and order of the
          // links stay complete.
          out << "link " << s->LinkTarget(m)->name << " tick=" << (f ? f->value : 0)
              << " blend=" << (f ? f->param1 : 0) << " turn=" << Real(f ? f->floatParam : 0.0f) << "\n";
        }
        continue;
      }
      out << l.head;
      for (int m = 0; m < l.count; ++m) out << " " << (s->*l.at)(m)->name;
      out << "\n";
    }
    // Branch points: links labelled with their candidate counts (the
    // match's view lists no plain links for such a sequence).
    bool branching = false;
    // The first label below the alternatives tells the two uses apart: plain links are numbered
    // from 0, while a branch point has at least one candidate. Thus 0 means links and anything
    // else means branches.
    for (int l = 0; l < s->GetNumLinks(); ++l)
      if (s->GetLink(l) < SEQBANK_ALTERNATIVE_LABEL) {
        branching = s->GetLink(l) != 0;
        break;
      }
    for (int l = 0; branching && l < s->GetNumLinks(); ++l) {
      const int count = s->GetLink(l);
      // Labels from SEQBANK_ALTERNATIVE_LABEL upwards are alternatives and not counts, so the
      // condition passes over them. Candidates of one point are printed next to each other with
      // the same frame, which lets Write join them again.
      for (int c = 0; count < SEQBANK_ALTERNATIVE_LABEL && c < count; ++c) {
        const Bank::FollowUpRecord* f = s->GetBankEntry(l, c);
        out << "branch " << f->value << " " << bank->At(f->target)->name << " blend=" << f->param1
            << " turn=" << Real(f->floatParam) << "\n";
      }
    }
    for (int e = 0; e < s->GetEventCount(); ++e) {
      const SequenceEvent& ev = *s->GetEvent(e);
      if (ev.type == 38 || ev.type == 39 || ev.type == 40) {  // a whole number where the format keeps its one value
        int32_t value = 0;
        // For these types the four bytes of angle hold an integer. They are copied bit by bit,
        // since a cast would convert a meaningless float. No angle is printed beside the value,
        // because Write refuses the two together.
        std::memcpy(&value, &ev.angle, 4);
        out << "event " << ev.type << " " << ev.time << " offset=" << ev.frameOffset << " value=" << value
            << " distance=" << ev.distance << " height=" << ev.height << " end=" << ev.endTime << " bone=" << ev.bone
            << " below=" << Real(ev.below) << " above=" << Real(ev.above) << "\n";
        continue;
      }
      out << "event " << ev.type << " " << ev.time << " offset=" << ev.frameOffset << " angle=" << Real(ev.angle)
          << " distance=" << ev.distance << " height=" << ev.height << " end=" << ev.endTime << " bone=" << ev.bone
          << " below=" << Real(ev.below) << " above=" << Real(ev.above) << "\n";
    }
  }
  *text = out.str();
  return true;
}

}  // namespace animbank
