// rmart's art from the data set's texts: every description builds with
// vornobj and links with the graphics library's loader into a model the
// library accepts, of the size the match plays at; the pitch's texture has
// its lines where the match's markings are; bad source texts are refused
// with their line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "render/atmos/placements.h"
#include "render/rm/varblock.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "render/rm/lightman.h"
#include "tools/pcodeasm/pcodeasm.h"
#include "tools/rmart/art.h"
#include "tools/rmart/rmart.h"
#include "tools/vornobj/vornobj.h"
#include "vorn/gfx/model.h"
#include "vorn/gfx/tar.h"
#include "vorn/gfx/tests/recording_target.h"
#include "vorn/loader.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path SourceDir() {
  const char* s = std::getenv("KIVO_SOURCE_DIR");
  return s ? fs::path(s) : fs::path();
}

bool RunCommand(const std::string& name, rmart::Outputs* out, std::string* error) {
  const rmart::Command* c = rmart::FindCommand(name);
  if (!c) return *error = "no command " + name, false;
  const std::string file = name == "figure-static" ? "figure" : name == "floodlights" ? "stadium" : name;
  const fs::path source = SourceDir() / "tools" / "data_render" / (file + ".txt");
  return rmart::Run(*c, ReadText(source), source.filename().string(), out, error);
}

// A setting of a data_render text as numbers.
std::vector<float> Setting(const std::string& file, const std::string& key) {
  std::istringstream in(ReadText(SourceDir() / "tools" / "data_render" / file));
  std::vector<float> v;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string k;
    if (!(w >> k) || k != key) continue;
    for (float f; w >> f;) v.push_back(f);
  }
  return v;
}

// The four-character code of a description's texture ("shape CODE FILE").
std::string TextureCode(const std::string& description) {
  const size_t at = description.find("\nshape ");
  return at == std::string::npos ? "" : description.substr(at + 7, 4);
}

class RmartArtTest : public RecordingTargetTest {
 protected:
  void SetUp() override {
    if (SourceDir().empty()) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
    ASSERT_TRUE(VORN::UseGameHeap(64u << 20));
    RecordingTargetTest::SetUp();
    folder_ = fs::temp_directory_path() / ("rmart_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    std::string methods;
    for (const char* m : {"textured", "lit_textured", "unlit_colour", "net_textured", "skinned_lit_textured",
                          "skinned_decal", "skinned_shadow", "shadow", "offset_textured", "pitch_detail",
                          "irrad_textured", "skinned_irrad_textured", "skinned_irrad_decal"}) {
      const std::string text = ReadText(SourceDir() / "tools" / "data_vorn" / (std::string(m) + ".pcode"));
      std::string error;
      ASSERT_TRUE(pcodeasm::AssembleImageFile(text, folder_ / (std::string(m) + ".img"), &error)) << m << error;
      methods += std::string("method ") + m + ".img\n";
    }
    ASSERT_NE(Link(methods), nullptr);
  }
  void TearDown() override {
    for (auto it = loaders_.rbegin(); it != loaders_.rend(); ++it) delete *it;
    for (auto& [p, n] : blocks_) VORN::Free(p, n);
    fs::remove_all(folder_);
    if (!SourceDir().empty()) RecordingTargetTest::TearDown();
  }
  DynamicLoader* Link(const std::string& description) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!vornobj::Build(description, folder_.string(), &bytes, &error)) {
      ADD_FAILURE() << error;
      return nullptr;
    }
    auto* p = static_cast<uint8_t*>(VORN::Alloc(static_cast<uint32_t>(bytes.size()), "rmart test object"));
    std::memcpy(p, bytes.data(), bytes.size());
    blocks_.push_back({p, static_cast<uint32_t>(bytes.size())});
    loaders_.push_back(new DynamicLoader(p, static_cast<uint32_t>(bytes.size())));
    return loaders_.back()->IsResolved() ? loaders_.back() : nullptr;
  }
  // Writes the outputs beside the method images, links each description.
  void LinkAll(const rmart::Outputs& out) {
    for (const auto& [name, text] : out.tris) std::ofstream(folder_ / name) << text;
    for (const auto& [name, bytes] : out.shapes) {
      std::ofstream(folder_ / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (const auto& [name, text] : out.texts) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".loc") == 0) continue;  // placements, no model
      DynamicLoader* l = Link(text);
      ASSERT_NE(l, nullptr) << name;
      // Every model the description names (the heads are named by their
      // level, so that a level's files are one size; the corner flags, the
      // ball with its shadow and the two nets share a file).
      int modelsNamed = 0;
      for (size_t at = text.find("\nmodel "); at != std::string::npos; at = text.find("\nmodel ", at + 1)) {
        const std::string model = text.substr(at + 7, text.find('\n', at + 1) - at - 7);
        void* address = nullptr;
        ASSERT_TRUE(l->GetAddr("Model", model.c_str(), &address)) << name << " " << model;
        auto* m = static_cast<VORN::Model*>(address);
        ASSERT_FALSE(m->IsRefused()) << name << " " << model;
        models_[model] = m;
        ++modelsNamed;
      }
      ASSERT_GE(modelsNamed, 1) << name;
      // Each of the model's textures draws the shape of its own object.
      std::istringstream lines(text);
      int tars = 0;
      for (std::string line; std::getline(lines, line);) {
        std::istringstream w(line);
        std::string item, tarName, code;
        if (!(w >> item >> tarName >> code) || item != "tar") continue;
        ++tars;
        void* tar = nullptr;
        void* shape = nullptr;
        ASSERT_TRUE(l->GetAddr("VORN::TAR", tarName.c_str(), &tar)) << name << " " << tarName;
        ASSERT_TRUE(l->GetAddr("SHAPE", ("shape_" + code).c_str(), &shape)) << name << " " << code;
        EXPECT_EQ(static_cast<VORN::TAR*>(tar)->GetShape(), shape) << name << " " << tarName;
      }
      if (!TextureCode(text).empty()) EXPECT_GE(tars, 1) << name;
    }
  }

  fs::path folder_;
  std::vector<DynamicLoader*> loaders_;
  std::vector<std::pair<uint8_t*, uint32_t>> blocks_;
  std::map<std::string, VORN::Model*> models_;
};

