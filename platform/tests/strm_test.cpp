// The stream reader: block sizes, routing, end tags and malformed lengths,
// stalls, sources from files and memory, stop and destroy, and a 16 MB
// stream through two sinks with a slow consumer on threads of their own.
#include "platform/strm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/filedevice.h"
#include "platform/tests/file_fixture.h"
#include "platform/tests/loader_fixture.h"
#include "platform/thread.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The first character lands in the low byte, so a mask of 0xFF compares the first letter of a tag
// and 0xFF000000 the fourth. The casts through uint8_t keep a negative char from spreading its
// sign over the higher bytes.
uint32_t Tag(const char* t) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}
const uint32_t kEnd = Tag("END!");

void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Reads bytes, so the pointer needs no alignment. The last byte is widened before the shift
// because 0x80 or more moved up by 24 would not fit a signed int.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Appends a chunk whose payload bytes all equal fill.
void Chunk(Bytes* b, uint32_t tag, uint32_t length, uint8_t fill = 0x5A) {
  // The length counts the 8 header bytes, so it must be at least 8: below that, length - 8 would
  // wrap to a huge unsigned count. A length of 8 gives a header with no payload.
  Put32(b, tag);
  Put32(b, length);
  b->insert(b->end(), length - 8, fill);
}

// A reader in an aligned block.
struct Block {
  // The count is in 8-byte elements, not bytes: Block(1 << 16) holds 65600 of them, or 524800
  // bytes. That leaves room for the reader's tables on top of the ring.
  explicit Block(size_t n) : bytes((n + 63) / 64 * 64 + 64) {}
  void* data() { return bytes.data(); }
  std::vector<uint64_t> bytes;  // 8-byte aligned storage
};

// Asks for the tables plus ring bytes and does not compare that with the block's size, so the
// caller picks a block with room for both. The block must outlive the reader.
StrmSink* Make(Block* b, size_t ring, int sources = 4, int channels = 2, int sinks = 2) {
  return STRM_create(sources, channels, sinks, b->data(), STRM_memsize(sources, channels, sinks) + ring);
}

TEST(Strm, CreateChecksSizesAndPicksTheReadSize) {
  Block b(1 << 17);
  const size_t tables = STRM_memsize(2, 1, 1);
  // 6144 bytes beyond the tables are the least that is accepted; one byte fewer gives null.
  EXPECT_NE(STRM_create(2, 1, 1, b.data(), tables + 6144), nullptr);
  EXPECT_EQ(STRM_create(2, 1, 1, b.data(), tables + 6143), nullptr);
  struct Case {
    int sources, channels, sinks;
  } bad[] = {{1, 1, 1}, {257, 1, 1}, {2, 0, 1}, {2, 17, 1}, {2, 2, 0}, {2, 2, 3}};
  for (const Case& c : bad)
    EXPECT_EQ(STRM_create(c.sources, c.channels, c.sinks, b.data(), 1 << 16), nullptr) << c.sources;
  // Each limit is tried together with the value one below it: 0x8000 bytes after the tables give
  // reads of 8192, 0x7FFF only 4096, and under 0x4000 the read size stays at 2048.
  struct Size {
    size_t rest;
    uint32_t read;
  } sizes[] = {{0x8000, 8192}, {0x7FFF, 4096}, {0x4000, 4096}, {0x3FFF, 2048}, {6144, 2048}};
  for (const Size& s : sizes) {
    StrmSink* sink = STRM_create(2, 1, 1, b.data(), STRM_memsize(2, 1, 1) + s.rest);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(STRM_readsize(sink), s.read) << s.rest;
    // The ring is a multiple of 64 bytes, so it may come out smaller than the space handed over,
    // but by no more than 128 bytes.
    EXPECT_GE(STRM_ringsize(sink) + 128, s.rest);
    EXPECT_EQ(STRM_ringsize(sink) % 64, 0u);
    EXPECT_EQ(STRM_sinknumber(sink), 1);
    EXPECT_EQ(STRM_getsink(sink, 2), nullptr);
    STRM_destroy(sink);
    // The memory belongs to the block and not to the reader, so the handle can still be queried
    // after the destroy and must report an empty reader.
    EXPECT_EQ(STRM_getstate(sink), 0);
    EXPECT_EQ(STRM_ringsize(sink), 0u);
  }
}

