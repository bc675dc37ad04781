// A small deterministic corpus for the LZ packer's tests and benchmark: text,
// zeros, noise and a periodic pattern (and one mixed sample whose noisy tail
// keeps it from unpacking in place).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lzcorpus {

struct Sample {
  std::string name;
  std::vector<uint8_t> bytes;
};

class Lcg {
 public:
  explicit Lcg(uint32_t seed) : x_(seed) {}
  uint32_t Next() {
    x_ = x_ * 214013u + 2531011u;
    return (x_ >> 16) & 0x7FFF;
  }

 private:
  uint32_t x_;
};

inline std::vector<uint8_t> Text(size_t size, uint32_t seed) {
  static const char* const kSyllables[] = {"ka", "ro",  "ne",  "ti", "vo", "la", "mu", "sen", "dar", "pi",
                                           "ko", "gal", "ber", "to", "an", "ul", "fi", "sta", "mor", "e"};
  Lcg r(seed);
  std::vector<std::string> words;
  for (int i = 0; i < 300; ++i) {
    std::string w;
    const int n = 1 + static_cast<int>(r.Next() % 3);
    for (int j = 0; j < n; ++j) w += kSyllables[r.Next() % 20];
    words.push_back(w);
  }
  std::string t;
  while (t.size() < size) {
    if (r.Next() % 8 == 0) {
      t += "[SECTION_" + std::to_string(r.Next() % 40) + "]\n";
      continue;
    }
    const int n = 3 + static_cast<int>(r.Next() % 12);
    for (int i = 0; i < n; ++i) {
      // Common words come up far more often than rare ones.
      const uint32_t k = r.Next() % 300;
      t += words[(k * k) / 300];
      t += i + 1 < n ? " " : ".\n";
    }
  }
  t.resize(size);
  return std::vector<uint8_t>(t.begin(), t.end());
}

inline std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  Lcg r(seed);
  std::vector<uint8_t> b(size);
  for (auto& v : b) v = static_cast<uint8_t>(r.Next() >> 3);
  return b;
}

inline std::vector<uint8_t> Periodic(size_t size, size_t period) {
  std::vector<uint8_t> b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i % period) * 7 + (i / 5000));
  return b;
}

// The corpus; `scale` multiplies the sizes (1: about 300 KB in all).
inline std::vector<Sample> Make(size_t scale = 1) {
  std::vector<Sample> c;
  c.push_back({"text", Text(128 * 1024 * scale, 1)});
  c.push_back({"zeros", std::vector<uint8_t>(64 * 1024 * scale, 0)});
  c.push_back({"noise", Noise(32 * 1024 * scale, 2)});
  c.push_back({"periodic", Periodic(64 * 1024 * scale, 37)});
  // Far repeats: a block of noise repeated 20000 bytes later.
  std::vector<uint8_t> far = Noise(20000, 3);
  const std::vector<uint8_t> again(far.begin(), far.begin() + 4000);
  far.insert(far.end(), again.begin(), again.end());
  c.push_back({"far", far});
  return c;
}

// Text followed by a noisy tail: packs smaller, but the tail's literals
// overtake the margin when unpacked in place.
inline Sample Mixed() {
  std::vector<uint8_t> b = Text(8192, 4);
  const std::vector<uint8_t> tail = Noise(4096, 5);
  b.insert(b.end(), tail.begin(), tail.end());
  return {"mixed", b};
}

}  // namespace lzcorpus
