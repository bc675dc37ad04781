// savecatgen: compiles the goalkeeper's save catalogue source into
// "savecat.bin", and prints a catalogue back as entry lines.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "match/players/savecat.h"
#include "tools/kvbig/toolmain.h"
#include "tools/savecatgen/savecat_writer.h"

namespace {

const char kHelp[] =
    "usage: savecatgen OUTPUT SOURCE...\n"
    "       savecatgen --dump CATALOGUE\n"
    "\n"
    "Compiles the save sources SOURCE... (in the order given) into the save\n"
    "catalogue OUTPUT (\"savecat.bin\"): every save with no lead-in and with\n"
    "each lead-in its mask allows, slot = lead-in ticks + contact frame, each\n"
    "mirror after its save. --dump reads CATALOGUE with the game's own reader\n"
    "and prints it as entry lines that compile back into the same bytes.\n"
    "\n"
    "Source lines ('#' starts a comment):\n"
    "  leadin NAME ticks=T heading=H distance=D mask=M\n"
    "  save NAME kind=catch|parry|miss frame=F contact=H,D landing=H,D height=Y\n"
    "       mask=M getup=T pose=POSE duration=D [mirror=NAME]\n"
    "  entry SLOT SAVE LEADIN|- contact=H,D landing=H,D height=Y mask=M kind=K\n"
    "       outcome=O getup=T pose=POSE\n";

// Hands back kvtool::Fail's result, so a caller can report an error and leave with the exit status
// in one return.
int Fail(const std::string& message) { return kvtool::Fail("savecatgen", message); }

// The order matters: SAVECAT_load fills the library's own catalogue, and FromLoaded then reads
// that catalogue, not the image built here.
int Dump(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path);
  // The parentheses round the first iterator are needed: without them C++ reads the line as a
  // function declaration.
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char error[160] = "";
  if (!SAVECAT_load(image.data(), image.size(), error, sizeof error)) return Fail(path + ": " + error);
  std::fputs(savecat::Print(savecat::FromLoaded()).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Zero or more is an exit status to return at once; only a negative value lets the run go on.
  if (const int rc = kvtool::HelpOrUsage(args, kHelp, 2); rc >= 0) return rc;
  if (args[0] == "--dump") return args.size() == 2 ? Dump(args[1]) : Fail("--dump takes one catalogue");
  savecat::Source source;
  std::string error;
  // All sources gather in one Source before anything is compiled, so a lead-in from the last file
  // still pairs with a save from the first.
  for (size_t i = 1; i < args.size(); ++i) {
    std::string text;
    if (!kvtool::ReadText(args[i], &text)) return Fail("cannot read " + args[i]);
    if (!savecat::Parse(text, args[i], &source, &error)) return Fail(error);
  }
  std::vector<savecat::Entry> entries;
  std::vector<uint8_t> image;
  // Both steps finish before the output is opened, so a source error leaves an existing catalogue
  // file as it was.
  if (!savecat::Compile(source, &entries, &error) || !savecat::Write(entries, &image, &error)) return Fail(error);
  std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
  // A failed open is reported here too, since writing to a stream already in a failed state tests
  // false.
  if (!out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size())))
    return Fail("cannot write " + args[0]);
  std::printf("%s: %zu entries, %zu bytes\n", args[0].c_str(), entries.size(), image.size());
  return 0;
}
