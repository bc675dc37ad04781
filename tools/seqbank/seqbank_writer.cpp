/*
 * Turns text tables of animation sequences into the binary sequence bank, and a bank back into
 * text. Parse appends the entries of one table to a list and can be called for several tables in
 * turn. Write then needs the complete list, because only there are names resolved to positions; a
 * name may thus point forward or into another table. It checks everything before it lays out the
 * header, the sequence records, the events and the references. CompileFolder runs both steps over
 * a folder, while Dump loads an image through SequenceBank and prints what that holds.
 */
#include "tools/seqbank/seqbank_writer.h"

#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <algorithm>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>

#include "anim/seqbank.h"
#include "platform/byteorder.h"

namespace seqbank {

namespace {

// Checks the form only, not the range. Base 0 lets the prefix choose: "0x10" is 16 and "010" is 8.
// The empty text is refused first, since strtol would stop at its end and look successful.
bool Number(const std::string& text, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtol(text.c_str(), &end, 0);
  return *end == 0;
}

bool Fraction(const std::string& text, float* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtof(text.c_str(), &end);
  return *end == 0;
}

// Takes a long so that a value is tested at full width, before it is cut down to the 16 or 8 bits
// of the image.
bool Fits16(long v) { return v >= 0 && v <= 0xFFFF; }
bool Fits8(long v) { return v >= 0 && v <= 0xFF; }

// One "key=value" field of a line: an integer, a flag word, a fraction or a
// name.
struct Field {
  // Exactly one of the four pointers is set, and it decides how the value is read. ReadFields
  // looks at name, fraction and word in that order and otherwise writes through integer.
  const char* key;
  int* integer;
  uint32_t* word;
  float* fraction;
  // Defaults to null so that the field lists can leave it out.
  std::string* name = nullptr;
};

// Reads the rest of a line's fields; false with "where: what" in error.
bool ReadFields(std::istringstream& words, std::initializer_list<Field> fields, const std::string& where,
                std::string* error) {
  std::string kv;
  while (words >> kv) {
    const size_t eq = kv.find('=');
    // Only the first "=" splits the word. A word without one becomes a key with an empty value,
    // which no type accepts, so "speed" alone is reported as a bad value.
    const std::string key = kv.substr(0, eq), value = eq == std::string::npos ? "" : kv.substr(eq + 1);
    const Field* field = nullptr;
    for (const Field& f : fields)
      if (key == f.key) field = &f;
    // The comma first stores the message and then yields false as the result; the same form is
    // used for errors throughout.
    if (!field) return *error = where + "unknown field " + key, false;
    long n = 0;
    bool ok = true;
    if (field->name) {
      ok = !value.empty();
      *field->name = value;
    } else if (field->fraction) {
      ok = Fraction(value, field->fraction);
    } else if (field->word) {
      // Both signed and unsigned spellings are allowed: -1 and 0xFFFFFFFF give the same 32 bits.
      ok = Number(value, &n) && n >= INT32_MIN && n <= UINT32_MAX;
      *field->word = static_cast<uint32_t>(n);
    } else {
      ok = Number(value, &n) && n >= INT32_MIN && n <= INT32_MAX;
      *field->integer = static_cast<int>(n);
    }
    if (!ok) return *error = where + "bad value for " + key, false;
  }
  return true;
}

// Nine significant digits bring any float back unchanged, which Dump needs for its text to compile
// into the same values.
std::string Real(float f) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
  return text;
}

}  // namespace

