// Database image writer.
#include "tools/dbbuild/dbwriter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>

namespace dbbuild {
namespace {

// Serialises tables into one image addressed by byte positions, little-endian except for packed
// fields, which are bit strings. WriteImage first has PlanTable check each table and fix its
// record layout, then builds perfect hashes for table and attribute names, since both sizes must
// be known before anything can be placed. It then assigns positions, fills a zeroed buffer and
// collects texts in a shared pool, which is appended at the end. Hash seeds come from a fixed
// sequence, so equal input and start seed give equal images.
constexpr size_t kMaxImage = 0x4000000;  // handles address 64 MiB
constexpr size_t kMaxText = 0xFFFF;      // 16-bit string lengths

// A zero-filled buffer for everything before the strings. PutBits relies on the zeros because it
// only sets bits. Positions are not checked here; they come from the placement step in WriteImage.
class ImageBytes {
 public:
  explicit ImageBytes(size_t size) : bytes_(size, 0) {}
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  uint8_t* At(size_t at) { return bytes_.data() + at; }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Writes value into width bits at bit position pos of the bytes at p, most
// significant bit first.
void PutBits(uint8_t* p, uint64_t pos, int width, uint32_t value) {
  // Fields may cross byte borders. Value 5 in 3 bits at position 6 sets 0x02 in the first byte,
  // leaves its last bit clear and sets 0x80 in the next.
  for (int b = width - 1; b >= 0; --b, ++pos) {
    if ((value >> b) & 1) p[pos / 8] |= static_cast<uint8_t>(0x80u >> (pos % 8));
  }
}

// Where a table's values go in a record. An attribute index is a place in order, not a schema
// column, and minimum and maximum are indexed by packed attribute alone.
struct Layout {
  std::vector<int> order;  // attribute index -> column index
  int words = 0;           // int + float + string attributes
  int kindCount[4] = {0, 0, 0, 0};
  std::vector<int32_t> minimum, maximum;  // per packed attribute
  int recordSize = 0;
};

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Expects an empty Layout, as it appends to it. The checks come before any use of the rows, so
// later code can index row[c] freely.
bool PlanTable(const Table& t, Layout* layout, std::string* error) {
  const std::string where = "table \"" + t.name + "\"";
  if (t.columns.empty()) return Fail(error, where + ": no columns");
  for (size_t c = 0; c < t.columns.size(); ++c) {
    const Column& col = t.columns[c];
    if (col.name.empty() || col.name.size() > kMaxText) return Fail(error, where + ": bad column name");
    for (size_t d = 0; d < c; ++d)
      if (t.columns[d].name == col.name) return Fail(error, where + ": column \"" + col.name + "\" twice");
    if (col.kind < kInt || col.kind > kPacked) return Fail(error, where + ": bad kind of " + col.name);
  }
  for (size_t r = 0; r < t.rows.size(); ++r)
    if (t.rows[r].size() != t.columns.size())
      return Fail(error, where + ": row with the wrong number of values");
  // Groups attributes by kind and keeps schema order within a kind. Columns name (string), id
  // (int), age (packed), height (float) give order {1, 3, 0, 2}.
  for (int kind = kInt; kind <= kPacked; ++kind) {
    for (size_t c = 0; c < t.columns.size(); ++c) {
      if (t.columns[c].kind != kind) continue;
      layout->order.push_back(static_cast<int>(c));
      ++layout->kindCount[kind];
    }
  }
  layout->words = layout->kindCount[0] + layout->kindCount[1] + layout->kindCount[2];
  uint64_t bits = 0;
  for (int a = layout->words; a < static_cast<int>(layout->order.size()); ++a) {
    int c = layout->order[a];
    const Column& col = t.columns[c];
    int32_t lo = col.minimum, hi = col.maximum;
    // Without a declared range the rows set the tightest one; an empty table gets 0 to 0, which
    // still takes one bit.
    if (!col.hasRange) {
      lo = hi = t.rows.empty() ? 0 : t.rows[0][c].i;
      for (const auto& row : t.rows) {
        lo = std::min(lo, row[c].i);
        hi = std::max(hi, row[c].i);
      }
    } else {
      if (lo > hi) return Fail(error, where + ": column \"" + col.name + "\": minimum above maximum");
      for (const auto& row : t.rows)
        if (row[c].i < lo || row[c].i > hi)
          return Fail(error, where + ": column \"" + col.name + "\": value " + std::to_string(row[c].i) +
                                 " outside its range");
    }
    int width = PackedWidth(lo, hi);
    // A span of 2^31 or more needs 32 bits and is refused; such a column has to be an int.
    if (width >= 32)
      return Fail(error, where + ": column \"" + col.name + "\": range too wide for a packed column");
    layout->minimum.push_back(lo);
    layout->maximum.push_back(hi);
    bits += width;
  }
  // Three words and 10 packed bits take 12 + 2 = 14 bytes, rounded up to 16 below.
  uint64_t size = 4 * static_cast<uint64_t>(layout->words) + (bits + 7) / 8;
  size = (size + 3) & ~uint64_t{3};  // every record keeps its words aligned
  // Tested in 64 bits before the cast to int.
  if (size > kMaxImage) return Fail(error, where + ": records too large");
  layout->recordSize = static_cast<int>(size);
  for (const auto& row : t.rows)
    for (size_t c = 0; c < t.columns.size(); ++c)
      if (t.columns[c].kind == kString && row[c].s.size() > kMaxText)
        return Fail(error, where + ": text longer than 65535 bytes");
  return true;
}

// Stores each distinct text once, as a two-byte length, low byte first, and the bytes without a
// terminator. Add returns an offset within the pool: the first text "ab" gets 0 and the next new
// one 4.
class StringPool {
 public:
  uint32_t Add(const std::string& text) {
    auto it = offsets_.find(text);
    if (it != offsets_.end()) return it->second;
    uint32_t at = static_cast<uint32_t>(bytes_.size());
    bytes_.push_back(static_cast<uint8_t>(text.size()));
    bytes_.push_back(static_cast<uint8_t>(text.size() >> 8));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    offsets_.emplace(text, at);
    return at;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::map<std::string, uint32_t> offsets_;
  std::vector<uint8_t> bytes_;
};

uint32_t NextSeed(uint32_t* x) {
  *x = *x * 214013u + 2531011u;
  // Mixes high bits into the low ones of the result only; the state in x goes on unmixed, so the
  // sequence depends on the start seed alone.
  return *x ^ (*x >> 15);
}

}  // namespace

// A lookup must repeat this exactly, with the stored seeds and the length of g as size. Characters
// are sign-extended explicitly, so bytes from 0x80 up hash alike whether char is signed or not.
// Unsigned arithmetic wraps, and size 0 gives 0 instead of a division by zero.
uint32_t HashName(const std::string& name, uint32_t seed, uint32_t size) {
  auto sx = [](char c) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))); };
  uint32_t h = seed + 128u * (name.empty() ? 0u : sx(name[0]));
  for (char c : name) h = (h * 1000003u) ^ sx(c);
  uint32_t length = static_cast<uint32_t>(name.size());
  return size ? (length ^ h) % size : 0;
}

