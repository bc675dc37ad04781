// Stadium collision geometry: the file as collgen writes it and the match
// reads it, the ground-level edges that keep players off, the ball against
// faces from both sides, the refusal of every malformed image, and the file
// arriving through the asynchronous loader before the match starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "match/core/field.h"
#include "match/core/tests/scratch_loader.h"
#include "platform/asynchloader.h"
#include "platform/print.h"
#include "presentation/standin_presentation.h"
#include "tools/collgen/collwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kCaptureDevice = 6;
constexpr float kRadius = 6.75f;

std::string g_printed;

Bytes Image(const char* text) {
  std::vector<collgen::Object> objects;
  std::string error;
  EXPECT_TRUE(collgen::ParseText(text, &objects, &error)) << error;
  return collgen::WriteImage(objects);
}

bool Load(const Bytes& image) { return FIELD_initCollisionGeometry(image.data(), static_cast<uint32_t>(image.size())); }

// A 3360 x 5280 pitch (hw 1680, hl 2640), prints captured.
class CollisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_printed.clear();
    console_ = PRINT_isdeviceon(PRINTDEV_CONSOLE);
    PRINT_setdevice(kCaptureDevice, "collision capture", [](int, const char* text) { g_printed += text; });
    PRINT_setdeviceon(kCaptureDevice, 1);
    PRINT_setdeviceon(PRINTDEV_CONSOLE, 0);
    PRESENTATION_standinReset();
    FIELD_clearRecord();
    FIELD_init(3360.0f, 5280.0f, 0);
  }
  void TearDown() override {
    FIELD_releaseCollisionGeometry();
    PRESENTATION_standinReset();
    PRINT_setdeviceon(kCaptureDevice, 0);
    PRINT_setdevice(kCaptureDevice, nullptr, nullptr);
    PRINT_setdeviceon(PRINTDEV_CONSOLE, console_);
  }
  int console_ = 0;
};

// The layout laid out by hand, byte by byte: collgen writes it and the
// match reads it back.
TEST_F(CollisionTest, HandLaidFileIsWhatCollgenWritesAndTheMatchReads) {
  const Bytes expected = {
      'K', 'V', 'C', 'O', 'L', 'L', '0', '1',  // not read
      1, 0, 0, 0,                              // one object
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // box min (0, 0, 0)
      0, 0, 0xC8, 0x42, 0, 0, 0, 0, 0, 0, 0xC8, 0x42,  // box max (100, 0, 100)
      3, 0, 1, 0, 1, 0, 1, 0,                  // V 3, M 1, F 1, K 1
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // vertex (0, 0, 0)
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC8, 0x42,  // vertex (0, 0, 100)
      0, 0, 0xC8, 0x42, 0, 0, 0, 0, 0, 0, 0, 0,  // vertex (100, 0, 0)
      0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0,  // normal (0, 1, 0)
      0, 0, 0, 0, 1, 0, 2, 0,                  // face {normal 0, 0, 1, 2}
      0, 0, 2, 0,                              // pair (0, 2)
  };
  const Bytes written = Image("object\ntri 0 0 0  0 0 100  100 0 0\npair 0 2\n");
  EXPECT_EQ(written, expected);

  ASSERT_TRUE(Load(expected));
  const CollisionGeometry& g = FIELD_getCollisionGeometry();
  ASSERT_EQ(g.objectCount, 1);
  const CollisionObject& o = g.objects[0];
  EXPECT_EQ(o.box[3], 100.0f);
  EXPECT_EQ(o.box[5], 100.0f);
  EXPECT_EQ(o.vertices[1].z, 100.0f);
  EXPECT_EQ(o.vertices[2].x, 100.0f);
  EXPECT_EQ(o.normals[0].y, 1.0f);
  EXPECT_EQ((std::vector<int>{o.faces[0][0], o.faces[0][1], o.faces[0][2], o.faces[0][3]}),
            (std::vector<int>{0, 0, 1, 2}));
  EXPECT_EQ(o.pairs[0][1], 2);
  // A flat face on the grass: its edges (a, b) and (b, c) keep players off.
  EXPECT_EQ(g.segmentCount, 2);
}