TEST_F(RmartArtTest, EveryModelLinksAtTheMatchsSizes) {
  for (const rmart::Command& c : rmart::Commands()) {
    if (std::string(c.name) == "cfg") continue;  // a render configuration, no model (cfg_test.cpp)
    if (std::string(c.name) == "kits") continue;  // pages from the database, no model (kits_test.cpp)
    if (std::string(c.name) == "lighting") continue;  // the light manager's files, no model (below)
    if (std::string(c.name) == "screenfx") continue;  // settings and a page, no model (screenfx_art_test.cpp)
    if (std::string(c.name) == "shadows") continue;  // settings and a page, no model (shadows_art_test.cpp)
    if (std::string(c.name) == "floodlights") continue;  // positions, no model (below)
    rmart::Outputs out;
    std::string error;
    ASSERT_TRUE(RunCommand(c.name, &out, &error)) << c.name << ": " << error;
    LinkAll(out);
  }
  // 15 models and the three further corner flags, the hard shadows' three
  // (two figure bodies, the ball), the heads' three (every head of a level
  // is named as its level), and the default and 24 stadium models' stands
  // and crowds.
  ASSERT_EQ(models_.size(), 15u + 3u + 3u + 3u + 2u * (1u + rmart::RMART_STADIUM_MODELS));
  // Extents that tie the art to the match: the surrounds grid, the goal
  // frame on the goal lines, the ball's radius, a six-foot figure.
  FIELD_init(3552.0f, 5520.0f, 0);
  const PitchRecord& p = FIELD_pitch;
  struct Extent {
    const char* model;
    int axis;
    float min, max, tolerance;
  } extents[] = {
      {"pitch", 0, -p.halfSurroundsWidth, p.halfSurroundsWidth, 0.5f},
      {"pitch", 2, -p.halfSurroundsLength, p.halfSurroundsLength, 0.5f},
      {"goals", 0, -(p.halfGoalWidth + p.postThickness / 2), p.halfGoalWidth + p.postThickness / 2, 0.05f},
      {"goals", 1, 0.0f, p.goalHeight + p.crossbarThickness, 0.05f},
      {"goals", 2, -(p.halfLength + p.netDepthGround), p.halfLength + p.netDepthGround, 1.0f},
      {"ball", 1, -BALL_RADIUS, BALL_RADIUS, 0.01f},
      {"figure", 1, 0.0f, 96.0f, 0.01f},
      // The corner flag lies along z, its pole's foot at the origin.
      {"cflag0", 2, 0.0f, 72.0f, 0.01f},
      // The crowd's flag stands on the flag skeleton's pole, 150 tall.
      {"sflag", 1, 0.0f, 150.0f, 0.01f},
      // The advertising boards line the ring's inner faces, 240 beyond the
      // lines, standing on the grass.
      {"adbd", 0, -(p.halfWidth + 240.0f), p.halfWidth + 240.0f, 0.5f},
      {"adbd", 2, -(p.halfLength + 240.0f), p.halfLength + 240.0f, 0.5f},
      {"adbd", 1, 0.0f, 36.0f, 0.01f},
      // The static nets: from the frame's centre on the goal line to the
      // back net, between the posts, up to the crossbar.
      {"netp", 2, p.halfLength - p.postThickness / 2, p.halfLength + p.netDepthGround, 5.0f},
      {"netm", 2, -(p.halfLength + p.netDepthGround), -(p.halfLength - p.postThickness / 2), 5.0f},
      {"netp", 0, -(p.halfGoalWidth + p.postThickness / 2), p.halfGoalWidth + p.postThickness / 2, 5.0f},
      {"netm", 1, 0.0f, p.goalHeight + p.crossbarThickness / 2, 5.0f},
      // The skinned bodies: boots on the ground, the neck or the shoulders
      // at the top (the head is a model of its own).
      {"figure_high", 1, 0.0f, 83.0f, 0.01f},
      {"figure_slow", 1, 0.0f, 77.0f, 0.01f},
      // The shadow bodies are those bodies; the ball's shadow the ball.
      {"figshad_high", 1, 0.0f, 83.0f, 0.01f},
      {"figshad_low", 1, 0.0f, 77.0f, 0.01f},
      {"shadball", 0, -BALL_RADIUS, BALL_RADIUS, 0.3f},
  };
  for (const Extent& e : extents) {
    VORN::Model* m = models_[e.model];
    EXPECT_NEAR(m->boxMin[e.axis], e.min, e.tolerance) << e.model << " axis " << e.axis;
    EXPECT_NEAR(m->boxMax[e.axis], e.max, e.tolerance) << e.model << " axis " << e.axis;
  }
  // The stands stand outside the surrounds; the sky encloses them.
  EXPECT_LE(models_["stands"]->boxMin[0], -p.halfSurroundsWidth);
  EXPECT_GE(models_["sky"]->boxMax[0], models_["stands"]->boxMax[2]);
  // Each stadium model's stands reach as far back as its capacity's rows:
  // the 70,000 of model 9 (12 rows) beyond the 10,000 of model 18 (2), the
  // default stands as the stadium text's own.
  const auto reach = [&](const char* model) { return models_[model]->boxMax[0]; };
  EXPECT_EQ(reach("stad00"), reach("stands"));
  EXPECT_GT(reach("stad09"), reach("stad04"));
  EXPECT_GT(reach("stad04"), reach("stad18"));
  EXPECT_NEAR(reach("stad09") - reach("stad18"), 10 * 144.0f, 1.0f);
  for (int m = 1; m <= rmart::RMART_STADIUM_MODELS; ++m) {
    char name[16];
    std::snprintf(name, sizeof name, "stad%02d", m);
    EXPECT_LE(models_[name]->boxMin[0], -p.halfSurroundsWidth) << name;
    EXPECT_GE(models_["sky"]->boxMax[0], models_[name]->boxMax[2]) << name;
  }
  // Each crowd stands within its own stands, above the surrounds, its last
  // strip on the last row.
  for (int m = 0; m <= rmart::RMART_STADIUM_MODELS; ++m) {
    char stands[16], crowd[16];
    std::snprintf(stands, sizeof stands, "stad%02d", m);
    std::snprintf(crowd, sizeof crowd, "crwd%02d", m);
    const VORN::Model* c = models_[crowd];
    const VORN::Model* st = models_[stands];
    ASSERT_NE(c, nullptr) << crowd;
    for (int axis : {0, 2}) {
      EXPECT_LT(c->boxMax[axis], st->boxMax[axis]) << crowd;
      EXPECT_GT(c->boxMax[axis], st->boxMax[axis] - 144.0f - 36.0f) << crowd;
      EXPECT_GT(c->boxMin[axis], st->boxMin[axis]) << crowd;
    }
    EXPECT_GE(c->boxMin[1], 72.0f - 0.5f) << crowd << " stands on the first row's top";
  }
}

