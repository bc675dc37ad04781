// rmart: the match renderer's data from the text sources under
// tools/data_render/, one subcommand a kind of data:
//   rmart COMMAND SOURCE OUTDIR
// reads the source text and writes what it makes into OUTDIR.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/rmart/cfg.h"
#include "tools/usage.h"

namespace {

// A subcommand: the source text and its name in, one output file's name and
// text out; false with "NAME:LINE: what".
using Generator = bool (*)(const std::string& source, const std::string& sourceName, std::string* outName,
                           std::string* outText, std::string* error);

const struct {
  const char* name;
  const char* summary;
  Generator run;
} kCommands[] = {
    {"cfg", "a render configuration (cfg_def.txt ... cfg_pc_h.txt) as its settings file (cfg_def.ini ...)",
     rmart::RenderConfig},
};

std::string Usage() {
  std::string u =
      "usage: rmart COMMAND SOURCE OUTDIR\n"
      "  Makes what COMMAND names from the source text SOURCE (tools/data_render/) into OUTDIR.\n"
      "commands:\n";
  for (const auto& c : kCommands) u += std::string("  ") + c.name + "  " + c.summary + "\n";
  u += "Exit code 1 for a bad source or an output that cannot be written, 2 for a wrong command line.\n";
  return u;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = Usage();
  if (kvtool::AnswerHelp(argc, argv, usage.c_str())) return 0;
  Generator run = nullptr;
  for (const auto& c : kCommands)
    if (argc == 4 && std::strcmp(argv[1], c.name) == 0) run = c.run;
  if (!run) {
    std::fprintf(stderr, "rmart: %s\n%s", argc == 4 ? "unknown command" : "wrong command line",
                 usage.c_str());
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "rmart: cannot read %s\n", argv[2]);
    return 1;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string name, text, error;
  if (!run(source, argv[2], &name, &text, &error)) {
    std::fprintf(stderr, "rmart: %s\n", error.c_str());
    return 1;
  }
  std::error_code e;
  std::filesystem::create_directories(argv[3], e);
  std::ofstream out(std::filesystem::path(argv[3]) / name, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "rmart: cannot write %s into %s\n", name.c_str(), argv[3]);
    return 1;
  }
  return 0;
}
