// fuzz-deps: kivo_vornanim
// Channel records from outside: a record that passes its check is read by
// every operation over all its keys without a byte read past its object
// (the record ends at a guard page) or a write outside the pose.
//
// Input: byte 0 the record kind (mod 9), byte 1 the last frame, byte 2 the
// pose size in vectors, byte 3 the number of key times for events, then the
// record. Pointer fields hold offsets from the record's start, turned into
// addresses as the fix-up would.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "anim/vornanim/channels.h"
#include "anim/vornanim/checks.h"

namespace {

using namespace VornAnim;

// Drops the channel code's messages while one input runs; every case leaves the switch by break,
// so the reset at the end is reached.
void Quiet(const char*, const char*) {}

// A copy of the record that ends where a no-access page begins, below 2 GiB.
struct Guarded {
  Guarded(const uint8_t* data, size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Whole pages for the record plus one guard page. With 4096-byte pages, 10 bytes take 8192:
    // the guard starts at 4096 and the record at 4086. An empty record gets the guard page alone,
    // so not even one byte of it can be read.
    length = (size + page - 1) / page * page + page;
    // The low mapping matters because Relocate stores addresses in 4-byte fields, which would cut
    // off a higher one.
    void* m = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (m == MAP_FAILED) std::abort();
    base = static_cast<uint8_t*>(m);
    mprotect(base + length - page, page, PROT_NONE);
    record = base + length - page - size;
    if (size) std::memcpy(record, data, size);
  }
  ~Guarded() { munmap(base, length); }
  // Turns the offset at `at` into an address in place. Zero stays a null pointer, and a field that
  // does not fit in the record is skipped. The offset is not range-checked here: a wild one goes
  // through for the record's check to judge. The copies by memcpy allow for a record that starts
  // at an odd address.
  void Relocate(size_t at, size_t size) {
    if (at + 4 > size) return;
    uint32_t offset;
    std::memcpy(&offset, record + at, 4);
    if (offset == 0) return;
    const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record) + offset);
    std::memcpy(record + at, &address, 4);
  }
  uint8_t* base;
  uint8_t* record;
  size_t length;
};

// Reads two fields of each delivered event, so that delivery has a consumer.
struct Sink : EventHandler {
  void Deliver(const EventRecord& e) override { sum += e.id + e.paramCount; }
  uint32_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  SetChannelLog(Quiet);
  const int kind = data[0] % 9;
  const int last = data[1];
  // 1 to 256 vectors, so the pose is never empty; a byte of 255 gives 256 vectors and 1024 floats.
  const uint32_t vectors = 1u + data[2];
  const uint32_t poseFloats = 4 * vectors;
  const int timeCount = data[3];
  data += 4;
  size -= 4;
  Guarded g(data, size);
  const RecordBytes r{g.record, static_cast<uint32_t>(size), g.record, g.record + size};
  std::vector<float> pose(poseFloats), a, b;
  std::vector<uint16_t> mirror(vectors);
  // Reverses the vector order, as float offsets: three vectors give 8, 4, 0. Every target stays
  // inside the pose.
  for (uint32_t v = 0; v < vectors; ++v) mirror[v] = static_cast<uint16_t>(4 * (vectors - 1 - v));
  const uint32_t keys = static_cast<uint32_t>(last) + 1;

