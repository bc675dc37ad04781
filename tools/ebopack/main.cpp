// ebopack: packs an object text into a data block through the library's
// block writer, prints a block back as text, and checks a block by
// registering it in a fresh data-object manager.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/allocator.h"
#include "platform/byteorder.h"
#include "platform/memory.h"
#include "tools/kvbig/toolmain.h"
#include "vorn/data/dataobjects.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/ebowriter.h"
#include "vorn/data/stringtable.h"
#include "vorn/data/stringtable_writer.h"
#include "vorn/data/typedb.h"

namespace {

// Turns an object text into a data block, turns a block back into such a text, and tries a block
// in the data-object manager. For packing, a Packer lays the elements out in one byte arena and
// notes labels, pointers and imports as offsets; Pack then moves the arena to the heap, fills in
// addresses and hands everything to the block writer. Dump fixes the block up, numbers its
// elements in a first pass and prints them in a second. main starts the memory and the data
// objects first, then parses the declarations, which each mode needs.
const char kHelp[] =
    "usage: ebopack [--types DECLS] [--swap] [--pack]\n"
    "               [--no-inline-strings --string-table KEY TABLE] TEXT OUT\n"
    "       ebopack [--types DECLS] [--with-table TABLE] --dump BLOCK\n"
    "       ebopack [--types DECLS] [--with-table TABLE] --check BLOCK\n"
    "\n"
    "Packs the objects of TEXT into the data block OUT. DECLS holds the\n"
    "data-description declarations of the types used (the built-in types are\n"
    "always known). TEXT, one item a line (a line starting with '#' is a comment):\n"
    "  object V1 V2                 a new object with the creator's two values\n"
    "  TYPE [:LABEL] VALUE...       an element of the last object, its values\n"
    "                               in member order (a counted member's values\n"
    "                               follow its count)\n"
    "  export NAME ASSET LABEL      LABEL exported as NAME\n"
    "Values: integers (decimal or 0x), floats; a pointer is null, @LABEL,\n"
    "@LABEL+N or import(NAME,ASSET) (the field receives that symbol); a\n"
    "String is - or \"text\"; an ASSET (and an AssetName value) is -, an odd\n"
    "id #0x... or \"text\". An empty TEXT gives a valid empty block.\n"
    "--swap stores the data byte-swapped, --pack writes plain groups as one\n"
    "i8 group, --no-inline-strings leaves the strings out: they go to the\n"
    "string table TABLE, whose key KEY the block names.\n"
    "--dump prints a block as such a text (labels e0, e1, ... in order);\n"
    "--with-table loads a string table first.\n"
    "--check registers a block in a fresh data-object manager and\n"
    "unregisters it, and exits 1 with the status when either fails.\n";

int Fail(const std::string& message) { return kvtool::Fail("ebopack", message); }

// Pointers in elements and blocks are 32-bit words, so going to a word and back holds only for
// memory below 4 GB.
uint32_t AddressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint8_t* FromAddress(uint32_t a) { return reinterpret_cast<uint8_t*>(uintptr_t{a}); }

// Splits a line at spaces, tabs and carriage returns. A token that starts with a quote runs to the
// next quote, blanks included, and keeps both quotes, which tell the value parsers that it is
// text; there is no escape for a quote inside.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    // Checked for the first token only, since further on '#' begins an asset id such as #0x11.
    if (line[i] == '#' && out.empty()) break;  // a comment line
    size_t j = i;
    if (line[i] == '"') {
      j = line.find('"', i + 1);
      // An unclosed quote takes the rest of the line; the text checks then refuse the token, as it
      // has no closing quote.
      j = j == std::string::npos ? line.size() : j + 1;
    } else {
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    }
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// Base 0 accepts decimal, 0x and, after a leading zero, octal: 010 is 8. A negative number is kept
// in two's complement, so -1 becomes 64 one bits and its low bytes are -1 at any width.
bool Number(const std::string& t, uint64_t* v) {
  if (t.empty()) return false;
  char* end = nullptr;
  // strtoll and strtoull set errno on overflow but do not clear it on success, so an old value
  // would spoil the test below.
  errno = 0;
  if (t[0] == '-')
    *v = static_cast<uint64_t>(std::strtoll(t.c_str(), &end, 0));
  else
    *v = std::strtoull(t.c_str(), &end, 0);
  return end && *end == 0 && errno == 0;
}

// Reads the three forms of an asset: - for none, an id after '#', or quoted text. False leaves the
// message to the caller.
bool Asset(const std::string& t, VORN::AssetName* a) {
  if (t == "-") {
    a->Reset();
    return true;
  }
  // The length test keeps out a lone quote, which is its own first and last character.
  if (t.size() >= 2 && t[0] == '"' && t.back() == '"') return a->SetString(t.substr(1, t.size() - 2).c_str()) == 1;
  uint64_t v = 0;
  // The low bit tells an id from a name's word, as AssetText relies on, so #0x13 is accepted and
  // #0x12 is refused.
  if (t[0] == '#' && Number(t.substr(1), &v) && (v & 1) && v <= 0xFFFFFFFFu) {
    a->SetId(static_cast<uint32_t>(v));
    return true;
  }
  return false;
}

// The reverse of Asset. fixed says what a name's word is: true for a String's own word, as in the
// elements of a fixed block, false for one to be looked up in the block's strings, as in import
// and export entries.
std::string AssetText(const VORN::EboFile& f, uint32_t word, bool fixed) {
  if (word == 0) return "-";
  char buffer[16];
  if (word & 1) {
    std::snprintf(buffer, sizeof buffer, "#0x%08x", word);
    return buffer;
  }
  const char* text = fixed ? VORN::String::FromWord(word).Text() : f.GetString(word);
  return std::string("\"") + (text ? text : "") + "\"";
}

// ---------------------------------------------------------------------------
// Packing

struct Pending {
  // An offset and not an address, because the arena can move while it grows.
  uint32_t field;  // offset in the element arena
  std::string label;
  uint32_t addend;
};
struct PendingImport {
  // Offset in the element arena, as in Pending.
  uint32_t field;
  std::string name, asset;
};

// Collects the text line by line. Pointers, imports and exports are noted here and settled by Pack
// after the last line, so a pointer may name a label that comes further down. When Line returns
// false, error holds the reason.
struct Packer {
  VORN::TypeDatabase* db = nullptr;
  std::vector<uint8_t> arena;  // every element, in order
  struct Element {
    std::string type;
    // Index into objects.
    int object;
    // Offset of the element's first byte in the arena.
    uint32_t at;
  };
  std::vector<Element> elements;
  // Arena offsets by label; a label given twice keeps the later element.
  std::map<std::string, uint32_t> labels;
  std::vector<Pending> pointers;
  std::vector<PendingImport> imports;
  struct Export {
    std::string name, asset, label;
  };
  std::vector<Export> exports;
  std::vector<std::pair<uint32_t, uint32_t>> objects;
  // The arena holds bare words, which own no text; these Strings hold the texts until Pack is done
  // with the writer.
  std::vector<VORN::String> keep;
  std::string error;

