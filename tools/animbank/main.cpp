// animbank: the sequence bank tool. Prints a bank image ("animlist.bin")
// read with the game's own reader.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/animbank/bank_image.h"
#include "tools/kvbig/toolmain.h"

namespace {

const char kHelp[] =
    "usage: animbank --dump BANK\n"
    "\n"
    "--dump reads the sequence bank BANK (\"animlist.bin\") with the game's\n"
    "own reader and lists its counts, follow-up records and entries (kind,\n"
    "group, flags, links, events, alternatives). A malformed bank is refused\n"
    "with one line naming the fault.\n";

int Fail(const std::string& message) { return kvtool::Fail("animbank", message); }

int DumpBank(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path);
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text, error;
  if (!animbank::Describe(image, &text, &error)) return Fail(path + ": " + error);
  std::fputs(text.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const int rc = kvtool::HelpOrUsage(args, kHelp, 2); rc >= 0) return rc;
  if (args[0] == "--dump") return args.size() == 2 ? DumpBank(args[1]) : Fail("--dump takes one bank");
  return Fail("unknown command " + args[0]);
}
