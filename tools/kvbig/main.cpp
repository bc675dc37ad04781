// kvbig: makes, lists and extracts BIG archives. "create" also writes the
// archive's ".bh" header file beside it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bigfile.h"
#include "platform/lz.h"
#include "tools/kvbig/bigwriter.h"
#include "tools/kvbig/toolmain.h"

namespace {

const char kHelp[] =
    "usage: kvbig create [--kind 1|2|3] [--width D] [--pack] ARCHIVE FOLDER\n"
    "       kvbig list ARCHIVE\n"
    "       kvbig extract [--unpack] ARCHIVE FOLDER\n"
    "\n"
    "create   packs every file below FOLDER into ARCHIVE (member names are the\n"
    "         files' paths relative to FOLDER, with \"/\", in sorted order) and\n"
    "         writes the header file beside it (ARCHIVE less its extension, \".bh\")\n"
    "         --kind 1   header 0xC0 0xFB, 3-byte offsets and sizes\n"
    "         --kind 2   header \"BIGF\", 4-byte offsets and sizes (default)\n"
    "         --kind 3   header \"BIG\" and the digit D (--width, 1 to 8, default 4)\n"
    "         --pack     stores members LZ-packed where that makes them smaller and\n"
    "                    they unpack in place (in unpacked size + 16 bytes)\n"
    "list     prints index, offset, size and name of every member; packed\n"
    "         members show their unpacked size\n"
    "extract  writes every member below FOLDER (--unpack: packed members\n"
    "         unpacked); names that would leave FOLDER are refused\n";

int Fail(const std::string& message) { return kvtool::Fail("kvbig", message); }

// Builds both the archive and its header in memory before writing either, so a folder, read or
// layout error leaves existing output files alone.
int Create(const std::vector<std::string>& args) {
  kvbig::Options o;
  std::vector<std::string> rest;
  // Options may stand before, between or after the two paths.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--pack") {
      // A --kind or --width given as the last argument has no value, fails the next test and is
      // reported as an unknown option.
      o.pack = true;
    } else if ((args[i] == "--kind" || args[i] == "--width") && i + 1 < args.size()) {
      // Text that is not a number becomes 0, which WriteArchive rejects as a kind. The width is
      // checked there too, but only for kind 3.
      const int v = std::atoi(args[i + 1].c_str());
      (args[i] == "--kind" ? o.kind : o.width) = v;
      ++i;
    } else if (args[i].rfind("--", 0) == 0) {
      return Fail("unknown option " + args[i]);
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.size() != 2) return Fail("create needs ARCHIVE and FOLDER (see --help)");
  std::vector<std::string> names;
  std::string error;
  if (!kvbig::ListFolder(rest[1], &names, &error)) return Fail(error);
  std::vector<kvbig::Member> members;
  // Keeps the sorted order of ListFolder, which becomes the directory order and the order of the
  // data.
  for (const std::string& n : names) {
    kvbig::Member m;
    m.name = n;
    if (!kvbig::ReadFile(rest[1] + "/" + n, &m.data)) return Fail("cannot read " + n);
    members.push_back(std::move(m));
  }
  // Must come before WriteArchive, because packing changes the sizes from which the offsets are
  // computed.
  kvbig::PackMembers(&members, o);
  kvbig::Bytes image, header;
  if (!kvbig::WriteArchive(members, o, &image, &error)) return Fail(error);
  // Reads the entries back from the new image, so an archive that fails BIGFILE_check is reported
  // before anything is written.
  if (!kvbig::WriteBigHeader(image, &header, &error)) return Fail(error);
  if (!kvbig::WriteFile(rest[0], image)) return Fail("cannot write " + rest[0]);
  const std::string bh = kvbig::BigHeaderPath(rest[0]);
  // The archive is already on disk here, so a failure at this point leaves it without a matching
  // new header file.
  if (!kvbig::WriteFile(bh, header)) return Fail("cannot write " + bh);
  size_t packed = 0;
  // Each flag adds 0 or 1. Only members packed in this run count; a file that was already an LZ
  // block when read is not marked.
  for (const kvbig::Member& m : members) packed += m.packed;
  std::printf("%s: %zu members (%zu packed), %zu bytes; %s\n", rest[0].c_str(), members.size(), packed,
              image.size(), bh.c_str());
  return 0;
}