// The stadium models' rows and seat colours follow their capacity and their
// database rows' seat colour index.
// The stands are cut into the stadium's culling groups, each with its box
// as a float variable the culling reads: the low ring round the pitch, and
// one stand (with its hoarding and back wall) a side.
TEST_F(RmartArtTest, StandsCarryTheirCullingGroupsAndBoxes) {
  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(RunCommand("stadium", &out, &error)) << error;
  LinkAll(out);
  const float hw = Setting("stadium.txt", "surrounds")[0] / 2, hl = Setting("stadium.txt", "surrounds")[1] / 2;
  struct Group {
    const char* name;
    int axis;          // the axis the side lies along
    float sign;        // which end of it
  } groups[] = {{"STDCULLL", -1, 0}, {"STDCULLW", 0, -1}, {"STDCULLE", 0, 1}, {"STDCULLN", 2, -1}, {"STDCULLS", 2, 1}};
  for (const char* model : {"stad01", "stad09", "stands"}) {
    VORN::Model* m = models_.at(model);
    ASSERT_EQ(m->groupCount, 5u) << model;
    for (uint32_t g = 0; g < m->groupCount; ++g) {
      const std::string name = m->groupNames.get()[g].get();
      EXPECT_EQ(name, groups[g].name) << model;
      const float* box = nullptr;
      for (uint32_t i = 0; i < m->nameCount; ++i)
        if (std::string(m->names.get()[i].name.get()) == "Box::" + name)
          box = static_cast<const float*>(m->names.get()[i].data.get());
      ASSERT_NE(box, nullptr) << model << " " << name;
      for (int c = 0; c < 3; ++c) EXPECT_LT(box[c], box[4 + c]) << model << " " << name << " " << c;
      if (groups[g].axis < 0) {
        // Inside the surrounds, low.
        EXPECT_LT(box[4], hw);
        EXPECT_LT(box[6], hl);
        EXPECT_LE(box[5], 100.0f);
      } else {
        // Wholly beyond the surrounds' edge on its own side.
        const float edge = groups[g].axis == 0 ? hw : hl;
        const int a = groups[g].axis;
        if (groups[g].sign < 0)
          EXPECT_LE(box[4 + a], -edge) << model << " " << name;
        else
          EXPECT_GE(box[a], edge) << model << " " << name;
      }
    }
  }
}

