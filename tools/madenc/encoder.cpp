// Our MAD video encoder.
#include "tools/madenc/encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vorn/av/madtables.h"
#include "vorn/av/madtransform.h"

using namespace AV;

namespace madenc {

namespace {

// 16-bit little-endian words, most significant bit first.
class BitWriter {
 public:
  // Bits gather in acc_ and leave as soon as 16 are there, so at most 15 wait between calls. A
  // value is right-aligned in its length: Put(1, 2) writes 0 then 1.
  void Put(uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) {
      acc_ = (acc_ << 1) | ((value >> i) & 1);
      if (++count_ == 16) Flush();
    }
  }
  // Takes -16..16. Zero is a single 0 bit, so the five-bit field needs no zero and positive values
  // are stored one lower: 1 becomes 0, 16 becomes 15, -16 becomes 16 and -1 becomes 31. Values
  // outside the range would alias.
  void Small(int v) {
    if (v == 0) {
      Put(0, 1);
      return;
    }
    Put(1, 1);
    Put(static_cast<uint32_t>(v > 0 ? v - 1 : v) & 31, 5);
  }
  // Pads the last word with zeros.
  std::vector<uint8_t>& Finish() {
    // Reaching 16 bits makes Put flush the word itself. With 5 bits waiting, 11 zeros follow; with
    // none waiting nothing is added.
    if (count_ != 0) Put(0, 16 - count_);
    return bytes_;
  }

 private:
  void Flush() {
    bytes_.push_back(static_cast<uint8_t>(acc_));
    bytes_.push_back(static_cast<uint8_t>(acc_ >> 8));
    acc_ = 0;
    count_ = 0;
  }
  std::vector<uint8_t> bytes_;
  uint32_t acc_ = 0;
  int count_ = 0;
};

struct CodeEntry {
  uint16_t code = 0;
  uint8_t length = 0;  // 0: not in the table (escape)
};
struct CodeMap {
  // Indexed by zero run, then by level magnitude. Pairs that MAD_ACCODES doesn't list keep length
  // 0, which sends WriteIntra to the escape.
  CodeEntry entries[32][41];
  CodeMap() {
    for (const MadAcCode& c : MAD_ACCODES) entries[c.run][c.level] = {c.code, c.length};
  }
};
const CodeMap& Codes() {
  static const CodeMap map;
  return map;
}

// The factor per axis by which the decoder's transform scales frequency k; Encode multiplies it
// into the divisors so that CodeIntra can use the plain basis.
double AxisScale(int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16.0); }

// basis[k][n] = c(k) cos((2n + 1) k pi / 16), c(0) = 1, c(k) = sqrt(2): the
// functions whose sum the decoder's transform computes (with its axis
// scales divided out).
struct Basis {
  double b[8][8];
  Basis() {
    for (int k = 0; k < 8; ++k)
      for (int n = 0; n < 8; ++n)
        b[k][n] = (k == 0 ? 1.0 : std::sqrt(2.0)) * std::cos((2 * n + 1) * k * M_PI / 16.0);
  }
};
const Basis& Dct() {
  static const Basis basis;
  return basis;
}

// One intra block: its levels and what the decoder will make of them.
struct IntraBlock {
  int dc = 0;
  int levels[64] = {};  // by block position; [0] unused
  bool any = false;
  uint8_t recon[64];
  int64_t sse = 0;
};

