// The bank's clips as the data step ships them (ai.ebo over skl.ebo and
// animlist.bin), played through the animation manager's figure: every clip
// sequence finds its own clip and root track, the track moves as the bank
// says, the feet stay above the ground, contacts are met, cycles close and
// planted feet do not slide; the families' left and right twins mirror each
// other, and a second build gives the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/enc/keyclip.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/manager/pose_matrices.h"
#include "os/testing/runtool.h"
#include "platform/memory.h"
#include "tools/animbank/animbank_writer.h"
#include "tools/animclip/families.h"

namespace {

namespace fs = std::filesystem;
constexpr float kTau = 6.28318530717958647692f;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path Stage() {
  const char* dir = std::getenv("KIVO_BINARY_DIR");
  return dir ? fs::path(dir) / "tools/data_be/dress0" : fs::path();
}

std::string Source(const std::string& path) {
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  return dir ? ReadFile(fs::path(dir) / path) : "";
}

// The source skeleton and its figure; the test is skipped without a source
// folder.
void LoadSourceFigure(VornAnim::SkeletonIn* skeleton, animclip::Figure* figure) {
  const std::string text = Source("tools/data_be/skeleton/skl.txt");
  if (text.empty()) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  ASSERT_EQ(VornAnim::ParseSkeleton(text, skeleton), "");
  ASSERT_EQ(figure->Load(*skeleton), "");
}

// The names the clip texts hold (their clips win over the families').
std::set<std::string> TextClipNames() {
  std::set<std::string> names;
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  if (!dir) return names;
  for (const auto& e : fs::directory_iterator(fs::path(dir) / "tools/data_anim/clips")) {
    VornAnim::KeyClipFile set;
    EXPECT_EQ(VornAnim::ParseKeyClips(ReadFile(e.path()), &set), "");
    for (const VornAnim::KeyClipIn& c : set.clips) names.insert(c.name);
  }
  return names;
}

struct Block {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  explicit Block(const std::string& bytes) : size(static_cast<uint32_t>(bytes.size())) {
    data = static_cast<uint8_t*>(MEM_allocaligned("families test", bytes.size() + 1, 128, 0, 0));
    std::memcpy(data, bytes.data(), bytes.size());
  }
  ~Block() { MEM_free(data); }
};

// The shipped blocks registered with a manager that holds the figure.
struct Shipped {
  Shipped() {
    const std::string ai = ReadFile(Stage() / "ai.ebo"), skl = ReadFile(Stage() / "skl.ebo"),
                      bank = ReadFile(Stage() / "animlist.bin"), text = Source("tools/data_be/skeleton/skl.txt");
    if (ai.empty() || skl.empty() || bank.empty() || text.empty()) return;
    std::string dump, error;
    EXPECT_TRUE(animbank::Dump(std::vector<uint8_t>(bank.begin(), bank.end()), &dump, &error)) << error;
    EXPECT_TRUE(animbank::Parse(dump, "animlist.bin", &entries, &error)) << error;
    clips = animclip::BankClips(entries);
    EXPECT_EQ(VornAnim::ParseSkeleton(text, &skeleton), "");
    EXPECT_EQ(figure.Load(skeleton), "");
    skeletonBlock = std::make_unique<Block>(skl);
    clipBlock = std::make_unique<Block>(ai);
    EXPECT_EQ(manager.StartLibraryWithText(VornAnim::ChannelDeclarations()), 1);
    EXPECT_EQ(manager.AddDataBlock(skeletonBlock->data, skeletonBlock->size), 1);
    EXPECT_EQ(manager.AddDataBlock(clipBlock->data, clipBlock->size), 1);
    const std::string why = manager.BuildFigure(skeletonBlock->data);
    EXPECT_EQ(why, "");
    ready = why.empty() && manager.HasFigure();
  }
  ~Shipped() { manager.ShutdownGraph(); }

  // The body bones' points in figure space (x right, y up, z forward) at a
  // controller tick.
  void Points(const void* animation, float tick, float (*points)[3], Animation::PoseRecord* record) {
    Animation::EvaluatorPair* pair = manager.AcquireEvaluatorPair(animation);
    ASSERT_NE(pair, nullptr);
    manager.ResetBoneRecords(record);
    manager.EvaluateGroup(pair->evaluator, tick, 0, record, 0);
    manager.ReleaseEvaluatorPair(pair);
    const float origin[3] = {0, 0, 0};
    for (int b = 0; b < Animation::kBodyBoneCount; ++b)
      Animation::BoneWorldTransform(record->bones, b, origin, origin, points[b], nullptr);
  }