TEST(RmartStadium, RowsFromCapacityAndSeatColoursByModel) {
  const struct {
    float capacity;
    int rows;
  } rows[] = {{0.0f, 2}, {10.0f, 2}, {15.0f, 3}, {32.0f, 5}, {70.0f, 12}, {200.0f, 12}};
  for (const auto& r : rows) EXPECT_EQ(rmart::StadiumTiers(r.capacity), r.rows) << r.capacity;
  EXPECT_EQ(rmart::StadiumSeatColour(1), 5);
  EXPECT_EQ(rmart::StadiumSeatColour(13), 0);
  EXPECT_EQ(rmart::StadiumSeatColour(24), 3);
}

// The field's grains: grey round mid grey (the detail method's neutral
// texel) within their amplitude, tileable (a step across the wrap is no
// larger than the largest step inside), in the page the scene gives the
// pitch, and the field's mesh draws with both through "PitchDetail".
TEST(RmartPitch, TheGrainsAreTileableGreyRoundMidGreyAndTheFieldDrawsWithThem) {
  if (SourceDir().empty()) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(RunCommand("pitch", &out, &error)) << error;
  for (const char* name : {"detl", "dtl2"}) {
    const shapetool::Image& g = out.images.at(name);
    ASSERT_EQ(g.width, static_cast<int>(Setting("pitch.txt", "detail").at(0))) << name;
    const auto grey = [&](int x, int y) {
      const uint32_t c = g.pixels[static_cast<size_t>((y + g.height) % g.height) * static_cast<size_t>(g.width) +
                                  static_cast<size_t>((x + g.width) % g.width)];
      EXPECT_EQ(c >> 24, 0xFFu);
      EXPECT_EQ(c & 0xFF, c >> 8 & 0xFF);
      return static_cast<int>(c & 0xFF);
    };
    double sum = 0;
    int inside = 0, across = 0;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        sum += grey(x, y);
        EXPECT_LE(std::abs(grey(x, y) - 128), 32) << name;
        int& right = x == g.width - 1 ? across : inside;
        right = std::max(right, std::abs(grey(x, y) - grey(x + 1, y)));
        int& down = y == g.height - 1 ? across : inside;
        down = std::max(down, std::abs(grey(x, y) - grey(x, y + 1)));
      }
    EXPECT_NEAR(sum / (g.width * g.height), 128.0, 6.0) << name;
    EXPECT_LE(across, inside) << name;
  }
  const std::string page(out.shapes.at("pitchdtl.fsh").begin(), out.shapes.at("pitchdtl.fsh").end());
  for (const char* name : {"detl", "dtl2"}) EXPECT_NE(page.find(name), std::string::npos) << name;
  const std::string& d = out.texts.at("pitch.txt");
  EXPECT_NE(d.find("mesh field pitch_detail.img"), std::string::npos) << d;
  EXPECT_NE(d.find("tex Detail pitch_detl tex Detail2 pitch_dtl2"), std::string::npos) << d;
}

