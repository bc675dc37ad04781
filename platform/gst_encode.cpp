/*
 * Compresses a 32-bit image into a palette, one palette-base byte per pixel block and a few index
 * bits per pixel. GST_encode checks the request and runs an Encoder once: blocks are reduced to
 * six feature bytes, SplitQuantiser sorts them into clusters, and the same quantiser then picks
 * each cluster's colours. From quality 25 on, block assignment and colour making alternate before
 * the palette and indices are written. Scratch memory comes from one shared allocator pointer, so
 * GST_setallocator has to run first and that allocator has to stay in place until the encode
 * returns.
 */
#include "platform/gst_encode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/iallocator.h"
#include "platform/shape.h"

namespace {

IAllocator* g_allocator = nullptr;

// i x i for i = -256 to 255; every squared byte difference is read here.
int g_square[512];
// The returned pointer is to the middle of the table, so a negative difference is a valid index:
// Squares()[-3] reads g_square[253], which is 9. The static initialiser fills the table on the
// first call only.
const int* Squares() {
  static const bool filled = [] {
    for (int i = -256; i < 256; ++i) g_square[i + 256] = i * i;
    return true;
  }();
  (void)filled;
  return g_square + 256;
}

// Rounds up to a multiple of 16: 17 becomes 32, while 16 and 0 stay as they are.
size_t Round16(size_t v) { return (v + 15) & ~size_t{15}; }

// A scratch array taken from the installed allocator. It only grows: a
// request that fits the current block reuses it.
template <typename T>
class Scratch {
 public:
  Scratch() = default;
  // The destructor frees the block, so a copy would free it a second time.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    if (data_) g_allocator->Free(data_, 0);
  }
  // Makes room for `count` elements, not bytes. Growing frees the old block before taking the new
  // one, so the contents are lost and pointers from get() go stale. After a failure the array is
  // empty with capacity 0, and a later call can try again.
  bool Reserve(size_t count) {
    if (count <= capacity_ && data_) return true;
    if (data_) g_allocator->Free(data_, 0);
    data_ = nullptr;
    capacity_ = 0;
    if (count > SIZE_MAX / sizeof(T)) return false;
    const uint32_t options[3] = {0, 0, 0};
    // A count of 0 still asks for one element, so success always leaves a non-null pointer.
    data_ = static_cast<T*>(g_allocator->Alloc(std::max<size_t>(count, 1) * sizeof(T), options));
    if (!data_) return false;
    capacity_ = count;
    return true;
  }
  T* get() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  size_t capacity_ = 0;
};

// ---------------------------------------------------------------------------
// The splitting quantiser, for items of 3, 4 or 6 byte components.

constexpr int kMaxComponents = 6;
constexpr int kBuckets = 64;

// A run of items in the quantiser's order array with its running totals. `centre` is the rounded
// mean, except for a single-box run, and `error` is the summed squared distance to the unrounded
// mean. `error` is set to 0 once the box proves impossible to cut.
struct QBox {
  int start = 0;  // first position in the order array
  int count = 0;
  int64_t sum[kMaxComponents] = {};
  int64_t sumsq = 0;  // sum over items of the sum of squared components
  double error = 0;
  uint8_t centre[kMaxComponents] = {};
};

class SplitQuantiser {
 public:
  // items: n items `stride` bytes apart, `components` bytes of each used.
  // Returns the number of boxes made (at most `target`); labels (by input
  // position) name each item's box.
  int Run(const uint8_t* items, int stride, int components, int n, int target, QBox* boxes, uint8_t* labels) {
    items_ = items;
    stride_ = stride;
    comps_ = components;
    // No items gives 0 boxes and leaves `boxes` unwritten, which MakeGroup relies on to keep a
    // cluster's old colours. A failed allocation gives -1 instead, so callers can tell the two
    // apart.
    if (n <= 0) return 0;
    if (!order_.Reserve(n) || !buckets_.Reserve(n)) return -1;
    for (int i = 0; i < n; ++i) order_[i] = i;
    // Everything starts in box 0, so Split only has to relabel the items that move to a new box.
    if (labels) std::memset(labels, 0, static_cast<size_t>(n));
    boxes[0] = QBox{};
    boxes[0].start = 0;
    boxes[0].count = n;
    if (target <= 1) {
      // One box whose centre is the first item.
      Measure(&boxes[0]);
      std::memcpy(boxes[0].centre, items, static_cast<size_t>(comps_));
      return 1;
    }
    Measure(&boxes[0]);
    int made = 1;
    if (Split(&boxes[0], &boxes[1], 1, labels)) made = 2;
    while (made < target) {
      int pick = 0;
      for (int b = 1; b < made; ++b)
        if (boxes[b].error > boxes[pick].error) pick = b;
      // Written as a negation so that a zero error, or one slightly below zero from rounding, ends
      // the splitting.
      if (!(boxes[pick].error > 0)) break;
      if (Split(&boxes[pick], &boxes[made], made, labels)) {
        ++made;
      } else {
        // A box that cannot be cut in two is never picked again.
        boxes[pick].error = 0;
      }
    }
    return made;
  }

