/*
 * Writes the match's command stream to a file, checks such a file when it is read back, and feeds
 * it into a later match. After the header and its settings come records of a 32-bit tick, a code
 * and, for codes with a payload, a 16-bit length and the bytes. CmdRecorder puts down a header of
 * zero counts, appends records as the stream's observer and rewrites the header in Finish;
 * CmdReplay goes through Begin, Feed and Done. Both count ticks in markers since their start, so
 * both have to start at the same point of the match.
 */
#include "match/core/cmdrecording.h"

#include <cstring>

#include "match/core/aicmd.h"
#include "platform/byteorder.h"

namespace {

constexpr uint8_t kMagic[4] = {'K', 'V', 'C', 'R'};
// Header offsets: 0 magic, 4 version, 6 header length, 8 five setup words, 28 record count, 32
// tick count, 36 record bytes, 40 checksum, 44 number of settings.
constexpr size_t kChecksumAt = 40;
// The bytes a tick's records may take: the stream's queue holds them and the
// tick marker behind them only while the total stays under its size.
constexpr size_t kTickBound = AICMD_BUFFERSIZE - 1;

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

// Codes a live stream never stores, and the marker, which the ticks imply.
bool StorableCode(int code) {
  return code != 25 && !(code >= 28 && code <= 31) && code != AICMD_TICKMARKER;
}

// The length a code's effect reads; 0 when any length up to the class does.
int ExactLength(int code) {
  if (code >= 0 && code <= 19) return AICMD_INPUTBYTES;
  if (code == AICMD_CONTROLLERSETUP) return 16;
  if (code == AICMD_SEED) return 4;
  return 0;
}

// The whole-file checksum: the records, then the header with its checksum
// field taken as zero.
uint32_t FileChecksum(uint32_t recordsChecksum, const uint8_t* header, size_t headerBytes) {
  // With zeros in place of the stored field the sum is the same before and after it is filled in,
  // and a reader can check a const image without a copy. Records go first because the recorder
  // sums them as they come, while the header's counts are known only at the end.
  uint8_t zero[4] = {0, 0, 0, 0};
  uint32_t h = AICMDREC_checksum(recordsChecksum, header, kChecksumAt);
  h = AICMDREC_checksum(h, zero, 4);
  return AICMDREC_checksum(h, header + kChecksumAt + 4, headerBytes - kChecksumAt - 4);
}

std::string Text(const char* what, uint32_t n) { return std::string(what) + " " + std::to_string(n); }

}  // namespace

// 32-bit FNV-1a. A result passed back in as h continues the sum, so a tick followed by its record
// gives the same value as the two in one block; writer and reader have to keep the same order.
uint32_t AICMDREC_checksum(uint32_t h, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 16777619u;
  }
  return h;
}

// The checksum passed in covers the records alone; the header's bytes are added here. A refused
// setup returns before *out is touched.
bool AICMDREC_encodeHeader(const CmdRecordingSetup& setup, uint32_t recordCount, uint32_t tickCount,
                           uint32_t recordBytes, uint32_t checksum, std::vector<uint8_t>* out, std::string* error) {
  if (setup.settings.size() > static_cast<size_t>(AICMDREC_MAXSETTINGS))
    return Fail(error, "more than " + std::to_string(AICMDREC_MAXSETTINGS) + " settings");
  size_t settingsBytes = 0;
  for (const std::string& s : setup.settings) {
    if (s.size() > AICMDREC_MAXSETTINGTEXT || s.find('=') == std::string::npos || s.find('\0') != std::string::npos)
      return Fail(error, "setting \"" + s + "\" is not KEY=VALUE of at most 255 bytes");
    settingsBytes += s.size() + 1;
  }
  std::vector<uint8_t>& h = *out;
  // Filling with zeros also supplies the NUL after each setting, which the copy loop below merely
  // steps over.
  h.assign(AICMDREC_HEADERBYTES + settingsBytes, 0);
  std::memcpy(h.data(), kMagic, 4);
  BYTES_putle16(&h[4], AICMDREC_VERSION);
  BYTES_putle16(&h[6], static_cast<uint32_t>(h.size()));
  const int32_t words[5] = {setup.seed, setup.homeTeam, setup.awayTeam, setup.stadium, setup.halfSeconds};
  for (int i = 0; i < 5; ++i) BYTES_putle32(&h[8 + 4 * i], static_cast<uint32_t>(words[i]));
  BYTES_putle32(&h[28], recordCount);
  BYTES_putle32(&h[32], tickCount);
  BYTES_putle32(&h[36], recordBytes);
  BYTES_putle16(&h[44], static_cast<uint32_t>(setup.settings.size()));
  size_t at = AICMDREC_HEADERBYTES;
  for (const std::string& s : setup.settings) {
    std::memcpy(&h[at], s.data(), s.size());
    at += s.size() + 1;
  }
  BYTES_putle32(&h[kChecksumAt], FileChecksum(checksum, h.data(), h.size()));
  return true;
}

