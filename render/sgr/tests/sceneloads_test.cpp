// The scene loader's file loads through the real asynchronous loader over
// loose files in a temporary folder, on the recording device: the relocation
// file of a model, the placeholder for a missing one, morph base and target
// names and weights, a morph target bounded by the streams of its model,
// texture switches (one naming no page holds back the rest of its set),
// refreshes that reload only what changed, and a
// refreshed model too large for its memory.
#include "render/sgr/sceneloads.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/asynchloader.h"
#include "platform/exit.h"
#include "platform/filedevice.h"
#include "platform/shape.h"
#include "render/sgr/loader.h"
#include "render/sgr/objects.h"
#include "render/sgr/scene.h"
#include "render/sgr/texpool.h"
#include "render/sgr/tests/recording_renderer.h"
#include "render/sgr/tests/scene_fixture.h"
#include "tools/pcodeasm/pcodeasm.h"
#include "tools/vornobj/vornobj.h"
#include "vorn/gfx/model.h"
#include "vorn/gfx/tar.h"
#include "vorn/loader.h"

namespace sceneloadstest {
namespace {

namespace fs = std::filesystem;
using scenefixture::MakeModel;

// The drawing method named by the meshes of the test models. The morph test counts on vertices of
// 16 bytes, so a change of the stream here has to be carried over to its offsets and checks.
const char kUnlit[] = R"(method UnlitColour
variables Parameters World View Projection State Vertices Indices
section 1
  PC_NOP
  PC_WORLD World
  PC_VIEW View
  PC_PROJECTION Projection
  PC_STATE
  PC_DYNAMICSTREAM 0 16 0x42 -1 0
  PC_DYNAMICINDICES 2 -1
  PC_DRAWINDEXED
end
)";

// The block a scene is loaded into: static storage lies below 2 GiB.
alignas(16) uint8_t g_block[1 << 16];

// The tests steer the scene by changing these between calls: the scene keeps their addresses and
// reads the values anew. They are statics because those addresses go into 32-bit fields of the
// image. The export variable goes the other way and is written by the loader.
int32_t g_a = 1, g_b = 1, g_c = 1, g_d = 1, g_boots = 1, g_shown = 1, g_export = 0;
// The count comes first and the weights follow it. It has to stay at the two weights that the
// morph targets of this file declare.
struct MorphWeights {
  int32_t count;
  float weights[2];
} g_weights = {2, {0.25f, 0.5f}};

// Hands out the address of the variable itself, so a later change is seen without loading the
// scene again. A name outside the table gives null.
void* Resolve(const char* name) {
  static const std::map<std::string, void*> table = {
      {"a", &g_a},         {"b", &g_b},           {"c", &g_c},           {"d", &g_d},
      {"boots", &g_boots}, {"shown", &g_shown},   {"export", &g_export}, {"weights", &g_weights},
  };
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

// A model object of `boxes` meshes.
std::string ModelText(int boxes) {
  // The meshes are named b0, b1 and so on; the morph target below finds its stream by the name b0.
  // The number of boxes is a handle on the file size: 40 of them make the model that no longer
  // fits.
  std::string text = "model m\n";
  for (int i = 0; i < boxes; ++i) text += "  mesh b" + std::to_string(i) + " unlit.img box 1 1 1\n";
  return text + "end\n";
}
// A morph target: a morph set of no targets over two weights.
const char kMorphTarget[] = "data __Morph:::head 20 0 @weights 2 0\ndata weights 0 0\n";

// A four-character code, the first character highest.
uint32_t Code(const char* c) {
  // Code("shrt") is 0x73687274. The string must have at least four characters, as all four are
  // read without a look at the length.
  return static_cast<uint32_t>(c[0]) << 24 | static_cast<uint32_t>(c[1]) << 16 | static_cast<uint32_t>(c[2]) << 8 |
         static_cast<uint32_t>(c[3]);
}
// Writes the low byte first into bytes that must already be there; the vector is not grown.
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// A shape file of 4x4 one-colour shapes, each a page of its own (direct,
// mode 1) named by its code.
std::vector<uint8_t> PageFile(const std::vector<std::pair<const char*, uint32_t>>& pages) {
  // The header takes 16 bytes and each page 8 bytes of directory, so two pages start with a table
  // of 32 bytes. The shapes are appended behind it and their places filled in as they become
  // known.
  std::vector<uint8_t> f(16 + 8 * pages.size(), 0);
  std::memcpy(f.data(), "SHPI", 4);
  Put32(&f, 8, static_cast<uint32_t>(pages.size()));
  for (size_t i = 0; i < pages.size(); ++i) {
    NuvelShape::Shape* shape = SHAPE_create(4, 4, 32, 0, 0, 0, 0, 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) SHAPE_setpixel(shape, x, y, 0, pages[i].second);
    const size_t size = SHAPE_blocksize(shape);
    // Copied into a vector so that the layout block can be appended behind the shape; the shape
    // itself can then be freed.
    std::vector<uint8_t> chain(reinterpret_cast<uint8_t*>(shape), reinterpret_cast<uint8_t*>(shape) + size);
    SHAPE_free(shape);
    // For the page red1 this gives TXLY,red1,1,0,4,4,0,0.
    const std::string layout = std::string("TXLY,") + pages[i].first + ",1,0,4,4,0,0";
    // Rounded up to a multiple of 16, so a shape of 100 bytes would put its layout block at 112.
    // That block is a kind byte, its text length at offset 4 and the text at offset 8.
    const size_t o = (chain.size() + 15) & ~size_t{15};
    chain.resize(o + 8 + layout.size(), 0);
    chain[o] = SHAPEBLOCK_OPAQUE;
    Put32(&chain, o + 4, static_cast<uint32_t>(layout.size()));
    std::memcpy(chain.data() + o + 8, layout.data(), layout.size());
    // The link is an offset from the shape's own start, so it stays right when the chain is copied
    // into the file. The pointer is taken after the resize, which may have moved the bytes.
    reinterpret_cast<NuvelShape::Shape*>(chain.data())->SetNext(static_cast<int32_t>(o));
    const size_t at = (f.size() + 15) & ~size_t{15};
    f.resize(at + chain.size());
    std::memcpy(f.data() + at, chain.data(), chain.size());
    // The directory entry is the four letters of the code followed by the offset of the shape from
    // the start of the file.
    std::memcpy(f.data() + 16 + 8 * i, pages[i].first, 4);
    Put32(&f, 16 + 8 * i + 4, static_cast<uint32_t>(at));
  }
  // The total size is known only after the last page has been appended.
  Put32(&f, 4, static_cast<uint32_t>(f.size()));
  return f;
}

// Sets up the renderer, the file system and the loader around a temporary folder. The tests then
// write their files, load a scene, request it, flush the loader and finish it, and look at the
// state between these steps.
class SceneLoadsTest : public RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    ASSERT_TRUE(FILESYS_init(0, 0, 0));
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("sgr_sceneloads_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    ASSERT_NE(getcwd(oldcwd_, sizeof oldcwd_), nullptr);
    // With the folder as the current directory, scenes and descriptions can name their files
    // without a path.
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    std::string error;
    // Comes before any object is built, because the descriptions refer to unlit.img in the folder.
    ASSERT_TRUE(pcodeasm::AssembleImageFile(kUnlit, folder_ / "unlit.img", &error)) << error;
    // The method the models (and the placeholder) draw with.
    const std::vector<uint8_t> methods = Object("method unlit.img\n");
    methodsSize_ = static_cast<uint32_t>(methods.size());
    // The slot works on this copy for the whole test, while the vector ends with SetUp. The size
    // is kept because freeing the memory asks for it.
    methodsData_ = static_cast<uint8_t*>(VORN::Alloc(methodsSize_, "test methods"));
    std::memcpy(methodsData_, methods.data(), methods.size());
    ASSERT_NE(SGR_getLoaderSlot(methodsData_, static_cast<uint32_t>(methods.size()), 0, nullptr, false), nullptr);
    AsynchLoader* loader = AsynchLoader::CreateInstance(nullptr, 200);
    // No test writes none.fat, so the files are found loose in the folder.
    loader->InitFat("none.fat", 200);
    ASSERT_TRUE(loader->InitRequests(64));
    SGR_freeSceneObjects();
    SGR_clearLog();
    // The mode and the variables outlive a test, so each one starts from the same values whatever
    // the one before left behind.
    SGR_setMorphMode(1);
    g_a = g_b = g_c = g_d = g_boots = g_shown = 1;
    g_export = 0;
    g_weights = {2, {0.25f, 0.5f}};
  }
  // Undoes SetUp from the scene outwards. A test that purges its scene itself sets the pointer to
  // null, so that the scene is not purged a second time here.
  void TearDown() override {
    SGSM_purgeScene(scene_);
    SGR_freeSceneObjects();
    AsynchLoader::DestroyInstance();
    Stop();  // every slot unloaded before the data goes
    VORN::Free(methodsData_, methodsSize_);
    // The process leaves the folder before it is removed.
    ASSERT_EQ(chdir(oldcwd_), 0);
    fs::remove_all(folder_);
    FILESYS_shutdown();
    // The shutdown has just been run by hand, so it is taken off the exit handlers and does not
    // run again when the process ends.
    removeexithandler(FILESYS_shutdown);
    SGR_setMorphMode(1);
  }

  // Returns a value, so a failed build is reported with an expectation that does not stop the
  // test.
  std::vector<uint8_t> Object(const std::string& description) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(vornobj::Build(description, folder_.string(), &bytes, &error)) << error;
    return bytes;
  }
  // An existing file of that name is replaced, which lets a test change a file between rounds.
  static void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  // NAME.ord and NAME.orp from a description; returns the .ord's size.
  size_t WriteSplit(const std::string& name, const std::string& description) {
    std::vector<uint8_t> ord, orp;
    std::string error;
    EXPECT_TRUE(vornobj::Split(Object(description), &ord, &orp, &error)) << error;
    WriteFile(name + ".ord", ord);
    WriteFile(name + ".orp", orp);
    return ord.size();
  }

