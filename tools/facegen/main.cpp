// facegen: draws the synthetic game-face kit (tools/facegen/facekit.h) and
// the rows of "facialpiecescount" for the main database.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/facegen/facekit.h"
#include "tools/kvbig/bigwriter.h"
#include "tools/shapetool/png_io.h"
#include "tools/usage.h"

namespace {

const char kHelp[] =
    "usage: facegen KITFOLDER DBFOLDER\n"
    "       facegen --png FILE\n"
    "\n"
    "Writes the game-face kit into KITFOLDER: the four base faces\n"
    "\"00_morphbaseface_N.fsh\" and every piece of the nine kinds in the three\n"
    "tones (\"01_mouth_T_CCCC.fsh\" ... \"09_eyes_T_CCCC.fsh\", brows and facial\n"
    "hair \"07_browsS_T_CCCC.fsh\", \"08_facial_hairS_T_CCCC.fsh\" by style and\n"
    "colour), each a shape file of one 32-bit shape whose position word places\n"
    "it in the face (docs/formats/gameface.md); and the table\n"
    "\"facialpiecescount\" (featureindex, skintone, count) as\n"
    "DBFOLDER/facialpiecescount.schema and .csv. kvbig packs the kit folder into\n"
    "the front end's \"gamefaceFE.big\".\n"
    "\n"
    "--png  composes a sheet of sample faces (every skin, shade 0 and 15, a\n"
    "       spread of choices) on the CPU by the game's rules and writes it\n"
    "       as a PNG to look at.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "facegen: %s\n", message.c_str());
  return 1;
}

bool Write(const std::string& path, const std::string& text) {
  return kvbig::WriteFile(path, kvbig::Bytes(text.begin(), text.end()));
}

int Sheet(const std::string& path) {
  facegen::Kit kit;
  std::string error;
  if (!facegen::MakeKit(&kit, &error)) return Fail(error);
  constexpr int kCols = 4, kRows = 4;
  shapetool::Image sheet;
  sheet.width = facegen::kBaseWidth * kCols;
  sheet.height = facegen::kBaseHeight * kRows;
  sheet.pixels.assign(static_cast<size_t>(sheet.width * sheet.height), 0xFF000000u);
  for (int i = 0; i < kCols * kRows; ++i) {
    facegen::FaceChoice f;
    f.skin = i % 4;
    f.shade = (i / 4) % 2 ? 15 : 0;
    const int skintone = facegen::SkintoneOf(f.skin);
    for (int k = 0; k < facegen::kKinds; ++k) {
      const int n = facegen::PieceCount(k, skintone);
      f.choices[k] = n > 0 ? (i * (k + 1)) % n : 0;
    }
    f.choices[facegen::kAgeKind] = (i * 5) % 15;
    f.browsColour = i % 4;
    f.facialHairColour = (i / 2) % 4;
    const facegen::Picture face = facegen::ComposeFace(kit, f);
    const int ox = (i % kCols) * facegen::kBaseWidth, oy = (i / kCols) * facegen::kBaseHeight;
    for (int y = 0; y < face.height; ++y)
      for (int x = 0; x < face.width; ++x)
        sheet.pixels[static_cast<size_t>((oy + y) * sheet.width + ox + x)] =
            face.pixels[static_cast<size_t>(y * face.width + x)];
  }
  if (!shapetool::WritePng(path, sheet, &error)) return Fail(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (kvtool::AnswerHelp(argc, argv, kHelp)) return 0;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--png") return Sheet(args[1]);
  if (args.size() != 2 || args[0].rfind("--", 0) == 0) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  facegen::Kit kit;
  std::string error;
  if (!facegen::MakeKit(&kit, &error)) return Fail(error);
  for (const auto& [name, bytes] : kit.files)
    if (!kvbig::WriteFile(args[0] + "/" + name, bytes)) return Fail("cannot write " + args[0] + "/" + name);
  if (!Write(args[1] + "/facialpiecescount.schema", facegen::PieceCountSchema()) ||
      !Write(args[1] + "/facialpiecescount.csv", facegen::PieceCountCsv()))
    return Fail("cannot write the table into " + args[1]);
  return 0;
}
