// formgen: compiles the formation text sources into the formation files and
// "formindex.kpr" (kvbig then packs the folder into "formdata.big"), and the
// formation names list into the rows of "teamformationnames" for dbbuild.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tools/formgen/formsource.h"
#include "tools/kvbig/bigwriter.h"

namespace {

const char kHelp[] =
    "usage: formgen [--names NAMES DBFOLDER] OUTFOLDER SOURCE...\n"
    "\n"
    "Compiles each formation source (NAME.txt, see tools/formgen/formsource.h)\n"
    "into OUTFOLDER/name.frm and writes OUTFOLDER/formindex.kpr listing them in\n"
    "the order given. The sources' full names (the file names less \".txt\") must\n"
    "resolve the one-fewer links they name.\n"
    "\n"
    "--names   reads NAMES (lines \"ID NAME\") and writes the table\n"
    "          \"teamformationnames\" (formationid, formationname) as\n"
    "          DBFOLDER/teamformationnames.schema and .csv; every name must\n"
    "          be a source's full name or, with \"N\" added, one.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "formgen: %s\n", message.c_str());
  return 1;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string b = slash == std::string::npos ? path : path.substr(slash + 1);
  if (b.size() > 4 && b.compare(b.size() - 4, 4, ".txt") == 0) b.resize(b.size() - 4);
  return b;
}

bool Write(const std::string& path, const std::string& text) {
  return kvbig::WriteFile(path, kvbig::Bytes(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string namesPath, dbFolder;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (args[i] == "--names" && i + 2 < args.size()) {
      namesPath = args[i + 1];
      dbFolder = args[i + 2];
      i += 2;
    } else if (args[i].rfind("--", 0) == 0) {
      return Fail("unknown option " + args[i] + " (see --help)");
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.size() < 2) return Fail("needs OUTFOLDER and at least one SOURCE (see --help)");
  std::vector<formgen::Source> sources;
  std::set<std::string> fullNames;
  for (size_t i = 1; i < rest.size(); ++i) {
    kvbig::Bytes bytes;
    if (!kvbig::ReadFile(rest[i], &bytes)) return Fail("cannot read " + rest[i]);
    formgen::Source s;
    std::string error;
    if (!formgen::ParseSource(std::string(bytes.begin(), bytes.end()), BaseName(rest[i]), &s, &error))
      return Fail(rest[i] + ": " + error);
    if (!fullNames.insert(s.fullName).second) return Fail("two sources named " + s.fullName);
    sources.push_back(std::move(s));
  }
  if (sources.size() > 120) return Fail("more than 120 formations");
  for (const formgen::Source& s : sources)
    if (!s.fewer.empty() && !fullNames.count(s.fewer))
      return Fail(s.fullName + ": one-fewer formation " + s.fewer + " has no source");
  for (const formgen::Source& s : sources)
    if (!kvbig::WriteFile(rest[0] + "/" + formgen::MemberName(s), formgen::WriteRecord(s)))
      return Fail("cannot write into " + rest[0]);
  if (!kvbig::WriteFile(rest[0] + "/formindex.kpr", formgen::WriteIndex(sources)))
    return Fail("cannot write " + rest[0] + "/formindex.kpr");
  if (!namesPath.empty()) {
    kvbig::Bytes bytes;
    if (!kvbig::ReadFile(namesPath, &bytes)) return Fail("cannot read " + namesPath);
    std::vector<formgen::NameRow> rows;
    std::string error;
    if (!formgen::ParseNames(std::string(bytes.begin(), bytes.end()), &rows, &error))
      return Fail(namesPath + ": " + error);
    for (const formgen::NameRow& r : rows)
      if (!fullNames.count(r.name) && !fullNames.count(r.name + "N"))
        return Fail(namesPath + ": " + r.name + " names no formation");
    if (!Write(dbFolder + "/teamformationnames.schema", formgen::NamesSchema()) ||
        !Write(dbFolder + "/teamformationnames.csv", formgen::NamesCsv(rows)))
      return Fail("cannot write into " + dbFolder);
  }
  std::printf("formgen: %zu formations into %s\n", sources.size(), rest[0].c_str());
  return 0;
}