TEST(Strm, ChunksGoToTheFirstChannelThatTakesTheirTag) {
  Block b(1 << 16);
  StrmSink* one = Make(&b, 0x8000, 4, 3, 2);
  ASSERT_NE(one, nullptr);
  StrmSink* two = STRM_getsink(one, 2);
  // 0x41 is 'A' in the low byte, so this channel takes the tags that begin with A and sends them
  // to sink 2.
  STRM_setchannel(one, 1, 0xFF, 0x41, 2);
  STRM_setchannel(one, 2, 0xFF, 0x44, -1);  // dropped
  STRM_setchannel(one, 3, 0xFF, 0x41, 2);   // the last channel keeps taking every tag
  // This call must leave channel 2 as it was. Had it switched the channel to 'E', Dxx4 would fall
  // through to channel 3 and turn up in sink 1.
  STRM_setchannel(one, 2, 0xFF, 0x45, 3);   // no such sink
  Bytes list;
  const char* tags[] = {"Axx1", "Bxx2", "Axx3", "Dxx4", "Cxx5"};
  // The lengths are 16, 24, 32, 40 and 48, so the two A chunks account for the 16 + 32 bytes
  // pending in sink 2.
  for (int i = 0; i < 5; ++i) Chunk(&list, Tag(tags[i]), 16 + i * 8, static_cast<uint8_t>(i));
  Chunk(&list, kEnd, 8);
  // With a length of 0 the list is read up to its end tag. The ring has room for all of it, so the
  // source is already done when the call returns.
  const int32_t source = STRM_openchunks(one, list.data(), 0, kEnd);
  ASSERT_NE(source, 0);
  EXPECT_EQ(STRM_sourcestate(one, source), STRM_SOURCEDONE);
  EXPECT_EQ(STRM_getpending(two), 16u + 32u);
  std::vector<std::string> got2;
  while (const uint8_t* c = STRM_nextchunk(two)) {
    got2.push_back(std::string(reinterpret_cast<const char*>(c), 4));
    EXPECT_EQ(Get32(c + 4) >> 24, 0u);  // the sink number is gone
    STRM_releasechunk(two, c);
  }
  EXPECT_EQ(got2, (std::vector<std::string>{"Axx1", "Axx3"}));
  std::vector<std::string> got1;
  std::vector<uint32_t> lengths;
  while (const uint8_t* c = STRM_nextchunk(one)) {
    got1.push_back(std::string(reinterpret_cast<const char*>(c), 4));
    lengths.push_back(Get32(c + 4));
    // The size is taken after the push, so the first two chunks must name their source and the
    // third, the end chunk, must report 0.
    EXPECT_EQ(STRM_chunksource(one), got1.size() < 3 ? source : 0);
    STRM_releasechunk(one, c);
    STRM_releasechunk(one, c);  // a second release is ignored
  }
  EXPECT_EQ(got1, (std::vector<std::string>{"Bxx2", "Cxx5", "END!"}));
  // The end chunk is stretched so that the next chunk starts on 64 bytes.
  EXPECT_EQ(lengths.back() % 8, 0u);
  EXPECT_TRUE(STRM_isidle(one));
  EXPECT_TRUE(STRM_isidle(two));
  EXPECT_EQ(STRM_getbuffered(one), 0u);
  STRM_destroy(one);
}

TEST(Strm, MalformedLengthsEndTheSource) {
  // The low 24 bits of 0x01000010 are a plausible 16, so the top byte has to be checked as well.
  // 0x00F00000 fits in 24 bits but is far longer than the 0x8000 byte ring.
  struct Case {
    uint32_t word;
    const char* what;
  } cases[] = {
      {0x01000010, "above 0xFFFFFF"}, {7, "below 8"}, {0, "zero"}, {0x00F00000, "longer than the ring"}};
  for (const Case& c : cases) {
    Block b(1 << 16);
    StrmSink* sink = Make(&b, 0x8000, 4, 1, 1);
    Bytes list;
    Chunk(&list, Tag("good"), 24);
    Put32(&list, Tag("evil"));
    Put32(&list, c.word);
    list.insert(list.end(), 64, 0xEE);
    Chunk(&list, Tag("late"), 16);
    // The list holds no end chunk, so its real length is passed.
    STRM_openchunks(sink, list.data(), static_cast<uint32_t>(list.size()), kEnd);
    std::vector<uint32_t> tags;
    while (const uint8_t* chunk = STRM_nextchunk(sink)) {
      tags.push_back(Get32(chunk));
      EXPECT_LE(Get32(chunk + 4), STRM_maxchunk(sink));
      STRM_releasechunk(sink, chunk);
    }
    // The end chunk comes from the reader itself, as the list has none. A consumer therefore sees
    // an end even for a broken stream, and nothing behind the bad header, such as the chunk tagged
    // late, gets through.
    EXPECT_EQ(tags, (std::vector<uint32_t>{Tag("good"), kEnd})) << c.what;
    EXPECT_TRUE(STRM_isidle(sink));
    STRM_destroy(sink);
  }
}

