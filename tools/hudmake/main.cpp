// hudmake: the HUD's layout file from a layout text, and the HUD's texture
// pages.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/hudmake/hudmake.h"
#include "tools/usage.h"

namespace {

// The usage text serves two outcomes: a help request, which exits 0, and a wrong argument count,
// which sends it to stderr and exits 2.
const char kHelp[] =
    "usage: hudmake TEXT OUT.hud\n"
    "       hudmake --atlas OUTDIR\n"
    "\n"
    "TEXT OUT.hud   writes the layouts of TEXT as the HUD's layout file (\"indctors.hud\"):\n"
    "               a relocatable tree of groups, each with its name, anchor and\n"
    "               124-byte elements (docs/formats/hud-layout.md). Every image an\n"
    "               element names must be one that --atlas draws.\n"
    "--atlas        writes the HUD's pages as OUTDIR/indc.png (the indicators' sub-\n"
    "               images), OUTDIR/tpdb.png (\"slow\") and OUTDIR/indi.png (\"thrw\",\n"
    "               \"vert\"), white with their shapes in alpha, and OUTDIR/hud.txt, the\n"
    "               page description for \"shapetool page\" with every sub-image's rectangle.\n"
    "Exit code 1 for a bad text or an output that cannot be written, 2 for a wrong\n"
    "command line.\n";

// Returns the exit code so that main can report and leave in one statement. The default 1 covers
// bad texts and failed outputs.
int Fail(const std::string& message, int code = 1) {
  std::fprintf(stderr, "hudmake: %s\n", message.c_str());
  return code;
}

// A path that cannot be opened needs no test of its own: writing to a failed stream leaves it
// failed, and the return value reports that. Missing folders are not created.
bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (kvtool::AnswerHelp(argc, argv, kHelp)) return 0;
  // This form is tested before the general one because both have three arguments. A layout text
  // named exactly "--atlas" therefore cannot be given as TEXT.
  if (argc == 3 && std::string(argv[1]) == "--atlas") {
    const std::string dir = argv[2];
    // The pages are drawn once and used for both the PNGs and the description, so the rectangles
    // in hud.txt belong to the images just written.
    const std::vector<hudmake::Page> pages = hudmake::Pages();
    std::string error;
    for (const hudmake::Page& p : pages)
      if (!shapetool::WritePng(dir + "/" + p.code + ".png", p.image, &error)) return Fail(error);
    const std::string description = hudmake::PageDescription(pages);
    if (!WriteFile(dir + "/hud.txt", description.data(), description.size()))
      return Fail("cannot write " + dir + "/hud.txt");
    return 0;
  }
  if (argc != 3) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return Fail(std::string("cannot read ") + argv[1]);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<hudmake::Layout> layouts;
  std::string error;
  if (!hudmake::Parse(text, &layouts, &error)) return Fail(std::string(argv[1]) + ": " + error);
  // Image names are checked before the output is opened, so an unknown name leaves an existing
  // OUT.hud untouched. An element with no image is skipped.
  for (const hudmake::Layout& l : layouts)
    for (const hudmake::Element& e : l.elements)
      if (!e.image.empty() && !hudmake::PageHasImage(e.image))
        return Fail(std::string(argv[1]) + ": layout " + l.name + " names the image \"" + e.image +
                    "\", which no page holds");
  const std::vector<uint8_t> bytes = reloctree::Write(hudmake::Tree(layouts));
  if (!WriteFile(argv[2], bytes.data(), bytes.size())) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
