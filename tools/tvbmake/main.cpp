// tvbmake: compiles a transition text into a transition viewer file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/tvbmake/tvbmake.h"
#include "tools/usage.h"

namespace {

const char kHelp[] =
    "usage: tvbmake [--lz] [--define NAME=VALUE]... TEXT OUT\n"
    "\n"
    "Compiles the transition described in TEXT (docs/formats/tvb.md) into the\n"
    "transition viewer file OUT (\".tvb\"), a relocatable tree.\n"
    "--lz                  packs OUT with the LZ packing (as kvlz pack)\n"
    "--define NAME=VALUE   ${NAME} in TEXT reads VALUE\n"
    "\n"
    "Text (# starts a comment; coordinates in the camera's space, y up):\n"
    "  frames N                               frame count (60 a second)\n"
    "  camera [fov DEG] [near N] [far F] [view M00..M33]\n"
    "  vertexanim                             placed vertices every frame\n"
    "  texture I name \"NAME\"                  a texture of the TV set by name\n"
    "  texture I shape \"FILE.fsh\"             an embedded shape file\n"
    "  texture I logo \"TEXT\" W H FG BG        an embedded W x H logo in block\n"
    "                                         letters (colours AARRGGBB)\n"
    "  object\n"
    "    key FRAME X Y Z [rot DEG] [scale SX SY]   placement keys (linear)\n"
    "    mesh rect X0 Y0 X1 Y1 [Z] | disc CX CY R SEGMENTS [Z] |\n"
    "         text \"TEXT\" X Y HEIGHT [Z]\n"
    "      texture I | grab                   its texture or the screen grab\n"
    "      colour AARRGGBB                    its colour\n"
    "      alpha FRAME:VALUE...               its alpha curve (linear)\n"
    "    end\n"
    "  end\n";

// Returns the exit code, so main can print the message and leave with a single return statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "tvbmake: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (kvtool::AnswerHelp(argc, argv, kHelp)) return 0;
  tvbmake::Options options;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--lz") {
      options.lz = true;
    } else if (a == "--define" && i + 1 < argc) {
      const std::string d = argv[++i];
      // Splits at the first '=', so "A=b=c" defines A as "b=c" and "A=" defines it as empty text,
      // while "=x" is refused for want of a name. A second value for a name replaces the first.
      const size_t eq = d.find('=');
      if (eq == std::string::npos || eq == 0) return Fail("--define takes NAME=VALUE");
      options.defines[d.substr(0, eq)] = d.substr(eq + 1);
    } else {
      files.push_back(a);
    }
  }
  // Both names are needed, TEXT first and OUT second. Options may stand before, between or after
  // them, because the loop collects whatever it does not recognise as an option.
  if (files.size() != 2) {
    std::fputs(kHelp, stderr);
    return 1;
  }
  std::ifstream in(files[0], std::ios::binary);
  if (!in) return Fail("cannot read " + files[0]);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Relative shape paths in TEXT start from the directory that holds it. A bare file name has an
  // empty parent, which becomes "." below, as joining "" and "/a.fsh" would point at the root
  // directory.
  const std::string base = std::filesystem::path(files[0]).parent_path().string();
  std::vector<uint8_t> bytes;
  std::string error;
  // Compiling comes before OUT is opened, so a text with an error does not empty a file written
  // earlier.
  if (!tvbmake::Compile(text, base.empty() ? "." : base, options, &bytes, &error))
    return Fail(files[0] + ": " + error);
  std::ofstream out(files[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A stream that failed to open stays failed through the write, so this one test covers both the
  // open and the write.
  if (!out) return Fail("cannot write " + files[1]);
  return 0;
}