// The markings as the match measures them: sample the texture at points of
// the pitch where a line runs and between lines.
TEST(RmartPitch, LinesLieOnTheMatchsMarkings) {
  if (SourceDir().empty()) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  // The texture's pitch is the one the data set's ai.ini plays on.
  const std::string ini = ReadText(SourceDir() / "tools" / "data" / "cmn" / "ini" / "ai.ini");
  const auto iniValue = [&](const char* key) {
    const size_t at = ini.find(key);
    return at == std::string::npos ? 0.0f : std::strtof(ini.c_str() + ini.find('=', at) + 1, nullptr);
  };
  ASSERT_EQ(Setting("pitch.txt", "width"), std::vector<float>{iniValue("FIELD_WIDTH")});
  ASSERT_EQ(Setting("pitch.txt", "length"), std::vector<float>{iniValue("FIELD_LENGTH")});
  FIELD_init(iniValue("FIELD_WIDTH"), iniValue("FIELD_LENGTH"), 0);
  const PitchRecord& p = FIELD_pitch;
  EXPECT_EQ(Setting("pitch.txt", "penalty-area"), (std::vector<float>{p.penaltyAreaWidth, p.penaltyAreaDepth}));
  EXPECT_EQ(Setting("pitch.txt", "goal-area"), (std::vector<float>{p.goalAreaWidth, p.goalAreaDepth}));
  EXPECT_EQ(Setting("pitch.txt", "penalty-spot"), std::vector<float>{p.penaltySpotDistance});
  EXPECT_EQ(Setting("pitch.txt", "centre-circle"), std::vector<float>{p.centreCircleRadius});

  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(RunCommand("pitch", &out, &error)) << error;
  const shapetool::Image& tex = out.images.at("pitch");
  const float margin = Setting("pitch.txt", "margin").at(0), line = Setting("pitch.txt", "line-width").at(0);
  const float ew = p.width + 2 * margin, el = p.length + 2 * margin;
  // The lines are under a pixel wide: the pixel nearest a line's centre is
  // mostly line (red well above the grass's), grass away from the lines.
  const auto at = [&](float x, float z) {
    const int px = static_cast<int>((x + ew / 2) / ew * static_cast<float>(tex.width));
    const int py = static_cast<int>((z + el / 2) / el * static_cast<float>(tex.height));
    return tex.pixels[static_cast<size_t>(py) * static_cast<size_t>(tex.width) + static_cast<size_t>(px)];
  };
  const auto isLine = [&](uint32_t c) { return ((c >> 16) & 0xFF) > 0x70; };
  const float in = line / 2;
  struct Sample {
    const char* what;
    float x, z;
    bool line;
  } samples[] = {
      {"touch line", p.halfWidth - in, 100.0f, true},
      {"goal line", 300.0f, p.halfLength - in, true},
      {"halfway line", 700.0f, 0.0f, true},
      {"centre circle", p.centreCircleRadius, 0.0f, true},
      {"penalty area's front", 0.0f, p.penaltyAreaLine + in, true},
      {"penalty area's side", p.penaltyAreaHalfWidth - in, -(p.halfLength - 300.0f), true},
      {"goal area's front", 100.0f, -(p.goalAreaLine + in), true},
      {"penalty arc", 0.0f, p.halfLength - p.penaltySpotDistance - p.centreCircleRadius, true},
      {"inside the penalty area", 300.0f, p.halfLength - 500.0f, false},
      {"the arc's centre inside the area", 0.0f, p.penaltyAreaLine + 60.0f, false},
      {"beyond the touch line", p.halfWidth + 60.0f, 0.0f, false},
      {"open grass", 1000.0f, 1500.0f, false},
  };
  for (const Sample& s : samples) EXPECT_EQ(isLine(at(s.x, s.z)), s.line) << s.what;
}

