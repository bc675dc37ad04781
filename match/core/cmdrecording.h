// Recordings of the AI command stream: every command a match stored, with the
// tick it took effect at, so that a fresh match fed the same commands replays
// the first one tick for tick (docs/recording.md gives the layout).
//
// A recording is a header (magic "KVCR", version, the seed, a summary of the
// set-up: teams, stadium, period length and the settings given on top of the
// data set) and the records: a 32-bit tick, then the command exactly as the
// stream stores it (code; length and payload when the code's payload class
// is not 0). A record's tick is the number of tick markers written before it
// since the match's stream was first written to, so the records of tick k
// are executed by marker k. Markers are implied by the ticks and never stored.
//
// AICMDREC_read checks everything before anything runs: magic, version,
// sizes and counts against the bytes present, the records' checksum, each
// record's code and length against its payload class, ticks in order and
// below the match's tick count, and each tick's records fitting the stream's
// queue with its marker (under 16384 bytes). A malformed recording gets an
// error text and nothing of it is used.
//
// CmdRecorder writes while the match runs, straight to its file through a
// buffer taken at Start, so recording allocates nothing per tick; CmdReplay
// feeds the records back into the stream, also without allocating.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr uint16_t AICMDREC_VERSION = 1;
constexpr size_t AICMDREC_HEADERBYTES = 46;  // before the settings block
constexpr int AICMDREC_MAXSETTINGS = 32;
constexpr size_t AICMDREC_MAXSETTINGTEXT = 255;  // per "KEY=VALUE", without its NUL

// What a recorded match was set up from.
struct CmdRecordingSetup {
  int32_t seed = 0;
  int32_t homeTeam = -1;
  int32_t awayTeam = -1;
  int32_t stadium = 0;
  int32_t halfSeconds = -1;  // -1: the data set's own
  std::vector<std::string> settings;  // "KEY=VALUE", applied after the data set's
};

struct CmdRecording {
  CmdRecordingSetup setup;
  uint32_t recordCount = 0;
  uint32_t tickCount = 0;  // tick markers the recorded match wrote
  std::vector<uint8_t> records;  // the records' bytes as stored in the file
};

// Parses and checks a whole recording image. False with a one-line reason in
// *error (out untouched) when anything is wrong.
bool AICMDREC_read(const uint8_t* data, size_t size, CmdRecording* out, std::string* error);
// Reads the file at path and parses it as AICMDREC_read does.
bool AICMDREC_load(const char* path, CmdRecording* out, std::string* error);

// The header and settings block for a recording (the counts and checksum are
// those of the records that follow). False when the settings break the limits.
bool AICMDREC_encodeHeader(const CmdRecordingSetup& setup, uint32_t recordCount, uint32_t tickCount,
                           uint32_t recordBytes, uint32_t checksum, std::vector<uint8_t>* out, std::string* error);
// FNV-1a (32 bits) over bytes, continuing from h (start: AICMDREC_CHECKSUMSTART).
constexpr uint32_t AICMDREC_CHECKSUMSTART = 2166136261u;
uint32_t AICMDREC_checksum(uint32_t h, const uint8_t* data, size_t size);

// Writes the checksum an image's bytes call for into its header (for tools
// that edit a recording, and the fuzzer, which reaches the record checks
// through it). False, image untouched, when its header does not fit it.
bool AICMDREC_seal(uint8_t* image, size_t size);

// Records the stream of one match into a file. Start opens the file, writes
// a provisional header and observes the stream (AICMD_setObserver); Finish
// stops observing, writes the final header and closes the file.
class CmdRecorder {
 public:
  CmdRecorder() = default;
  ~CmdRecorder();
  CmdRecorder(const CmdRecorder&) = delete;
  CmdRecorder& operator=(const CmdRecorder&) = delete;

  bool Start(const char* path, const CmdRecordingSetup& setup, std::string* error);
  bool Finish(std::string* error);

 private:
  static void Observe(void* self, const uint8_t* record, size_t size);

  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;  // the file's stdio buffer
  CmdRecordingSetup setup_;
  uint32_t baseMarkers_ = 0;
  uint32_t records_ = 0;
  uint32_t bytes_ = 0;
  uint32_t checksum_ = AICMDREC_CHECKSUMSTART;
  uint32_t lastTick_ = 0;
  uint32_t tickBytes_ = 0;
  bool overflow_ = false;  // a tick's records reached the queue's bound
  bool observing_ = false;
};

// Feeds a checked recording back into the stream: Begin before the match's
// first command, Feed before every tick marker the match writes (and before
// AI_tick, which may write one), Done once the match has ended.
class CmdReplay {
 public:
  explicit CmdReplay(const CmdRecording& recording) : recording_(recording) {}
  void Begin();
  // Writes every record of the current tick not yet written.
  void Feed();
  // True when every record went out and the match wrote the recorded number
  // of tick markers; else *error says where the replay parted.
  bool Done(std::string* error) const;

 private:
  const CmdRecording& recording_;
  uint32_t baseMarkers_ = 0;
  size_t at_ = 0;
  uint32_t fed_ = 0;
  bool late_ = false;
};