TEST_F(CollisionTest, DescribedStandRoundTrips) {
  const char* stand =
      "# a hoarding, a sloping wall and a gantry over the players\n"
      "box 1700 0 -500  1716 48 500\n"
      "object\n"
      "tri 1800 0 600   1900 0 700   1900 300 700\n"
      "tri 1800 0 600   1900 300 700   1800 300 600\n"
      "pair 0 3\n"
      "box -480 900 -3700  480 960 -3300\n";
  std::vector<collgen::Object> model;
  std::string error;
  ASSERT_TRUE(collgen::ParseText(stand, &model, &error)) << error;
  ASSERT_TRUE(Load(collgen::WriteImage(model)));
  const CollisionGeometry& g = FIELD_getCollisionGeometry();
  ASSERT_EQ(g.objectCount, 3);
  for (int i = 0; i < 3; ++i) {
    const CollisionObject& o = g.objects[i];
    const collgen::Object& m = model[i];
    for (int k = 0; k < 6; ++k) EXPECT_EQ(o.box[k], m.box[k]) << i;
    ASSERT_EQ(o.vertexCount, m.vertices.size());
    ASSERT_EQ(o.normalCount, m.normals.size());
    ASSERT_EQ(o.faceCount, m.faces.size());
    ASSERT_EQ(o.pairCount, m.pairs.size());
    for (size_t v = 0; v < m.vertices.size(); ++v)
      EXPECT_EQ(std::memcmp(&o.vertices[v], m.vertices[v].data(), 12), 0) << i << " vertex " << v;
    for (size_t n = 0; n < m.normals.size(); ++n)
      EXPECT_EQ(std::memcmp(&o.normals[n], m.normals[n].data(), 12), 0) << i << " normal " << n;
    for (size_t f = 0; f < m.faces.size(); ++f)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(o.faces[f][k], m.faces[f][k]) << i << " face " << f;
    for (size_t p = 0; p < m.pairs.size(); ++p)
      for (int k = 0; k < 2; ++k) EXPECT_EQ(o.pairs[p][k], m.pairs[p][k]);
  }
  // A box keeps 8 corners, 6 outward normals and 12 faces.
  EXPECT_EQ(g.objects[0].vertexCount, 8);
  EXPECT_EQ(g.objects[0].normalCount, 6);
  EXPECT_EQ(g.objects[0].faceCount, 12);
  // Ground-level edges only: none from the gantry, every end on the grass.
  ASSERT_GT(g.segmentCount, 0);
  for (int s = 0; s < g.segmentCount; ++s) {
    EXPECT_EQ(g.segments[s].a.y, 0.0f);
    EXPECT_EQ(g.segments[s].b.y, 0.0f);
    EXPECT_LT(std::fabs(g.segments[s].a.z), 701.0f);
  }
}

TEST_F(CollisionTest, BallMeetsFacesFromEitherSide) {
  // The gantry is wholly above 32: it gives no player segment, yet stops
  // the ball. The wall is one vertical triangle in the plane z = 100 with
  // its normal +z.
  const char* scene =
      "box -480 900 -3700  480 960 -3300\n"
      "object\n"
      "tri -500 -500 100   500 -500 100   0 500 100\n";
  ASSERT_TRUE(Load(Image(scene)));
  struct Row {
    const char* name;
    MathVec3 from, to;
    float t;
    MathVec3 normal;
  };
  const float rise = (900.0f - kRadius - (800.0f + kRadius)) / 100.0f;
  const Row rows[] = {
      {"up into the gantry", {0, 800, -3500}, {0, 900, -3500}, rise, {0, -1, 0}},
      {"down, away from the gantry", {0, 850, -3500}, {0, 750, -3500}, -1, {}},
      {"beside the gantry", {1000, 800, -3500}, {1000, 900, -3500}, -1, {}},
      {"into the wall's back", {0, 0, 0}, {0, 0, 200}, (100.0f - kRadius) / 200.0f, {0, 0, -1}},
      {"into the wall's front", {0, 0, 200}, {0, 0, 0}, (200.0f - kRadius - 100.0f) / 200.0f, {0, 0, 1}},
      {"stopping short of the wall", {0, 0, 0}, {0, 0, 90}, -1, {}},
      {"past the wall's corner", {900, 0, 0}, {900, 0, 200}, -1, {}},
      {"not moving", {0, 0, 100}, {0, 0, 100}, -1, {}},
  };
  for (const Row& r : rows) {
    MathVec3 normal = {9, 9, 9};
    const float t = FIELD_collideBall(r.from, r.to, kRadius, &normal);
    EXPECT_FLOAT_EQ(t, r.t) << r.name;
    if (r.t < 0.0f) continue;
    EXPECT_EQ(normal.x, r.normal.x) << r.name;
    EXPECT_EQ(normal.y, r.normal.y) << r.name;
    EXPECT_EQ(normal.z, r.normal.z) << r.name;
  }
  // Only the wall reaches the grass.
  const CollisionGeometry& g = FIELD_getCollisionGeometry();
  for (int s = 0; s < g.segmentCount; ++s) EXPECT_LT(g.segments[s].a.y, 32.0f);
}

