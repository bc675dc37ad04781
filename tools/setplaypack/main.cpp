// setplaypack: packs the set-play routines into the library the match reads
// ("setplays.bin" and "setplays.big"), and prints a library back.
#include <cstdio>
#include <string>
#include <vector>

#include "anim/matchbank.h"
#include "match/rules/setplaylib.h"
#include "tools/kvbig/bigwriter.h"
#include "tools/kvbig/toolmain.h"
#include "tools/setplaypack/setplay_writer.h"

namespace {

const char kHelp[] =
    "usage: setplaypack [--pack-archive] --bank SEQBANK --ai-ini AIINI INDEX ARCHIVE SOURCE...\n"
    "       setplaypack --dump [--bank SEQBANK] INDEX ARCHIVE\n"
    "\n"
    "Packs the routines SOURCE... (one per file) into the index INDEX\n"
    "(\"setplays.bin\") and the archive ARCHIVE (\"setplays.big\", every play\n"
    "LZ-packed; --pack-archive packs the whole archive too). Positions are\n"
    "resolved at the pitch size of AIINI (FIELD_WIDTH, FIELD_LENGTH); the\n"
    "animation names are checked against the sequence bank SEQBANK.\n"
    "--dump reads a library with the game's own reader and prints every play.\n"
    "\n"
    "Source lines ('#' starts a comment):\n"
    "  play corner|dfk|ifk variant=V [locations=A,B,C-D]\n"
    "  record type=T at=goal|spot:DX,DZ heading=H [mirror=1] [spare=1]\n"
    "  entry side=S kind=K order=O anim=NAME\n"
    "  wall anim=NAME heading=H\n";

int Fail(const std::string& message) { return kvtool::Fail("setplaypack", message); }

// Hands the file to the static Animation::SequenceBank, where main's check lambda later looks
// names up. On failure the comma operator assigns the message to error first and then yields
// false.
bool LoadBank(const std::string& path, std::string* error) {
  kvbig::Bytes image;
  if (!kvbig::ReadFile(path, &image)) return *error = "cannot read " + path, false;
  char text[160] = "";
  if (!Animation::SequenceBank::Load(image.data(), image.size(), text, sizeof text))
    return *error = path + ": " + text, false;
  return true;
}

// Scans line by line for the two keys and stores half of each, because positions are measured from
// the pitch centre: a FIELD_WIDTH of 3552 gives halfWidth 1776. If a key occurs twice the last
// value wins. pitch is written only on success.
bool ReadPitch(const std::string& path, setplaypack::Pitch* pitch) {
  std::string text;
  if (!kvtool::ReadText(path, &text)) return false;
  float width = 0.0f, length = 0.0f;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // A space in the format matches any run of blanks, including none, so indented lines and
    // "FIELD_WIDTH=3552" match too. On other lines sscanf stores nothing and width keeps its
    // earlier value.
    std::sscanf(line.c_str(), " FIELD_WIDTH = %f", &width);
    std::sscanf(line.c_str(), " FIELD_LENGTH = %f", &length);
    // Steps past the newline; after a last line without one, at ends beyond text.size() and the
    // loop stops.
    at = end + 1;
  }
  // Zero is the starting value, so this also catches a key that was not found.
  if (width <= 0.0f || length <= 0.0f) return false;
  pitch->halfWidth = width * 0.5f;
  pitch->halfLength = length * 0.5f;
  return true;
}