// List and Extract slice the image by the offsets and sizes of its directory without bounds checks
// of their own, so the image has to pass BIGFILE_check here first.
bool Load(const std::string& path, kvbig::Bytes* image, std::string* error) {
  if (!kvbig::ReadFile(path, image)) {
    *error = "cannot read " + path;
    return false;
  }
  if (const char* fault = BIGFILE_check(image->data(), image->size())) {
    *error = path + ": " + fault;
    return false;
  }
  return true;
}

// Prints the directory in stored order. The size column is the stored size; packed members get
// their unpacked size added at the end.
int List(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("list needs ARCHIVE");
  kvbig::Bytes image;
  std::string error;
  if (!Load(args[0], &image, &error)) return Fail(error);
  const uint32_t count = BIGFILE_count(image.data(), image.size());
  std::printf("kind %d, %u members, header %u bytes\n", BIGFILE_kind(image.data(), image.size()), count,
              BIGFILE_headerlength(image.data(), image.size()));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0, size = 0;
    const char* name =
        BIGFILE_lookup(image.data(), image.size(), nullptr, static_cast<int>(i), &offset, &size);
    // Judges the member by its bytes, since the directory entry yields only offset, size and name.
    // Zero means it is listed as a plain member.
    const size_t unpacked = kvbig::PackedMemberSize(image.data() + offset, size);
    if (unpacked)
      std::printf("%5u %10u %10u %s (packed, %zu unpacked)\n", i, offset, size, name, unpacked);
    else
      std::printf("%5u %10u %10u %s\n", i, offset, size, name);
  }
  return 0;
}

// Writes members one at a time in directory order and stops at the first failure, so members
// written before it stay in the folder.
int Extract(const std::vector<std::string>& args) {
  bool unpack = false;
  std::vector<std::string> rest;
  // Anything other than --unpack counts as a path, so a mistyped option next to both paths makes
  // three and is caught by the count below.
  for (const std::string& a : args) {
    if (a == "--unpack")
      unpack = true;
    else
      rest.push_back(a);
  }
  if (rest.size() != 2) return Fail("extract needs ARCHIVE and FOLDER");
  kvbig::Bytes image;
  std::string error;
  if (!Load(rest[0], &image, &error)) return Fail(error);
  const uint32_t count = BIGFILE_count(image.data(), image.size());
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0, size = 0;
    const std::string name =
        BIGFILE_lookup(image.data(), image.size(), nullptr, static_cast<int>(i), &offset, &size);
    // The name comes from the archive and is joined to the folder below, so it is checked before
    // any path is built from it. One refused name ends the whole run.
    if (!kvbig::SafeMemberName(name)) return Fail("member name leaves the folder: " + name);
    // A copy of the stored bytes, so replacing them with unpacked data leaves the image intact for
    // later members.
    kvbig::Bytes data(image.begin() + offset, image.begin() + offset + size);
    // Without --unpack this stays 0, and packed members are written out exactly as stored.
    const size_t unpacked = unpack ? kvbig::PackedMemberSize(data.data(), data.size()) : 0;
    if (unpacked) {
      kvbig::Bytes out(unpacked);
      // Unpacks into a separate buffer of exactly the expected size; any other length returned is
      // an error, so a partly unpacked file is not written.
      if (LZ_unpack(data.data(), data.size(), out.data(), out.size()) != unpacked)
        return Fail("cannot unpack " + name);
      data.swap(out);
    }
    // Subfolders named in the member, such as "a" in "a/b.txt", are created by WriteFile.
    if (!kvbig::WriteFile(rest[1] + "/" + name, data)) return Fail("cannot write " + name);
  }
  return 0;
}

}  // namespace

// Each command function receives only the arguments after its own name, and its return value
// becomes the exit code.
int main(int argc, char** argv) {
  return kvtool::Dispatch(argc, argv, "kvbig", kHelp,
                          {{"create", Create}, {"list", List}, {"extract", Extract}});
}