  bool ready = false;
  std::vector<animbank::Entry> entries;
  std::vector<animclip::BankClip> clips;
  VornAnim::SkeletonIn skeleton;
  animclip::Figure figure;
  std::unique_ptr<Block> skeletonBlock, clipBlock;
  Animation::AnimationManager manager;
};

// The angle between two rotations; decoded ones need not be of unit length.
float Degrees(const float* a, const float* b) {
  float dot = 0, na = 0, nb = 0;
  for (int k = 0; k < 4; ++k) dot += a[k] * b[k], na += a[k] * a[k], nb += b[k] * b[k];
  return 2 * std::acos(std::min(std::fabs(dot) / std::sqrt(na * nb), 1.0f)) * 360 / kTau;
}

// The chord of a run at a pace whose heading turns evenly through turn over
// duration ticks, after t ticks.
float ArcChord(float pace, float turn, float duration, float t) {
  const float w = kTau * turn / duration;
  return w == 0.0f ? pace * t : 2.0f * pace * std::sin(0.5f * w * t) / w;
}

float TurnDifference(float a, float b) {
  float d = a - b;
  d -= std::round(d);
  return std::fabs(d);
}

TEST(BankClips, EverySequenceFindsItsOwnClipAndItsRootTrackMovesAsTheBankSays) {
  Shipped s;
  if (!s.ready) GTEST_SKIP() << "no shipped data (build the data target)";
  ASSERT_GT(s.clips.size(), 1000u);
  for (const animclip::BankClip& c : s.clips) {
    const Animation::AnimationHandle h = s.manager.FindAnimation(c.clipName.c_str());
    ASSERT_NE(h.animation, nullptr) << c.name << " falls back";
    ASSERT_NE(h.rootTrack, nullptr) << c.name << " has no root track";
    // The bank's motion: its speed along its travel direction from a
    // heading turning evenly through its turn, an arc whose chord the track
    // holds (the body's own motion in the match; a side step travels across
    // its heading).
    // A loop's track ends at its last frame (the loop starts again after).
    const int end = c.loop ? 2 * animclip::LastFrame(c) : c.duration;
    for (int tick = 0; tick <= end; ++tick) {
      const float t = static_cast<float>(tick), d = static_cast<float>(c.duration);
      const float distance = ArcChord(c.speed, c.turn, d, t), direction = c.direction + c.turn * t * 0.5f / d;
      float forward, lateral;
      Animation::RootMotionAt(h.rootTrack, false, t, &forward, &lateral);
      EXPECT_NEAR(forward, distance * std::cos(kTau * direction), 0.5f) << c.name << " tick " << tick;
      EXPECT_NEAR(lateral, distance * std::sin(kTau * direction), 0.5f) << c.name << " tick " << tick;
      EXPECT_LT(TurnDifference(Animation::RootFacingAt(h.rootTrack, false, t), c.turn * t / d), 0.002f)
          << c.name << " tick " << tick;
    }
  }
}

// A turning run keeps its pace: its root goes as far between any two keys
// as it does running straight, and its end lies at the arc's chord along the
// mean heading (taken as pace x ticks, a half turn sped up to 1.8 times its
// pace by its end).
TEST(BankClips, ATurningRunKeepsItsPaceAlongItsArc) {
  VornAnim::SkeletonIn skeleton;
  animclip::Figure figure;
  LoadSourceFigure(&skeleton, &figure);
  if (IsSkipped() || HasFatalFailure()) return;
  for (const float turn : {0.0f, 0.125f, -0.25f, 0.5f}) {
    animclip::BankClip c;
    c.name = c.clipName = "RUN_TURNING";
    c.duration = 32;
    c.speed = 8.0f;
    c.turn = turn;
    const VornAnim::KeyClipIn clip = animclip::BuildClip(figure, c);
    ASSERT_GE(clip.keys.size(), 2u);
    for (size_t i = 1; i < clip.keys.size(); ++i) {
      const VornAnim::RootSample &a = clip.keys[i - 1].root, &b = clip.keys[i].root;
      // A key every two ticks.
      EXPECT_NEAR(std::hypot(b.x - a.x, b.z - a.z), 2.0f * c.speed, 0.01f * 2.0f * c.speed)
          << "turn " << turn << " key " << i;
    }
    const VornAnim::RootSample& end = clip.keys.back().root;
    const float t = 2.0f * static_cast<float>(clip.keys.back().frame), d = static_cast<float>(c.duration);
    EXPECT_NEAR(std::hypot(end.x, end.z), ArcChord(c.speed, turn, d, t), 1e-3f * c.speed * t) << "turn " << turn;
    EXPECT_LT(TurnDifference(std::atan2(end.x, -end.z) / kTau, turn * t * 0.5f / d), 1e-4f) << "turn " << turn;
    EXPECT_LT(TurnDifference(end.facing, turn * t / d), 1e-4f) << "turn " << turn;
  }
}

TEST(BankClips, FeetStayUpContactsAreMetCyclesCloseAndPlantedFeetHold) {
  Shipped s;
  if (!s.ready) GTEST_SKIP() << "no shipped data (build the data target)";
  const std::set<std::string> authored = TextClipNames();
  auto record = std::make_unique<Animation::PoseRecord>();
  float p[Animation::kBodyBoneCount][3], q[Animation::kBodyBoneCount][3];
  constexpr int kFeet[] = {20, 21, 24, 25}, kAnkles[] = {20, 24};
  int contacts = 0, unclamped = 0, moving = 0, gaits = 0;
  for (const animclip::BankClip& c : s.clips) {
    if (authored.count(c.clipName)) continue;
    const Animation::AnimationHandle h = s.manager.FindAnimation(c.clipName.c_str());
    ASSERT_NE(h.animation, nullptr) << c.name;
    const int last = animclip::LastFrame(c);
    for (int f = 0; f <= last; ++f) {
      s.Points(h.animation, 2.0f * f, p, record.get());
      for (int b : kFeet) EXPECT_GT(p[b][1], -1.0f) << c.name << " frame " << f << " bone " << b;
    }
    int bone;
    float target[3];
    if (animclip::ContactTarget(s.figure, c, &bone, target)) {
      ++contacts;
      s.Points(h.animation, static_cast<float>(c.contactTick), p, record.get());
      const float miss = std::hypot(p[bone][0] - target[0], p[bone][1] - target[1], p[bone][2] - target[2]);
      EXPECT_LT(miss, 2.0f) << c.name << " " << animclip::FamilyName(animclip::FamilyOf(c));
      // A foot contact within the leg's reach is the event's own point (from
      // where the body stands at the start) once the root's travel up to the
      // contact is added: the arc's chord along the heading turned by half
      // the turn so far, the figure facing the whole turn so far.
      const animclip::Family fam = animclip::FamilyOf(c);
      const animclip::BankClip fromRoot = animclip::ContactFromRoot(c);
      if ((fam == animclip::Family::kKick || fam == animclip::Family::kTrap) && fromRoot.distance <= 22 &&
          c.height <= 16) {
        ++unclamped;
        const float t = static_cast<float>(c.contactTick), d = static_cast<float>(c.duration);
        const float travel = ArcChord(c.speed, c.turn, d, t), way = c.turn * t * 0.5f / d, facing = c.turn * t / d;
        const float toeWay = std::atan2(target[0], target[2]) / kTau + facing;
        const float toe = std::hypot(target[0], target[2]);
        const float at[2] = {travel * std::sin(kTau * way) + toe * std::sin(kTau * toeWay),
                             travel * std::cos(kTau * way) + toe * std::cos(kTau * toeWay)};
        EXPECT_NEAR(at[0], c.distance * std::sin(kTau * c.angle), 0.05f) << c.name;
        EXPECT_NEAR(at[1], c.distance * std::cos(kTau * c.angle), 0.05f) << c.name;
        EXPECT_NEAR(target[1], c.height, 0.01f) << c.name;
        if (travel > 0.0f) ++moving;
      }
    }
    if (c.loop) {
      Animation::PoseRecord first;
      s.Points(h.animation, 0, p, &first);
      s.Points(h.animation, 2.0f * (last + 1), p, record.get());
      for (int b = 0; b < Animation::kBodyBoneCount; ++b) {
        const float* a = first.bones[b].rotation;
        const float* r = record->bones[b].rotation;
        EXPECT_LT(Degrees(a, r), 1.0f) << c.name << " bone " << b;
      }
    }
    if (animclip::FamilyOf(c) == animclip::Family::kGait && std::fabs(c.turn) < 1e-3f) {
      ++gaits;
      // The body goes 2 x speed a frame along its direction: a foot on the
      // ground at two frames moves back by as much in the figure's space.
      const float step[3] = {2 * c.speed * std::sin(kTau * c.direction), 0, 2 * c.speed * std::cos(kTau * c.direction)};
      float ground = 1e9f;
      for (int f = 0; f <= last; ++f) {
        s.Points(h.animation, 2.0f * f, p, record.get());
        for (int b : kAnkles) ground = std::min(ground, p[b][1]);
      }
      for (int f = 0; f < last; ++f) {
        s.Points(h.animation, 2.0f * f, p, record.get());
        s.Points(h.animation, 2.0f * (f + 1), q, record.get());
        for (int b : kAnkles) {
          if (p[b][1] > ground + 0.3f || q[b][1] > ground + 0.3f) continue;
          const float slide = std::hypot(q[b][0] - p[b][0] + step[0], q[b][2] - p[b][2] + step[2]);
          EXPECT_LT(slide, 0.5f) << c.name << " frame " << f << " bone " << b;
        }
      }
    }
  }
  EXPECT_GT(contacts, 500);
  EXPECT_GT(unclamped, 100);
  EXPECT_GT(moving, 100);  // the travel is taken out of moving contacts
  EXPECT_GT(gaits, 50);
}

// A quaternion mirrored across the figure's sideways axis.
void Reflect(const float* q, float* out) {
  out[0] = q[0];
  out[1] = -q[1];
  out[2] = -q[2];
  out[3] = q[3];
}

std::string Partner(const std::string& bone) {
  if (bone.size() > 2 && bone.compare(bone.size() - 2, 2, "_l") == 0) return bone.substr(0, bone.size() - 2) + "_r";
  if (bone.size() > 2 && bone.compare(bone.size() - 2, 2, "_r") == 0) return bone.substr(0, bone.size() - 2) + "_l";
  return bone;
}

TEST(BankClips, LeftTwinsAreTheRightOnesMirrored) {
  VornAnim::SkeletonIn skeleton;
  animclip::Figure figure;
  LoadSourceFigure(&skeleton, &figure);
  if (IsSkipped() || HasFatalFailure()) return;
  struct Case {
    const char* name;  // the right twin; the left one ends _L
    int tick;
    float angle, distance, height;
  };
  const Case cases[] = {{"KICK_SHOT_R", 16, 0.05f, 20, 0},  {"TRAP_CHEST_R", 8, 0.02f, 10, 60},
                        {"TRAP_FOOT_R", 10, 0.1f, 18, 16},  {"SLIDE_TACKLE_R", 14, 0.03f, 30, 0},
                        {"HEADER_R", 9, 0.04f, 8, 80},      {"KEEPER_SAVE_R", 15, 0.05f, 53, 70}};
  for (const Case& k : cases) {
    animclip::BankClip right;
    right.name = k.name;
    right.duration = 30;
    right.contact = true;
    right.contactTick = k.tick;
    right.angle = k.angle;
    right.distance = k.distance;
    right.height = k.height;
    animclip::BankClip left = right;
    left.name = left.name.substr(0, left.name.size() - 1) + "L";
    left.angle = -k.angle;
    const VornAnim::KeyClipIn r = animclip::BuildClip(figure, right), l = animclip::BuildClip(figure, left);
    ASSERT_EQ(r.keys.size(), l.keys.size()) << k.name;
    for (size_t i = 0; i < r.keys.size(); ++i) {
      const auto rotation = [](const VornAnim::KeyPoseIn& key, const std::string& bone, float* q) {
        q[0] = q[1] = q[2] = 0, q[3] = 1;
        for (const VornAnim::KeyBoneIn& b : key.bones)
          if (b.bone == bone) std::copy(b.rotation, b.rotation + 4, q);
      };
      for (const VornAnim::BoneIn& bone : skeleton.bones) {
        float a[4], b[4], m[4];
        rotation(r.keys[i], bone.name, a);
        rotation(l.keys[i], Partner(bone.name), b);
        Reflect(a, m);
        EXPECT_LT(Degrees(m, b), 1.0f) << k.name << " frame " << i << " " << bone.name;
      }
    }
  }
}

TEST(BankClips, TwoBuildsGiveTheSameBytes) {
  const fs::path stage = Stage();
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  if (!source || ReadFile(stage / "ai.ebo").empty()) GTEST_SKIP() << "no shipped data (build the data target)";
  std::string clipFiles;
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(fs::path(source) / "tools/data_anim/clips")) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  for (const std::string& f : files) clipFiles += " " + f;
  const fs::path out = fs::temp_directory_path() / ("animclip_twice_" + std::to_string(::getpid()) + ".ebo");
  int rc = 0;
  const std::string log = ostest::RunProgram(
      "tools/animclip/animclip",
      "--bank " + (stage / "animlist.bin").string() + " " + source + "/tools/data_be/skeleton/skl.txt " + out.string() + clipFiles,
      &rc);
  ASSERT_EQ(rc, 0) << log;
  EXPECT_TRUE(ReadFile(out) == ReadFile(stage / "ai.ebo"));
  fs::remove(out);
}

}  // namespace
