// Archive images laid out by hand in the tests, byte by byte as the format
// tables give them (independent of the tools' writer).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bigtest {

using Bytes = std::vector<uint8_t>;

inline void PutBe(Bytes* b, uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) b->push_back(static_cast<uint8_t>(i >= 8 ? 0 : v >> (8 * i)));
}

struct Member {
  std::string name;
  std::string data;
};

// Lays an archive by hand, byte by byte as the format tables give it:
// kind 1 (0xC0 0xFB), 2 ("BIGF") or 3 ("BIG" + digit).
inline Bytes Archive(int kind, char digit, const std::vector<Member>& members, const Bytes& trailer = {}) {
  const int offw = kind == 1 ? 3 : kind == 2 ? 4 : digit - '0';
  const int sizew = kind == 1 ? 3 : kind == 2 ? 4 : (offw > 4 ? 4 : offw);
  size_t header = kind == 1 ? 6 : 16;
  for (const Member& m : members) header += offw + sizew + m.name.size() + 1;
  header += trailer.size();
  Bytes b;
  if (kind == 1) {
    b = {0xC0, 0xFB};
    PutBe(&b, header - 4, 2);
    PutBe(&b, members.size(), 2);
  } else {
    if (kind == 2)
      b = {'B', 'I', 'G', 'F'};
    else
      b = {'B', 'I', 'G', static_cast<uint8_t>(digit)};
    PutBe(&b, 0xDEADBEEF, 4);  // not read
    PutBe(&b, members.size(), 4);
    PutBe(&b, header, 4);
  }
  size_t offset = header;
  for (const Member& m : members) {
    PutBe(&b, offset, offw);
    PutBe(&b, m.data.size(), sizew);
    b.insert(b.end(), m.name.begin(), m.name.end());
    b.push_back(0);
    offset += m.data.size();
  }
  b.insert(b.end(), trailer.begin(), trailer.end());
  for (const Member& m : members) b.insert(b.end(), m.data.begin(), m.data.end());
  return b;
}

// The header file (".bh") of an image: one row (offset, size) per member.
inline Bytes HeaderFile(const std::vector<std::pair<uint32_t, uint32_t>>& rows) {
  Bytes b = {'B', 'I', 'G', 'H', 0, 0, 0, 0};
  PutBe(&b, rows.size(), 4);
  PutBe(&b, 0, 4);
  for (const auto& r : rows) {
    PutBe(&b, r.first, 4);
    PutBe(&b, r.second, 4);
  }
  return b;
}

}  // namespace bigtest
