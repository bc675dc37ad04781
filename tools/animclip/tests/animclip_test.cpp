// The starter clips over the match figure, through the tool and through the
// evaluators: key poses come back within the reported error, the mirrored
// walk plays as the walk mirrored, the kick's contact key is its bank
// event's frame, and the figure's limb records reach their targets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "anim/vornanim/enc/keyclip.h"
#include "anim/vornanim/eval/ik.h"
#include "anim/vornanim/eval/sampling.h"
#include "anim/vornanim/tests/anim_world.h"
#include "os/testing/runtool.h"

namespace {

namespace fs = std::filesystem;
using namespace VornAnim;

// Returns an empty string when KIVO_SOURCE_DIR is not set and also when the file cannot be read;
// Starter takes an empty skeleton text as the sign to build nothing.
std::string Source(const std::string& path) {
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  if (!dir) return "";
  std::ifstream in(std::string(dir) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> ClipFiles() {
  std::vector<std::string> files;
  if (const char* dir = std::getenv("KIVO_SOURCE_DIR"))
    for (const auto& e : fs::directory_iterator(fs::path(dir) / "tools/data_anim/clips")) files.push_back(e.path().string());
  // A directory is listed in no particular order. Sorting gives every run the same argument order,
  // and so the same order of clips in the set.
  std::sort(files.begin(), files.end());
  return files;
}

std::string RunClip(const std::string& args, int* rc) { return ostest::RunProgram("tools/animclip/animclip", args, rc); }

// Runs the built tool as a user would: it writes a block, lists it, writes it again, draws sheets,
// measures errors and then feeds in faulty texts, looking for the message each should bring.
TEST(AnimClip, WritesDumpsMeasuresAndNamesFaults) {
  const std::vector<std::string> clips = ClipFiles();
  if (clips.empty()) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  // A non-empty clip list means the variable is set, so getenv does not return null here.
  const std::string skeleton = std::string(std::getenv("KIVO_SOURCE_DIR")) + "/tools/data_be/skeleton/skl.txt";
  std::string list;
  for (const std::string& c : clips) list += " " + c;
  // The process id keeps test runs that overlap out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("animclip_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string out = (dir / "clips.ebo").string();
  int rc = 0;
  // A successful build prints nothing, so the output has to be empty as well as the status 0.
  EXPECT_EQ(RunClip("--raw " + skeleton + " " + out + list, &rc), "");
  EXPECT_EQ(rc, 0);
  const std::string dump = RunClip("--dump " + out, &rc);
  EXPECT_EQ(rc, 0) << dump;
  // Pieces of the listing and not whole lines. WALK's last frame 31 comes with 32 keys because the
  // default tolerance keeps a key on every frame.
  for (const char* line : {"clip WALK last frame 31 loop keys 32", "clip KICK_SHOT last frame 15 keys 16",
                           "raw KICK_SHOT.raw keys 5", "events KICK_SHOT.eventanim frames 16", "root KICK_SHOT.root keys 16",
                           "ik legs.ik solves 2 limbs 2 aims 0", "clip WALK_MIRRORED", "clip RUN", "clip IDLE"})
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  // A second build is the same bytes; the manager's fall-back clips are in
  // the set, their root tracks too.
  const std::string again = (dir / "again.ebo").string();
  RunClip("--raw " + skeleton + " " + again + list, &rc);
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Two files that could not be read would compare equal, so the first one is checked for content
  // before the comparison.
  EXPECT_FALSE(bytes(out).empty());
  EXPECT_EQ(bytes(out), bytes(again)) << "two builds differ";
  // The space after a clip's name keeps a longer name that begins the same way from matching.
  for (const char* line : {"clip AAAAAA ", "root AAAAAA.root", "clip FACEDFLT ", "clip HANDFTL ", "clip DEFAULT_IDLE "})
    EXPECT_NE(dump.find(line), std::string::npos) << line;
  // The corner flag: its skeleton and its looping 101 frames in one block.
  const std::string source = std::getenv("KIVO_SOURCE_DIR");
  const std::string flag = (dir / "flag.ebo").string();
  // With --skeleton the block holds the skeleton under the given name as well as the clip, and the
  // listing that follows must show both.
  EXPECT_EQ(RunClip("--skeleton FlagSkeleton " + source + "/tools/data_be/skeleton/flag.txt " + flag + " " + source +
                        "/tools/data_anim/flag/flag.txt",
                    &rc),
            "");
  const std::string flagDump = RunClip("--dump " + flag, &rc);
  EXPECT_EQ(rc, 0) << flagDump;
  EXPECT_NE(flagDump.find("skeleton FlagSkeleton bones 14"), std::string::npos) << flagDump;
  EXPECT_NE(flagDump.find("clip Flag last frame 100 loop"), std::string::npos) << flagDump;

  // Every body clip, played through the game's figure, keeps its feet
  // above the ground (at most 1 unit below it).
  for (const char* name : {"WALK", "WALK_MIRRORED", "RUN", "IDLE", "KICK_SHOT", "AAAAAA", "DEFAULT_IDLE"}) {
    const std::string sheet = RunClip(std::string("--sheet ") + name + " " + (dir / "sheet.png").string() + " " +
                                          skeleton + list,
                                      &rc);
    EXPECT_EQ(rc, 0) << sheet;
    // Starts far below the limit, so a line that does not scan fails the height check too.
    float lowest = -100;
    EXPECT_EQ(std::sscanf(sheet.c_str(), ("sheet " + std::string(name) + " lowest foot %f").c_str(), &lowest), 1) << sheet;
    EXPECT_GT(lowest, -1.0f) << name;
    EXPECT_TRUE(fs::file_size(dir / "sheet.png") > 0) << name;
  }

  const std::string error = RunClip("--error " + skeleton + list, &rc);
  EXPECT_EQ(rc, 0) << error;
  EXPECT_NE(error.find("clip KICK_SHOT keys 16"), std::string::npos) << error;

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // tool reads it.
  std::ofstream(dir / "bad.txt") << "clip A 10\nkey 0\nturn no_such_bone x 0.1\n";
  EXPECT_NE(RunClip(skeleton + " " + out + " " + (dir / "bad.txt").string(), &rc).find("no bone no_such_bone"),
            std::string::npos);
  EXPECT_EQ(rc, 1);
  // Key 12 lies past the clip's last frame 10, and the message has to name the third line, where
  // it stands.
  std::ofstream(dir / "late.txt") << "clip A 10\nkey 0\nkey 12\n";
  EXPECT_NE(RunClip(skeleton + " " + out + " " + (dir / "late.txt").string(), &rc).find("line 3: key FRAME inside"),
            std::string::npos);
  std::ofstream(dir / "pelvis.txt") << "clip A 10\nkey 0\npos pelvis 0 1 0\n";
  EXPECT_NE(RunClip(skeleton + " " + out + " " + (dir / "pelvis.txt").string(), &rc).find("no translation of pelvis"),
            std::string::npos);

  // The bank refuses a contact event away from its clip's contact key.
  std::ofstream(dir / "seq.txt") << "seq KICK_SHOT kind=1 group=1 duration=30\nevent 27 15\n";
  const std::string bank = ostest::RunProgram("tools/animbank/animbank",
                                              (dir / "bank.bin").string() + " " + (dir / "seq.txt").string() + " --clips" + list, &rc);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(bank.find("sequence KICK_SHOT: contact event at tick 15, its clip's contact key at frame 8 (tick 16)"), std::string::npos) << bank;
  fs::remove_all(dir);
}

// The starter set built in this process over the match figure's block.
struct Starter {
  Starter() {
    const std::string skeletonText = Source("tools/data_be/skeleton/skl.txt");
    // Leaves block and time null, so Ready returns false and the destructor has nothing to free.
    if (skeletonText.empty()) return;
    EXPECT_EQ(ParseSkeleton(skeletonText, &skeleton), "");
    records = world.Skeleton(skeletonText);
    for (const std::string& f : ClipFiles()) {
      std::ifstream in(f);
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_EQ(ParseKeyClips(text.str(), &set), "") << f;
    }
    EXPECT_EQ(BuildKeyClips(set, skeleton, records.layout, &clips), "");
    // Sized before the loop, because outs keeps pointers to the elements until the block is
    // written.
    encoded.resize(clips.size());
    animations.resize(clips.size());
    std::vector<AnimationOut> outs;
    for (size_t c = 0; c < clips.size(); ++c) {
      // Encodes once with the default options, without the tool's rounds of shorter key blocks, so
      // the tests allow a wider error than the tool aims for.
      EXPECT_EQ(EncodeClip(clips[c], EncodeOptions(), &encoded[c]), "");
      BuildClipAnimations(encoded[c], &animations[c]);
      AnimationOut o;
      o.clip = &encoded[c];
      o.animations = &animations[c];
      outs.push_back(o);
    }
    iks.resize(set.iks.size());
    for (size_t i = 0; i < set.iks.size(); ++i) {
      EXPECT_EQ(BuildIkRecord(skeleton, set.iks[i].limbs, &iks[i]), "");
      AnimationOut o;
      o.ik = &iks[i];
      o.ikName = set.iks[i].name + ".ik";
      outs.push_back(o);
    }
    std::vector<uint8_t> bytes;
    EXPECT_EQ(WriteAnimationBlock(outs, &world.db, &bytes), "");
    block = world.Load(bytes);
    // The pose buffer starts with a header whose word at byte 12 refers to the layout; the values
    // begin at byte 16, which is where Data points.
    pose.Grow(0, Pose::Bytes(PoseLayout(records.layout)));
    pose.U32(12, animtest::Word(records.layout));
    // One 16-byte buffer serves several node inputs: the current time in the first float, a second
    // time in the next, and at byte 8 the flag Play passes for mirroring.
    time = static_cast<float*>(VornCore::Alloc(16, 16, "test time", 0));
    time[1] = 0;
    reinterpret_cast<uint8_t*>(time)[8] = 1;
  }
  ~Starter() {
    // Free is given the size that was allocated, so the 16 here and in the constructor must change
    // together.
    if (time) VornCore::Free(time, 16);
  }
  bool Ready() const { return block != nullptr; }
  // Returns clips.size() for an unknown name, so callers compare the result with the size before
  // using it.
  size_t Index(const std::string& name) const {
    for (size_t i = 0; i < clips.size(); ++i)
      if (clips[i].name == name) return i;
    return clips.size();
  }
  float* Data() { return reinterpret_cast<float*>(pose.data.data() + 16); }
  // The pose of a clip at a frame through a skeletal node.
  std::vector<float> Play(const std::string& name, float frame, bool mirrored) {
    const SkelInitData init{64, 64, 8, 64, 64, 8};
    animtest::EvalNode node("VornAnim::SkelDeltaAnimEval_0", kSkelDeltaAnimType, {64, 64, 8, 64, 64, 8},
                            SkelDeltaNodeBytes(init));
    *time = frame;
    node.Set(0, time);
    node.Set(1, pose.P());
    node.Set(2, world.Find(block, name));
    // The fourth input is set only for mirrored play and points at the byte the constructor set to
    // 1; otherwise it stays unset.
    if (mirrored) node.Set(3, reinterpret_cast<uint8_t*>(time) + 8);
    node.Run();
    return std::vector<float>(Data(), Data() + 4 * PoseLayout(records.layout).PoseVectors());
  }
  // Declared ahead of the other members because world refers into it: it is built first and
  // destroyed last, so it outlives the records and the block kept below.
  std::unique_ptr<animtest::AnimWorld> holder{new animtest::AnimWorld()};
  animtest::AnimWorld& world = *holder;
  SkeletonIn skeleton;
  SkeletonRecords records;
  KeyClipFile set;
  std::vector<ClipIn> clips;
  std::vector<EncodedClip> encoded;
  std::vector<ClipAnimations> animations;
  std::vector<std::vector<uint8_t>> iks;
  VORN::EboFile* block = nullptr;
  animtest::Bytes pose;
  float* time = nullptr;
};

// Checks three things: decoded clips stay near their curves, a looping clip closes, and the walk
// played with the mirror flag equals the clip authored as its mirror.
TEST(AnimClipStarter, KeyPosesComeBackWithinTheErrorAndTheMirrorIsTheWalkMirrored) {
  Starter s;
  if (!s.Ready()) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  for (const char* name : {"WALK", "RUN", "IDLE", "KICK_SHOT", "AAAAAA", "FACEDFLT", "HANDFTL", "DEFAULT_IDLE"})
    EXPECT_LT(s.Index(name), s.clips.size()) << name;
  for (size_t c = 0; c < s.clips.size(); ++c) {
    const std::string& name = s.clips[c].name;
    DecodedClip d;
    ASSERT_EQ(DecodeClip(s.block, FindClipRecords(s.block, name.c_str()), s.clips[c].lastFrame, 4096, &d), "");
    const ClipError e = MeasureError(s.clips[c], d);
    EXPECT_LT(e.rotationMax, 0.01f) << name;
    EXPECT_LT(e.floatMax, 0.05f) << name;
    // A cycle closes: one frame past its end it plays its first frame
    // again (every rotation within a degree).
    if (s.set.clips[c].loop) {
      const std::vector<float> first = s.Play(name, 0, false);
      // For WALK, whose last frame is 31, this asks for frame 32, which a loop has to play as
      // frame 0.
      const std::vector<float> wrapped = s.Play(name, static_cast<float>(s.clips[c].lastFrame + 1), false);
      for (const RotationCurve& r : s.clips[c].rotations) {
        // Decoded rotations need not be of unit length.
        float dot = 0, a = 0, b = 0;
        for (int k = 0; k < 4; ++k) {
          dot += first[r.dof + k] * wrapped[r.dof + k];
          a += first[r.dof + k] * first[r.dof + k];
          b += wrapped[r.dof + k] * wrapped[r.dof + k];
        }
        // The dot product of two unit quaternions is the cosine of half the angle between them, so
        // cos(0.5 degrees), about 0.99996, allows one whole degree. The absolute value is taken
        // because q and -q are the same rotation, and the root removes the lengths.
        EXPECT_GT(std::fabs(dot) / std::sqrt(a * b), std::cos(0.5f * 3.14159265f / 180)) << name << " vector " << r.dof / 4;
      }
    }
    // Only the authored key frames are compared here; MeasureError above has already looked at the
    // clip as a whole.
    for (int frame : KeyFrames(s.set, s.set.clips[c])) {
      const std::vector<float> got = s.Play(name, static_cast<float>(frame), false);
      for (const RotationCurve& r : s.clips[c].rotations) {
        const auto& q = r.values[static_cast<size_t>(frame)];
        // A quaternion and its negative are the same rotation. The sign of the dot product brings
        // the played one to the authored side, as the components could not be compared one by one
        // otherwise.
        const float sign = q[0] * got[r.dof] + q[1] * got[r.dof + 1] + q[2] * got[r.dof + 2] + q[3] * got[r.dof + 3] < 0 ? -1.0f : 1.0f;
        // The limit is the error measured for this very clip plus a little for rounding, so the
        // evaluator may stray no further than the decoder did.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(sign * got[r.dof + k], q[static_cast<size_t>(k)], e.rotationMax + 1e-5f) << name << " " << frame;
      }
      for (const FloatCurve& f : s.clips[c].floats)
        EXPECT_NEAR(got[f.dof], f.values[static_cast<size_t>(frame)], e.floatMax + 1e-5f) << name << " " << frame;
    }
  }
  // 12.5 falls between two frames, so blending between keys is compared under mirroring as well.
  for (float frame : {0.0f, 5.0f, 12.5f, 27.0f}) {
    const std::vector<float> mirrored = s.Play("WALK", frame, true);
    const std::vector<float> authored = s.Play("WALK_MIRRORED", frame, false);
    // Compares every float of the two poses as it stands, with no sign correction, so mirrored
    // rotations must come out with the same sign too.
    for (size_t i = 0; i < mirrored.size(); ++i) EXPECT_NEAR(mirrored[i], authored[i], 0.01f) << frame << " " << i;
  }
}

// Ties the clip text to the bank text: the key marked "contact" must fall on the frame of event
// 27, and the built event animation must deliver that event there.
TEST(AnimClipStarter, TheKicksContactKeyIsItsBankEventsFrame) {
  Starter s;
  if (!s.Ready()) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  const size_t c = s.Index("KICK_SHOT");
  ASSERT_LT(c, s.clips.size());
  const int contact = MarkedFrame(s.set, s.set.clips[c], "contact");
  const std::string core = Source("tools/data_anim/core.txt");
  const size_t at = core.find("seq KICK_SHOT ");
  ASSERT_NE(at, std::string::npos);
  int bankFrame = -1;
  // The search starts at the KICK_SHOT sequence, so it finds the first event 27 from there on and
  // not one of an earlier sequence.
  std::sscanf(core.c_str() + core.find("event 27 ", at), "event 27 %d", &bankFrame);
  // A frame every two ticks.
  EXPECT_EQ(contact, bankFrame / 2);
  // The event animation delivers the contact at that frame.
  struct Contacts : EventHandler {
    // Events other than 27 are ignored, so further marks on the clip do not disturb the result.
    void Deliver(const EventRecord& e) override {
      if (e.id == 27) frames.push_back(e.time);
    }
    std::vector<int> frames;
  };
  // Built by placement new in memory from VornCore::Alloc, so plain delete must not be used; the
  // end of the test calls the destructor and then Free with the same size.
  auto* handler = new (VornCore::Alloc(sizeof(Contacts), 16, "test handler", 0)) Contacts();
  animtest::EvalNode node("VornAnim::EventBitPackAnimEval_0", kEventAnimType, {}, EventNodeBytes());
  // The two times span the whole clip, from -1, before its first frame, to its last frame 15, so a
  // single run covers the contact.
  s.time[0] = 15.0f;
  s.time[1] = -1.0f;
  node.Set(0, &s.time[0]);
  node.Set(1, &s.time[1]);
  node.Set(2, handler);
  node.Set(3, s.world.Find(s.block, "KICK_SHOT.eventanim"));
  node.Run();
  // Comparing the whole list also shows that the event came exactly once.
  EXPECT_EQ(handler->frames, std::vector<int>{bankFrame / 2});
  handler->~Contacts();
  VornCore::Free(handler, sizeof(Contacts));
}

// Solves the leg and arm records for 100 rounds of random targets each and checks that every
// limb's end bone arrives. The targets are drawn from distances the two bones can span.
TEST(AnimClipStarter, TheFiguresLimbRecordsMeetRandomReachableTargets) {
  Starter s;
  if (!s.Ready()) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  const void* legs = s.world.Find(s.block, "legs.ik");
  const void* arms = s.world.Find(s.block, "arms.ik");
  ASSERT_NE(legs, nullptr);
  ASSERT_NE(arms, nullptr);
  // 64 bytes hold 16 floats, room for four targets; each limb's target starts four floats after
  // the one before, with the fourth float unused.
  auto* targets = static_cast<float*>(VornCore::Alloc(64, 16, "test targets", 0));
  // The fixed seed repeats the same targets from run to run, so a failure can be reproduced.
  std::mt19937 rng(87);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f), unit(0.0f, 1.0f);
  const Skeleton skeleton(s.records.skeleton);
  const Pose pose(s.pose.data.data());
  // Gives a bone's position in model space: first relative to bone 0, then through bone 0's own
  // rotation and translation. The rotated vector goes into r, since out is still the input of the
  // rotation.
  const auto model = [&](int bone, float* out) {
    const float origin[3] = {0, 0, 0};
    TransformToBone(bone, 0, skeleton, pose, origin, out);
    const Sqt root = GetBoneSqt(pose.Layout(), 0, pose.Data());
    float r[3];
    RotateVector(root.rotation, out, r);
    for (int i = 0; i < 3; ++i) out[i] = r[i] + root.translation[i];
  };
  for (const void* ik : {legs, arms}) {
    const IkRecord record(ik);
    for (int n = 0; n < 100; ++n) {
      // Back to the rest pose each round, so that no solve builds on the result of the one before.
      FillRestPose(s.records, s.pose.data.data());
      for (int l = 0; l < record.TwoBones(); ++l) {
        const uint8_t* r = record.TwoBone(l);
        const int upper = detail::S16(r + 2), end = detail::S16(r + 6);
        // The record holds the sum of the squared bone lengths and twice their product. For bones
        // of 5 and 3 these are 34 and 30, which gives a = sqrt(64) = 8, the limb stretched out,
        // and b = sqrt(4) = 2, the limb folded.
        const float a = std::sqrt(detail::F32(r + 8) + detail::F32(r + 12)), b = std::sqrt(detail::F32(r + 8) - detail::F32(r + 12));
        float from[3];
        model(upper, from);
        float dir[3] = {u(rng), u(rng), u(rng)};
        const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        // Keeps the target a little inside both ends: with a = 8 and b = 2, d runs from 2.08 to
        // 7.96.
        const float d = b + 0.01f * a + unit(rng) * 0.98f * (a - b);  // a = reach, b = folded distance
        // The direction is divided by its length, so the target lies exactly d from the upper
        // bone.
        for (int i = 0; i < 3; ++i) targets[4 * l + i] = from[i] + dir[i] / len * d;
        (void)end;
      }
      animtest::EvalNode node("VornAnim::IkEval_0", "none", {}, EvalNodeBytes(4));
      node.Set(0, targets);
      node.Set(1, ik);
      node.Set(2, s.records.skeleton);
      node.Set(3, s.pose.P());
      node.Run();
      // Checked only after the one run that solves all limbs, so a limb that disturbed another
      // would show here.
      for (int l = 0; l < record.TwoBones(); ++l) {
        const uint8_t* r = record.TwoBone(l);
        const float reach = std::sqrt(detail::F32(r + 8) + detail::F32(r + 12));
        float got[3];
        model(detail::S16(r + 6), got);
        // The tolerance grows with the limb: a thousandth of its reach, or 0.008 for a reach of 8.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], targets[4 * l + i], 1e-3f * reach) << n << " " << l;
      }
    }
  }
  VornCore::Free(targets, 64);
}

}  // namespace
