// The construction check of loaded models: before a model is prepared or
// drawn, every count, offset and address it holds is checked against the
// object's data, so that nothing a model names is read or written outside
// it; and what the library writes into a model (stream frames and their
// dirty words, morph destinations, patches, TARs) must not overlap what it
// reads to find its way (the record, call lists and call records, tables,
// names), so that no write can spoil a checked word. The first fault found
// is reported; the model is then refused whole.
#include <algorithm>
#include <cstring>
#include <vector>

#include "vorn/gfx/model.h"
#include "vorn/loader.h"

namespace VORN {

namespace {

// Limits that no exported model comes near; beyond them a count is taken
// for a fault (and loops over it stay short).
constexpr uint32_t kMaxFrames = 256;
constexpr uint32_t kMaxGroups = 4096;
// Bounds the records visited in the whole tree, root included, as well as the length of one child
// list.
constexpr uint32_t kMaxChildren = 1024;
constexpr uint32_t kMaxDepth = 16;

// Walks a model and its children, testing each range before reading through it. Along the way it
// collects the ranges that are read to find the way and those that get written, and compares the
// two sets once the whole tree has passed. Methods return null when sound, else a message that is
// a string literal and so outlives the checker.
class ModelChecker {
 public:
  ModelChecker(const uint8_t* data, uint32_t bytes) : begin_(reinterpret_cast<uintptr_t>(data)), end_(begin_ + bytes) {}

  const char* Run(const Model* m) {
    models_ = 0;
    // The overlap test has to wait for the complete walk, since a write of one child may fall on
    // the tables of another.
    if (const char* why = Model(m, 0)) return why;
    return Overlaps();
  }

 private:
  // [address, address + bytes) inside the data.
  bool Inside(uintptr_t address, uint64_t bytes) const {
    // Compares with the room left instead of adding, so a huge size cannot wrap around: 8 bytes at
    // end_ - 4 fail because only 4 remain. Zero bytes exactly at end_ pass.
    return address >= begin_ && address <= end_ && bytes <= end_ - address;
  }
  bool Words(uint32_t address, uint64_t words) const { return address % 4 == 0 && Inside(address, words * 4); }
  // A name: its bytes up to the terminator are read.
  bool Text(uint32_t address) {
    if (!Inside(address, 1)) return false;
    const char* s = reinterpret_cast<const char*>(static_cast<uintptr_t>(address));
    // The search stops at the end of the data, so an unterminated name is refused instead of being
    // followed beyond it.
    const void* nul = std::memchr(s, 0, end_ - address);
    if (!nul) return false;
    Read(address, static_cast<const char*>(nul) - s + 1);
    return true;
  }
  void Read(uintptr_t at, uint64_t bytes) { reads_.push_back({at, at + bytes}); }
  void Write(uintptr_t at, uint64_t bytes) { writes_.push_back({at, at + bytes}); }

  const char* Overlaps() {
    std::sort(reads_.begin(), reads_.end());
    // Running maximum of the read ranges' ends, so one search finds any
    // read range reaching into a write.
    std::vector<uint64_t> reach(reads_.size());
    // Sorting orders the starts but not the ends. With reads [0, 100) and [10, 20), a write to
    // [50, 60) lies beyond the second but inside the first; the running maximum of 100 still
    // catches it.
    uint64_t most = 0;
    for (size_t i = 0; i < reads_.size(); ++i) reach[i] = most = std::max(most, reads_[i].second);
    for (const auto& [b, e] : writes_) {
      // An empty write touches nothing, yet inside a read range it would pass the test below as an
      // overlap.
      if (b == e) continue;
      // Reads that begin before the write ends...
      const size_t n = std::lower_bound(reads_.begin(), reads_.end(), std::pair<uint64_t, uint64_t>{e, 0}) -
                       reads_.begin();
      // ...and end after it begins.
      if (n > 0 && reach[n - 1] > b) return "a region the library writes overlaps the model's tables";
    }
    return nullptr;
  }
  // Does no test of its own: callers pass the address through Words or Inside first.
  static const uint32_t* W(uint32_t address) { return reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(address)); }
  static uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

