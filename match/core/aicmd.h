// The AI command stream: everything from outside the simulation that changes
// a match (a controller's input for a tick, which controller drives whom, the
// random seed) is written here as a record and applied only when the tick
// marker (code 44) is written at the start of the next tick body, all records
// in the order written. One 16 KB block, taken once at program start, holds
// the queue; it is emptied at every marker, so nothing allocates per tick.
//
// Record: the code byte; then, when the code's payload class is not 0, the
// payload length (16-bit little-endian) and the payload. Codes 25, 28, 29,
// 30 and 31 are never stored in a live match. A record that would bring the
// queue to 16384 bytes or more is dropped silently.
//
// Effects when executed: 0-19 flip controller n's active input block and
// copy the 96 payload bytes over both blocks; 20 assigns a controller
// (AI_assignController with four 32-bit words); 22 and 23 post match events
// 15 and 151; 24 seeds the match generator and the platform generator with
// one value; 44 executes the queue; 45 executes it, then closes and reopens
// the stream. Every other code does nothing and is skipped by its length.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t AICMD_BUFFERSIZE = 16384;
constexpr int AICMD_CONTROLLERSETUP = 20;
constexpr int AICMD_SKIP = 22;
constexpr int AICMD_RESUME = 23;
constexpr int AICMD_SEED = 24;
constexpr int AICMD_TICKMARKER = 44;
constexpr int AICMD_STOP = 45;
// Bytes of one controller's input (its two 48-byte blocks).
constexpr int AICMD_INPUTBYTES = 96;

// Takes the 16 KB block (tag "AI::AICMD_FRAME_DATA"); a program without the
// tagged heaps (tools, tests) gets a static block instead. Once per program.
void AICMD_allocFrameData();
void AICMD_freeFrameData();
// Opens the stream (live, empty, buffer cleared) unless it is open; takes
// the block first when the program has not.
void AICMD_reset();
void AICMD_close();
bool AICMD_isOpen();
// Appends one record, or drops it (never-stored code, full queue). Codes 44 and 45 then execute the queue, stored or not.
void AICMD_write(uint8_t code, const void* payload, uint16_t length);
// The payload class of a code in bytes (0: the record is the code alone).
int AICMD_payloadSize(int code);
// Carries out one command. The input codes copy exactly 96 bytes.
void AICMD_execute(int code, const uint8_t* payload, int length);
// Executes count records from start, reading no byte at or past start +
// size. An input record under 96 bytes or a record running past the end is
// refused with a print and not run; a record past the end stops the walk.
// Returns the bytes consumed.
size_t AICMD_executeAll(const uint8_t* start, int count, size_t size);
// Bytes and records queued since the last execution.
size_t AICMD_queuedBytes();
int AICMD_queuedCount();
// Tick markers written since program start, stored or dropped: the clock a
// recording of the stream counts its ticks by.
uint32_t AICMD_markerCount();

// Told of every record as it is stored (code, length field and payload), for
// recordings and tests; null stops it. The record's bytes are only valid
// during the call.
using AicmdObserverFn = void (*)(void* context, const uint8_t* record, size_t size);
void AICMD_setObserver(AicmdObserverFn observer, void* context);
