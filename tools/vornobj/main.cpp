// vornobj: object descriptions to relocatable objects for the graphics
// library's loader; the cut of an object into linked data and tail; a
// listing of an object.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/usage.h"
#include "tools/vornobj/vornobj.h"

namespace {

const char kUsage[] =
    "usage: vornobj DESCRIPTION OUT.o\n"
    "       vornobj --split OBJECT OUT.ord OUT.orp\n"
    "       vornobj --dump OBJECT\n"
    "  DESCRIPTION  the object's items as text (docs/formats/vorn-object.md); the files\n"
    "               it names are read relative to its folder\n"
    "  --split      cut OBJECT at its section header table: OUT.ord holds the linked\n"
    "               data, OUT.orp a byte count and the tail needed until the object is closed\n"
    "  --dump       list OBJECT's sections, symbols and relocations\n"
    "Exit code 1 for a bad description or object, 2 for a wrong command line.\n";

// An empty file reads as success with no bytes, leaving the parser to judge it; false means the
// file could not be opened.
bool ReadFile(const char* path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Also used when a file cannot be read or written, so such failures exit with 2 as well. Fail's 1
// is kept for input that was read but is wrong.
int Usage(const char* text) {
  std::fprintf(stderr, "vornobj: %s\n%s", text, kUsage);
  return 2;
}

int Fail(const char* path, const std::string& error) {
  std::fprintf(stderr, "vornobj: %s: %s\n", path, error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (kvtool::AnswerHelp(argc, argv, kUsage)) return 0;
  std::vector<uint8_t> bytes;
  std::string error;
  // The modes are told apart by exact argument count and option. An option with the wrong count
  // drops through to the check for a leading '-' below, so "--dump" is not taken for a
  // description.
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) {
    if (!ReadFile(argv[2], &bytes)) return Usage("cannot read the object");
    std::string text;
    if (!vornobj::Dump(bytes, &text, &error)) return Fail(argv[2], error);
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "--split") == 0) {
    if (!ReadFile(argv[2], &bytes)) return Usage("cannot read the object");
    std::vector<uint8_t> ord, orp;
    if (!vornobj::Split(bytes, &ord, &orp, &error)) return Fail(argv[2], error);
    // Both parts exist in memory before the first is written, so a bad object leaves no output. If
    // the first write fails the second is not tried.
    if (!WriteFile(argv[3], ord) || !WriteFile(argv[4], orp)) return Usage("cannot write the parts");
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-') return Usage("wrong command line");
  if (!ReadFile(argv[1], &bytes)) return Usage("cannot read the description");
  std::string folder = argv[1];
  const size_t slash = folder.find_last_of('/');
  // "models/ball.txt" gives "models" and "ball.txt" gives ".". "/ball.txt" gives an empty folder,
  // which still works where a '/' is put between folder and file name.
  folder = slash == std::string::npos ? "." : folder.substr(0, slash);
  std::vector<uint8_t> object;
  if (!vornobj::Build(std::string(bytes.begin(), bytes.end()), folder, &object, &error)) {
    return Fail(argv[1], error);
  }
  if (!WriteFile(argv[2], object)) return Usage("cannot write the object");
  return 0;
}
