/*
 * Runs the sound library's foundation on one Core record, reached through C(): configuration, a
 * heap carved from the caller's block, a lock, clocks, a random generator and an output device.
 * SND_getDefaultConfig probes the device, SND_setConfig trims a request to the limits found, and
 * SND_init carves the heap, places the voice and bank tables in it and starts the device. From
 * there SND_advanceClock turns produced frames into service ticks, which run the voice hook, and
 * event ticks, which call the listeners. SND_shutdown runs its hooks while the heap is still in
 * place, then stops the device and forgets the block.
 */
#include "audio/snd/core.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "platform/cpu.h"
#include "platform/exit.h"
#include "platform/ticks.h"

namespace {

// ---- state -------------------------------------------------------------------

struct HeapState {
  uint8_t* block = nullptr;
  uint32_t size = 0;
  uint8_t* base = nullptr;   // the data area
  uint32_t limit = 0;        // end offset of the usable data area
  uint32_t lowestFree = 0;   // lowest free space seen
  int32_t count = 0;         // minus the number of live allocations
};

// A voice slot as the core reserves it; the voices fill in the rest.
struct VoiceSlot {
  int32_t serial;
  uint16_t kind;
  uint16_t flags;
};
struct BankEntry {
  const void* image;
  int32_t busy;
};

// Bounds of the byte range that SND_setConfig copies as one piece. A field placed between seed and
// speakerAngles becomes part of what a caller can set.
constexpr size_t kSettingsBegin = offsetof(SoundConfig, seed);
constexpr size_t kSettingsEnd = offsetof(SoundConfig, speakerAngles) + sizeof(SoundConfig::speakerAngles);
constexpr size_t kTailBegin = offsetof(SoundConfig, unusedTail);

struct LockTable {
  void (*lock)();
  void (*unlock)();
};

// Recursive, so a thread that already holds the lock may call SND_lock again.
std::recursive_mutex& OwnMutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;  // the mixer may still run at exit
  return *m;
}
void OwnLock() { OwnMutex().lock(); }
void OwnUnlock() { OwnMutex().unlock(); }

int SilentProbe(SndProbe* out) {
  *out = SndProbe{};
  return 0;
}
int SilentStart() { return 0; }
void SilentStop() {}
int SilentLatency() { return 0; }
const SndOutputDevice kSilent = {SilentProbe, SilentStart, SilentStop, SilentLatency};

struct Core {
  bool initialised = false;
  SoundConfig config{};
  // Settings of the last accepted configuration; while the library runs, SND_setConfig copies them
  // back over the live record.
  uint8_t saved[kSettingsEnd - kSettingsBegin] = {};
  bool defaultsSet = false;
  bool probed = false;
  int probeResult = 0;
  HeapState heap;
  VoiceSlot* voices = nullptr;
  BankEntry* banks = nullptr;
  // Software plus hardware voices from the last SND_setConfig; 0 makes SND_init fetch the
  // defaults. It outlives SND_shutdown, so a second SND_init reuses the same configuration.
  int voiceCount = 0;
  int masterVolume = 127;
  uint8_t quality = 25;
  float eventIncrement = 0.5f;
  bool hardware3d = false, hardwareStreaming = false;
  uint8_t features = 0;
  bool featuresKnown = false;
  // clocks
  uint32_t serviceTick = 0;
  uint64_t framesProduced = 0;
  uint64_t serviceTotal = 0, eventTotal = 0;
  float eventClock = 0.0f;
  long eventNumber = 0;
  void (*voiceService)() = nullptr;
  void (*hooks[SND_HOOKS])() = {};
  SndTickListener* listeners = nullptr;
  SndServiceFn services[SND_MAX_SERVICES] = {};
  int serviceCount = 0;
  bool taskInstalled = false;
  // lock
  LockTable lock = {OwnLock, OwnUnlock};
  void (*hostLock)() = nullptr;
  void (*hostUnlock)() = nullptr;
  int depth = 0;
  // random
  uint32_t w[6] = {};
  const SndOutputDevice* device = &kSilent;
  uint16_t directions[6][6] = {};
};

Core& C() {
  static Core* core = new Core;  // the exit handler and the mixer thread may outlive statics
  return *core;
}

// ---- configuration -----------------------------------------------------------