 private:
  const uint8_t* Item(int index) const { return items_ + static_cast<size_t>(index) * stride_; }

  // Derives centre and error from the totals alone, without revisiting the items. The error is
  // sumsq minus the squared sums over the count: for one component with values 2 and 4, the sum is
  // 6, sumsq is 20, the centre is 3 and the error is 20 - 36 / 2 = 2. The count must be above 0.
  void Finish(QBox* box) const {
    double spread = 0;
    for (int c = 0; c < comps_; ++c) {
      const float centre = static_cast<float>(box->sum[c]) / static_cast<float>(box->count);
      box->centre[c] = static_cast<uint8_t>(std::clamp(std::nearbyint(centre), 0.0f, 255.0f));
      spread += static_cast<double>(box->sum[c]) * static_cast<double>(box->sum[c]);
    }
    box->error = static_cast<double>(box->sumsq) - spread / box->count;
  }

  void Measure(QBox* box) const {
    for (int c = 0; c < kMaxComponents; ++c) box->sum[c] = 0;
    box->sumsq = 0;
    for (int i = box->start; i < box->start + box->count; ++i) {
      const uint8_t* p = Item(order_[i]);
      for (int c = 0; c < comps_; ++c) {
        box->sum[c] += p[c];
        box->sumsq += p[c] * p[c];
      }
    }
    Finish(box);
  }

  // Cuts `box` in two along its principal axis: the first half stays, the
  // second goes to `fresh`. False when the box cannot be cut.
  bool Split(QBox* box, QBox* fresh, int freshindex, uint8_t* labels) {
    const int n = box->count;
    const int from = box->start;
    if (n < 2) return false;
    int lo8[kMaxComponents], hi8[kMaxComponents];
    int64_t sum[kMaxComponents] = {}, cross[kMaxComponents][kMaxComponents] = {};
    for (int c = 0; c < comps_; ++c) {
      lo8[c] = 255;
      hi8[c] = 0;
    }
    for (int i = from; i < from + n; ++i) {
      const uint8_t* p = Item(order_[i]);
      for (int c = 0; c < comps_; ++c) {
        lo8[c] = std::min<int>(lo8[c], p[c]);
        hi8[c] = std::max<int>(hi8[c], p[c]);
        sum[c] += p[c];
        for (int k = 0; k <= c; ++k) cross[c][k] += p[c] * p[k];
      }
    }
    double cov[kMaxComponents][kMaxComponents];
    // Covariance from whole-number totals: (n * cross - sum * sum) / n². Only the lower triangle
    // of `cross` was gathered, so each value is mirrored here for the matrix product below.
    const double nn = static_cast<double>(n) * n;
    double trace = 0;
    for (int c = 0; c < comps_; ++c) {
      for (int k = 0; k <= c; ++k) {
        const double v = (static_cast<double>(n) * static_cast<double>(cross[c][k]) -
                          static_cast<double>(sum[c]) * static_cast<double>(sum[k])) /
                         nn;
        cov[c][k] = cov[k][c] = v;
      }
      trace += cov[c][c];
    }
    // A zero trace means that no component varies: all items are equal and there is nothing to
    // cut.
    if (!(trace > 0)) return false;

    // Principal axis: 20 rounds of the power method from the component of
    // the widest range.
    int widest = 0;
    for (int c = 1; c < comps_; ++c)
      if (hi8[c] - lo8[c] > hi8[widest] - lo8[widest]) widest = c;
    double axis[kMaxComponents] = {};
    axis[widest] = 1;
    for (int round = 0; round < 20; ++round) {
      double next[kMaxComponents] = {};
      double length = 0;
      for (int c = 0; c < comps_; ++c) {
        for (int k = 0; k < comps_; ++k) next[c] += cov[c][k] * axis[k];
        length += next[c] * next[c];
      }
      length = std::sqrt(length);
      if (!(length > 0)) return false;
      for (int c = 0; c < comps_; ++c) axis[c] = next[c] / length;
    }

    // Bounds of the projection, taken from the component ranges rather than from the items. No
    // item can fall outside them, and no extra pass is needed, but the outer buckets may stay
    // empty.
    double lo = 0, hi = 0;
    for (int c = 0; c < comps_; ++c) {
      lo += std::min(lo8[c] * axis[c], hi8[c] * axis[c]);
      hi += std::max(lo8[c] * axis[c], hi8[c] * axis[c]);
    }
    if (!(hi > lo)) return false;
    // Spreads the projections over buckets 0 to 63. With one component and the items 10 and 20,
    // the scale is 6.3, so 10 lands in bucket 0 and 20 in bucket 63.
    const double scale = 63.0 / (hi - lo);

    int count[kBuckets] = {};
    int64_t bsum[kBuckets][kMaxComponents] = {};
    int64_t bsq[kBuckets] = {};
    for (int i = from; i < from + n; ++i) {
      const uint8_t* p = Item(order_[i]);
      double dot = 0;
      for (int c = 0; c < comps_; ++c) dot += p[c] * axis[c] * scale;
      const int b = std::clamp(static_cast<int>(std::nearbyint(dot - lo * scale)), 0, kBuckets - 1);
      // Stored by position in the order array, not by input index, so the partition below has to
      // swap both arrays together.
      buckets_[i] = static_cast<uint8_t>(b);
      ++count[b];
      for (int c = 0; c < comps_; ++c) {
        bsum[b][c] += p[c];
        bsq[b] += p[c] * p[c];
      }
    }

    // The boundary k (buckets below k form the first half) of the largest
    // sum of squared component sums over counts; strictly greater wins.
    int64_t total[kMaxComponents] = {};
    for (int b = 0; b < kBuckets; ++b)
      for (int c = 0; c < comps_; ++c) total[c] += bsum[b][c];
    int64_t first[kMaxComponents] = {};
    int firstcount = 0;
    // The total of squared components does not depend on the cut, so the largest value here is the
    // smallest combined error of both halves. For items 10 and 20, no cut scores 900 / 2 = 450 and
    // a cut between them 100 + 400 = 500. The small constant avoids 0 / 0 when a side is empty.
    auto value = [&]() {
      double v1 = 0, v2 = 0;
      for (int c = 0; c < comps_; ++c) {
        const double a = static_cast<double>(first[c]), b = static_cast<double>(total[c] - first[c]);
        v1 += a * a;
        v2 += b * b;
      }
      return v1 / (firstcount + 0.00001) + v2 / (n - firstcount + 0.00001);
    };
    double best = value();
    int bestk = 0;
    for (int k = 1; k <= kBuckets; ++k) {
      firstcount += count[k - 1];
      for (int c = 0; c < comps_; ++c) first[c] += bsum[k - 1][c];
      const double v = value();
      if (v > best) {
        best = v;
        bestk = k;
      }
    }
    int n1 = 0;
    for (int b = 0; b < bestk; ++b) n1 += count[b];
    // The best boundary left one side empty. Nothing has been changed yet, so the caller's box,
    // order and labels still hold.
    if (n1 == 0 || n1 == n) return false;

    // Exchange partition from both ends, carrying each item's position.
    int i = from, j = from + n - 1;
    // Afterwards each half is one unbroken range of the order array, which is what `start` and
    // `count` describe. Order within a half is not kept.
    while (i <= j) {
      if (buckets_[i] < bestk) {
        ++i;
      } else if (buckets_[j] >= bestk) {
        --j;
      } else {
        std::swap(order_[i], order_[j]);
        std::swap(buckets_[i], buckets_[j]);
        ++i;
        --j;
      }
    }
    if (labels)
      for (int k = from + n1; k < from + n; ++k) labels[order_[k]] = static_cast<uint8_t>(freshindex);

    *fresh = QBox{};
    fresh->start = from + n1;
    fresh->count = n - n1;
    box->count = n1;
    for (int c = 0; c < kMaxComponents; ++c) box->sum[c] = fresh->sum[c] = 0;
    box->sumsq = fresh->sumsq = 0;
    // The halves get their totals from the bucket sums, which saves measuring every item again.
    for (int b = 0; b < kBuckets; ++b) {
      QBox* half = b < bestk ? box : fresh;
      for (int c = 0; c < comps_; ++c) half->sum[c] += bsum[b][c];
      half->sumsq += bsq[b];
    }
    Finish(box);
    Finish(fresh);
    return true;
  }

