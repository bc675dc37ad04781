/*
 * Turns a line-by-line text description into an ELF object in memory, and reads such objects back
 * to cut them in two or list them. Build passes each line's item to one Writer, except that lines
 * inside a model block go to a ModelBuilder, which adds its part when the block ends and once more
 * after the last line. Split and Dump start from the same View, which checks the section headers
 * against the buffer before section contents are used. Failures return false with the reason in
 * *error.
 */
#include "tools/vornobj/vornobj.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "tools/pcodeasm/pcodeasm.h"
#include "tools/vornobj/models.h"
#include "tools/vornobj/writer.h"

namespace vornobj {

// Stops at the first bad line. *object is assigned only after everything has succeeded, so a
// failed build leaves the caller's bytes as they were.
bool Build(const std::string& description, const std::string& folder, std::vector<uint8_t>* object,
           std::string* error) {
  Writer w;
  ModelBuilder models;
  std::istringstream in(description);
  std::string line;
  int number = 0;
  // Reads number by reference, so the message carries the line being handled. Blank and comment
  // lines are counted too, which keeps it in step with a text editor.
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  // Relative names are taken from folder: "strip.img" in "/tmp/x" becomes "/tmp/x/strip.img". A
  // name starting with a slash stays as it is.
  auto path = [&](const std::string& name) { return name.empty() || name[0] == '/' ? name : folder + "/" + name; };
  while (std::getline(in, line)) {
    ++number;
    // The cut happens before any item is recognised, so a # cannot appear in a name or in a
    // runtime text either.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string item;
    if (!(words >> item)) continue;
    // While a model is open, words such as "data" or "tar" are not items of their own; each line
    // up to "end" belongs to the model.
    if (models.IsOpen()) {
      std::string why;
      if (item == "end") {
        if (!models.End(&w, &why)) return fail(why);
        continue;
      }
      std::vector<std::string> t{item};
      for (std::string word; words >> word;) t.push_back(word);
      if (!models.Line(t, folder, &why)) return fail(why);
      continue;
    }
    if (item == "model") {
      std::string name, why;
      if (!(words >> name)) return fail("model NAME");
      if (!models.Begin(name, &why)) return fail(why);
    } else if (item == "method") {
      std::string file;
      std::vector<uint8_t> image;
      if (!(words >> file)) return fail("method needs an image");
      if (!ReadFile(path(file), &image)) return fail("cannot read " + file);
      std::string why;
      if (!WriteMethod(&w, image, &why)) return fail(file + ": " + why);
    } else if (item == "tar") {
      std::string name, code;
      int u = 0, v = 0;
      // The code must be exactly four characters because four bytes are copied into the record at
      // offset 4.
      if (!(words >> name >> code >> u >> v) || code.size() != 4) return fail("tar NAME CODE UWRAP VWRAP");
      const uint32_t at = w.Align(16);
      std::vector<uint8_t> tar(48, 0);
      std::memcpy(tar.data() + 4, code.data(), 4);
      Set32(&tar, 28, static_cast<uint32_t>(u));
      Set32(&tar, 32, static_cast<uint32_t>(v));
      w.Bytes(tar.data(), tar.size());
      std::string why;
      // Typed symbols are spelled "__TYPE:::NAME". The loader's GetAddr takes the two halves
      // separately, as in ("VORN::TAR", "grass_tar").
      if (!w.Define("__VORN::TAR:::" + name, at, 48, &why)) return fail(why);
    } else if (item == "shape") {
      std::string code, file;
      std::vector<uint8_t> bytes;
      if (!(words >> code >> file) || code.size() != 4) return fail("shape CODE FILE");
      if (!ReadFile(path(file), &bytes)) return fail("cannot read " + file);
      const uint32_t at = w.Align(16);
      w.Bytes(bytes.data(), bytes.size());
      std::string why;
      if (!w.Define("__SHAPE:::shape_" + code, at, static_cast<uint32_t>(bytes.size()), &why)) return fail(why);
    } else if (item == "runtime") {
      std::string name, type, text;
      if (!(words >> name >> type)) return fail("runtime NAME TYPE TEXT");
      // Takes the rest of the line, so the text may contain spaces. It becomes part of the name of
      // the symbol that this one word refers to.
      std::getline(words >> std::ws, text);
      if (text.empty()) return fail("runtime NAME TYPE TEXT");
      const uint32_t at = w.Align(4);
      w.Reference("__" + type + ":::RUNTIME_ALLOC::" + text);
      std::string why;
      if (!w.Define(name, at, 4, &why)) return fail(why);
    } else if (item == "data") {
      std::string name, word;
      if (!(words >> name)) return fail("data NAME WORD...");
      const uint32_t at = w.Align(4);
      while (words >> word) {
        // "@Strip" writes a reference to the symbol Strip. A lone "@" falls through to the number
        // check and is refused there.
        if (word[0] == '@' && word.size() > 1) {
          w.Reference(word.substr(1));
          continue;
        }
        char* end = nullptr;
        const long long v = std::strtoll(word.c_str(), &end, 0);
        // Accepts both signed and unsigned 32-bit values, so -1 and 0xFFFFFFFF give the same word.
        // Base 0 above also means that a leading zero reads as octal: 010 is 8.
        if (*end || v < INT32_MIN || v > UINT32_MAX) return fail("not a word: " + word);
        w.Word(static_cast<uint32_t>(v));
      }
      std::string why;
      if (!w.Define(name, at, w.Here() - at, &why)) return fail(why);
    } else {
      return fail("unknown item " + item);
    }
  }
  {
    // Runs after the last line, so an error from here carries the last line's number.
    std::string why;
    if (!models.Finish(&w, &why)) return fail(why);
  }
  *object = w.Finish();
  return true;
}

namespace {

// The checked view of an object that Split and Dump read.
struct View {
  struct Section {
    std::string name;
    uint32_t type, offset, size, link, info;
  };
  std::vector<Section> sections;
  // File offset of the section header table, which is also the point where Split cuts.
  uint32_t shoff = 0;