TEST_F(CollisionTest, PlayersKeptOffGroundEdges) {
  // A hoarding face 20 outside the +x touch line, and one just behind the
  // +z goal where the nets take over: one ground edge each.
  ASSERT_TRUE(Load(Image("object\n"
                         "tri 1700 0 -500  1700 0 500  1700 48 500\n"
                         "tri 1700 0 -500  1700 48 500  1700 48 -500\n"
                         "object\n"
                         "tri -100 0 2660  100 0 2660  100 48 2660\n")));
  ASSERT_EQ(FIELD_getCollisionGeometry().segmentCount, 2);
  const float corner = 48.0f / std::sqrt(30.0f * 30.0f + 20.0f * 20.0f);
  struct Row {
    const char* name;
    MathVec3 at;
    bool script;
    MathVec3 expected;
  };
  const Row rows[] = {
      {"30 from the hoarding: out to 48", {1670, 0, 0}, false, {1652, 0, 0}},
      {"already 48 away", {1652, 0, 0}, false, {1652, 0, 0}},
      {"while a script runs: left alone", {1670, 0, 0}, true, {1670, 0, 0}},
      {"past the hoarding's end: kept off its corner", {1670, 0, 520}, false, {1700 - 30 * corner, 0, 500 + 20 * corner}},
      {"in the goal mouth: only the nets count", {0, 0, 2630}, false, {0, 0, 2630}},
  };
  for (const Row& r : rows) {
    PRESENTATION_standin().presRunning = r.script;
    MathVec3 at = r.at;
    AI_pushPlayerFromEnvironment(&at, -1);
    EXPECT_NEAR(at.x, r.expected.x, 0.01f) << r.name;
    EXPECT_EQ(at.y, r.expected.y) << r.name;
    EXPECT_NEAR(at.z, r.expected.z, 0.01f) << r.name;
  }
  // Away from the lines nobody is pushed, however near an edge.
  ASSERT_TRUE(Load(Image("box -10 0 -10  10 48 10\n")));
  MathVec3 centre = {0, 0, 30};
  AI_pushPlayerFromEnvironment(&centre, -1);
  EXPECT_EQ(centre.z, 30.0f);
}

TEST_F(CollisionTest, MalformedImagesAreRefusedAndLeaveTheStadiumEmpty) {
  // One box: its header at 12 (counts at 36), vertices at 44, normals at
  // 140, faces at 212 (8 bytes each), one pair at 308; 312 bytes.
  const Bytes good = Image("box 0 0 0  10 10 10\npair 0 7\n");
  ASSERT_EQ(good.size(), 312u);
  auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + at);
    return b;
  };
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + n); };
  Bytes trailing = good;
  trailing.insert(trailing.end(), {0, 0, 0, 0});
  struct Row {
    const char* name;
    Bytes image;
    const char* message;
  };
  const Row rows[] = {
      {"no object count", cut(8), "hold no object count"},
      {"negative count", with(8, {0xFF, 0xFF, 0xFF, 0xFF}), "object count -1 does not fit"},
      {"huge count", with(8, {0xFF, 0xFF, 0xFF, 0x7F}), "object count 2147483647 does not fit"},
      {"second object missing", with(8, {2}), "object 1: header past the end"},
      {"arrays cut short", cut(311), "object 0: its counts need 268 bytes, 267 left"},
      {"huge vertex count", with(36, {0xFF, 0xFF}), "object 0: its counts need"},
      {"huge pair count", with(42, {0xFF, 0xFF}), "object 0: its counts need"},
      {"normal index past M", with(212, {6, 0}), "object 0 face 0: an index past"},
      {"vertex index past V", with(212 + 3 * 8 + 6, {8, 0}), "object 0 face 3: an index past"},
      {"bytes after the objects", trailing, "4 bytes follow the last object"},
      {"not a number", with(44, {0, 0, 0xC0, 0x7F}), "not a finite number"},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(Load(good));
    ASSERT_EQ(FIELD_getCollisionGeometry().objectCount, 1);
    g_printed.clear();
    EXPECT_FALSE(Load(r.image)) << r.name;
    EXPECT_EQ(FIELD_getCollisionGeometry().objectCount, 0) << r.name;
    EXPECT_EQ(FIELD_getCollisionGeometry().segmentCount, 0) << r.name;
    EXPECT_NE(g_printed.find("COLLISION FILE REFUSED"), std::string::npos) << r.name;
    EXPECT_NE(g_printed.find(r.message), std::string::npos) << r.name << ": " << g_printed;
  }
  // No objects and no image are an empty stadium, not a fault.
  ASSERT_TRUE(Load(good));
  EXPECT_TRUE(FIELD_initCollisionGeometry(nullptr, 0));
  EXPECT_EQ(FIELD_getCollisionGeometry().objectCount, 0);
  const Bytes none = Image("# nothing\n");
  ASSERT_EQ(none.size(), 12u);
  EXPECT_TRUE(Load(none));
  EXPECT_EQ(FIELD_getCollisionGeometry().objectCount, 0);
}