  // Appends the values of one instance of the type; false with the error set.
  bool Values(const VORN::TypeRecord* t, const std::vector<std::string>& v, size_t* next, const char* field) {
    // Kept as an offset, since the calls below resize the arena and a pointer could be left
    // dangling.
    const uint32_t at = static_cast<uint32_t>(arena.size());
    if (t->kind == VORN::TypeKind::kRecord) {
      for (const VORN::TypeMember& m : t->members) {
        uint32_t count = static_cast<uint32_t>(m.count);
        // The count is read back from the bytes already appended, so it has to come before the
        // member it counts. With Good { i32 n; f32 v[n]; } the line "Good 2 1.5 2.5" stores 2 and
        // then takes two floats.
        if (!m.countPath.IsNull()) count = t->GetMemberCount(m, arena.data() + at);
        for (uint32_t i = 0; i < count; ++i)
          if (!Values(m.type, v, next, m.name.Text())) return false;
      }
      return true;
    }
    // Each type that is not a record takes exactly one token.
    if (*next >= v.size()) {
      error = std::string("missing value for ") + field;
      return false;
    }
    const std::string& token = v[(*next)++];
    // The new bytes are zero, so null and - need no further write, and a pointer or import field
    // stays zero until Pack deals with it.
    arena.resize(at + t->size, 0);
    // Taken after the resize, which may move the arena; nothing further down in this call grows
    // it.
    uint8_t* p = arena.data() + at;
    uint64_t n = 0;
    switch (t->kind) {
      case VORN::TypeKind::kPtr:
        if (token == "null") return true;
        if (token.rfind("import(", 0) == 0 && token.back() == ')') {
          // Cuts the 7 characters of "import(" and the closing bracket: import(Run,-) has 13
          // characters, and the 5 from position 7 are "Run,-". The split is at the first comma, so
          // the asset may contain commas and the name may not.
          const std::string inside = token.substr(7, token.size() - 8);
          const size_t comma = inside.find(',');
          // Leaving the switch, here and in the cases below, leads to the shared "bad value"
          // message.
          if (comma == std::string::npos) break;
          imports.push_back({at, inside.substr(0, comma), inside.substr(comma + 1)});
          return true;
        }
        if (token[0] == '@') {
          const size_t plus = token.find('+');
          uint64_t addend = 0;
          if (plus != std::string::npos && !Number(token.substr(plus + 1), &addend)) break;
          // For @e3+8 the plus is at position 3, so the label is the 2 characters after the @,
          // "e3", and the addend is 8. Without a plus the label is the whole rest.
          pointers.push_back({at, token.substr(1, plus == std::string::npos ? std::string::npos : plus - 1),
                              static_cast<uint32_t>(addend)});
          return true;
        }
        break;
      case VORN::TypeKind::kString:
        if (token == "-") return true;
        if (token.size() >= 2 && token[0] == '"' && token.back() == '"') {
          keep.emplace_back(token.substr(1, token.size() - 2).c_str());
          const uint32_t w = keep.back().Word();
          std::memcpy(p, &w, 4);
          return true;
        }
        break;
      case VORN::TypeKind::kAssetName: {
        VORN::AssetName a;
        if (!Asset(token, &a)) break;
        // The AssetName goes away at the end of this case, so a name gets a String in keep to hold
        // its text; an id has none.
        if (a.IsName()) keep.push_back(VORN::String::FromWord(a.Word()));
        const uint32_t w = a.Word();
        std::memcpy(p, &w, 4);
        return true;
      }
      case VORN::TypeKind::kF32: {
        char* end = nullptr;
        const float f = std::strtof(token.c_str(), &end);
        // Anything left after the number, as in 1.5x, refuses the token.
        if (!end || *end) break;
        std::memcpy(p, &f, 4);
        return true;
      }
      case VORN::TypeKind::kF64: {
        char* end = nullptr;
        const double d = std::strtod(token.c_str(), &end);
        if (!end || *end) break;
        std::memcpy(p, &d, 8);
        return true;
      }
      default:
        if (!Number(token, &n)) break;
        // On a little-endian host these are the low bytes of n: -2 for an i16 stores FE FF. For
        // the 16-byte i128 the first 8 bytes are written and the others keep their zeros.
        std::memcpy(p, &n, std::min<size_t>(t->size, 8));
        return true;
    }
    error = std::string("bad value '") + token + "' for " + field;
    return false;
  }

