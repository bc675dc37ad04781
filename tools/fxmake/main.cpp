// fxmake: the stadium's particle effect files from an effect text, and the
// effects' sprite image.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/fxmake/fxmake.h"
#include "tools/shapetool/png_io.h"
#include "tools/usage.h"

namespace {

const char kHelp[] =
    "usage: fxmake TEXT OUTDIR\n"
    "       fxmake --sprites OUT.png [SIDE]\n"
    "\n"
    "TEXT OUTDIR    writes every effect of TEXT as OUTDIR/NAME (\"fx_....zlm\"): a\n"
    "               relocatable tree whose \"PART\" node holds the \"WRLD\" placement,\n"
    "               the layer record and the \"MESH\" emission points\n"
    "               (docs/formats/fx-effect.md).\n"
    "--sprites      writes the effects' five sprites (a soft glow, a star flare, a\n"
    "               dot, a smoke puff, a droplet) in the cells of a 4 x 4 page of\n"
    "               SIDE pixels (256 when left out; a multiple of 4, 16 to 4096), white\n"
    "               with their shapes in alpha, for shapetool to make the page.\n"
    "Exit code 1 for a bad text or an output that cannot be written, 2 for a wrong\n"
    "command line.\n";

// Returns the exit code, so that main can report and leave in one statement.
int Fail(const std::string& message, int code = 1) {
  std::fprintf(stderr, "fxmake: %s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (kvtool::AnswerHelp(argc, argv, kHelp)) return 0;
  // Tried before the two-argument form, since --sprites OUT.png has the same argument count and
  // would otherwise be taken for TEXT and OUTDIR.
  if (argc >= 3 && std::string(argv[1]) == "--sprites" && argc <= 4) {
    const int side = argc == 4 ? std::atoi(argv[3]) : 256;
    // A word that is no number becomes 0 in atoi and is refused here too. The multiple of 4 keeps
    // the cells whole: 256 gives cells of 64.
    if (side < 16 || side > 4096 || side % 4 != 0) return Fail("SIDE is a multiple of 4 from 16 to 4096", 2);
    shapetool::Image image;
    image.width = image.height = side;
    image.pixels = fxmake::Sprites(side);
    std::string error;
    if (!shapetool::WritePng(argv[2], image, &error)) return Fail(error);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return Fail(std::string("cannot read ") + argv[1]);
  // The extra parentheses around the first iterator stop the line from being read as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<fxmake::Effect> effects;
  std::string error;
  // The whole text is parsed before any output, so a bad one writes no files. The message reads
  // like TEXT:2: bad values for 'speed'.
  if (!fxmake::Parse(text, &effects, &error)) return Fail(std::string(argv[1]) + ":" + error);
  std::error_code ec;
  // The error_code form does not throw for a directory that cannot be made; the write below then
  // fails and is reported.
  std::filesystem::create_directories(argv[2], ec);
  for (const fxmake::Effect& e : effects) {
    const std::vector<uint8_t> bytes = fxmake::EffectFile(e);
    const std::filesystem::path out = std::filesystem::path(argv[2]) / e.name;
    std::ofstream file(out, std::ios::binary);
    // A stream that failed to open also fails to write, so one test covers both. Files finished
    // earlier in the loop stay on disk.
    if (!file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
      return Fail("cannot write " + out.string());
  }
  return 0;
}
