#include "platform/lzpack.h"

#include <cstring>

namespace {

constexpr size_t kWindow = 131072;  // longest offset of the 4-byte command
constexpr size_t kMaxRun = 1028;    // longest run of the 4-byte command
constexpr int kHashBits = 16;
constexpr int kMaxChain = 96;

uint32_t Hash3(const uint8_t* p) {
  const uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Bytes of the command that codes a run, 0 when no command can.
int RunCost(size_t length, size_t offset) {
  if (length >= 3 && length <= 10 && offset <= 1024) return 2;
  if (length >= 4 && length <= 67 && offset <= 16384) return 3;
  if (length >= 5 && offset <= kWindow) return 4;
  return 0;
}

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>* out) : out_(out) {}

  // Writes literal runs of 4 to 112 bytes until fewer than 4 are pending;
  // the rest rides along with the next command.
  void FlushLiterals(const uint8_t* src, size_t* from, size_t to) {
    while (to - *from >= 4) {
      size_t n = (to - *from) & ~size_t{3};
      if (n > 112) n = 112;
      out_->push_back(static_cast<uint8_t>(0xE0 + n / 4 - 1));
      out_->insert(out_->end(), src + *from, src + *from + n);
      *from += n;
    }
  }

  void Run(const uint8_t* literals, size_t count, size_t length, size_t offset) {
    const size_t o = offset - 1;
    const uint8_t lit = static_cast<uint8_t>(count);
    if (RunCost(length, offset) == 2) {
      out_->push_back(static_cast<uint8_t>(((o >> 3) & 0x60) | ((length - 3) << 2) | lit));
      out_->push_back(static_cast<uint8_t>(o & 0xFF));
    } else if (RunCost(length, offset) == 3) {
      out_->push_back(static_cast<uint8_t>(0x80 | (length - 4)));
      out_->push_back(static_cast<uint8_t>((lit << 6) | (o >> 8)));
      out_->push_back(static_cast<uint8_t>(o & 0xFF));
    } else {
      const size_t l = length - 5;
      out_->push_back(static_cast<uint8_t>(0xC0 | ((o >> 12) & 0x10) | ((l >> 6) & 0x0C) | lit));
      out_->push_back(static_cast<uint8_t>((o >> 8) & 0xFF));
      out_->push_back(static_cast<uint8_t>(o & 0xFF));
      out_->push_back(static_cast<uint8_t>(l & 0xFF));
    }
    out_->insert(out_->end(), literals, literals + count);
  }

  void End(const uint8_t* literals, size_t count) {
    out_->push_back(static_cast<uint8_t>(0xFC | count));
    out_->insert(out_->end(), literals, literals + count);
  }

 private:
  std::vector<uint8_t>* out_;
};

}  // namespace

std::vector<uint8_t> LZ_pack(const void* data, size_t size) {
  const uint8_t* src = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> out;
  out.reserve(size / 2 + 16);
  if (size < (size_t{1} << 24)) {
    out.insert(out.end(), {0x10, 0xFB, static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
                           static_cast<uint8_t>(size)});
  } else {
    const uint64_t s = size;
    out.insert(out.end(), {0x90, 0xFB, static_cast<uint8_t>(s >> 24), static_cast<uint8_t>(s >> 16),
                           static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s)});
  }
  Writer w(&out);

  std::vector<int64_t> head(size_t{1} << kHashBits, -1);
  std::vector<int64_t> prev(kWindow, -1);
  auto insert = [&](size_t pos) {
    if (pos + 3 > size) return;
    const uint32_t h = Hash3(src + pos);
    prev[pos % kWindow] = head[h];
    head[h] = static_cast<int64_t>(pos);
  };

  size_t literal = 0;  // first byte not yet written
  size_t pos = 0;
  while (pos < size) {
    size_t best = 0, bestoffset = 0;
    if (pos + 3 <= size) {
      const size_t limit = (size - pos < kMaxRun) ? size - pos : kMaxRun;
      int64_t cand = head[Hash3(src + pos)];
      for (int chain = 0; cand >= 0 && chain < kMaxChain; ++chain) {
        const size_t c = static_cast<size_t>(cand);
        const size_t offset = pos - c;
        if (offset > kWindow || offset == 0) break;
        size_t len = 0;
        while (len < limit && src[c + len] == src[pos + len]) ++len;
        // A longer run wins when some command can code it; runs of equal
        // length keep the nearer offset (the cheaper command).
        if (len > best && RunCost(len, offset)) {
          best = len;
          bestoffset = offset;
          if (len == limit) break;
        }
        const int64_t next = prev[c % kWindow];
        if (next >= cand) break;
        cand = next;
      }
    }
    if (best == 0) {
      insert(pos);
      ++pos;
      continue;
    }
    w.FlushLiterals(src, &literal, pos);
    w.Run(src + literal, pos - literal, best, bestoffset);
    for (size_t i = 0; i < best; ++i) insert(pos + i);
    pos += best;
    literal = pos;
  }
  w.FlushLiterals(src, &literal, size);
  w.End(src + literal, size - literal);
  return out;
}
