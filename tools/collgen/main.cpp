// collgen: writes stadium collision files from a text list of boxes and
// triangles (the text is described in collwriter.h).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/collgen/collwriter.h"
#include "tools/kvbig/toolmain.h"

namespace {

// Turns one text of boxes and triangles into a collision image and writes that same image to one
// file or several. main reads the text, has it parsed into objects and serialised once, then
// either writes it to the path given or repeats the write under a numbered name for each stadium.
// Its own failures leave through Fail with a message and exit code 1.
const char kHelp[] =
    "usage: collgen INPUT OUTPUT\n"
    "       collgen INPUT FOLDER STADIUM...\n"
    "\n"
    "Reads the text list of boxes and triangles INPUT and writes the stadium\n"
    "collision file OUTPUT, or FOLDER/coll<STADIUM>.bin for each stadium\n"
    "number given. INPUT, one statement a line ('#' starts a comment):\n"
    "  box X0 Y0 Z0 X1 Y1 Z1            a closed box from its min to its max corner\n"
    "  object                           starts an object of triangles\n"
    "  tri AX AY AZ BX BY BZ CX CY CZ   a triangle of that object, normal (B-A)x(C-A)\n"
    "  pair I J                         a vertex pair of the current object\n"
    "Units are the match's: 48 a yard, y up, the pitch centred on the origin.\n"
    "Edges of faces below 32 units keep players off; every face stops the ball.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "collgen: %s\n", message.c_str());
  return 1;
}

bool Write(const std::string& path, const std::vector<uint8_t>& image) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  // Flushing before the state is tested brings out errors that could still wait in the buffer; a
  // file that did not open also gives false here.
  return static_cast<bool>(out.flush());
}

bool IsStadiumNumber(const std::string& s) {
  // At most nine digits keep std::stoi in main within int: 999999999 fits, ten digits might not.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A result below zero means carry on; args[0] and args[1] are read below without another size
  // check.
  if (const int rc = kvtool::HelpOrUsage(args, kHelp, 2); rc >= 0) return rc;
  std::string text;
  if (!kvtool::ReadText(args[0], &text)) return Fail("cannot read " + args[0]);
  std::vector<collgen::Object> objects;
  std::string error;
  if (!collgen::ParseText(text, &objects, &error)) return Fail(args[0] + ": " + error);
  const std::vector<uint8_t> image = collgen::WriteImage(objects);
  if (args.size() == 2) return Write(args[1], image) ? 0 : Fail("cannot write " + args[1]);
  for (size_t i = 2; i < args.size(); ++i) {
    if (!IsStadiumNumber(args[i])) return Fail("not a stadium number: " + args[i]);
    // Going through a number drops leading zeros, so 007 gives coll7.bin.
    const std::string path = args[1] + "/coll" + std::to_string(std::stoi(args[i])) + ".bin";
    if (!Write(path, image)) return Fail("cannot write " + path);
  }
  return 0;
}