// Adds to the entries already there and checks only the form of the lines. Ranges and names are
// left to Write, which sees all tables.
bool Parse(const std::string& text, const std::string& source, std::vector<Entry>* entries, std::string* error) {
  // strtof follows the numeric locale. Under one with a decimal comma it would stop at the point
  // in "1.5" and the value would be refused. The setting holds for the whole process.
  std::setlocale(LC_NUMERIC, "C");
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Starts as null for each table, so a list or event at its top can't attach itself to the last
  // sequence of the table before.
  Entry* current = nullptr;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = source + ":" + std::to_string(number) + ": ";
    const size_t hash = line.find('#');
    // Cuts at the first "#" wherever it stands, so a name cannot contain one.
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string head;
    if (!(words >> head)) continue;
    if (head == "seq") {
      Entry e;
      if (!(words >> e.name)) return *error = where + "seq without a name", false;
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
                       {"travel", nullptr, nullptr, &e.travel},
                       {"direction", nullptr, nullptr, &e.direction},
                       {"phase", nullptr, nullptr, &e.phase},
                       {"owntravel", nullptr, nullptr, &e.ownTravel},
                       {"owndirection", nullptr, nullptr, &e.ownDirection},
                       {"next", nullptr, nullptr, nullptr, &e.next},
                       {"loop", &e.loop, nullptr, nullptr}},
                      where, error))
        return false;
      entries->push_back(e);
      // The append may have moved the vector's storage, so the pointer is taken anew each time. It
      // stays good until the next seq line, as nothing else appends.
      current = &entries->back();
    } else if (head == "members" || head == "alternatives" || head == "links") {
      if (!current) return *error = where + head + " before any seq", false;
      std::vector<std::string>& list =
          head == "members" ? current->members : head == "alternatives" ? current->alternatives : current->links;
      // Names are added to the list, so two members lines under one sequence join up.
      for (std::string name; words >> name;) list.push_back(name);
    } else if (head == "event") {
      if (!current) return *error = where + "event before any seq", false;
      Event ev;
      long type = 0, time = 0;
      std::string a, b;
      // TYPE and TIME go by position and must come before the key=value fields.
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

// Each entry's position in the list becomes its number in the bank. All checks come before the
// image is touched, so on failure it keeps its old content.
bool Write(const std::vector<Entry>& entries, std::vector<uint8_t>* image, std::string* error) {
  using namespace Animation;
  size_t events = 0, references = 0;
  std::map<std::string, size_t> index;
  for (const Entry& e : entries) {
    const std::string what = "sequence " + e.name + ": ";
    // One byte fewer than the field holds, so at least one zero always follows the name.
    if (e.name.empty() || e.name.size() >= SEQBANK_NAMEBYTES) return *error = what + "name length", false;
    // The size is taken before the insertion, which numbers the names 0, 1, 2 and so on in list
    // order.
    if (!index.emplace(e.name, index.size()).second) return *error = what + "name repeats", false;
  }
  // This needs a second pass, because a sequence may name one that comes later.
  for (const Entry& e : entries) {
    const std::string what = "sequence " + e.name + ": ";
    if (!Fits16(e.kind) || !Fits16(e.group) || e.duration < 1 || e.duration > 0xFFFF || !Fits8(e.category))
      return *error = what + "kind, group, category or duration out of range", false;
    if (e.node != SEQNODE_PLAIN && e.node != SEQNODE_VARIANT && e.node != SEQNODE_SPECIAL && e.node != SEQNODE_GROUP)
      return *error = what + "node kind must be 1, 3, 4 or 7", false;
    if (!e.members.empty() && e.node != SEQNODE_GROUP) return *error = what + "members on a node that is no group", false;
    if (e.loop != 0 && e.loop != 1) return *error = what + "loop must be 0 or 1", false;
    // Each of these counts is stored in a single byte.
    if (e.events.size() > 255 || e.members.size() > 255 || e.alternatives.size() > 255 || e.links.size() > 255)
      return *error = what + "more than 255 events or references in one list", false;
    // The test is written as "not at least 0" because a NaN fails every comparison and so is
    // refused along with negative values. The offset alone is signed.
    for (const Event& ev : e.events)
      if (!Fits16(ev.type) || !Fits16(ev.time) || ev.offset < -32768 || ev.offset > 32767 || !Fits16(ev.distance) ||
          !Fits16(ev.height) || !Fits16(ev.end) || !Fits16(ev.bone) || !(ev.below >= 0.0f) || !(ev.above >= 0.0f) ||
          !std::isfinite(ev.below) || !std::isfinite(ev.above))
        return *error = what + "event value out of range", false;
    for (const auto* list : {&e.members, &e.alternatives, &e.links})
      for (const std::string& name : *list)
        if (!index.count(name)) return *error = what + "names no sequence " + name, false;
    if (!e.next.empty() && !index.count(e.next)) return *error = what + "follows on with no sequence " + e.next, false;
    events += e.events.size();
    references += e.members.size() + e.alternatives.size() + e.links.size();
  }
  // The first event and first reference of a sequence are stored in 16 bits, so these limits must
  // not be raised beyond what fits there.
  if (entries.size() > SEQBANK_MAXSEQUENCES || events > SEQBANK_MAXEVENTS || references > SEQBANK_MAXREFERENCES)
    return *error = "more sequences, events or references than a bank holds", false;
  // A group may not contain itself: walk the member lists depth first.
  std::vector<int> mark(entries.size(), 0);
  // Mark 0 is not visited, 1 is on the path being walked and 2 is done. Meeting a 1 closes a loop:
  // with A holding B and B holding A, the walk from A comes back to A while it is still 1. A
  // member shared by two groups is already 2 the second time and passes. Only member lists are
  // followed, so next, alternatives and links may run in circles.
  std::function<bool(size_t)> cycle = [&](size_t i) {
    if (mark[i] == 2) return false;
    if (mark[i] == 1) return true;
    mark[i] = 1;
    for (const std::string& m : entries[i].members)
      if (cycle(index[m])) return true;
    mark[i] = 2;
    return false;
  };
  // Starts from each entry because the groups need not be connected. The one reported is where the
  // walk began, which may only lead to the loop.
  for (size_t i = 0; i < entries.size(); ++i)
    if (cycle(i)) return *error = "sequence " + entries[i].name + ": group contains itself", false;

  const size_t eventsAt = SEQBANK_HEADERBYTES + entries.size() * SEQBANK_SEQUENCEBYTES;
  const size_t referencesAt = eventsAt + events * SEQBANK_EVENTBYTES;
  // Filling with zeros ends the names and gives the bytes that are skipped below a fixed value, so
  // equal entries give equal images.
  image->assign(referencesAt + references * SEQBANK_REFERENCEBYTES, 0);
  uint8_t* out = image->data();
  std::memcpy(out, SEQBANK_MAGIC, 4);
  BYTES_putle16(out + 4, SEQBANK_VERSION);
  BYTES_putle16(out + 6, static_cast<uint32_t>(entries.size()));
  BYTES_putle32(out + 8, static_cast<uint32_t>(events));
  BYTES_putle32(out + 12, static_cast<uint32_t>(references));
  // Running totals over all sequences. Each record stores where its run starts and how long it is:
  // with 2, 0 and 3 events, the first events are 0, 2 and 2.
  size_t firstEvent = 0, firstReference = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    uint8_t* p = out + SEQBANK_HEADERBYTES + i * SEQBANK_SEQUENCEBYTES;
    std::memcpy(p, e.name.data(), e.name.size());
    // From here on the offsets are plain numbers, so a change to the record has to be made in the
    // bank's reader as well.
    p[48] = static_cast<uint8_t>(e.node);
    p[49] = static_cast<uint8_t>(e.category);
    BYTES_putle16(p + 50, static_cast<uint32_t>(e.kind));
    BYTES_putle16(p + 52, static_cast<uint32_t>(e.group));
    BYTES_putle16(p + 54, static_cast<uint32_t>(e.duration));
    BYTES_putle32(p + 56, e.flags);
    // The order here is the order in the image: speed at byte 60, then four bytes each up to the
    // own direction at 88, ending where next begins at 92.
    const float floats[] = {e.speed, e.turn, e.blend, e.travel, e.direction, e.phase, e.ownTravel, e.ownDirection};
    for (size_t f = 0; f < 8; ++f) BYTES_putlefloat(p + 60 + 4 * f, floats[f]);
    // SEQBANK_NONE marks a sequence that nothing follows, as 0 is a real position.
    BYTES_putle16(p + 92, e.next.empty() ? SEQBANK_NONE : static_cast<uint32_t>(index[e.next]));
    BYTES_putle16(p + 94, static_cast<uint32_t>(firstEvent));
    BYTES_putle16(p + 96, static_cast<uint32_t>(firstReference));
    p[98] = static_cast<uint8_t>(e.events.size());
    p[99] = static_cast<uint8_t>(e.members.size());
    p[100] = static_cast<uint8_t>(e.alternatives.size());
    p[101] = static_cast<uint8_t>(e.links.size());
    p[102] = static_cast<uint8_t>(e.loop);
    for (const Event& ev : e.events) {
      uint8_t* q = out + eventsAt + firstEvent * SEQBANK_EVENTBYTES;
      BYTES_putle16(q, static_cast<uint32_t>(ev.type));
      BYTES_putle16(q + 2, static_cast<uint32_t>(ev.time));
      // Going through 16 bits keeps the sign's upper bits out of the wider argument: -1 becomes
      // 0xFFFF.
      BYTES_putle16(q + 4, static_cast<uint16_t>(static_cast<int16_t>(ev.offset)));
      BYTES_putle16(q + 6, static_cast<uint32_t>(ev.distance));
      BYTES_putle16(q + 8, static_cast<uint32_t>(ev.height));
      BYTES_putle16(q + 10, static_cast<uint32_t>(ev.end));
      BYTES_putlefloat(q + 12, ev.angle);
      BYTES_putle16(q + 16, static_cast<uint32_t>(ev.bone));
      BYTES_putlefloat(q + 20, ev.below);
      BYTES_putlefloat(q + 24, ev.above);
      ++firstEvent;
    }
    // The three lists go in one after the other and share one first position, so the alternatives
    // start right after the members and the links after those. The order must match the three
    // counts above.
    for (const auto* list : {&e.members, &e.alternatives, &e.links})
      for (const std::string& name : *list)
        BYTES_putle16(out + referencesAt + 2 * firstReference++, static_cast<uint32_t>(index[name]));
  }
  return true;
}