constexpr uint16_t kSpeakerAngles[6][6] = {
    {0},
    {0x4000, 0xC000},
    {0x2AAA, 0x8000, 0xD555},
    {0x2000, 0x6000, 0xA000, 0xE000},
    {0, 0x2000, 0x6000, 0xA000, 0xE000},
    {0, 0x2000, 0x6000, 0xA000, 0xE000, 0},
};

SoundConfig BaseConfig() {
  SoundConfig c{};
  c.lowestRate = 11025;
  c.highestRate = 48000;
  c.fewestChannels = 1;
  c.mostChannels = 2;
  c.mostSoftwareVoices = 128;
  c.availableKindCount = 1;
  c.availableKinds[0] = SND_KIND_DEFAULT;
  c.bankSlots = 16;
  c.rate = 44100;
  c.softwareVoices = 32;
  c.eventPeriod = -1.0f;
  c.stealEqual = 1;
  c.useSse = 1;
  c.quality = 25;
  c.streamSlots = 16;
  c.channels = 2;
  c.unusedByte = 90;
  c.kindCount = 1;
  c.kinds[0] = SND_KIND_DEFAULT;
  std::memcpy(c.speakerAngles, kSpeakerAngles, sizeof kSpeakerAngles);
  return c;
}

uint8_t* Settings(SoundConfig& c) { return reinterpret_cast<uint8_t*>(&c) + kSettingsBegin; }
const uint8_t* Settings(const SoundConfig& c) { return reinterpret_cast<const uint8_t*>(&c) + kSettingsBegin; }
void SaveSettings(Core& k) { std::memcpy(k.saved, Settings(k.config), sizeof k.saved); }

// The device-dependent defaults from a probe.
void ApplyProbe(SoundConfig& c, const SndProbe& p) {
  c.mostChannels = static_cast<uint8_t>(p.channels);
  // Held in one byte: a report of 300 buffers counts as 255, a negative one as 0.
  c.mostHardwareVoices = static_cast<uint8_t>(std::clamp(p.hardwareBuffers, 0, 255));
  c.effectsAvailable = static_cast<uint8_t>(p.effects != 0);
  c.useEffects = c.effectsAvailable;
  // A rate of 0 or less leaves the base rate of 44100.
  if (p.rate > 0) c.rate = static_cast<uint16_t>(std::min(p.rate, 0xFFFF));
  if (p.hardwareBuffers > 0) {
    c.availableKindCount = 3;
    c.availableKinds[0] = SND_KIND_DEFAULT;
    c.availableKinds[1] = 0x91;
    c.availableKinds[2] = 0x92;
  } else {
    c.availableKindCount = 1;
    c.availableKinds[0] = SND_KIND_DEFAULT;
  }
}

void SetFirstCallValues(SoundConfig& c) {
  c.bankSlots = 16;
  c.stealEqual = 1;
  c.eventPeriod = -1.0f;
  c.unusedByte = 90;
}