// Recomputes the checksum of an image that was changed in place. Of the header only its length is
// examined, and false leaves the image as it was.
bool AICMDREC_seal(uint8_t* image, size_t size) {
  if (size < AICMDREC_HEADERBYTES) return false;
  const size_t headerBytes = BYTES_getle16(image + 6);
  if (headerBytes < AICMDREC_HEADERBYTES || headerBytes > size) return false;
  const uint32_t records = AICMDREC_checksum(AICMDREC_CHECKSUMSTART, image + headerBytes, size - headerBytes);
  BYTES_putle32(image + kChecksumAt, FileChecksum(records, image, headerBytes));
  return true;
}

// Fills *out only when the whole file has passed, so a failure leaves the caller's recording as it
// was. Lengths are checked before the offsets that rest on them, and the checksum before the
// records are walked.
bool AICMDREC_read(const uint8_t* data, size_t size, CmdRecording* out, std::string* error) {
  if (size < AICMDREC_HEADERBYTES) return Fail(error, "shorter than a recording's header");
  if (std::memcmp(data, kMagic, 4) != 0) return Fail(error, "not a command recording (no \"KVCR\")");
  const uint16_t version = BYTES_getle16(data + 4);
  if (version != AICMDREC_VERSION) return Fail(error, Text("unknown version", version));
  const size_t headerBytes = BYTES_getle16(data + 6);
  if (headerBytes < AICMDREC_HEADERBYTES || headerBytes > size)
    return Fail(error, "header length " + std::to_string(headerBytes) + " does not fit the file");
  CmdRecording r;
  int32_t words[5];
  for (int i = 0; i < 5; ++i) words[i] = static_cast<int32_t>(BYTES_getle32(data + 8 + 4 * i));
  r.setup.seed = words[0];
  r.setup.homeTeam = words[1];
  r.setup.awayTeam = words[2];
  r.setup.stadium = words[3];
  r.setup.halfSeconds = words[4];
  r.recordCount = BYTES_getle32(data + 28);
  r.tickCount = BYTES_getle32(data + 32);
  const uint32_t recordBytes = BYTES_getle32(data + 36);
  if (recordBytes != size - headerBytes)
    return Fail(error, "holds " + std::to_string(size - headerBytes) + " bytes of records, its header says " +
                           std::to_string(recordBytes) + " (cut or extended)");

  // The settings: NUL-terminated "KEY=VALUE" texts filling the block exactly.
  const uint16_t settingCount = BYTES_getle16(data + 44);
  if (settingCount > AICMDREC_MAXSETTINGS) return Fail(error, Text("too many settings:", settingCount));
  size_t at = AICMDREC_HEADERBYTES;
  for (int i = 0; i < settingCount; ++i) {
    // At the header's end the search length is 0 and finds nothing, so a setting count larger than
    // the texts present fails here.
    const void* nul = std::memchr(data + at, 0, headerBytes - at);
    if (!nul) return Fail(error, Text("setting", i) + " runs past the header");
    const size_t length = static_cast<const uint8_t*>(nul) - (data + at);
    std::string text(reinterpret_cast<const char*>(data + at), length);
    if (length > AICMDREC_MAXSETTINGTEXT || text.find('=') == std::string::npos || text[0] == '=')
      return Fail(error, Text("setting", i) + " is not KEY=VALUE of at most 255 bytes");
    r.setup.settings.push_back(std::move(text));
    at += length + 1;
  }
  if (at != headerBytes) return Fail(error, "the header's settings do not fill it");

  const uint8_t* records = data + headerBytes;
  const uint32_t want = BYTES_getle32(data + kChecksumAt);
  if (FileChecksum(AICMDREC_checksum(AICMDREC_CHECKSUMSTART, records, recordBytes), data, headerBytes) != want)
    return Fail(error, "checksum mismatch (the recording is corrupted)");

  // The records, one by one, before anything of them is used.
  size_t pos = 0;
  uint32_t count = 0, tick = 0, tickBytes = 0;
  while (pos < recordBytes) {
    const uint32_t n = count;
    if (recordBytes - pos < 5) return Fail(error, Text("record", n) + " is cut short");
    const uint32_t t = BYTES_getle32(records + pos);
    const int code = records[pos + 4];
    // Equal ticks pass, as one tick may hold many records. Feed relies on this order, since it
    // stops at the first record that lies ahead.
    if (t < tick) return Fail(error, Text("record", n) + " goes back to tick " + std::to_string(t));
    if (t >= r.tickCount)
      return Fail(error, Text("record", n) + " is at tick " + std::to_string(t) + ", past the match's " +
                             std::to_string(r.tickCount) + " ticks");
    if (!StorableCode(code)) return Fail(error, Text("record", n) + " has code " + std::to_string(code) +
                                                    ", which a live stream never stores");
    // Counts the bytes the record takes in the stream, without its four tick bytes: 1 for a bare
    // code, else 3 plus the payload. A seed's 4 bytes need 7 and fill 11 in the file.
    size_t need = 1;
    const int payloadClass = AICMD_payloadSize(code);
    if (payloadClass != 0) {
      if (recordBytes - pos < 7) return Fail(error, Text("record", n) + " has no length");
      const int length = BYTES_getle16(records + pos + 5);
      const int exact = ExactLength(code);
      if (length > payloadClass || (exact != 0 && length != exact))
        return Fail(error, Text("record", n) + " (code " + std::to_string(code) + ") holds " +
                               std::to_string(length) + " bytes; its payload class is " +
                               std::to_string(payloadClass));
      need = 3 + static_cast<size_t>(length);
      if (recordBytes - pos - 4 < need) return Fail(error, Text("record", n) + " runs past the file's end");
    }
    tickBytes = t == tick ? tickBytes + static_cast<uint32_t>(need) : static_cast<uint32_t>(need);
    tick = t;
    if (tickBytes >= kTickBound)
      return Fail(error, Text("tick", t) + "'s records take " + std::to_string(tickBytes) +
                             " bytes, more than the stream's queue holds");
    pos += 4 + need;
    ++count;
  }
  if (count != r.recordCount)
    return Fail(error, "holds " + std::to_string(count) + " records, its header says " +
                           std::to_string(r.recordCount));
  r.records.assign(records, records + recordBytes);
  *out = std::move(r);
  return true;
}