  // Fills sections in two passes, because the section holding the names can have any index and is
  // known only once the headers are read.
  bool Read(const std::vector<uint8_t>& b, std::string* error) {
    if (b.size() < 52) return Fail(error, "shorter than an ELF header");
    shoff = Get32(&b[32]);
    const uint32_t count = Get16(&b[48]), names = Get16(&b[50]);
    // The offset is tested first so that the subtraction cannot wrap. Five headers of 40 bytes,
    // for example, need 200 bytes from shoff on.
    if (shoff > b.size() || (b.size() - shoff) / 40 < count) return Fail(error, "section headers past the end");
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* h = &b[shoff + i * 40];
      Section s{"", Get32(h + 4), Get32(h + 16), Get32(h + 20), Get32(h + 24), Get32(h + 28)};
      // Types 0 (null) and 8 (no bits) occupy no bytes in the file, so their offset and size are
      // not held against its length.
      if (s.type != 0 && s.type != 8 && (s.offset > b.size() || b.size() - s.offset < s.size)) {
        return Fail(error, "section " + std::to_string(i) + " past the end");
      }
      sections.push_back(s);
    }
    if (names >= count) return Fail(error, "no section name table");
    const Section& n = sections[names];
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t at = Get32(&b[shoff + i * 40]);
      if (at >= n.size) return Fail(error, "section name outside its table");
      const char* p = reinterpret_cast<const char*>(&b[n.offset + at]);
      // The bounded length ends a name at the table's end even when its closing zero is missing.
      sections[i].name.assign(p, strnlen(p, n.size - at));
    }
    return true;
  }
  int Find(const char* name) const {
    for (size_t i = 0; i < sections.size(); ++i)
      if (sections[i].name == name) return static_cast<int>(i);
    return -1;
  }
  static bool Fail(std::string* error, const std::string& what) {
    *error = what;
    return false;
  }
};