// Brings a request within the device's limits, in place. The order matters: hardwareVoices has to
// be settled before the kinds are filtered, because a hardware kind is kept only when there are
// voices to play it.
void Normalise(Core& k) {
  SoundConfig& c = k.config;
  // A six-channel device reports five channels plus the low-frequency one,
  // so six may be asked of it.
  const int most = c.mostChannels == 5 ? 6 : c.mostChannels;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  c.channels = static_cast<uint8_t>(std::clamp<int>(c.channels, c.fewestChannels, std::max<int>(most, c.fewestChannels)));
  c.rate = static_cast<uint16_t>(std::clamp<int>(c.rate, c.lowestRate, std::max(c.lowestRate, c.highestRate)));
  c.softwareVoices = std::min(c.softwareVoices, c.mostSoftwareVoices);
  c.hardwareVoices = std::min(c.hardwareVoices, c.mostHardwareVoices);
  c.streamSlots = std::min<uint8_t>(c.streamSlots, SND_MAX_STREAMS);
  if (!c.effectsAvailable) c.useEffects = 0;

  if (c.channels == 2 || c.channels == 4) c.lowFrequency = 0;
  // Six channels asked for without the low-frequency flag are stored as five with the flag set.
  if (c.channels == 6 && !c.lowFrequency) {
    c.channels = 5;
    c.lowFrequency = 1;
  }

  // Hardware voices give way when the sum is too large; the software count stays as asked.
  if (c.softwareVoices + c.hardwareVoices > SND_MAX_VOICES)
    c.hardwareVoices = static_cast<uint8_t>(SND_MAX_VOICES - c.softwareVoices);

  k.hardware3d = k.hardwareStreaming = false;
  bool anyHardware = false;
  int kept = 0;
  const int asked = std::min<int>(c.kindCount, SND_MAX_KINDS);
  // Compacts the list in place: kept never runs ahead of i, so no kind is overwritten before it is
  // read. The slots left over are zeroed.
  for (int i = 0; i < asked; ++i) {
    const uint16_t kind = c.kinds[i];
    if ((kind & SND_KIND_HARDWARE) && c.hardwareVoices == 0) continue;
    if (kind & SND_KIND_HARDWARE) {
      anyHardware = true;
      if (kind & SND_KIND_PRELOADED) k.hardware3d = true;
      if (kind & SND_KIND_STREAMED) k.hardwareStreaming = true;
    }
    c.kinds[kept++] = kind;
  }
  for (int i = kept; i < SND_MAX_KINDS; ++i) c.kinds[i] = 0;
  c.kindCount = static_cast<uint8_t>(kept);
  // With no hardware kind left, hardware voices would only take up slots in the voice table, whose
  // size SND_setConfig sums after this.
  if (!anyHardware) c.hardwareVoices = 0;

  // -1 stands for the default period of 20 ms.
  if (c.eventPeriod == -1.0f) c.eventPeriod = 20.0f;
  // The negated comparison also catches NaN, which becomes 10.
  if (!(c.eventPeriod >= 10.0f)) c.eventPeriod = 10.0f;
  if (c.eventPeriod > 100.0f) c.eventPeriod = 100.0f;
  // Share of an event period that passes in one 10 ms service tick: a period of 20 gives 0.5, 10
  // gives 1 and 100 gives 0.1.
  k.eventIncrement = 10.0f / c.eventPeriod;

  if (!(c.useSse && (SND_features() & 2))) c.useSse = 0;
}

// Builds the table SND_channelDirection reads, one row per channel count, row 0 being mono and
// left at zero. It depends on the normalised channel count and speaker angles, so it has to run
// again if either changes.
void FillDirections(Core& k) {
  std::memset(k.directions, 0, sizeof k.directions);
  const bool stereo = k.config.channels == 2;
  k.directions[1][0] = stereo ? 0xC000 : 0xE000;
  k.directions[1][1] = stereo ? 0x4000 : 0x2000;
  const uint16_t* three = k.config.speakerAngles[2];
  // The configured angles are taken in the order 2, 0, 1, so the default ones come out as 0xD555,
  // 0x2AAA, 0x8000.
  k.directions[2][0] = three[2];
  k.directions[2][1] = three[0];
  k.directions[2][2] = three[1];
  const uint16_t four[4] = {0xE000, 0x2000, 0xA000, 0x6000};
  const uint16_t five[5] = {0xE000, 0, 0x2000, 0xA000, 0x6000};
  const uint16_t six[6] = {0xE000, 0, 0x2000, 0xA000, 0x6000, 0};
  std::memcpy(k.directions[3], four, sizeof four);
  std::memcpy(k.directions[4], five, sizeof five);
  std::memcpy(k.directions[5], six, sizeof six);
}

// ---- heap --------------------------------------------------------------------

struct Entry {
  uint32_t offset, size;
};

// Entry i lies at block end - 8 - 8i.
uint8_t* EntryAddress(const HeapState& h, int i) { return h.block + h.size - 8 - 8 * static_cast<size_t>(i); }
// Copied bytewise because the table hangs from the block's end, and a block of odd size leaves its
// entries unaligned.
Entry ReadEntry(const HeapState& h, int i) {
  Entry e;
  std::memcpy(&e.offset, EntryAddress(h, i), 4);
  std::memcpy(&e.size, EntryAddress(h, i) + 4, 4);
  return e;
}
void WriteEntry(HeapState& h, int i, Entry e) {
  std::memcpy(EntryAddress(h, i), &e.offset, 4);
  std::memcpy(EntryAddress(h, i) + 4, &e.size, 4);
}