  const char* Model(const VORN::Model* m, uint32_t depth) {
    // Tested before the record is touched, which bounds the recursion: the root has depth 0, and
    // depth 16 is the last accepted.
    if (depth > kMaxDepth) return "children nest too deep (or in a cycle)";
    // Counts visits, not distinct records, so a child reached through two lists counts twice.
    if (++models_ > kMaxChildren) return "too many children (or a cycle)";
    if (!Words(Word(m), sizeof(VORN::Model) / 4)) return "the record is outside the data";
    Read(Word(m), sizeof(VORN::Model));
    // Zero has to be refused before the later checks, which use dataFrames - 1 and multiply frame
    // sizes by the count.
    if (m->dataFrames == 0 || m->dataFrames > kMaxFrames) return "bad data frame count";
    if (m->currentFrame >= m->dataFrames) return "current frame beyond the data frames";
    // Groups comes before Calls, which loops over the group count bounded there, and Streams
    // before MorphSet, which walks the stream directory without further range tests.
    if (const char* why = Groups(m)) return why;
    if (const char* why = Calls(m)) return why;
    if (const char* why = MorphTable(m)) return why;
    if (const char* why = Textures(m)) return why;
    if (const char* why = Patches(m)) return why;
    if (const char* why = Names(m)) return why;
    if (const char* why = Streams(m)) return why;
    if (const char* why = MorphSet(m)) return why;
    for (const Ptr32<VORN::Model>& head : m->children) {
      uint32_t n = 0;
      for (const VORN::Model* c = head.get(); c; c = c->nextSibling.get()) {
        if (++n > kMaxChildren) return "a child list runs in a cycle";
        // This has to pass before the loop step reads c->nextSibling, as it is what proves the
        // child's record lies inside the data.
        if (const char* why = Model(c, depth + 1)) return why;
      }
    }
    return nullptr;
  }

  const char* Groups(const VORN::Model* m) {
    // Zero means one unnamed group, which has neither a name nor a record to check.
    if (m->groupCount == 0) return nullptr;
    if (m->groupCount > kMaxGroups) return "bad group count";
    if (!Words(m->groupNames.word(), m->groupCount)) return "group names outside the data";
    if (!Words(m->groups.word(), m->groupCount)) return "group records outside the data";
    Read(m->groupNames.word(), 4 * uint64_t{m->groupCount});
    // A group's flags are switched while the model is drawn (parts shown
    // and hidden): they must not lie on anything read to find the way.
    Write(m->groups.word(), 4 * uint64_t{m->groupCount});
    for (uint32_t i = 0; i < m->groupCount; ++i) {
      if (!Text(m->groupNames.get()[i].word())) return "a group name outside the data";
    }
    return nullptr;
  }

  // Compares addresses without reading through the candidate, since the word may point anywhere.
  // Both the linked list of methods and the RenderMethod symbols of the loaded objects are
  // searched.
  static bool KnownMethod(const RenderMethod* method) {
    for (const RenderMethod* l = RenderMethod::FirstMethod(); l; l = l->next.get()) {
      if (l == method) return true;
    }
    for (const LoadedObject* o = DynamicLoader::FirstLoaded(); o; o = o->next) {
      if (!o->owner) continue;
      uint32_t cursor = 0;
      DynamicSymbol s{};
      while (o->owner->FindObject("RenderMethod", &cursor, &s)) {
        if (s.address == method) return true;
      }
    }
    return false;
  }

  const char* Calls(const VORN::Model* m) {
    const uint32_t list = m->calls.word();
    if (list == 0) return nullptr;
    uint32_t at = list;
    if (!Words(at, 1)) return "the call list is outside the data";
    const uint32_t first = *W(at);
    Read(at, 4);
    at += 4;
    for (uint32_t g = 0; g < m->CallGroups(); ++g) {
      if (!Words(at, 1)) return "the call list is outside the data";
      const uint32_t n = *W(at);
      // GroupCalls skips the leading count and takes the one after it, so the two copies have to
      // agree for every reader of the list to see the same group.
      if (g == 0 && n != first) return "the call list's first count differs from its first group's";
      if (!Words(at + 4, uint64_t{n})) return "a group's calls run past the data";
      Read(at, 4 + 4 * uint64_t{n});
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t g0 = W(at + 4)[i];
        // Only the method word is tested at first; the record's full length is known once the
        // method's variables have been counted.
        if (!Words(g0, 1)) return "a call record outside the data";
        const auto* geoprim = reinterpret_cast<const Geoprim*>(W(g0));
        const RenderMethod* method = geoprim->method.get();
        // The method has to be recognised before its variableNames are read, as it may lie outside
        // this object's data, where the range test says nothing about it.
        if (!method || !KnownMethod(method)) return "a call names no render method";
        uint32_t variables = 0;
        if (const Ptr32<const char>* names = method->variableNames.get()) {
          while (names[variables]) ++variables;
        }
        // One word for the method and two for each variable: three variables make 7 words, or 28
        // bytes.
        if (!Words(g0, 1 + 2 * uint64_t{variables})) return "a call record's variables run past the data";
        Read(g0, 4 + 8 * uint64_t{variables});
      }
      at += 4 + 4 * n;
    }
    return nullptr;
  }

