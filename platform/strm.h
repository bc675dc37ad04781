// The stream reader: reads a sequence of tagged chunks from files or from
// memory into a ring buffer in the background and hands each chunk to one of
// up to 16 consumers, the sinks, by routing rules on the chunk's tag.
//
// Chunk (in files, in memory sources and in the ring; little-endian words):
//   0   4   tag (four characters)
//   4   4   bits 0-23: length in bytes, this 8-byte header included;
//           bits 24-31: 0 in the data, the sink number once routed
//   8   ... payload
// A length word above 0xFFFFFF ends the source: the chunk becomes an 8-byte
// chunk with the source's end tag. So does a length below 8 or longer than
// the ring can ever hold whole (STRM_maxchunk). In the ring the tag
// 0xFFFFFFFF marks a wrap and 0xFFFFFFFE a chunk that was released or
// dropped; data chunks carrying those tags are dropped.
//
// The reader lives in one block the caller supplies: a header, the source,
// channel and sink tables, then the ring from the next 64-byte boundary to
// the block's end. Nothing is allocated after STRM_create. Consumers call
// from their own threads; reads complete on the file device's thread; one
// lock per reader guards the shared state, and one file operation per
// reader is in flight at a time.
//
// Channels: a chunk goes to the first channel whose (tag & mask) == value;
// its target 1..sinks delivers it, -1 and -2 drop it. The last channel
// always has mask 0 and value 0 (it takes every tag); at creation every
// channel is {0, 0, 1}.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t STRM_TAG = 0x4D525453;  // "STRM" read as little-endian bytes
constexpr uint32_t STRM_WRAPTAG = 0xFFFFFFFFu;
constexpr uint32_t STRM_RELEASEDTAG = 0xFFFFFFFEu;
constexpr uint32_t STRM_MINRING = 6144;
constexpr int STRM_MAXSINKS = 16;

// Reader states.
constexpr int STRM_IDLE = 0;
constexpr int STRM_READING = 1;
constexpr int STRM_STALLED = 2;

// Source states.
constexpr int STRM_SOURCEFREE = 0;
constexpr int STRM_SOURCEQUEUED = 1;
constexpr int STRM_SOURCEREADING = 2;
constexpr int STRM_SOURCEDONE = 3;
constexpr int STRM_SOURCECANCELLED = 4;

// The caller's handle for a reader is one of its sink records.
struct StrmSink;

// Bytes of a block with room for the tables and the 64-byte alignment of
// the ring; the ring gets what the block holds beyond this (at least
// STRM_MINRING bytes are needed).
size_t STRM_memsize(int sources, int channels, int sinks);

// Builds a reader in the block; the first sink, or null unless 2 <= sources
// <= 256, 1 <= channels <= 16, 1 <= sinks <= channels and the block leaves
// at least STRM_MINRING bytes beyond STRM_memsize. Reads are 8192 bytes when
// that remainder is at least 0x8000, 4096 when at least 0x4000, else 2048.
StrmSink* STRM_create(int sources, int channels, int sinks, void* block, size_t blocksize);
// Stops, waits until no operation is in flight (running the sync tasks on
// the main thread), clears the tag word and closes the current file.
void STRM_destroy(StrmSink* sink);

// Only while idle; target 1..sinks, -1 or -2; the last channel keeps mask
// and value 0.
void STRM_setchannel(StrmSink* sink, int channel, uint32_t mask, uint32_t value, int target);
void STRM_setthresholds(StrmSink* sink, int normal, int urgent);
// The low-water mark: below it the reader reads at the urgent priority.
void STRM_setreadlimit(StrmSink* sink, uint32_t bytes);
void STRM_seturgent(StrmSink* sink, int flag);

// Queues a file source from an offset (path at most 259 characters); the
// source's handle, or 0 when no source record is free.
uint32_t STRM_open(StrmSink* sink, const char* path, uint32_t offset, uint32_t endtag);
// Queues a memory source; with length 0 it runs through the first chunk
// with the end tag (or the first malformed length word).
uint32_t STRM_openchunks(StrmSink* sink, const void* chunks, uint32_t length, uint32_t endtag);

// The next chunk routed to this sink, or null; its length word no longer
// carries the sink number.
const uint8_t* STRM_nextchunk(StrmSink* sink);
// Gives a chunk back; chunks outside the ring, not yet taken or already
// released are ignored.
void STRM_releasechunk(StrmSink* sink, const void* chunk);

uint32_t STRM_getpending(StrmSink* sink);
uint32_t STRM_getbuffered(StrmSink* sink);
int STRM_getstate(StrmSink* sink);
bool STRM_isidle(StrmSink* sink);
uint32_t STRM_ringsize(StrmSink* sink);
uint32_t STRM_readsize(StrmSink* sink);
// The longest chunk the ring always holds whole: ring size - 128 - read size.
uint32_t STRM_maxchunk(StrmSink* sink);
StrmSink* STRM_getsink(StrmSink* sink, int n);
int STRM_sinknumber(StrmSink* sink);
// The source whose data hold the sink's next chunk, 0 when none is pending.
uint32_t STRM_chunksource(StrmSink* sink);
// A source's state, 0 for a stale handle.
int STRM_sourcestate(StrmSink* sink, uint32_t source);
// Times the reader stalled for lack of room, and resumed.
// Sets the serial the next source handle advances from (tests take it near
// the wrap).
void STRM_seedserial(uint32_t serial);
void STRM_getcounts(StrmSink* sink, uint32_t* stalls, uint32_t* resumes);

void STRM_stop(StrmSink* sink);