// Separable forward transform, quantisation, then the decoder's arithmetic on the result, so that
// out holds both the levels to write and the exact error they cause. dequant rebuilds the
// coefficients; divisor is the same table with the axis scales folded in.
void CodeIntra(const uint8_t* src, int pitch, const int32_t dequant[64], const double divisor[64],
               IntraBlock* out) {
  const Basis& basis = Dct();
  double s[8][8];
  for (int n = 0; n < 8; ++n)
    for (int m = 0; m < 8; ++m) s[n][m] = src[n * pitch + m] - 128.0;
  // rows[n][i] = sum over m of s[n][m] b_i(m)
  double rows[8][8];
  for (int n = 0; n < 8; ++n)
    for (int i = 0; i < 8; ++i) {
      double a = 0;
      for (int m = 0; m < 8; ++m) a += s[n][m] * basis.b[i][m];
      rows[n][i] = a;
    }
  out->any = false;
  // i is the horizontal frequency and j the vertical one, so levels are stored with the horizontal
  // frequency as the major index.
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      double f = 0;
      for (int n = 0; n < 8; ++n) f += rows[n][i] * basis.b[j][n];
      // Each basis row has squared length 8, hence 8 * 8 = 64 for two axes. A flat block of 138 is
      // 10 after centring, sums to 640 and gives a DC of 10.
      f /= 64.0;
      const int k = 8 * i + j;
      if (k == 0) {
        out->dc = static_cast<int>(std::clamp(std::lround(f), -128L, 127L));
        continue;
      }
      // Factors are 16.16 fixed point: with f = 7 and a divisor of 131072 (2.0) the quotient 3.5
      // rounds to 4. A factor of zero would divide by zero, so its level is 0.
      long level = divisor[k] > 0 ? std::lround(f * 65536.0 / divisor[k]) : 0;
      // The escape holds the level in 10 signed bits, so anything larger must saturate here.
      level = std::clamp(level, -512L, 511L);
      out->levels[k] = static_cast<int>(level);
      if (level != 0) out->any = true;
    }
  }
  // The decoder's reconstruction.
  if (!out->any) {
    // Without AC levels the block is flat and one table entry fills it. The mask turns a negative
    // DC into a valid index: -3 becomes 509.
    std::memset(out->recon, MAD_CLAMP[out->dc & 511], 64);
  } else {
    int32_t coefficients[64];
    coefficients[0] = out->dc * 65536;
    // The product is formed unsigned because signed overflow would be undefined; it wraps to 32
    // bits instead.
    for (int k = 1; k < 64; ++k)
      coefficients[k] =
          static_cast<int32_t>(static_cast<uint32_t>(out->levels[k]) * static_cast<uint32_t>(dequant[k]));
    int32_t values[64];
    MAD_InverseTransform(coefficients, values);
    MAD_StoreBlock(values, out->recon, 8);
  }
  out->sse = 0;
  for (int n = 0; n < 8; ++n)
    for (int m = 0; m < 8; ++m) {
      const int d = out->recon[n * 8 + m] - src[n * pitch + m];
      out->sse += d * d;
    }
}

// Writes the DC, then a (zero run, level) pair for each nonzero level in scan order, then the end
// code. Zeros after the last nonzero level are never written; the end code stands for them.
void WriteIntra(BitWriter& w, const IntraBlock& b) {
  w.Put(static_cast<uint32_t>(b.dc) & 0xFF, 8);
  int run = 0;
  for (int index = 1; index < 64; ++index) {
    const int level = b.levels[MAD_SCAN[index]];
    if (level == 0) {
      ++run;
      continue;
    }
    const int magnitude = std::abs(level);
    // The bounds are tested before indexing, since the table ends at run 31 and magnitude 40. Run
    // 2 with level -3 looks up entries[2][3] and is followed by a sign bit of 1.
    const CodeEntry e = run < 32 && magnitude <= 40 ? Codes().entries[run][magnitude] : CodeEntry{};
    if (e.length != 0) {
      w.Put(e.code, e.length);
      w.Put(level < 0 ? 1 : 0, 1);
    } else {
      w.Put(MAD_ESCAPE_CODE, MAD_ESCAPE_LENGTH);
      // Two's complement in 10 bits, so -5 is written as 1019. The run is at most 62 and fits its
      // 6 bits.
      w.Put(static_cast<uint32_t>(level) & 0x3FF, 10);
      w.Put(static_cast<uint32_t>(run), 6);
    }
    run = 0;
  }
  w.Put(MAD_EOB_CODE, MAD_EOB_LENGTH);
}

// Stops after the first row that reaches the limit, so a result at or above it may be a partial
// sum. Only results below the limit are exact, and the motion search uses only those.
int64_t Sad16(const uint8_t* a, const uint8_t* b, int pitch, int64_t limit) {
  int64_t sad = 0;
  for (int n = 0; n < 16; ++n) {
    for (int m = 0; m < 16; ++m) sad += std::abs(a[n * pitch + m] - b[n * pitch + m]);
    if (sad >= limit) return sad;
  }
  return sad;
}

// Little-endian; the four bytes must already exist in the vector.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

}  // namespace