int PackedWidth(int32_t minimum, int32_t maximum) {
  // Unsigned subtraction gives the right span even from INT32_MIN to INT32_MAX, where a signed one
  // would overflow. A range of 0 to 100 has span 100 and takes 7 bits. The minimum must not exceed
  // the maximum.
  uint32_t span = static_cast<uint32_t>(maximum) - static_cast<uint32_t>(minimum);
  if (span == 0) return 1;
  int bits = 0;
  while (span) {
    ++bits;
    span >>= 1;
  }
  return bits;
}

// On success g[h1] + g[h2] is the position of a name in names, with h1 and h2 its hashes under
// seed1 and seed2. A name outside the list also gets some sum, so a lookup has to compare the name
// itself. An empty list succeeds with an empty g.
bool BuildPerfectHash(const std::vector<std::string>& names, uint32_t startSeed, PerfectHash* hash,
                      std::string* error) {
  const size_t n = names.size();
  hash->g.clear();
  hash->seed1 = hash->seed2 = 0;
  if (n == 0) return true;
  // Equal names would form the same edge under every seed pair, so no attempt could succeed.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (names[i] == names[j]) return Fail(error, "name \"" + names[i] + "\" twice");
  // Each name is an edge between its two hash values; an acyclic graph lets
  // the displacements give every edge its own index.
  // A prime size: the hash's low bits alone depend only on the low bits of
  // the seeds, so a power of two would leave few distinct graphs to try.
  uint32_t m = static_cast<uint32_t>(2 * n + n / 2 + 1);
  auto prime = [](uint32_t p) {
    if (p < 2) return false;
    for (uint32_t d = 2; d * d <= p; ++d)
      if (p % d == 0) return false;
    return true;
  };
  while (!prime(m)) ++m;
  std::vector<uint32_t> u(n), v(n), parent(m);
  uint32_t x = startSeed;
  for (int attempt = 0; attempt < 100000; ++attempt) {
    uint32_t s1 = NextSeed(&x), s2 = NextSeed(&x);
    // Union-find over the vertices, reset for each attempt; find shortens the paths it walks.
    std::iota(parent.begin(), parent.end(), 0u);
    auto find = [&](uint32_t a) {
      while (parent[a] != a) a = parent[a] = parent[parent[a]];
      return a;
    };
    bool acyclic = true;
    for (size_t k = 0; k < n && acyclic; ++k) {
      u[k] = HashName(names[k], s1, m);
      v[k] = HashName(names[k], s2, m);
      uint32_t a = find(u[k]), b = find(v[k]);
      // Both ends equal, or already connected, means that this edge closes a cycle; the next seed
      // pair is then tried.
      if (u[k] == v[k] || a == b) acyclic = false;
      parent[a] = b;
    }
    if (!acyclic) continue;
    std::vector<std::vector<std::pair<uint32_t, int>>> edges(m);
    for (size_t k = 0; k < n; ++k) {
      edges[u[k]].push_back({v[k], static_cast<int>(k)});
      edges[v[k]].push_back({u[k], static_cast<int>(k)});
    }
    std::vector<int64_t> g(m, 0);
    std::vector<bool> seen(m, false);
    bool fits = true;
    // Walks each tree from a root whose g is 0. If edge 3 leads from the root to b, g[b] = 3; if
    // edge 1 leads on from b to c, g[c] = 1 - 3 = -2, and the sum of both ends is again the edge's
    // index.
    for (uint32_t root = 0; root < m; ++root) {
      if (seen[root]) continue;
      seen[root] = true;
      std::vector<uint32_t> stack{root};
      while (!stack.empty()) {
        uint32_t a = stack.back();
        stack.pop_back();
        for (auto [b, k] : edges[a]) {
          // In an acyclic graph a neighbour already seen is the one the walk came from, so its
          // value is settled.
          if (seen[b]) continue;
          seen[b] = true;
          g[b] = k - g[a];
          // Alternating differences can grow along a path, hence 64-bit values that must fit the
          // 32 bits stored.
          if (g[b] < INT32_MIN || g[b] > INT32_MAX) fits = false;
          stack.push_back(b);
        }
      }
    }
    if (!fits) continue;
    hash->seed1 = s1;
    hash->seed2 = s2;
    hash->g.assign(g.begin(), g.end());
    return true;
  }
  return Fail(error, "no perfect hash found");
}