// Example: a block at 0x1000 of 1024 bytes gets its data area at 0x1020 and a limit of 977. The
// largest first allocation is then 976 bytes, ending at 0x13F0, below entry 0 at 0x13F8.
void CarveHeap(HeapState& h, void* memory, size_t size) {
  h.block = static_cast<uint8_t*>(memory);
  h.size = static_cast<uint32_t>(size);
  const uintptr_t first = reinterpret_cast<uintptr_t>(h.block) + 24;
  h.base = reinterpret_cast<uint8_t*>((first + 15) & ~uintptr_t{15});
  // 47 is the 24 bytes at the start, up to 15 of alignment and one 8-byte entry, so an allocation
  // placed last still leaves room for its own entry.
  h.limit = h.size - 47;
  h.lowestFree = h.size - 15;
  h.count = 0;
}

// ---- random ------------------------------------------------------------------

bool AddCarry(uint32_t& word, uint32_t add, uint32_t carryIn) {
  const uint64_t sum = uint64_t{word} + add + carryIn;
  word = static_cast<uint32_t>(sum);
  return (sum >> 32) != 0;
}

}  // namespace

// ============================================================================ heap

void SND_heapSetUp(void* memory, size_t size) { CarveHeap(C().heap, memory, size); }

// Walks the table in offset order and takes the first gap that holds the rounded size; failing
// that, the space after the last entry. Gaps are not stored anywhere: they are what lies between
// the end of one entry and the offset of the next.
void* SND_heapAlloc(uint32_t size) {
  HeapState& h = C().heap;
  // Checked before rounding, since adding 15 to a size near the 32-bit maximum would wrap to a
  // small number.
  if (!h.block || size > h.size) return nullptr;
  // 20 bytes become 32, 16 stay 16. A request for 0 stays 0 and gets null.
  const uint32_t n = (size + 15u) & ~15u;
  if (n == 0) return nullptr;
  const int count = -h.count;
  int at = -1;
  uint32_t offset = 0;
  uint32_t gapStart = 0;
  for (int i = 0; i < count; ++i) {
    const Entry e = ReadEntry(h, i);
    const uint32_t gapEnd = std::min(e.offset, h.limit);
    if (gapEnd > gapStart && gapEnd - gapStart >= n) {
      // The new entry takes index i and pushes the old one up, which keeps the offsets ascending
      // as the walk relies on.
      at = i;
      offset = gapStart;
      break;
    }
    gapStart = e.offset + e.size;
  }
  if (at < 0) {
    if (gapStart > h.limit || h.limit - gapStart < n) return nullptr;
    at = count;
    offset = gapStart;
  }
  // Entries from `at` on move one place down to make room.
  if (at < count) {
    // Higher indexes lie at lower addresses, so the block to move starts at the last entry and
    // shifts by 8 bytes towards the data area.
    uint8_t* lowest = EntryAddress(h, count - 1);
    std::memmove(lowest - 8, lowest, 8 * static_cast<size_t>(count - at));
  }
  WriteEntry(h, at, Entry{offset, n});
  --h.count;
  h.limit -= 8;
  // The limit has just dropped by 8 and may now lie below the allocation's end; the unsigned
  // difference would wrap, so 0 is recorded instead.
  if (h.limit >= offset + n) h.lowestFree = std::min(h.lowestFree, h.limit - (offset + n));
  else h.lowestFree = 0;
  return h.base + offset;
}

// Only an address returned by SND_heapAlloc matches, because the offset must equal an entry's
// exactly; a pointer into the middle of an allocation is ignored. Dropping the entry is enough to
// merge the space with its neighbours.
void SND_heapFree(void* address) {
  HeapState& h = C().heap;
  if (!h.block || !address) return;
  const auto* p = static_cast<const uint8_t*>(address);
  if (p < h.base || p >= h.block + h.size) return;
  const uint32_t offset = static_cast<uint32_t>(p - h.base);
  const int count = -h.count;
  for (int i = 0; i < count; ++i) {
    if (ReadEntry(h, i).offset != offset) continue;
    // Entries after it move one place up.
    if (i + 1 < count) {
      uint8_t* lowest = EntryAddress(h, count - 1);
      std::memmove(lowest + 8, lowest, 8 * static_cast<size_t>(count - 1 - i));
    }
    ++h.count;
    h.limit += 8;
    return;
  }
}