  // Needs at least one token. The first one decides: object, export, or else the name of a type.
  // An element belongs to the latest object, so an object line has to come before it; an export's
  // label is looked up later, in Pack.
  bool Line(const std::vector<std::string>& v) {
    if (v[0] == "object") {
      uint64_t a = 0, b = 0;
      if (v.size() != 3 || !Number(v[1], &a) || !Number(v[2], &b)) {
        error = "object takes two values";
        return false;
      }
      objects.push_back({static_cast<uint32_t>(a), static_cast<uint32_t>(b)});
      return true;
    }
    if (v[0] == "export") {
      if (v.size() != 4) {
        error = "export takes NAME ASSET LABEL";
        return false;
      }
      exports.push_back({v[1], v[2], v[3]});
      return true;
    }
    const VORN::TypeRecord* t = db->FindType(v[0].c_str());
    if (!t) {
      error = "unknown type " + v[0];
      return false;
    }
    if (objects.empty()) {
      error = "an element before any object";
      return false;
    }
    size_t next = 1;
    // Elements start at the type's alignment in the arena.
    while (arena.size() % (t->alignment ? t->alignment : 1)) arena.push_back(0);
    const uint32_t at = static_cast<uint32_t>(arena.size());
    // The label is optional, and next moves past it so that Values starts at the first value. The
    // colon is dropped because Values keeps the label of "@head" as "head" too.
    if (next < v.size() && v[next][0] == ':') labels[v[next++].substr(1)] = at;
    elements.push_back({v[0], static_cast<int>(objects.size()) - 1, at});
    if (!Values(t, v, &next, t->name.Text())) return false;
    if (arena.size() == at) arena.push_back(0);  // an empty element still has an address of its own
    if (next != v.size()) {
      error = "too many values for " + v[0];
      return false;
    }
    return true;
  }
};

// The steps depend on their order. Labels are complete only after the last line, pointers can be
// written only once the elements have their final addresses, and imports and exports are given to
// the writer by addresses inside elements it already has.
int Pack(VORN::TypeDatabase* db, const std::string& textPath, const std::string& out, bool swap, bool pack,
         bool noInline, uint32_t key, const std::string& tablePath) {
  std::string text;
  if (!kvtool::ReadText(textPath, &text)) return Fail("cannot read " + textPath);
  Packer p;
  p.db = db;
  size_t lineNumber = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // The last line may lack its newline; start then moves past the end and the loop stops.
    if (end == std::string::npos) end = text.size();
    ++lineNumber;
    const std::vector<std::string> v = Tokens(text.substr(start, end - start));
    start = end + 1;
    // Blank and comment lines give no tokens and are skipped, but they were counted above, so the
    // reported line matches the file.
    if (!v.empty() && !p.Line(v)) return Fail(textPath + ":" + std::to_string(lineNumber) + ": " + p.error);
  }
  // The elements in the game heap, pointers resolved.
  const uint32_t arenaSize = static_cast<uint32_t>(p.arena.size()) + 16;
  // The 16 extra bytes keep the size above zero for an empty text. Elements were aligned by their
  // offsets, and a start aligned to 16 carries that over to their addresses.
  auto* arena = static_cast<uint8_t*>(MEM_allocaligned("ebopack elements", arenaSize, 16, 0, 0));
  if (!arena) return Fail("no memory");
  if (!p.arena.empty()) std::memcpy(arena, p.arena.data(), p.arena.size());
  for (const Pending& ptr : p.pointers) {
    const auto it = p.labels.find(ptr.label);
    if (it == p.labels.end()) return Fail("no element labelled " + ptr.label);
    // A label at offset 32 with an addend of 8 gives the address of byte 40 of the heap copy,
    // which does not move any more.
    const uint32_t value = AddressOf(arena + it->second + ptr.addend);
    std::memcpy(arena + ptr.field, &value, 4);
  }
  VORN::EboWriter w(db);
  w.SetPack(pack);
  w.SetNoInlineStrings(noInline);
  for (const auto& o : p.objects) w.AddObject(o.first, o.second);
  for (const Packer::Element& e : p.elements)
    if (const int s = w.AddElement(e.object, e.type.c_str(), arena + e.at); s != 1)
      return Fail("element of " + e.type + ": status " + std::to_string(s));
  for (const PendingImport& imp : p.imports) {
    VORN::AssetName a;
    if (!Asset(imp.asset, &a)) return Fail("bad asset " + imp.asset);
    if (const int s = w.AddImport(VORN::String(imp.name.c_str()), a, arena + imp.field); s != 1)
      return Fail("import " + imp.name + ": status " + std::to_string(s));
  }
  for (const Packer::Export& e : p.exports) {
    VORN::AssetName a;
    if (!Asset(e.asset, &a)) return Fail("bad asset " + e.asset);
    const auto it = p.labels.find(e.label);
    if (it == p.labels.end()) return Fail("no element labelled " + e.label);
    if (const int s = w.AddExport(VORN::String(e.name.c_str()), a, arena + it->second); s != 1)
      return Fail("export " + e.name + ": status " + std::to_string(s));
  }
  // A size of 0 is the writer's sign that the block cannot be made.
  const uint32_t size = w.ComputeSize();
  if (size == 0) return Fail("the block would be too large");
  auto* block = static_cast<uint8_t*>(MEM_allocaligned("ebopack block", size, 128, 0, 0));
  if (!block) return Fail("no memory");
  const int status = w.Write(swap ? VORN::kEboWriteSwapped : 0, block, size);
  // Status 0 comes with a text from the writer; the other failures are reported by number alone.
  if (status != 1) return Fail("write: status " + std::to_string(status) + (status == 0 ? ": " + w.Failure() : ""));
  if (noInline) {
    // The same key goes into the finished block's header and into the table, which is how a block
    // names the table that holds its strings.
    BYTES_putle32(block + VORN::Ebo::kStringsAt, key);
    std::vector<std::string> texts;
    for (const VORN::EboWriterString& s : w.Strings()) texts.emplace_back(s.text.Text());
    std::vector<uint8_t> table;
    std::string error;
    if (!VORN::WriteStringTable(texts, key, &table, &error)) return Fail("string table: " + error);
    // Written before OUT, so a table that cannot be written leaves OUT untouched.
    std::ofstream tableFile(tablePath, std::ios::binary);
    tableFile.write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
    if (!tableFile) return Fail("cannot write " + tablePath);
  }
  std::ofstream file(out, std::ios::binary);
  file.write(reinterpret_cast<const char*>(block), size);
  if (!file) return Fail("cannot write " + out);
  return 0;
}

