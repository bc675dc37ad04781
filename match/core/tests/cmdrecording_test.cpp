/*
 * Checks that command recordings are read, written and replayed byte for byte. One group of tests
 * builds file images in memory, with a header and checksum made independently of the recorder, and
 * hands them to AICMDREC_read, both well formed and damaged. The other group drives the live
 * command stream: a recorder is started, commands and tick markers are written, and the finished
 * file is either replayed or compared with bytes laid out by hand. Replay depends on order, since
 * each tick's records have to be fed before that tick's marker is written.
 */
#include "match/core/cmdrecording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "match/core/aicmd.h"
#include "match/core/matchapi.h"
#include "match/players/controller.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first whatever the host's byte order, so 77 becomes 77, 0, 0, 0.
void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One record as the file holds it: tick, code, and with a length its payload
// (filled with the code's value).
Bytes Record(uint32_t tick, int code, int length = -1) {
  // A negative length leaves the length field out altogether, while 0 would still write two zero
  // bytes. With a length the record takes 7 + length bytes, so a 96-byte input is 103 bytes in the
  // file.
  Bytes b;
  Put32(&b, tick);
  b.push_back(static_cast<uint8_t>(code));
  if (length >= 0) {
    b.push_back(static_cast<uint8_t>(length));
    b.push_back(static_cast<uint8_t>(length >> 8));
    b.insert(b.end(), static_cast<size_t>(length), static_cast<uint8_t>(code));
  }
  return b;
}