int SND_heapPeakPercent() {
  const HeapState& h = C().heap;
  if (h.size == 0) return 0;
  // The product is formed in 64 bits, as size times 100 can exceed 32. A 1000-byte block whose
  // lowest free space was 250 gives 75.
  return static_cast<int>((uint64_t{h.size} - h.lowestFree) * 100u / h.size);
}
int SND_heapEntryCount() { return -C().heap.count; }
uint32_t SND_heapLimit() { return C().heap.limit; }
const uint8_t* SND_heapBase() { return C().heap.base; }

// ============================================================================ lock

void SND_setHostLockPair(void (*lock)(), void (*unlock)()) {
  C().hostLock = lock;
  C().hostUnlock = unlock;
}

// Switches only when both functions are set. Nobody may hold the lock at that moment, or its
// release would go to a different pair than its acquisition.
int SND_useHostLock() {
  Core& k = C();
  if (k.hostLock && k.hostUnlock) k.lock = {k.hostLock, k.hostUnlock};
  return 0;
}

// The depth changes after the lock is taken here and before it is released in SND_unlock, so the
// lock itself guards the count.
void SND_lock() {
  Core& k = C();
  k.lock.lock();
  ++k.depth;
}

void SND_unlock() {
  Core& k = C();
  --k.depth;
  k.lock.unlock();
}

int SND_lockDepth() { return C().depth; }

// ============================================================================ services and ticks

bool SND_addService(SndServiceFn fn) {
  Core& k = C();
  if (!fn) return false;
  for (int i = 0; i < k.serviceCount; ++i)
    if (k.services[i] == fn) return true;
  if (k.serviceCount >= SND_MAX_SERVICES) return false;
  k.services[k.serviceCount++] = fn;
  return true;
}

void SND_removeService(SndServiceFn fn) {
  Core& k = C();
  for (int i = 0; i < k.serviceCount; ++i) {
    if (k.services[i] != fn) continue;
    // Closes the gap by shifting, which preserves the calling order.
    for (int j = i + 1; j < k.serviceCount; ++j) k.services[j - 1] = k.services[j];
    k.services[--k.serviceCount] = nullptr;
    return;
  }
}

int SND_serviceTask(int, int) {
  Core& k = C();
  // A callback may remove itself: walk a copy of the list.
  SndServiceFn run[SND_MAX_SERVICES];
  const int n = k.serviceCount;
  std::copy(k.services, k.services + n, run);
  // Initialised is tested before each call, so a callback that shuts the library down ends the
  // round. A callback removed during the round by an earlier one still runs once from the copy.
  for (int i = 0; i < n && k.initialised; ++i) run[i]();
  return 0;
}

void SND_addTickListener(SndTickListener* l) {
  // Links alone cannot tell whether a listener is already in: the sole member of the list has
  // none, hence the extra comparison with the head.
  if (!l || l->next || l->previous || C().listeners == l) return;
  Core& k = C();
  // Inserted at the head, so the newest listener is called first, and one added by a callback
  // waits for the next event tick.
  l->next = k.listeners;
  l->previous = nullptr;
  if (k.listeners) k.listeners->previous = l;
  k.listeners = l;
}

void SND_removeTickListener(SndTickListener* l) {
  if (!l) return;
  Core& k = C();
  // A listener with no predecessor that is not the head is not in the list and is left alone.
  // Clearing the links at the end allows it to be added again.
  if (l->previous) l->previous->next = l->next;
  else if (k.listeners == l) k.listeners = l->next;
  else return;
  if (l->next) l->next->previous = l->previous;
  l->next = l->previous = nullptr;
}

void SND_setVoiceServiceHook(void (*hook)()) { C().voiceService = hook; }

void SND_setHook(int hook, void (*fn)()) {
  if (hook >= 0 && hook < SND_HOOKS) C().hooks[hook] = fn;
}

