/*
 * Turns save source text into catalogue entries, the entries into a little-endian file image or
 * back into text, and the same saves into animation sequences. Parse appends to a Source that
 * several calls may share; Compile expands it into a slot-sorted list, which Write needs because
 * it stores one run of entries per slot. Print writes literal entry lines, which Parse and Compile
 * carry through without recomputing them. Sequences skips the entries and works from the Source,
 * but takes its saves from the same mirroring step as Compile, so both see the same names and
 * headings.
 */
#include "tools/savecatgen/savecat_writer.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "match/players/savecat.h"
#include "platform/byteorder.h"
#include "tools/wordlines.h"

namespace savecat {
namespace {

// Indexed by a save's kind, in the order of kKinds; the ball events in Sequences follow that order
// too, so the three tables must change together.
constexpr int kOutcome[3] = {2, 0, 13};
// Limits only the slots Compile works out; literal entry lines are checked against SAVECAT_SLOTS
// in Parse.
constexpr int kLastSlot = 75;
const char* const kKinds[3] = {"catch", "parry", "miss"};

// Gives -1 for an unknown pose. Parse refuses that value, which is what lets Print index
// SAVECAT_POSES with a parsed pose unchecked.
int PoseIndex(const std::string& pose) {
  for (int i = 0; i < 4; ++i)
    if (pose == SAVECAT_POSES[i]) return i;
  return -1;
}

// The whole text must be used up, so "1.5x" fails. Empty text needs its own test, because there
// the end pointer also rests on the terminator. The output is written even on failure.
bool Number(const std::string& text, float* out) {
  char* end = nullptr;
  *out = std::strtof(text.c_str(), &end);
  return !text.empty() && end && *end == 0;
}
bool Integer(const std::string& text, int* out) {
  char* end = nullptr;
  // Base 0 takes the base from the prefix: "0x10" is 16 and "010" is 8, while "08" is refused
  // because 8 is no octal digit.
  const long v = std::strtol(text.c_str(), &end, 0);
  *out = static_cast<int>(v);
  return !text.empty() && end && *end == 0;
}
// Splits at the first comma; a second one stays in the right half and makes Number fail. Without a
// comma the test stops before substr is reached.
bool Pair(const std::string& text, float* a, float* b) {
  const size_t comma = text.find(',');
  return comma != std::string::npos && Number(text.substr(0, comma), a) && Number(text.substr(comma + 1), b);
}

// The vector sum of two moves given as (heading, distance), back as one.
void Add(float h1, float d1, float h2, float d2, float* h, float* d) {
  // Headings are fractions of a turn, 0 along +z and 0.25 along +x. Adding (0, 3) and (0.25, 4)
  // gives x = 4, z = 3, so distance 5 and heading 0.1476. Moves that cancel out get heading 0.
  const double tau = 6.283185307179586;
  const double x = d1 * std::sin(h1 * tau) + d2 * std::sin(h2 * tau);
  const double z = d1 * std::cos(h1 * tau) + d2 * std::cos(h2 * tau);
  // Rounded, so the data does not depend on the last bit of the host's maths.
  *d = static_cast<float>(std::round(std::sqrt(x * x + z * z) * 100.0) / 100.0);
  *h = *d == 0.0f ? 0.0f : static_cast<float>(std::round(std::atan2(x, z) / tau * 10000.0) / 10000.0);
}

// Starts from a full copy, so frame, kind, height, distances, get-up time and duration stay those
// of the save; only the sided values change.
Save Mirror(const Save& s) {
  Save m = s;
  m.name = s.mirror;
  m.mirror.clear();
  m.contactHeading = -s.contactHeading;
  m.landingHeading = -s.landingHeading;
  // Bit 2 moves up to 4 and bit 4 down to 2, other bits stay: 3 becomes 1 | 4 = 5, and 5 becomes 3
  // again.
  m.mask = (s.mask & ~6) | ((s.mask & 2) << 1) | ((s.mask & 4) >> 1);
  // Both tests read the source's pose, not the copy's, so the second cannot undo the first.
  if (s.pose == "ON_LEFTSIDE") m.pose = "ON_RIGHTSIDE";
  if (s.pose == "ON_RIGHTSIDE") m.pose = "ON_LEFTSIDE";
  return m;
}

// The order of this list reaches the file: it decides the order of entries within a slot, and so
// the order in which Write numbers the names.
std::vector<Save> WithMirrors(const Source& source) {
  std::vector<Save> all;
  for (const Save& s : source.saves) {
    all.push_back(s);
    if (!s.mirror.empty()) all.push_back(Mirror(s));
  }
  return all;
}

}  // namespace

// An item is appended only once its whole line has passed, so a bad line adds nothing, though
// items from earlier lines stay in source.
bool Parse(const std::string& text, const std::string& where, Source* source, std::string* error) {
  return kvtool::ForEachWordLine(text, [&](int number, const std::vector<std::string>& w) {
    const std::string at = where + ":" + std::to_string(number) + ": ";
    auto bad = [&](const std::string& what) {
      *error = at + what;
      return false;
    };
    // Words before the key=value fields: the type and a name, or for an entry the type, slot, save
    // and lead-in.
    const size_t fixed = w[0] == "entry" ? 4 : 2;
    if (w.size() < fixed) return bad("too few fields");
    LeadIn l;
    Save s;
    Entry e;
    // Needed because an entry's kind defaults to 0, which is also the valid code for a catch, so
    // the value cannot show that the field was absent.
    bool haveKind = false;
    for (size_t i = fixed; i < w.size(); ++i) {
      const size_t eq = w[i].find('=');
      if (eq == std::string::npos) return bad("expected key=value: " + w[i]);
      const std::string k = w[i].substr(0, eq), v = w[i].substr(eq + 1);
      // Stays false when no key below matches, so an unknown key ends in the same "bad value"
      // error as a malformed one.
      bool ok = false;
      if (w[0] == "leadin") {
        if (k == "ticks") ok = Integer(v, &l.ticks);
        else if (k == "heading") ok = Number(v, &l.heading);
        else if (k == "distance") ok = Number(v, &l.distance);
        else if (k == "mask") ok = Integer(v, &l.mask);
      } else if (w[0] == "save") {
        if (k == "kind") {
          for (int j = 0; j < 3; ++j)
            if (v == kKinds[j]) s.kind = j, ok = true;
        } else if (k == "frame") ok = Integer(v, &s.frame);
        else if (k == "contact") ok = Pair(v, &s.contactHeading, &s.contactDistance);
        else if (k == "landing") ok = Pair(v, &s.landingHeading, &s.landingDistance);
        else if (k == "height") ok = Number(v, &s.height);
        else if (k == "mask") ok = Integer(v, &s.mask);
        else if (k == "getup") ok = Integer(v, &s.getUp);
        else if (k == "pose") s.pose = v, ok = PoseIndex(v) >= 0;
        else if (k == "duration") ok = Integer(v, &s.duration) && s.duration >= 1;
        else if (k == "mirror") s.mirror = v, ok = !v.empty();
      } else if (w[0] == "entry") {
        // The ranges match the widths Write uses: outcome must fit one byte and getup two, so the
        // casts there lose nothing from an entry line.
        if (k == "contact") ok = Pair(v, &e.contactHeading, &e.contactDistance);
        else if (k == "landing") ok = Pair(v, &e.landingHeading, &e.landingDistance);
        else if (k == "height") ok = Number(v, &e.height);
        else if (k == "mask") ok = Integer(v, &e.mask);
        else if (k == "kind") ok = Integer(v, &e.kind) && e.kind >= 0 && e.kind <= 2, haveKind = ok;
        else if (k == "outcome") ok = Integer(v, &e.outcome) && e.outcome >= 0 && e.outcome < 256;
        else if (k == "getup") ok = Integer(v, &e.getUp) && e.getUp >= 0 && e.getUp < 65536;
        else if (k == "pose") ok = (e.pose = PoseIndex(v)) >= 0;
      } else {
        return bad("unknown line " + w[0]);
      }
      if (!ok) return bad("bad value " + w[i]);
    }
    if (w[0] == "leadin") {
      l.name = w[1];
      // Ticks start at 0, so one test catches a missing field as well as zero or a negative
      // number.
      if (l.ticks < 1) return bad("a lead-in needs ticks=");
      source->leadIns.push_back(l);
    } else if (w[0] == "save") {
      s.name = w[1];
      if (s.pose.empty()) return bad("a save needs pose=");
      source->saves.push_back(s);
    } else {
      if (!Integer(w[1], &e.slot) || e.slot < 0 || e.slot >= SAVECAT_SLOTS) return bad("bad slot " + w[1]);
      // Also stops a line of unknown type without key=value fields. Such a line reaches this
      // branch with as few as two words and must not get to w[2] and w[3].
      if (!haveKind) return bad("an entry needs kind=");
      e.save = w[2];
      e.leadIn = w[3] == "-" ? "" : w[3];
      source->entries.push_back(e);
    }
    return true;
  });
}

// Literal entries go in first and the sort is stable, so within a slot they precede the compiled
// ones. The caller's list is assigned only on success.
bool Compile(const Source& source, std::vector<Entry>* entries, std::string* error) {
  std::vector<Entry> out = source.entries;
  for (const Save& s : WithMirrors(source)) {
    // Builds one entry; a null l stands for the save without a lead-in.
    auto add = [&](const LeadIn* l) {
      Entry e;
      // A contact frame of 12 after 20 ticks lands in slot 32; a frame of 60 would give 80, past
      // the last slot.
      e.slot = s.frame + (l ? l->ticks : 0);
      e.save = s.name;
      e.kind = s.kind;
      e.outcome = kOutcome[s.kind];
      e.getUp = s.getUp;
      e.pose = PoseIndex(s.pose);
      e.height = s.height;
      if (l) {
        e.leadIn = l->name;
        e.mask = s.mask & l->mask;
        // The lead-in shifts only the ground moves; height and get-up time remain the save's own.
        Add(l->heading, l->distance, s.contactHeading, s.contactDistance, &e.contactHeading, &e.contactDistance);
        Add(l->heading, l->distance, s.landingHeading, s.landingDistance, &e.landingHeading, &e.landingDistance);
      } else {
        e.mask = s.mask;
        e.contactHeading = s.contactHeading;
        e.contactDistance = s.contactDistance;
        e.landingHeading = s.landingHeading;
        e.landingDistance = s.landingDistance;
      }
      // A lead-in too long for the save leaves that pairing out; the last
      // slots stay empty.
      if (l && e.slot > kLastSlot) return true;
      out.push_back(e);
      return e.slot <= kLastSlot;
    };
    // The comma expression sets the message and then returns false.
    if (!add(nullptr)) return *error = s.name + ": contact frame past the last slot", false;
    for (const LeadIn& l : source.leadIns)
      if ((l.mask & s.mask) && !add(&l)) return *error = s.name + " after " + l.name + ": past the last slot", false;
  }
  std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.slot < b.slot; });
  *entries = out;
  return true;
}