  const uint8_t* items_ = nullptr;
  int stride_ = 0;
  int comps_ = 0;
  Scratch<int> order_;
  Scratch<uint8_t> buckets_;
};

// ---------------------------------------------------------------------------
// The encoder.

struct Cluster {
  uint8_t group[4][4];  // G colours, bytes B, G, R, A
  uint8_t fresh[4][4];  // a freshly computed group
  int freshcount;
  // This total and the fields below describe the last AssignmentPass; splitting adjusts some of
  // them until the next pass recounts.
  int64_t error;
  int count;
  int worst;  // block of the largest error, -1 for none
  int64_t worsterror;
};

// Holds the state of one encode. labels_ gives each block's current cluster, while previous_
// remembers earlier labels, so that only clusters whose blocks changed get new colours. Clusters
// occupy the first clusters_ entries of cl_, and that order becomes the palette order.
class Encoder {
 public:
  Encoder(const GstImage& image, int type, int quality) : img_(image), quality_(quality) {
    GST_modegeometry(type, &bw_, &bh_, &bits_);
    G_ = 1 << bits_;
    P_ = bw_ * bh_;
    R_ = image.width / bw_;
    N_ = R_ * (image.height / bh_);
    sq_ = Squares();
  }

  // Each step needs the results of the one before it. Every failure returns before the palette,
  // its count or the level is written, so those keep their contents, though `stats` may be partly
  // filled.
  bool Run(uint8_t* palette, int* palettecount, uint8_t* level, bool swizzle, GstEncodeStats* stats) {
    const int count = palettecount ? std::clamp(*palettecount, 0, 256) : 256;
    // Each cluster takes G_ palette entries, and its first entry has to fit in a byte. With 2
    // index bits, a count of 100 allows 100 >> 2 = 25 clusters and a count of 256 allows 64.
    K_ = std::max(1, std::min(count >> bits_, 1 << (8 - bits_)));
    if (!Prepare()) return false;
    if (!InitialClusters()) return false;
    if (stats) stats->initialboxes = clusters_;
    int rounds = 0;
    if (quality_ >= 25 && !Refine(&rounds)) return false;
    if (stats) {
      stats->rounds = rounds;
      stats->alphavaries = alphavaries_;
    }
    // Palette: cluster c's colours at entries c x G onwards.
    for (int c = 0; c < clusters_; ++c)
      for (int k = 0; k < G_; ++k) std::memcpy(palette + 4 * (c * G_ + k), clusters_ptr()[c].group[k], 4);
    const int written = G_ * clusters_;
    if (palettecount) *palettecount = written;
    if (stats) stats->clusters = clusters_;
    WriteIndices(palette, written, level, swizzle);
    return true;
  }

