// The Pcode assembler: render methods from text (docs/formats/pcode.md) to
// their words, to a C++ source that registers a static method, or to the
// binary image the object exporter reads; and images back to text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pcodeasm {

// A word of the Pcode that holds the address of a named datum.
struct Relocation {
  uint32_t word;  // index into the Pcode words
  std::string symbol;
};

struct Method {
  std::string name;
  std::vector<std::string> variables;
  uint32_t noStaticStreams = 1;
  int32_t techniqueVariable = -1;
  std::vector<uint32_t> pcode;   // the block, closing 0 pair included
  std::vector<uint32_t> effect;  // the effect description (may be empty)
  std::vector<Relocation> relocations;
};

// Assembles one method. False with "line N: what" in `error`.
bool Assemble(const std::string& text, Method* out, std::string* error);

// The binary image ("PCOD", docs/formats/pcode.md) and its reader, which
// checks every size and offset against the bytes it has.
std::vector<uint8_t> WriteImage(const Method& method);
bool ReadImage(const uint8_t* bytes, size_t size, Method* out, std::string* error);
// Assembles `text` and writes its image to the file `path`. False with the
// assembler's "line N: what", or "cannot write PATH", in `error`.
bool AssembleImageFile(const std::string& text, const std::string& path, std::string* error);

// The text that assembles to the same words (ops by name, operands as
// numbers, data references by name, the effect as its words).
std::string Dump(const Method& method);

// A C++ source defining the blocks and a static VORN::RenderMethod named
// `g_<method name>`; data references are refused (they need the image's
// relocation).
bool WriteCpp(const Method& method, std::string* out, std::string* error);

}  // namespace pcodeasm