  // The scene lives in the one static block, so a scene must be purged before the next is loaded
  // over it. Clearing the block first leaves no bytes of a longer image behind a shorter one.
  SGSMScene* Load(const scenefixture::Scene& s) {
    const scenefixture::Built b = scenefixture::Write(s);
    EXPECT_LE(b.bytes.size(), sizeof g_block);
    std::memset(g_block, 0, sizeof g_block);
    std::memcpy(g_block, b.bytes.data(), b.bytes.size());
    scene_ = loadScene(g_block, b.bytes.size(), Resolve);
    return scene_;
  }
  // One object of these models and texture sets, in the load list.
  SGSMScene* LoadObject(std::vector<scenefixture::Model> models,
                        std::vector<scenefixture::TextureSet> sets = {}) {
    scenefixture::Scene s;
    scenefixture::Object o;
    o.memoryName = "_player";
    o.models = std::move(models);
    o.textureSets = std::move(sets);
    s.objects = {o};
    // The single load-list entry names object 0 by its index, written as text.
    s.loadList = {{0, "0"}};
    return Load(s);
  }
  static void Flush() { AsynchLoader::Instance()->Flush(nullptr, true); }
  static int References(const char* path) { return AsynchLoader::Instance()->References(path); }
  // The instance of model `m` of the scene's one object.
  static SGRModel* Instance(int m) { return SGR_getObject(0) ? SGR_getObject(0)->models[m] : nullptr; }
  static std::string LogText() {
    std::string text;
    // The lines are joined with nothing between them, so the text is for searching and not for
    // counting lines.
    for (int i = SGR_getLogLineCount() - 1; i >= 0; --i) text += SGR_getLogLine(i);
    return text;
  }