// The file arrives through the loader: loose files in a scratch working
// folder (no archive index).
class CollisionLoadTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    scratch_.Enter("kivo_coll");
    const Bytes image = Image("box 1700 0 -500  1716 48 500\n");
    std::ofstream("coll7.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
  }
  void TearDown() override {
    FIELD_releaseCollisionGeometry();
    scratch_.Leave();
    CollisionTest::TearDown();
  }
  ScratchLoader scratch_;
};

TEST_F(CollisionLoadTest, MatchStartFinishesThePendingLoad) {
  FIELD_init(3360.0f, 5280.0f, 7);
  EXPECT_TRUE(FIELD_isCollisionLoadPending());
  EXPECT_EQ(FIELD_getCollisionGeometry().objectCount, 0);
  FIELD_finishCollisionLoad();
  EXPECT_FALSE(FIELD_isCollisionLoadPending());
  EXPECT_EQ(FIELD_getCollisionGeometry().objectCount, 1);
  EXPECT_GT(FIELD_getCollisionGeometry().segmentCount, 0);
  EXPECT_EQ(AsynchLoader::Instance()->References("coll7.bin"), 0);  // the image is given back

  // A missing file leaves the stadium empty, with a print.
  FIELD_init(3360.0f, 5280.0f, 8);
  FIELD_finishCollisionLoad();
  EXPECT_EQ(FIELD_getCollisionGeometry().objectCount, 0);
  EXPECT_NE(g_printed.find("coll8.bin NOT LOADED"), std::string::npos) << g_printed;

  // A file that arrives after its match was released is dropped.
  FIELD_init(3360.0f, 5280.0f, 7);
  FIELD_releaseCollisionGeometry();
  AsynchLoader::Instance()->Flush(nullptr, true);
  EXPECT_EQ(FIELD_getCollisionGeometry().objectCount, 0);
  EXPECT_EQ(AsynchLoader::Instance()->References("coll7.bin"), 0);
}

}  // namespace

namespace {

// The stadium numbers the match may ask for: every stadium of the
// database's source and every stadium model of the meta database's (the
// sources the build generates in <build>/datasrc).
std::vector<int> ShippedStadiums(const std::string& binary) {
  std::vector<int> numbers;
  const std::pair<const char*, int> tables[] = {{"/datasrc/kivo/18_stadiums.csv", 0},
                                                {"/datasrc/meta/01_stadiummodelmap.csv", 1}};
  for (const auto& [path, column] : tables) {
    std::ifstream in(binary + path);
    std::string row;
    std::getline(in, row);  // column names
    while (std::getline(in, row)) {
      size_t at = 0;
      for (int c = 0; c < column; ++c) at = row.find(',', at) + 1;
      if (row.empty()) continue;
      const int n = std::stoi(row.substr(at));
      if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
    }
  }
  return numbers;
}

// The built data set ships a collision file for each of them, found
// through the archive index by its bare name.
TEST_F(CollisionTest, DataSetShipsEveryStadium) {
  const char* binary = std::getenv("KIVO_BINARY_DIR");
  if (!binary) GTEST_SKIP() << "KIVO_BINARY_DIR names the build tree";
  char oldcwd[4096];
  ASSERT_NE(getcwd(oldcwd, sizeof oldcwd), nullptr);
  ASSERT_EQ(chdir(binary), 0);
  AsynchLoader* loader = AsynchLoader::CreateInstance(nullptr, 64);
  EXPECT_TRUE(loader->InitFat("data/kivo.fat", 64));
  ASSERT_TRUE(loader->InitRequests(8));
  const std::vector<int> stadiums = ShippedStadiums(binary);
  EXPECT_FALSE(stadiums.empty());
  for (int n : stadiums) {
    g_printed.clear();
    FIELD_init(3360.0f, 5280.0f, n);
    FIELD_finishCollisionLoad();
    EXPECT_GT(FIELD_getCollisionGeometry().objectCount, 0) << "stadium " << n << ": " << g_printed;
    EXPECT_GT(FIELD_getCollisionGeometry().segmentCount, 0) << "stadium " << n;
  }
  FIELD_releaseCollisionGeometry();
  AsynchLoader::DestroyInstance();
  ASSERT_EQ(chdir(oldcwd), 0);
}

}  // namespace
