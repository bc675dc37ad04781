// animbank: compiles the text tables of the sequence bank into
// "animlist.bin", prints a bank back as such a table, and lists a bank's
// records as the game's reader sees them.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "anim/vornanim/enc/keyclip.h"
#include "tools/animbank/animbank_writer.h"
#include "tools/animbank/bank_image.h"
#include "tools/kvbig/toolmain.h"
#include "tools/savecatgen/savecat_writer.h"

namespace {

// Restates the source grammar given in animbank_writer.h, so a new key or line type has to be
// added in both places.
const char kHelp[] =
    "usage: animbank OUTPUT SOURCE... [--saves SAVESOURCE...] [--clips CLIPS...]\n"
    "       animbank --dump BANK\n"
    "       animbank --list BANK\n"
    "\n"
    "Compiles the sequence tables SOURCE... (in the order given) into the\n"
    "sequence bank OUTPUT (\"animlist.bin\"). The save sources after --saves\n"
    "(the goalkeeper's save catalogue, see savecatgen --help) add their save\n"
    "and lead-in sequences. A sequence named as a key-pose clip of CLIPS...\n"
    "(see animclip --help) whose keys mark a contact must have its contact\n"
    "event (type 27) at that key's frame (a frame every two ticks). --dump reads BANK with the game's own reader and\n"
    "prints it as one table that compiles back into the same bytes; --list\n"
    "prints its counts, follow-up records and entries (kind, group, flags,\n"
    "links, events, alternatives). A malformed bank is refused with one line.\n"
    "\n"
    "Source lines ('#' starts a comment):\n"
    "  seq NAME [node=N] [category=C] [kind=K] [group=G] [flags=F] [duration=D]\n"
    "      [speed=S] [turn=T] [blend=B] [direction=A] [phase=P]\n"
    "      [next=NAME] [set=frames|speed|direction]\n"
    "      [startturn=A] [exit=NAME [exitspeed=S] [exitphase=P] [exitturn=A]]\n"
    "  members NAME...  /  alternatives NAME...  /  links NAME...\n"
    "  link NAME [tick=T] [blend=B] [turn=A]    (one link and its timing)\n"
    "  entry NAME [offset=A] [speed=B]            (in a set=speed group)\n"
    "  entry NAME [cap=C] [x0=S] [y0=P] [x1=S] [y1=P] [x2=S] [y2=P]  (in a set=direction group)\n"
    "  event TYPE TIME [offset=O] [angle=A] [distance=N] [height=H] [end=E] [bone=B] [below=L] [above=U]\n"
    "        [value=N]\n"
    "Lists, entries and events belong to the sequence above them. Node kinds: 1\n"
    "plain, 3 variant, 4 special member, 7 group (a sequence set; the others are\n"
    "clip sequences of one clip as long as the duration; set=frames makes a group\n"
    "of plain members a frame blend set). Event types run 0-54; value= is the\n"
    "whole number of events 38 (an idle's weight), 39 (a cycle's speed) and 40\n"
    "(its direction, degrees).\n"
    "A set=speed group is a speed blend set of clip sequences (each one's speed\n"
    "its event 39, else the entry's speed=; the set's direction the slowest one's\n"
    "event 40), a set=direction group a direction blend set of speed sets (cap:\n"
    "the top speed at that turn; x, y: the phase-offset curve, speeds 0, 5 and 9\n"
    "by default). The speed sets' sequences and both set kinds are laid out after\n"
    "every other entry, so they renumber none.\n"
    "next= names the clip sequence that follows (itself: it loops); exit= names\n"
    "the direction set a move runs on into, at exitspeed, exitphase and exitturn.\n";

int Fail(const std::string& message) { return kvtool::Fail("animbank", message); }

// Fails only when the file cannot be opened. An empty file gives an empty image, and judging that
// is left to the bank's reader.
bool ReadImage(const std::string& path, std::vector<uint8_t>* image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  image->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// With sources set the bank is printed as a table that compiles again, else as a listing of its
// records. Nothing reaches the standard output unless the whole bank was read.
int Print(const std::string& path, bool sources) {
  std::vector<uint8_t> image;
  if (!ReadImage(path, &image)) return Fail("cannot read " + path);
  std::string text, error;
  if (!(sources ? animbank::Dump(image, &text, &error) : animbank::image::Describe(image, &text, &error)))
    return Fail(path + ": " + error);
  // The text goes out as it is, not as a format string, so a percent sign in a name does no harm.
  std::fputs(text.c_str(), stdout);
  return 0;
}

// A sequence with a clip whose keys mark a contact has its contact events at
// that key's frame: clips are keyed at 25 frames a second, a frame every two
// ticks, so the event's tick halved (rounded down) is the key's frame.
bool CheckContacts(const std::vector<animbank::Entry>& entries, const VornAnim::KeyClipFile& clips,
                   std::string* error) {
  constexpr int kContactEvent = 27;
  for (const VornAnim::KeyClipIn& c : clips.clips) {
    const int frame = VornAnim::MarkedFrame(clips, c, "contact");
    // A negative frame means there is no contact mark to hold the events against, so the clip is
    // passed over.
    if (frame < 0) continue;
    for (const animbank::Entry& e : entries) {
      // Names must match exactly. A clip that matches no sequence raises no error, so one clip
      // file can serve several banks.
      if (e.name != c.name) continue;
      bool found = false;
      for (const animbank::Event& ev : e.events) {
        if (ev.type != kContactEvent) continue;
        found = true;
        // Each contact event has to match, not just one of them. Halving drops the odd tick:
        // events at ticks 20 and 21 both fit a key at frame 10, while tick 22 gives 11 and is
        // refused. The message names the even tick, twice the frame.
        if (ev.time / 2 != frame) {
          *error = "sequence " + e.name + ": contact event at tick " + std::to_string(ev.time) +
                   ", its clip's contact key at frame " + std::to_string(frame) + " (tick " + std::to_string(2 * frame) + ")";
          return false;
        }
      }
      // Reached without a contact event, the sequence would have a clip that marks a contact the
      // bank knows nothing of.
      if (!found) {
        *error = "sequence " + e.name + ": no contact event for its clip's contact key at " + std::to_string(frame);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Zero or more is the exit code and ends the program here; a negative value lets it go on.
  if (const int rc = kvtool::HelpOrUsage(args, kHelp, 2); rc >= 0) return rc;
  // The two printing modes are recognised only as the first argument, where a compile has its
  // output path.
  if (args[0] == "--dump" || args[0] == "--list")
    return args.size() == 2 ? Print(args[1], args[0] == "--dump") : Fail(args[0] + " takes one bank");
  std::vector<animbank::Entry> entries;
  std::string error;
  savecat::Source saves;
  VornAnim::KeyClipFile clips;
  // Which parser the next files go to. A switch holds until the other one appears, and the two may
  // alternate, but nothing leads back to sequence tables, so those must come first: "out.bin a.txt
  // --saves s.txt --clips c.txt".
  enum { kSequences, kSaves, kClips } follows = kSequences;
  // Starts at 1 because the first argument is the output.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--saves" || args[i] == "--clips") {
      follows = args[i] == "--saves" ? kSaves : kClips;
      continue;
    }
    std::string text;
    if (!kvtool::ReadText(args[i], &text)) return Fail("cannot read " + args[i]);
    if (follows == kClips) {
      // This parser returns its reason, empty on success, and the file name is put in front here;
      // the other two fill error and are given the name to use in it.
      if (std::string why = VornAnim::ParseKeyClips(text, &clips); !why.empty()) return Fail(args[i] + ": " + why);
    } else if (follows == kSaves ? !savecat::Parse(text, args[i], &saves, &error)
                                 : !animbank::Parse(text, args[i], &entries, &error)) {
      return Fail(error);
    }
  }
  // Runs after all files are read, so the save sequences follow every table sequence whatever the
  // order of the arguments.
  for (animbank::Entry& e : savecat::Sequences(saves)) entries.push_back(std::move(e));
  // Comes after the save sequences are added, so their contact events are held against the clips
  // too.
  if (!CheckContacts(entries, clips, &error)) return Fail(error);
  std::vector<uint8_t> image;
  if (!animbank::Write(entries, &image, &error)) return Fail(error);
  // Opened only once the image is complete: opening empties the file, and a refused source must
  // not cost the user the bank from an earlier run.
  std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
  // Also catches a failed open, since a stream that did not open refuses the write.
  if (!out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size())))
    return Fail("cannot write " + args[0]);
  std::printf("%s: %zu sequences, %zu bytes\n", args[0].c_str(), entries.size(), image.size());
  return 0;
}