TEST(RmartSource, BadSettingsAreRefusedWithTheirLine) {
  const std::string good = ReadText(SourceDir() / "tools" / "data_render" / "ball.txt");
  if (good.empty()) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"a missing key", "radius 6.75\nsegments 16\npatch 0.3\ncolour 0xFFFFFFFF\n", "ball.txt:0: patch-colour is missing"},
      {"an unknown key", good + "spin 3\n", "is not a setting here"},
      {"a key twice", "radius 1\nradius 2\n", "ball.txt:2: radius given twice"},
      {"a word for a number", "radius big\n", "ball.txt:1: radius: big is not a number"},
      {"two numbers for one", "radius 1 2\n", "ball.txt:1: radius takes 1 number"},
      {"a short colour", "radius 6\nsegments 16\npatch 0.3\ncolour 0xFFF\n", "ball.txt:4: colour takes a colour"},
      {"no value", "radius\n", "ball.txt:1: radius has no value"},
      {"a size out of range", "radius 6\nsegments 2\npatch 0.3\ncolour 0xFFFFFFFF\npatch-colour 0xFF000000\n",
       "4 to 256 segments"},
  };
  for (const Case& c : cases) {
    rmart::Outputs out;
    std::string error;
    EXPECT_FALSE(rmart::Run(*rmart::FindCommand("ball"), c.text, "ball.txt", &out, &error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace

namespace {

// The net's texture tiles: strings opaque along every edge, the hole clear,
// and the shape a page "nett" of its own image.
TEST(RmartNet, NetTextureIsStringsRoundAClearHoleOnItsOwnPage) {
  if (SourceDir().empty()) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(RunCommand("net", &out, &error)) << error;
  ASSERT_EQ(out.images.count("nett"), 1u);
  const shapetool::Image& tex = out.images["nett"];
  const int n = tex.width;
  ASSERT_EQ(tex.height, n);
  auto alpha = [&](int x, int y) { return tex.pixels[static_cast<size_t>(y) * static_cast<size_t>(n) + x] >> 24; };
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(alpha(k, 0), 0xFFu) << k;
    EXPECT_EQ(alpha(0, k), 0xFFu) << k;
    EXPECT_EQ(alpha(k, n - 1), 0xFFu) << k;
    EXPECT_EQ(alpha(n - 1, k), 0xFFu) << k;
  }
  EXPECT_EQ(alpha(n / 2, n / 2), 0u);
  ASSERT_EQ(out.shapes.count("nett.fsh"), 1u);
  const std::vector<uint8_t>& shape = out.shapes["nett.fsh"];
  const std::string layout = "TXLY,nett,1,0," + std::to_string(n) + "," + std::to_string(n) + ",0";
  EXPECT_NE(std::search(shape.begin(), shape.end(), layout.begin(), layout.end()), shape.end());
}

}  // namespace

namespace {

// The corner flag's cloth: four pages of their own under the codes the
// corner-flag sub-module switches to, each frame a different step of the
// wave, and the model's cloth drawing the switched texture "cflg".
TEST(RmartFlags, ClothFramesArePagesOfTheirOwnAndDiffer) {
  if (SourceDir().empty()) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(RunCommand("flags", &out, &error)) << error;
  ASSERT_EQ(out.shapes.count("flags.fsh"), 1u);
  const std::vector<uint8_t>& pages = out.shapes["flags.fsh"];
  const char* codes[] = {"flga", "flgb", "flgc", "flgd"};
  for (int f = 0; f < rmart::RMART_FLAG_FRAME_COUNT; ++f) {
    EXPECT_STREQ(rmart::RMART_FLAG_FRAMES[f], codes[f]);
    ASSERT_EQ(out.images.count(codes[f]), 1u) << codes[f];
    const shapetool::Image& im = out.images[codes[f]];
    const std::string layout =
        std::string("TXLY,") + codes[f] + ",1,0," + std::to_string(im.width) + "," + std::to_string(im.height) + ",0";
    EXPECT_NE(std::search(pages.begin(), pages.end(), layout.begin(), layout.end()), pages.end()) << codes[f];
    if (f > 0) EXPECT_NE(im.pixels, out.images[codes[f - 1]].pixels) << codes[f];
  }
  ASSERT_EQ(out.texts.count("cflag.txt"), 1u);
  EXPECT_NE(out.texts["cflag.txt"].find("tar cflag_cloth cflg"), std::string::npos);
}

// The crowd's flags: three cloths under the codes the flags' sub-module
// looks for, a model skinned to all 14 bones of the flag skeleton drawing
// "xflc", and every stadium's placements giving the full 15 home and 5
// away flags through the game's own reader.
TEST(RmartFlags, CrowdFlagsHaveTheirClothsModelAndPlacements) {
  if (SourceDir().empty()) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(RunCommand("flags", &out, &error)) << error;
  ASSERT_EQ(out.shapes.count("sflags.fsh"), 1u);
  const std::vector<uint8_t>& pages = out.shapes["sflags.fsh"];
  for (const char* code : {"_fla", "_flb", "_flc"}) {
    const std::string layout = std::string("TXLY,") + code + ",1,0,";
    EXPECT_NE(std::search(pages.begin(), pages.end(), layout.begin(), layout.end()), pages.end()) << code;
  }
  const std::string& model = out.texts["sflag.txt"];
  EXPECT_NE(model.find("tar sflag_tex_cloth xflc"), std::string::npos);
  for (int bone = 0; bone < 14; ++bone)
    if (bone != 1) EXPECT_NE(model.find(" bone " + std::to_string(bone) + " at"), std::string::npos) << bone;
  for (int stadium = 1; stadium <= 24; ++stadium) {
    const std::string& text = out.texts["sle" + std::to_string(stadium) + ".loc"];
    RMFlagPlacementList list;
    ASSERT_TRUE(RMFLAG_parsePlacements(text.data(), text.size(), &list)) << stadium;
    RMSmallFlagVars flags{};
    int counts[2];
    RMFLAG_fillRecords(list, &flags, counts);
    EXPECT_EQ(counts[0], 15) << stadium;
    EXPECT_EQ(counts[1], 5) << stadium;
    // Beyond the surrounds, off the ground.
    const RMSmallFlagRecord& away = flags.aFlag[WV_TEAM_AWAY][0];
    EXPECT_GT(away.position.z, 8112.0f / 2) << stadium;
    EXPECT_GT(away.position.y, 0.0f) << stadium;
  }
}

// Each cloth tile of the crowd's flag lies where its bone's stretch of the
// skeleton lies (tools/data_be/skeleton/flag.txt): from its own joint half a
// step out along its row's fly. A tile placed off its bone's line swings
// about a joint that is not its own when the flag waves, and the cloth
// falls apart; and the fly runs across x, so the broadcast camera, looking
// along x, sees the cloth whole rather than edge on.
TEST(RmartFlags, CrowdFlagTilesLieOnTheirBonesAcrossTheBroadcastView) {
  if (SourceDir().empty()) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  // The skeleton's joints at rest: name, parent, offset.
  std::map<std::string, std::array<float, 3>> joint;
  std::vector<std::string> order;
  std::istringstream skeleton(ReadText(SourceDir() / "tools" / "data_be" / "skeleton" / "flag.txt"));
  for (std::string line; std::getline(skeleton, line);) {
    std::istringstream l(line);
    std::string word, name, parent;
    float x, y, z;
    if (!(l >> word) || word != "bone" || !(l >> name >> parent >> x >> y >> z)) continue;
    const std::array<float, 3> base = parent == "-" ? std::array<float, 3>{0, 0, 0} : joint.at(parent);
    joint[name] = {base[0] + x, base[1] + y, base[2] + z};
    order.push_back(name);
  }
  ASSERT_EQ(order.size(), 14u);
  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(RunCommand("flags", &out, &error)) << error;
  const std::string& model = out.texts["sflag.txt"];
  for (int b = 2; b < 14; ++b) {
    const std::string key = " bone " + std::to_string(b) + " at ";
    const size_t at = model.find(key);
    ASSERT_NE(at, std::string::npos) << b;
    float tile[3];
    ASSERT_EQ(std::sscanf(model.c_str() + at + key.size(), "%f %f %f", &tile[0], &tile[1], &tile[2]), 3) << b;
    // The row's fly: from its first joint to its second.
    const int first = 2 + (b - 2) / 4 * 4;
    const auto& j0 = joint.at(order[first]);
    const auto& j1 = joint.at(order[first + 1]);
    const auto& own = joint.at(order[b]);
    for (int a = 0; a < 3; ++a) {
      const float fly = j1[a] - j0[a];
      // Rows hang half a row below their joints; along the fly, half a step out.
      if (a == 1) continue;
      EXPECT_NEAR(tile[a], own[a] + fly / 2, 1e-3f) << "bone " << b << " axis " << a;
    }
    EXPECT_EQ(j1[0] - j0[0], 0.0f) << "a fly along x is edge on to the broadcast camera";
  }
}

// The crowd's page set holds the fourteen frames, each a page of its own
// image under its code; seated frames keep the people's shoulders where they
// are and the cheer raises them; and the strips stand on the very stands
// stadium.txt gives.
TEST(RmartCrowd, FramesArePagesOfTheirOwnAndTheStripsFollowTheStands) {
  if (SourceDir().empty()) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(RunCommand("crowd", &out, &error)) << error;
  ASSERT_EQ(out.shapes.count("crowd.fsh"), 1u);
  const std::vector<uint8_t>& pages = out.shapes["crowd.fsh"];
  // The highest row holding a pixel other than the backdrop's.
  auto top = [](const shapetool::Image& im) {
    for (int y = 0; y < im.height; ++y)
      for (int x = 0; x < im.width; ++x)
        if (im.pixels[static_cast<size_t>(y) * static_cast<size_t>(im.width) + x] != im.pixels[0]) return y;
    return im.height;
  };
  std::vector<std::string> codes;
  for (int i = 0; i < 4; ++i) codes.push_back("lo0" + std::to_string(i));
  for (int i = 0; i < 10; ++i) codes.push_back("hi0" + std::to_string(i));
  ASSERT_EQ(codes.size(), static_cast<size_t>(rmart::RMART_CROWD_FRAME_COUNT));
  for (int f = 0; f < rmart::RMART_CROWD_FRAME_COUNT; ++f) EXPECT_EQ(codes[f], rmart::RMART_CROWD_FRAMES[f]);
  int lastTop = 1 << 30;
  for (const std::string& code : codes) {
    ASSERT_EQ(out.images.count(code), 1u) << code;
    const shapetool::Image& im = out.images[code];
    const std::string layout =
        "TXLY," + code + ",1,0," + std::to_string(im.width) + "," + std::to_string(im.height) + ",0";
    EXPECT_NE(std::search(pages.begin(), pages.end(), layout.begin(), layout.end()), pages.end()) << code;
    if (code[0] == 'l') {
      EXPECT_EQ(top(im), top(out.images["lo00"])) << code;
    } else {
      EXPECT_LE(top(im), lastTop) << code << " rises no lower than the frame before";
      lastTop = top(im);
    }
  }
  EXPECT_LT(top(out.images["hi09"]), top(out.images["hi00"]));
  EXPECT_NE(out.images["lo01"].pixels, out.images["lo03"].pixels) << "the seated sway to both sides";

  // The strips' ground: the stands' own shape.
  for (const char* key : {"surrounds", "tier", "tiers", "model-capacity"})
    EXPECT_EQ(Setting("crowd.txt", key), Setting("stadium.txt", key)) << key;
  ASSERT_FALSE(Setting("stadium.txt", "hoarding").empty());
  EXPECT_EQ(Setting("crowd.txt", "hoarding"), std::vector<float>{Setting("stadium.txt", "hoarding")[0]});

  // Every stadium model's crowd has the twelve switched textures, and as
  // many strips a group and track as its stands have rows.
  const std::vector<float> capacity = Setting("stadium.txt", "model-capacity");
  ASSERT_EQ(capacity.size(), static_cast<size_t>(rmart::RMART_STADIUM_MODELS));
  for (int m = 0; m <= rmart::RMART_STADIUM_MODELS; ++m) {
    char name[16];
    std::snprintf(name, sizeof name, "crwd%02d", m);
    ASSERT_EQ(out.texts.count(std::string(name) + ".txt"), 1u) << name;
    const std::string& d = out.texts[std::string(name) + ".txt"];
    const int rows = m == 0 ? static_cast<int>(Setting("stadium.txt", "tiers")[0])
                            : rmart::StadiumTiers(capacity[static_cast<size_t>(m - 1)]);
    for (int g = 0; g < 3; ++g) {
      for (int k = 0; k < 4; ++k) {
        const std::string target = "cg" + std::to_string(g) + std::to_string(k);
        EXPECT_NE(d.find("tar " + std::string(name) + "_" + target + " " + target + " "), std::string::npos) << name;
        const std::string& tri = out.tris[std::string(name) + "_" + target + ".tri"];
        // One quad (six vertices) a row on each of the group's sides: the
        // full group has both long sides.
        const int sides = g == 2 ? 2 : 1;
        EXPECT_EQ(std::count(tri.begin(), tri.end(), '\n'), 1 + 6 * sides * rows) << name << " " << target;
      }
    }
  }
}

}  // namespace

namespace {

// The light manager's files read back through the light manager: every
// irradiance text parses whole, each cover map is a plain map with shade on
// it, deeper stands throw longer shade on the sun's side, and the stands and
// pitch the maps are made from are the ones the art builds.
TEST(RmartLighting, FilesReadBackThroughTheLightManager) {
  if (SourceDir().empty()) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
  for (const char* key : {"surrounds", "tier", "model-capacity"})
    EXPECT_EQ(Setting("lighting.txt", key), Setting("stadium.txt", key)) << key;
  EXPECT_EQ(Setting("lighting.txt", "hoarding")[0], Setting("stadium.txt", "hoarding")[0]);
  EXPECT_EQ(Setting("lighting.txt", "pitch"),
            (std::vector<float>{Setting("pitch.txt", "width")[0], Setting("pitch.txt", "length")[0]}));

  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(RunCommand("lighting", &out, &error)) << error;
  int irradiance = 0;
  for (const auto& [name, text] : out.texts) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".irr") != 0) continue;
    ++irradiance;
    RM::LightMan lm;
    EXPECT_TRUE(lm.ParseIrradiance(text.data(), text.size())) << name;
  }
  EXPECT_EQ(irradiance, 24 * 6 + 7);
  for (const char* code : {"od", "sd", "rd", "cn", "ss", "rn", "gf"})
    EXPECT_EQ(out.texts.count(std::string("direct_") + code + ".ini"), 1u) << code;
  EXPECT_EQ(out.texts.count("baked.ini"), 1u);

  // Shade in pixel rows (along x, west first) of the map's middle column.
  auto shadedRows = [&](int model) {
    char name[16];
    std::snprintf(name, sizeof name, "covmap%02d.fsh", model);
    const auto it = out.shapes.find(name);
    if (it == out.shapes.end()) return 0;
    RM::LightMan lm;
    EXPECT_TRUE(lm.SetCoverMap(it->second.data(), it->second.size())) << name;
    lm.SetCoverExtent(Setting("pitch.txt", "width")[0] / 2 + 300, Setting("pitch.txt", "length")[0] / 2);
    int rows = 0;
    for (float x = -2000; x <= 2000; x += 100) {
      const float p[3] = {x, 0, 0};
      if (lm.CoverShadeAt(p) > 0.5f) ++rows;
    }
    const float east[3] = {2000, 0, 0};
    EXPECT_EQ(lm.CoverShadeAt(east), 0.0f) << name << ": the afternoon sun stands in the west";
    return rows;
  };
  // Model 9 seats 70,000 (twelve rows), model 18 10,000 (two).
  EXPECT_GT(shadedRows(9), shadedRows(18));
  EXPECT_GT(shadedRows(9), 5);
}

}  // namespace

