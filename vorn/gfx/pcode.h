// Pcode: the word programs that render methods run.
//
// An op is one op word (op index in the high 16 bits, length in words, the
// op word included, in the low 16 bits) followed by length - 1 operand words
// w1, w2, ... A word of 0 ends a section; the block is its sections one after
// another and one more 0 word. A section starts with the section header
// (PC_SECTION) and ends with one of the section-ending draws; pass blocks
// (PC_PASSES) carry nested ops in their operands, one run of nested ops per
// pass, each closed by PC_ENDPASS.
//
// The word in front of every block holds 4 x (the block's words + 1): the
// allocation size of an owned block, and what the assembler writes in front
// of a static one. Verify reads nothing outside that bound, so a block is
// checked once, before anything runs it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VORN {

enum PcodeOp : uint32_t {
  PC_NOP = 0,
  PC_VSCONSTANTS = 2,
  PC_STATICSTREAM = 4,
  PC_DYNAMICSTREAM = 5,
  PC_STATICINDICES = 7,
  PC_DYNAMICINDICES = 8,
  PC_STAGETEXTURE = 9,
  PC_STATE = 10,
  PC_VSMATRIX = 12,
  PC_DRAW = 16,
  PC_DRAWINDEXED = 17,
  PC_SKINPALETTE = 19,
  PC_SOFTPALETTE = 22,
  PC_SKINWEIGHTS = 28,
  PC_STATECOPY = 33,
  PC_DRAWCOUNTED = 47,
  PC_DRAWINDEXEDCOUNTED = 48,
  PC_LIGHTING = 50,
  PC_WORLD = 51,
  PC_VIEW = 52,
  PC_TEXTUREMATRIX = 53,
  PC_PROJECTION = 61,
  PC_WORLDSCREEN = 62,
  PC_PASSES = 64,
  PC_PASSESINDEXED = 65,
  PC_PASSESCOUNTED = 66,
  PC_PASSESINDEXEDCOUNTED = 67,
  PC_ENDPASS = 68,
  PC_SECTION = 69,
  PC_PSMATRIX = 70,
  PC_PSCONSTANTS = 72,
  PC_SOFTSKIN = 75,
  PC_DYNAMICSTREAMVAR = 76,
  PC_TEXTUREFACTOR = 77,
};

constexpr uint32_t kPcodeOpCount = 78;

constexpr uint32_t OpIndex(uint32_t word) { return word >> 16; }
constexpr uint32_t OpLength(uint32_t word) { return word & 0xFFFFu; }
constexpr uint32_t OpWord(uint32_t op, uint32_t length) { return op << 16 | length; }

namespace Pcode {

// The ops that end a section (and that FindSection counts).
bool IsSectionDraw(uint32_t op);
bool IsPassBlock(uint32_t op);
// The fewest words an op needs (op word and the operands its handler reads).
uint32_t MinimumLength(uint32_t op);
// The op's name in the text form ("PC_DRAW"); null for an op whose number is
// not the first of its name (those are written by number).
const char* OpName(uint32_t op);
// The op number of a name, or -1.
int32_t OpByName(const char* name, size_t length);

// The start of section n, or null when the block is null or n is negative.
uint32_t* FindSection(int32_t n, uint32_t* block);
// Whether the section holds a top-level op 4.
bool HasStaticStream(const uint32_t* section);
// The plain forms of the palette ops rewritten to the processor's form
// (SelectedProcessorForm, pcode_skin.h).
void SelectProcessorVariant(uint32_t* op);

struct Layout {
  uint32_t words;     // up to and including the closing 0 of the block
  uint32_t sections;  // sections in the block
};

// Checks a block of at most `capacity` words: every op below 78 with a
// length from its minimum to the block's bound, sections opening with the
// header and closing with one section-ending draw (no other at top level),
// pass blocks holding only nested plain ops and closed by PC_ENDPASS at
// their end, op 4 with a frame count other than 0, op 75 with a stride that
// holds its packed vertex (16 bytes, 32 with normals), stage slots below 8 and
// operands that name variables below `variables` (no check when 0). On
// success fills `layout` and returns null; otherwise a text saying what is
// wrong, and `*where` gets the word it was found at.
const char* Verify(const uint32_t* block, uint32_t capacity, uint32_t variables, Layout* layout,
                   uint32_t* where);

// The capacity the size word in front of a block gives (0 for a null block
// or a size word too small).
uint32_t CapacityOf(const uint32_t* block);

}  // namespace Pcode
}  // namespace VORN
