// dbbuild: writes a database image from text sources.
//
//   dbbuild -o OUTPUT [-s SEED] SOURCE...
//
// Each SOURCE is a schema file or a folder of them (its *.schema files in
// name order); tables take directory indexes in that order. The format of
// the sources is described in docs/dbbuild.md.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/dbbuild/dbsource.h"
#include "tools/dbbuild/dbwriter.h"
#include "tools/usage.h"

namespace {
constexpr const char* kUsage = "usage: dbbuild -o OUTPUT [-s SEED] SCHEMA-OR-FOLDER...\n";
}  // namespace

int main(int argc, char** argv) {
  if (kvtool::AnswerHelp(argc, argv, kUsage)) return 0;
  std::string output;
  uint32_t seed = 1;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      output = argv[++i];
    } else if (!std::strcmp(argv[i], "-s") && i + 1 < argc) {
      seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
    } else if (argv[i][0] == '-') {
      sources.clear();
      break;
    } else {
      sources.push_back(argv[i]);
    }
  }
  if (output.empty() || sources.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  std::vector<dbbuild::Table> tables;
  std::string error;
  std::vector<uint8_t> image;
  if (!dbbuild::LoadSources(sources, &tables, &error) || !dbbuild::WriteImage(tables, &image, &error, seed)) {
    std::fprintf(stderr, "dbbuild: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "dbbuild: cannot write %s\n", output.c_str());
    return 1;
  }
  std::printf("dbbuild: %s: %zu tables, %zu bytes\n", output.c_str(), tables.size(), image.size());
  return 0;
}