namespace {

constexpr uint32_t kTickWrap = 30000;

// Computed from the tick number instead of summing steps, so the rounding does not build up. At
// 44100 Hz tick 1 is due at 432 frames (441 rounded down), tick 2 at 880 and tick 3 at 1312.
uint64_t DueFrames(uint32_t rate, uint32_t tick) { return (uint64_t{rate} * tick / 100u) & ~uint64_t{15}; }

// The voices are serviced before the event listeners on the same tick.
void ServiceTick(Core& k) {
  ++k.serviceTotal;
  if (k.voiceService) k.voiceService();
  k.eventClock += k.eventIncrement;
  // In the default mode halves round to the even number. With an increment of 0.5 the clock reads
  // 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4 and rounds to 0, 1, 2, 2, 2, 3, 4, 4, so events fall on ticks
  // 2, 3, 6 and 7: 20 ms apart on average, not evenly spaced.
  const long number = std::lrintf(k.eventClock);
  if (k.eventClock > 30.0f) k.eventClock -= 30.0f;
  if (number != k.eventNumber) {
    k.eventNumber = number;
    ++k.eventTotal;
    for (SndTickListener* l = k.listeners; l;) {
      SndTickListener* next = l->next;  // a listener may leave the list
      if (l->callback) l->callback(l->argument);
      l = next;
    }
  }
}

}  // namespace

// One call can run several ticks or none: at 44100 Hz a first batch of 1024 frames runs ticks 1
// and 2, and the remainder counts towards tick 3.
void SND_advanceClock(uint32_t frames) {
  Core& k = C();
  const uint32_t rate = k.config.rate ? k.config.rate : 44100;
  k.framesProduced += frames;
  for (;;) {
    const uint64_t due = DueFrames(rate, k.serviceTick + 1);
    if (k.framesProduced < due) break;
    ++k.serviceTick;
    ServiceTick(k);
    // Subtracting the due count instead of zeroing keeps the frames already produced beyond it. At
    // 44100 Hz tick 30000 is due at 13230000 frames, a multiple of 16, so the restart loses
    // nothing to rounding.
    if (k.serviceTick == kTickWrap) {
      k.framesProduced -= due;
      k.serviceTick = 0;
    }
  }
}

uint32_t SND_serviceTicks() { return C().serviceTick; }
uint64_t SND_serviceTicksTotal() { return C().serviceTotal; }
uint64_t SND_eventTicksTotal() { return C().eventTotal; }

// ============================================================================ random

void SND_randomSeed(uint32_t s) {
  static constexpr uint32_t kSeeds[6] = {0xF22D0E56u, 0x883126E9u, 0xC624DD2Fu,
                                         0x0702C49Cu, 0x9E353F7Du, 0x6FDF3B64u};
  for (int i = 0; i < 6; ++i) C().w[i] = kSeeds[i] + s;
}

// Each word takes in the one after it plus the carry of the previous addition, from w[4] down to
// w[0], whose own carry is dropped. The increment then steps w[5] so that the state keeps moving.
uint32_t SND_randomNext() {
  uint32_t* w = C().w;
  const bool c1 = AddCarry(w[4], w[5], 0);
  const bool c2 = AddCarry(w[3], w[4], c1);
  const bool c3 = AddCarry(w[2], w[3], c2);
  const bool c4 = AddCarry(w[1], w[2], c3);
  AddCarry(w[0], w[1], c4);
  // The counter word; each wrap carries into the next word up.
  for (int i = 5; i >= 0; --i)
    if (++w[i] != 0) break;
  return w[0];
}

// A range of 100 gives -100 to 99, since d runs from -16384 to 16383. A range of 0 or less gives 0
// but still draws a number, so the sequence advances all the same.
int32_t SND_randomDeviation(int32_t range) {
  const int32_t r = std::min(std::max(range, 0), 0x10000);
  const int32_t d = static_cast<int32_t>(SND_randomNext() & 0x7FFF) - 0x4000;
  return static_cast<int32_t>((int64_t{r} * d) >> 14);
}

// ============================================================================ features

uint8_t SND_featureFlags(int (*hascpuid)(), void (*cpuid)(uint32_t out[4], uint32_t leaf)) {
  if (!hascpuid || !cpuid || !hascpuid()) return 1;
  uint32_t r[4];
  cpuid(r, 0);
  // Highest leaf 0 means leaf 1 cannot be asked.
  if (r[0] == 0) return 1;
  uint8_t flags = 1;
  cpuid(r, 1);
  if (r[2] & (1u << 25)) flags |= 2;  // words a, b, d, c: d is EDX
  cpuid(r, 0x80000000u);
  // Leaf 0x80000000 reports the highest extended leaf, so 0x80000001 is read only where it exists.
  if (r[0] >= 0x80000001u) {
    cpuid(r, 0x80000001u);
    if (r[2] & (1u << 31)) flags |= 4;
  }
  return flags;
}

