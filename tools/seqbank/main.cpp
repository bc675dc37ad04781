// seqbank: compiles the text tables of the synthetic sequence bank into
// "seqbank.bin".
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/seqbank/seqbank_writer.h"

namespace {

const char kHelp[] =
    "usage: seqbank OUTPUT SOURCE...\n"
    "\n"
    "Compiles the sequence tables SOURCE... (in the order given) into the\n"
    "sequence bank OUTPUT (\"seqbank.bin\").\n"
    "\n"
    "Source lines ('#' starts a comment):\n"
    "  seq NAME [kind=K] [group=G] [flags=F] [duration=D] [speed=S] [turn=T]\n"
    "  event TYPE TIME [offset=O] [angle=A] [distance=N] [height=H] [end=E] [bone=B]\n"
    "An event belongs to the sequence above it.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "seqbank: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (args.size() < 2) {
    std::fputs(kHelp, stderr);
    return 1;
  }
  std::vector<seqbank::Entry> entries;
  std::string error;
  for (size_t i = 1; i < args.size(); ++i) {
    std::ifstream in(args[i], std::ios::binary);
    if (!in) return Fail("cannot read " + args[i]);
    std::ostringstream text;
    text << in.rdbuf();
    if (!seqbank::Parse(text.str(), args[i], &entries, &error)) return Fail(error);
  }
  std::vector<uint8_t> image;
  if (!seqbank::Write(entries, &image, &error)) return Fail(error);
  std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
  if (!out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size())))
    return Fail("cannot write " + args[0]);
  std::printf("%s: %zu sequences, %zu bytes\n", args[0].c_str(), entries.size(), image.size());
  return 0;
}
