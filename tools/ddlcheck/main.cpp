// ddlcheck: parses a data-description file (the layouts of the records in
// data blocks) after the built-in types, as the game's type database does,
// and prints every type.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/allocator.h"
#include "tools/kvbig/toolmain.h"
#include "vorn/data/typedb.h"

namespace {

// Runs a data-description file through the type database and prints the types that result. main
// starts the memory, creates the database, adds the built-in types and then parses the file, in
// that order, since the file's declarations may use the built-in types. A status other than 1 from
// either step ends the run through Fail.
const char kHelp[] =
    "usage: ddlcheck [--quiet] FILE\n"
    "\n"
    "Parses the declarations of FILE after the built-in types, as the game's\n"
    "type database does, and prints each type in the order declared: its\n"
    "kind (0 record, 1 ptr, 2 String, 3 AssetName, 4 pad, 5 i8, 6 i16, 7 i32,\n"
    "8 i64, 9 i128, 10 f32, 11 f64), size (0: variable), alignment, whether\n"
    "it is plain and has handlers, then its members with their counts or\n"
    "count paths. On a failure it prints the status and the line and exits\n"
    "1. --quiet prints nothing on success.\n";

int Fail(const std::string& message) { return kvtool::Fail("ddlcheck", message); }

// One line for the type and one per member. The brackets hold a number for a fixed count and the
// path for a counted member, as in "f32 v[n]".
void Print(const VORN::TypeRecord* t) {
  std::printf("%s kind %d size %u align %u plain %d handlers %d\n", t->name.Text(), static_cast<int>(t->kind), t->size,
              t->alignment, t->plain, t->noHandlers ? 0 : 1);
  for (const VORN::TypeMember& m : t->members) {
    if (m.countPath.IsNull())
      std::printf("  %s %s[%d]\n", m.type->name.Text(), m.name.Text(), m.count);
    else
      std::printf("  %s %s[%s]\n", m.type->name.Text(), m.name.Text(), m.countPath.Text());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A result of 0 or more is the exit code; a negative one lets the run go on.
  if (const int rc = kvtool::HelpOrUsage(args, kHelp, 1); rc >= 0) return rc;
  bool quiet = false;
  // Recognised as the first argument alone; after FILE it counts as a second file and is refused.
  if (args[0] == "--quiet") {
    quiet = true;
    args.erase(args.begin());
  }
  if (args.size() != 1) return Fail("takes one FILE (see --help)");
  std::string text;
  if (!kvtool::ReadText(args[0], &text)) return Fail("cannot read " + args[0]);
  if (!NuvelMemory::Startup(64u << 20)) return Fail("no memory");
  auto* db = new VORN::TypeDatabase();
  if (const int status = db->AddBuiltInTypes(); status != 1) return Fail("built-in types: status " + std::to_string(status));
  const int status = db->Parse(text.data(), text.size());
  if (status != 1)
    return Fail(args[0] + ":" + std::to_string(db->Line()) + ": status " + std::to_string(status));
  if (quiet) return 0;
  // The list starts with the type declared last, so it is collected and printed from the back to
  // give the order of declaration.
  std::vector<const VORN::TypeRecord*> types;
  for (const VORN::TypeRecord* t = db->FirstType(); t; t = t->next) types.push_back(t);
  for (auto it = types.rbegin(); it != types.rend(); ++it) Print(*it);
  return 0;
}