bool AICMDREC_load(const char* path, CmdRecording* out, std::string* error) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return Fail(error, std::string("cannot open ") + path);
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n = 0;
  // A recording of a whole match at its largest is a few megabytes; a file
  // far beyond that is no recording.
  constexpr size_t kLimit = 256u << 20;
  // The limit is tested before each append, so at most one chunk beyond it is kept, and the size
  // test after the loop refuses the file.
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= kLimit)
    bytes.insert(bytes.end(), chunk, chunk + n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return Fail(error, std::string("cannot read ") + path);
  if (bytes.size() > kLimit) return Fail(error, "larger than any recording");
  return AICMDREC_read(bytes.data(), bytes.size(), out, error);
}

// ---- recording ----------------------------------------------------------------

CmdRecorder::~CmdRecorder() {
  // The observer holds a bare pointer to this object and has to be gone before it is. The file is
  // closed here, ahead of the members, because closing flushes through buffer_.
  if (observing_) AICMD_setObserver(nullptr, nullptr);
  if (file_) std::fclose(file_);
}

bool CmdRecorder::Start(const char* path, const CmdRecordingSetup& setup, std::string* error) {
  std::vector<uint8_t> header;
  // Encoded before the file is opened, so a refused setup neither creates nor empties a file.
  if (!AICMDREC_encodeHeader(setup, 0, 0, 0, AICMDREC_CHECKSUMSTART, &header, error)) return false;
  file_ = std::fopen(path, "wb");
  if (!file_) return Fail(error, std::string("cannot create ") + path);
  // The buffer is ours, taken now: writes during the match allocate nothing.
  buffer_.resize(1 << 16);
  // setvbuf has to come before any other operation on the stream, and buffer_ must not be resized
  // or freed until the file is closed.
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size())
    return Fail(error, std::string("cannot write ") + path);
  setup_ = setup;
  baseMarkers_ = AICMD_markerCount();
  AICMD_setObserver(&CmdRecorder::Observe, this);
  observing_ = true;
  return true;
}