 private:
  Cluster* clusters_ptr() { return cl_.get(); }

  // Valid only after Prepare. A block's pixels lie together, so Pixel(block, 0) also serves as the
  // start of a whole-block copy.
  const uint8_t* Pixel(int block, int k) const {
    return blockpixels_.get() + 4 * (static_cast<size_t>(block) * P_ + k);
  }
  int BlockX(int block) const { return (block % R_) * bw_; }
  int BlockY(int block) const { return (block / R_) * bh_; }

  int Distance4(const uint8_t* a, const uint8_t* b) const {
    return sq_[a[0] - b[0]] + sq_[a[1] - b[1]] + sq_[a[2] - b[2]] + sq_[a[3] - b[3]];
  }
  // With constant alpha the fourth byte is left out, as it would add the same amount for every
  // candidate or nothing at all.
  int DistanceColour(const uint8_t* a, const uint8_t* b) const {
    return alphavaries_ ? Distance4(a, b) : sq_[a[0] - b[0]] + sq_[a[1] - b[1]] + sq_[a[2] - b[2]];
  }

  bool Prepare() {
    const size_t pixels = static_cast<size_t>(N_) * P_;
    if (!blockpixels_.Reserve(pixels * 4) || !labels_.Reserve(N_) || !features_.Reserve(6 * N_) ||
        !cl_.Reserve(K_) || !boxes_.Reserve(std::max(K_, 4)) || !featurelabels_.Reserve(N_))
      return false;
    // Only the quality levels above 0 track labels between passes, so quality 0 does without these
    // arrays.
    if (quality_ > 0 && (!previous_.Reserve(N_) || !blockerror_.Reserve(N_))) return false;
    // Pixels gathered block by block (rows of the block top to bottom).
    for (int j = 0; j < N_; ++j) {
      const int x0 = BlockX(j), y0 = BlockY(j);
      uint8_t* out = blockpixels_.get() + 4 * static_cast<size_t>(j) * P_;
      for (int y = 0; y < bh_; ++y) {
        const uint8_t* row =
            img_.pixels + static_cast<size_t>(y0 + y) * img_.pitch + 4 * static_cast<size_t>(x0);
        std::memcpy(out + 4 * y * bw_, row, 4 * static_cast<size_t>(bw_));
      }
    }
    return true;
  }

  // Reduces a block to two colour-direction bytes, the darkest and brightest pixel sums and the
  // lowest and highest alpha. The quantiser groups blocks by these instead of by their pixels, so
  // blocks with a similar range of colours meet in one cluster whatever their pixel arrangement.
  void Feature(int block, uint8_t* f) const {
    int D = 0, E = 0, smin = 765, smax = 0, amin = 255, amax = 0;
    int64_t L = 0;
    for (int k = 0; k < P_; ++k) {
      const uint8_t* p = Pixel(block, k);
      const int B = p[0], Gr = p[1], R = p[2], A = p[3];
      const int s = B + Gr + R;
      D += 2 * R - Gr - B;
      E += Gr - B;
      L += static_cast<int64_t>(765 - s) * s;
      smin = std::min(smin, s);
      smax = std::max(smax, s);
      amin = std::min(amin, A);
      amax = std::max(amax, A);
    }
    // L is 0 only if every pixel is pure black or pure white; D and E are then 0 too, and both
    // direction bytes become 128. D, E and L all grow with the pixel count, so block size cancels
    // out. Eight pure blue pixels give L = 1040400, x of about 1/16 and E = -2040, hence f[1] =
    // 128 - 110 = 18.
    const float x = L == 0 ? 1.0f : 1.0f / (static_cast<float>(L) * 1.53787e-5f);
    auto round = [](float v) { return static_cast<int>(std::nearbyint(v)); };
    f[0] = static_cast<uint8_t>((round(x * (static_cast<float>(D) * 0.5f)) + 128) & 255);
    f[1] = static_cast<uint8_t>((round(x * (static_cast<float>(E) * 0.866f)) + 128) & 255);
    // Pixel sums of 0 to 765 and alphas of 0 to 255 both shrink to 0 to 128, which keeps the
    // features on comparable scales.
    f[2] = static_cast<uint8_t>(round(static_cast<float>(smin) * 0.16666667f));
    f[3] = static_cast<uint8_t>(round(static_cast<float>(smax) * 0.16666667f));
    f[4] = static_cast<uint8_t>(round(static_cast<float>(amin) * 0.5f));
    f[5] = static_cast<uint8_t>(round(static_cast<float>(amax) * 0.5f));
  }

