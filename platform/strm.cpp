/*
 * Streams tagged chunks from queued files and memory blocks through one ring buffer to numbered
 * sinks. Each finished read enters ReadDone, which cuts the new bytes into chunks, has Route mark
 * them with a sink, and then schedules the next read or starts the next source. STRM_nextchunk
 * hands a sink its waiting chunks in order, and STRM_releasechunk gives their space back, which
 * also wakes a reader that stalled on a full ring. Reader, tables and ring share the caller's
 * block. The reader's lock covers the changing state; the internal helpers expect it to be held,
 * while the On callbacks take it themselves.
 */
#include "platform/strm.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/filehandle.h"
#include "platform/lock.h"
#include "platform/thread.h"
#include "platform/ticks.h"

namespace {

constexpr int kPathMax = 260;
constexpr uintptr_t kAlign = 64;
constexpr int kDestroyPriority = 100;

struct Reader;

// A record is either on the free list through nextfree or in the queue through older and newer,
// which keep the order of opening. The low byte of handle is its place in the table and stays the
// same throughout.
struct Source {
  uint32_t handle;  // serial << 8 | record index
  int32_t state;
  Source* older;
  Source* newer;
  int32_t kind;  // 0 file, 1 memory
  char path[kPathMax];
  const uint8_t* memory;
  uint32_t position;  // file offset, or memory length
  uint32_t endtag;
  uint8_t* ringpos;   // where its data begin in the ring
  uint64_t startseq;  // its data's place in the stream of routed bytes
  Source* nextfree;
};

// A tag matches when tag & mask equals value. The first matching channel decides, so narrow
// patterns belong before wide ones; mask 0 with value 0 matches every tag.
struct Channel {
  uint32_t mask;
  uint32_t value;
  int32_t sink;
};

}  // namespace

struct StrmSink {
  Reader* reader;
  int32_t number;    // 1-based
  uint32_t pending;  // bytes routed here and not yet taken
  uint8_t* next;     // the next chunk for this sink
};

namespace {

// While a source is read unwrapped, release <= parse <= fill: held chunks, then unrouted bytes,
// then free space. After Wrap the held chunks run from release to wrapat and on from ringbegin to
// parse, and fill lies below release.
struct Reader {
  std::atomic<uint32_t> tag;
  LockObject lock;
  Source* sources;
  int nsources;
  Channel* channels;
  int nchannels;
  StrmSink* sinks;
  int nsinks;
  uint8_t* ringstart;
  uint8_t* ringbegin;  // where the data continue after a wrap
  uint8_t* ringend;
  int state;
  int normal;
  int urgentprio;
  uint32_t lowwater;
  int urgent;
  uint32_t buffered;  // routed and not yet released
  uint8_t* release;   // oldest chunk still held
  uint8_t* parse;     // first chunk not yet routed
  uint8_t* fill;      // end of the data read
  uint8_t* wrapat;    // the wrap marker still ahead of release, null when none
  // Byte counts that advance with release and parse. They keep growing across wraps, so they order
  // data where ring addresses cannot.
  uint64_t releaseseq;
  uint64_t parseseq;
  Source* oldest;
  Source* current;
  Source* newest;
  Source* freesources;
  // Path of the open file, so that a following source from the same file can go on without closing
  // and opening it.
  char curpath[kPathMax];
  int32_t file;
  uint32_t offset;  // reached in the current source
  int32_t op;       // the file operation in flight
  uint32_t lastread;
  uint32_t readsize;
  uint32_t stalls;
  uint32_t resumes;
};

// Shared by every reader; advances by 256 and wraps through 0 back to 256.
std::atomic<uint32_t> g_serial{0};

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint8_t* AlignUp(uint8_t* p) {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + kAlign - 1) & ~(kAlign - 1));
}

// The channel table is padded so that the sink records after it stay aligned.
size_t ChannelBytes(int channels) {
  return (sizeof(Channel) * channels + alignof(StrmSink) - 1) / alignof(StrmSink) * alignof(StrmSink);
}

size_t Tables(int sources, int channels, int sinks) {
  return sizeof(Reader) + sizeof(Source) * sources + ChannelBytes(channels) + sizeof(StrmSink) * sinks;
}

