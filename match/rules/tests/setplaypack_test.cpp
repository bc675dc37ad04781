// The set-play packer: what it refuses, and the shipped routines, which
// cover every play the option tables can ask for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "anim/matchbank.h"
#include "match/core/field.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplayzone.h"
#include "tools/animbank/animbank_writer.h"
#include "tools/kvbig/bigwriter.h"
#include "tools/kvbig/toolmain.h"
#include "tools/setplaypack/setplay_writer.h"

namespace {

// Stands in for the bank with the three answers the packer knows: 2 for a usable animation, 1 for
// one that exists but does not count as usable, 0 for an unknown one.
int FakeBank(const std::string& name) { return name == "OK" ? 2 : name == "NOFOLLOW" ? 1 : 0; }

// A free kick at location 5 whose sides have `attackers` and `defenders`
// usable entries (the first attacker the taker).
std::string Routine(int attackers, int defenders, const std::string& extra = "") {
  // The taker's entry is on side 0 and is the first attacker, which is why the loop below starts
  // at 1.
  std::string s = "play dfk variant=3 locations=5\nrecord type=2 at=spot:0,-1 heading=0\n";
  s += "entry side=0 kind=0 order=0 anim=OK\n";
  for (int i = 1; i < attackers; ++i)
    s += "record type=0 at=goal:" + std::to_string(i - 5) + ",-10 heading=0\nentry side=0 kind=0 order=" +
         std::to_string(i) + " anim=OK\n";
  for (int i = 0; i < defenders; ++i)
    s += "record type=0 at=goal:" + std::to_string(i - 5) + ",-6 heading=0\nentry side=1 kind=0 order=" +
         std::to_string(i) + " anim=OK\n";
  // The extra text comes last, so an entry line in it joins the last defender's record unless it
  // opens a record of its own.
  return s + extra;
}

// Instantiate runs only if the text parsed, so the error is that of the first step that failed.
// Callers that only want the verdict leave out plays and the result goes to the local list.
bool Pack(const std::string& text, std::string* error, std::vector<setplaypack::Play>* plays = nullptr) {
  setplaypack::Routine routine;
  std::vector<setplaypack::Play> local;
  return setplaypack::ParseRoutine(text, "r.txt", &routine, error) &&
         setplaypack::Instantiate(routine, setplaypack::Pitch{}, FakeBank, plays ? plays : &local, error);
}

// Each side needs exactly ten usable entries: nine and eleven are both refused, while an entry
// that is not usable adds nothing to the count.
TEST(SetPlayPackTest, Refusals) {
  std::string big = Routine(10, 10);
  big += "record type=6 at=goal:0,-20 heading=0\n";
  // The 70 entries are not usable, so both sides stay at ten and only the size can be refused.
  // With 21 records and 90 entries the play would need 32 + 756 + 1800 = 2588 bytes.
  for (int i = 0; i < 70; ++i) big += "entry side=0 kind=0 order=9 anim=NOFOLLOW\n";
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // null: packs
  } cases[] = {
      {"ten a side", Routine(10, 10), nullptr},
      {"an unusable extra entry", Routine(10, 10, "entry side=1 kind=0 order=9 anim=NOFOLLOW\n"), nullptr},
      {"nine attackers", Routine(9, 10), "side 0 has 9 usable entries"},
      {"eleven defenders", Routine(10, 11), "side 1 has 11 usable entries"},
      {"unknown animation", Routine(10, 10, "entry side=1 kind=0 order=9 anim=NOPE\n"), "unknown animation NOPE"},
      {"over the play block", big, "passes the play block"},
      {"no taker", "play dfk variant=3 locations=5\nrecord type=0 at=spot:0,0 heading=0\nentry side=0 anim=OK\n",
       "no taker record"},
      {"defenders' taker", "play dfk variant=3 locations=5\nrecord type=2 at=spot:0,0 heading=0\nentry side=1 anim=OK\n",
       "no taker record"},
      {"location 13", "play dfk variant=3 locations=13\n", "bad location 13"},
      {"corner elsewhere than 0", "play corner variant=3 locations=2\n", "bad location 2"},
      {"off the pitch", Routine(10, 10, "record type=0 at=goal:0,5 heading=0\n"), "off the pitch"},
      {"entry before a record", "play dfk variant=3 locations=5\nentry side=0 anim=OK\n", "before any record"},
      {"unknown line", "play dfk variant=3 locations=5\nshout loudly\n", "unknown line"},
  };
  for (const Case& c : cases) {
    std::string error;
    const bool ok = Pack(c.text, &error);
    if (!c.error) {
      EXPECT_TRUE(ok) << c.name << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.name;
      // The expected text is only a part of the message, so its wording around that part may
      // change freely.
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
  }
}

// The wall grows from two to five as the spot nears the goal, and the
// spare cover goes, last first, to keep the defenders at ten.
TEST(SetPlayPackTest, WallSizeByDistance) {
  // One routine for locations 0 to 12 gives 13 plays, one for each.
  std::string text = "play dfk variant=3 locations=0-12\nrecord type=2 at=spot:0,-1 heading=0\n"
                     "entry side=0 kind=0 order=0 anim=OK\n";
  for (int i = 1; i < 10; ++i)
    text += "record type=0 at=goal:" + std::to_string(i - 5) + ",-10 heading=0\nentry side=0 order=" +
            std::to_string(i) + " anim=OK\n";
  // Eight defenders, the last three of them spare. A wall of two makes ten without dropping
  // anyone, and a wall of five drops all three: 5 + 5 = 10.
  for (int i = 0; i < 8; ++i)
    text += "record type=0 at=goal:" + std::to_string(i - 4) + ",-3 heading=0" + (i >= 5 ? " spare=1" : "") +
            "\nentry side=1 order=" + std::to_string(i) + " anim=OK\n";
  text += "wall anim=OK heading=0.5\n";
  std::vector<setplaypack::Play> plays;
  std::string error;
  ASSERT_TRUE(Pack(text, &error, &plays)) << error;
  ASSERT_EQ(plays.size(), 13u);
  int smallest = 9, largest = 0;
  for (const setplaypack::Play& p : plays) {
    int wall = 0;
    // Role type 1 marks a man in the wall, so adding up the comparisons counts them.
    for (const setplaypack::Record& r : p.records) wall += r.roleType == 1;
    smallest = std::min(smallest, wall);
    largest = std::max(largest, wall);
  }
  // Only the two extremes over the 13 plays are checked, not which location has which wall.
  EXPECT_EQ(smallest, 2);
  EXPECT_EQ(largest, 5);
}

// The shipped routines pack against the shipped bank, and every play the
// option tables name at every zone they serve is in the library.
TEST(SetPlayPackTest, ShippedRoutinesCoverTheOptionTables) {
  // The data is read from the source tree, so without the variable the test has to be started from
  // its root.
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  const std::string root = std::string(dir ? dir : ".") + "/";
  std::vector<uint8_t> bankImage;
  std::string error;
  ASSERT_TRUE(animbank::CompileFolder(root + "tools/data_anim", &bankImage, &error)) << error;
  char text[160];
  ASSERT_TRUE(Animation::SequenceBank::Load(bankImage.data(), bankImage.size(), text, sizeof text)) << text;
  // Gives the same three answers as FakeBank, but from the real bank: an animation is usable if a
  // plain sequence follows it, and a missing follower makes it known but not usable.
  const setplaypack::BankCheck check = [](const std::string& name) {
    const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName(name.c_str());
    return !s ? 0 : s->GetNext() && s->GetNext()->GetNodeKind() == Animation::SEQNODE_PLAIN ? 2 : 1;
  };
  std::vector<std::string> files;
  ASSERT_TRUE(kvbig::ListFolder(root + "tools/data_be/setplays", &files, &error)) << error;
  // Shared by all the files: each routine adds its plays, and the library is written once from the
  // whole list.
  std::vector<setplaypack::Play> plays;
  for (const std::string& f : files) {
    std::string source;
    ASSERT_TRUE(kvtool::ReadText(root + "tools/data_be/setplays/" + f, &source));
    setplaypack::Routine routine;
    ASSERT_TRUE(setplaypack::ParseRoutine(source, f, &routine, &error)) << error;
    ASSERT_TRUE(setplaypack::Instantiate(routine, setplaypack::Pitch{}, check, &plays, &error)) << error;
  }
  std::vector<uint8_t> index, archive;
  ASSERT_TRUE(setplaypack::WriteLibrary(plays, false, &index, &archive, &error)) << error;
  ASSERT_TRUE(SETPLAY_initLibrary(index.data(), index.size(), archive.data(), archive.size()));

  // The pitch size is set before the zones are, since the zones are laid out on the pitch.
  FIELD_pitch.halfWidth = 1776.0f, FIELD_pitch.halfLength = 2760.0f;
  SETPLAY_initZones();
  std::vector<int32_t> cornerCodes, freeKickCodes;
  // A corner has type 0, so the code is the bare variant, and its location is 0.
  for (int32_t c = 0; c < 10; ++c) cornerCodes.push_back(c);
  for (int32_t c : {0x20000, 0x20001, 0x20002, 0x20004, 0x20005, 0x20006, 0x20008, 0x10000, 0x10001, 0x10002})
    freeKickCodes.push_back(c);
  for (int32_t code : cornerCodes) EXPECT_NE(SETPLAY_findPlay(code, 0), nullptr) << "corner " << code;
  for (int zone = 0; zone < SETPLAY_ZONES; ++zone) {
    // This play is asked of each zone, before the options are looked at, so a zone without options
    // still has one to fall back on.
    EXPECT_NE(SETPLAY_findPlay(0x10003, zone), nullptr) << "default free kick at " << zone;
    if (SETPLAY_getZone(zone)->optionGroup == SETPLAY_NOOPTIONS) continue;
    for (int32_t code : freeKickCodes)
      EXPECT_NE(SETPLAY_findPlay(code, zone), nullptr) << std::hex << code << std::dec << " at " << zone;
  }
  // No fixture cleans up here. The library goes first, while the archive it borrows and the bank
  // its plays point into are both still there.
  SETPLAY_exitLibrary();
  Animation::SequenceBank::Clear();
}

}  // namespace
