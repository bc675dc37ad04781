// animskel: a skeleton text into the skeleton block the evaluators read
// (skeleton, pose layout, default mask, rest records, names), and a block
// printed back as such a text.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/enc/skeleton.h"
#include "platform/allocator.h"
#include "platform/memory.h"
#include "tools/kvbig/toolmain.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/typedb.h"

namespace {

// Converts between a skeleton text and a binary block, in either direction. Writing reads the
// text, parses it into a SkeletonIn, builds the whole block in memory and then stores it; --dump
// loads a block, fixes it up, finds its records and prints them as text. Both directions need the
// memory startup and the type database, so main sets these up before it looks at the mode. The
// parse, lookup and build steps return a reason as a string, where empty means success, and main
// or Dump passes that reason to Fail.
const char kHelp[] =
    "usage: animskel [--name NAME] IN.txt OUT.ebo\n"
    "       animskel --dump FILE.ebo\n"
    "\n"
    "Writes the skeleton of IN.txt as one data block exporting \"Skeleton\"\n"
    "(bone count, parents, the rest pose's inverse bind matrices),\n"
    "\"Skeleton.layout\" (the pose layout: runs, bone table, constants, mirror\n"
    "table), \"Skeleton.mask\" (the default blend mask), \"Skeleton.rest\"\n"
    "(rotation and translation of each bone at rest, 8 floats a bone),\n"
    "\"Skeleton.names\" and the node-data templates of the fourteen\n"
    "evaluator plug-ins, \"Skeleton.node.<plug-in>\" (e.g.\n"
    "\"Skeleton.node.SkelDeltaAnimEval\"). --name NAME exports them as NAME,\n"
    "NAME.layout, ... instead (e.g. \"FlagSkeleton\"). --dump checks a block's records and prints them as a\n"
    "skeleton text.\n"
    "\n"
    "IN.txt, one item a line ('#' starts a comment):\n"
    "  run COUNT COMPONENT...   the next COUNT bones carry these components\n"
    "                           (scale, rotation, translation; from the pose,\n"
    "                           or with \":const\" from the constants)\n"
    "  bone NAME PARENT TX TY TZ [rotation QX QY QZ QW] [scale SX SY SZ]\n"
    "       [mirror NAME]       PARENT an earlier bone or \"-\"; the placement\n"
    "                           is relative to the parent\n";

int Fail(const std::string& message) { return kvtool::Fail("animskel", message); }

// Gives null unless both the built-in types and the channel declarations register with status 1.
// The database is never deleted here; the one main gets serves until the process ends.
VORN::TypeDatabase* Database() {
  auto* db = new VORN::TypeDatabase();
  if (db->AddBuiltInTypes() != 1 || db->ParseText(VornAnim::ChannelDeclarations()) != 1) return nullptr;
  return db;
}

int Dump(VORN::TypeDatabase* db, const std::string& path) {
  std::string text;
  if (!kvtool::ReadText(path, &text)) return Fail("cannot read " + path);
  // The extra byte keeps the request above zero for an empty file. The block needs kAlignment,
  // which the string's own buffer does not promise, hence the copy.
  auto* b = static_cast<uint8_t*>(MEM_allocaligned("animskel block", text.size() + 1, VORN::Ebo::kAlignment, 0, 0));
  if (!b) return Fail("no memory");
  if (!text.empty()) std::memcpy(b, text.data(), text.size());
  // Fix gets the file's size, not the allocation's, so the spare byte is not taken for data. The
  // buffer is treated as an EboFile only after status 1, which keeps junk input away from the
  // record lookup.
  if (const int status = db->Fix(b, static_cast<uint32_t>(text.size())); status != 1)
    return Fail(path + ": the block does not fix up (status " + std::to_string(status) + ")");
  VornAnim::SkeletonRecords records;
  if (std::string why = VornAnim::FindSkeletonRecords(reinterpret_cast<VORN::EboFile*>(b), &records); !why.empty())
    return Fail(path + ": " + why);
  std::fputs(VornAnim::SkeletonText(VornAnim::ReadSkeleton(records)).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A result of zero or more is the exit code of a run that is already answered; a negative one
  // means carry on.
  if (const int rc = kvtool::HelpOrUsage(args, kHelp, 2); rc >= 0) return rc;
  if (!NuvelMemory::Startup(64u << 20)) return Fail("no memory");
  VORN::TypeDatabase* db = Database();
  if (!db) return Fail("the record declarations do not parse");
  if (args[0] == "--dump") {
    if (args.size() != 2) return Fail("--dump takes one FILE.ebo (see --help)");
    return Dump(db, args[1]);
  }
  std::string name = "Skeleton";
  // --name is accepted only in front: "--name Flag a.txt a.ebo" shrinks to the two paths, while
  // "a.txt a.ebo --name Flag" keeps four arguments and is refused below.
  if (args.size() == 4 && args[0] == "--name") {
    name = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  // The count is tested first, so args[0] exists when its first character is read. A leading '-'
  // there is taken for an unknown option, not a path.
  if (args.size() != 2 || args[0][0] == '-' || name.empty()) return Fail("takes [--name NAME] IN.txt OUT.ebo (see --help)");
  std::string text;
  if (!kvtool::ReadText(args[0], &text)) return Fail("cannot read " + args[0]);
  VornAnim::SkeletonIn skeleton;
  if (std::string why = VornAnim::ParseSkeleton(text, &skeleton); !why.empty()) return Fail(args[0] + ": " + why);
  std::vector<uint8_t> block;
  if (std::string why = VornAnim::WriteSkeletonBlock(skeleton, db, &block, name); !why.empty()) return Fail(why);
  // The output is opened only once the block is complete, so a fault in the text leaves an earlier
  // output file as it was.
  std::ofstream out(args[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  if (!out) return Fail("cannot write " + args[1]);
  return 0;
}