Reader* Of(StrmSink* sink) {
  if (!sink || !sink->reader) return nullptr;
  Reader* r = sink->reader;
  // STRM_create stores the tag last with release order; the acquire load here makes sure a caller
  // that sees the tag also sees the finished tables.
  return r->tag.load(std::memory_order_acquire) == STRM_TAG ? r : nullptr;
}

class Guard {
 public:
  explicit Guard(Reader* r) : r_(r) { MUTEX_lock(&r_->lock); }
  ~Guard() { MUTEX_unlock(&r_->lock); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  Reader* r_;
};

uint32_t NewHandle(int index) {
  uint32_t serial = g_serial.load();
  uint32_t next;
  do {
    // Adding 256 leaves the low byte free for the index: serial 0x100 and index 3 give handle
    // 0x203. Skipping 0 keeps every handle at 256 or above, so 0 can mean failure.
    next = serial + 256u;
    if (next == 0) next = 256;
  } while (!g_serial.compare_exchange_weak(serial, next));
  return next | static_cast<uint32_t>(index);
}

uint32_t MaxChunk(const Reader* r) {
  const uint32_t ring = static_cast<uint32_t>(r->ringend - r->ringstart);
  // A chunk must fit beside one read and 128 spare bytes: a 32768-byte ring with 8192-byte reads
  // allows 24448. ReadDone takes a longer length as the end of the source.
  return ring > 128 + r->readsize ? ring - 128 - r->readsize : 8;
}

bool Wrapped(const Reader* r) { return r->fill < r->release; }

// Place of a held position in the stream of routed bytes.
uint64_t SeqOf(const Reader* r, const uint8_t* p) {
  // With release at 900, wrapat at 1000 and ringbegin at 0, a chunk at 40 lies 100 + 40 bytes
  // after releaseseq. The marker's own bytes are not counted, here or in AdvanceRelease.
  if (r->wrapat && p < r->release)
    return r->releaseseq + static_cast<uint64_t>(r->wrapat - r->release) +
           static_cast<uint64_t>(p - r->ringbegin);
  return r->releaseseq + static_cast<uint64_t>(p - r->release);
}

// True when p lies among the routed, unreleased bytes.
bool Held(const Reader* r, const uint8_t* p) {
  if (r->wrapat) return (p >= r->release && p < r->wrapat) || (p >= r->ringbegin && p < r->parse);
  return p >= r->release && p < r->parse;
}

void Unlink(Reader* r, Source* s) {
  if (s->older)
    s->older->newer = s->newer;
  else
    r->oldest = s->newer;
  if (s->newer)
    s->newer->older = s->older;
  else
    r->newest = s->older;
  if (r->current == s) r->current = nullptr;
  s->older = s->newer = nullptr;
  s->state = STRM_SOURCEFREE;
  s->handle &= 0xFF;
  s->nextfree = r->freesources;
  r->freesources = s;
}

// Moves the release pointer over released chunks and wrap markers.
void AdvanceRelease(Reader* r) {
  while (r->release != r->parse) {
    if (r->wrapat && r->release == r->wrapat) {
      r->release = r->ringbegin;
      r->wrapat = nullptr;
      continue;
    }
    // Chunks may be released in any order, but space comes back in ring order: a newer released
    // chunk waits until each older one is released.
    if (Get32(r->release) != STRM_RELEASEDTAG) break;
    const uint32_t length = Get32(r->release + 4) & 0xFFFFFF;
    r->release += length;
    r->releaseseq += length;
  }
}

// Frees the sources older than the current one whose data lie wholly behind
// the release pointer.
void FreeOldSources(Reader* r) {
  if (!r->current) return;
  while (r->oldest && r->oldest != r->current) {
    Source* s = r->oldest;
    const Source* after = s->newer;
    // The data of s end where the next source's begin, so s stays until releaseseq reaches that
    // point; STRM_chunksource needs it to name the source of a waiting chunk.
    if (after && after->state >= STRM_SOURCEREADING && after->startseq > r->releaseseq) break;
    Unlink(r, s);
  }
}

int64_t Room(const Reader* r) {
  // The 64 spare bytes let ReadDone round parse up to 63 bytes past fill. One more byte keeps fill
  // from meeting release, which Wrapped would take for an unwrapped ring. The result may be
  // negative.
  if (Wrapped(r)) return (r->release - r->fill) - 65;
  return (r->ringend - r->fill) - 64;
}

// Moves the unrouted bytes to the ring's start; false when they do not fit
// before the held chunks.
bool Wrap(Reader* r, bool file) {
  if (Wrapped(r)) return false;
  const size_t count = static_cast<size_t>(r->fill - r->parse);
  // The pad puts the end of the moved bytes, where the next file read goes, on a 64-byte boundary:
  // 100 bytes get a pad of 28 and end at 128.
  const size_t pad = file ? (kAlign - count % kAlign) % kAlign : 0;
  uint8_t* dest = r->ringstart + pad;
  uint8_t* oldparse = r->parse;
  if (r->release == r->parse) {
    // Nothing held: the whole ring is free.
    if (dest == oldparse) return false;
    std::memmove(dest, oldparse, count);
    r->release = dest;
    r->wrapat = nullptr;
  } else {
    // Strictly before the held chunks: a fill pointer that reached the
    // release pointer would read as an empty ring.
    if (dest + count + (file ? kAlign : 0) >= r->release) return false;
    std::memmove(dest, oldparse, count);
    // The marker overwrites the place the bytes were moved from, so it can be written only after
    // the memmove.
    Put32(oldparse, STRM_WRAPTAG);
    Put32(oldparse + 4, 8);
    r->wrapat = oldparse;
  }
  if (r->current && r->current->ringpos == oldparse) r->current->ringpos = dest;
  r->ringbegin = dest;
  r->parse = dest;
  r->fill = dest + count;
  return true;
}

void StartNextSource(Reader* r, int priority);
void ScheduleRead(Reader* r, int priority);
void ReadDone(Reader* r, uint32_t count, bool fileRead, uint32_t requested);

void OnRead(int32_t op, int result, void* user) {
  auto* r = static_cast<Reader*>(user);
  const int32_t got = FILESYS_completeop(op);
  Guard g(r);
  r->op = 0;
  // A failed read counts as 0 bytes, which ReadDone sees as a short read and so as the end of the
  // source.
  const uint32_t count = result == 1 && got > 0 ? static_cast<uint32_t>(got) : 0;
  ReadDone(r, count, true, r->lastread);
}

void OnOpen(int32_t op, int result, void* user) {
  (void)result;
  auto* r = static_cast<Reader*>(user);
  const int32_t handle = FILESYS_completeop(op);
  Guard g(r);
  r->op = 0;
  Source* s = r->current;
  // The handle is kept even if the source was cancelled meanwhile, so that StartNextSource can
  // reuse or close the file. With no current source the stored path is empty.
  if (handle) {
    r->file = handle;
    std::memcpy(r->curpath, s ? s->path : "", s ? sizeof(r->curpath) : 1);
  }
  if (!s || s->state != STRM_SOURCEREADING) {
    StartNextSource(r, r->urgentprio);
  } else if (!handle) {
    // A source that cannot be opened ends; the next one starts.
    s->state = STRM_SOURCEDONE;
    StartNextSource(r, r->urgentprio);
  } else {
    ScheduleRead(r, r->urgentprio);
  }
}

void QueueOpen(Reader* r, int priority) {
  Source* s = r->current;
  const int32_t op = FILE_queueopen(s->path, FILEOPEN_READONLY, priority, r);
  if (!op) {
    s->state = STRM_SOURCEDONE;
    StartNextSource(r, r->urgentprio);
    return;
  }
  r->op = op;
  FILESYS_callbackop(op, OnOpen);
}

void OnClose(int32_t op, int result, void* user) {
  (void)result;
  auto* r = static_cast<Reader*>(user);
  FILESYS_completeop(op);
  Guard g(r);
  r->op = 0;
  Source* s = r->current;
  if (!s || s->state != STRM_SOURCEREADING)
    StartNextSource(r, r->urgentprio);
  else
    QueueOpen(r, r->urgentprio);
}

// A stalled reader has no operation in flight. Only STRM_releasechunk sets it reading again;
// STRM_stop resets it to idle.
void Stall(Reader* r) {
  r->state = STRM_STALLED;
  ++r->stalls;
}

void ScheduleRead(Reader* r, int priority) {
  for (;;) {
    Source* s = r->current;
    if (!s || s->state != STRM_SOURCEREADING || r->state != STRM_READING) return;
    AdvanceRelease(r);
    FreeOldSources(r);
    const bool file = s->kind == 0;
    const uint32_t left = file ? r->readsize : s->position - r->offset;
    const int64_t need = std::min<uint32_t>(r->readsize, left);
    if (Room(r) < need) {
      if (Wrap(r, file)) AdvanceRelease(r);
      if (Room(r) < need) {
        Stall(r);
        return;
      }
    }
    const int64_t room = Room(r);
    if (file) {
      r->lastread = r->readsize;
      const int32_t op = FILE_queueread(r->file, r->offset, r->fill, r->readsize, priority, r);
      if (!op) {
        s->state = STRM_SOURCEDONE;
        StartNextSource(r, r->urgentprio);
        return;
      }
      r->op = op;
      FILESYS_callbackop(op, OnRead);
      return;
    }
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(room, left));
    std::memcpy(r->fill, s->memory + r->offset, n);
    ReadDone(r, n, false, n);
    // ReadDone schedules the next copy itself.
    return;
  }
}