// The flare files: three white banks and a blue one above the corners, a
// row's rise and a setback behind each stadium's last row, and three red
// lights on the back walls; bigger stands put them further out and higher.
TEST(RmartFloodlights, BanksStandBehindAndAboveEachStadiumsStands) {
  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(RunCommand("floodlights", &out, &error)) << error;
  ASSERT_EQ(out.texts.size(), static_cast<size_t>(rmart::RMART_STADIUM_MODELS));
  const std::vector<float> capacity = Setting("stadium.txt", "model-capacity");
  const std::vector<float> surrounds = Setting("stadium.txt", "surrounds");
  const std::vector<float> tier = Setting("stadium.txt", "tier");
  for (int m : {1, 9, 18}) {
    SCOPED_TRACE(m);
    char name[16];
    std::snprintf(name, sizeof name, "flr%02d.loc", m);
    std::istringstream in(out.texts.at(name));
    int groups[3] = {};
    float topBank = 0, farX = 0;
    for (std::string line; std::getline(in, line);) {
      int g;
      float x, y, z;
      ASSERT_EQ(std::sscanf(line.c_str(), "%d %f %f %f", &g, &x, &y, &z), 4) << line;
      ASSERT_GE(g, 0);
      ASSERT_LE(g, 2);
      ++groups[g];
      if (g == 1) topBank = y, farX = std::fabs(x);
    }
    EXPECT_EQ(groups[0], 3);
    EXPECT_EQ(groups[1], 3);
    EXPECT_EQ(groups[2], 1);
    const float rows = static_cast<float>(rmart::StadiumTiers(capacity[static_cast<size_t>(m - 1)]));
    EXPECT_FLOAT_EQ(topBank, tier[1] * rows + 720.0f);
    EXPECT_FLOAT_EQ(farX, surrounds[0] / 2 + tier[0] * rows + 240.0f);
  }
}
