#include "platform/lzpack.h"

#include "platform/lz.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kWindow = 131072;  // longest offset of the 4-byte command
constexpr size_t kMaxRun = 1028;    // longest run of the 4-byte command
constexpr int kHashBits = 16;
constexpr int kMaxChain = 128;
constexpr size_t kGoodEnough = 258;  // stop searching the chain past this length

// How many bytes at a and b agree, at most limit; eight at a time while
// eight remain.
size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t len = 0;
  while (len + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (x != y) return len + static_cast<size_t>(__builtin_ctzll(x ^ y) / 8);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

uint32_t Hash3(const uint8_t* p) {
  const uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// A run as one command will code it.
struct Match {
  size_t length = 0;
  size_t offset = 0;
  int cost = 0;  // command bytes
};

// The fewest command bytes that code a run of length bytes from offset back,
// or 0 when no form reaches.
int CommandCost(size_t length, size_t offset) {
  if (offset <= 1024 && length >= 3 && length <= 10) return 2;
  if (offset <= 16384 && length >= 4 && length <= 67) return 3;
  if (offset <= kWindow && length >= 5 && length <= kMaxRun) return 4;
  return 0;
}

// The reach of each command form: the longest match within each is what
// the parse weighs, since a nearer match may be coded more cheaply.
constexpr size_t kReach[3] = {1024, 16384, kWindow};

// The longest match at a position within each reach (length 0: none).
struct Candidates {
  size_t length[3] = {0, 0, 0};
  size_t offset[3] = {0, 0, 0};
  size_t Longest() const { return length[2] > length[1] ? length[2] : length[1]; }
};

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

// The chain table: a power of two (a mask, not a division, per step)
// covering the window or the whole input when that is smaller.
size_t ChainSize(size_t size) {
  size_t n = 1;
  while (n < size && n < kWindow) n <<= 1;
  return n;
}

class MatchFinder {
 public:
  MatchFinder(const uint8_t* src, size_t size)
      : src_(src),
        size_(size),
        head_(size_t{1} << kHashBits, -1),
        prev_(ChainSize(size), -1),
        mask_(prev_.size() - 1) {}

  // Enters every position below `to` into the chains.
  void InsertUpTo(size_t to) {
    for (; next_ < to; ++next_) {
      if (next_ + 3 > size_) continue;
      const uint32_t h = Hash3(src_ + next_);
      prev_[next_ & mask_] = head_[h];
      head_[h] = static_cast<int64_t>(next_);
    }
  }

  // The longest matches at pos against the positions before it, one per
  // reach, each no longer than limit.
  Candidates Find(size_t pos, size_t limit) {
    Candidates found;
    if (pos + 3 > size_) return found;
    InsertUpTo(pos);
    int64_t cand = head_[Hash3(src_ + pos)];
    size_t longest = 0;
    for (int chain = 0; cand >= 0 && chain < kMaxChain; ++chain) {
      const size_t c = static_cast<size_t>(cand);
      const size_t offset = pos - c;
      if (offset > kWindow || offset == 0) break;
      // Chains run from near to far: a farther match counts only when it is
      // longer than every nearer one.
      if (src_[c + longest] == src_[pos + longest]) {
        const size_t len = MatchLength(src_ + c, src_ + pos, limit);
        if (len > longest && len >= 3) {
          longest = len;
          for (int k = 0; k < 3; ++k) {
            if (offset <= kReach[k] && len > found.length[k]) {
              found.length[k] = len;
              found.offset[k] = offset;
            }
          }
          if (len >= kGoodEnough || len == limit) break;
        }
      }
      const int64_t next = prev_[c & mask_];
      if (next >= cand) break;
      cand = next;
    }
    return found;
  }

 private:
  const uint8_t* src_;
  size_t size_;
  std::vector<int64_t> head_;
  std::vector<int64_t> prev_;
  size_t mask_;
  size_t next_ = 0;
};

// Positions parsed at once: the parse's tables stay small however large
// the input; matches do not reach past a block's end.
constexpr size_t kParseBlock = 65536;
// A match this long is taken as it is, and the positions it covers are not
// searched (runs of repeated data would otherwise cost a search per byte).
constexpr size_t kTakeWhole = 128;
// Costs in 1/16 bytes. Each command also costs kCommand: a little size is
// traded for fewer, longer commands, which unpack faster.
constexpr uint32_t kByte = 16;
constexpr uint32_t kCommand = 16;

// Chooses the commands for a block by the cost in bytes of reaching each
// position: a literal costs its byte, and one more for the literal-run
// command when it is the 4th, 116th, ... of a stretch (the stretch's last 0
// to 3 bytes ride with the next command for free); a run costs its cheapest
// command. Each position keeps the cheapest way to reach it (on a tie the
// one with fewer literals pending), which is exact but for that pending
// count.
class Parser {
 public:
  struct Step {
    size_t at;  // where the run's command codes from
    Match match;
  };

  // pending: literals before start not yet written.
  void Run(size_t start, size_t end, size_t pending, MatchFinder* finder) {
    const size_t n = end - start;
    cost_.assign(n + 1, UINT32_MAX);
    literals_.assign(n + 1, 0);
    length_.assign(n + 1, 0);
    offset_.assign(n + 1, 0);
    cost_[0] = 0;
    literals_[0] = static_cast<uint32_t>(pending);
    size_t searchFrom = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t here = cost_[i];
      const uint32_t lit = literals_[i] + 1;
      Relax(i + 1, here + kByte * (1 + ((lit >= 4 && (lit - 4) % 112 == 0) ? 1 : 0)), lit, 0, 0);
      if (i < searchFrom) continue;
      const size_t room = n - i < kMaxRun ? n - i : kMaxRun;
      const Candidates found = finder->Find(start + i, room);
      if (found.Longest() >= kTakeWhole) {
        const size_t len = found.Longest();
        const size_t offset = found.length[2] == len ? found.offset[2] : found.offset[1];
        Relax(i + len, here + Price(CommandCost(len, offset)), 0, len, offset);
        searchFrom = i + len;
        continue;
      }
      for (int k = 0; k < 3; ++k) {
        if (k > 0 && found.length[k] == found.length[k - 1]) continue;  // the nearer one codes it as well
        for (size_t len = 3; len <= found.length[k]; ++len) {
          const int c = CommandCost(len, found.offset[k]);
          if (c) Relax(i + len, here + Price(c), 0, len, found.offset[k]);
        }
      }
    }
    // The way back from the block's end, then in order.
    steps_.clear();
    for (size_t i = n; i > 0;) {
      if (length_[i]) {
        const size_t at = i - length_[i];
        steps_.push_back({start + at, Match{length_[i], offset_[i], CommandCost(length_[i], offset_[i])}});
        i = at;
      } else {
        --i;
      }
    }
    std::reverse(steps_.begin(), steps_.end());
  }

  const std::vector<Step>& Steps() const { return steps_; }

 private:
  static uint32_t Price(int commandBytes) { return kByte * static_cast<uint32_t>(commandBytes) + kCommand; }

  void Relax(size_t j, uint32_t cost, uint32_t literals, size_t length, size_t offset) {
    if (cost < cost_[j] || (cost == cost_[j] && literals < literals_[j])) {
      cost_[j] = cost;
      literals_[j] = literals;
      length_[j] = static_cast<uint32_t>(length);
      offset_[j] = static_cast<uint32_t>(offset);
    }
  }

  std::vector<uint32_t> cost_, literals_, length_, offset_;
  std::vector<Step> steps_;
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
  Parser parser;
  size_t literal = 0;  // first byte not yet written
  for (size_t start = 0; start < size;) {
    const size_t end = size - start > kParseBlock ? start + kParseBlock : size;
    parser.Run(start, end, start - literal, &finder);
    for (const Parser::Step& step : parser.Steps()) {
      w.FlushLiterals(src, &literal, step.at);
      w.Run(src + literal, step.at - literal, step.match);
      literal = step.at + step.match.length;
    }
    start = end;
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
