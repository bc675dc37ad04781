/*
 * Turns a bank held as plain records into the bytes of a bank image, and lists such an image
 * through the bank's own reader. Every byte goes through or into a Bytes buffer, lowest byte
 * first. The payload functions give the bytes an entry carries; Write copies them as they are, so
 * kind and payload must agree before it is called. Write checks names, runs and indices, then lays
 * out header, name pool, auxiliary bytes, run table, follow-ups, descriptors, entries and a
 * name-sorted index. The data area size in the header counts the records' memory, not their file
 * bytes.
 */
#include "tools/animbank/bank_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "anim/animbank.h"
#include "platform/hashtable.h"

namespace animbank::image {

namespace AB = Animation::Bank;

// Keeps the low eight bits only, so U16 and U32 can pass their value on unmasked: U16(0x1234)
// appends 34 then 12.
Bytes& Bytes::U8(uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  return *this;
}
Bytes& Bytes::U16(uint32_t v) { return U8(v).U8(v >> 8); }
Bytes& Bytes::U32(uint32_t v) { return U16(v).U16(v >> 16); }
Bytes& Bytes::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return U32(bits);
}
// The last byte of the width is always zero: a width of 32 keeps at most 31 characters and cuts
// the rest. A width of size + 1 keeps the whole string and its terminator.
Bytes& Bytes::Text(const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) U8(i < s.size() && i + 1 < width ? static_cast<uint8_t>(s[i]) : 0);
  return *this;
}
// Counts from mark, not from the start of the buffer: with mark 5 and 11 bytes written, two zeros
// follow. The mark must not lie past the end.
Bytes& Bytes::Pad4(size_t mark) {
  while ((out.size() - mark) % 4) U8(0);
  return *this;
}

// Four leading bytes, then 56 a clip. The second and third bytes are counts as well
// (PayloadMemoryBytes reads them), zero here because no such records follow.
std::vector<uint8_t> ClipPayload(const std::vector<Clip>& clips) {
  Bytes b;
  b.U8(static_cast<uint32_t>(clips.size())).U8(0).U8(0).U8(0);
  for (const Clip& c : clips) {
    b.Text(c.animation, 32);
    for (int16_t v : {c.start, c.leadIn, c.length, c.inPoint, c.outPoint, c.overlap, c.curve})
      b.U16(static_cast<uint16_t>(v));
    b.F32(c.headingOffset).F32(c.rate).U16(c.flags);
  }
  return b.out;
}

std::vector<uint8_t> MemberPayload(const std::vector<uint16_t>& members) {
  Bytes b;
  b.U8(static_cast<uint32_t>(members.size())).Pad4(0);
  for (uint16_t m : members) b.U16(m).U16(0);
  return b.out;
}

// Each entry takes 12 bytes with its floats right after the 16-bit index, so in the file they are
// not aligned to four.
std::vector<uint8_t> SpeedSetPayload(const std::vector<SetEntry>& entries) {
  Bytes b;
  b.U8(static_cast<uint32_t>(entries.size())).Pad4(0);
  for (const SetEntry& e : entries) b.U16(e.index).F32(e.a).F32(e.b).U16(0);
  return b.out;
}

std::vector<uint8_t> DirectionSetPayload(const std::vector<SetEntry>& entries) {
  Bytes b;
  // The count sits at byte 12, after three floats, and is one more than the entries written: two
  // entries store 3. PayloadMemoryBytes reads this stored count, so it reckons 3 * 36 = 108 bytes
  // for them.
  b.F32(0.0f).F32(0.0f).F32(0.0f).U8(static_cast<uint32_t>(entries.size() + 1)).Pad4(0);
  for (const SetEntry& e : entries) {
    b.U16(e.index).F32(e.cap);
    for (int k = 0; k < 3; ++k) b.F32(e.x[k]).F32(e.y[k]);
    b.U16(0);
  }
  return b.out;
}