TEST(Strm, AFullRingStallsAndAReleaseResumes) {
  Block b(1 << 16);
  StrmSink* sink = Make(&b, 6144, 4, 1, 1);
  ASSERT_NE(sink, nullptr);
  Bytes list;
  // Forty chunks of 1000 bytes against a ring of at most 6144 bytes: the reader has to run out of
  // room during the open. The fill byte numbers the chunks.
  for (int i = 0; i < 40; ++i) Chunk(&list, Tag("data"), 1000, static_cast<uint8_t>(i));
  Chunk(&list, kEnd, 8);
  const int32_t source = STRM_openchunks(sink, list.data(), static_cast<uint32_t>(list.size()), kEnd);
  EXPECT_EQ(STRM_getstate(sink), STRM_STALLED);
  EXPECT_EQ(STRM_sourcestate(sink, source), STRM_SOURCEREADING);
  uint32_t stalls = 0, resumes = 0;
  int seen = 0;
  // Take everything routed so far, holding it: the ring stays full.
  std::vector<const uint8_t*> held;
  while (const uint8_t* c = STRM_nextchunk(sink)) held.push_back(c);
  // Taking a chunk gives no room back; only its release does.
  EXPECT_EQ(STRM_getstate(sink), STRM_STALLED);
  for (;;) {
    for (const uint8_t* c : held) {
      if (Get32(c) == Tag("data")) {
        // Checks the order and also that the reader did not write over a chunk while it was held.
        EXPECT_EQ(c[8], static_cast<uint8_t>(seen++));
      }
      STRM_releasechunk(sink, c);
    }
    held.clear();
    while (const uint8_t* c = STRM_nextchunk(sink)) held.push_back(c);
    // The releases let the reader go on, so finding nothing new after a full round of them means
    // the source has been read to its end.
    if (held.empty()) break;
  }
  EXPECT_EQ(seen, 40);
  STRM_getcounts(sink, &stalls, &resumes);
  EXPECT_GE(stalls, 2u);
  // The stream was read to the end, so no stall may be left without its resume.
  EXPECT_EQ(resumes, stalls);
  EXPECT_TRUE(STRM_isidle(sink));
  STRM_destroy(sink);
}

TEST(Strm, SourceHandlesStayValidAcrossTheSerialWrap) {
  Block b(1 << 16);
  StrmSink* sink = Make(&b, 6144, 4, 1, 1);
  Bytes list;
  Chunk(&list, Tag("data"), 64);
  Chunk(&list, kEnd, 8);
  // Serials go up in steps of 0x100, and the test masks off the low byte. From this seed the first
  // source gets 0xFFFFFE00 and the second 0xFFFFFF00. The next step would wrap to 0, which is
  // passed over for 256, so a valid handle cannot be mistaken for the 0 of a failed open.
  STRM_seedserial(0xFFFFFD00u);
  // Far more sources than records: each one is read out, so a record that
  // leaked on the way would leave the reader without one.
  std::vector<uint32_t> handles;
  // Twelve sources go through a reader created for four.
  for (int i = 0; i < 12; ++i) {
    const uint32_t source = STRM_openchunks(sink, list.data(), 0, kEnd);
    ASSERT_NE(source, 0u) << i;
    EXPECT_EQ(STRM_sourcestate(sink, source), STRM_SOURCEDONE) << std::hex << source;
    while (const uint8_t* c = STRM_nextchunk(sink)) STRM_releasechunk(sink, c);
    handles.push_back(source);
  }
  EXPECT_EQ(handles[0] & ~0xFFu, 0xFFFFFE00u);
  EXPECT_EQ(handles[1] & ~0xFFu, 0xFFFFFF00u);
  EXPECT_EQ(handles[2] & ~0xFFu, 256u);
  EXPECT_EQ(STRM_sourcestate(sink, handles[0]), 0);  // its record has moved on
  STRM_destroy(sink);
}