  fs::path folder_;
  char oldcwd_[4096] = {};
  uint8_t* methodsData_ = nullptr;
  uint32_t methodsSize_ = 0;
  SGSMScene* scene_ = nullptr;
};

// gone.ord is never written. Its load is still queued and counted like the other, and the missing
// file shows only when the loads complete, so two are in flight before the flush and none after
// it.
TEST_F(SceneLoadsTest, AModelLinksFromItsFileAndRelocationFileAndAMissingOneGetsThePlaceholder) {
  WriteSplit("body", ModelText(1));
  ASSERT_NE(LoadObject({MakeModel(0, "body.ord"), MakeModel(0, "gone.ord")}), nullptr);
  SGSM_requestScene(scene_);
  EXPECT_EQ(References("body.ord"), 1);
  EXPECT_EQ(References("body.orp"), 1) << "the relocation file goes with the .ord";
  EXPECT_EQ(References("gone.orp"), 1);
  EXPECT_EQ(SGSMLOADS_getModelLoadsInFlight(), 2);
  EXPECT_EQ(SGR_getModelInstanceCount(), 0) << "nothing completes before the files arrive";

  Flush();
  EXPECT_EQ(SGSMLOADS_getModelLoadsInFlight(), 0);
  ASSERT_EQ(SGR_getModelInstanceCount(), 2);
  ASSERT_NE(Instance(0)->model, nullptr) << "linked with the relocation file's tables";
  // The box has sides of 1 around the origin and so reaches 0.5; the placeholder's 100 units reach
  // 50 in the same way, which tells the two apart.
  EXPECT_GT(Instance(0)->model->boxMax[0], 0.4f);
  ASSERT_NE(Instance(0)->loaderSlot, nullptr);
  EXPECT_EQ(Instance(0)->loaderSlot->loader->Object(), nullptr)
      << "closed once linked: its tables lay in the copy of the relocation data, which is freed";
  ASSERT_NE(Instance(1)->model, nullptr) << "the placeholder links";
  EXPECT_FLOAT_EQ(Instance(1)->model->boxMax[0], 50.0f) << "a box of 100 units";
  EXPECT_NE(LogText().find("SGSM: couldn't load 'gone.ord', using dummy geometery"), std::string::npos);
  EXPECT_EQ(References("body.orp"), 0) << "relocation data is let go once linked";
  SGSM_finishScene(scene_);
  EXPECT_EQ(SGSM_purgeScene(scene_), 1);
  // Already purged, so TearDown must not get the pointer again.
  scene_ = nullptr;
  EXPECT_EQ(References("body.ord"), 0) << "the purge gives the model file back";
}