  const char* MorphTable(const VORN::Model* m) {
    uint32_t at = m->morphTable.word();
    if (at == 0) return nullptr;
    // The table is a series of runs, each led by its record count; a count of zero ends it.
    for (;;) {
      if (!Words(at, 1)) return "the morph table is outside the data";
      const uint32_t count = *W(at);
      Read(at, 4 + 16 * uint64_t{count});
      at += 4;
      if (count == 0) return nullptr;
      if (!Words(at, 4 * uint64_t{count})) return "morph records run past the data";
      for (uint32_t i = 0; i < count; ++i, at += 16) {
        uint16_t elements, flagWord;
        std::memcpy(&elements, W(at), 2);
        std::memcpy(&flagWord, reinterpret_cast<const uint8_t*>(W(at)) + 2, 2);
        // Bit 0 of the flag word marks a destination repeated per data frame, and the bits above
        // it give the element size. 100 elements with flag word 25 are 100 x 12 = 1200 bytes,
        // repeated.
        const uint64_t bytes = uint64_t{elements} * (flagWord >> 1);
        const uint32_t offset = W(at)[1], destination = W(at)[2];
        // The source lies offset bytes before the destination. The first comparison keeps that
        // subtraction from wrapping below zero.
        if (destination < offset || !Inside(destination - offset, bytes)) return "a morph source outside the data";
        // The same offset also separates the per-frame destinations. With 3 frames, an offset of
        // 1200 and 1200 bytes, the last copy starts 2400 bytes on and the whole range is 3600
        // bytes.
        const uint64_t last = (flagWord & 1) ? uint64_t{offset} * (m->dataFrames - 1) : 0;
        if (!Inside(destination, last + bytes)) return "a morph destination outside the data";
        Write(destination, last + bytes);
      }
    }
  }