// Detected once and kept, which also lets SND_setFeaturesForTests put its own flags in place.
uint8_t SND_features() {
  Core& k = C();
  if (!k.featuresKnown) {
    k.features = SND_featureFlags(CPU_hascpuid, CPU_cpuid);
    k.featuresKnown = true;
  }
  return k.features;
}

// ============================================================================ zero fill

void SND_zeroFill(void* start, size_t bytes) { std::memset(start, 0, bytes); }

// ============================================================================ output and directions

void SND_setOutputDevice(const SndOutputDevice* device) { C().device = device ? device : &kSilent; }

uint16_t SND_channelDirection(int channels, int channel) {
  if (channels < 1 || channels > 6 || channel < 0 || channel >= channels) return 0;
  return C().directions[channels - 1][channel];
}

// ============================================================================ life cycle

int SND_getDefaultConfig(SoundConfig* out) {
  Core& k = C();
  if (!k.defaultsSet) {
    k.config = BaseConfig();
    SetFirstCallValues(k.config);
    SaveSettings(k);
    if (!k.probed) {
      SndProbe probe;
      k.probeResult = k.device->probe ? k.device->probe(&probe) : 0;
      k.probed = true;
      // After a failed probe the base values stand: two channels, 44100 Hz, no hardware.
      if (k.probeResult >= 0) ApplyProbe(k.config, probe);
      SetFirstCallValues(k.config);
    }
    SaveSettings(k);
    k.defaultsSet = true;
  }
  if (out) *out = k.config;
  return k.probeResult;
}

// Before SND_init the whole request is taken and normalised. While the library runs, only the
// quality and the tail are, because the voice and bank tables are already sized to the rest. Null
// changes nothing and returns 0.
int SND_setConfig(const SoundConfig* config) {
  Core& k = C();
  if (!config) return 0;
  // Normalise measures the request against the probed limits, so these must be there first.
  if (!k.defaultsSet) SND_getDefaultConfig(nullptr);
  k.quality = config->quality;
  if (k.initialised) {
    std::memcpy(Settings(k.config), k.saved, sizeof k.saved);
    k.config.quality = config->quality;
    std::memcpy(reinterpret_cast<uint8_t*>(&k.config) + kTailBegin,
                reinterpret_cast<const uint8_t*>(config) + kTailBegin, sizeof config->unusedTail);
    return 0;
  }
  std::memcpy(Settings(k.config), Settings(*config), kSettingsEnd - kSettingsBegin);
  std::memcpy(reinterpret_cast<uint8_t*>(&k.config) + kTailBegin,
              reinterpret_cast<const uint8_t*>(config) + kTailBegin, sizeof config->unusedTail);
  Normalise(k);
  k.voiceCount = k.config.softwareVoices + k.config.hardwareVoices;
  SaveSettings(k);
  return 0;
}

// Uses the caller's block without owning it: it must stay valid until SND_shutdown. A second call
// while running returns 0 and ignores its arguments.
int SND_init(void* memory, size_t size, int) {
  Core& k = C();
  if (k.initialised) return 0;
  // The descriptor, one 16-byte unit and one table entry at least; the
  // table's offsets are 32 bits.
  if (!memory || size < 64 || size > 0x7FFFFFFFu) return SND_ERR_NOSLOT;
  SND_zeroFill(memory, size);
  SND_heapSetUp(memory, size);
  if (k.voiceCount == 0) {
    SoundConfig c;
    const int probe = SND_getDefaultConfig(&c);
    if (probe < 0) return probe;
    SND_setConfig(&c);
  }
  SND_randomSeed(k.config.seed);
  k.initialised = true;
  SND_lock();
  // With no voices or no bank slots the size is 0, SND_heapAlloc returns null and start-up fails
  // with SND_ERR_NOSLOT.
  k.voices = static_cast<VoiceSlot*>(SND_heapAlloc(static_cast<uint32_t>(sizeof(VoiceSlot) * k.voiceCount)));
  k.banks = static_cast<BankEntry*>(SND_heapAlloc(static_cast<uint32_t>(sizeof(BankEntry) * k.config.bankSlots)));
  const bool placed = k.voices && k.banks;
  SND_unlock();
  if (!placed) {
    k.initialised = false;
    k.voices = nullptr;
    k.banks = nullptr;
    return SND_ERR_NOSLOT;
  }
  // Reset before the device starts, which may begin producing frames at once. The two running
  // totals are not reset and go on across restarts.
  k.serviceTick = 0;
  k.framesProduced = 0;
  k.eventClock = 0.0f;
  k.eventNumber = 0;
  k.masterVolume = 127;
  // Listeners and services from before this point are dropped, so they have to be added after
  // SND_init.
  k.listeners = nullptr;
  k.serviceCount = 0;
  const int started = k.device->start ? k.device->start() : 0;
  if (started < 0) {
    if (k.device->stop) k.device->stop();
    k.initialised = false;
    k.voices = nullptr;
    k.banks = nullptr;
    return started;
  }
  FillDirections(k);
  if (k.hooks[SND_HOOK_BUILDPANNING]) k.hooks[SND_HOOK_BUILDPANNING]();
  return 0;
}