// ---------------------------------------------------------------------------
// Reading blocks

bool LoadBlock(const std::string& path, uint8_t** block, uint32_t* size) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The iterators read the stream's buffer directly and set no flags on the stream, so this
  // catches a file that did not open. An empty file passes with size 0.
  if (!file.eof() && !file) return false;
  // Keeps the size, and the extra byte allocated below, well within 32 bits.
  if (bytes.size() > 0x7FFFFFFF) return false;
  *size = static_cast<uint32_t>(bytes.size());
  *block = static_cast<uint8_t*>(MEM_allocaligned("ebopack block", bytes.size() + 1, 128, 0, 0));
  if (!*block) return false;
  // An empty file still has a block, of one byte, with nothing to copy into it.
  if (!bytes.empty()) std::memcpy(*block, bytes.data(), bytes.size());
  return true;
}

// Writes one element at a time into line. spans and importOf have to be complete before Values
// runs, because a pointer may lead to an element that is printed later.
struct Dumper {
  const VORN::EboFile& f;
  std::vector<std::pair<uint32_t, uint32_t>> spans;  // element address and size, in order
  std::map<uint32_t, std::string> importOf;           // field address -> import(...)
  std::string line;

  // Names the element that v points into: with e2 at 0x1000 and 16 bytes long, 0x1008 gives @e2+8,
  // while 0x1010 is already outside. An address in no element is printed in hex after "@?".
  std::string PointerText(uint32_t v) {
    if (v == 0) return "null";
    // v is compared first, as the unsigned difference would wrap for a smaller v. An empty element
    // counts as one byte, so that its own address still finds it.
    for (size_t i = 0; i < spans.size(); ++i)
      if (v >= spans[i].first && v - spans[i].first < std::max<uint32_t>(spans[i].second, 1)) {
        const uint32_t addend = v - spans[i].first;
        return "@e" + std::to_string(i) + (addend ? "+" + std::to_string(addend) : "");
      }
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "@?0x%08x", v);
    return buffer;
  }

  // Appends the values in the order in which Packer::Values reads them. It must be given the
  // address inside the fixed block and not a copy, since imports are found by the address of their
  // field.
  void Values(const VORN::TypeRecord* t, const uint8_t* at) {
    if (t->kind == VORN::TypeKind::kRecord) {
      uint32_t offset = 0;
      for (const VORN::TypeMember& m : t->members) {
        const uint32_t count = m.countPath.IsNull() ? static_cast<uint32_t>(m.count) : t->GetMemberCount(m, at);
        for (uint32_t i = 0; i < count; ++i) {
          Values(m.type, at + offset);
          // The size is asked of the data itself, because a record with a counted member varies: {
          // i32 n; f32 v[n]; } with n = 3 takes 4 + 12 = 16 bytes.
          offset += m.type->SizeOf(at + offset, 1);
        }
      }
      return;
    }
    char buffer[64];
    uint32_t w = 0;
    // Types shorter than 4 bytes are read for their own size, so the copy does not run into what
    // follows; the rest of w stays zero.
    std::memcpy(&w, at, std::min<uint32_t>(4, t->size));
    switch (t->kind) {
      case VORN::TypeKind::kPtr: {
        // Looked up by where the field is, not by what it holds, and before the word is taken as a
        // pointer.
        const auto it = importOf.find(AddressOf(at));
        line += " " + (it != importOf.end() ? it->second : PointerText(w));
        return;
      }
      case VORN::TypeKind::kString:
        line += w ? std::string(" \"") + VORN::String::FromWord(w).Text() + "\"" : " -";
        return;
      case VORN::TypeKind::kAssetName:
        line += " " + AssetText(f, w, true);
        return;
      case VORN::TypeKind::kF32: {
        float v;
        std::memcpy(&v, at, 4);
        // Nine digits here and 17 for an f64 are enough for strtof and strtod to give back the
        // same value when the text is packed again.
        std::snprintf(buffer, sizeof buffer, " %.9g", v);
        break;
      }
      case VORN::TypeKind::kF64: {
        double v;
        std::memcpy(&v, at, 8);
        std::snprintf(buffer, sizeof buffer, " %.17g", v);
        break;
      }
      case VORN::TypeKind::kI8:
      case VORN::TypeKind::kPad:
        // Printed as signed: the byte 0xFF gives -1, which Number turns back into the same byte.
        std::snprintf(buffer, sizeof buffer, " %d", static_cast<int8_t>(at[0]));
        break;
      case VORN::TypeKind::kI16: {
        int16_t v;
        std::memcpy(&v, at, 2);
        std::snprintf(buffer, sizeof buffer, " %d", v);
        break;
      }
      case VORN::TypeKind::kI32:
        std::snprintf(buffer, sizeof buffer, " %d", static_cast<int32_t>(w));
        break;
      // i64 and i128 end here; the first 8 bytes are printed, the same part that Packer::Values
      // fills.
      default: {
        int64_t v;
        std::memcpy(&v, at, 8);
        std::snprintf(buffer, sizeof buffer, " %lld", static_cast<long long>(v));
        break;
      }
    }
    line += buffer;
  }
};