void Route(Reader* r, uint8_t* chunk, uint32_t tag, uint32_t length) {
  int target = 0;
  for (int i = 0; i < r->nchannels; ++i) {
    if ((tag & r->channels[i].mask) == r->channels[i].value) {
      target = r->channels[i].sink;
      break;
    }
  }
  // Target 0 means no match; -1 and -2 are drop targets. Such a chunk is marked released at once,
  // so AdvanceRelease passes over it and it does not enter buffered. The two reserved tags are
  // dropped as well, since the ring walks would misread them.
  if (target < 1 || target > r->nsinks || tag == STRM_WRAPTAG || tag == STRM_RELEASEDTAG) {
    Put32(chunk, STRM_RELEASEDTAG);
    Put32(chunk + 4, length);
    return;
  }
  // The length fits in 24 bits, so the top byte can carry the sink: 0x40 bytes for sink 2 become
  // 0x02000040. A nonzero top byte also tells STRM_releasechunk that the chunk has not been taken
  // yet.
  Put32(chunk + 4, length | static_cast<uint32_t>(target) << 24);
  StrmSink* sink = &r->sinks[target - 1];
  // next is set only for the first waiting chunk; STRM_nextchunk finds later ones by walking the
  // ring.
  if (sink->pending == 0) sink->next = chunk;
  sink->pending += length;
  const uint32_t before = r->buffered;
  r->buffered += length;
  if (before <= r->lowwater && r->buffered > r->lowwater) r->urgent = 0;
}