// Looks up a string by its offset in strtab; an offset outside the table gives "?" so that a
// listing can carry on.
std::string Text(const std::vector<uint8_t>& b, const View::Section& strtab, uint32_t at) {
  if (at >= strtab.size) return "?";
  const char* p = reinterpret_cast<const char*>(&b[strtab.offset + at]);
  return std::string(p, strnlen(p, strtab.size - at));
}

}  // namespace

// The first part is everything before the section header table; the second is a length word
// followed by the table and the rest. With 1000 bytes and the table at 400, ord gets 400 bytes and
// orp gets 604, starting with the word 600.
bool Split(const std::vector<uint8_t>& object, std::vector<uint8_t>* ord, std::vector<uint8_t>* orp,
           std::string* error) {
  View v;
  if (!v.Read(object, error)) return false;
  for (size_t i = 1; i < v.sections.size(); ++i) {
    const View::Section& s = v.sections[i];
    // Symbols (2), strings (3) and relocations (9) must lie behind the cut, and other sections
    // with file bytes in front of it. With the cut at 400, a data section at 300 of 100 bytes just
    // fits; one byte more is refused.
    const bool tail = s.type == 2 || s.type == 3 || s.type == 9;
    if (s.type == 0 || s.type == 8) continue;
    if (tail ? s.offset < v.shoff : s.offset + s.size > v.shoff) {
      *error = "section " + s.name + (tail ? " before" : " after") + " the section header table";
      return false;
    }
  }
  ord->assign(object.begin(), object.begin() + v.shoff);
  orp->clear();
  Put32(orp, static_cast<uint32_t>(object.size() - v.shoff));
  orp->insert(orp->end(), object.begin() + v.shoff, object.end());
  return true;
}

bool Dump(const std::vector<uint8_t>& object, std::string* out, std::string* error) {
  View v;
  if (!v.Read(object, error)) return false;
  std::ostringstream s;
  char line[256];
  s << "sections\n";
  for (size_t i = 0; i < v.sections.size(); ++i) {
    const View::Section& c = v.sections[i];
    std::snprintf(line, sizeof line, "  %2zu %-10s type %u offset %u size %u link %u info %u\n", i, c.name.c_str(),
                  c.type, c.offset, c.size, c.link, c.info);
    s << line;
  }
  const int symtab = v.Find(".symtab"), strtab = v.Find(".strtab");
  // Indexed by symbol number, so the relocation listing below can look names up. It stays empty
  // without both tables, and each relocation then shows "?".
  std::vector<std::string> names;
  if (symtab >= 0 && strtab >= 0) {
    const View::Section& t = v.sections[symtab];
    s << "symbols\n";
    for (uint32_t i = 0; i < t.size / 16; ++i) {
      const uint8_t* p = &object[t.offset + i * 16];
      names.push_back(Text(object, v.sections[strtab], Get32(p)));
      const uint32_t shndx = Get16(p + 14);
      std::snprintf(line, sizeof line, "  %3u value %6u size %5u info 0x%02x section %u  ", i, Get32(p + 4),
                    Get32(p + 8), p[12], shndx);
      // Names are streamed rather than formatted into line, so a long one is not cut at the
      // buffer's size. Section index 0 marks a symbol the object needs from elsewhere.
      s << line << (names.back().empty() ? "(none)" : names.back()) << (shndx ? "" : "  (undefined)") << "\n";
    }
  }
  for (const View::Section& r : v.sections) {
    if (r.type != 9) continue;
    s << "relocations " << r.name << "\n";
    for (uint32_t e = 0; e < r.size / 8; ++e) {
      const uint8_t* p = &object[r.offset + e * 8];
      // The word packs the symbol number above an 8-bit type: 0x0501 is symbol 5, type 1.
      const uint32_t info = Get32(p + 4), sym = info >> 8;
      std::snprintf(line, sizeof line, "  offset %6u type %u symbol %u  ", Get32(p), info & 0xFF, sym);
      s << line << (sym < names.size() ? (names[sym].empty() ? "(section)" : names[sym]) : "?") << "\n";
    }
  }
  *out = s.str();
  return true;
}

}  // namespace vornobj