// Each element of a fixed block: visit(type, address).
template <typename Visit>
void ForEachElement(const VORN::EboFile& f, VORN::TypeDatabase* db, Visit&& visit, bool objectLines) {
  // An object has its group count at byte 2, the offset of its first group at 4, the creator's two
  // values at 8 and 12, and at 16 the distance to the next object. Offsets count from the start of
  // the object or group that holds them.
  const uint8_t* object = f.Bytes() + f.objects;
  for (uint32_t o = 0; o < f.objectCount; ++o) {
    if (objectLines) std::printf("object %u %u\n", BYTES_getle32(object + 8), BYTES_getle32(object + 12));
    const uint8_t* group = FromAddress(AddressOf(object) + BYTES_getle32(object + 4));
    // A group header takes 16 bytes: the type's index at 2, the number of elements at 4, the
    // stride at 8 and the offset of the first element at 12.
    for (uint32_t g = 0; g < BYTES_getle16(object + 2); ++g, group += 16) {
      const VORN::TypeRecord* t = db->FindType(f.GetTypeName(BYTES_getle16(group + 2)));
      const uint8_t* first = FromAddress(AddressOf(group) + BYTES_getle32(group + 12));
      const uint32_t stride = BYTES_getle32(group + 8);
      // A group whose type is not in the database is passed over, in both of Dump's passes alike.
      for (uint32_t i = 0, at = 0; t && i < BYTES_getle32(group + 4); ++i) {
        const uint32_t bytes = t->SizeOf(first + at, 1);
        visit(t, first + at, bytes);
        // A stride of 0 means that the elements differ in size, so each one's own size leads to
        // the next: sizes 12 and 20 put the elements at 0, 12 and 32.
        at += stride ? stride : bytes;
      }
    }
    object += BYTES_getle32(object + 16);
  }
}