TEST(Strm, StopEmptiesTheRingAndDropsQueuedSources) {
  Block b(1 << 16);
  StrmSink* sink = Make(&b, 6144, 4, 1, 1);
  Bytes list;
  for (int i = 0; i < 20; ++i) Chunk(&list, Tag("data"), 1000);
  Chunk(&list, kEnd, 8);
  const int32_t a = STRM_openchunks(sink, list.data(), static_cast<uint32_t>(list.size()), kEnd);
  // The first source holds 20 chunks of 1000 bytes and stalls on the small ring, so this one
  // cannot start and stays queued.
  const int32_t later = STRM_openchunks(sink, list.data(), static_cast<uint32_t>(list.size()), kEnd);
  EXPECT_EQ(STRM_sourcestate(sink, later), STRM_SOURCEQUEUED);
  // Held across the stop on purpose: the pointer is stale afterwards, and its release must not
  // disturb the emptied ring.
  const uint8_t* taken = STRM_nextchunk(sink);
  ASSERT_NE(taken, nullptr);
  STRM_stop(sink);
  EXPECT_EQ(STRM_getstate(sink), STRM_IDLE);
  EXPECT_EQ(STRM_getpending(sink), 0u);
  EXPECT_EQ(STRM_getbuffered(sink), 0u);
  EXPECT_EQ(STRM_sourcestate(sink, a), 0);
  EXPECT_EQ(STRM_sourcestate(sink, later), 0);
  STRM_releasechunk(sink, taken);  // ignored
  EXPECT_EQ(STRM_nextchunk(sink), nullptr);
  // The reader works on afterwards; channels can be changed while idle.
  STRM_setchannel(sink, 1, 0, 0, 1);
  Bytes small;
  Chunk(&small, Tag("next"), 40);
  Chunk(&small, kEnd, 8);
  STRM_openchunks(sink, small.data(), 0, kEnd);
  const uint8_t* c = STRM_nextchunk(sink);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Get32(c), Tag("next"));
  STRM_destroy(sink);
}

class StrmFiles : public filetest::FileSystemTest {};

TEST_F(StrmFiles, SourcesOfOneFileShareItsOpenAndMissingFilesEndTheirSource) {
  Bytes stream;
  for (int i = 0; i < 10; ++i) Chunk(&stream, Tag("file"), 500, static_cast<uint8_t>(i));
  Chunk(&stream, kEnd, 8);
  const std::string path = Write("stream.bin", stream);
  Block b(1 << 17);
  StrmSink* sink = Make(&b, 0x8000, 4, 1, 1);
  loadertest::StartTrace();
  const int32_t missing = STRM_open(sink, Path("none.bin").c_str(), 0, kEnd);
  const int32_t first = STRM_open(sink, path.c_str(), 0, kEnd);
  // Every chunk is 500 bytes long, so offset 2500 falls exactly on the header of the sixth chunk,
  // whose fill is 5.
  const int32_t second = STRM_open(sink, path.c_str(), 500 * 5, kEnd);
  // A missing file is not reported by the open: the handle is valid and the source ends later.
  EXPECT_NE(missing, 0);
  int got = 0, ends = 0;
  // Being idle is not enough to stop on, so the loop also waits until the last source has been
  // read out.
  while (!(STRM_isidle(sink) && STRM_sourcestate(sink, second) == STRM_SOURCEDONE)) {
    const uint8_t* c = STRM_nextchunk(sink);
    if (!c) {
      // No chunk here only means that the file data has not arrived yet.
      THREAD_sleep(0);
      continue;
    }
    if (Get32(c) == kEnd) {
      ++ends;
    } else {
      const int index = got++;
      // The first source delivers fills 0 to 9. The second starts at fill 5, so index 10 must show
      // 5 and index 14 must show 9.
      EXPECT_EQ(c[8], static_cast<uint8_t>(index < 10 ? index : index - 5));
    }
    STRM_releasechunk(sink, c);
  }
  EXPECT_EQ(got, 15);
  // Only the two sources of the real file deliver an end chunk; the missing one adds none.
  EXPECT_EQ(ends, 2);
  EXPECT_NE(first, 0);
  // One open of the stream file (and the failed one), no close between.
  EXPECT_EQ(loadertest::Trace(FILEOP_OPEN).size(), 2u);
  EXPECT_EQ(loadertest::Trace(FILEOP_CLOSE).size(), 0u);
  STRM_destroy(sink);
  EXPECT_EQ(loadertest::Trace(FILEOP_CLOSE).size(), 1u);
  FILESYS_settrace(nullptr);
}

// A 16 MB stream of chunks of random lengths; tags ending in "2" go to sink
// 2, everything else to sink 1.
struct Stream {
  // Index 0 stands for sink 1 and index 1 for sink 2. The sums cover payload bytes only, and the
  // end chunk is not counted.
  Bytes bytes;
  uint64_t sum[2] = {0, 0};
  int chunks[2] = {0, 0};
};