int SND_isInitialized() { return C().initialised ? 1 : 0; }

// Returns the heap's peak use in percent, or SND_ERR_NOTRUNNING when already down, which makes the
// exit handler harmless after an explicit shutdown.
int SND_shutdown() {
  Core& k = C();
  if (!k.initialised) return SND_ERR_NOTRUNNING;
  SND_setEffect(0, 0, 0, -1, -1);
  for (int hook = SND_HOOK_UNLOADEVENTBANKS; hook <= SND_HOOK_UNREGISTERBANKS; ++hook)
    if (k.hooks[hook]) k.hooks[hook]();
  if (k.device->stop) k.device->stop();
  SND_lock();
  SND_heapFree(k.banks);
  SND_heapFree(k.voices);
  k.banks = nullptr;
  k.voices = nullptr;
  SND_unlock();
  // Read before the heap record is cleared, since a size of 0 would give 0.
  const int peak = SND_heapPeakPercent();
  k.initialised = false;
  k.heap = HeapState{};
  return peak;
}

namespace {
void ShutdownAtExit() { SND_shutdown(); }
}  // namespace

int SND_installServiceTask() {
  Core& k = C();
  // The task is added once and outlives SND_shutdown; while the library is down, SND_serviceTask
  // runs no callbacks.
  if (!k.taskInstalled) {
    SYNCTASK_add(SND_serviceTask, 1, 0);
    k.taskInstalled = true;
  }
  addexithandler(ShutdownAtExit);
  return 0;
}

int SND_getOutputLatency() {
  Core& k = C();
  if (!k.initialised || !k.device->latencyMs) return 0;
  return k.device->latencyMs();
}

// ============================================================================ play request

int SND_initPlayRequest(SoundPlayRequest* r) {
  if (!r) return 0;
  *r = SoundPlayRequest{127, 64, 60, 127, 127, 127, 0, 0, 4096, 4096, 65535, 0};
  return 0;
}

// Volume, send and dry levels go from 0..32767 to 0..127: 32767 gives 127, 300 gives 1 and
// negatives give 0. Azimuth passes unchanged, and an unknown id gives 0.
int32_t SND_scaleParam(int id, int32_t value) {
  switch (id) {
    case SND_PARAM_PITCH:
    case SND_PARAM_SPEED:
    case SND_PARAM_LOWPASS:
    case SND_PARAM_HIGHPASS:
      return std::clamp(value, 0, 65535);
    case SND_PARAM_VOLUME:
    case SND_PARAM_SEND:
    case SND_PARAM_DRY:
      return std::clamp(value, 0, 32767) >> 8;
    case SND_PARAM_AZIMUTH:
      return value;
    case SND_PARAM_ELEVATION:
      return std::clamp(value, -0x4000, 0x3FFF);
    default:
      return 0;
  }
}

// ============================================================================ tests

SoundConfig& SND_liveConfig() { return C().config; }
float SND_eventIncrement() { return C().eventIncrement; }
uint32_t* SND_randomWords() { return C().w; }
void SND_setFeaturesForTests(uint8_t flags) {
  C().features = flags;
  C().featuresKnown = true;
}

void SND_resetForTests() {
  Core& k = C();
  if (k.initialised) SND_shutdown();
  const bool task = k.taskInstalled;
  const SndOutputDevice* device = k.device;
  // Rebuilt in the same storage because C() keeps one pointer for the whole run. The task flag is
  // carried over so that the sync task is not added twice.
  k.~Core();
  new (&k) Core();
  k.taskInstalled = task;
  k.device = device;
}
