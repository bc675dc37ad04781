// pcodeasm: render methods from text to their binary image or to a C++
// source that registers a static method; images back to text.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/pcodeasm/pcodeasm.h"
#include "tools/usage.h"

namespace {

const char kUsage[] =
    "usage: pcodeasm SOURCE [--image FILE] [--cpp FILE]\n"
    "       pcodeasm --dump IMAGE\n"
    "  SOURCE        a render method as text (docs/formats/pcode.md)\n"
    "  --image FILE  write the method's binary image (for the object exporter)\n"
    "  --cpp FILE    write a C++ source that registers the method as a static one\n"
    "  --dump IMAGE  print an image's method as text that assembles to the same words\n"
    "Errors name the source line; the exit code is 1 for a bad source or image, 2 for a\n"
    "wrong command line.\n";

// False means that the file did not open. An empty file gives true and an empty string, which
// Assemble and ReadImage then refuse. Binary mode keeps an image's bytes as they are on disk.
bool ReadFile(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

// Returns the exit code 2 so that main can end with `return Usage(...)`; unreadable and unwritable
// files take this path too.
int Usage(const char* text) {
  std::fprintf(stderr, "pcodeasm: %s\n%s", text, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (kvtool::AnswerHelp(argc, argv, kUsage)) return 0;
  // Needs exactly three words: `pcodeasm --dump` alone falls through to the test for a leading '-'
  // and ends as "no source".
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) {
    std::string bytes, error;
    if (!ReadFile(argv[2], &bytes)) return Usage("cannot read the image");
    pcodeasm::Method m;
    if (!pcodeasm::ReadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &m, &error)) {
      std::fprintf(stderr, "pcodeasm: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::fputs(pcodeasm::Dump(m).c_str(), stdout);
    return 0;
  }
  if (argc < 2 || argv[1][0] == '-') return Usage("no source");
  std::string image, cpp;
  for (int i = 2; i < argc; ++i) {
    // The i + 1 < argc test keeps argv[++i] in range, so a trailing `--image` without a value ends
    // as "unknown argument". An option given twice keeps its last value.
    if (std::strcmp(argv[i], "--image") == 0 && i + 1 < argc) {
      image = argv[++i];
    } else if (std::strcmp(argv[i], "--cpp") == 0 && i + 1 < argc) {
      cpp = argv[++i];
    } else {
      return Usage("unknown argument");
    }
  }
  std::string text, error;
  if (!ReadFile(argv[1], &text)) return Usage("cannot read the source");
  pcodeasm::Method m;
  if (!pcodeasm::Assemble(text, &m, &error)) {
    std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str() + 4);  // "FILE:N: what"
    return 1;
  }
  // No output is opened before the whole source has assembled; with neither option the run just
  // checks the source.
  if (!image.empty()) {
    const std::vector<uint8_t> bytes = pcodeasm::WriteImage(m);
    if (!WriteFile(image, bytes.data(), bytes.size())) return Usage("cannot write the image");
  }
  if (!cpp.empty()) {
    std::string source;
    // WriteCpp refuses methods with &datum operands. With both options the image is already
    // written by then and stays, though the exit code is 1.
    if (!pcodeasm::WriteCpp(m, &source, &error)) {
      std::fprintf(stderr, "pcodeasm: %s: %s\n", argv[1], error.c_str());
      return 1;
    }
    if (!WriteFile(cpp, source.data(), source.size())) return Usage("cannot write the C++ source");
  }
  return 0;
}
