// Pcode blocks: op names, section search and the block check.
#include "vorn/gfx/pcode.h"

#include <cstring>

#include "vorn/gfx/pcode_skin.h"

namespace VORN {
namespace Pcode {
namespace {

// Names, walks and checks the word programs that render methods run. Verify establishes that op
// lengths, section shape and checked operands hold within a given capacity. FindSection and
// HasStaticStream then step from op to op by length with no bound of their own, so they rely on a
// block that has passed it. CapacityOf derives a capacity from the size word in front of a block.
// Nothing here keeps state, and only SelectProcessorVariant writes to a block, changing one op
// word in place.
struct NamedOp {
  const char* name;
  uint32_t op;
};

// Searched from the front in both directions. A number absent from the table, such as 20 or 21,
// has no name, so OpName returns null for it.
constexpr NamedOp kNames[] = {
    {"PC_NOP", PC_NOP},
    {"PC_VSCONSTANTS", PC_VSCONSTANTS},
    {"PC_STATICSTREAM", PC_STATICSTREAM},
    {"PC_DYNAMICSTREAM", PC_DYNAMICSTREAM},
    {"PC_STATICINDICES", PC_STATICINDICES},
    {"PC_DYNAMICINDICES", PC_DYNAMICINDICES},
    {"PC_STAGETEXTURE", PC_STAGETEXTURE},
    {"PC_STATE", PC_STATE},
    {"PC_VSMATRIX", PC_VSMATRIX},
    {"PC_DRAW", PC_DRAW},
    {"PC_DRAWINDEXED", PC_DRAWINDEXED},
    {"PC_SKINPALETTE", PC_SKINPALETTE},
    {"PC_SOFTPALETTE", PC_SOFTPALETTE},
    {"PC_SKINWEIGHTS", PC_SKINWEIGHTS},
    {"PC_STATECOPY", PC_STATECOPY},
    {"PC_DRAWCOUNTED", PC_DRAWCOUNTED},
    {"PC_DRAWINDEXEDCOUNTED", PC_DRAWINDEXEDCOUNTED},
    {"PC_LIGHTING", PC_LIGHTING},
    {"PC_WORLD", PC_WORLD},
    {"PC_VIEW", PC_VIEW},
    {"PC_TEXTUREMATRIX", PC_TEXTUREMATRIX},
    {"PC_PROJECTION", PC_PROJECTION},
    {"PC_WORLDSCREEN", PC_WORLDSCREEN},
    {"PC_PASSES", PC_PASSES},
    {"PC_PASSESINDEXED", PC_PASSESINDEXED},
    {"PC_PASSESCOUNTED", PC_PASSESCOUNTED},
    {"PC_PASSESINDEXEDCOUNTED", PC_PASSESINDEXEDCOUNTED},
    {"PC_ENDPASS", PC_ENDPASS},
    {"PC_SECTION", PC_SECTION},
    {"PC_PSMATRIX", PC_PSMATRIX},
    {"PC_PSCONSTANTS", PC_PSCONSTANTS},
    {"PC_SOFTSKIN", PC_SOFTSKIN},
    {"PC_DYNAMICSTREAMVAR", PC_DYNAMICSTREAMVAR},
    {"PC_TEXTUREFACTOR", PC_TEXTUREFACTOR},
};

// The operand word that names a variable by index (0: none).
uint32_t VariableOperand(uint32_t op) {
  // The range test takes in every number from 51 to 62, also those without an enum name, such as
  // 54.
  if (op == PC_LIGHTING || op == PC_TEXTUREFACTOR || (op >= PC_WORLD && op <= PC_WORLDSCREEN)) return 1;
  if (op == PC_DYNAMICSTREAMVAR) return 10;
  return 0;
}

// The operand checks every op gets, nested or not.
const char* CheckOperands(const uint32_t* op, uint32_t variables) {
  // CheckOp must have passed first: its minimum length is what keeps op[8] of a static stream (at
  // least 10 words) and op[10] of op 76 (at least 11) inside the op. The record counts are summed
  // in 64 bits because three 32-bit words could wrap round to a small total.
  const uint32_t index = OpIndex(op[0]);
  // The bone palette has room for so many blend records.
  if (index == PC_SKINWEIGHTS && uint64_t{op[1]} + op[2] + op[3] > kBonePaletteCapacity) {
    return "blend records beyond the bone palette";
  }
  if (index == PC_STATICSTREAM && op[8] == 0) return "static stream with a frame count of 0";
  if ((index == PC_STAGETEXTURE || index == 32) && op[1] >= 8) return "stage texture slot beyond 7";
  // Skinning reads and writes a vertex's first 16 bytes, 32 with normals.
  if (index == PC_SOFTSKIN && op[2] < ((op[3] & 0x10u) ? 32u : 16u)) return "skinning stride below its vertex";
  const uint32_t v = VariableOperand(index);
  if (v != 0 && variables != 0 && op[v] >= variables) return "variable index beyond the method's variables";
  return nullptr;
}

// One op's header: index, length inside [at, end), minimum length.
const char* CheckOp(const uint32_t* block, uint32_t at, uint32_t end) {
  const uint32_t word = block[at];
  const uint32_t op = OpIndex(word), length = OpLength(word);
  if (op >= kPcodeOpCount) return "op beyond the table";
  // A length of 0 would leave every walk that steps by op length standing on the same word.
  if (length == 0) return "op of length 0";
  // Comparing with the remaining words avoids the overflow that at + length could have. Callers
  // guarantee at < end, so the difference cannot wrap.
  if (length > end - at) return "op runs past its end";
  if (length < MinimumLength(op)) return "too few operands";
  return nullptr;
}

}  // namespace

bool IsSectionDraw(uint32_t op) {
  return op == PC_DRAW || op == PC_DRAWINDEXED || op == PC_DRAWCOUNTED || op == PC_DRAWINDEXEDCOUNTED ||
         IsPassBlock(op);
}

// Relies on the four pass ops keeping consecutive numbers, 64 to 67.
bool IsPassBlock(uint32_t op) { return op >= PC_PASSES && op <= PC_PASSESINDEXEDCOUNTED; }

uint32_t MinimumLength(uint32_t op) {
  switch (op) {
    case 2: case 30: case 31: case 46:
    case 8: case 9: case 32: case 72: case 73:
    case 19: case 20: case 21: case 37: case 38: case 39:
    case PC_LIGHTING:
      return 3;
    case PC_STATICSTREAM:
      return 10;
    case PC_DYNAMICSTREAM:
    case PC_STATICINDICES:
      return 6;
    case 12: case 35: case 70: case 71: case PC_SECTION: case PC_TEXTUREFACTOR:
    case PC_PASSES: case PC_PASSESINDEXED: case PC_PASSESCOUNTED: case PC_PASSESINDEXEDCOUNTED:
      return 2;
    case PC_SKINWEIGHTS:
      return 4;
    case PC_SOFTSKIN:
      return 12;
    case PC_DYNAMICSTREAMVAR:
      return 11;
    default:
      // Ops 51 to 62 need their variable operand; any other number not listed above passes with
      // the op word alone.
      return (op >= PC_WORLD && op <= PC_WORLDSCREEN) ? 2 : 1;
  }
}

const char* OpName(uint32_t op) {
  for (const NamedOp& n : kNames) {
    if (n.op == op) return n.name;
  }
  return nullptr;
}

// The name needs no terminator: lengths are compared first, so memcmp reads exactly `length` bytes
// of both strings.
int32_t OpByName(const char* name, size_t length) {
  for (const NamedOp& n : kNames) {
    if (std::strlen(n.name) == length && std::memcmp(n.name, name, length) == 0) return static_cast<int32_t>(n.op);
  }
  return -1;
}

// Counts section-ending draws until n have gone by; section 0 is the block itself. The number of
// sections is not checked here, so n has to come from a caller that knows it. With n equal to the
// section count the result is the block's closing 0 word.
uint32_t* FindSection(int32_t n, uint32_t* block) {
  if (!block || n < 0) return nullptr;
  uint32_t* p = block;
  int32_t count = 0;
  while (count != n) {
    if (IsSectionDraw(OpIndex(*p))) {
      p += OpLength(*p);
      ++count;
    }
    // After a draw this also steps over the section's 0 word in the same turn. With a 2-word
    // header, a 3-word draw and the 0, n = 1 takes p from 0 to 2, then to 5 and on to 6, the next
    // header.
    p += *p == 0 ? 1 : OpLength(*p);
  }
  return p;
}

bool HasStaticStream(const uint32_t* section) {
  if (!section) return false;
  // A pass block's length covers its nested ops, so they are stepped over and not looked at.
  for (const uint32_t* p = section; *p != 0; p += OpLength(*p)) {
    if (OpIndex(*p) == PC_STATICSTREAM) return true;
  }
  return false;
}

void SelectProcessorVariant(uint32_t* op) {
  const uint32_t index = OpIndex(*op);
  if (index != 19 && index != 22 && index != 37 && index != 40) return;
  const ProcessorForm form = SelectedProcessorForm();
  // The form's value is added to the plain op's number and the length is kept: with a value of 1,
  // op 19 of 3 words becomes op 20 of 3 words. Op 20 is not among the numbers accepted above, so a
  // second call leaves it alone.
  if (form != ProcessorForm::kX87) *op = OpWord(index + static_cast<uint32_t>(form), OpLength(*op));
}

uint32_t CapacityOf(const uint32_t* block) {
  if (!block) return 0;
  const uint32_t size = block[-1];
  // The size word counts itself, hence the - 1: a size of 40 bytes is 10 words, 9 of them the
  // block's. Below 8 there is no room for even one block word.
  return size >= 8 ? size / 4 - 1 : 0;
}

const char* Verify(const uint32_t* block, uint32_t capacity, uint32_t variables, Layout* layout,
                   uint32_t* where) {
  uint32_t at = 0;
  uint32_t sections = 0;
  const char* error = nullptr;
  // Captures `at` by reference, so the reported word is wherever the walk stands at the moment of
  // failure. `where` is written only then, and must not be null.
  auto fail = [&](const char* text) {
    *where = at;
    return text;
  };
  if (!block || capacity == 0) return fail("no block");
  for (;;) {
    if (at >= capacity) return fail("block runs past its end");
    // A 0 where a section would start is the block's end, so an empty section cannot be expressed.
    if (block[at] == 0) {
      if (sections == 0) return fail("block without sections");
      ++at;
      break;
    }
    const uint32_t sectionStart = at;
    bool first = true, drawn = false;
    for (;;) {
      if (at >= capacity) return fail("section runs past the block's end");
      const uint32_t word = block[at];
      if (word == 0) {
        if (!drawn) return fail("section does not end in a draw");
        ++at;
        break;
      }
      if ((error = CheckOp(block, at, capacity))) return fail(error);
      const uint32_t op = OpIndex(word), length = OpLength(word);
      // One comparison covers both mistakes: the first op must be the header and no later op may
      // be.
      if (first != (op == PC_SECTION)) return fail(first ? "section without its header" : "header inside a section");
      if (drawn) return fail("ops after the section's draw");
      if (op == PC_ENDPASS) return fail("end of pass outside a pass block");
      if ((error = CheckOperands(block + at, variables))) return fail(error);
      if (IsPassBlock(op)) {
        const uint32_t end = at + length;
        const uint32_t start = at;
        bool closed = false;
        // Walks the nested ops with `at` itself, so an error names the nested word. CheckOp gets
        // the pass block's end as its bound, which stops a nested op from reaching into the words
        // after the block.
        for (at = start + 1; at < end; at += OpLength(block[at])) {
          if (block[at] == 0) return fail("0 word inside a pass block");
          if ((error = CheckOp(block, at, end))) return fail(error);
          const uint32_t nested = OpIndex(block[at]);
          if (nested == PC_SECTION || IsSectionDraw(nested)) return fail("draw or header nested in a pass block");
          if ((error = CheckOperands(block + at, variables))) return fail(error);
          // Overwritten by each nested op, so it ends true only when the last one is PC_ENDPASS;
          // earlier ones merely separate passes.
          closed = nested == PC_ENDPASS;
        }
        // Back to the pass block's own op word: the step at the bottom adds its full length, and
        // an unclosed block is reported at its start.
        at = start;
        if (!closed) return fail("pass block not closed by its end of pass");
      }
      drawn = IsSectionDraw(op);
      first = false;
      at += length;
    }
    uint32_t misplaced = 0;
    // CheckOrder walks by op length up to the 0 word without a bound, so it may run only now that
    // the loop above has checked this section. Its offset counts from the section's start.
    if ((error = Skin::CheckOrder(block + sectionStart, &misplaced))) {
      at = sectionStart + misplaced;
      return fail(error);
    }
    ++sections;
  }
  if (layout) *layout = Layout{at, sections};
  return nullptr;
}

}  // namespace Pcode
}  // namespace VORN