// 32-bit FNV-1a, relying on unsigned wraparound. The running hash is passed in as h, so separate
// pieces can be chained and give the same result as one pass over their concatenation.
uint32_t Fnv(uint32_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// A whole image, its header written here byte by byte (not by the module's
// encoder) and sealed with the checksum the layout defines: the records,
// then the header with the checksum field as zero.
Bytes Image(const std::vector<Bytes>& records, uint32_t ticks, int countAdjust = 0,
            const std::vector<std::string>& settings = {"OPTIONS/OFFSIDE=0"}) {
  Bytes body;
  for (const Bytes& r : records) body.insert(body.end(), r.begin(), r.end());
  Bytes h = {'K', 'V', 'C', 'R', 1, 0, 0, 0};
  for (int32_t w : {77, 101, 102, 3, 5}) Put32(&h, static_cast<uint32_t>(w));
  // countAdjust makes the header's count disagree with the records really present, while the
  // checksum still matches, so a refusal comes from the count itself.
  Put32(&h, static_cast<uint32_t>(records.size() + countAdjust));
  Put32(&h, ticks);
  Put32(&h, static_cast<uint32_t>(body.size()));
  Put32(&h, 0);  // checksum, below
  h.push_back(static_cast<uint8_t>(settings.size()));
  h.push_back(0);
  // The extra byte copies the string's terminating zero, which separates one setting from the
  // next.
  for (const std::string& s : settings) h.insert(h.end(), s.c_str(), s.c_str() + s.size() + 1);
  // The header's own length can be filled in only once the settings are appended, and must be in
  // place before the sum, which covers it. The fixed part is 46 bytes; the default setting adds 17
  // characters and a zero, giving 64.
  h[6] = static_cast<uint8_t>(h.size());
  h[7] = static_cast<uint8_t>(h.size() >> 8);
  const uint32_t sum = Fnv(Fnv(2166136261u, body.data(), body.size()), h.data(), h.size());
  for (int i = 0; i < 4; ++i) h[40 + i] = static_cast<uint8_t>(sum >> (8 * i));
  h.insert(h.end(), body.begin(), body.end());
  return h;
}

TEST(CmdRecordingRead, TakesAWellFormedImage) {
  // The ticks used are 0, 0, 1, 1 and 3. Tick 2 has no record, which is allowed, and the count of
  // 4 is the smallest that admits tick 3.
  const Bytes image = Image({Record(0, 20, 16), Record(0, 24, 4), Record(1, 3, 96), Record(1, 22), Record(3, 21, 2)}, 4);
  CmdRecording r;
  std::string error;
  ASSERT_TRUE(AICMDREC_read(image.data(), image.size(), &r, &error)) << error;
  EXPECT_EQ(r.setup.seed, 77);
  EXPECT_EQ(r.setup.homeTeam, 101);
  EXPECT_EQ(r.setup.awayTeam, 102);
  EXPECT_EQ(r.setup.stadium, 3);
  EXPECT_EQ(r.setup.halfSeconds, 5);
  EXPECT_EQ(r.setup.settings, std::vector<std::string>{"OPTIONS/OFFSIDE=0"});
  EXPECT_EQ(r.recordCount, 5u);
  EXPECT_EQ(r.tickCount, 4u);
  EXPECT_EQ(r.records.size(), image.size() - 64);
}

TEST(CmdRecordingRead, RefusesMalformedRecords) {
  // A record takes 99 bytes in the queue: the 103 of the file less the 4-byte tick. 166 of them
  // need 16434 bytes, over 16384, whereas 165 need 16335 and leave room for the marker.
  std::vector<Bytes> full;  // one tick's input records filling the queue
  for (int i = 0; i < 166; ++i) full.push_back(Record(2, i % 20, 96));
  const std::vector<Bytes> fits(full.begin(), full.end() - 1);  // 165 x 99 bytes + marker < 16384
  // The length still says 4, but only 2 payload bytes remain.
  Bytes runsPast = Record(0, 24, 4);
  runsPast.resize(runsPast.size() - 2);
  struct Case {
    const char* name;
    Bytes image;
    const char* reason;  // null: accepted
  };
  // Each image is sealed with a correct checksum, so the fault named is the one the reader has to
  // find. Reasons are fragments of the message, which lets the wording around them change.
  const Case cases[] = {
      {"tick going back", Image({Record(2, 24, 4), Record(1, 24, 4)}, 3), "goes back to tick 1"},
      {"tick at the tick count", Image({Record(3, 24, 4)}, 3), "past the match's 3 ticks"},
      {"never-stored code", Image({Record(0, 28, 4)}, 1), "code 28"},
      {"stored tick marker", Image({Record(0, 44)}, 1), "code 44"},
      {"short input", Image({Record(0, 5, 95)}, 1), "holds 95 bytes"},
      {"short controller set-up", Image({Record(0, 20, 12)}, 1), "holds 12 bytes"},
      {"length over the class", Image({Record(0, 21, 9)}, 1), "payload class is 8"},
      {"no room for the length", Image({Record(0, 24, 4), Bytes{0, 0, 0, 0, 24, 4}}, 1), "has no length"},
      {"payload past the end", Image({runsPast}, 1), "runs past the file's end"},
      {"a tick over the queue", Image(full, 3), "more than the stream's queue holds"},
      {"a tick that fits the queue", Image(fits, 3), nullptr},
      {"fewer records than counted", Image({Record(0, 24, 4)}, 1, 1), "holds 1 records, its header says 2"},
      {"setting without a value", Image({}, 0, 0, {"NOEQUALS"}), "not KEY=VALUE"},
  };
  for (const Case& c : cases) {
    CmdRecording r;
    std::string error;
    const bool read = AICMDREC_read(c.image.data(), c.image.size(), &r, &error);
    if (!c.reason) {
      EXPECT_TRUE(read) << c.name << ": " << error;
      continue;
    }
    EXPECT_FALSE(read) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    // A refused image must leave the caller's recording as it was, here freshly constructed.
    EXPECT_EQ(r.recordCount, 0u) << c.name << ": the output was touched";
  }
}

// Every cut of a recording is refused, whatever byte it ends at.
TEST(CmdRecordingRead, RefusesEveryCut) {
  const Bytes image = Image({Record(0, 24, 4), Record(1, 0, 96), Record(1, 20, 16)}, 2);
  for (size_t n = 0; n < image.size(); ++n) {
    CmdRecording r;
    std::string error;
    EXPECT_FALSE(AICMDREC_read(image.data(), n, &r, &error)) << "cut at " << n;
  }
}

class CmdRecordingStream : public ::testing::Test {
 protected:
  void SetUp() override {
    AI_resetRecords();
    CONTROLLER_initAll();
    AICMD_reset();
  }
  void TearDown() override {
    AI_resetRecords();
    for (const std::string& path : temps_) std::remove(path.c_str());
  }

  // A recording file of this process, removed when the test ends.
  std::string TempFile(const char* name) {
    // The process id keeps test processes running side by side from sharing a file.
    temps_.push_back(::testing::TempDir() + std::to_string(getpid()) + "_kivo_" + name);
    return temps_.back();
  }
  std::vector<std::string> temps_;

  // Four ticks of commands as the shell writes them; the second and third
  // ticks' records go in between markers.
  static void WriteMatch() {
    const uint8_t setup[16] = {1, 0, 0, 0, 0, 0, 0, 0};
    const int32_t seed = 1234;
    uint8_t input[96];
    for (int i = 0; i < 96; ++i) input[i] = static_cast<uint8_t>(i * 7);
    // The five commands fall in ticks 0, 0, 1, 3 and 3; two markers in a row leave tick 2 empty.
    // Markers only advance the tick and are not counted as records, so this makes 5 records over 4
    // ticks.
    AICMD_write(AICMD_CONTROLLERSETUP, setup, sizeof setup);
    AICMD_write(AICMD_SEED, &seed, sizeof seed);
    AICMD_write(AICMD_TICKMARKER, nullptr, 0);
    AICMD_write(1, input, sizeof input);
    AICMD_write(AICMD_TICKMARKER, nullptr, 0);
    AICMD_write(AICMD_TICKMARKER, nullptr, 0);
    AICMD_write(AICMD_SKIP, nullptr, 0);
    AICMD_write(1, input, sizeof input);
    AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  }
  // Static because the observer is a lambda without captures, installed with a null context, and
  // has no other way to reach the buffer.
  static Bytes& Seen() {
    static Bytes seen;
    return seen;
  }
  static void Watch() {
    Seen().clear();
    AICMD_setObserver([](void*, const uint8_t* r, size_t n) { Seen().insert(Seen().end(), r, r + n); }, nullptr);
  }
};

// What the recorder writes, the replay writes back at the same markers: the
// stream sees the same bytes in the same order.
TEST_F(CmdRecordingStream, ReplayWritesTheRecordedStream) {
  Watch();
  WriteMatch();
  // A copy, because the second Watch clears the shared buffer before the replay.
  const Bytes live = Seen();

  const std::string path = TempFile("cmdrecording.kvcr");
  CmdRecordingSetup setup;
  setup.seed = 1234;
  setup.settings = {"HALF_SECONDS=7"};
  CmdRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Start(path.c_str(), setup, &error)) << error;
  WriteMatch();
  ASSERT_TRUE(recorder.Finish(&error)) << error;

  CmdRecording r;
  ASSERT_TRUE(AICMDREC_load(path.c_str(), &r, &error)) << error;
  EXPECT_EQ(r.recordCount, 5u);
  EXPECT_EQ(r.tickCount, 4u);
  EXPECT_EQ(r.setup.settings, setup.settings);

  Watch();
  CmdReplay replay(r);
  replay.Begin();
  for (int tick = 0; tick < 4; ++tick) {
    // Feed comes before the marker: the records of a tick belong ahead of the marker that closes
    // it.
    replay.Feed();
    AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  }
  EXPECT_TRUE(replay.Done(&error)) << error;
  EXPECT_TRUE(Seen() == live);
  AICMD_setObserver(nullptr, nullptr);

  // A match that writes a marker fewer ends with records unplayed.
  CmdReplay shortRun(r);
  shortRun.Begin();
  // Three markers cover ticks 0 to 2, so the skip and the input of tick 3 are left over.
  for (int tick = 0; tick < 3; ++tick) {
    shortRun.Feed();
    AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  }
  EXPECT_FALSE(shortRun.Done(&error));
  EXPECT_NE(error.find("unplayed"), std::string::npos) << error;
}