// With morph weights the model asks for head_morph_base and head_morph_target in place of the
// head_1 its format would give. In mode 0 the target stays after the finish and the changed weight
// brings a second run; in mode 1 the target is gone after the first run, so the change has no
// effect.
TEST_F(SceneLoadsTest, AMorphingModelLoadsBaseAndTargetAndRunsOnlyChangedWeights) {
  WriteSplit("head_morph_base", ModelText(1));
  WriteSplit("head_morph_target", kMorphTarget);
  const struct {
    int mode;
    int targetsAfterFinish;
    int runsAfterChange;  // after the first run, unchanged updates, a change
  } cases[] = {{0, 1, 2}, {1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    SGR_setMorphMode(c.mode);
    // The round before left the second weight at 0.75.
    g_weights = {2, {0.25f, 0.5f}};
    scenefixture::Model head = MakeModel(0, "head_%d.ord", {"a"});
    head.morphWeights = "weights";
    ASSERT_NE(LoadObject({head}), nullptr);
    // The counter is not reset between rounds or tests, so the checks compare with its value at
    // the start.
    const int runs = SGSMLOADS_getMorphRuns();
    SGSM_requestScene(scene_);
    for (const char* name :
         {"head_morph_base.ord", "head_morph_base.orp", "head_morph_target.ord", "head_morph_target.orp"})
      EXPECT_EQ(References(name), 1) << name;
    EXPECT_EQ(References("head_1.ord"), 0);
    Flush();
    SGSM_finishScene(scene_);
    EXPECT_EQ(SGSMLOADS_getMorphRuns(), runs + 1);
    EXPECT_EQ(SGR_getMorphModelCount(), c.targetsAfterFinish);
    SGSM_updateScene(scene_);
    SGSM_updateScene(scene_);
    EXPECT_EQ(SGSMLOADS_getMorphRuns(), runs + 1) << "unchanged weights run no morph";
    g_weights.weights[1] = 0.75f;
    // Two updates after one change: the second must add no run, as the weights then match those
    // last used.
    SGSM_updateScene(scene_);
    SGSM_updateScene(scene_);
    EXPECT_EQ(SGSMLOADS_getMorphRuns(), runs + c.runsAfterChange);
    SGSM_purgeScene(scene_);
    scene_ = nullptr;
    SGR_freeSceneObjects();
    EXPECT_EQ(SGSMLOADS_getMorphLinkCount(), 0);
    EXPECT_EQ(SGR_getMorphModelCount(), 0);
  }
}

// A morph target of one block adding 1.0 to one float of each of the 24
// vertices of the box's stream "b0" (16-byte stride), at `offset` into each
// vertex, weighted by weight `weight` of two.
std::string OneBlockMorphTarget(uint32_t offset, uint32_t weight) {
  // The first number is the size in bytes and has to follow the contents: 5 header words, 8 block
  // words and 24 floats are 37 words, or 148 bytes. The set without blocks above has the header
  // alone, 20 bytes.
  std::string text = "data __Morph:::head 148 0 @weights 2 1 @gname 1 " + std::to_string(weight) +
                     " 1 0x40000060 24 " + std::to_string(offset) + " 0";
  // 0x3F800000 is the bit pattern of 1.0f. The loop must run as often as the 24 in the block says.
  for (int v = 0; v < 24; ++v) text += " 0x3F800000";
  // The group name is stored as a word with its low byte first: 0x62 is b and 0x30 is 0.
  return text + "\ndata gname 0x3062\ndata weights 0 0\n";
}

// The last of 24 vertices starts at byte 368. With an offset of 16 its float would begin at 384,
// the very end of the frame of 24 times 16 bytes. The weights have the indices 0 and 1, so 2 is
// the first one refused.
TEST_F(SceneLoadsTest, AMorphTargetIsBoundedByTheStreamsOfTheModelItMorphs) {
  WriteSplit("head_morph_base", ModelText(1));
  const struct {
    const char* what;
    uint32_t offset, weight;
    const char* refusal;  // null: the morph runs
  } cases[] = {
      {"fits the stream", 0, 0, nullptr},
      {"last vertex reaches past the frame", 16, 0, "reaches past its stream's frame"},
      {"weight beyond the two", 0, 2, "weight index beyond the weights"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is rewritten under the same name each round, while the base stays as it was.
    WriteSplit("head_morph_target", OneBlockMorphTarget(c.offset, c.weight));
    SGR_clearLog();
    scenefixture::Model head = MakeModel(0, "head_%d.ord", {"a"});
    head.morphWeights = "weights";
    ASSERT_NE(LoadObject({head}), nullptr);
    const int runs = SGSMLOADS_getMorphRuns();
    SGSM_requestScene(scene_);
    Flush();
    SGSM_finishScene(scene_);
    ASSERT_NE(Instance(0), nullptr);
    ASSERT_NE(Instance(0)->model, nullptr);
    const uint32_t* directory = Instance(0)->model->streams.get();
    ASSERT_NE(directory, nullptr);
    // The first stream record follows three words at the head of the directory.
    const auto* record = reinterpret_cast<const VORN::ModelStream*>(directory + 3);
    // Six faces with four corners each; the target's vertex count and the loop below rely on it.
    ASSERT_EQ(record->vertices, 24u);
    ASSERT_EQ(record->Stride(), 16u);
    const auto* frame = reinterpret_cast<const float*>(static_cast<uintptr_t>(record->frames));
    if (c.refusal == nullptr) {
      EXPECT_EQ(SGSMLOADS_getMorphRuns(), runs + 1);
      // The corners lie at x = -0.5 or 0.5 and move by 0.25 times 1.0, to -0.25 or 0.75. Either
      // way they end up 0.5 from 0.25, so the check holds whichever corner comes first.
      EXPECT_FLOAT_EQ(std::abs(frame[0] - 0.25f), 0.5f) << "x moved by weight 0.25";
      EXPECT_EQ(LogText().find("refused"), std::string::npos) << LogText();
    } else {
      EXPECT_EQ(SGSMLOADS_getMorphRuns(), runs) << "no morph runs into the model";
      // A vertex is four floats, so every fourth float is an x; unmoved corners are still 0.5 from
      // zero.
      for (int v = 0; v < 24; ++v) EXPECT_FLOAT_EQ(std::abs(frame[4 * v]), 0.5f) << "vertex " << v << " unmorphed";
      const std::string log = LogText();
      EXPECT_NE(log.find("SGSM: morph target for 'head_morph_base"), std::string::npos) << log;
      EXPECT_NE(log.find(c.refusal), std::string::npos) << log;
      EXPECT_EQ(SGSMLOADS_getMorphLinkCount(), 0);
    }
    SGSM_purgeScene(scene_);
    scene_ = nullptr;
    SGR_freeSceneObjects();
    EXPECT_EQ(SGR_getMorphModelCount(), 0) << "a refused target is let go";
  }
}

// Each file hangs on a variable of its own, so changing two of the four shows exactly which files
// are asked for again.
TEST_F(SceneLoadsTest, ARefreshReloadsOnlyTheFilesWhoseArgumentsChanged) {
  WriteSplit("a_1", ModelText(1));
  WriteSplit("a_2", ModelText(1));
  WriteSplit("b_1", ModelText(1));
  // The contents do not matter here, as the test follows requests and references and not pictures.
  // PlayerTexObj_1.shp is left out on purpose, so only three of the set's four files are in
  // flight.
  for (const char* name : {"kit.shp", "t_1.shp", "t_2.shp", "u_1.shp"}) WriteFile(name, {1, 2, 3, 4});
  scenefixture::TextureSet set;
  set.name = "kit";
  set.files = {{"kit.shp", {}}, {"t_%d.shp", {"c"}}, {"u_%d.shp", {"d"}}, {"PlayerTexObj_%d.shp", {"d"}}};
  ASSERT_NE(LoadObject({MakeModel(0, "a_%d.ord", {"a"}), MakeModel(0, "b_%d.ord", {"b"})}, {set}), nullptr);
  SGSM_requestScene(scene_);
  EXPECT_EQ(SGSMLOADS_getTextureLoadsInFlight(), 3) << "a missing PlayerTexObj file completes at once";
  Flush();
  SGSM_finishScene(scene_);
  ASSERT_EQ(SGR_getModelInstanceCount(), 2);
  // Kept across the reload: the instance has to stay the same object while the model inside it is
  // replaced.
  SGRModel* a = Instance(0);
  VORN::Model* b = Instance(1)->model;
  ASSERT_NE(a->model, nullptr);
  EXPECT_EQ(References("kit.shp"), 1) << "a fixed texture file is kept for the purge";
  EXPECT_EQ(References("t_1.shp"), 0) << "a file with arguments goes once built";

  SGSM_refreshScene(scene_);
  EXPECT_EQ(SGSMLOADS_getModelLoadsInFlight(), 0) << "nothing changed, nothing queued";
  EXPECT_EQ(SGSMLOADS_getTextureLoadsInFlight(), 0);

  // a and c move to 2 while b and d stay at 1, so a_2 and t_2 are due and b_1, u_1 and the fixed
  // kit are not.
  g_a = 2;
  g_c = 2;
  SGSM_refreshScene(scene_);
  EXPECT_EQ(SGSMLOADS_getModelLoadsInFlight(), 1);
  EXPECT_EQ(References("a_2.ord"), 1);
  EXPECT_EQ(References("b_1.ord"), 0);
  EXPECT_EQ(SGSMLOADS_getTextureLoadsInFlight(), 1);
  EXPECT_EQ(References("t_2.shp"), 1);
  EXPECT_EQ(References("kit.shp"), 1) << "not asked again";
  Flush();
  SGSM_updateScene(scene_);
  EXPECT_EQ(SGR_getModelInstanceCount(), 2) << "the reload keeps the instance";
  EXPECT_EQ(Instance(0), a);
  EXPECT_EQ(a->attached, 1);
  ASSERT_NE(a->model, nullptr);
  // The short name follows the file that was loaded, without its extension.
  EXPECT_STREQ(a->shortName, "a_2");
  EXPECT_EQ(Instance(1)->model, b) << "the other model is untouched";

  SGSM_refreshScene(scene_);
  EXPECT_EQ(SGSMLOADS_getModelLoadsInFlight() + SGSMLOADS_getTextureLoadsInFlight(), 0)
      << "the loaded values are remembered";
}

// The group starts hidden, so the first check shows that the switch is applied when the model is
// loaded and not only on a later change.
TEST_F(SceneLoadsTest, PartSwitchesEnablesAndExportsFollowTheirVariables) {
  WriteSplit("body", "model m\n  group boots\n  mesh b unlit.img box 1 1 1\nend\n");
  scenefixture::Model body = MakeModel(0, "body.ord");
  body.partSwitches = {{"boots", "boots"}};
  body.enableVariable = "shown";
  // Two exports of the same name: one goes to a real variable, the other has the name 0 and so
  // points at the zero shared by all such fields, which must keep its value.
  body.exports = {{"GeoPrimState::", "export"}, {"GeoPrimState::", "0"}};
  g_boots = 0;
  ASSERT_NE(LoadObject({body}), nullptr);
  SGSM_requestScene(scene_);
  Flush();
  SGSM_finishScene(scene_);
  ASSERT_EQ(SGR_getModelInstanceCount(), 1);
  SGRModel* instance = Instance(0);
  ASSERT_NE(instance->model, nullptr);
  VORN::ModelGroup* boots = instance->model->FindGroup("boots");
  ASSERT_NE(boots, nullptr);
  EXPECT_FALSE(boots->Visible()) << "applied at the load";
  EXPECT_EQ(instance->enabled, 1);
  // The variable holds a 32-bit address. It is made unsigned before it is widened, so that a set
  // top bit would not be extended into the upper half.
  const auto* binding =
      reinterpret_cast<const SGRVariableBinding*>(static_cast<uintptr_t>(static_cast<uint32_t>(g_export)));
  ASSERT_NE(binding, nullptr) << "the export's binding is stored into its variable";
  EXPECT_NE(SGR_firstVariable(const_cast<SGRVariableBinding*>(binding)), nullptr);
  EXPECT_EQ(SGSM_intZero, 0) << "an export naming the shared 0 is not written";

  g_boots = 1;
  g_shown = 0;
  SGSM_updateScene(scene_);
  EXPECT_TRUE(boots->Visible());
  EXPECT_EQ(instance->enabled, 0);
  // g_boots is still 1, so if the update applied it again the group would become visible.
  boots->flags[2] = 0;  // changed behind the scene's back: an unchanged variable is not applied again
  SGSM_updateScene(scene_);
  EXPECT_FALSE(boots->Visible());
}

// The switch's target is the model's texture "shrt": its first use
// overrides the object's texture of that name, later uses rebind it
// through a texture reference; a value naming no page waits.
TEST_F(SceneLoadsTest, ATextureSetBecomesAPageSetAndItsSwitchesFollowTheirVariable) {
  // A pool that is already there is used as it is.
  if (SGR_getTexturePool() == nullptr) ASSERT_TRUE(SGR_createTexturePool(0));
  // One shape serves as the picture of both textures, since the test looks only at the pages put
  // in their place.
  NuvelShape::Shape* shirt = SHAPE_create(4, 4, 32, 0, 0, 0, 0, 0);
  for (const char* file : {"shirt.shp", "pants.shp"})
    WriteFile(file, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(shirt),
                                         reinterpret_cast<uint8_t*>(shirt) + SHAPE_blocksize(shirt)));
  SHAPE_free(shirt);
  // The texture names shrt and pnts are the targets that the set's two switches name by code.
  WriteSplit("body", R"(tar shirt_tex shrt 0 0
tar pants_tex pnts 0 0
shape shrt shirt.shp
shape pnts pants.shp
model m
  texture shrt shirt_tex
  texture pnts pants_tex
  mesh b unlit.img box 1 1 1
end
)");
  WriteFile("kit.shp", PageFile({{"red1", 0xFFFF0000}, {"blu1", 0xFF0000FF}}));
  scenefixture::TextureSet set;
  set.name = "kit";
  set.files = {{"kit.shp", {}}};
  set.switches = {{Code("shrt"), "c"}, {Code("pnts"), "d"}};
  // A switch variable holds the code of the page to show. Both name a page that exists before the
  // load, so both switches have been applied once the scene is finished.
  g_c = g_d = static_cast<int32_t>(Code("red1"));
  ASSERT_NE(LoadObject({MakeModel(0, "body.ord")}, {set}), nullptr);
  SGSM_requestScene(scene_);
  Flush();
  SGSM_finishScene(scene_);
  SGRObject* object = SGR_getObject(0);
  ASSERT_EQ(object->pageSetCount, 1) << "the set's page set is added to the object";
  const SGRPageSet* pages = object->pageSets[0];
  ASSERT_EQ(pages->count, 2);
  // Every page a switch may show has its TAR from the load on, the one no
  // switch has shown yet too: a later switch allocates nothing.
  for (int i = 0; i < pages->count; ++i) EXPECT_NE(pages->pages[i]->tar, nullptr) << i;
  ASSERT_NE(Instance(0)->model, nullptr);
  auto tarOf = [&](const char* name) -> const VORN::TAR* {
    const VORN::TextureEntry entry = Instance(0)->model->MarkTextures(name);
    // The table's end entry means that the name was not found, and its TAR must not be read.
    if (!VORN::Model::TextureIteratorNotEqual(entry, Instance(0)->model->TextureTableEnd())) return nullptr;
    return entry.tars[0].get();
  };
  // The two TARs are looked up once and kept: a switch changes the shape that a TAR shows, so the
  // later steps are checked through the same pointers.
  const VORN::TAR* shirtTar = tarOf("shrt");
  const VORN::TAR* pantsTar = tarOf("pnts");
  ASSERT_NE(shirtTar, nullptr);
  ASSERT_NE(pantsTar, nullptr);
  auto shows = [&](const VORN::TAR* tar, const char* page) {
    // Compares the address of the picture, not its pixels.
    return tar->GetShape() == SGRTEX_getTexture(pages, Code(page))->image;
  };
  EXPECT_TRUE(shows(shirtTar, "red1"));
  EXPECT_TRUE(shows(pantsTar, "red1"));

  // A switch naming no page holds back the rest of its set until a later
  // frame where it does.
  const struct {
    const char *shirt, *pants;
    const char *shirtShown, *pantsShown;
  } steps[] = {{"blu1", "red1", "blu1", "red1"},
               {"none", "red1", "blu1", "red1"},
               {"none", "blu1", "blu1", "red1"},
               {"red1", "blu1", "red1", "blu1"}};
  // The steps build on each other. In the third the trousers ask for blu1, but the shirt's switch
  // comes first and names no page, so red1 stays. In the fourth the shirt names a page again and
  // both change in the same update.
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.shirt) + " " + step.pants);
    g_c = static_cast<int32_t>(Code(step.shirt));
    g_d = static_cast<int32_t>(Code(step.pants));
    SGSM_updateScene(scene_);
    EXPECT_TRUE(shows(shirtTar, step.shirtShown));
    EXPECT_TRUE(shows(pantsTar, step.pantsShown));
  }
}

