/*
 * Builds the object in two phases. Item code first appends words, bytes and strings to a Writer's
 * data section, noting symbols and relocations by their offset in that section; Finish then turns
 * the notes into ELF tables and lays header, data, section headers and tables out in one buffer.
 * Only Finish deals in file positions, so item code can patch earlier words by data offset at any
 * time before it. WriteMethod is such an item: it reserves its record as zeros, appends what the
 * record points to, and fills it in once the offsets are known.
 */
#include "tools/vornobj/writer.h"

#include "tools/pcodeasm/pcodeasm.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace vornobj {

namespace {
constexpr uint32_t kDataOffset = 64;  // .data, 16-byte aligned in the file
constexpr uint32_t kSectionSymbol = 1;

}  // namespace

void Put32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Set32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Set16(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  (*b)[at] = static_cast<uint8_t>(v);
  (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}
// The top byte is widened to unsigned before the shift, because a byte of 0x80 or more moved up 24
// bits would overflow a signed int. The caller must have checked that four bytes are readable.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint32_t Get16(const uint8_t* p) { return p[0] | p[1] << 8; }

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The name a symbol string stands for once the loader has read it:
// "__Type:::name" gives "name".
std::string BareName(const std::string& symbol) {
  // A name without the leading underscores, or with them but no ":::", is its own bare name.
  if (symbol.rfind("__", 0) != 0) return symbol;
  const size_t mark = symbol.find(":::", 2);
  return mark == std::string::npos ? symbol : symbol.substr(mark + 3);
}

std::vector<uint8_t> Writer::Finish() {
  // Symbols: the null symbol, the section symbol, the items, the imports.
  std::vector<Symbol> all{{"", 0, 0, false}, {"", 0, 0, true}};
  for (const Symbol& s : symbols_) all.push_back(s);
  std::map<std::string, uint32_t> imports;
  std::vector<std::pair<uint32_t, uint32_t>> entries;  // offset, info
  for (const Rel& r : rels_) {
    uint32_t index = kSectionSymbol;
    if (!r.local) {
      auto d = defined_.find(r.name);
      if (d != defined_.end()) {
        // defined_ holds positions in symbols_, and the null and section symbols come before those
        // here, so the first item's symbol has index 2.
        index = d->second + 2;
      } else {
        // The table size before the push is the index the new symbol gets. A name already imported
        // keeps its entry, so repeated references share one undefined symbol.
        auto [it, added] = imports.emplace(r.name, static_cast<uint32_t>(all.size()));
        if (added) all.push_back({r.name, 0, 0, false});
        index = it->second;
      }
    }
    // ELF32 packs the symbol index above an 8-bit type: symbol 3 with type 2 gives 0x302.
    entries.push_back({r.offset, index << 8 | 2});
  }

  // Offset 0 must hold an empty string, since a symbol without a name stores 0.
  std::string strtab(1, '\0');
  std::vector<uint8_t> symtab;
  for (size_t i = 0; i < all.size(); ++i) {
    uint32_t name = 0;
    if (!all[i].name.empty()) {
      name = static_cast<uint32_t>(strtab.size());
      strtab += all[i].name;
      strtab += '\0';
    }
    Put32(&symtab, name);
    Put32(&symtab, all[i].value);
    Put32(&symtab, all[i].size);
    const bool section = i == kSectionSymbol;
    // Binding is the high half and type the low half: 0x03 is a local section, 0x11 a global
    // object, 0x10 a global without a type.
    symtab.push_back(i == 0 ? 0 : section ? 0x03 : all[i].defined ? 0x11 : 0x10);
    symtab.push_back(0);
    const uint32_t shndx = all[i].defined ? 1 : 0;
    symtab.push_back(static_cast<uint8_t>(shndx));
    symtab.push_back(0);
  }
  std::vector<uint8_t> rel;
  for (const auto& [offset, info] : entries) {
    Put32(&rel, offset);
    Put32(&rel, info);
  }
  const char shstrtab[] = "\0.data\0.symtab\0.strtab\0.shstrtab\0.rel.data";
  // Where each name starts in shstrtab: ".data" at 1 takes six bytes with its null, so ".symtab"
  // starts at 7. The two lines must change together.
  const uint32_t names[6] = {0, 1, 7, 15, 23, 33};

  std::vector<uint8_t> file(kDataOffset + data_.size(), 0);
  const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
  std::memcpy(file.data(), ident, sizeof ident);
  if (!data_.empty()) std::memcpy(file.data() + kDataOffset, data_.data(), data_.size());
  while (file.size() % 4) file.push_back(0);
  const uint32_t shoff = static_cast<uint32_t>(file.size());
  // The six 40-byte headers are reserved as zeros now and filled last, when the offsets of the
  // tables behind them are known.
  file.resize(file.size() + 6 * 40, 0);
  auto place = [&file](const void* p, size_t n) {
    while (file.size() % 4) file.push_back(0);
    const uint32_t at = static_cast<uint32_t>(file.size());
    const auto* b = static_cast<const uint8_t*>(p);
    file.insert(file.end(), b, b + n);
    return at;
  };
  const uint32_t symAt = place(symtab.data(), symtab.size());
  const uint32_t strAt = place(strtab.data(), strtab.size());
  const uint32_t shstrAt = place(shstrtab, sizeof shstrtab);
  const uint32_t relAt = place(rel.data(), rel.size());

  Set16(&file, 16, 1);   // ET_REL
  Set16(&file, 18, 8);   // the exporter's machine
  Set32(&file, 20, 1);
  Set32(&file, 32, shoff);
  Set16(&file, 40, 52);
  Set16(&file, 46, 40);
  Set16(&file, 48, 6);
  Set16(&file, 50, 4);
  struct Header {
    uint32_t type, flags, offset, size, link, info, align, entsize;
  };
  // The order fixes the section numbers used elsewhere. The symbol table links to its strings in
  // section 3 and gives 2 as its first global symbol; the relocations link to the symbols in
  // section 2 and apply to section 1.
  const Header headers[6] = {
      {0, 0, 0, 0, 0, 0, 0, 0},
      {1, 3, kDataOffset, static_cast<uint32_t>(data_.size()), 0, 0, 16, 0},
      {2, 0, symAt, static_cast<uint32_t>(symtab.size()), 3, 2, 4, 16},
      {3, 0, strAt, static_cast<uint32_t>(strtab.size()), 0, 0, 1, 0},
      {3, 0, shstrAt, static_cast<uint32_t>(sizeof shstrtab), 0, 0, 1, 0},
      {9, 0, relAt, static_cast<uint32_t>(rel.size()), 2, 1, 4, 8},
  };
  for (uint32_t i = 0; i < 6; ++i) {
    const size_t h = shoff + i * 40;
    const Header& s = headers[i];
    const uint32_t fields[10] = {names[i], s.type, s.flags, 0, s.offset, s.size, s.link, s.info, s.align, s.entsize};
    for (uint32_t f = 0; f < 10; ++f) Set32(&file, h + f * 4, fields[f]);
  }
  return file;
}


bool WriteMethod(Writer* w, const std::vector<uint8_t>& image, std::string* error) {
  pcodeasm::Method m;
  if (!pcodeasm::ReadImage(image.data(), image.size(), &m, error)) return false;
  const uint32_t record = w->Align(16);
  // Thirteen zero words are the 52 bytes given to Define below; words not patched later stay zero.
  for (int i = 0; i < 13; ++i) w->Word(0);
  const uint32_t block = w->Here();
  // The size word counts itself, in bytes: three Pcode words give 16.
  w->Word(static_cast<uint32_t>(m.pcode.size() + 1) * 4);
  for (uint32_t word : m.pcode) w->Word(word);
  // Relocation positions count from the first Pcode word, so the 4 steps over the size word.
  for (const pcodeasm::Relocation& r : m.relocations) w->RelocateAt(block + 4 + r.word * 4, r.symbol);
  uint32_t effect = 0;
  if (!m.effect.empty()) {
    effect = w->Here();
    w->Word(static_cast<uint32_t>(m.effect.size() + 1) * 4);
    for (uint32_t word : m.effect) w->Word(word);
  }
  // The variable-name table ends with a null word, as the library counts it.
  const uint32_t table = w->Here();
  for (size_t i = 0; i <= m.variables.size(); ++i) w->Word(0);
  std::vector<uint32_t> strings;
  for (const std::string& v : m.variables) strings.push_back(w->String(v));
  const uint32_t name = w->String(m.name);
  w->Align(4);
  // The method record (VORN::RenderMethod's thirteen words) and its tables.
  auto local = [w](uint32_t at, uint32_t target) {
    w->Patch(at, target);
    w->RelocateLocal(at);
  };
  local(record + 0, block + 4);
  // Without an effect this word stays zero and gets no relocation, so linking leaves it null.
  if (!m.effect.empty()) local(record + 8, effect + 4);
  local(record + 20, table);
  w->Patch(record + 24, m.noStaticStreams);
  // Unlike the pointer at offset 0, this one addresses the size word in front of the Pcode.
  if (m.noStaticStreams == 0) local(record + 36, block);
  w->Patch(record + 40, static_cast<uint32_t>(m.techniqueVariable));
  local(record + 44, name);
  for (size_t i = 0; i < strings.size(); ++i) local(table + static_cast<uint32_t>(i) * 4, strings[i]);
  return w->Define("__RenderMethod:::" + m.name, record, 52, error);
}

}  // namespace vornobj
