// kvlz: packs and unpacks files in the LZ format.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/lz.h"
#include "platform/lzpack.h"
#include "tools/kvbig/bigwriter.h"
#include "tools/kvbig/toolmain.h"

namespace {

const char kHelp[] =
    "usage: kvlz pack [--member] IN OUT\n"
    "       kvlz unpack IN OUT\n"
    "       kvlz stats IN...\n"
    "\n"
    "pack    writes IN packed to OUT and prints the count of each command form\n"
    "        --member: as for an archive member: when the packed block is not\n"
    "        smaller or would not unpack in place (in unpacked size + 16 bytes),\n"
    "        OUT receives IN unchanged\n"
    "unpack  writes the unpacked data of the packed block IN to OUT\n"
    "stats   packs each IN in memory and prints sizes and command counts\n"
    "\n"
    "Command forms: copy2 (runs of 3-10 from up to 1024 back), copy3 (4-67 from\n"
    "up to 16384), copy4 (5-1028 from up to 131072), lit (4-112 literals), end.\n";

int Fail(const std::string& message) { return kvtool::Fail("kvlz", message); }

// The line is parsed by the kvlz corpus test with sscanf, so a change to its wording or field
// order has to be made there too.
void PrintStats(const char* name, size_t in, size_t out, const LzPackStats& s) {
  std::printf("%s: %zu -> %zu bytes; copy2 %zu copy3 %zu copy4 %zu lit %zu end %zu literals %zu\n", name, in,
              out, s.copy2, s.copy3, s.copy4, s.literalruns, s.ends, s.literals);
}

// --member may stand anywhere among the arguments; whatever else is given counts as a file name,
// and exactly two must remain.
int Pack(const std::vector<std::string>& args) {
  bool member = false;
  std::vector<std::string> rest;
  for (const std::string& a : args) {
    if (a == "--member")
      member = true;
    else
      rest.push_back(a);
  }
  if (rest.size() != 2) return Fail("pack needs IN and OUT");
  std::vector<uint8_t> in, out;
  if (!kvbig::ReadFile(rest[0], &in)) return Fail("cannot read " + rest[0]);
  LzPackStats stats;
  if (member) {
    // A false result means the block was not smaller or would not unpack in place. The input is
    // then copied to OUT, and the command still succeeds.
    if (!LZ_packmember(in.data(), in.size(), &out, &stats)) {
      out = in;
      std::printf("%s: stored unpacked (%zu bytes)\n", rest[0].c_str(), in.size());
    }
  } else {
    out = LZ_pack(in.data(), in.size(), &stats);
  }
  if (!kvbig::WriteFile(rest[1], out)) return Fail("cannot write " + rest[1]);
  PrintStats(rest[0].c_str(), in.size(), out.size(), stats);
  return 0;
}

// Writes OUT only after the whole block has been unpacked, so bad input leaves an existing OUT
// alone.
int Unpack(const std::vector<std::string>& args) {
  if (args.size() != 2) return Fail("unpack needs IN and OUT");
  std::vector<uint8_t> in;
  if (!kvbig::ReadFile(args[0], &in)) return Fail("cannot read " + args[0]);
  size_t length = 0;
  // Two results: the return value is the unpacked size, while length receives the size of the
  // packed block and stays 0 for bad input.
  const size_t size = LZ_packedlength(in.data(), in.size(), &length);
  // The packed length alone tells a sound block: the block of an empty file
  // unpacks to nothing.
  if (length == 0) return Fail(args[0] + " is not a valid packed block");
  std::vector<uint8_t> out(size);
  // With size 0 there is nothing to unpack and the call's result does not count, so the block of
  // an empty file gives an empty OUT.
  if (LZ_unpack(in.data(), in.size(), out.data(), out.size()) != size && size != 0)
    return Fail(args[0] + " is not a valid packed block");
  if (!kvbig::WriteFile(args[1], out)) return Fail("cannot write " + args[1]);
  return 0;
}

// Writes no files. It stops at the first input it cannot read, after the lines of the earlier ones
// are already printed.
int Stats(const std::vector<std::string>& args) {
  if (args.empty()) return Fail("stats needs IN");
  for (const std::string& a : args) {
    std::vector<uint8_t> in;
    if (!kvbig::ReadFile(a, &in)) return Fail("cannot read " + a);
    // Declared inside the loop, so the counts of one file do not run into the next.
    LzPackStats stats;
    const std::vector<uint8_t> out = LZ_pack(in.data(), in.size(), &stats);
    PrintStats(a.c_str(), in.size(), out.size(), stats);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return kvtool::Dispatch(argc, argv, "kvlz", kHelp, {{"pack", Pack}, {"unpack", Unpack}, {"stats", Stats}});
}