// Sides must be even, as each chroma sample covers a whole 2x2 group. Alpha is ignored.
Picture PictureFromArgb(int width, int height, const uint32_t* pixels) {
  Picture p;
  p.width = width;
  p.height = height;
  p.y.resize(static_cast<size_t>(width) * height);
  p.cb.resize(p.y.size() / 4);
  p.cr.resize(p.y.size() / 4);
  auto clampByte = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  for (size_t i = 0; i < p.y.size(); ++i) {
    const double r = (pixels[i] >> 16) & 0xFF;
    const double g = (pixels[i] >> 8) & 0xFF;
    const double b = pixels[i] & 0xFF;
    p.y[i] = clampByte(0.299 * r + 0.587 * g + 0.114 * b);
  }
  // Chroma of the 2x2 average (the conversion is linear).
  const int cw = width / 2;
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < cw; ++x) {
      const size_t a = static_cast<size_t>(2 * y) * width + 2 * x;
      double r = 0, g = 0, b = 0;
      for (const size_t i : {a, a + 1, a + width, a + width + 1}) {
        r += (pixels[i] >> 16) & 0xFF;
        g += (pixels[i] >> 8) & 0xFF;
        b += pixels[i] & 0xFF;
      }
      r /= 4;
      g /= 4;
      b /= 4;
      // The weights of each chroma row cancel for grey, which gives 128. Pure blue gives 128 +
      // 127.5 = 255.5, rounds to 256 and needs the clamp to 255.
      p.cb[y * cw + x] = clampByte(128.0 - 0.168736 * r - 0.331264 * g + 0.5 * b);
      p.cr[y * cw + x] = clampByte(128.0 + 0.5 * r - 0.418688 * g - 0.081312 * b);
    }
  }
  return p;
}

uint32_t PeriodOfRate(double framesPerSecond) {
  // 30 frames a second give 33.333 ms, stored as 2184533.
  return static_cast<uint32_t>(std::lround(65536.0 * 1000.0 / framesPerSecond));
}

Encoder::Encoder(int width, int height, const EncoderOptions& options)
    : width_(width), height_(height), options_(options), codec_(std::make_unique<MAD_CODEC_INTERNAL>()) {
  // These defaults also protect TagOf, which takes remainders by the key interval and by the
  // pattern length.
  if (options_.period == 0) options_.period = PeriodOfRate(30.0);
  if (options_.keyInterval < 1) options_.keyInterval = 1;
  if (options_.pattern.empty()) options_.pattern = "m";
  options_.q = std::clamp(options_.q, 1, 255);
  recon_.width = width;
  recon_.height = height;
}

Encoder::~Encoder() = default;

// The pattern restarts after each key frame: interval 4 with "me" gives k m e m k.
char Encoder::TagOf(int index) const {
  const int inGroup = index % options_.keyInterval;
  if (inGroup == 0) return 'k';
  return options_.pattern[(inGroup - 1) % options_.pattern.size()] == 'e' ? 'e' : 'm';
}

