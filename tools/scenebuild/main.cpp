// scenebuild: a scene text to a scene image, and an image back to its text
// (scene.h, docs/formats/scene.md).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/scenebuild/scene.h"
#include "tools/usage.h"

namespace {

// Runs one of two conversions picked by the command line. With --dump an image is read into a
// Scene and printed as text; otherwise a text is parsed into a Scene and written as an image. Bad
// content prints its reason to stderr and exits with 1, while command line and file failures
// return through Usage, which exits with 2. The output is opened after parsing and image building
// have succeeded, so a bad text leaves an existing OUT.cs untouched.
const char kUsage[] =
    "usage: scenebuild SCENE.txt OUT.cs\n"
    "       scenebuild --dump IMAGE.cs\n"
    "  SCENE.txt  the scene as text (docs/formats/scene.md): its objects with their models,\n"
    "             level-of-detail groups, render groups, file name formats and their\n"
    "             arguments, texture sets and switches, part switches and exports; the extra\n"
    "             records and the load list. Every variable and function it names is\n"
    "             checked against the render manager's symbol table\n"
    "  OUT.cs     the scene image the scene renderer loads\n"
    "  --dump     print IMAGE.cs as the text it is built from (building that text gives\n"
    "             the same bytes)\n"
    "A bad text gives one line \"FILE:LINE: what\". Exit code 1 for a bad text or image,\n"
    "2 for a wrong command line or a file that cannot be read or written.\n";

bool ReadFile(const char* path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int Usage(const char* text) {
  std::fprintf(stderr, "scenebuild: %s\n%s", text, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (kvtool::AnswerHelp(argc, argv, kUsage)) return 0;
  std::vector<uint8_t> bytes;
  std::string error;
  scenebuild::Scene scene;
  // Tested before the build form because both take two arguments; the dash test further down would
  // otherwise refuse --dump.
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) {
    if (!ReadFile(argv[2], &bytes)) return Usage("cannot read the image");
    if (!scenebuild::ReadImage(bytes, &scene, &error)) {
      std::fprintf(stderr, "scenebuild: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::fputs(scenebuild::PrintText(scene).c_str(), stdout);
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-') return Usage("wrong command line");
  if (!ReadFile(argv[1], &bytes)) return Usage("cannot read the scene text");
  std::vector<uint8_t> image;
  if (!scenebuild::ParseText(std::string(bytes.begin(), bytes.end()), argv[1], &scene, &error) ||
      !scenebuild::WriteImage(scene, &image, &error)) {
    std::fprintf(stderr, "scenebuild: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  // A failed open leaves the stream in its failed state, so write does nothing and this one test
  // also reports a path that cannot be opened.
  if (!out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()))) {
    return Usage("cannot write the image");
  }
  return 0;
}