  bool InitialClusters() {
    int min4 = 255, max5 = 0;
    for (int j = 0; j < N_; ++j) {
      uint8_t* f = features_.get() + 6 * static_cast<size_t>(j);
      Feature(j, f);
      min4 = std::min<int>(min4, f[4]);
      max5 = std::max<int>(max5, f[5]);
    }
    // Judged on the halved alphas, so small differences vanish: 252 and 253 both round to 126 and
    // count as constant.
    alphavaries_ = min4 != max5;

    // Higher qualities start below the limit to leave Refine free clusters for splitting: with K_
    // at 64, quality 50 starts from at most 56 and quality 75 from at most 48.
    int target = K_;
    if (quality_ >= 75)
      target = K_ - 16;
    else if (quality_ >= 50)
      target = K_ - 8;
    target = std::max(target, 1);
    QBox* boxes = boxes_.get();
    const int made =
        quantiser_.Run(features_.get(), 6, alphavaries_ ? 6 : 4, N_, target, boxes, featurelabels_.get());
    if (made < 0) return false;
    clusters_ = std::max(made, 0);
    // The quantiser saw only four components, so the alpha centres are still 0. Filling them with
    // the common value makes them add nothing to the six-component distance below.
    if (!alphavaries_)
      for (int b = 0; b < clusters_; ++b)
        boxes[b].centre[4] = boxes[b].centre[5] = static_cast<uint8_t>(min4);

    // Blocks far from their box's centre go to the nearest centre.
    double errors = 0;
    int largest = 0;
    for (int b = 0; b < clusters_; ++b) {
      errors += boxes[b].error;
      largest = std::max(largest, boxes[b].count);
    }
    // Four times the mean squared error per block. If all errors are 0, T is 0, no distance is
    // below it and every block searches for its nearest centre.
    const double T = N_ ? 4.0 * errors / N_ : 0;
    for (int j = 0; j < N_; ++j) {
      const uint8_t* f = features_.get() + 6 * static_cast<size_t>(j);
      auto distance = [&](int b) {
        int d = 0;
        for (int c = 0; c < 6; ++c) d += sq_[f[c] - boxes[b].centre[c]];
        return d;
      };
      int label = featurelabels_[j];
      if (!(distance(label) < T)) {
        int best = distance(0);
        label = 0;
        for (int b = 1; b < clusters_; ++b) {
          const int d = distance(b);
          if (d < best) {
            best = d;
            label = b;
          }
        }
      }
      labels_[j] = static_cast<uint8_t>(label);
    }
    for (int c = 0; c < clusters_; ++c) {
      Cluster& k = cl_[c];
      std::memset(&k, 0, sizeof(k));
      k.worst = -1;
      // `largest` was counted before blocks moved, so a cluster that has grown past it is
      // represented by its first blocks only. One that lost all its blocks keeps the zeroed group.
      if (!MakeGroup(c, largest, k.group, nullptr)) return false;
    }
    for (int j = 0; j < N_; ++j)
      if (quality_ > 0) previous_[j] = labels_[j];
    return true;
  }

  // The colour group of cluster c from at most `limit` of its blocks, in
  // raster order; colours the quantiser does not make keep their values.
  bool MakeGroup(int c, int limit, uint8_t (*group)[4], int* made) {
    if (quality_ == 0) {
      // A sample at quality 0: the blocks of 1/64 of the image's pixels,
      // but at least one block, so that an image of fewer than 64 blocks
      // is not left with groups of zero colours (transparent black).
      const int sample = (img_.width * img_.height / 64) / P_;
      // For 128 x 64 pixels and 8-pixel blocks this is 8192 / 64 / 8 = 16 blocks.
      limit = std::min(limit, std::max(sample, 1));
    }
    int blocks = 0, last = -1;
    if (!gathered_.Reserve(4 * static_cast<size_t>(std::max(limit, 0)) * P_ + 4)) return false;
    for (int j = 0; j < N_ && blocks < limit; ++j) {
      if (labels_[j] != c) continue;
      std::memcpy(gathered_.get() + 4 * static_cast<size_t>(blocks) * P_, Pixel(j, 0),
                  4 * static_cast<size_t>(P_));
      ++blocks;
      last = j;
    }
    QBox boxes[4];
    // The blocks are joined into one list of pixels and cut into at most G_ boxes, whose centres
    // become the colours. Alpha takes part only if it varies.
    const int n = quantiser_.Run(gathered_.get(), 4, alphavaries_ ? 4 : 3, blocks * P_, G_, boxes, nullptr);
    if (n < 0) return false;
    // With constant alpha the quantiser leaves the fourth centre byte at 0, so the lowest alpha of
    // the last gathered block is used instead.
    int alpha = 255;
    if (last >= 0)
      for (int k = 0; k < P_; ++k) alpha = std::min<int>(alpha, Pixel(last, k)[3]);
    for (int b = 0; b < n; ++b) {
      std::memcpy(group[b], boxes[b].centre, 4);
      if (!alphavaries_) group[b][3] = static_cast<uint8_t>(alpha);
    }
    if (made) *made = n;
    return true;
  }