  const char* Textures(const VORN::Model* m) {
    uint32_t at = m->textureTable.word();
    if (m->textureCount && at == 0) return "texture entries without a table";
    for (uint32_t e = 0; e < m->textureCount; ++e) {
      if (!Words(at, 2)) return "a texture entry outside the data";
      const uint32_t name = W(at)[0], n = W(at)[1];
      if (!Text(name)) return "a texture name outside the data";
      // The extra word holds the start of the bit array, whose 16-bit count is read next.
      if (!Words(at + 8, uint64_t{n} + 1)) return "a texture entry's references run past the data";
      const uint32_t bits = at + 8 + 4 * n;
      uint16_t bitCount;
      std::memcpy(&bitCount, W(bits), 2);
      // EntryWords sizes an entry from the bit array's own count, so a mismatch would send the
      // table walk to a wrong next entry. It also limits an entry to 65535 references.
      if (bitCount != n) return "a texture entry's bit array does not count its references";
      const uint32_t bitBytes = (bitCount + 7u) / 8u + 2u;
      // The padding has to lie inside too, because the next entry starts after it. Twenty
      // references take 5 bytes of bits, padded to 8.
      if (!Inside(bits, (bitBytes + 3) / 4 * 4)) return "a texture entry's bits run past the data";
      const auto* bitArray = reinterpret_cast<const uint8_t*>(W(bits));
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t tar = W(at + 8)[i];
        // A set bit means one 48-byte copy for each data frame, so 3 frames need 144 bytes. As
        // currentFrame is below dataFrames, ReplaceTexture's offset then lands on one of them.
        const uint64_t copies = BitArray::Test(bitArray, i) ? m->dataFrames : 1;
        // A null reference is allowed; ReplaceTexture skips it.
        if (tar != 0 && !Words(tar, 12 * copies)) return "a texture reference outside the data";
        if (tar != 0) Write(tar, 48 * copies);
      }
      const uint32_t next = bits + (bitBytes + 3) / 4 * 4;
      Read(at, next - at);
      at = next;
    }
    return nullptr;
  }

  const char* Patches(const VORN::Model* m) {
    const uint32_t at = m->patches.word();
    if (at == 0) return nullptr;
    // The first test guards the read of the count in the second, so their order matters.
    if (!Words(at, 1) || !Words(at + 4, 2 * uint64_t{*W(at)})) return "the patch list is outside the data";
    Read(at, 4 + 8 * uint64_t{*W(at)});
    for (uint32_t i = 0; i < *W(at); ++i) {
      if (!Words(W(at)[1 + 2 * i], 1)) return "a patch destination outside the data";
      // Recorded as a write, so a patch aimed at a checked pointer, a count or the patch list
      // itself makes the model refused.
      Write(W(at)[1 + 2 * i], 4);
    }
    return nullptr;
  }

  const char* Names(const VORN::Model* m) {
    if (m->nameCount == 0) return nullptr;
    if (!Words(m->names.word(), 4 * uint64_t{m->nameCount})) return "the name table is outside the data";
    Read(m->names.word(), 16 * uint64_t{m->nameCount});
    const ModelName* t = m->names.get();
    for (uint32_t i = 0; i < m->nameCount; ++i) {
      if (!Text(t[i].name.word())) return "a name outside the data";
      // The prefix lookups return a range that is contiguous only in a sorted table. Equal
      // neighbours pass, and both names have been through Text by now, so strcmp stops inside the
      // data.
      if (i > 0 && std::strcmp(t[i - 1].name.get(), t[i].name.get()) > 0) return "the name table is not sorted";
      // The product is taken in 64 bits so that a large count cannot wrap to a small size. A
      // variable with null data passes whatever its count.
      if (t[i].data.word() != 0 && !Inside(t[i].data.word(), uint64_t{t[i].count} * t[i].elementSize))
        return "a named variable's data outside the data";
    }
    return nullptr;
  }

  const char* Streams(const VORN::Model* m) {
    uint32_t at = m->streams.word();
    if (at == 0) return nullptr;
    if (!Words(at, 1)) return "the stream directory is outside the data";
    const uint32_t start = at;
    // Skips the directory's leading word. The groups follow, each with a name, a record count and
    // its 16-byte records, up to a zero name.
    at += 4;
    for (uint32_t groups = 0;; ++groups) {
      if (groups > kMaxGroups) return "too many stream groups";
      if (!Words(at, 1)) return "the stream directory runs past the data";
      // The terminator is a single word, so it is looked for before a second word is required; a
      // directory may end with the data.
      if (W(at)[0] == 0) {
        Read(start, at + 4 - start);
        return nullptr;
      }
      if (!Words(at, 2)) return "the stream directory runs past the data";
      const uint32_t r = W(at)[1];
      if (!Text(W(at)[0])) return "a stream group's name outside the data";
      if (!Words(at + 8, 4 * uint64_t{r})) return "stream records run past the data";
      const auto* records = reinterpret_cast<const ModelStream*>(W(at + 8));
      for (uint32_t i = 0; i < r; ++i) {
        const ModelStream& s = records[i];
        // Strict ascent also rules out two streams with the same id in one group.
        if (i > 0 && records[i - 1].id >= s.id) return "stream ids do not ascend";
        // Stride() converts to unsigned, so a negative stride would become a huge one; it is
        // refused first. 500 vertices of stride 24 need a frame of at least 12000 bytes.
        if (s.strideWord < 0 || uint64_t{s.vertices} * s.Stride() > s.bytesPerFrame)
          return "a stream's vertices do not fit its frame";
        // The frames lie one after another, followed by one dirty word for each: 2 frames of 1024
        // bytes take 2048 + 8 = 2056 bytes.
        if (s.frames % 4 != 0 || !Inside(s.frames, (uint64_t{s.bytesPerFrame} + 0) * m->dataFrames + 4u * m->dataFrames))
          return "a stream's frames outside the data";
        // Keeps the dirty words behind the frames aligned to 4 bytes.
        if (s.bytesPerFrame % 4 != 0) return "a stream's frame is not whole words";
        Write(s.frames, uint64_t{s.bytesPerFrame} * m->dataFrames + 4u * m->dataFrames);
      }
      at += 8 + 16 * r;
    }
  }

  // A group of the stream directory by name, or null.
  static const uint32_t* StreamGroup(const VORN::Model* m, const char* name) {
    // Follows the directory without range tests, so the model's streams must already have passed
    // Streams.
    const uint32_t* directory = m->streams.get();
    if (!directory) return nullptr;
    for (const uint32_t* g = directory + 1; g[0] != 0; g += 2 + 4 * g[1]) {
      if (std::strcmp(reinterpret_cast<const char*>(static_cast<uintptr_t>(g[0])), name) == 0) return g;
    }
    return nullptr;
  }

  const char* MorphSet(const VORN::Model* m) { return MorphSetAt(m, m->morphSet.word()); }

 public:
  // The set at `at` (inside the checker's data) against the model's streams.
  const char* MorphSetAt(const VORN::Model* m, uint32_t at) {
    if (at == 0) return nullptr;
    // The header is five words: word 0 is the size in bytes, words 2 and 3 the weights' address
    // and count, and word 4 the number of targets.
    if (!Words(at, 5)) return "the morph set is outside the data";
    const uint32_t size = W(at)[0];
    if (size < 20 || size % 4 != 0 || !Inside(at, size)) return "the morph set's size runs past the data";
    Read(at, size);
    const uint32_t end = at + size;
    const uint32_t weightCount = W(at)[3];
    // The weights need not lie within the set itself, only within the data.
    if (!Words(W(at)[2], weightCount)) return "the morph weights are outside the data";
    uint32_t p = at + 20;
    // Tells whether that many words remain in the set but does not advance p; each caller moves it
    // after reading.
    auto take = [&](uint32_t words) {
      const bool ok = p <= end && uint64_t{words} * 4 <= end - p;
      return ok;
    };
    for (uint32_t t = 0; t < W(at)[4]; ++t) {
      if (!take(2)) return "a morph target runs past the set";
      const uint32_t name = W(p)[0], channels = W(p)[1];
      if (!Text(name)) return "a morph target's name outside the data";
      const uint32_t* group = StreamGroup(m, reinterpret_cast<const char*>(static_cast<uintptr_t>(name)));
      p += 8;
      for (uint32_t c = 0; c < channels; ++c) {
        if (!take(2)) return "a morph channel runs past the set";
        // Refused here so that the index cannot reach past the weights checked above.
        if (W(p)[0] >= weightCount) return "a morph channel's weight index beyond the weights";
        const uint32_t blocks = W(p)[1];
        p += 8;
        for (uint32_t b = 0; b < blocks; ++b) {
          if (!take(4)) return "a morph block runs past the set";
          // The low 28 bits count the bytes of deltas, the next two give the type and the top two
          // the components, with 0 standing for 4. 0xE0000030 is 48 bytes of type 2 with 3
          // components.
          const uint32_t n = W(p)[0] & 0x0FFFFFFFu, type = W(p)[0] >> 28 & 3;
          const uint32_t components = W(p)[0] >> 30 ? W(p)[0] >> 30 : 4;
          const uint32_t vertices = W(p)[1], offset = W(p)[2], id = W(p)[3];
          if (!take(4 + (n + 3) / 4)) return "a morph block's deltas run past the set";
          // A target naming no stream group is not a fault: its blocks are still held within the
          // set, but there is no frame to test them against.
          if (group && type != 3) {
            const auto* records = reinterpret_cast<const ModelStream*>(group + 2);
            for (uint32_t r = 0; r < group[1]; ++r) {
              const ModelStream& s = records[r];
              // Only a stream with the same id and vertex count is tested. Skipping zero vertices
              // keeps the division and the vertices - 1 below valid.
              if (s.id != id || s.vertices != vertices || vertices == 0) continue;
              const uint32_t element = type == 1 ? 1 : type == 2 ? 2 : 4;
              // n / vertices is the length of one row of deltas: 48 bytes for 8 vertices give 6,
              // just enough for 3 components of 2 bytes.
              if (uint64_t{components} * element > n / vertices) return "a morph block's rows are shorter than its components";
              // The end of the last row written in a frame. Offset 12, 8 vertices, stride 24 and 6
              // bytes a row give 12 + 7 x 24 + 6 = 186.
              const uint64_t reach = uint64_t{offset} + uint64_t{vertices - 1} * s.Stride() + components * element;
              if (reach > s.bytesPerFrame) return "a morph block reaches past its stream's frame";
            }
          }
          // Steps over the four header words and the deltas padded to whole words: n = 5 advances
          // 16 + 8 = 24 bytes.
          p += 16 + 4 * ((n + 3) / 4);
        }
      }
    }
    return nullptr;
  }

 private:
  // end_ is initialised from begin_, so begin_ has to stay declared first.
  uintptr_t begin_, end_;
  uint32_t models_ = 0;
  std::vector<std::pair<uint64_t, uint64_t>> reads_, writes_;  // [begin, end)
};

}  // namespace

const char* Model::Check(const Model* model, const uint8_t* data, uint32_t bytes) {
  ModelChecker checker(data, bytes);
  return checker.Run(model);
}

const char* Model::CheckMorphSet(const Model* model, const uint32_t* set, const uint8_t* data, uint32_t bytes) {
  // The set is matched against the model's stream directory, which may be walked only when that
  // model passed its own check.
  if (model == nullptr || model->IsRefused()) return "the model it would morph was refused";
  ModelChecker checker(data, bytes);
  // The range tests use the other object's data, while the streams come from the model. A null set
  // counts as sound. Overlaps is not run here; it belongs to Run.
  return checker.MorphSetAt(model, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(set)));
}

}  // namespace VORN
