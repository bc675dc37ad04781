// LZ decompressor for packed data blocks.
//
// A packed block is a flag byte, the byte 0xFB, one or two big-endian size
// fields (3 bytes each, or 4 when bit 7 of the flag byte is set; bit 0 means a
// second field follows the first) and a byte-oriented command stream:
//
//   0x00-0x7F  b0 b1        b0&3 literals, then a run of ((b0>>2)&7)+3 bytes
//                           from ((b0&0x60)<<3)+b1+1 bytes back
//   0x80-0xBF  b0 b1 b2     b1>>6 literals, run (b0&0x3F)+4 from
//                           ((b1&0x3F)<<8)+b2+1 back
//   0xC0-0xDF  b0 b1 b2 b3  b0&3 literals, run ((b0&0x0C)<<6)+b3+5 from
//                           ((b0&0x10)<<12)+(b1<<8)+b2+1 back
//   0xE0-0xFB  b0           ((b0&0x1F)+1)*4 literals
//   0xFC-0xFF  b0           b0&3 literals, then the stream ends
//
// Literals follow their command bytes. Runs copy forward one byte at a time,
// so a run may overlap the bytes it produces.
//
// Every function here takes the size of the packed data it may read and the
// room of the destination it may write; a stream that would step outside
// either, or refer back before the start of the output, is refused.
#pragma once

#include <cstddef>
#include <cstdint>

// Unpacks a block with the header 0x10/0x11/0x90/0x91, 0xFB into dst. Returns
// the unpacked size, or 0 when the header is not one of those, the stream is
// malformed or does not fit dst, or it produced another number of bytes than
// its size field gives.
size_t LZ_unpack(const void* packed, size_t packedsize, void* dst, size_t dstsize);

// The decoder proper, without the header check. A null block returns 0.
// consumed (when not null) receives the number of packed bytes read, header
// and end command included (also on failure: the bytes read before it).
size_t LZ_decode(void* dst, size_t dstsize, const void* packed, size_t packedsize, size_t* consumed);

// The first size field of a block whose header is one of the codes known to
// the size reader, 0 for anything else.
size_t LZ_unpackedsize(const void* packed, size_t packedsize);

// Walks the command stream without writing. Returns the size field the
// decoder would return and stores the packed length (header included) in
// *length; 0 (and length 0) for a null, malformed or truncated block.
size_t LZ_packedlength(const void* packed, size_t packedsize, size_t* length);

// Room a packed archive member needs beyond its unpacked size to be
// unpacked in place: its packed bytes are read into the end of a block of
// unpacked size + 16 bytes and unpacked to the block's start.
constexpr size_t LZ_INPLACEMARGIN = 16;

// True when the packed block (header 0x10/0x11/0x90/0x91) unpacks in place
// in a block of blocksize bytes holding it at its end: the output never
// overtakes the stream bytes not yet read, and the stream ends exactly at
// the block's end.
bool LZ_inplacesafe(const void* packed, size_t packedsize, size_t blocksize);

// Unpacks the packed bytes that fill the last packedsize bytes of the block
// to the block's start. Returns the unpacked size, 0 when the stream is
// malformed or not safe to unpack in place (nothing is written then).
size_t LZ_unpackinplace(void* block, size_t blocksize, size_t packedsize);