// Chooses a vector and a coding for every block, writes the bits, wraps them in a chunk and
// decodes that chunk. The decode updates the codec state the next call predicts from, so frames
// must be passed in order.
std::vector<uint8_t> Encoder::Encode(const Picture& picture) {
  const char tag = TagOf(index_);
  const bool predicted = tag != 'k' && codec_->Reference() != nullptr;
  int32_t dequant[64];
  MAD_DequantTable(options_.q, dequant);
  double divisor[64];
  for (int k = 0; k < 64; ++k) divisor[k] = dequant[k] * AxisScale(k / 8) * AxisScale(k % 8);

  const int w = width_;
  const int h = height_;
  const int cw = w / 2;
  const uint8_t* cur[3] = {picture.y.data(), picture.cb.data(), picture.cr.data()};
  const uint8_t* ref[3] = {nullptr, nullptr, nullptr};
  if (predicted) {
    ref[0] = MAD_FrameY(codec_->Reference());
    ref[1] = MAD_FrameCb(codec_->Reference());
    ref[2] = MAD_FrameCr(codec_->Reference());
  }
  const int mbw = w / 16;
  // One (x, y) pair per macroblock in raster order. The left and upper entries are already final
  // when a macroblock reads them as candidates.
  std::vector<int> vectors(static_cast<size_t>(mbw) * (h / 16) * 2, 0);
  BitWriter bits;
  predicted_ = 0;
  intra_ = 0;
  for (int y = 0; y < h; y += 16) {
    for (int x = 0; x < w; x += 16) {
      IntraBlock intra[6];
      int shifts[6] = {};
      int mask = 0;
      int mx = 0;
      int my = 0;
      bool coded[6] = {};
      // Blocks 0 to 3 are the luma quarters, 4 is Cb and 5 is Cr. The coded flag lets the mode
      // decision and the writing loop share one result.
      auto codeIntra = [&](int b) {
        if (coded[b]) return;
        const int plane = b < 4 ? 0 : b - 3;
        const int pitch = plane == 0 ? w : cw;
        const int bx = plane == 0 ? x + (b & 1) * 8 : x / 2;
        const int by = plane == 0 ? y + (b >> 1) * 8 : y / 2;
        CodeIntra(cur[plane] + by * pitch + bx, pitch, dequant, divisor, &intra[b]);
        coded[b] = true;
      };
      if (predicted) {
        // Motion: the zero vector and the neighbours' as candidates, then
        // steps of 8, 4, 2 and 1 around the best.
        const uint8_t* c = cur[0] + y * w + x;
        auto cost = [&](int vx, int vy, int64_t limit) -> int64_t {
          // Vectors outside these limits cost the maximum and can't win, which keeps mx and my
          // within what Small can hold and the reads inside the reference.
          if (vx < -16 || vx > 16 || vy < -16 || vy > 16) return INT64_MAX;
          if (x + vx < 0 || y + vy < 0 || x + vx + 16 > w || y + vy + 16 > h) return INT64_MAX;
          return Sad16(c, ref[0] + (y + vy) * w + x + vx, w, limit);
        };
        const int mb = (y / 16) * mbw + x / 16;
        int64_t best = cost(0, 0, INT64_MAX);
        const int candidates[2][2] = {
            {x > 0 ? vectors[2 * (mb - 1)] : 0, x > 0 ? vectors[2 * (mb - 1) + 1] : 0},
            {y > 0 ? vectors[2 * (mb - mbw)] : 0, y > 0 ? vectors[2 * (mb - mbw) + 1] : 0}};
        for (const auto& cand : candidates) {
          const int64_t s = cost(cand[0], cand[1], best);
          // Strictly less, so on a tie the earlier candidate stays and the zero vector is
          // preferred.
          if (s < best) {
            best = s;
            mx = cand[0];
            my = cand[1];
          }
        }
        for (int step = 8; step >= 1 && best > 0; step /= 2) {
          // The centre is fixed for the whole ring of eight, while mx and my move to the best
          // point found so far.
          const int cx = mx;
          const int cy = my;
          for (int dy = -step; dy <= step; dy += step) {
            for (int dx = -step; dx <= step; dx += step) {
              if (dx == 0 && dy == 0) continue;
              const int64_t s = cost(cx + dx, cy + dy, best);
              if (s < best) {
                best = s;
                mx = cx + dx;
                my = cy + dy;
              }
            }
          }
        }
        vectors[2 * mb] = mx;
        vectors[2 * mb + 1] = my;
        for (int b = 0; b < 6; ++b) {
          const int plane = b < 4 ? 0 : b - 3;
          const int pitch = plane == 0 ? w : cw;
          const int bx = plane == 0 ? x + (b & 1) * 8 : x / 2;
          const int by = plane == 0 ? y + (b >> 1) * 8 : y / 2;
          // Chroma planes have half the resolution. The shift rounds down, so -3 becomes -2.
          const int dx = plane == 0 ? mx : mx >> 1;
          const int dy = plane == 0 ? my : my >> 1;
          const uint8_t* s = cur[plane] + by * pitch + bx;
          const uint8_t* r = ref[plane] + (by + dy) * pitch + bx + dx;
          int64_t diff = 0;
          for (int n = 0; n < 8; ++n)
            for (int m = 0; m < 8; ++m) diff += s[n * pitch + m] - r[n * pitch + m];
          // The shift counts in steps of two sample values: a summed difference of 640 over 64
          // pixels is a mean of 10 and gives v = 5.
          const int v = static_cast<int>(std::clamp(std::lround(diff / 128.0), -16L, 16L));
          int64_t sse = 0;
          for (int n = 0; n < 8; ++n)
            for (int m = 0; m < 8; ++m) {
              // Mirrors the decoder on centred samples. The sum stays within -160..159, so the
              // 9-bit index never confuses a negative value with a positive one.
              const int p = MAD_CLAMP[(r[n * pitch + m] - 128 + 2 * v) & 511];
              const int d = p - s[n * pitch + m];
              sse += d * d;
            }
          // Intra coding's error is never below 0: a prediction within the
          // threshold wins without it.
          const double allowance = options_.threshold * 64.0;
          if (static_cast<double>(sse) > allowance) codeIntra(b);
          // With a threshold of 6 the allowance is 384: a prediction error of 1000 beats an intra
          // error of 700, since 1000 <= 1084.
          if (static_cast<double>(sse) <= (coded[b] ? static_cast<double>(intra[b].sse) : 0.0) + allowance) {
            mask |= 1 << b;
            shifts[b] = v;
          }
        }
      }
      if (predicted) {
        // The prefix is 1 for six predicted blocks, 01 plus a mask for some and 00 for none. The
        // vector follows only if a block uses it; frames without prediction have no prefix.
        if (mask == 0x3F) {
          bits.Put(1, 1);
        } else if (mask != 0) {
          bits.Put(1, 2);
          bits.Put(static_cast<uint32_t>(mask), 6);
        } else {
          bits.Put(0, 2);
        }
        if (mask != 0) {
          bits.Small(mx);
          bits.Small(my);
        }
      }
      for (int b = 0; b < 6; ++b) {
        if (mask & (1 << b)) {
          bits.Small(shifts[b]);
          ++predicted_;
        } else {
          // Does nothing for a block the mode decision already coded; in frames without prediction
          // the coding happens here.
          codeIntra(b);
          WriteIntra(bits, intra[b]);
          ++intra_;
        }
      }
    }
  }
  std::vector<uint8_t> stream = std::move(bits.Finish());
  // Two zero words close the stream (a reader that keeps two words ahead
  // stays inside the chunk), and the chunk ends on a 4-byte boundary.
  stream.resize(stream.size() + 4, 0);
  // The writer emits whole 16-bit words, so the size is even and two bytes are enough.
  if (stream.size() % 4 != 0) stream.resize(stream.size() + 2, 0);

  std::vector<uint8_t> chunk(MAD_CHUNKHEADER, 0);
  // A frame meant to be predicted but lacking a reference was written without macroblock prefixes,
  // so it must carry the key tag.
  const char* tagText = tag == 'k' || !predicted ? "MADk" : (tag == 'm' ? "MADm" : "MADe");
  std::memcpy(chunk.data(), tagText, 4);
  Put32(chunk, 8, static_cast<uint32_t>(index_));
  Put32(chunk, 12, options_.period);
  chunk[16] = static_cast<uint8_t>(w);
  chunk[17] = static_cast<uint8_t>(w >> 8);
  chunk[18] = static_cast<uint8_t>(h);
  chunk[19] = static_cast<uint8_t>(h >> 8);
  chunk[21] = static_cast<uint8_t>(options_.q);
  chunk.insert(chunk.end(), stream.begin(), stream.end());
  // Filled in last because the size covers header and stream together.
  Put32(chunk, 4, static_cast<uint32_t>(chunk.size()));

  // The decoder's view becomes the reference of what follows.
  MAD_FRAME* frame = codec_->Decode({chunk.data(), static_cast<uint32_t>(chunk.size())});
  if (frame == nullptr) {
    std::fprintf(stderr, "madenc: frame %d does not decode\n", index_);
    std::abort();
  }
  // The planes are copied before the frame is released, so Reconstruction stays valid until the
  // next Encode.
  recon_.y.assign(MAD_FrameY(frame), MAD_FrameY(frame) + static_cast<size_t>(w) * h);
  recon_.cb.assign(MAD_FrameCb(frame), MAD_FrameCb(frame) + static_cast<size_t>(cw) * (h / 2));
  recon_.cr.assign(MAD_FrameCr(frame), MAD_FrameCr(frame) + static_cast<size_t>(cw) * (h / 2));
  codec_->ReleaseFrame(frame);
  ++index_;
  return chunk;
}

}  // namespace madenc