void ReadDone(Reader* r, uint32_t count, bool fileRead, uint32_t requested) {
  Source* s = r->current;
  if (!s) return;
  r->offset += count;
  r->fill += count;
  bool ended = fileRead ? count < requested : r->offset >= s->position;
  if (s->state == STRM_SOURCECANCELLED) {
    StartNextSource(r, r->urgentprio);
    return;
  }
  const uint32_t maxchunk = MaxChunk(r);
  for (;;) {
    const size_t avail = static_cast<size_t>(r->fill - r->parse);
    if (avail < 8) break;
    uint8_t* chunk = r->parse;
    uint32_t tag = Get32(chunk);
    const uint32_t word = Get32(chunk + 4);
    uint32_t length = word & 0xFFFFFF;
    bool endchunk = tag == s->endtag;
    // Such a header is overwritten with an end chunk of eight bytes, so a channel that routes the
    // end tag still sees one and the ring walks meet a usable length.
    if (word > 0xFFFFFF || length < 8 || length > maxchunk) {
      // The end of the source, or a length that cannot be a chunk here.
      tag = s->endtag;
      length = 8;
      Put32(chunk, tag);
      Put32(chunk + 4, 8);
      endchunk = true;
    }
    if (length > avail) break;
    // Rounding up puts the next source on a 64-byte boundary: an 8-byte end chunk at a boundary
    // becomes 64 bytes long. It comes after the length test, because the padding is not part of
    // the data read.
    if (endchunk) length = static_cast<uint32_t>(AlignUp(chunk + length) - chunk);
    Route(r, chunk, tag, length);
    r->parse += length;
    r->parseseq += length;
    if (endchunk) {
      ended = true;
      break;
    }
  }
  if (!ended) {
    ScheduleRead(r, r->urgentprio - 1);
    return;
  }
  s->state = STRM_SOURCEDONE;
  StartNextSource(r, r->urgentprio);
}