// The layout's worked example: the seed 7 at the match's start and one
// input of controller 0 before the second marker, in a match of 3 ticks.
TEST_F(CmdRecordingStream, RecorderWritesTheWorkedExample) {
  const std::string path = TempFile("cmdrecording_example.kvcr");
  CmdRecordingSetup setup;
  setup.seed = 7;
  CmdRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Start(path.c_str(), setup, &error)) << error;
  const int32_t seed = 7;
  uint8_t input[96];
  // The values wrap past 255, at i = 56, so the payload holds high bytes as well as zero.
  for (int i = 0; i < 96; ++i) input[i] = static_cast<uint8_t>(200 + i);
  AICMD_write(AICMD_SEED, &seed, sizeof seed);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  AICMD_write(0, input, sizeof input);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  ASSERT_TRUE(recorder.Finish(&error)) << error;

  // The seed record takes 11 bytes (tick 0, code 24, length 4, value 7). The input record follows
  // with tick 1, code 0 and length 96, so 18 bytes come before the 96 of payload: 114 in all.
  Bytes want = {0, 0, 0, 0, 24, 4, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0, 96, 0};
  want.insert(want.end(), input, input + 96);
  Bytes file;
  {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t chunk[512];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) file.insert(file.end(), chunk, chunk + n);
    std::fclose(f);
  }
  // Without settings the header is just its fixed 46 bytes.
  ASSERT_EQ(file.size(), 46u + 114u);
  EXPECT_TRUE(Bytes(file.begin() + 46, file.end()) == want);
  EXPECT_TRUE(Bytes(file.begin(), file.begin() + 8) == (Bytes{'K', 'V', 'C', 'R', 1, 0, 46, 0}));
  const uint32_t counts[3] = {2, 3, 114};  // records, ticks, record bytes
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(file[28 + 4 * i] | file[29 + 4 * i] << 8 | file[30 + 4 * i] << 16 | file[31 + 4 * i] << 24,
              static_cast<int>(counts[i]));
  // Repeats the sealing order on the finished file: records first, then the header up to offset
  // 40, four zeros in place of the stored checksum, and the two bytes of the settings count.
  const uint32_t sum = Fnv(Fnv(Fnv(2166136261u, want.data(), want.size()), file.data(), 40), Bytes(4, 0).data(), 4);
  const uint32_t sealed = Fnv(sum, file.data() + 44, 2);
  EXPECT_EQ(file[40] | file[41] << 8 | file[42] << 16 | static_cast<uint32_t>(file[43]) << 24, sealed);
}

}  // namespace
