// seqbank: compiles the text tables of the synthetic sequence bank into
// "seqbank.bin".
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/kvbig/toolmain.h"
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

int Fail(const std::string& message) { return kvtool::Fail("seqbank", message); }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const int rc = kvtool::HelpOrUsage(args, kHelp, 2); rc >= 0) return rc;
  std::vector<seqbank::Entry> entries;
  std::string error;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string text;
    if (!kvtool::ReadText(args[i], &text)) return Fail("cannot read " + args[i]);
    if (!seqbank::Parse(text, args[i], &entries, &error)) return Fail(error);
  }
  std::vector<uint8_t> image;
  if (!seqbank::Write(entries, &image, &error)) return Fail(error);
  std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
  if (!out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size())))
    return Fail("cannot write " + args[0]);
  std::printf("%s: %zu sequences, %zu bytes\n", args[0].c_str(), entries.size(), image.size());
  return 0;
}