void StartNextSource(Reader* r, int priority) {
  Source* s = r->current;
  // With no queued source left, current stays on the finished one, so its record is kept for
  // chunks still waiting. A later source is then found through its newer link.
  if (!s || s->state != STRM_SOURCEQUEUED) {
    s = s ? s->newer : r->oldest;
    while (s && s->state != STRM_SOURCEQUEUED) s = s->newer;
  }
  if (!s) {
    r->state = STRM_IDLE;
    return;
  }
  r->current = s;
  r->state = STRM_READING;
  s->state = STRM_SOURCEREADING;
  s->ringpos = r->parse;
  s->startseq = r->parseseq;
  r->fill = r->parse;  // unrouted bytes of the previous source are dropped
  if (s->kind == 1) {
    r->offset = 0;
    ScheduleRead(r, 0);
    return;
  }
  r->offset = s->position;
  if (r->file && std::strcmp(r->curpath, s->path) == 0) {
    ScheduleRead(r, r->urgentprio);
    return;
  }
  if (r->file) {
    const int32_t file = r->file;
    r->file = 0;
    r->curpath[0] = 0;
    const int32_t op = FILE_queueclose(file, priority, r);
    if (op) {
      r->op = op;
      FILESYS_callbackop(op, OnClose);
      return;
    }
    FILEHANDLE_close(file);
  }
  QueueOpen(r, priority);
}

void SetUrgent(Reader* r, int flag) {
  r->urgent = flag ? 1 : 0;
  // An operation already in flight is raised too. The call may give a new operation number, which
  // replaces the old one; clearing the flag lowers nothing in flight.
  if (r->urgent && r->state == STRM_READING && r->op) {
    const int32_t op = FILESYS_setoppriority(r->op, r->urgentprio);
    if (op) r->op = op;
  }
}

Source* QueueSource(Reader* r) {
  FreeOldSources(r);
  Source* s = r->freesources;
  if (!s) return nullptr;
  r->freesources = s->nextfree;
  s->nextfree = nullptr;
  s->handle = NewHandle(static_cast<int>(s - r->sources));
  s->older = r->newest;
  s->newer = nullptr;
  if (r->newest)
    r->newest->newer = s;
  else
    r->oldest = s;
  r->newest = s;
  return s;
}

void Begin(Reader* r, Source* s) {
  s->state = STRM_SOURCEQUEUED;
  if (r->state == STRM_IDLE) {
    r->state = STRM_READING;
    StartNextSource(r, s->kind == 1 ? 0 : (r->urgent ? r->urgentprio : r->normal));
  }
}

}  // namespace

size_t STRM_memsize(int sources, int channels, int sinks) {
  // The extra 64 bytes cover the gap of up to 64 between the tables and the ring. The ring itself
  // comes on top, at least STRM_MINRING bytes.
  return Tables(sources, channels, sinks) + kAlign;
}

StrmSink* STRM_create(int sources, int channels, int sinks, void* block, size_t blocksize) {
  if (!block || sources < 2 || sources > 256 || channels < 1 || channels > STRM_MAXSINKS || sinks < 1 ||
      sinks > channels)
    return nullptr;
  const size_t memsize = STRM_memsize(sources, channels, sinks);
  if (blocksize < memsize || blocksize - memsize < STRM_MINRING) return nullptr;
  const size_t rest = blocksize - memsize;
  auto* base = static_cast<uint8_t*>(block);
  if (reinterpret_cast<uintptr_t>(base) % alignof(Reader) != 0) return nullptr;
  std::memset(base, 0, Tables(sources, channels, sinks));
  auto* r = new (base) Reader;
  MUTEX_init(&r->lock);
  uint8_t* at = base + sizeof(Reader);
  r->sources = reinterpret_cast<Source*>(at);
  at += sizeof(Source) * sources;
  r->channels = reinterpret_cast<Channel*>(at);
  at += ChannelBytes(channels);
  r->sinks = reinterpret_cast<StrmSink*>(at);
  at += sizeof(StrmSink) * sinks;
  r->nsources = sources;
  r->nchannels = channels;
  r->nsinks = sinks;
  for (int i = sources; i-- > 0;) {
    Source* s = new (&r->sources[i]) Source{};
    s->handle = i;
    s->nextfree = r->freesources;
    r->freesources = s;
  }
  // Until STRM_setchannel changes them, the channels match every tag and send it to sink 1.
  for (int i = 0; i < channels; ++i) r->channels[i] = {0, 0, 1};
  for (int i = 0; i < sinks; ++i) r->sinks[i] = {r, i + 1, 0, nullptr};
  // The ring: from the next 64-byte boundary above the tables to the last
  // one before the block's end.
  r->ringstart = AlignUp(at + 1);
  r->ringend = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base + blocksize) & ~(kAlign - 1));
  r->ringbegin = r->release = r->parse = r->fill = r->ringstart;
  r->state = STRM_IDLE;
  r->normal = 150;
  r->urgentprio = 50;
  r->readsize = rest >= 0x8000 ? 8192 : rest >= 0x4000 ? 4096 : 2048;
  r->tag.store(STRM_TAG, std::memory_order_release);
  return &r->sinks[0];
}

