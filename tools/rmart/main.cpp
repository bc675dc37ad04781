// rmart: the match art and the render text data (rmart.h).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/rmart/rmart.h"
#include "tools/usage.h"

namespace {

// Builds the help text from the command table, so an entry added to rmart::Commands() is listed
// here without another edit. The same text answers a help request and follows a wrong command
// line.
std::string Usage() {
  std::string u =
      "usage: rmart COMMAND SOURCE OUTDIR\n"
      "  Makes the art COMMAND names from the settings text SOURCE (tools/data_render/) into\n"
      "  OUTDIR: object descriptions for vornobj (NAME.txt, one model each), the shapes they\n"
      "  embed (NAME.shp) and the images as PNG files to look at (NAME.png). The descriptions\n"
      "  name the render methods' images (textured.img, lit_textured.img, unlit_colour.img)\n"
      "  beside them. cfg writes a render configuration's settings file (NAME.ini) instead.\n"
      "commands:\n";
  for (const rmart::Command& c : rmart::Commands()) {
    char line[256];
    std::snprintf(line, sizeof line, "  %-14s %s\n", c.name, c.summary);
    u += line;
  }
  u += "Exit code 1 for a bad source or an output that cannot be written, 2 for a wrong command line.\n";
  return u;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = Usage();
  // Help is answered before the argument count is checked, since someone asking for it need not
  // give all three arguments.
  if (kvtool::AnswerHelp(argc, argv, usage.c_str())) return 0;
  // argv[1] is looked up only when the count is right. Both a wrong count and an unknown name end
  // as null, and the message tells them apart by argc again.
  const rmart::Command* command = argc == 4 ? rmart::FindCommand(argv[1]) : nullptr;
  if (!command) {
    std::fprintf(stderr, "rmart: %s\n%s", argc == 4 ? "unknown command" : "wrong command line", usage.c_str());
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "rmart: cannot read %s\n", argv[2]);
    return 1;
  }
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  rmart::Outputs out;
  std::string error;
  // OUTDIR is not touched until the whole generator has succeeded, so a bad source leaves the
  // files of an earlier run as they were.
  if (!rmart::Run(*command, source, argv[2], &out, &error)) {
    std::fprintf(stderr, "rmart: %s\n", error.c_str());
    return 1;
  }
  const std::filesystem::path dir(argv[3]);
  std::error_code e;
  // This overload reports through e instead of throwing. A folder that could not be made shows up
  // as failed opens below.
  std::filesystem::create_directories(dir, e);
  bool ok = true;
  for (const auto& [name, text] : out.texts) ok = ok && static_cast<bool>(std::ofstream(dir / name) << text);
  for (const auto& [name, text] : out.tris) ok = ok && static_cast<bool>(std::ofstream(dir / name) << text);
  for (const auto& [name, bytes] : out.shapes) {
    // Shape bytes need binary mode, because text mode would rewrite line-end bytes on Windows.
    std::ofstream f(dir / name, std::ios::binary);
    ok = ok && f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  for (const auto& [name, image] : out.images) {
    // Image keys carry no extension, unlike the other maps' keys: "noiz" is written as noiz.png.
    ok = ok && shapetool::WritePng((dir / (name + ".png")).string(), image, &error);
  }
  if (!ok) {
    std::fprintf(stderr, "rmart: cannot write into %s %s\n", argv[3], error.c_str());
    return 1;
  }
  return 0;
}