// Compiles all .txt tables of a folder into one image. Messages name a table without its folder.
bool CompileFolder(const std::string& folder, std::vector<uint8_t>* image, std::string* error) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      // The length test also leaves out an entry called just ".txt".
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0) names.push_back(n);
    }
    closedir(d);
  }
  // A folder that can't be opened ends here too, since it yields no names.
  if (names.empty()) return *error = "no tables under " + folder, false;
  // readdir promises no order, and the order decides the sequence numbers. Sorting makes the same
  // folder give the same bank.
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

// Writes each sequence with its fields, lists and events in the form Parse reads. The text is
// handed over only at the end, so it stays untouched on failure.
bool Dump(const std::vector<uint8_t>& image, std::string* text, std::string* error) {
  using namespace Animation;
  std::setlocale(LC_NUMERIC, "C");
  char message[200] = "";
  // The loader checks the image, and its message is passed on as the error.
  if (!SequenceBank::Load(image.data(), image.size(), message, sizeof message)) return *error = message, false;
  std::ostringstream out;
  for (int i = 0; i < SequenceBank::Count(); ++i) {
    const Sequence* s = SequenceBank::Get(i);
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%X", s->flags);
    // The conversion to int makes a byte-sized field print as a number instead of a character.
    out << "seq " << s->name << " node=" << int{s->nodeKind} << " category=" << int{s->category}
        << " kind=" << s->kind << " group=" << s->group << " flags=" << flags << " duration=" << s->duration
        << " speed=" << Real(s->speed) << " turn=" << Real(s->turn) << " blend=" << Real(s->blend)
        << " travel=" << Real(s->bank.travelDistance) << " direction=" << Real(s->bank.travelDirection)
        << " phase=" << Real(s->bank.startPhase) << " owntravel=" << Real(s->own.travelDistance)
        << " owndirection=" << Real(s->own.travelDirection);
    // Left out when nothing follows, because Parse refuses an empty name.
    if (s->next) out << " next=" << s->next->name;
    out << " loop=" << (s->loopBack ? 1 : 0) << "\n";
    // Puts the three lists side by side with their keywords, so that one loop can print them all.
    const struct {
      const char* head;
      const Sequence* const* list;
      int count;
    } lists[] = {{"members", s->members, s->memberCount},
                 {"alternatives", s->alternatives, s->alternativeCount},
                 {"links", s->links, s->linkCount}};
    for (const auto& l : lists) {
      if (!l.count) continue;
      out << l.head;
      for (int m = 0; m < l.count; ++m) out << " " << l.list[m]->name;
      out << "\n";
    }
    // Events follow their own seq line directly, since Parse gives them to the last sequence it
    // has read.
    for (int e = 0; e < s->eventCount; ++e) {
      const SequenceEvent& ev = s->events[e];
      out << "event " << ev.type << " " << ev.time << " offset=" << ev.frameOffset << " angle=" << Real(ev.angle)
          << " distance=" << ev.distance << " height=" << ev.height << " end=" << ev.endTime << " bone=" << ev.bone
          << " below=" << Real(ev.below) << " above=" << Real(ev.above) << "\n";
    }
  }
  *text = out.str();
  return true;
}

}  // namespace seqbank