TEST_F(SceneLoadsTest, ARefreshedModelLargerThanItsFirstMemoryIsRefusedAndTheOldOneStays) {
  const size_t small = WriteSplit("a_1", ModelText(1));
  const size_t large = WriteSplit("a_2", ModelText(40));
  // The second model has to be larger than both the first and the placeholder, or it might still
  // fit the memory and the refusal would not come.
  ASSERT_GT(large, std::max(small, SGSM_placeholderModel_size));
  ASSERT_NE(LoadObject({MakeModel(0, "a_%d.ord", {"a"})}), nullptr);
  SGSM_requestScene(scene_);
  Flush();
  SGSM_finishScene(scene_);
  ASSERT_EQ(SGR_getModelInstanceCount(), 1);
  VORN::Model* before = Instance(0)->model;
  ASSERT_NE(before, nullptr);

  g_a = 2;
  SGR_clearLog();
  SGSM_refreshScene(scene_);
  // Checked before any flush: the refusal comes within the refresh itself, with one log line and
  // no file requested.
  EXPECT_EQ(SGSMLOADS_getModelLoadsInFlight(), 0);
  EXPECT_EQ(References("a_2.ord"), 0);
  ASSERT_EQ(SGR_getLogLineCount(), 1);
  EXPECT_NE(LogText().find("'a_2.ord'"), std::string::npos);
  // A flush and an update show that nothing arrives late to replace or detach the old model.
  Flush();
  SGSM_updateScene(scene_);
  EXPECT_EQ(Instance(0)->model, before);
  EXPECT_EQ(Instance(0)->attached, 1);
  VORN::Matrix44 identity;
  identity.SetIdentity();
  EXPECT_TRUE(before->Draw(identity)) << "the old model still draws";
}

}  // namespace
}  // namespace sceneloadstest
