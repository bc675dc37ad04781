#include "tools/seqbank/seqbank_writer.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "anim/seqbank.h"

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

void Put16(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  (*b)[at] = static_cast<uint8_t>(v);
  (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
void PutF(std::vector<uint8_t>* b, size_t at, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Put32(b, at, bits);
}

bool Fits16(long v) { return v >= 0 && v <= 0xFFFF; }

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
      std::string kv;
      while (words >> kv) {
        const size_t eq = kv.find('=');
        const std::string key = kv.substr(0, eq), value = eq == std::string::npos ? "" : kv.substr(eq + 1);
        long n = 0;
        bool ok = true;
        if (key == "kind") ok = Number(value, &n), e.kind = static_cast<int>(n);
        else if (key == "group") ok = Number(value, &n), e.group = static_cast<int>(n);
        else if (key == "flags") ok = Number(value, &n), e.flags = static_cast<uint32_t>(n);
        else if (key == "duration") ok = Number(value, &n), e.duration = static_cast<int>(n);
        else if (key == "speed") ok = Fraction(value, &e.speed);
        else if (key == "turn") ok = Fraction(value, &e.turn);
        else return *error = where + "unknown field " + key, false;
        if (!ok) return *error = where + "bad value for " + key, false;
      }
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
      std::string kv;
      while (words >> kv) {
        const size_t eq = kv.find('=');
        const std::string key = kv.substr(0, eq), value = eq == std::string::npos ? "" : kv.substr(eq + 1);
        long n = 0;
        bool ok = true;
        if (key == "offset") ok = Number(value, &n), ev.offset = static_cast<int>(n);
        else if (key == "distance") ok = Number(value, &n), ev.distance = static_cast<int>(n);
        else if (key == "height") ok = Number(value, &n), ev.height = static_cast<int>(n);
        else if (key == "end") ok = Number(value, &n), ev.end = static_cast<int>(n);
        else if (key == "bone") ok = Number(value, &n), ev.bone = static_cast<int>(n);
        else if (key == "angle") ok = Fraction(value, &ev.angle);
        else return *error = where + "unknown field " + key, false;
        if (!ok) return *error = where + "bad value for " + key, false;
      }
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
  Put16(image, 4, SEQBANK_VERSION);
  Put16(image, 6, static_cast<uint32_t>(entries.size()));
  Put32(image, 8, static_cast<uint32_t>(events));
  size_t first = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const size_t at = SEQBANK_HEADERBYTES + i * SEQBANK_SEQUENCEBYTES;
    std::memcpy(image->data() + at, e.name.data(), e.name.size());
    Put16(image, at + 32, static_cast<uint32_t>(e.kind));
    Put16(image, at + 34, static_cast<uint32_t>(e.group));
    Put32(image, at + 36, e.flags);
    Put16(image, at + 40, static_cast<uint32_t>(e.duration));
    Put16(image, at + 42, static_cast<uint32_t>(first));
    PutF(image, at + 44, e.speed);
    PutF(image, at + 48, e.turn);
    (*image)[at + 52] = static_cast<uint8_t>(e.events.size());
    for (const Event& ev : e.events) {
      const size_t p = eventsAt + first * SEQBANK_EVENTBYTES;
      Put16(image, p, static_cast<uint32_t>(ev.type));
      Put16(image, p + 2, static_cast<uint32_t>(ev.time));
      Put16(image, p + 4, static_cast<uint16_t>(static_cast<int16_t>(ev.offset)));
      Put16(image, p + 6, static_cast<uint32_t>(ev.distance));
      Put16(image, p + 8, static_cast<uint32_t>(ev.height));
      Put16(image, p + 10, static_cast<uint32_t>(ev.end));
      PutF(image, p + 12, ev.angle);
      Put16(image, p + 16, static_cast<uint32_t>(ev.bone));
      ++first;
    }
  }
  return true;
}

}  // namespace seqbank