void STRM_setchannel(StrmSink* sink, int channel, uint32_t mask, uint32_t value, int target) {
  Reader* r = Of(sink);
  if (!r) return;
  Guard g(r);
  if (r->state != STRM_IDLE || channel < 1 || channel > r->nchannels) return;
  if (!(target == -1 || target == -2 || (target >= 1 && target <= r->nsinks))) return;
  // The last channel must keep matching every tag, so that a tag which matches none of the others
  // still has a target.
  if (channel == r->nchannels && (mask || value)) return;
  r->channels[channel - 1] = {mask, value, target};
}

void STRM_setthresholds(StrmSink* sink, int normal, int urgent) {
  Reader* r = Of(sink);
  if (!r) return;
  Guard g(r);
  r->normal = normal;
  r->urgentprio = urgent;
}

void STRM_setreadlimit(StrmSink* sink, uint32_t bytes) {
  Reader* r = Of(sink);
  if (!r) return;
  Guard g(r);
  const bool below = r->buffered < r->lowwater;
  r->lowwater = bytes;
  const bool now = r->buffered < r->lowwater;
  if (below != now) SetUrgent(r, now);
}

void STRM_seturgent(StrmSink* sink, int flag) {
  Reader* r = Of(sink);
  if (!r) return;
  Guard g(r);
  SetUrgent(r, flag);
}

uint32_t STRM_open(StrmSink* sink, const char* path, uint32_t offset, uint32_t endtag) {
  Reader* r = Of(sink);
  if (!r || !path || std::strlen(path) >= static_cast<size_t>(kPathMax)) return 0;
  Guard g(r);
  Source* s = QueueSource(r);
  if (!s) return 0;
  s->kind = 0;
  std::snprintf(s->path, sizeof(s->path), "%s", path);
  s->memory = nullptr;
  s->position = offset;
  s->endtag = endtag;
  const uint32_t handle = s->handle;
  Begin(r, s);
  return handle;
}

// Only the pointer is stored, and bytes are copied as the ring has room, so the chunks must stay
// in place until the source is done.
uint32_t STRM_openchunks(StrmSink* sink, const void* chunks, uint32_t length, uint32_t endtag) {
  Reader* r = Of(sink);
  if (!r || !chunks) return 0;
  const auto* bytes = static_cast<const uint8_t*>(chunks);
  if (length == 0) {
    // Through the first chunk with the end tag; a length word that cannot be
    // a chunk ends the list as well.
    uint64_t at = 0;
    for (;;) {
      const uint32_t tag = Get32(bytes + at);
      const uint32_t word = Get32(bytes + at + 4);
      if (tag == endtag || word > 0xFFFFFF || word < 8) {
        // The end chunk counts with its own length, or as a bare header when that length is
        // unusable: chunks of 24 and 8, the second with the end tag, give 32.
        at += tag == endtag && word >= 8 && word <= 0xFFFFFF ? word : 8;
        break;
      }
      at += word;
      if (at > 0xFFFFFFFFull - 8) break;
    }
    length = static_cast<uint32_t>(std::min<uint64_t>(at, 0xFFFFFFFFull));
  }
  Guard g(r);
  Source* s = QueueSource(r);
  if (!s) return 0;
  s->kind = 1;
  s->path[0] = 0;
  s->memory = bytes;
  s->position = length;
  s->endtag = endtag;
  const uint32_t handle = s->handle;
  Begin(r, s);
  return handle;
}