// Fix has to come first, since the walk and the lookups below work on addresses inside the fixed
// block. Both passes visit the elements in the same order, so an element's number is its index in
// spans.
int Dump(VORN::TypeDatabase* db, uint8_t* block, uint32_t size) {
  if (const int s = db->Fix(block, size); s != 1) return Fail("the block does not fix up: status " + std::to_string(s));
  const auto& f = *reinterpret_cast<const VORN::EboFile*>(block);
  Dumper d{f, {}, {}, {}};
  ForEachElement(f, db, [&](const VORN::TypeRecord*, const uint8_t* at, uint32_t bytes) {
    d.spans.push_back({AddressOf(at), bytes});
  }, false);
  for (uint32_t i = 0; i < f.importCount; ++i) {
    const char* name = nullptr;
    uint32_t asset = 0, fields = 0;
    const uint32_t* list = nullptr;
    f.GetImport(i, &name, &asset, &fields, &list);
    // Import records are 24 bytes apart, so number 2 starts 48 bytes after the first. The listed
    // field offsets count from the record itself, and the sum is the address by which
    // Dumper::Values looks a field up.
    const uint32_t record = AddressOf(block + f.imports + 24 * i);
    for (uint32_t k = 0; k < fields; ++k)
      d.importOf[record + list[k]] = std::string("import(") + (name ? name : "") + "," + AssetText(f, asset, false) + ")";
  }
  size_t index = 0;
  ForEachElement(f, db, [&](const VORN::TypeRecord* t, const uint8_t* at, uint32_t) {
    // Counts in step with spans, so the element labelled :e3 is the one that PointerText calls
    // @e3.
    d.line = std::string(t->name.Text()) + " :e" + std::to_string(index++);
    d.Values(t, at);
    std::printf("%s\n", d.line.c_str());
  }, true);
  for (uint32_t i = 0; i < f.exportCount; ++i) {
    const char* name = nullptr;
    uint32_t asset = 0;
    void* object = nullptr;
    f.GetExport(i, &name, &asset, &object);
    // PointerText gives "@e4", but an export line takes the bare label, so the first character is
    // cut off.
    std::printf("export %s %s %s\n", name ? name : "", AssetText(f, asset, false).c_str(),
                d.PointerText(AddressOf(object)).substr(1).c_str());
  }
  db->Unfix(block);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (const int rc = kvtool::HelpOrUsage(args, kHelp, 1); rc >= 0) return rc;
  std::string types, mode, tablePath, withTable;
  bool swap = false, pack = false, noInline = false;
  uint64_t key = 0;
  bool haveKey = false;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--types" && i + 1 < args.size()) {
      types = args[++i];
    } else if (args[i] == "--swap") {
      swap = true;
    } else if (args[i] == "--pack") {
      pack = true;
    } else if (args[i] == "--no-inline-strings") {
      noInline = true;
    } else if (args[i] == "--string-table" && i + 2 < args.size()) {
      // The key is stored in a 32-bit word of the block, so a larger one is refused.
      if (!Number(args[++i], &key) || key > 0xFFFFFFFFu) return Fail("bad string-table key " + args[i]);
      tablePath = args[++i];
      haveKey = true;
    } else if (args[i] == "--with-table" && i + 1 < args.size()) {
      withTable = args[++i];
    } else if (args[i] == "--dump" || args[i] == "--check") {
      mode = args[i];
    } else if (args[i].rfind("--", 0) == 0) {
      return Fail("unknown option " + args[i] + " (see --help)");
    } else {
      rest.push_back(args[i]);
    }
  }
  // Each option needs the other: strings left out of the block have to go to a table, and a table
  // is written only when they are left out.
  if (noInline != haveKey) return Fail("--no-inline-strings goes with --string-table KEY TABLE");
  if (!NuvelMemory::Startup(256u << 20)) return Fail("no memory");
  if (const int s = VORN::InitDataObjects(); s != 1) return Fail("data objects: status " + std::to_string(s));
  VORN::TypeDatabase* db = VORN::GetTypeDatabase();
  if (!types.empty()) {
    std::string text;
    if (!kvtool::ReadText(types, &text)) return Fail("cannot read " + types);
    // Status 0 is put into words; the other failures show their number.
    if (const int s = db->Parse(text.data(), text.size()); s != 1)
      return Fail(types + ":" + std::to_string(db->Line()) + ": " +
                  (s == 0 ? std::string("a declaration it cannot read") : "status " + std::to_string(s)));
  }
  if (mode.empty()) {
    if (rest.size() != 2) return Fail("takes TEXT and OUT (see --help)");
    return Pack(db, rest[0], rest[1], swap, pack, noInline, static_cast<uint32_t>(key), tablePath);
  }
  // Reached for --dump and --check only, as packing has returned above. The table is loaded before
  // the block is touched, so the strings that the block leaves out can be found, and it stays
  // allocated until the program ends.
  if (!withTable.empty()) {
    uint8_t* table = nullptr;
    uint32_t tableSize = 0;
    if (!LoadBlock(withTable, &table, &tableSize)) return Fail("cannot read " + withTable);
    if (const int s = VORN::LoadStringTable(reinterpret_cast<VORN::StringTable*>(table), tableSize); s != 1)
      return Fail(withTable + ": not a string table: status " + std::to_string(s));
  }
  if (rest.size() != 1) return Fail("takes one BLOCK (see --help)");
  uint8_t* block = nullptr;
  uint32_t size = 0;
  if (!LoadBlock(rest[0], &block, &size)) return Fail("cannot read " + rest[0]);
  if (mode == "--dump") return Dump(db, block, size);
  VORN::DataObjectManager* manager = VORN::GetDataObjectManager();
  // Both directions are tried, so a block passes only if it can be taken out of the manager as
  // well as put in.
  if (const int s = manager->Register(block, size); s != 1)
    return Fail(rest[0] + ": does not register: status " + std::to_string(s));
  if (const int s = manager->Unregister(block, nullptr, nullptr); s != 1)
    return Fail(rest[0] + ": does not unregister: status " + std::to_string(s));
  std::printf("%s: %u bytes, %u objects, %u imports, %u exports\n", rest[0].c_str(), size,
              reinterpret_cast<VORN::EboFile*>(block)->objectCount, reinterpret_cast<VORN::EboFile*>(block)->importCount,
              reinterpret_cast<VORN::EboFile*>(block)->exportCount);
  return 0;
}