  // Sum over the block's pixels of the smallest distance to the cluster's
  // colours; stops once it reaches `bound`.
  int64_t BlockError(int block, const Cluster& k, int64_t bound) const {
    int64_t sum = 0;
    for (int p = 0; p < P_ && sum < bound; ++p) {
      const uint8_t* px = Pixel(block, p);
      int best = DistanceColour(px, k.group[0]);
      for (int g = 1; g < G_; ++g) best = std::min(best, DistanceColour(px, k.group[g]));
      sum += best;
    }
    return sum;
  }

  // Gives each block to the cluster with the smallest error and rebuilds all cluster totals. Ties
  // go to the lower cluster number. The groups are only read here, so the result does not depend
  // on block order.
  void AssignmentPass() {
    for (int c = 0; c < clusters_; ++c) {
      cl_[c].error = 0;
      cl_[c].count = 0;
      cl_[c].worst = -1;
      cl_[c].worsterror = -1;
    }
    for (int j = 0; j < N_; ++j) {
      int64_t best = INT64_MAX;
      int pick = 0;
      for (int c = 0; c < clusters_; ++c) {
        // The best error so far is the bound. A sum cut short is at least that large, so it fails
        // the test below and cannot win by being incomplete.
        const int64_t e = BlockError(j, cl_[c], best);
        if (e < best) {
          best = e;
          pick = c;
        }
      }
      labels_[j] = static_cast<uint8_t>(pick);
      blockerror_[j] = best;
      Cluster& k = cl_[pick];
      k.error += best;
      ++k.count;
      // worsterror starts at -1, so even a block with error 0 is recorded, and every cluster with
      // blocks has a valid worst block. Among equals the last block wins.
      if (best >= k.worsterror) {
        k.worst = j;
        k.worsterror = best;
      }
    }
  }

  // Each round settles assignments and colours, drops empty clusters, then splits the worst ones
  // while there is room. It ends when a round adds no cluster, or after K_ rounds. False means
  // that scratch memory ran out.
  bool Refine(int* roundsrun) {
    int removalrounds = 0;
    for (int round = 0; round < K_; ++round) {
      ++*roundsrun;
      int passes = 1;
      // Extra passes are spent only once all K_ clusters are in use: 2 from quality 75 and 12 from
      // quality 100. Otherwise one pass runs before splitting is tried.
      if (clusters_ == K_ && quality_ >= 75) passes = quality_ >= 100 ? 12 : 2;
      bool removed = false;
      for (int pass = 0; pass < passes; ++pass) {
        AssignmentPass();
        // Clusters without blocks go; the others keep their order. The
        // remembered labels follow the renumbering (255: a removed cluster).
        int map[256];
        std::fill(std::begin(map), std::end(map), -1);
        int kept = 0;
        for (int c = 0; c < clusters_; ++c) {
          if (cl_[c].count == 0) continue;
          map[c] = kept;
          if (kept != c) cl_[kept] = cl_[c];
          ++kept;
        }
        if (kept != clusters_) {
          removed = true;
          // Every label points to a cluster with at least one block, so the map has no -1 for it.
          for (int j = 0; j < N_; ++j) labels_[j] = static_cast<uint8_t>(map[labels_[j]]);
          clusters_ = kept;
        }
        for (int j = 0; j < N_; ++j) {
          // An entry may already be 255 from an earlier pass. Cluster numbers stay below that, so
          // the map still gives -1 and the mark survives.
          const int before = map[previous_[j]];
          previous_[j] = static_cast<uint8_t>(before < 0 ? 255 : before);
        }
        // Clusters that gained or lost a block.
        bool touched[256] = {};
        bool anychange = false;
        for (int j = 0; j < N_; ++j) {
          if (previous_[j] == labels_[j]) continue;
          anychange = true;
          touched[labels_[j]] = true;
          if (previous_[j] != 255) touched[previous_[j]] = true;
        }
        // The same blocks in the same clusters would give the same colours, so further passes are
        // pointless.
        if (!anychange) break;
        bool groupchanged = false;
        for (int c = 0; c < clusters_; ++c) {
          if (!touched[c]) continue;
          Cluster& k = cl_[c];
          // MakeGroup may produce fewer than G_ colours. Starting from the current group keeps the
          // rest unchanged and makes the comparison below meaningful.
          std::memcpy(k.fresh, k.group, sizeof(k.group));
          if (!MakeGroup(c, k.count, k.fresh, &k.freshcount)) return false;
          if (std::memcmp(k.fresh, k.group, sizeof(k.group)) != 0) groupchanged = true;
        }
        if (!groupchanged) break;
        for (int c = 0; c < clusters_; ++c)
          if (touched[c]) std::memcpy(cl_[c].group, cl_[c].fresh, sizeof(cl_[c].group));
        for (int j = 0; j < N_; ++j) previous_[j] = labels_[j];
      }
      if (removed) ++removalrounds;

      // Splitting: the worst block of the cluster of the largest error
      // starts a cluster of its own.
      bool added = false;
      // Splitting stops after four rounds that removed clusters, so that adding and dropping
      // cannot go on in turn. The last round never splits either, because a new cluster needs a
      // following assignment pass.
      if (clusters_ < K_ && removalrounds < 4 && round + 1 < K_) {
        for (int t = 0; t < 16 && clusters_ < K_; ++t) {
          int pick = -1;
          for (int c = 0; c < clusters_; ++c)
            if (cl_[c].count > 1 && (pick < 0 || cl_[c].error > cl_[pick].error)) pick = c;
          if (pick < 0 || cl_[pick].error <= 0 || cl_[pick].worst < 0) break;
          Cluster& old = cl_[pick];
          const int fresh = clusters_;
          Cluster& k = cl_[fresh];
          std::memset(&k, 0, sizeof(k));
          const int moved = old.worst;
          // MakeGroup gathers blocks by label, so the block must be relabelled before either group
          // is made.
          labels_[moved] = static_cast<uint8_t>(fresh);
          uint8_t keep[4][4];
          std::memcpy(keep, old.group, sizeof(keep));
          if (!MakeGroup(fresh, 1, k.group, &k.freshcount)) return false;
          if (!MakeGroup(pick, old.count - 1, old.group, &old.freshcount)) return false;
          // Both halves ended up with the same colours, so the split gains nothing. The label and
          // old colours are put back, and clusters_ was not yet raised, so the new entry is simply
          // ignored.
          if (std::memcmp(k.group, old.group, sizeof(keep)) == 0) {
            labels_[moved] = static_cast<uint8_t>(pick);
            std::memcpy(old.group, keep, sizeof(keep));
            break;
          }
          k.error = old.worsterror;
          k.count = 1;
          k.worst = moved;
          k.worsterror = old.worsterror;
          // Not the real number of blocks: a count of 1 keeps this cluster from being picked again
          // in this loop. The next round's assignment pass recounts it.
          old.count = 1;
          // Both groups already reflect the move, so it must not show up as a change in the next
          // pass.
          previous_[moved] = static_cast<uint8_t>(fresh);
          ++clusters_;
          added = true;
        }
      }
      if (!added) break;
    }
    return true;
  }

