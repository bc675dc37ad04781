#include "platform/lzpack.h"

#include "platform/lz.h"

namespace {

constexpr size_t kWindow = 131072;  // longest offset of the 4-byte command
constexpr size_t kMaxRun = 1028;    // longest run of the 4-byte command
constexpr int kHashBits = 16;
constexpr int kMaxChain = 128;
constexpr size_t kGoodEnough = 258;  // stop searching the chain past this length

uint32_t Hash3(const uint8_t* p) {
  const uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// A run as one command will code it.
struct Match {
  size_t length = 0;
  size_t offset = 0;
  int cost = 0;  // command bytes
  long Savings() const { return length ? static_cast<long>(length) - cost : 0; }
};

// The best way to code `length` matching bytes found `offset` back: each
// form that reaches that far, its length cut to the form's limit; the one
// that saves the most bytes, the longer one on a tie.
Match Code(size_t length, size_t offset) {
  Match best;
  auto consider = [&](size_t lo, size_t hi, size_t reach, int cost) {
    if (offset > reach || length < lo) return;
    Match m{length < hi ? length : hi, offset, cost};
    if (m.Savings() > best.Savings() || (m.Savings() == best.Savings() && m.length > best.length)) best = m;
  };
  consider(3, 10, 1024, 2);
  consider(4, 67, 16384, 3);
  consider(5, kMaxRun, kWindow, 4);
  return best;
}

class Writer {
 public:
  Writer(std::vector<uint8_t>* out, LzPackStats* stats) : out_(out), stats_(stats) {}

  // Writes literal runs of 4 to 112 bytes until fewer than 4 are pending;
  // the rest rides along with the next command.
  void FlushLiterals(const uint8_t* src, size_t* from, size_t to) {
    while (to - *from >= 4) {
      size_t n = (to - *from) & ~size_t{3};
      if (n > 112) n = 112;
      out_->push_back(static_cast<uint8_t>(0xE0 + n / 4 - 1));
      out_->insert(out_->end(), src + *from, src + *from + n);
      *from += n;
      ++stats_->literalruns;
      stats_->literals += n;
    }
  }

  void Run(const uint8_t* literals, size_t count, const Match& m) {
    const size_t o = m.offset - 1;
    const size_t length = m.length;
    const uint8_t lit = static_cast<uint8_t>(count);
    if (m.cost == 2) {
      out_->push_back(static_cast<uint8_t>(((o >> 3) & 0x60) | ((length - 3) << 2) | lit));
      out_->push_back(static_cast<uint8_t>(o & 0xFF));
      ++stats_->copy2;
    } else if (m.cost == 3) {
      out_->push_back(static_cast<uint8_t>(0x80 | (length - 4)));
      out_->push_back(static_cast<uint8_t>((lit << 6) | (o >> 8)));
      out_->push_back(static_cast<uint8_t>(o & 0xFF));
      ++stats_->copy3;
    } else {
      const size_t l = length - 5;
      out_->push_back(static_cast<uint8_t>(0xC0 | ((o >> 12) & 0x10) | ((l >> 6) & 0x0C) | lit));
      out_->push_back(static_cast<uint8_t>((o >> 8) & 0xFF));
      out_->push_back(static_cast<uint8_t>(o & 0xFF));
      out_->push_back(static_cast<uint8_t>(l & 0xFF));
      ++stats_->copy4;
    }
    out_->insert(out_->end(), literals, literals + count);
    stats_->literals += count;
  }

  void End(const uint8_t* literals, size_t count) {
    out_->push_back(static_cast<uint8_t>(0xFC | count));
    out_->insert(out_->end(), literals, literals + count);
    ++stats_->ends;
    stats_->literals += count;
  }

 private:
  std::vector<uint8_t>* out_;
  LzPackStats* stats_;
};

class MatchFinder {
 public:
  MatchFinder(const uint8_t* src, size_t size)
      : src_(src),
        size_(size),
        head_(size_t{1} << kHashBits, -1),
        prev_(size < kWindow ? size : kWindow, -1) {}

  // Enters every position below `to` into the chains.
  void InsertUpTo(size_t to) {
    for (; next_ < to; ++next_) {
      if (next_ + 3 > size_) continue;
      const uint32_t h = Hash3(src_ + next_);
      prev_[next_ % prev_.size()] = head_[h];
      head_[h] = static_cast<int64_t>(next_);
    }
  }

  // The most saving coded match at pos against the positions before it.
  Match Best(size_t pos) {
    Match best;
    if (pos + 3 > size_) return best;
    InsertUpTo(pos);
    const size_t limit = (size_ - pos < kMaxRun) ? size_ - pos : kMaxRun;
    int64_t cand = head_[Hash3(src_ + pos)];
    for (int chain = 0; cand >= 0 && chain < kMaxChain; ++chain) {
      const size_t c = static_cast<size_t>(cand);
      const size_t offset = pos - c;
      if (offset > kWindow || offset == 0) break;
      if (src_[c + best.length] == src_[pos + best.length] || best.length == 0) {
        size_t len = 0;
        while (len < limit && src_[c + len] == src_[pos + len]) ++len;
        const Match m = Code(len, offset);
        if (m.Savings() > best.Savings() || (m.Savings() == best.Savings() && m.length > best.length))
          best = m;
        if (len >= kGoodEnough || len == limit) break;
      }
      const int64_t next = prev_[c % prev_.size()];
      if (next >= cand) break;
      cand = next;
    }
    return best;
  }

 private:
  const uint8_t* src_;
  size_t size_;
  std::vector<int64_t> head_;
  std::vector<int64_t> prev_;
  size_t next_ = 0;
};

}  // namespace

std::vector<uint8_t> LZ_pack(const void* data, size_t size, LzPackStats* stats) {
  const uint8_t* src = static_cast<const uint8_t*>(data);
  LzPackStats local;
  if (!stats) stats = &local;
  *stats = LzPackStats{};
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
  Writer w(&out, stats);
  MatchFinder finder(src, size);

  size_t literal = 0;  // first byte not yet written
  size_t pos = 0;
  Match here = finder.Best(0);
  while (pos < size) {
    if (here.Savings() <= 0) {
      ++pos;
      here = finder.Best(pos);
      continue;
    }
    // One step of lazy matching: a better match at the next byte costs one
    // more literal and wins when it saves more than that.
    if (here.length < kGoodEnough && pos + 1 < size) {
      const Match next = finder.Best(pos + 1);
      if (next.Savings() > here.Savings() + 1) {
        ++pos;
        here = next;
        continue;
      }
    }
    w.FlushLiterals(src, &literal, pos);
    w.Run(src + literal, pos - literal, here);
    pos += here.length;
    literal = pos;
    here = finder.Best(pos);
  }
  w.FlushLiterals(src, &literal, size);
  w.End(src + literal, size - literal);
  return out;
}

bool LZ_packmember(const void* data, size_t size, std::vector<uint8_t>* out, LzPackStats* stats) {
  *out = LZ_pack(data, size, stats);
  if (out->size() < size && LZ_inplacesafe(out->data(), out->size(), size + LZ_INPLACEMARGIN)) return true;
  out->clear();
  return false;
}