namespace {

uint32_t Round4(uint32_t n) { return (n + 3) & ~3u; }

// Bytes past the end read as zero, so a short payload gives a smaller number instead of a read out
// of bounds.
uint32_t Le32(const std::vector<uint8_t>& p, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | (at + i < p.size() ? p[at + i] : 0);
  return v;
}

// Memory bytes of a kind's payload as the data area counts them.
uint32_t PayloadMemoryBytes(const Entry& e) {
  const std::vector<uint8_t>& p = e.payload;
  auto byteAt = [&](size_t i) -> uint32_t { return i < p.size() ? p[i] : 0; };
  // Works from the counts inside the payload, so it must change together with the payload layouts:
  // two clips of 56 file bytes each count as 2 * 40 = 80 bytes of memory.
  switch (e.kind) {
    case AB::KIND_CLIP:
      return 40 * byteAt(0) + 20 * byteAt(1) + 20 * byteAt(2);
    case AB::KIND_PRESENTATION:
      return 24 * byteAt(0) + 60 * byteAt(1);
    case AB::KIND_VALUE_BLEND:
    case AB::KIND_SET:
      return 4 * byteAt(0);
    case AB::KIND_FRAME_BLEND:
      return 24 * byteAt(0);
    case AB::KIND_SPEED_BLEND:
      return 20 * byteAt(0);
    case AB::KIND_DIRECTION_BLEND:
      return 36 * byteAt(12);
    case AB::KIND_CAMERA:
      return 24 * Le32(p, 0);
    default:
      return 0;
  }
}

// The common part is 16 bytes. Request kind 1 adds the start frame and two bytes of padding (20 in
// all), kind 6 adds three words (28).
void WriteFollowUp(Bytes& b, const FollowUp& f) {
  const size_t mark = b.out.size();
  b.F32(f.param).U16(f.requestKind).U16(f.param1).U16(f.param2).U16(f.value).U16(f.target).U16(f.tag);
  if (f.requestKind == 1) b.U16(f.startFrame).Pad4(mark);
  if (f.requestKind == 6)
    for (uint32_t v : f.requestValues) b.U32(v);
}

bool Refuse(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

uint32_t DataAreaBytes(const Bank& bank) {
  uint32_t c = 0;
  // 24 bytes a follow-up, or 48 when its request kind carries extra values.
  for (const FollowUp& f : bank.followUps) c += 4 + 20 + (f.requestKind == 1 || f.requestKind == 6 ? 24 : 0);
  c += static_cast<uint32_t>(AB::DESCRIPTOR_BYTES * bank.entries.size());
  for (const Entry& e : bank.entries) {
    c += static_cast<uint32_t>(AB::EntryObjectBytes(e.kind));
    // Labels and follow-up indices are two arrays, each rounded up by itself: three links take 8 +
    // 8 bytes, not 12.
    c += 2 * Round4(2 * static_cast<uint32_t>(e.linkLabels.size()));
    if (e.followUp.requestKind == 1 || e.followUp.requestKind == 6) c += 24;
    for (const Event& ev : e.events)
      c += 4 + static_cast<uint32_t>(AB::EventMemoryBytes(AB::EventFormatOf(ev.type)));
    c += PayloadMemoryBytes(e);
  }
  return c;
}

// The image is assigned only at the very end, so a refusal leaves the caller's old bytes
// untouched.
bool Write(const Bank& bank, std::vector<uint8_t>* image, std::string* error) {
  const size_t n = bank.entries.size();
  if (n >= AB::NONE) return Refuse(error, "too many entries (at most 65534)");
  // Names: unique, one hash each, in a pool in entry order.
  std::map<uint32_t, const std::string*> hashes;
  std::vector<uint32_t> nameOffset(n);
  Bytes pool;
  for (size_t i = 0; i < n; ++i) {
    const std::string& name = bank.entries[i].name;
    // Names are hashed and stored as NUL-ended strings, so one with a NUL inside would be cut
    // short.
    if (name.empty() || name.find('\0') != std::string::npos) return Refuse(error, "entry " + std::to_string(i) + " has no name");
    const uint32_t h = HASH_string(name.c_str(), HASH_SEED);
    // A failed emplace returns the earlier name under that hash, which tells a repeated name from
    // two names that collide.
    const auto [at, fresh] = hashes.emplace(h, &name);
    if (!fresh) {
      if (*at->second == name) return Refuse(error, "the name " + name + " repeats");
      return Refuse(error, "the names " + *at->second + " and " + name + " share one hash");
    }
    nameOffset[i] = static_cast<uint32_t>(pool.out.size());
    pool.Text(name, name.size() + 1);
  }
  // Runs of one kind and group are contiguous; the table holds each run's start.
  uint32_t groups = 0;
  for (const Entry& e : bank.entries) {
    if (e.kind >= static_cast<uint32_t>(AB::ENTRY_KINDS)) return Refuse(error, e.name + ": kind " + std::to_string(e.kind));
    // The highest group number plus one, so unused numbers below it take table slots too.
    groups = std::max<uint32_t>(groups, e.group + 1u);
  }
  // One row a kind, one column a group: with 3 groups, kind 4 and group 2 use slot 14. A slot left
  // at -1 has no run.
  std::vector<int32_t> table(static_cast<size_t>(AB::ENTRY_KINDS) * groups, -1);
  std::set<std::pair<uint32_t, uint16_t>> closed;
  for (size_t i = 0; i < n; ++i) {
    const Entry& e = bank.entries[i];
    const auto run = std::make_pair(e.kind, e.group);
    if (i > 0) {
      const Entry& p = bank.entries[i - 1];
      // A run is closed once the next entry differs in kind or group; meeting it again is refused,
      // since the table can hold only one start for it.
      if (p.kind != e.kind || p.group != e.group) closed.insert({p.kind, p.group});
    }
    if (closed.count(run)) return Refuse(error, e.name + ": the run of its kind and group is split");
    int32_t& start = table[static_cast<size_t>(e.kind) * groups + e.group];
    if (start < 0) start = static_cast<int32_t>(i);
  }
  const size_t k = bank.followUps.size();
  auto checkFollowUp = [&](const FollowUp& f, const std::string& where) {
    if (f.target != AB::NONE && f.target >= n) return Refuse(error, where + ": follow-up target past the entries");
    return true;
  };
  for (size_t i = 0; i < k; ++i)
    if (!checkFollowUp(bank.followUps[i], "follow-up " + std::to_string(i))) return false;
  if (bank.descriptors.size() > n) return Refuse(error, "more descriptors than entries");
  for (const Descriptor& d : bank.descriptors)
    if (d.member >= n || d.groupHead >= n || (d.next != AB::NONE && d.next >= n))
      return Refuse(error, "a descriptor names an entry past the entries");

  Bytes b;
  // Seven 32-bit fields; the sizes of the name pool and auxiliary bytes come ahead of those
  // blocks, which follow unpadded.
  b.U32(bank.reserved).U32(static_cast<uint32_t>(n)).U32(groups).U32(static_cast<uint32_t>(k));
  b.U32(static_cast<uint32_t>(pool.out.size())).U32(static_cast<uint32_t>(bank.auxiliary.size()));
  b.U32(DataAreaBytes(bank));
  b.out.insert(b.out.end(), pool.out.begin(), pool.out.end());
  b.out.insert(b.out.end(), bank.auxiliary.begin(), bank.auxiliary.end());
  for (int32_t v : table) b.U32(static_cast<uint32_t>(v));
  for (const FollowUp& f : bank.followUps) WriteFollowUp(b, f);
  for (size_t i = 0; i < n; ++i) {
    // An entry without a descriptor becomes a group of one: its own member and head, with no next.
    Descriptor d;
    d.member = d.groupHead = static_cast<uint16_t>(i);
    if (i < bank.descriptors.size()) d = bank.descriptors[i];
    b.U16(d.member).U16(d.next).U16(d.groupHead);
    for (float p : d.position) b.F32(p);
    b.F32(d.heading).U16(0);
  }
  for (size_t i = 0; i < n; ++i) {
    const Entry& e = bank.entries[i];
    if (e.linkLabels.size() != e.linkFollowUps.size() || e.linkLabels.size() > 0xFFFF)
      return Refuse(error, e.name + ": link labels and follow-ups differ in number");
    if (e.events.size() > 0xFF) return Refuse(error, e.name + ": more than 255 events");
    if (!checkFollowUp(e.followUp, e.name)) return false;
    b.U32(e.kind);
    // Padding is measured from after the kind word. The fixed fields end at 13 bytes and are
    // padded to 16; after the link arrays the own follow-up index gets two more zeros.
    const size_t mark = b.out.size();
    b.U32(nameOffset[i]).U32(e.flags).U16(e.group).U16(static_cast<uint32_t>(e.linkLabels.size()));
    b.U8(static_cast<uint32_t>(e.events.size())).Pad4(mark);
    for (uint16_t v : e.linkLabels) b.U16(v);
    for (uint16_t v : e.linkFollowUps) b.U16(v);
    b.U16(e.ownFollowUp).Pad4(mark);
    WriteFollowUp(b, e.followUp);
    for (const Event& ev : e.events) {
      const int format = AB::EventFormatOf(ev.type);
      // The format's file size includes the four bytes of type and frame, which body leaves out.
      if (format < 0 || format == 12 || ev.body.size() + 4 != AB::EventFileBytes(format))
        return Refuse(error, e.name + ": event " + std::to_string(ev.type) + " does not fit its format");
      b.U16(ev.type).U16(static_cast<uint16_t>(ev.frame));
      b.out.insert(b.out.end(), ev.body.begin(), ev.body.end());
    }
    b.out.insert(b.out.end(), e.payload.begin(), e.payload.end());
  }
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  // Orders by byte value, so capitals come before small letters. Names are unique by now, so no
  // two compare equal.
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    return std::strcmp(bank.entries[x].name.c_str(), bank.entries[y].name.c_str()) < 0;
  });
  for (uint32_t i : order) b.U32(i);
  *image = std::move(b.out);
  return true;
}