  // Index of the nearest of the G colours at `base` (all four bytes; the
  // higher index on ties).
  int Nearest(const uint8_t* px, const uint8_t* palette, int base, int* distance) const {
    int best = INT32_MAX, pick = 0;
    for (int g = 0; g < G_; ++g) {
      // Entry numbers wrap at 256: a base of 254 with four colours reads 254, 255, 0 and 1.
      const int d = Distance4(px, palette + 4 * ((base + g) & 255));
      if (d <= best) {
        best = d;
        pick = g;
      }
    }
    if (distance) *distance = best;
    return pick;
  }

  // Writes the base bytes, padded to a multiple of 16, followed by the packed indices. A 64 x 32
  // level with 4 x 2 blocks and 2 bits has 256 base bytes and 512 index bytes, so `level` must
  // hold 768.
  void WriteIndices(const uint8_t* palette, int count, uint8_t* level, bool swizzle) {
    const int W = img_.width, H = img_.height;
    const size_t B = static_cast<size_t>(N_);
    const size_t indexbytes = static_cast<size_t>(W) * H * bits_ / 8;
    // Indices are merged in with OR below, so the bytes have to start at zero.
    std::memset(level, 0, Round16(B) + indexbytes);
    uint8_t* indices = level + Round16(B);
    for (int j = 0; j < N_; ++j) {
      const int px = BlockX(j), py = BlockY(j);
      int base = labels_[j] * G_;
      if (quality_ >= 75) {
        // A base need not be the start of a cluster: with step 1 the four or fewer colours may
        // span two neighbouring clusters. Blocks with bit 3 of px set, outside the top row, try
        // cluster starts only.
        const int step = ((px & 8) && py != 0) ? G_ : 1;
        int64_t bestcost = INT64_MAX;
        for (int candidate = 0; candidate < count; candidate += step) {
          int64_t cost = 0;
          for (int p = 0; p < P_ && cost < bestcost; ++p) {
            int d = 0;
            Nearest(Pixel(j, p), palette, candidate, &d);
            cost += d;
          }
          if (cost < bestcost) {
            bestcost = cost;
            base = candidate;
            // No later candidate can beat a perfect match, so the search ends.
            if (cost == 0) break;
          }
        }
      }
      const size_t at =
          swizzle ? static_cast<size_t>(GST_swizzledblock(px, py, W, bw_, bh_)) : static_cast<size_t>(j);
      level[at] = static_cast<uint8_t>(base);
      for (int p = 0; p < P_; ++p) {
        const int x = px + p % bw_, y = py + p / bw_;
        const int index = Nearest(Pixel(j, p), palette, base, nullptr);
        const int64_t slot = swizzle ? GST_swizzledslot(x, y, W) : static_cast<int64_t>(y) * W + x;
        const int64_t bit = slot * bits_;
        // Lower slots take the lower bits of a byte: with 2 bits, slot 5 starts at bit 10, which
        // is byte 1 shifted by 2.
        indices[bit >> 3] = static_cast<uint8_t>(indices[bit >> 3] | (index << (bit & 7)));
      }
    }
  }