bool Write(const std::vector<Entry>& entries, std::vector<uint8_t>* image, std::string* error) {
  std::vector<std::string> names;
  // Saves and lead-ins share one name table, numbered by first use; a repeated name gets its
  // earlier index.
  auto index = [&](const std::string& n) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == n) return static_cast<int>(i);
    names.push_back(n);
    return static_cast<int>(names.size() - 1);
  };
  std::vector<int> saveIdx, leadIdx;
  for (const Entry& e : entries) {
    saveIdx.push_back(index(e.save));
    leadIdx.push_back(e.leadIn.empty() ? SAVECAT_NONE : index(e.leadIn));
  }
  // These checks come before the image is touched, so failing one leaves the caller's buffer
  // alone.
  if (names.size() > SAVECAT_MAXNAMES) return *error = "too many names", false;
  if (entries.size() > SAVECAT_MAXENTRIES) return *error = "too many entries", false;
  // A name must be shorter than its field: the copy below brings no terminator and relies on a
  // zero byte left over.
  for (const std::string& n : names)
    if (n.empty() || n.size() >= SAVECAT_NAMEBYTES) return *error = "name too long: " + n, false;
  const size_t slotsAt = SAVECAT_HEADERBYTES + names.size() * SAVECAT_NAMEBYTES;
  const size_t entriesAt = slotsAt + SAVECAT_SLOTS * SAVECAT_SLOTBYTES;
  std::vector<uint8_t>& b = *image;
  b.assign(entriesAt + entries.size() * SAVECAT_ENTRYBYTES, 0);
  std::memcpy(b.data(), SAVECAT_MAGIC, 4);
  BYTES_putle16(&b[4], SAVECAT_VERSION);
  BYTES_putle16(&b[6], static_cast<uint32_t>(names.size()));
  BYTES_putle32(&b[8], static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < names.size(); ++i)
    std::memcpy(&b[SAVECAT_HEADERBYTES + i * SAVECAT_NAMEBYTES], names[i].data(), names[i].size());
  size_t next = 0;
  // Each slot stores its first entry's index and a count. Entries in slots 0, 0, 2 give (0, 2),
  // (2, 0), (2, 1), then (3, 0) for the rest.
  for (int s = 0; s < SAVECAT_SLOTS; ++s) {
    size_t count = 0;
    while (next + count < entries.size() && entries[next + count].slot == s) ++count;
    BYTES_putle16(&b[slotsAt + s * SAVECAT_SLOTBYTES], static_cast<uint32_t>(next));
    BYTES_putle16(&b[slotsAt + s * SAVECAT_SLOTBYTES + 2], static_cast<uint32_t>(count));
    next += count;
  }
  // An entry with a negative slot, one beyond the table or one lower than its predecessor's is
  // never counted, so the total falls short.
  if (next != entries.size()) return *error = "entries out of slot order", false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    uint8_t* p = &b[entriesAt + i * SAVECAT_ENTRYBYTES];
    BYTES_putlefloat(p, e.contactHeading);
    BYTES_putlefloat(p + 4, e.contactDistance);
    BYTES_putlefloat(p + 8, e.landingHeading);
    BYTES_putlefloat(p + 12, e.landingDistance);
    BYTES_putlefloat(p + 16, e.height);
    BYTES_putle16(p + 20, static_cast<uint32_t>(saveIdx[i]));
    BYTES_putle16(p + 22, static_cast<uint32_t>(leadIdx[i]));
    BYTES_putle32(p + 24, static_cast<uint32_t>(e.mask));
    p[28] = static_cast<uint8_t>(e.kind);
    p[29] = static_cast<uint8_t>(e.outcome);
    BYTES_putle16(p + 30, static_cast<uint32_t>(e.getUp));
    p[32] = static_cast<uint8_t>(e.pose);
    p[33] = static_cast<uint8_t>(e.slot);
  }
  return true;
}

