// The object exporter: an object description (text, docs/formats/
// vorn-object.md) to an ELF32 little-endian relocatable object that the
// graphics library's dynamic loader links in place; the cut of such an
// object into its linked part (".ord") and the tail needed only while it is
// linked (".orp"); and a listing of an object's sections, symbols and
// relocations.
//
// The object has one data section (.data, section 1) holding every item;
// the section header table, .symtab, .strtab, .shstrtab and .rel.data follow
// it, so the file can be cut at the section header table's offset.
// Addresses inside the object are type-2 relocations against the section
// symbol (the offset in place); addresses of other objects' or the
// program's data are type-2 relocations against undefined symbols.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornobj {

// Builds the object from a description; files it names are read relative to
// `folder`. False with "line N: what" in `error`.
bool Build(const std::string& description, const std::string& folder, std::vector<uint8_t>* object,
           std::string* error);

// Cuts an object at its section header table: `ord` the bytes before it,
// `orp` a 32-bit byte count and the rest. False when the object's tail
// sections do not all follow the cut.
bool Split(const std::vector<uint8_t>& object, std::vector<uint8_t>* ord, std::vector<uint8_t>* orp,
           std::string* error);

// Lists sections, symbols and relocations; every offset is checked.
bool Dump(const std::vector<uint8_t>& object, std::string* out, std::string* error);

}  // namespace vornobj
