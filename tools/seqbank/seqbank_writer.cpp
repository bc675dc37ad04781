#include "tools/seqbank/seqbank_writer.h"

#include <climits>
#include <clocale>
#include <cstdint>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "anim/seqbank.h"
#include "platform/byteorder.h"

namespace seqbank {

namespace {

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

bool Fits16(long v) { return v >= 0 && v <= 0xFFFF; }

// One "key=value" field of a line: an integer, a flag word or a fraction.
struct Field {
  const char* key;
  int* integer;
  uint32_t* word;
  float* fraction;
};

// Reads the rest of a line's fields; false with "where: what" in error.
bool ReadFields(std::istringstream& words, std::initializer_list<Field> fields, const std::string& where,
                std::string* error) {
  std::string kv;
  while (words >> kv) {
    const size_t eq = kv.find('=');
    const std::string key = kv.substr(0, eq), value = eq == std::string::npos ? "" : kv.substr(eq + 1);
    const Field* field = nullptr;
    for (const Field& f : fields)
      if (key == f.key) field = &f;
    if (!field) return *error = where + "unknown field " + key, false;
    long n = 0;
    bool ok = true;
    if (field->fraction) {
      ok = Fraction(value, field->fraction);
    } else if (field->word) {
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

}  // namespace

bool Parse(const std::string& text, const std::string& source, std::vector<Entry>* entries, std::string* error) {
  std::setlocale(LC_NUMERIC, "C");
  std::istringstream in(text);
  std::string line;
  int number = 0;
  Entry* current = nullptr;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = source + ":" + std::to_string(number) + ": ";
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string head;
    if (!(words >> head)) continue;
    if (head == "seq") {
      Entry e;
      if (!(words >> e.name)) return *error = where + "seq without a name", false;
      if (!ReadFields(words,
                      {{"kind", &e.kind, nullptr, nullptr},
                       {"group", &e.group, nullptr, nullptr},
                       {"flags", nullptr, &e.flags, nullptr},
                       {"duration", &e.duration, nullptr, nullptr},
                       {"speed", nullptr, nullptr, &e.speed},
                       {"turn", nullptr, nullptr, &e.turn}},
                      where, error))
        return false;
      entries->push_back(e);
      current = &entries->back();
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
                       {"angle", nullptr, nullptr, &ev.angle}},
                      where, error))
        return false;
      current->events.push_back(ev);
    } else {
      return *error = where + "unknown line " + head, false;
    }
  }
  return true;
}

bool Write(const std::vector<Entry>& entries, std::vector<uint8_t>* image, std::string* error) {
  using namespace Animation;
  size_t events = 0;
  std::set<std::string> names;
  for (const Entry& e : entries) {
    const std::string what = "sequence " + e.name + ": ";
    if (e.name.empty() || e.name.size() >= SEQBANK_NAMEBYTES) return *error = what + "name length", false;
    if (!names.insert(e.name).second) return *error = what + "name repeats", false;
    if (!Fits16(e.kind) || !Fits16(e.group) || e.duration < 1 || e.duration > 0xFFFF)
      return *error = what + "kind, group or duration out of range", false;
    if (e.events.size() > 255) return *error = what + "more than 255 events", false;
    for (const Event& ev : e.events)
      if (!Fits16(ev.type) || !Fits16(ev.time) || ev.offset < -32768 || ev.offset > 32767 || !Fits16(ev.distance) ||
          !Fits16(ev.height) || !Fits16(ev.end) || !Fits16(ev.bone))
        return *error = what + "event value out of range", false;
    events += e.events.size();
  }
  if (entries.size() > SEQBANK_MAXSEQUENCES || events > SEQBANK_MAXEVENTS)
    return *error = "more sequences or events than a bank holds", false;
  const size_t eventsAt = SEQBANK_HEADERBYTES + entries.size() * SEQBANK_SEQUENCEBYTES;
  image->assign(eventsAt + events * SEQBANK_EVENTBYTES, 0);
  std::memcpy(image->data(), SEQBANK_MAGIC, 4);
  BYTES_putle16(image->data() + 4, SEQBANK_VERSION);
  BYTES_putle16(image->data() + 6, static_cast<uint32_t>(entries.size()));
  BYTES_putle32(image->data() + 8, static_cast<uint32_t>(events));
  size_t first = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const size_t at = SEQBANK_HEADERBYTES + i * SEQBANK_SEQUENCEBYTES;
    std::memcpy(image->data() + at, e.name.data(), e.name.size());
    BYTES_putle16(image->data() + at + 32, static_cast<uint32_t>(e.kind));
    BYTES_putle16(image->data() + at + 34, static_cast<uint32_t>(e.group));
    BYTES_putle32(image->data() + at + 36, e.flags);
    BYTES_putle16(image->data() + at + 40, static_cast<uint32_t>(e.duration));
    BYTES_putle16(image->data() + at + 42, static_cast<uint32_t>(first));
    BYTES_putlefloat(image->data() + at + 44, e.speed);
    BYTES_putlefloat(image->data() + at + 48, e.turn);
    (*image)[at + 52] = static_cast<uint8_t>(e.events.size());
    for (const Event& ev : e.events) {
      const size_t p = eventsAt + first * SEQBANK_EVENTBYTES;
      BYTES_putle16(image->data() + p, static_cast<uint32_t>(ev.type));
      BYTES_putle16(image->data() + p + 2, static_cast<uint32_t>(ev.time));
      BYTES_putle16(image->data() + p + 4, static_cast<uint16_t>(static_cast<int16_t>(ev.offset)));
      BYTES_putle16(image->data() + p + 6, static_cast<uint32_t>(ev.distance));
      BYTES_putle16(image->data() + p + 8, static_cast<uint32_t>(ev.height));
      BYTES_putle16(image->data() + p + 10, static_cast<uint32_t>(ev.end));
      BYTES_putlefloat(image->data() + p + 12, ev.angle);
      BYTES_putle16(image->data() + p + 16, static_cast<uint32_t>(ev.bone));
      ++first;
    }
  }
  return true;
}

}  // namespace seqbank