// Each step depends on the result so far, so bytes that are changed, lost or out of order alter
// the sum. Both sides must begin with the same value and add the chunks in the same order.
uint64_t Mix(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

Stream MakeStream(size_t total, uint32_t maxchunk) {
  Stream s;
  // A fixed seed makes the stream the same on every run.
  uint32_t x = 99;
  auto next = [&x] {
    x = x * 214013u + 2531011u;
    return (x >> 16) & 0x7FFF;
  };
  s.sum[0] = s.sum[1] = 14695981039346656037ull;
  while (s.bytes.size() < total) {
    const int roll = next();
    uint32_t length = 8 + roll % 3000;
    // Most chunks are at most 3007 bytes long. Now and then one may reach maxchunk - 1; the factor
    // 7 stretches the 15-bit random value for that. maxchunk must be above 8, or the remainder has
    // no valid divisor.
    if (roll % 97 == 0) length = 8 + (next() * 7u) % (maxchunk - 8);
    const int sink = roll & 1;
    // An offset and not a pointer, because the appends below may move the buffer.
    const size_t at = s.bytes.size();
    Put32(&s.bytes, sink ? Tag("dat2") : Tag("dat1"));
    Put32(&s.bytes, length);
    for (uint32_t i = 8; i < length; ++i) s.bytes.push_back(static_cast<uint8_t>(next()));
    s.sum[sink] = Mix(s.sum[sink], s.bytes.data() + at + 8, length - 8);
    ++s.chunks[sink];
  }
  Chunk(&s.bytes, kEnd, 8);
  return s;
}

class StrmThreadTest : public filetest::FileSystemTest {};

TEST_F(StrmThreadTest, SixteenMegabytesThroughTwoSinksWithASlowConsumer) {
  Block b(1 << 17);
  StrmSink* one = Make(&b, 0x10000, 4, 2, 2);
  ASSERT_NE(one, nullptr);
  StrmSink* two = STRM_getsink(one, 2);
  // Compares the fourth letter only. The end tag has '!' there, so it goes to sink 1.
  STRM_setchannel(one, 1, 0xFF000000u, static_cast<uint32_t>('2') << 24, 2);
  // The lengths are kept within what this ring accepts, as a longer chunk would end the source
  // early.
  const Stream stream = MakeStream(16u << 20, STRM_maxchunk(one));
  const std::string path = Write("big.stream", stream.bytes);

  ASSERT_NE(STRM_open(one, path.c_str(), 0, kEnd), 0);
  // Holds both consumers back until the heap watch is running.
  std::atomic<bool> go{false};
  uint64_t sums[2] = {14695981039346656037ull, 14695981039346656037ull};
  int counts[2] = {0, 0};
  int holds = 0;
  // Each thread writes only its own index of sums and counts, and only the slow one writes holds,
  // so these need no lock. They are read after the joins.
  auto consume = [&](StrmSink* sink, int index, bool slow) {
    while (!go) std::this_thread::yield();
    for (;;) {
      const uint8_t* c = STRM_nextchunk(sink);
      if (!c) {
        // An empty sink may just be waiting for the reader; only an idle one has nothing more to
        // come.
        if (STRM_isidle(sink)) break;
        std::this_thread::yield();
        continue;
      }
      const uint32_t length = Get32(c + 4);
      if (Get32(c) != kEnd) {
        sums[index] = Mix(sums[index], c + 8, length - 8);
        ++counts[index];
      }
      // Every 500th chunk the slow consumer holds on until the reader has
      // run out of room.
      if (slow && counts[index] % 500 == 0 && counts[index] < stream.chunks[index] * 3 / 4) {
        while (STRM_getstate(sink) != STRM_STALLED) std::this_thread::yield();
        ++holds;
      }
      STRM_releasechunk(sink, c);
    }
  };
  std::thread fast(consume, one, 0, false);
  std::thread slow(consume, two, 1, true);
  // Streaming starts once the first chunk is routed; from then on nothing is
  // allocated.
  while (STRM_getbuffered(one) == 0) THREAD_sleep(0);
  loadertest::HeapWatch::Start();
  go = true;
  fast.join();
  slow.join();
  loadertest::HeapWatch::Stop();

  EXPECT_EQ(counts[0], stream.chunks[0]);
  EXPECT_EQ(counts[1], stream.chunks[1]);
  EXPECT_EQ(sums[0], stream.sum[0]);
  EXPECT_EQ(sums[1], stream.sum[1]);
  uint32_t stalls = 0, resumes = 0;
  STRM_getcounts(one, &stalls, &resumes);
  EXPECT_GE(holds, 3);
  // Each hold waits for a stall, and the release after it lets the reader go on, so there are at
  // least as many stalls as holds.
  EXPECT_GE(stalls, static_cast<uint32_t>(holds));
  EXPECT_EQ(resumes, stalls);
  EXPECT_EQ(loadertest::HeapWatch::Allocations(), 0);
  STRM_destroy(one);
}

}  // namespace