  switch (kind) {
    case 0: {
      // A true result means the record is refused, here and in the other cases; the operations run
      // only on records that pass.
      if (CheckTimeData(r, last)) break;
      const TimeData t(g.record);
      int hint = 0;
      // Starts before the first key and runs past the last one: with last 0 the times go from -3.5
      // to 3.25. Each result's keyA is the next search's hint.
      for (float time = -3.5f; time < last + 4.0f; time += 0.75f) {
        const KeyPair k = FindKeys(t, time, last, hint);
        if (k.keyA < 0 || k.keyB < 0 || static_cast<uint32_t>(k.keyA) >= KeysNeeded(t, last) ||
            static_cast<uint32_t>(k.keyB) >= KeysNeeded(t, last))
          std::abort();
        hint = k.keyA;
      }
      break;
    }
    case 1:
    case 2: {
      // The pointer field must hold an address before the check runs, since the check and the
      // readers both follow it as one.
      g.Relocate(0, size);
      const bool rotations = kind == 2;
      if (rotations ? CheckDeltaQ(r, keys, poseFloats) : CheckDeltaF1(r, keys, poseFloats)) break;
      a.resize(4u * DeltaF1(g.record).Count());  // both records keep the count at 4
      b.resize(a.size());
      // The cache points into a and b, so neither may be resized from here on.
      KeyCache c{a.data(), b.data()};
      if (rotations) {
        const DeltaQ q(g.record);
        std::vector<RotationDelta> d(q.Count());
        PrepareRotationDeltas(q, d.data());
        for (int t = 0; t <= last; ++t) {
          // Bit 0 of t sets the flag here and bit 1 picks the mirror map below, so t from 0 to 3
          // covers all four combinations.
          const KeyPair k = FindKeys(TimeData(), t & 1, t + 0.5f, last, c.keyA);
          (t == 0 ? LoadRotationKeys : UpdateRotationKeys)(q, d.data(), k, c, nullptr);
          // keyB below keyA means the pair runs from a later key back to an earlier one, which the
          // writer is told by this flag.
          WriteRotations(q.Map(), q.Count(), k.fraction, c.a, c.b, pose.data(), k.keyB < k.keyA,
                         (t & 2) ? mirror.data() : nullptr);
        }
      } else {
        const DeltaF1 f(g.record);
        std::vector<FloatDelta> d(f.Count());
        PrepareFloatDeltas(f, d.data());
        for (int t = 0; t <= last; ++t) {
          const KeyPair k = FindKeys(TimeData(), false, t + 0.5f, last, c.keyA);
          (t == 0 ? LoadFloatKeys : UpdateFloatKeys)(f, d.data(), k, c, nullptr);
          WriteFloats(f.Map(), f.Count(), k.fraction, c.a, c.b, pose.data(),
                      (t & 1) ? mirror.data() : nullptr);
        }
      }
      break;
    }
    case 3:
    case 4: {
      g.Relocate(0, size);
      const ConstChannels c(g.record);
      // This runs ahead of both checks, so the count is read only when the record has at least 8
      // bytes.
      a.resize(size >= 8 ? 4u * c.Count() : 0);
      if (kind == 3) {
        if (CheckConstFloats(r, poseFloats)) break;
        CopyConstFloats(c, a.data());
        WriteConstFloats(c, a.data(), pose.data(), mirror.data());
      } else {
        if (CheckConstRotations(r, poseFloats)) break;
        DecodeConstRotations(c, a.data());
        WriteConstRotations(c, a.data(), pose.data(), mirror.data());
      }
      break;
    }
    case 5: {
      g.Relocate(12, size);
      g.Relocate(16, size);
      if (CheckRawAnim(r, poseFloats)) break;
      const RawAnim raw(g.record);
      float sum = 0;
      // Touches the first and last float of every key in each group. Empty groups are skipped, as
      // n - 1 would wrap round for an unsigned zero.
      for (int group = 0; group < 5; ++group)
        if (const uint32_t n = raw.GroupFloats(group))
          for (int k = 0; k < raw.Keys(); ++k)
            sum += raw.KeyValue(group, k, 0) + raw.KeyValue(group, k, n - 1);
      pose[0] = sum;
      break;
    }
    case 6: {
      if (CheckRootAnim(r)) break;
      const RootAnim root(g.record);
      float x, z;
      // The range is fixed, from -2 to 39.25, whatever the record holds; each sampler sees its
      // flag both clear and set.
      for (float t = -2.0f; t < 40.0f; t += 1.25f) {
        pose[0] = SampleRootFacing(root, t, t > 10.0f);
        SampleRootPosition(root, t, t > 20.0f, &x, &z);
      }
      break;
    }
    case 7: {
      if (CheckEventTrack(r, static_cast<uint32_t>(timeCount))) break;
      // The extra element keeps the array non-empty when timeCount is 0.
      std::vector<uint16_t> times(static_cast<size_t>(timeCount) + 1);
      for (int i = 0; i < timeCount; ++i) times[i] = static_cast<uint16_t>(i + 1);
      const EventTrack e(g.record);
      Sink sink;
      EventRecord record{};
      // With 11 offsets frames is 10: the first delivery runs from 0 to 9, the second from 9 to 5,
      // a start that lies after its end.
      const int frames = e.Offsets() - 1;
      DeliverEvents(e, sink, record, nullptr, reinterpret_cast<const uint8_t*>(times.data()), timeCount, 0,
                    frames - 1);
      DeliverEvents(e, sink, record, nullptr, reinterpret_cast<const uint8_t*>(times.data()), timeCount,
                    frames - 1, frames / 2);
      break;
    }
    case 8: {
      if (CheckDofMask(r)) break;
      const DofMask m(g.record);
      std::vector<uint16_t> map(1 + vectors), out(vectors);
      // Entry 0 stays 0 and the vectors' float offsets follow it: three vectors give 0, 0, 4, 8.
      for (uint32_t v = 0; v < vectors; ++v) map[v + 1] = static_cast<uint16_t>(4 * v);
      const DofMap dm{reinterpret_cast<const uint8_t*>(map.data())};
      for (int block = 0; block < kMaskBlocks; ++block)
        SelectChannels(m, block, dm, static_cast<int>(vectors), out.data(), static_cast<int>(vectors));
      // The answers are not used; the calls are made for the reads they do in the mask.
      for (uint16_t id = 0; id < 64; ++id) MaskHasEvent(m, id);
      break;
    }
  }
  SetChannelLog(nullptr);
  return 0;
}