bool WriteImage(const std::vector<Table>& tables, std::vector<uint8_t>* image, std::string* error,
                uint32_t startSeed) {
  const size_t n = tables.size();
  std::vector<Layout> layouts(n);
  std::vector<std::string> tableNames;
  for (size_t t = 0; t < n; ++t) {
    if (tables[t].name.empty() || tables[t].name.size() > kMaxText) return Fail(error, "bad table name");
    if (!PlanTable(tables[t], &layouts[t], error)) return false;
    tableNames.push_back(tables[t].name);
  }
  PerfectHash tableHash;
  std::string why;
  if (!BuildPerfectHash(tableNames, startSeed, &tableHash, &why)) return Fail(error, "tables: " + why);
  std::vector<PerfectHash> attributeHashes(n);
  for (size_t t = 0; t < n; ++t) {
    std::vector<std::string> names;
    // Names go in attribute order, so the hash yields an attribute index, not a schema column.
    for (int c : layouts[t].order) names.push_back(tables[t].columns[c].name);
    if (!BuildPerfectHash(names, startSeed + 7919u * static_cast<uint32_t>(t + 1), &attributeHashes[t], &why))
      return Fail(error, "table \"" + tables[t].name + "\": " + why);
  }

  // Placement: directory, table-name hash, then per table its header,
  // attribute-name hash and record block; the strings last.
  uint64_t at = 4 * (4 + static_cast<uint64_t>(n));
  const uint64_t tableHashAt = at;
  at += 4 * (3 + tableHash.g.size());
  std::vector<uint64_t> headerAt(n), hashAt(n), blockAt(n);
  for (size_t t = 0; t < n; ++t) {
    const Layout& l = layouts[t];
    headerAt[t] = at;
    // Seven words (name, hash position, record size, four kind counts), a minimum and maximum for
    // each packed attribute, and one name position per attribute. The writes below must match this
    // sum.
    at += 4 * (7 + 2 * static_cast<uint64_t>(l.kindCount[3]) + l.order.size());
    hashAt[t] = at;
    at += 4 * (3 + attributeHashes[t].g.size());
    blockAt[t] = at;
    at += 8 + static_cast<uint64_t>(l.recordSize) * tables[t].rows.size();
    // Checked before the buffer is allocated and before positions are cut to 32 bits.
    if (at > kMaxImage) return Fail(error, "image larger than 64 MiB");
  }
  const uint64_t stringsAt = at;

  StringPool pool;
  ImageBytes out(static_cast<size_t>(stringsAt));
  auto putHash = [&](uint64_t where, const PerfectHash& h) {
    out.Put32(where, h.seed1);
    out.Put32(where + 4, h.seed2);
    out.Put32(where + 8, static_cast<uint32_t>(h.g.size()));
    for (size_t k = 0; k < h.g.size(); ++k) out.Put32(where + 12 + 4 * k, static_cast<uint32_t>(h.g[k]));
  };
  // Gives final image positions although the pool is still growing, because the pool is later
  // appended exactly at stringsAt.
  auto text = [&](const std::string& s) { return static_cast<uint32_t>(stringsAt) + pool.Add(s); };

  out.Put32(0, kImageMagic);
  out.Put32(4, kImageVersion);
  out.Put32(8, static_cast<uint32_t>(n));
  out.Put32(12, static_cast<uint32_t>(tableHashAt));
  // The directory points at record blocks; the second word of a block leads back to the table's
  // header.
  for (size_t t = 0; t < n; ++t) out.Put32(16 + 4 * t, static_cast<uint32_t>(blockAt[t]));
  putHash(tableHashAt, tableHash);

  for (size_t t = 0; t < n; ++t) {
    const Table& table = tables[t];
    const Layout& l = layouts[t];
    const uint64_t h = headerAt[t];
    out.Put32(h, text(table.name));
    out.Put32(h + 4, static_cast<uint32_t>(hashAt[t]));
    out.Put32(h + 8, static_cast<uint32_t>(l.recordSize));
    for (int k = 0; k < 4; ++k) out.Put32(h + 12 + 4 * k, static_cast<uint32_t>(l.kindCount[k]));
    for (int k = 0; k < l.kindCount[3]; ++k) {
      out.Put32(h + 28 + 8 * k, static_cast<uint32_t>(l.minimum[k]));
      out.Put32(h + 32 + 8 * k, static_cast<uint32_t>(l.maximum[k]));
    }
    const uint64_t names = h + 28 + 8 * static_cast<uint64_t>(l.kindCount[3]);
    for (size_t a = 0; a < l.order.size(); ++a)
      out.Put32(names + 4 * a, text(table.columns[l.order[a]].name));
    putHash(hashAt[t], attributeHashes[t]);

    // Records in key order: by int column 0, then 1, ... (signed).
    std::vector<size_t> rows(table.rows.size());
    std::iota(rows.begin(), rows.end(), size_t{0});
    // Sorts row indices and leaves the table as it is. Rows with equal keys keep their source
    // order, as do all rows of a table without int columns.
    std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
      for (int k = 0; k < l.kindCount[0]; ++k) {
        int c = l.order[k];
        if (table.rows[a][c].i != table.rows[b][c].i) return table.rows[a][c].i < table.rows[b][c].i;
      }
      return false;
    });
    out.Put32(blockAt[t], static_cast<uint32_t>(rows.size()));
    out.Put32(blockAt[t] + 4, static_cast<uint32_t>(h));
    for (size_t r = 0; r < rows.size(); ++r) {
      const std::vector<Value>& row = table.rows[rows[r]];
      const uint64_t rec = blockAt[t] + 8 + r * static_cast<uint64_t>(l.recordSize);
      for (int a = 0; a < l.words; ++a) {
        const Value& v = row[l.order[a]];
        uint32_t word = 0;
        if (a < l.kindCount[0]) {
          word = static_cast<uint32_t>(v.i);
        } else if (a < l.kindCount[0] + l.kindCount[1]) {
          // Copies the float's bits unchanged; a cast would convert the number.
          std::memcpy(&word, &v.f, 4);
        } else {
          word = text(v.s);
        }
        out.Put32(rec + 4 * a, word);
      }
      uint64_t pos = 0;
      for (int k = 0; k < l.kindCount[3]; ++k) {
        const Value& v = row[l.order[l.words + k]];
        // Must be computed from the same limits as in PlanTable, or the fields would outgrow the
        // record size.
        int width = PackedWidth(l.minimum[k], l.maximum[k]);
        // Stores the distance from the minimum: in a range of -5 to 10, value 3 becomes 8 in 4
        // bits.
        PutBits(out.At(rec + 4 * l.words), pos, width,
                static_cast<uint32_t>(v.i) - static_cast<uint32_t>(l.minimum[k]));
        pos += width;
      }
    }
  }
  std::vector<uint8_t>& bytes = out.Bytes();
  bytes.insert(bytes.end(), pool.Bytes().begin(), pool.Bytes().end());
  // The string part is known only now, so the limit is tested again; *image is left untouched on
  // failure.
  if (bytes.size() > kMaxImage) return Fail(error, "image larger than 64 MiB");
  *image = std::move(bytes);
  return true;
}

}  // namespace dbbuild