void CmdRecorder::Observe(void* self, const uint8_t* record, size_t size) {
  auto* r = static_cast<CmdRecorder*>(self);
  if (!r->file_ || size == 0 || record[0] == AICMD_TICKMARKER) return;
  // With a base of 500 and 503 markers now, the record belongs to tick 3; records ahead of the
  // first marker belong to tick 0.
  const uint32_t tick = AICMD_markerCount() - r->baseMarkers_;
  r->tickBytes_ = tick == r->lastTick_ ? r->tickBytes_ + static_cast<uint32_t>(size) : static_cast<uint32_t>(size);
  r->lastTick_ = tick;
  if (r->tickBytes_ >= kTickBound) r->overflow_ = true;
  uint8_t t[4];
  BYTES_putle32(t, tick);
  std::fwrite(t, 1, 4, r->file_);
  std::fwrite(record, 1, size, r->file_);
  r->checksum_ = AICMDREC_checksum(AICMDREC_checksum(r->checksum_, t, 4), record, size);
  r->bytes_ += static_cast<uint32_t>(4 + size);
  ++r->records_;
}

bool CmdRecorder::Finish(std::string* error) {
  if (!file_) return Fail(error, "not recording");
  AICMD_setObserver(nullptr, nullptr);
  observing_ = false;
  // AICMDREC_read refuses a record whose tick is not below this total, so the marker that closes
  // the last commands' tick has to be written before Finish.
  const uint32_t ticks = AICMD_markerCount() - baseMarkers_;
  std::vector<uint8_t> header;
  const bool encoded = AICMDREC_encodeHeader(setup_, records_, ticks, bytes_, checksum_, &header, error);
  // The setup is the one Start wrote, so the header has the same length and replaces the first one
  // without touching the records.
  bool ok = encoded && std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0 &&
            std::fwrite(header.data(), 1, header.size(), file_) == header.size();
  // fclose stands first so that the file is closed whatever failed before; its result counts
  // because buffered bytes may only be written then.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!encoded) return false;
  if (!ok) return Fail(error, "cannot write the recording");
  // The stream itself dropped what did not fit; a recording that holds it
  // would be refused when read back.
  if (overflow_) return Fail(error, "a tick's commands overflowed the stream's queue");
  return true;
}

// ---- replay -------------------------------------------------------------------

void CmdReplay::Begin() {
  baseMarkers_ = AICMD_markerCount();
  at_ = 0;
  fed_ = 0;
  late_ = false;
}

// Writes out the records due by now and leaves at_ on the first later one. It has to run before
// the marker that ends the tick, or the records count as late. Offsets are followed without bounds
// checks, so recording_ has to be one AICMDREC_read accepted.
void CmdReplay::Feed() {
  const std::vector<uint8_t>& bytes = recording_.records;
  const uint32_t now = AICMD_markerCount() - baseMarkers_;
  while (at_ < bytes.size()) {
    const uint8_t* r = &bytes[at_];
    const uint32_t tick = BYTES_getle32(r);
    if (tick > now) return;
    // A record whose marker has passed: the match wrote a marker the
    // recorded one did not; it still goes out, and Done reports it.
    if (tick < now) late_ = true;
    const uint8_t code = r[4];
    const bool withPayload = AICMD_payloadSize(code) != 0;
    const uint16_t length = withPayload ? BYTES_getle16(r + 5) : 0;
    AICMD_write(code, withPayload ? r + 7 : nullptr, length);
    at_ += 4 + (withPayload ? 3u + length : 1u);
    ++fed_;
  }
}

// Ask after the match's last marker and before any further one, since the ticks are counted at the
// call. Late records are tested first because they are fed all the same, so the two counts may
// still agree.
bool CmdReplay::Done(std::string* error) const {
  const uint32_t ticks = AICMD_markerCount() - baseMarkers_;
  if (late_) return Fail(error, "records reached the stream after their tick (the replay parted from the recording)");
  if (fed_ != recording_.recordCount)
    return Fail(error, "the match ended at tick " + std::to_string(ticks) + " with " +
                           std::to_string(recording_.recordCount - fed_) + " of the recording's records unplayed");
  if (ticks != recording_.tickCount)
    return Fail(error, "the match wrote " + std::to_string(ticks) + " ticks, the recording " +
                           std::to_string(recording_.tickCount));
  return true;
}