// Prints the library in index order. index and archive stay alive until after SETPLAY_exitLibrary,
// so the buffers exist for as long as the library is open.
int Dump(const std::vector<std::string>& files) {
  kvbig::Bytes index, archive;
  if (!kvbig::ReadFile(files[0], &index)) return Fail("cannot read " + files[0]);
  if (!kvbig::ReadFile(files[1], &archive)) return Fail("cannot read " + files[1]);
  if (!SETPLAY_initLibrary(index.data(), index.size(), archive.data(), archive.size()))
    return Fail("the library is malformed");
  for (int k = 0; k < SETPLAY_libraryCount(); ++k) {
    const SetPlayIndexEntry& e = *SETPLAY_libraryEntry(k);
    char name[48];
    SETPLAY_formatMemberName(e, name, sizeof name);
    std::printf("entry %d type=%d variant=%d location=%d member=%s\n", k, e.type, e.variant, e.location, name);
    const SetPlay* play = SETPLAY_loadPlay(e);
    // A play that fails to load is reported and the listing goes on with the next one; the exit
    // code stays 0.
    if (!play) {
      std::printf("  (cannot be loaded)\n");
      continue;
    }
    std::printf("  reference=%.2f,%.2f records=%d\n", play->referenceSpot[0], play->referenceSpot[2],
                play->recordCount);
    for (int r = 0; r < play->recordCount; ++r) {
      const SetPlayRecord& rec = play->records[r];
      std::printf("  record type=%d mirror=%d heading=%.3f at=%.2f,%.2f\n", rec.roleType, rec.mirror ? 1 : 0,
                  rec.headingOffset, rec.position[0], rec.position[2]);
      for (int j = 0; j < rec.entryCount; ++j) {
        const SetPlayEntry& en = rec.entries[j];
        std::printf("    entry side=%d kind=%d order=%d anim=%s\n", en.side, en.kind, en.order,
                    en.sequence ? en.sequence->name : "-");
      }
    }
  }
  SETPLAY_exitLibrary();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (const int rc = kvtool::HelpOrUsage(args, kHelp, 3); rc >= 0) return rc;
  bool dump = false, packArchive = false;
  std::string bank, ini;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--dump") {
      dump = true;
    } else if (args[i] == "--pack-archive") {
      packArchive = true;
    } else if ((args[i] == "--bank" || args[i] == "--ai-ini") && i + 1 < args.size()) {
      (args[i] == "--bank" ? bank : ini) = args[i + 1];
      ++i;
    } else {
      // Order matters: when packing, rest[0] is the index, rest[1] the archive and rest[2] onward
      // the sources.
      rest.push_back(args[i]);
    }
  }
  std::string error;
  // Must come before the packing below, whose check lambda looks names up in this bank; --dump may
  // go without one.
  if (!bank.empty() && !LoadBank(bank, &error)) return Fail(error);
  if (dump) return rest.size() == 2 ? Dump(rest) : Fail("--dump takes an index and an archive");
  if (bank.empty() || ini.empty() || rest.size() < 3) return Fail("packing needs --bank, --ai-ini, two outputs and sources");
  setplaypack::Pitch pitch;
  if (!ReadPitch(ini, &pitch)) return Fail(ini + ": no FIELD_WIDTH and FIELD_LENGTH");
  // Adapts the bank to the writer's BankCheck. A sequence with no follow-up, or with one that is
  // not SEQNODE_PLAIN, gives 1. GetNext is tested for null first, so the node kind is read only
  // when there is a node.
  const setplaypack::BankCheck check = [](const std::string& name) {
    const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName(name.c_str());
    if (!s) return 0;
    return s->GetNext() && s->GetNext()->GetNodeKind() == Animation::SEQNODE_PLAIN ? 2 : 1;
  };
  std::vector<setplaypack::Play> plays;
  // Each source adds its plays to the same list, and the first error ends the run. Both outputs
  // are written after this loop, so a bad source leaves existing files untouched.
  for (size_t i = 2; i < rest.size(); ++i) {
    std::string text;
    if (!kvtool::ReadText(rest[i], &text)) return Fail("cannot read " + rest[i]);
    setplaypack::Routine routine;
    if (!setplaypack::ParseRoutine(text, rest[i], &routine, &error) ||
        !setplaypack::Instantiate(routine, pitch, check, &plays, &error))
      return Fail(error);
  }
  kvbig::Bytes index, archive;
  if (!setplaypack::WriteLibrary(plays, packArchive, &index, &archive, &error)) return Fail(error);
  if (!kvbig::WriteFile(rest[0], index) || !kvbig::WriteFile(rest[1], archive))
    return Fail("cannot write " + rest[0] + " or " + rest[1]);
  std::printf("%s: %zu plays; %s: %zu bytes\n", rest[0].c_str(), plays.size(), rest[1].c_str(), archive.size());
  return 0;
}
