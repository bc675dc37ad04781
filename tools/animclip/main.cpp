// animclip: key-pose clips in text, over a skeleton text, into the
// evaluators' animations (a data block), and such a block listed back.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/enc/keyclip.h"
#include "anim/vornanim/enc/limbs.h"
#include "anim/vornanim/enc/skeleton.h"
#include "anim/vornanim/eval/ik.h"
#include "anim/vornanim/eval/records.h"
#include "platform/allocator.h"
#include "tools/animbank/animbank_writer.h"
#include "tools/animclip/families.h"
#include "tools/animclip/sheet.h"
#include "platform/memory.h"
#include "tools/kvbig/toolmain.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/typedb.h"

namespace {

// HelpOrUsage in main gets this text before any option is looked at. The option names in it are
// matched by hand in main, so a new option has to be added in both places.
const char kHelp[] =
    "usage: animclip [--raw] [--tolerance T] [--skeleton NAME] [--bank BANK] SKELETON.txt OUT.ebo CLIPS.txt...\n"
    "       animclip [--tolerance T] [--bank BANK] --error SKELETON.txt CLIPS.txt...\n"
    "       animclip [--tolerance T] [--bank BANK] --sheet NAME OUT.png SKELETON.txt CLIPS.txt...\n"
    "       animclip --families BANK\n"
    "       animclip --dump FILE.ebo\n"
    "\n"
    "Writes the clips of CLIPS.txt, posed over the skeleton text (see animskel\n"
    "--help), as one data block: for each clip NAME its compressed channel\n"
    "records (NAME.times, .rotations, .floats, .constrotations, .constfloats),\n"
    "the skeletal animation NAME, its root motion NAME.root, its events\n"
    "NAME.events with the event animation NAME.eventanim, and with --raw the\n"
    "raw animation NAME.raw keyed at the clip's key frames; each ik record as\n"
    "NAME.ik. --error prints the largest and mean error of every clip's\n"
    "decoded channels against its poses at every frame; --dump lists a\n"
    "block's animations. --tolerance T drops keys a straight line reproduces\n"
    "within T (default 0: every frame a key). --skeleton NAME also writes\n"
    "the skeleton's records into OUT.ebo as animskel --name NAME does (one\n"
    "block holding a figure and its clips).\n"
    "--bank BANK adds a clip for every clip sequence of the sequence bank BANK\n"
    "(animlist.bin, see animbank --help) that CLIPS.txt does not hold, made\n"
    "by its family from the sequence's numbers: gaits stepping at its speed\n"
    "in its direction, turns, kicks, traps and tackles meeting its contact\n"
    "(event 27) with a foot, headers with the head, keeper dives, catches\n"
    "and throws, falls, get-ups, celebrations and stands; keyed at 25 frames\n"
    "a second (a frame every two ticks), its root track the bank's motion.\n"
    "--families lists each clip sequence of BANK with its family.\n"
    "--sheet draws the clip NAME, evaluated as the game evaluates it, as a\n"
    "stick figure at up to 32 of its frames (each seen from the side, forward\n"
    "to the right, and from the front; left limbs blue, right red) into a PNG\n"
    "and prints the lowest height an ankle or toe reaches.\n"
    "\n"
    "CLIPS.txt, one item a line ('#' starts a comment):\n"
    "  eventtype NAME VALUE ID [WIDTH...]   an event keys may mark\n"
    "  ik NAME                              then its limbs:\n"
    "  limb UPPER MIDDLE END                bones of a two-bone chain\n"
    "  clip NAME LASTFRAME [loop] [mirror SOURCE]\n"
    "                                       a mirror clip plays SOURCE mirrored\n"
    "  key FRAME                            a pose (keys start at 0 and rise)\n"
    "  turn BONE AXIS TURNS [AXIS TURNS]... the rest rotation turned about x,\n"
    "                                       y or z in that order\n"
    "  quat BONE X Y Z W                    the rotation itself\n"
    "  pos BONE X Y Z                       the translation from the parent\n"
    "  root X Z FACING                      root motion, facing in turns\n"
    "  event NAME [PARAM...]                a marked event at this key\n"
    "A bone a key does not name stands at rest; rotations are slerped and\n"
    "the rest lerped between keys; a loop runs from the last key back to\n"
    "the first at LASTFRAME + 1.\n";

// Dump and main return this result directly, so it becomes the exit status of the process; the
// tests expect 1 for a failed run.
int Fail(const std::string& message) { return kvtool::Fail("animclip", message); }

// The sequences of a bank image file, as animbank's sources.
std::string ReadBank(const std::string& path, std::vector<animbank::Entry>* entries) {
  // The binary bank is turned into text by Dump and that text is parsed back, so the entries
  // arrive in the same form as those read from a bank's text source.
  std::string bytes, text, error;
  if (!kvtool::ReadText(path, &bytes)) return "cannot read " + path;
  // Parse runs only when Dump succeeded, since it needs the text Dump filled in; either one leaves
  // its reason in error.
  if (!animbank::Dump(std::vector<uint8_t>(bytes.begin(), bytes.end()), &text, &error) ||
      !animbank::Parse(text, path, entries, &error))
    return path + ": " + error;
  return "";
}

// Made once by main and handed to every load and write of the run, so blocks are written and fixed
// up against the same declarations. nullptr when either set of types is refused.
VORN::TypeDatabase* Database() {
  auto* db = new VORN::TypeDatabase();
  if (db->AddBuiltInTypes() != 1 || db->ParseText(VornAnim::ChannelDeclarations()) != 1) return nullptr;
  return db;
}

// Copies the bytes into aligned memory of their own and fixes that copy up in place, so the
// caller's vector stays unfixed and can be used again. The result points at the start of the copy;
// a caller that is done with it calls Unfix and then MEM_free, as EncodeWithin does. On nullptr,
// *error holds the reason.
VORN::EboFile* LoadBlock(VORN::TypeDatabase* db, const std::vector<uint8_t>& bytes, std::string* error) {
  // The extra byte keeps the request above zero for an empty vector.
  auto* b = static_cast<uint8_t*>(MEM_allocaligned("animclip block", bytes.size() + 1, VORN::Ebo::kAlignment, 0, 0));
  if (!b) {
    *error = "no memory";
    return nullptr;
  }
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(b, bytes.data(), bytes.size());
  if (const int status = db->Fix(b, static_cast<uint32_t>(bytes.size())); status != 1) {
    *error = "the block does not fix up (status " + std::to_string(status) + ")";
    return nullptr;
  }
  return reinterpret_cast<VORN::EboFile*>(b);
}

// How far a decoded channel may stray from its curve: a rotation
// component (0.002 keeps a bone within half a degree), a translation
// (units).
constexpr float kRotationBound = 0.002f, kFloatBound = 0.04f;

// The clip encoded, its key blocks shortened (more exact bases) until every
// decoded channel stays within the bounds: a clip that moves fast between
// frames outruns the deltas of long blocks.
std::string EncodeWithin(VORN::TypeDatabase* db, const VornAnim::ClipIn& clip, VornAnim::EncodeOptions options,
                         uint32_t poseFloats, VornAnim::EncodedClip* out) {
  // Each round encodes, measures and, if the error is too large, lowers blockShift by one, so the
  // loop ends at the latest when it reaches 0. A start of 3 tries 3, 2, 1 and 0. The options are
  // passed by value, so the next clip starts again from the caller's setting.
  for (;;) {
    if (std::string why = VornAnim::EncodeClip(clip, options, out); !why.empty()) return why;
    // There is no shorter block to try from here, so this encoding is taken without being
    // measured; the bounds are a goal and not a promise to the caller.
    if (options.blockShift <= 0) return "";
    std::vector<uint8_t> bytes;
    // The error is measured on a block that was really written, loaded and decoded, so whatever
    // the stored form loses counts too.
    if (std::string why = VornAnim::WriteClipBlock(*out, db, &bytes); !why.empty()) return why;
    std::string why;
    VORN::EboFile* block = LoadBlock(db, bytes, &why);
    if (!block) return why;
    VornAnim::DecodedClip d;
    why = VornAnim::DecodeClip(block, VornAnim::FindClipRecords(block, clip.name.c_str()), clip.lastFrame, poseFloats, &d);
    // Unfix works on the block's memory and so comes before the free. The result of DecodeClip
    // waits in why until both are done, so a failed decode gives its block back as well.
    db->Unfix(reinterpret_cast<uint8_t*>(block));
    MEM_free(block);
    if (!why.empty()) return why;
    const VornAnim::ClipError e = VornAnim::MeasureError(clip, d);
    // Both bounds have to hold: a rotation error of 0.003 sends the clip round again even if its
    // translations are exact.
    if (e.rotationMax <= kRotationBound && e.floatMax <= kFloatBound) return "";
    --options.blockShift;
  }
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  // The name must be longer than the suffix, so a bare ".raw" does not match. For "A.raw" the
  // lengths are 5 and 4, and the comparison starts at index 1.
  return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Lists the exports by the form of their names: one without a dot is a clip or a skeleton, and a
// known suffix picks the reader for the rest. Other names, such as a clip's channel records, are
// passed over without a line. The first record that fails its check ends the listing, after the
// lines already printed.
int Dump(VORN::TypeDatabase* db, const std::string& path) {
  std::string text, error;
  if (!kvtool::ReadText(path, &text)) return Fail("cannot read " + path);
  VORN::EboFile* block = LoadBlock(db, std::vector<uint8_t>(text.begin(), text.end()), &error);
  if (!block) return Fail(path + ": " + error);
  // Records are told apart by their first 32-bit word, which is compared with the word of the
  // type's name; both names are made once, ahead of the loop.
  const VORN::String skelType(VornAnim::kSkelDeltaAnimType), rawType(VornAnim::kRawAnimType);
  for (uint32_t i = 0; i < block->exportCount; ++i) {
    const char* name = nullptr;
    void* object = nullptr;
    if (block->GetExport(i, &name, nullptr, &object) != 1 || !name || !object) continue;
    const std::string n = name;
    // Carries the record's size along with its address, so that the checks below can test the
    // length before fields are read.
    const VornAnim::RecordBytes r = VornAnim::RecordBytesIn(block, object);
    if (n.find('.') == std::string::npos) {
      // The size test stands first, so the type word is not read from a record that is too short.
      if (r.size < VornAnim::kSkelAnimBytes || VornAnim::detail::U32(r.record) != skelType.Word()) {
        // Not an animation: the skeleton of a block written with --skeleton.
        VornAnim::SkeletonRecords s;
        // A result that is not empty means no skeleton goes by this name either, so the export is
        // neither of the two things a name without a dot may stand for.
        if (!VornAnim::FindSkeletonRecords(block, &s, name).empty()) return Fail(n + ": not a skeletal animation");
        std::printf("skeleton %s bones %d\n", name, VornAnim::Skeleton(s.skeleton).BoneCount());
        continue;
      }
      const VornAnim::AnimRecord a(object);
      const VornAnim::TimeData t(a.Times());
      // The check functions used here return true for a bad record. The key-time table has to pass
      // before Loop and KeysNeeded read it below.
      if (VornAnim::CheckTimeData(VornAnim::RecordBytesIn(block, a.Times()), a.LastFrame()))
        return Fail(n + ": key-time table fails its check");
      std::printf("clip %s last frame %d%s keys %u", name, a.LastFrame(), t.Loop() ? " loop" : "",
                  VornAnim::KeysNeeded(t, a.LastFrame()));
      // Indexed by field number: the order must match the order of the animation's fields, and
      // there must be a label for each of the kSkelAnimFields.
      const char* groups[] = {"rotations", "positions", "scales", "constant rotations", "constant positions",
                              "constant scales"};
      // A clip without a channel group has a null field there, and the group is left out of the
      // line.
      for (int g = 0; g < VornAnim::kSkelAnimFields; ++g)
        if (a.Field(g))
          std::printf(" %s %u", groups[g], VornAnim::detail::U16(a.Field(g) + 4));
      std::printf("\n");
    } else if (EndsWith(n, ".raw")) {
      if (VornAnim::CheckRawAnim(r, 65536) || VornAnim::detail::U32(r.record) != rawType.Word())
        return Fail(n + ": not a raw animation");
      const VornAnim::RawAnim a(object);
      std::printf("raw %s keys %u rotations %u floats %u%s\n", name, a.Keys(), a.Quats(), a.FloatTrans(),
                  a.Loop() ? " loop" : "");
    } else if (EndsWith(n, ".root")) {
      if (VornAnim::CheckRootAnim(r)) return Fail(n + ": root track fails its check");
      std::printf("root %s keys %u\n", name, VornAnim::RootAnim(object).Count());
    } else if (EndsWith(n, ".eventanim")) {
      const VornAnim::AnimRecord a(object);
      // The size is tested before Field(0) is read; a null field means there is no event track to
      // count.
      if (r.size < VornAnim::kEventAnimBytes || !a.Field(0)) return Fail(n + ": not an event animation");
      // The track holds one offset more than it has frames, so that each frame's events lie
      // between two neighbouring offsets: 17 offsets print as 16 frames.
      std::printf("events %s frames %u\n", name, VornAnim::EventTrack(a.Field(0)).Offsets() - 1u);
    } else if (EndsWith(n, ".ik")) {
      if (VornAnim::CheckIk(r)) return Fail(n + ": ik record fails its check");
      const VornAnim::IkRecord ik(object);
      std::printf("ik %s solves %u limbs %u aims %u\n", name, ik.Solves(), ik.TwoBones(), ik.Aims());
    }
  }
  return 0;
}

}  // namespace

// Apart from --dump and --families, each mode takes the same road: skeleton, clip texts, bank
// clips, poses, encoding. Only then does it split into the error report, the sheet or the written
// block.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A result of zero or more ends the run with that status. args[0] is read below without a size
  // test, so an empty command line has to end here.
  if (const int rc = kvtool::HelpOrUsage(args, kHelp, 2); rc >= 0) return rc;
  // Has to come before the first MEM_allocaligned in LoadBlock. The size, 256u << 20, is
  // 268,435,456.
  if (!NuvelMemory::Startup(256u << 20)) return Fail("no memory");
  VORN::TypeDatabase* db = Database();
  if (!db) return Fail("the record declarations do not parse");
  // This mode and --families are recognised only as the first argument; further along, the option
  // loop reports them as unknown.
  if (args[0] == "--dump") {
    if (args.size() != 2) return Fail("--dump takes one FILE.ebo (see --help)");
    return Dump(db, args[1]);
  }
  if (args[0] == "--families") {
    if (args.size() != 2) return Fail("--families takes one BANK (see --help)");
    std::vector<animbank::Entry> entries;
    if (const std::string why = ReadBank(args[1], &entries); !why.empty()) return Fail(why);
    // Frames count from 0, so a last frame of 31 is printed as 32 frames.
    for (const animclip::BankClip& c : animclip::BankClips(entries))
      std::printf("%s %s frames %d%s\n", c.name.c_str(), animclip::FamilyName(animclip::FamilyOf(c)),
                  animclip::LastFrame(c) + 1, c.loop ? " loop" : "");
    return 0;
  }
  bool raw = false, error = false;
  std::string skeletonName, sheetName, sheetPath, bankPath;
  VornAnim::EncodeOptions options;
  std::vector<std::string> files;
  // Options and file names may be mixed freely; the names keep their order in files, which is what
  // gives them their meaning later. An option given twice takes its last value.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--raw") {
      raw = true;
    } else if (a == "--skeleton") {
      // An empty name is refused because an empty skeletonName means further down that the option
      // was not given; --bank and --sheet follow the same rule.
      if (i + 1 >= args.size() || args[i + 1].empty()) return Fail("--skeleton takes a NAME");
      // Stepping i past the value keeps the loop from reading it as a file name or as another
      // option.
      skeletonName = args[++i];
    } else if (a == "--bank") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return Fail("--bank takes a BANK");
      bankPath = args[++i];
    } else if (a == "--sheet") {
      if (i + 2 >= args.size() || args[i + 1].empty()) return Fail("--sheet takes NAME OUT.png");
      sheetName = args[++i];
      sheetPath = args[++i];
    } else if (a == "--error") {
      error = true;
    } else if (a == "--tolerance") {
      if (i + 1 >= args.size()) return Fail("--tolerance takes a number >= 0");
      // std::stof throws both for text that is no number and for one out of a float's range; both
      // end in the same message.
      try {
        options.keyTolerance = std::stof(args[++i]);
      } catch (...) {
        return Fail("--tolerance takes a number >= 0");
      }
      // Written as a negation so that NaN, which std::stof accepts as "nan" and which fails every
      // comparison, is refused along with negative numbers.
      if (!(options.keyTolerance >= 0)) return Fail("--tolerance takes a number >= 0");
    } else if (a.size() > 1 && a[0] == '-') {
      return Fail("unknown option " + a + " (see --help)");
    } else {
      files.push_back(a);
    }
  }
  // The number of names that come before the clip texts: the skeleton alone for --error and
  // --sheet, the skeleton and OUT.ebo otherwise. There must be more names than that, so at least
  // one clip text is given; a plain run needs three names and reads clips from index 2.
  const size_t fixed = error || !sheetName.empty() ? 1 : 2;
  if (files.size() <= fixed) return Fail(error ? "--error takes SKELETON.txt CLIPS.txt..." : "takes SKELETON.txt OUT.ebo CLIPS.txt...");

  std::string text, why;
  if (!kvtool::ReadText(files[0], &text)) return Fail("cannot read " + files[0]);
  VornAnim::SkeletonIn skeleton;
  // The pattern used from here on: the call's reason goes into why, and an empty string means
  // success.
  if (why = VornAnim::ParseSkeleton(text, &skeleton); !why.empty()) return Fail(files[0] + ": " + why);
  std::vector<uint8_t> skeletonBytes;
  if (why = VornAnim::WriteSkeletonBlock(skeleton, db, &skeletonBytes); !why.empty()) return Fail(why);
  // The skeleton is written and loaded back so that its layout comes from real records. LoadBlock
  // fixes up a copy, which leaves skeletonBytes unfixed, as WriteSheet needs them. The block stays
  // loaded because records is looked up inside it and used below.
  VORN::EboFile* skeletonBlock = LoadBlock(db, skeletonBytes, &why);
  if (!skeletonBlock) return Fail(files[0] + ": " + why);
  VornAnim::SkeletonRecords records;
  if (why = VornAnim::FindSkeletonRecords(skeletonBlock, &records); !why.empty()) return Fail(files[0] + ": " + why);

  // Every clip text is parsed into this one set, so all the files together make a single block.
  VornAnim::KeyClipFile set;
  for (size_t i = fixed; i < files.size(); ++i) {
    if (!kvtool::ReadText(files[i], &text)) return Fail("cannot read " + files[i]);
    if (why = VornAnim::ParseKeyClips(text, &set); !why.empty()) return Fail(files[i] + ": " + why);
  }
  // Runs after the texts are parsed because a sequence gets a made clip only if the set does not
  // hold one already; a clip written by hand therefore wins.
  if (!bankPath.empty()) {
    std::vector<animbank::Entry> entries;
    if (why = ReadBank(bankPath, &entries); !why.empty()) return Fail(why);
    animclip::Figure figure;
    if (why = figure.Load(skeleton); !why.empty()) return Fail(files[0] + ": " + why);
    if (why = animclip::AddBankClips(entries, figure, &set); !why.empty()) return Fail(why);
  }
  // Runs parallel to set.clips: index c names the same clip in both, and the --raw step below
  // depends on it to find a clip's key frames.
  std::vector<VornAnim::ClipIn> clips;
  if (why = VornAnim::BuildKeyClips(set, skeleton, records.layout, &clips); !why.empty()) return Fail(why);
  // A pose is made of vectors of four floats, so 30 vectors give 120 floats.
  const uint32_t poseFloats = 4 * VornAnim::PoseLayout(records.layout).PoseVectors();
  // Sized once and not resized afterwards, because the entries of outs keep pointers to its
  // elements; animations, raws and iks are sized up front for the same reason.
  std::vector<VornAnim::EncodedClip> encoded(clips.size());
  for (size_t c = 0; c < clips.size(); ++c)
    if (why = EncodeWithin(db, clips[c], options, poseFloats, &encoded[c]); !why.empty())
      return Fail(clips[c].name + ": " + why);

  // Tested before the sheet, so --error wins when both are given. Nothing is written to disk in
  // this mode.
  if (error) {
    for (size_t c = 0; c < clips.size(); ++c) {
      // Each clip gets a block of its own, so the byte count printed is the cost of that clip
      // alone, block overhead included.
      std::vector<uint8_t> bytes;
      if (why = VornAnim::WriteClipBlock(encoded[c], db, &bytes); !why.empty()) return Fail(clips[c].name + ": " + why);
      VORN::EboFile* block = LoadBlock(db, bytes, &why);
      if (!block) return Fail(clips[c].name + ": " + why);
      VornAnim::DecodedClip d;
      if (why = VornAnim::DecodeClip(block, VornAnim::FindClipRecords(block, clips[c].name.c_str()),
                                     clips[c].lastFrame, poseFloats, &d);
          !why.empty())
        return Fail(clips[c].name + ": " + why);
      const VornAnim::ClipError e = VornAnim::MeasureError(clips[c], d);
      std::printf("clip %s keys %zu bytes %zu\n", clips[c].name.c_str(), d.keyFrames.size(), bytes.size());
      std::printf("  float largest %.6g mean %.6g\n", e.floatMax, e.floatMean);
      std::printf("  rotation largest %.6g mean %.6g\n", e.rotationMax, e.rotationMean);
    }
    return 0;
  }

  std::vector<VornAnim::ClipAnimations> animations(clips.size());
  std::vector<VornAnim::RawClip> raws(clips.size());
  std::vector<VornAnim::AnimationOut> outs;
  for (size_t c = 0; c < clips.size(); ++c) {
    VornAnim::BuildClipAnimations(encoded[c], &animations[c]);
    VornAnim::AnimationOut o;
    o.clip = &encoded[c];
    o.animations = &animations[c];
    if (raw) {
      // The raw animation holds only the frames the text names as keys: KICK_SHOT has 5 raw keys,
      // while its compressed clip, with tolerance 0, has one for each of its 16 frames.
      if (why = VornAnim::EncodeRawClip(clips[c], VornAnim::KeyFrames(set, set.clips[c]), &raws[c]); !why.empty())
        return Fail(clips[c].name + ": " + why);
      o.raw = &raws[c];
    }
    outs.push_back(o);
  }
  std::vector<std::vector<uint8_t>> iks(set.iks.size());
  for (size_t i = 0; i < set.iks.size(); ++i) {
    if (why = VornAnim::BuildIkRecord(skeleton, set.iks[i].limbs, &iks[i]); !why.empty())
      return Fail("ik " + set.iks[i].name + ": " + why);
    // An entry for a limb record carries only ik and its name, with no clip or animations set. The
    // suffix is the one Dump looks for.
    VornAnim::AnimationOut o;
    o.ik = &iks[i];
    o.ikName = set.iks[i].name + ".ik";
    outs.push_back(o);
  }
  std::vector<uint8_t> bytes;
  if (!sheetName.empty()) {
    // The block stays in memory: WriteSheet takes the bytes directly, and the PNG is the only file
    // this mode writes.
    if (why = VornAnim::WriteAnimationBlock(outs, db, &bytes); !why.empty()) return Fail(why);
    float lowest = 0;
    if (why = animclip::WriteSheet(skeletonBytes, bytes, sheetName, sheetPath, &lowest); !why.empty()) return Fail(why);
    std::printf("sheet %s lowest foot %.3f\n", sheetName.c_str(), lowest);
    return 0;
  }
  if (skeletonName.empty()) {
    if (why = VornAnim::WriteAnimationBlock(outs, db, &bytes); !why.empty()) return Fail(why);
  } else {
    // Lets WriteSkeletonBlock add the animations to the block it is building, so both end up in
    // one file. It refers to outs, which has to outlive the call.
    const auto clipsToo = [&](VORN::EboWriter& w) { return VornAnim::AddAnimationObjects(w, outs); };
    if (why = VornAnim::WriteSkeletonBlock(skeleton, db, &bytes, skeletonName, clipsToo); !why.empty()) return Fail(why);
  }
  // Opened only after everything before it has succeeded, so a faulty clip text leaves an existing
  // OUT.ebo as it was.
  std::ofstream out(files[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // After a failed open the write does nothing and the stream stays failed, so this one test
  // covers that case too.
  if (!out) return Fail("cannot write " + files[1]);
  return 0;
}
