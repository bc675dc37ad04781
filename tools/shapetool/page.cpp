// Page descriptions: the shapes of a shape file for the texture-page builder
// written as text (docs/formats/texture-pages.md, "Page descriptions").
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "tools/shapetool/shapetool.h"
#include "tools/wordlines.h"

namespace shapetool {

namespace {

// "fill:AARRGGBB:WxH": an image of one colour.
bool FillImage(const std::string& source, Image* image, std::string* error) {
  // With the prefix and the 8 digits, the second colon must stand at index 13.
  // "fill:FF336699:16x8" puts 'x' at index 16. The caller has checked the "fill:" prefix.
  const size_t colon = source.find(':', 5);
  const size_t x = colon == std::string::npos ? colon : source.find('x', colon + 1);
  if (colon != 13 || x == std::string::npos) {
    *error = "a fill is fill:AARRGGBB:WxH";
    return false;
  }
  char* end = nullptr;
  const unsigned long colour = std::strtoul(source.c_str() + 5, &end, 16);
  const long w = std::strtol(source.c_str() + colon + 1, &end, 10);
  const bool wOk = end == source.c_str() + x;
  const long h = std::strtol(source.c_str() + x + 1, &end, 10);
  // strtoul would also take a sign, a "0x" prefix or fewer digits, so each of the 8 characters is
  // tested before the parsed colour is used.
  for (size_t i = 5; i < 13; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(source[i]))) {
      *error = "a fill colour is 8 hexadecimal digits";
      return false;
    }
  }
  // The width must stop exactly at the 'x' and the height at the end of the text. A missing number
  // parses as 0 and falls below the minimum.
  if (!wOk || *end != '\0' || w < 1 || w > 4096 || h < 1 || h > 4096) {
    *error = "a fill's sides are 1 to 4096";
    return false;
  }
  image->width = static_cast<int>(w);
  image->height = static_cast<int>(h);
  image->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), static_cast<uint32_t>(colour));
  return true;
}

// One shape line held until the whole text has parsed. It owns a copy of the options in force at
// that line, and keeps the line number for later errors.
struct PendingShape {
  std::string name;
  std::string source;
  BuildOptions options;
  int line;
};

}  // namespace

// Works in two passes: the text is parsed into `pending`, then each image is loaded and built, so
// a syntax error is reported before an image is opened. Shapes are appended in text order, and
// those built before a failure stay in *shapes.
bool BuildPageFile(const std::string& description, const std::string& folder, std::vector<NamedShape>* shapes,
                   std::string* error) {
  BuildOptions current;
  std::vector<PendingShape> pending;
  int line = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(line) + ": " + why;
    return false;
  };
  const bool read = kvtool::ForEachWordLine(description, [&](int number, const std::vector<std::string>& w) {
    line = number;
    const std::string& what = w[0];
    std::string why;
    if (what == "page" && (w.size() == 6 || w.size() == 7)) {
      // Joins the words into the form ParseLayoutOption reads: "page main 0 1 256 256" becomes
      // "main,0,1,256,256,0", the absent WORD counting as 0.
      const std::string value = w[1] + "," + w[2] + "," + w[3] + "," + w[4] + "," + w[5] + "," + (w.size() == 7 ? w[6] : "0");
      if (!ParseLayoutOption(value, &current.layout, &why)) return fail("page wants CODE MODE MIPS W H [WORD]");
    } else if (what == "type" && w.size() == 2) {
      current.type = ParseType(w[1]);
      if (!current.type) return fail("unknown shape type " + w[1]);
    } else if (what == "mips" && w.size() == 2 && (w[1] == "0" || w[1] == "1")) {
      current.mips = w[1] == "1";
    } else if (what == "shape" && (w.size() == 3 || (w.size() == 5 && w[3] == "at"))) {
      if (current.layout.empty()) return fail("a shape before any page line");
      if (w[1].empty() || w[1].size() > 4) return fail("a shape name has 1 to 4 characters");
      // Copying `current` means that later page, type and mips lines affect only the shapes after
      // them.
      PendingShape s{w[1], w[2], current, line};
      s.options.at = w.size() == 5;
      if (s.options.at && !ParsePositionOption(w[4], &s.options.atX, &s.options.atY, &why)) return fail(why);
      pending.push_back(std::move(s));
    } else if (what == "bar" && w.size() == 6) {
      if (pending.empty()) return fail("a bar before any shape");
      BuildOptions::Bar bar;
      if (!ParseBarOption(w[1] + "," + w[2] + "," + w[3] + "," + w[4] + "," + w[5], &bar, &why)) return fail(why);
      // Bars go to the latest shape and not to `current`, so the next shape starts without them.
      pending.back().options.bars.push_back(bar);
    } else {
      return fail("unknown or incomplete line \"" + what + "\"");
    }
    return true;
  });
  if (!read) return false;
  if (pending.empty()) {
    *error = "no shapes described";
    return false;
  }
  for (const PendingShape& s : pending) {
    // Points `fail` back at the shape's own line; after parsing, `line` holds the last line read.
    line = s.line;
    Image image;
    std::string why;
    if (s.source.rfind("fill:", 0) == 0) {
      if (!FillImage(s.source, &image, &why)) return fail(why);
    } else {
      // A relative path is taken from `folder`; an absolute path, or an empty folder, leaves it
      // unchanged.
      const std::string path = s.source[0] == '/' || folder.empty() ? s.source : folder + "/" + s.source;
      if (!ReadPng(path, &image, &why)) return fail(why);
    }
    NamedShape shape{s.name, {}};
    if (!BuildShape(image, s.options, &shape.chain, &why)) return fail(s.source + ": " + why);
    shapes->push_back(std::move(shape));
  }
  return true;
}

}  // namespace shapetool