bool Describe(const std::vector<uint8_t>& image, std::string* text, std::string* error) {
  // Clears the reader's bank table before the new bank is created, so this must not run while
  // another bank is still needed.
  AB::ResetBankTable();
  char fault[160];
  AB::SequenceBank* bank = AB::SequenceBank::Create(image.data(), image.size(), nullptr, fault, sizeof fault);
  if (!bank) return Refuse(error, fault);
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "bank: %d entries, %d groups, %d follow-ups, %u auxiliary bytes\n", bank->Count(),
                bank->GroupCount(), bank->FollowUpCount(), bank->AuxiliaryBytes());
  out += line;
  for (int i = 0; i < bank->FollowUpCount(); ++i) {
    const AB::FollowUpRecord* f = bank->FollowUpAt(i);
    std::snprintf(line, sizeof line, "followup %d request=%u target=%u value=%u tag=%u start=%u\n", i, f->requestKind,
                  f->target, f->value, f->tag, f->startFrame);
    out += line;
  }
  for (int i = 0; i < bank->Count(); ++i) {
    const AB::Sequence* s = bank->At(i);
    const AB::Descriptor* d = bank->DescriptorAt(i);
    std::snprintf(line, sizeof line,
                  "entry %d %s kind=%u group=%u flags=0x%x links=%u events=%u alternatives=%d head=%u next=%u\n", i,
                  s->name, s->GetKind(), s->group, s->flags, s->linkCount, s->eventCount, s->CountAlternatives(),
                  d->groupHead, d->next);
    out += line;
    for (int e = 0; e < s->eventCount; ++e) {
      std::snprintf(line, sizeof line, "  event %u frame=%d format=%u\n", s->events[e]->type, s->events[e]->frame,
                    s->events[e]->format);
      out += line;
    }
  }
  // The listing holds copies of all it prints, so the bank can go before the text is handed over.
  bank->Release();
  *text = out;
  return true;
}

}  // namespace animbank::image
