// seqbank: compiles the text tables of the synthetic sequence bank into
// "seqbank.bin", and prints a bank back as such a table.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/kvbig/toolmain.h"
#include "tools/savecatgen/savecat_writer.h"
#include "tools/seqbank/seqbank_writer.h"

namespace {

const char kHelp[] =
    "usage: seqbank OUTPUT SOURCE... [--saves SAVESOURCE...]\n"
    "       seqbank --dump BANK\n"
    "\n"
    "Compiles the sequence tables SOURCE... (in the order given) into the\n"
    "sequence bank OUTPUT (\"seqbank.bin\"). --dump reads BANK with the\n"
    "game's own reader and prints it as one table that compiles back into\n"
    "the same bytes. The save sources after --saves (the goalkeeper's save\n"
    "catalogue, see savecatgen --help) add their save and lead-in sequences.\n"
    "\n"
    "Source lines ('#' starts a comment):\n"
    "  seq NAME [node=N] [category=C] [kind=K] [group=G] [flags=F] [duration=D]\n"
    "      [speed=S] [turn=T] [blend=B] [travel=D] [direction=A] [phase=P]\n"
    "      [owntravel=D] [owndirection=A] [next=NAME] [loop=0|1]\n"
    "  members NAME...  /  alternatives NAME...  /  links NAME...\n"
    "  event TYPE TIME [offset=O] [angle=A] [distance=N] [height=H] [end=E] [bone=B] [below=L] [above=U]\n"
    "Lists and events belong to the sequence above them. Node kinds: 1 plain,\n"
    "3 variant, 4 special member, 7 group.\n";

// Puts the tool's name on the message; the result serves as the exit code.
int Fail(const std::string& message) { return kvtool::Fail("seqbank", message); }

// Reads the whole bank into memory and prints only after Dump has succeeded, so a bad bank puts
// nothing on standard output.
int DumpBank(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path);
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text, error;
  if (!seqbank::Dump(image, &text, &error)) {
    if (error.rfind("seqbank: ", 0) == 0) error.erase(0, 9);  // the reader names itself; Fail does too
    return Fail(path + ": " + error);
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}

}  // namespace

// Collects the entries of all sources before compiling them. OUTPUT is opened only once Write has
// succeeded, so a faulty source leaves an existing bank as it was.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A result of 0 or more is the exit code; a negative one means to go on.
  if (const int rc = kvtool::HelpOrUsage(args, kHelp, 2); rc >= 0) return rc;
  if (args[0] == "--dump") return args.size() == 2 ? DumpBank(args[1]) : Fail("--dump takes one bank");
  std::vector<seqbank::Entry> entries;
  std::string error;
  savecat::Source saves;
  bool savesFollow = false;
  // Starts at 1 because args[0] is the output.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--saves") {
      // Holds for all arguments that follow, so sequence tables have to come before --saves.
      savesFollow = true;
      continue;
    }
    std::string text;
    if (!kvtool::ReadText(args[i], &text)) return Fail("cannot read " + args[i]);
    // The same entries, saves and error text are handed on from source to source.
    if (savesFollow ? !savecat::Parse(text, args[i], &saves, &error) : !seqbank::Parse(text, args[i], &entries, &error))
      return Fail(error);
  }
  // The sequences from the saves go in behind those of the tables, which keep their positions in
  // the bank. Write then checks the names of both together.
  for (seqbank::Entry& e : savecat::Sequences(saves)) entries.push_back(std::move(e));
  std::vector<uint8_t> image;
  if (!seqbank::Write(entries, &image, &error)) return Fail(error);
  std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
  // A failed open shows up here as well, since writing to a failed stream leaves it failed.
  if (!out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size())))
    return Fail("cannot write " + args[0]);
  std::printf("%s: %zu sequences, %zu bytes\n", args[0].c_str(), entries.size(), image.size());
  return 0;
}
