// strtable: writes a string table (the graphics library's block of names
// that loads into the string pool in place) from a text list and a key, and
// prints a table back.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/kvbig/toolmain.h"
#include "vorn/data/stringtable.h"
#include "vorn/data/stringtable_writer.h"

namespace {

const char kHelp[] =
    "usage: strtable OUTPUT KEY LIST\n"
    "       strtable --dump TABLE\n"
    "\n"
    "Writes the string table OUTPUT with the key KEY (a 32-bit number,\n"
    "decimal or 0x hexadecimal) and one record per line of the text file LIST,\n"
    "in order (a final line break ends the last line; \"\\r\" before a line\n"
    "break is dropped). --dump checks TABLE as the game's loader does and\n"
    "prints its key and its records, one per line: the record's offset, a\n"
    "tab and the text.\n";

int Fail(const std::string& message) { return kvtool::Fail("strtable", message); }

bool ParseKey(const std::string& text, uint32_t* key) {
  // strtoull accepts a sign and wraps a negative number round, so "-18446744073709551615" would
  // come back as 1 and pass the range test below. Signs and a leading space are therefore refused
  // before it runs.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 picks the base from the prefix: "0x10" is 16, "16" is 16, and a leading zero means
  // octal, so "010" is 8.
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // errno catches numbers beyond 64 bits, *end catches trailing characters as in "12x", and the
  // last test catches what fits 64 bits but not 32.
  if (errno != 0 || *end != 0 || v > 0xFFFFFFFFull) return false;
  *key = static_cast<uint32_t>(v);
  return true;
}

// Keeps empty lines as empty records, since dropping one would shift the records after it:
// "a\r\n\nb" gives "a", "" and "b". An empty text gives no records.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

void PrintRecord(void*, uint32_t offset, const char* text) { std::printf("%u\t%s\n", offset, text); }

int Dump(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path);
  const std::vector<uint8_t> block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // This first walk has no callback and just checks the block, so a table that fails prints no
  // header or records. The second walk does the printing.
  if (!VORN::WalkStringTable(block.data(), block.size(), nullptr, nullptr))
    return Fail(path + ": not a string table (count, size or a record does not fit the file)");
  // Joins four bytes with the lowest first, whatever the host's byte order: 31 59 45 4B reads as
  // 0x4B455931.
  const auto word = [&](size_t at) {
    return static_cast<uint32_t>(block[at] | block[at + 1] << 8 | block[at + 2] << 16 | block[at + 3] << 24);
  };
  std::printf("# key 0x%08x, %u records, %u bytes\n", word(16), word(0), word(4));
  VORN::WalkStringTable(block.data(), block.size(), PrintRecord, nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const int rc = kvtool::HelpOrUsage(args, kHelp, 2); rc >= 0) return rc;
  if (args[0] == "--dump") return args.size() == 2 ? Dump(args[1]) : Fail("--dump takes one table");
  if (args.size() != 3) return Fail("takes OUTPUT KEY LIST (see --help)");
  uint32_t key;
  if (!ParseKey(args[1], &key)) return Fail("the key " + args[1] + " is no 32-bit number");
  std::string text;
  if (!kvtool::ReadText(args[2], &text)) return Fail("cannot read " + args[2]);
  std::vector<uint8_t> block;
  std::string error;
  // The table is built in memory before OUTPUT is opened with trunc, so a list that is refused
  // leaves an existing file as it was.
  if (!VORN::WriteStringTable(Lines(text), key, &block, &error)) return Fail(args[2] + ": " + error);
  std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
  if (!out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size())))
    return Fail("cannot write " + args[0]);
  return 0;
}