const uint8_t* STRM_nextchunk(StrmSink* sink) {
  Reader* r = Of(sink);
  if (!r) return nullptr;
  Guard g(r);
  uint8_t* chunk = sink->next;
  if (!chunk) return nullptr;
  const uint32_t length = Get32(chunk + 4) & 0xFFFFFF;
  // Clearing the top byte marks the chunk as taken; from here STRM_releasechunk accepts it. It
  // stays in the ring until then.
  Put32(chunk + 4, length);
  sink->pending -= std::min(sink->pending, length);
  sink->next = nullptr;
  if (sink->pending > 0) {
    // The sink's following chunk: walk the ring from here, following wraps.
    uint8_t* p = chunk + length;
    while (p != r->parse) {
      if (r->wrapat && p == r->wrapat) {
        p = r->ringbegin;
        continue;
      }
      const uint32_t tag = Get32(p);
      const uint32_t word = Get32(p + 4);
      if (tag == STRM_WRAPTAG) {
        p = r->ringbegin;
        continue;
      }
      // Released chunks keep their length, so the walk can step over them, and chunks still
      // numbered for this sink come up in stream order.
      if (tag != STRM_RELEASEDTAG && static_cast<int>(word >> 24) == sink->number) {
        sink->next = p;
        break;
      }
      p += word & 0xFFFFFF;
    }
  }
  return chunk;
}

void STRM_releasechunk(StrmSink* sink, const void* chunk) {
  Reader* r = Of(sink);
  if (!r || !chunk) return;
  Guard g(r);
  auto* p = const_cast<uint8_t*>(static_cast<const uint8_t*>(chunk));
  if (p < r->ringstart || p + 8 > r->ringend || !Held(r, p)) return;
  const uint32_t tag = Get32(p);
  const uint32_t word = Get32(p + 4);
  // Released, a marker, or still waiting for its sink: not the caller's.
  if (tag == STRM_RELEASEDTAG || tag == STRM_WRAPTAG || (word >> 24) != 0) return;
  const uint32_t length = word & 0xFFFFFF;
  Put32(p, STRM_RELEASEDTAG);
  const uint32_t before = r->buffered;
  r->buffered -= std::min(r->buffered, length);
  if (before >= r->lowwater && r->buffered < r->lowwater) SetUrgent(r, 1);
  // ScheduleRead first moves release forward. If an older chunk still blocks the space, the reader
  // stalls again and both counters have gone up.
  if (r->state == STRM_STALLED) {
    r->state = STRM_READING;
    ++r->resumes;
    ScheduleRead(r, r->urgent ? r->urgentprio : r->normal);
  }
}

uint32_t STRM_getpending(StrmSink* sink) {
  Reader* r = Of(sink);
  if (!r) return 0;
  Guard g(r);
  return sink->pending;
}

uint32_t STRM_getbuffered(StrmSink* sink) {
  Reader* r = Of(sink);
  if (!r) return 0;
  Guard g(r);
  return r->buffered;
}

int STRM_getstate(StrmSink* sink) {
  Reader* r = Of(sink);
  if (!r) return 0;
  Guard g(r);
  return r->state;
}

bool STRM_isidle(StrmSink* sink) {
  Reader* r = Of(sink);
  if (!r) return false;
  Guard g(r);
  return r->state == STRM_IDLE && sink->pending == 0;
}

uint32_t STRM_ringsize(StrmSink* sink) {
  Reader* r = Of(sink);
  return r ? static_cast<uint32_t>(r->ringend - r->ringstart) : 0;
}

uint32_t STRM_readsize(StrmSink* sink) {
  Reader* r = Of(sink);
  return r ? r->readsize : 0;
}

uint32_t STRM_maxchunk(StrmSink* sink) {
  Reader* r = Of(sink);
  return r ? MaxChunk(r) : 0;
}

StrmSink* STRM_getsink(StrmSink* sink, int n) {
  Reader* r = Of(sink);
  if (!r || n < 1 || n > r->nsinks) return nullptr;
  return &r->sinks[n - 1];
}

int STRM_sinknumber(StrmSink* sink) { return Of(sink) ? sink->number : 0; }