// Nine significant digits are enough for a float to read back as the same value, which the round
// trip to identical bytes depends on.
std::string Print(const std::vector<Entry>& entries) {
  std::string text = "# slot save lead-in, as compiled\n";
  char line[512];
  for (const Entry& e : entries) {
    std::snprintf(line, sizeof line,
                  "entry %d %s %s contact=%.9g,%.9g landing=%.9g,%.9g height=%.9g mask=%d kind=%d outcome=%d "
                  "getup=%d pose=%s\n",
                  e.slot, e.save.c_str(), e.leadIn.empty() ? "-" : e.leadIn.c_str(), e.contactHeading,
                  e.contactDistance, e.landingHeading, e.landingDistance, e.height, e.mask, e.kind, e.outcome, e.getUp,
                  SAVECAT_POSES[e.pose]);
    text += line;
  }
  return text;
}

std::vector<animbank::Entry> Sequences(const Source& source) {
  constexpr int kSaveKind = 5, kMoveKind = 7;
  constexpr int kParryEvent = 51;
  constexpr int kBallEvent[3] = {25, kParryEvent, 0};
  constexpr float kParryWide = 0.15625f, kParryWidest = 0.25f;
  constexpr int kParrySpeed = 16, kParryLift = 25;
  std::vector<animbank::Entry> out;
  for (const Save& s : WithMirrors(source)) {
    animbank::Entry q;
    q.name = s.name;
    q.kind = kSaveKind;
    // Lasts at least one tick beyond the contact frame, so both events fall inside the sequence:
    // frame 12 with duration 1 gives 13.
    q.duration = std::max(s.duration, s.frame + 1);
    animbank::Event ball;
    ball.type = kBallEvent[s.kind];
    ball.time = s.frame;
    // Contact heading 0.05 gives 0.20625, -0.05 gives -0.20625, and 0.2 would give 0.35625 but is
    // held at 0.25. Heading 0 counts as the positive side.
    if (ball.type == kParryEvent) {
      // The hand pushes the ball out of the goal and wide to the side he
      // reaches: its direction, speed (units a tick) and lift (hundredths).
      // Wider parries go over the goal line for corners, narrower ones
      // toward the touch line: this width keeps both restarts coming. The
      // push is firm: at 10 a tick half the parried balls stayed in play
      // and corners were rare; much firmer, nearly every parry went out and
      // the rebounds that are scored from went with it.
      ball.angle = (s.contactHeading < 0.0f ? -1.0f : 1.0f) * std::min(std::fabs(s.contactHeading) + kParryWide, kParryWidest);
      ball.distance = kParrySpeed;
      ball.height = kParryLift;
    }
    animbank::Event contact;
    contact.type = 27;
    contact.time = s.frame;
    contact.angle = s.contactHeading;
    // The casts drop the fraction, 31.7 becoming 31; catalogue entries keep these values as
    // floats.
    contact.distance = static_cast<int>(s.contactDistance);
    contact.height = static_cast<int>(s.height);
    q.events = {ball, contact};
    out.push_back(q);
  }
  // Lead-ins follow all the saves, have no mirrors and get no events here.
  for (const LeadIn& l : source.leadIns) {
    animbank::Entry q;
    q.name = l.name;
    q.kind = kMoveKind;
    q.group = 2;
    q.duration = l.ticks;
    out.push_back(q);
  }
  return out;
}

}  // namespace savecat
