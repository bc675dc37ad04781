// fontbuild: a bitmap font image from a TrueType font.
//
//   fontbuild IN.ttf OUT.fnt [--size PIXELS] [--first CODE] [--last CODE]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/fontbuild/fontbuild.h"
#include "tools/usage.h"

constexpr const char* kUsage = "usage: fontbuild IN.ttf OUT.fnt [--size PIXELS] [--first CODE] [--last CODE]\n";

int main(int argc, char** argv) {
  if (kvtool::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  fontbuild::Options options;
  options.font = argv[1];
  for (int i = 3; i < argc; ++i) {
    const bool value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--size") && value) {
      options.pixels = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--first") && value) {
      options.first = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--last") && value) {
      options.last = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "fontbuild: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  std::vector<uint8_t> image;
  std::string error;
  fontbuild::Stats stats;
  if (!fontbuild::Build(options, &image, &error, &stats)) {
    std::fprintf(stderr, "fontbuild: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!out) {
    std::fprintf(stderr, "fontbuild: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: %d glyphs, %d kerning pairs, line height %d, picture %dx%d, %zu bytes\n", argv[2],
              stats.glyphs, stats.kerningpairs, stats.lineheight, stats.pagewidth, stats.pageheight,
              image.size());
  return 0;
}