uint32_t STRM_chunksource(StrmSink* sink) {
  Reader* r = Of(sink);
  if (!r) return 0;
  Guard g(r);
  if (!sink->next) return 0;
  const uint64_t seq = SeqOf(r, sink->next);
  uint32_t handle = 0;
  for (Source* s = r->oldest; s; s = s->newer) {
    // Sources start in stream order, so the last one whose startseq is not beyond the chunk owns
    // it.
    if (s->state < STRM_SOURCEREADING || s->startseq > seq) break;
    handle = s->handle;
  }
  return handle;
}

int STRM_sourcestate(StrmSink* sink, uint32_t source) {
  Reader* r = Of(sink);
  if (!r || source < 256) return 0;
  Guard g(r);
  const int index = source & 0xFF;
  if (index >= r->nsources || r->sources[index].handle != source) return 0;
  return r->sources[index].state;
}

void STRM_seedserial(uint32_t serial) { g_serial.store(serial & ~0xFFu); }

void STRM_getcounts(StrmSink* sink, uint32_t* stalls, uint32_t* resumes) {
  Reader* r = Of(sink);
  uint32_t s = 0, re = 0;
  if (r) {
    Guard g(r);
    s = r->stalls;
    re = r->resumes;
  }
  if (stalls) *stalls = s;
  if (resumes) *resumes = re;
}

void STRM_stop(StrmSink* sink) {
  Reader* r = Of(sink);
  if (!r) return;
  Guard g(r);
  // The newest sources that have not finished: queued ones go, the reading
  // one is cancelled.
  while (r->newest && (r->newest->state == STRM_SOURCEQUEUED || r->newest->state == STRM_SOURCEREADING)) {
    Source* s = r->newest;
    if (s->state == STRM_SOURCEQUEUED) {
      Unlink(r, s);
      continue;
    }
    s->state = STRM_SOURCECANCELLED;
    break;
  }
  // current is kept, as an operation in flight still refers to it; ReadDone or OnOpen sees the
  // cancelled state and moves on.
  if (r->current) {
    while (r->oldest && r->oldest != r->current) Unlink(r, r->oldest);
    if (r->current->state == STRM_SOURCEREADING) r->current->state = STRM_SOURCECANCELLED;
  }
  for (int i = 0; i < r->nsinks; ++i) {
    r->sinks[i].pending = 0;
    r->sinks[i].next = nullptr;
  }
  const uint32_t before = r->buffered;
  r->buffered = 0;
  if (before >= r->lowwater && r->buffered < r->lowwater) SetUrgent(r, 1);
  // Every routed chunk counts as released.
  for (uint8_t* p = r->release; p != r->parse;) {
    if (r->wrapat && p == r->wrapat) {
      p = r->ringbegin;
      continue;
    }
    Put32(p, STRM_RELEASEDTAG);
    p += Get32(p + 4) & 0xFFFFFF;
  }
  if (r->state != STRM_READING) {
    // Nothing in flight: the ring starts over.
    r->state = STRM_IDLE;
    r->ringbegin = r->release = r->parse = r->fill = r->ringstart;
    r->wrapat = nullptr;
    // The count is not reset to 0: it goes on from parseseq, so bytes skipped by the reset count
    // as released.
    r->releaseseq = r->parseseq;
    while (r->oldest) Unlink(r, r->oldest);
  } else {
    // A read in flight still writes at fill, so the ring pointers must not be reset here.
    AdvanceRelease(r);
  }
}

void STRM_destroy(StrmSink* sink) {
  Reader* r = Of(sink);
  if (!r) return;
  STRM_stop(sink);
  const bool main = THREAD_iscurrent(nullptr);
  // The callbacks use the reader, so it must outlive the operation in flight. The lock is let go
  // between checks so that a callback can take it.
  for (;;) {
    bool busy;
    {
      Guard g(r);
      busy = r->state == STRM_READING || r->op != 0;
    }
    if (!busy) break;
    if (main) SYNCTASK_run(0);
    THREAD_sleep(0);
  }
  int32_t file;
  {
    Guard g(r);
    // With the tag cleared, later calls through a sink find no reader and return early. The block
    // itself stays the caller's.
    r->tag.store(0, std::memory_order_release);
    file = r->file;
    r->file = 0;
  }
  MUTEX_destroy(&r->lock);
  if (file) FILE_close(file, kDestroyPriority);
}
