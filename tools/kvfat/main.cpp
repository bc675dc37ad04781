// kvfat: builds the archive index over a set of BIG archives, and looks
// paths up in one.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fat.h"
#include "platform/memory.h"
#include "tools/kvbig/bigwriter.h"
#include "tools/kvbig/toolmain.h"
#include "tools/kvfat/fatwriter.h"

namespace {

const char kHelp[] =
    "usage: kvfat build [--root DIR] INDEX ARCHIVE...\n"
    "       kvfat find INDEX PATH...\n"
    "       kvfat list INDEX\n"
    "\n"
    "build  writes INDEX over the archives: one entry per member, keyed by the\n"
    "       member's name lower-cased with \"/\". Each archive needs its \".bh\"\n"
    "       header file beside it (kvbig create writes both). Archive names are\n"
    "       stored relative to DIR (default: the folder of INDEX). Members that\n"
    "       are LZ blocks unpacking in place are marked packed with their\n"
    "       unpacked size. Later archives win over earlier ones for one path.\n"
    "find   prints archive, member slot, size and packed flag of each path\n"
    "list   prints the archive names and the entry count\n";

int Fail(const std::string& message) { return kvtool::Fail("kvfat", message); }

// Collects the names and rows of all archives in memory and writes INDEX last, so an archive that
// is refused leaves an earlier INDEX as it was.
int Build(const std::vector<std::string>& args) {
  std::string root;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--root" && i + 1 < args.size())
      root = args[++i];
    else if (args[i].rfind("--", 0) == 0)
      return Fail("unknown option " + args[i]);
    else
      rest.push_back(args[i]);
  }
  // rest[0] is INDEX and the archives follow from rest[1], in the order that decides which one
  // wins.
  if (rest.size() < 2) return Fail("build needs INDEX and at least one ARCHIVE (see --help)");
  namespace fs = std::filesystem;
  // "data/kivo.fat" gives "data". A bare "kivo.fat" has no parent and gives an empty string, which
  // the next line turns into the current folder.
  if (root.empty()) root = fs::path(rest[0]).parent_path().string();
  if (root.empty()) root.assign(1, '.');
  std::vector<std::string> names;
  std::vector<kvfat::Row> rows;
  std::string error;
  for (size_t i = 1; i < rest.size(); ++i) {
    kvfat::Archive a;
    std::error_code ec;
    // With root "/d/data", "/d/data/gui/fe.big" is stored as "gui/fe.big"; generic_string keeps
    // the separators "/" on each platform.
    a.name = fs::relative(fs::absolute(rest[i]), fs::absolute(root), ec).generic_string();
    // A result that starts with ".." has climbed out of the root, so the index has no name for
    // that archive.
    if (ec || a.name.empty() || a.name.rfind("..", 0) == 0) return Fail(rest[i] + " is not below " + root);
    if (!kvbig::ReadFile(rest[i], &a.image)) return Fail("cannot read " + rest[i]);
    const std::string bh = kvbig::BigHeaderPath(rest[i]);
    if (!kvbig::ReadFile(bh, &a.header)) return Fail("cannot read " + bh + " (the archive's header file)");
    // The count of names before the push is this archive's number, so the push must come after the
    // call. The cast wraps beyond 255, but WriteIndex refuses more than 256 names before an index
    // is written.
    if (!kvfat::ArchiveRows(a, static_cast<uint8_t>(names.size()), &rows, &error)) return Fail(error);
    names.push_back(a.name);
  }
  kvfat::Bytes index;
  std::vector<std::string> warnings;
  if (!kvfat::WriteIndex(names, rows, &index, &warnings, &error)) return Fail(error);
  // Warnings go to stderr and do not stop the build: the index is still written and the exit code
  // is still 0.
  for (const std::string& w : warnings) std::fprintf(stderr, "kvfat: warning: %s\n", w.c_str());
  if (!kvbig::WriteFile(rest[0], index)) return Fail("cannot write " + rest[0]);
  std::printf("%s: %zu archives, %zu entries\n", rest[0].c_str(), names.size(), rows.size());
  return 0;
}

// Loads and mounts an index; the lookups need the heaps.
bool Mount(const std::string& path, kvfat::Bytes* block, System::FAT* fat) {
  if (!kvbig::ReadFile(path, block)) {
    Fail("cannot read " + path);
    return false;
  }
  if (!fat->Build(block->data(), block->size())) {
    Fail(path + " is not a valid index");
    return false;
  }
  return true;
}

// Looks up every path even after a miss. The exit code is 2 when at least one is missing, which a
// script can tell from the 1 of an index that would not load.
int Find(const std::vector<std::string>& args) {
  if (args.size() < 2) return Fail("find needs INDEX and PATH");
  // Declared before the FAT that is built from it, so it is destroyed after it.
  kvfat::Bytes block;
  System::FAT fat;
  if (!Mount(args[0], &block, &fat)) return 1;
  int missing = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    // The path is passed as typed; matching case and slashes is left to the lookup.
    const System::FatEntry* e = fat.Find(args[i].c_str());
    if (!e) {
      std::printf("%s: not in the index\n", args[i].c_str());
      ++missing;
      continue;
    }
    std::printf("%s: archive %s slot %u size %u%s\n", args[i].c_str(), fat.ArchiveName(e->Archive()),
                e->Member(), e->Size(), e->Packed() ? " packed" : "");
  }
  return missing ? 2 : 0;
}

int List(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("list needs INDEX");
  kvfat::Bytes block;
  System::FAT fat;
  if (!Mount(args[0], &block, &fat)) return 1;
  // The printed number is the one the entries store for their archive.
  for (uint32_t i = 0; i < fat.ArchiveCount(); ++i) std::printf("%3u %s\n", i, fat.ArchiveName(i));
  std::printf("%u entries\n", fat.EntryCount());
  return 0;
}

// Reading an index needs the heaps (the index lives in a heap block).
template <int (*Run)(const std::vector<std::string>&)>
int WithHeap(const std::vector<std::string>& args) {
  // 32 MiB, set up before Run because Run builds its FAT straight away.
  if (!MEM_initmainheap(32u << 20)) return Fail("cannot start the heap");
  return Run(args);
}

}  // namespace

// Build runs without the heap since it mounts no index. The two WithHeap instances are plain
// functions with the same signature as Build, so all three fit one table.
int main(int argc, char** argv) {
  return kvtool::Dispatch(argc, argv, "kvfat", kHelp,
                          {{"build", Build}, {"find", WithHeap<Find>}, {"list", WithHeap<List>}});
}