  // A reference, so the caller's image has to outlive the encoder.
  const GstImage& img_;
  int quality_;
  int bw_ = 4, bh_ = 2, bits_ = 2;
  // Colours per cluster, pixels per block, blocks per row, blocks in the image and the cluster
  // limit. A 64 x 32 image with 4 x 2 blocks and 2 bits gives G_ 4, P_ 8, R_ 16 and N_ 256.
  int G_ = 4, P_ = 8, R_ = 0, N_ = 0, K_ = 1;
  bool alphavaries_ = false;
  int clusters_ = 0;
  const int* sq_ = nullptr;
  Scratch<uint8_t> blockpixels_;
  Scratch<uint8_t> features_;
  Scratch<uint8_t> featurelabels_;
  Scratch<uint8_t> labels_;
  Scratch<uint8_t> previous_;
  Scratch<int64_t> blockerror_;
  Scratch<Cluster> cl_;
  Scratch<QBox> boxes_;
  Scratch<uint8_t> gathered_;
  SplitQuantiser quantiser_;
};

}  // namespace

// Stores the pointer without taking ownership. Changing it during an encode would return scratch
// blocks to a different allocator from the one that supplied them.
void GST_setallocator(IAllocator* allocator) { g_allocator = allocator; }
IAllocator* GST_getallocator() { return g_allocator; }

bool GST_levelfits(int type, int width, int height, bool swizzled) {
  if (!SHAPE_isgsttype(type) || width < 1 || height < 1) return false;
  int bw = 4, bh = 2, bits = 2;
  GST_modegeometry(type, &bw, &bh, &bits);
  // Whole blocks, and rows of whole index bytes (so the decoder's
  // byte-aligned rows and the encoder's single run agree).
  if (width % bw != 0 || height % bh != 0 || width % (8 / bits) != 0) return false;
  // The swizzle pattern runs over 32 columns and 8 rows, so a swizzled level has to consist of
  // whole tiles of that size.
  if (swizzled && (width % 32 != 0 || height % 8 != 0)) return false;
  return true;
}

// Gives the position of pixel (x, y) counted in indices, not bytes. At width 32, (1, 0) goes to
// slot 16, (8, 0) to slot 2, (16, 0) to slot 8 and (0, 2) to slot 65.
int64_t GST_swizzledslot(int x, int y, int width) {
  const int64_t d = ((y >> 1) & ~1) | (y & 1);
  const int64_t e = ((y >> 2) & ~1) | (y & 1);
  const int64_t low = ((x ^ ((2 * y ^ y) & ~3)) ^ ((2 * d ^ d) & ~3)) & 7;
  const int64_t q = (static_cast<int64_t>(width) * e) / 4 + low + (x >> 5) * 8;
  return ((x >> 2) & 2) + 4 * (((x >> 4) & 1) * 2 + 4 * q + ((y >> 2) & 1)) + ((y >> 1) & 1);
}

// Gives the base-byte position for the block whose top left pixel is (px, py); these are pixel
// coordinates, not block numbers. With 4 x 2 blocks, (4, 0) goes to 4, (8, 0) to 2 and (0, 2) to
// 5.
int64_t GST_swizzledblock(int px, int py, int width, int blockwidth, int blockheight) {
  const int64_t R = width / blockwidth;
  const int64_t d = ((py >> 1) & ~1) | (py & 1);
  const int64_t rowbase = ((d / blockheight) * R) / 2;
  const int64_t t = (((px ^ ((2 * py ^ py) & ~3)) & 7) + ((px >> 1) & ~7)) / blockwidth;
  return 4 * (rowbase + t) + ((px >> 2) & 2) + ((py >> 1) & 1);
}

// Rejects unusable requests before any output but `stats` is touched; `stats` is cleared even
// then. `palettecount` is optional and works both ways: the entry limit goes in, and the number of
// entries written comes out.
bool GST_encode(const GstImage* image, int type, uint8_t* palette, int* palettecount, uint8_t* level,
                int quality, bool swizzle, GstEncodeStats* stats) {
  if (stats) *stats = GstEncodeStats{};
  if (!image || !image->pixels || !palette || !level || !g_allocator || image->bits != 32) return false;
  if (!GST_levelfits(type, image->width, image->height, swizzle)) return false;
  // Rows may carry padding, so the pitch can exceed the pixel bytes but never fall short of them.
  if (image->pitch < 4 * image->width) return false;
  Encoder encoder(*image, type, quality);
  return encoder.Run(palette, palettecount, level, swizzle, stats);
}
