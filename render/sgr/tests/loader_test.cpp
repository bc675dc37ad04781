// The scene renderer's model objects on the recording device: loader slots
// shared by data, morph targets, named variables, texture overrides and
// references, the limits, malformed objects and names, and the
// render-method module's load.
#include "render/sgr/loader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/exit.h"
#include "platform/filedevice.h"
#include "render/sgr/display.h"
#include "render/sgr/objects.h"
#include "render/sgr/tests/recording_renderer.h"
#include "render/sgr/texpool.h"
#include "tools/kvbig/bigwriter.h"
#include "tools/pcodeasm/pcodeasm.h"
#include "tools/vornobj/vornobj.h"
#include "vorn/gfx/model.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/tar.h"
#include "vorn/gfx/tests/tar_shapes.h"
#include "vorn/loader.h"

namespace {

namespace fs = std::filesystem;

// The `variables` line declares names and the PC_ lines use them. SetUp assembles this text to
// unlit.img, the name that `mesh` lines in the model descriptions give.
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

// Differs from kUnlit in the Lights variable, the PC_LIGHTING step and the stream's numbers. A
// mesh drawn with lit.img gives its model a `Light::<mesh>` entry, such as `Light::body`, which
// the binding and light tests look for.
const char kLit[] = R"(method Lit
variables Parameters World View Projection State Lights Vertices Indices
section 1
  PC_NOP
  PC_WORLD World
  PC_VIEW View
  PC_PROJECTION Projection
  PC_STATE
  PC_LIGHTING Lights 1
  PC_DYNAMICSTREAM 0 36 0x152 -1 0
  PC_DYNAMICINDICES 2 -1
  PC_DRAWINDEXED
end
)";

// Packs four characters with the first in the highest byte, so Code("kit\0") is 0x6B697400. The
// array of 5 admits literals of exactly four characters plus the terminator, which is why a
// shorter code must spell out its padding zero.
constexpr uint32_t Code(const char (&text)[5]) {
  // The step through uint8_t keeps a character above 0x7F from being sign-extended over the other
  // bytes.
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

// Builds objects from text descriptions and links them through the loader slots. Object makes the
// bytes, Heap gives them a lasting address and Slot asks the renderer for a slot on them. The
// members are public because the limit test's lambdas reach them through a plain LoaderTest
// pointer, which protected access would not allow.
class LoaderTest : public RecordingRendererTest {
 public:
  // The order matters: the method images must be in the folder before Slot builds the object that
  // names them, and the renderer must be up before a slot is asked for.
  void SetUp() override {
    RecordingRendererTest::SetUp();
    // The process id keeps test programs that run at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("sgr_loader_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    for (const auto& [text, file] : {std::pair{kUnlit, "unlit.img"}, std::pair{kLit, "lit.img"}}) {
      std::string error;
      ASSERT_TRUE(pcodeasm::AssembleImageFile(text, folder_ / file, &error)) << error;
    }
    // This object takes a loader slot of its own, so the slot counts in the tests below are one
    // higher than the objects they link themselves.
    methods_ = Slot("method unlit.img\nmethod lit.img\n");
    ASSERT_NE(methods_, nullptr);
    // Empties the log, so that tests comparing the whole log see just the lines they cause.
    SGR_resetDebugState();
  }
  // The slots keep pointers into the blocks, so unloading has to come before the blocks are freed.
  void TearDown() override {
    Stop();  // unloads every slot before the data goes
    // VORN::Free is given the size as well as the address, hence the pairs in blocks_.
    for (auto& [p, n] : blocks_) VORN::Free(p, n);
    fs::remove_all(folder_);
  }

  // Uses EXPECT rather than ASSERT, because ASSERT returns without a value and this method has to
  // return one.
  std::vector<uint8_t> Object(const std::string& description) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(vornobj::Build(description, folder_.string(), &bytes, &error)) << error;
    return bytes;
  }
  // A copy on the game heap, kept to the end of the test.
  uint8_t* Heap(const std::vector<uint8_t>& bytes) {
    // Each call gives a new address. Slots are shared by address and not by content, so passing
    // the same bytes through here twice leads to two slots.
    auto* p = static_cast<uint8_t*>(VORN::Alloc(static_cast<uint32_t>(bytes.size()), "loader test object"));
    std::memcpy(p, bytes.data(), bytes.size());
    blocks_.push_back({p, static_cast<uint32_t>(bytes.size())});
    return p;
  }
  // Makes a fresh heap copy on each call, so it never gets a slot shared with an earlier call.
  // Tests of sharing call SGR_getLoaderSlot themselves with one pointer.
  SGRLoaderSlot* Slot(const std::string& description, bool close = false) {
    const std::vector<uint8_t> bytes = Object(description);
    return SGR_getLoaderSlot(Heap(bytes), static_cast<uint32_t>(bytes.size()), 0, nullptr, close);
  }
  // The renderer's log, oldest line first.
  static std::vector<std::string> Log() {
    std::vector<std::string> lines;
    for (int i = SGR_getLogLineCount() - 1; i >= 0; --i) lines.push_back(SGR_getLogLine(i));
    return lines;
  }
  // The log's lines joined (the log cuts long lines every 80 characters).
  static std::string LogText() {
    std::string text;
    for (const std::string& line : Log()) text += line;
    return text;
  }
  // A stack instance that borrows the model: it must not be used with the model once the slot is
  // unloaded. It starts attached, so a test can see the unload clear that flag.
  static SGRModel Instance(VORN::Model* model, const char* name = "mod") {
    SGRModel m{};
    m.model = model;
    // Copies at most three characters. The zeroed struct supplies the terminator in the fourth
    // byte.
    std::strncpy(m.shortName, name, 3);
    m.attached = 1;
    return m;
  }

  fs::path folder_;
  SGRLoaderSlot* methods_ = nullptr;
  // Address and size of each Heap copy, freed in TearDown after the slots have gone.
  std::vector<std::pair<uint8_t*, uint32_t>> blocks_;
};

// Follows slots from linking through sharing, closing and unloading to the final clean-up. The
// counts build on each other, so a new slot added in the middle changes the later expectations.
TEST_F(LoaderTest, SlotsAreSharedByTheirDataAndHandOutTheirModelsInOrder) {
  // The first model's matrix scales by 2 and moves by 5, 6, 7, so the identity found after linking
  // shows that the matrix from the object was replaced.
  const std::vector<uint8_t> bytes = Object(R"(model first
  matrix 2 0 0 0 0 2 0 0 0 0 2 0 5 6 7 1
  mesh a unlit.img box 1 1 1
end
model second
  mesh a unlit.img box 2 1 1
end
)");
  uint8_t* data = Heap(bytes);
  const auto size = static_cast<uint32_t>(bytes.size());
  SGRLoaderSlot* slot = SGR_getLoaderSlot(data, size, 0, nullptr, false);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(SGR_getLoaderSlot(data, size, 0, nullptr, false), slot) << "the same data: the same slot";
  // The second request for the same address linked nothing new and added a reference.
  EXPECT_EQ(slot->references, 2);
  EXPECT_EQ(SGR_getLoaderSlotCount(), 2) << "the methods' slot and this one";
  ASSERT_EQ(slot->modelCount, 2);
  EXPECT_EQ(slot->morphObject, nullptr);
  VORN::Matrix44 identity;
  identity.SetIdentity();
  EXPECT_EQ(std::memcmp(&slot->models[0]->matrix, &identity, sizeof identity), 0)
      << "every model gets identity";
  // The boxes are 1 and 2 wide, which tells the two models apart without looking at their names.
  EXPECT_LT(slot->models[0]->boxMax[0], slot->models[1]->boxMax[0]) << "symbol order: first, second";
  // Each take moves on by one model, and after the last one the answer is null.
  EXPECT_EQ(SGR_takeSlotModel(slot), slot->models[0]);
  EXPECT_EQ(SGR_takeSlotModel(slot), slot->models[1]);
  EXPECT_EQ(SGR_takeSlotModel(slot), nullptr);
  EXPECT_EQ(SGR_takeSlotModel(nullptr), nullptr);

  // Equal bytes elsewhere are other data; closing keeps the linked models.
  SGRLoaderSlot* other = SGR_getLoaderSlot(Heap(bytes), size, 0, nullptr, true);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, slot);
  EXPECT_EQ(other->references, 1);
  EXPECT_EQ(other->loader->Object(), nullptr) << "closed";
  ASSERT_EQ(other->modelCount, 2);
  // Drawing after the close shows that the linked model does not need the object's bytes
  // description any more.
  EXPECT_TRUE(other->models[1]->Draw(identity));

  // A reload unloads the slot, keeping its data; the instance is renamed
  // and detached.
  SGRModel instance = Instance(slot->models[0]);
  SGR_unloadModelObject(&instance, data, "Ball_x.o");
  EXPECT_EQ(slot->loader, nullptr);
  EXPECT_EQ(slot->data, data);
  EXPECT_EQ(slot->modelCount, 0);
  EXPECT_STREQ(instance.shortName, "Bal");
  EXPECT_EQ(instance.attached, 0);
  // The count is the highest slot in use plus one. The slot just unloaded lies between the
  // methods' slot and the closed one, so it still counts.
  EXPECT_EQ(SGR_getLoaderSlotCount(), 3) << "the closed one is the highest in use";

  // Deleting the scene's objects frees every slot.
  SGR_freeModelObjects();
  // This takes the methods' slot from SetUp too, so no loader is left in the library's list.
  EXPECT_EQ(SGR_getLoaderSlotCount(), 0);
  EXPECT_EQ(DynamicLoader::FirstLoaded(), nullptr);
}

// Covers both ways to a morph object: a plain slot, which shows the object and hides the model,
// and SGR_createMorphModel, which keeps the first word and a short name in a record of its own.
TEST_F(LoaderTest, AMorphObjectHidesTheModelsAndFillsAMorphSlot) {
  const char kTarget[] = R"(model face
  mesh a unlit.img box 1 1 1
end
data __Morph:::early 8 1
data __Morph:::late 24 7
)";
  SGRLoaderSlot* slot = Slot(kTarget);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->modelCount, 0) << "an object with a morph object exposes no models";
  ASSERT_NE(slot->morphObject, nullptr);
  // The two data blocks begin with 8 and 24, so the first word tells which of them was taken.
  EXPECT_EQ(*static_cast<uint32_t*>(slot->morphObject), 24u) << "the last one";

  std::vector<SGRMorphModel*> morphs;
  // The cast lets the braced list have one element type; a bare nullptr beside the string literals
  // would not compile.
  for (const char* name : {"headshot", "ab", "", static_cast<const char*>(nullptr)}) {
    const std::vector<uint8_t> bytes = Object(kTarget);
    SGRMorphModel* m =
        SGR_createMorphModel(Heap(bytes), static_cast<uint32_t>(bytes.size()), 0, nullptr, name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->firstWord, 24u);
    EXPECT_EQ(m->slot->loader->Object(), nullptr) << "morph targets are closed";
    morphs.push_back(m);
  }
  // Names are cut to three characters, and a null name becomes the empty text.
  EXPECT_STREQ(morphs[0]->name, "hea");
  EXPECT_STREQ(morphs[1]->name, "ab");
  EXPECT_STREQ(morphs[3]->name, "");
  EXPECT_EQ(SGR_getMorphModelCount(), 4);
  // Kept in a local because freeing clears the record's slot pointer, as checked below.
  SGRLoaderSlot* freed = morphs[1]->slot;
  SGR_freeMorphModel(morphs[1]);
  EXPECT_EQ(freed->loader, nullptr);
  EXPECT_EQ(SGR_getMorphModelCount(), 3);
  EXPECT_EQ(morphs[1]->slot, nullptr);
  const std::vector<uint8_t> bytes = Object(kTarget);
  // Four records fill the table, so after one is freed the next request has to come back with that
  // same record.
  EXPECT_EQ(SGR_createMorphModel(Heap(bytes), static_cast<uint32_t>(bytes.size()), 0, nullptr, "new"),
            morphs[1]);
}

// Each limit refuses the request past it with one line in the log.
TEST_F(LoaderTest, LimitsRefuseWithOneLogLine) {
  // Each case fills one table to its limit, then makes one more request and expects a refusal and
  // exactly one log line. The cases share the model and object set up here and run in the order
  // listed.
  SGRLoaderSlot* slot = Slot(R"(tar kit abcd 1 1
model m
  mesh a unlit.img box 1 1 1
  texture kit kit
end
)");
  ASSERT_NE(slot, nullptr);
  SGRModel instance = Instance(slot->models[0]);
  SGRObject object{};
  object.models[0] = &instance;
  object.modelCount = 1;
  std::strcpy(object.shortName, "obj");

  struct Case {
    const char* what;
    // Plain function pointers, so the lambdas capture nothing and get the test, the instance and
    // the object as arguments.
    void (*fill)(LoaderTest*, SGRModel*, SGRObject*);  // up to the limit
    bool (*past)(LoaderTest*, SGRModel*, SGRObject*);  // one past it: true when refused
    const char* line;
  };
  const Case cases[] = {
      {"bindings",
       [](LoaderTest*, SGRModel* m, SGRObject*) {
         while (SGR_getBindingCount() < SGR_MAXBINDINGS)
           ASSERT_NE(SGR_bindVariable(m, "GeoPrimState"), nullptr);
       },
       [](LoaderTest*, SGRModel* m, SGRObject*) { return SGR_bindVariable(m, "GeoPrimState") == nullptr; },
       "SGR: no room for a binding of VORN variable 'GeoPrimState' (64 held)"},
      {"texture references",
       [](LoaderTest*, SGRModel*, SGRObject* o) {
         // Asking again for the same code makes another reference, so one code is enough to fill
         // the table.
         for (int i = 0; i < SGR_MAXTEXTUREREFERENCES; ++i)
           ASSERT_NE(SGR_createTextureReference(o, Code("kit\0")), nullptr);
       },
       [](LoaderTest*, SGRModel*, SGRObject* o) {
         return SGR_createTextureReference(o, Code("kit\0")) == nullptr;
       },
       "SGR: no room for a texture reference to 'kit' (64 held)"},
      {"texture overrides",
       [](LoaderTest*, SGRModel*, SGRObject* o) {
         // Adding i changes the last character of the code: '0' is 0x30 and 0x30 + 23 is 0x47, so
         // the 24 codes differ and nothing carries into the next byte.
         for (uint32_t i = 0; i < SGR_TEXTUREOVERRIDES; ++i)
           SGR_overrideTexture(o, Code("ov00") + i, nullptr);
         SGR_overrideTexture(o, Code("ov00"), nullptr);  // a known code takes no room
         ASSERT_EQ(o->overrideCount, SGR_TEXTUREOVERRIDES);
       },
       [](LoaderTest*, SGRModel*, SGRObject* o) {
         SGR_overrideTexture(o, Code("more"), nullptr);
         // SGR_overrideTexture's result is not used here; the refusal shows in the count staying
         // at the limit.
         return o->overrideCount == SGR_TEXTUREOVERRIDES;
       },
       "SGR: no room for texture override 'more' of object 'obj' (24 held)"},
      {"morph-model slots",
       [](LoaderTest* t, SGRModel*, SGRObject*) {
         // A single data block is enough for a morph target; no model or method is needed.
         const std::vector<uint8_t> bytes = t->Object("data __Morph:::m 4\n");
         while (SGR_getMorphModelCount() < SGR_MAXMORPHMODELS)
           ASSERT_NE(
               SGR_createMorphModel(t->Heap(bytes), static_cast<uint32_t>(bytes.size()), 0, nullptr, "m"),
               nullptr);
       },
       [](LoaderTest* t, SGRModel*, SGRObject*) {
         const std::vector<uint8_t> bytes = t->Object("data __Morph:::m 4\n");
         return SGR_createMorphModel(t->Heap(bytes), static_cast<uint32_t>(bytes.size()), 0, nullptr, "m") ==
                nullptr;
       },
       "SGR: no free morph-model slot (4 held)"},
      {"loader slots",
       [](LoaderTest* t, SGRModel*, SGRObject*) {
         // This case has to stay last. Morph models need loader slots too, and after this one
         // there are none left for another case.
         const std::vector<uint8_t> bytes = t->Object("data x 1\n");
         while (SGR_getLoaderSlotCount() < SGR_MAXLOADERSLOTS)
           ASSERT_NE(SGR_getLoaderSlot(t->Heap(bytes), static_cast<uint32_t>(bytes.size()), 0, nullptr, true),
                     nullptr);
       },
       [](LoaderTest* t, SGRModel*, SGRObject*) {
         const std::vector<uint8_t> bytes = t->Object("data x 1\n");
         return SGR_getLoaderSlot(t->Heap(bytes), static_cast<uint32_t>(bytes.size()), 0, nullptr, true) ==
                nullptr;
       },
       "SGR: no free loader slot (256 held)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fill(this, &instance, &object);
    // An ASSERT inside a lambda leaves just the lambda, so the loop has to check for the failure
    // itself.
    if (HasFatalFailure()) return;
    // Drops whatever was logged while filling, so that the comparison below sees the refused
    // request alone.
    SGR_resetDebugState();
    EXPECT_TRUE(c.past(this, &instance, &object));
    // Comparing the whole log also fails if a refusal writes a second line.
    EXPECT_EQ(Log(), std::vector<std::string>{c.line});
  }

  // An object of more models than a slot holds: the first 64 are taken.
  SGR_freeModelObjects();
  std::string many;
  // Numbering from 100 keeps three digits in every name, so name order is number order and the
  // 65th model is m164. The models have no meshes, because the methods' slot was freed just above.
  for (int i = 0; i < SGR_MAXSLOTMODELS + 1; ++i) many += "model m" + std::to_string(100 + i) + "\nend\n";
  SGR_resetDebugState();
  SGRLoaderSlot* full = Slot(many);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->modelCount, SGR_MAXSLOTMODELS);
  EXPECT_EQ(Log(), std::vector<std::string>{"warning: more than 64 models in one object; 'm164' not used"});
}

// A name is tried as a prefix first, which binds the whole run of entries that begin with it, and
// then as a pattern, which binds one entry.
TEST_F(LoaderTest, BindingsWalkAPrefixRangeOrOneWildcardEntry) {
  SGRLoaderSlot* slot = Slot(R"(model m
  mesh body lit.img box 1 1 1
  mesh arm lit.img box 1 1 1
end
model empty
end
)");
  ASSERT_EQ(slot->modelCount, 2);
  SGRModel m = Instance(slot->models[0]);
  VORN::Model* model = slot->models[0];

  // The description puts body before arm, yet the walk gives arm first, because a model's entries
  // are sorted by name.
  SGRVariableBinding* states = SGR_bindVariable(&m, "GeoPrimState");
  ASSERT_NE(states, nullptr);
  VORN::ModelName* first = model->FindFirstWithPrefix("GeoPrimState::");
  EXPECT_EQ(SGR_firstVariable(states), first[0].data.get());  // "arm"
  EXPECT_EQ(SGR_nextVariable(states), first[1].data.get());   // "body"
  EXPECT_EQ(SGR_nextVariable(states), nullptr);
  // Asked again at the end, the walk stays at its end and does not start over by itself.
  EXPECT_EQ(SGR_nextVariable(states), nullptr);
  EXPECT_EQ(SGR_firstVariable(states), first[0].data.get()) << "the walk starts again";

  // No entry begins with the name, one matches it as a pattern: that one.
  SGRVariableBinding* light = SGR_bindVariable(&m, "Light::b*");
  ASSERT_NE(light, nullptr);
  // The pattern match is held as a range of one entry, so the same first and next calls work on
  // it.
  EXPECT_EQ(light->end - light->first, 1);
  EXPECT_STREQ(light->first->name.get(), "Light::body");
  EXPECT_EQ(SGR_firstVariable(light), light->first->data.get());
  EXPECT_EQ(SGR_nextVariable(light), nullptr);

  const int bound = SGR_getBindingCount();
  SGRModel empty = Instance(slot->models[1]);
  // The first pattern matches nothing in a model that has entries. The second would match
  // anything, but that model has no entries.
  for (std::pair<SGRModel*, const char*> miss : {std::pair{&m, "Nothing*Here"}, std::pair{&empty, "*"}}) {
    SGR_resetDebugState();
    EXPECT_EQ(SGR_bindVariable(miss.first, miss.second), nullptr);
    // The message is longer than 80 characters, so the log holds it in pieces and LogText joins
    // them before comparing.
    EXPECT_EQ(LogText(), "WARNING: couldn't VORN variable '" + std::string(miss.second) +
                             "'! This probably means that a material is not named with an _all_XXX name.");
  }
  EXPECT_EQ(SGR_getBindingCount(), bound) << "a refused name takes no binding";
  EXPECT_EQ(SGR_firstVariable(nullptr), nullptr);
  EXPECT_EQ(SGR_nextVariable(nullptr), nullptr);

  // Deleting the scene's objects empties the bindings.
  SGR_freeModelObjects();
  EXPECT_EQ(SGR_getBindingCount(), 0);
}

// Asks for the irradiance or the plain light block and gets the mode back: 2 for irradiance, 1 for
// plain and 0 when no usable block was found.
TEST_F(LoaderTest, LightVariablesChooseTheModeAndWarnOfMore) {
  // vornobj gives a model at most one irradiance block: two come from a
  // description's own variables.
  std::string block;
  // Forty four-byte values make up the 160 bytes that the two IrradBlock variables declare.
  for (int i = 0; i < 40; ++i) block += " 0.0";
  SGRLoaderSlot* slot = Slot(R"(model lit
  mesh a lit.img box 1 1 1
  mesh b lit.img box 1 1 1
  variable IrradLight::IrradBlock::a 160)" + block + R"(
  variable IrradLight::IrradBlock::b 160)" + block + R"(
end
model plain
  mesh a unlit.img box 1 1 1
end
model odd
  mesh a unlit.img box 1 1 1
  variable Light::odd 4 1
end
)");
  ASSERT_EQ(slot->modelCount, 3);
  struct Case {
    int model;
    bool irradiance;
    int mode;
    const char* entry;    // null: none
    const char* warning;  // null: no line
  };
  // Where a model has two blocks the first by name is used and a warning is logged. A model with
  // none is answered silently, and a block of the wrong size (4 bytes, not 112) counts as none but
  // is logged.
  const Case cases[] = {
      {0, true, 2, "IrradLight::IrradBlock::a",
       "warning: more then one IrradBlock in model 'lit', using first one only"},
      {0, false, 1, "Light::a", "warning: more then one LightBlock in model 'lit', using first one only"},
      {1, true, 0, nullptr, nullptr},
      {2, false, 0, nullptr, "warning: variable 'Light::odd' of model 'odd' is no 112-byte block; not used"},
  };
  const char* names[] = {"lit", "pla", "odd"};
  for (const Case& c : cases) {
    SCOPED_TRACE(names[c.model]);
    SGR_resetDebugState();
    // Starts as a non-null value that is never followed, so a null afterwards proves that the call
    // wrote it.
    VORN::ModelName* variable = reinterpret_cast<VORN::ModelName*>(1);
    EXPECT_EQ(SGR_findLightVariable(slot->models[c.model], names[c.model], c.irradiance, &variable), c.mode);
    if (c.entry) {
      ASSERT_NE(variable, nullptr);
      EXPECT_STREQ(variable->name.get(), c.entry);
    } else {
      EXPECT_EQ(variable, nullptr);
    }
    EXPECT_EQ(Log(), c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
  }
}

// Runs the setters that change a model's variables in place. They reach the data by name prefix,
// so the checks read the same entries back from the model or the loader.
TEST_F(LoaderTest, ModelVariablesTakeComputationIndicesStatesShadowsAndBias) {
  SGRLoaderSlot* slot = Slot(R"(tar kit abcd 1 1
tar kit1 abcd 1 1
tar cap abcd 1 1
model m
  frames 2
  mesh body unlit.img box 1 1 1
  mesh arm unlit.img box 1 1 1
  texture kit kit*
  texture cap cap
  variable ComputationIndex::extra 4 0x20000 0x20000
end
)");
  ASSERT_EQ(slot->modelCount, 1);
  SGRModel m = Instance(slot->models[0]);
  VORN::Model* model = slot->models[0];

  SGR_setComputationIndex(&m, 1);
  const VORN::ModelName* e = model->FindFirstWithPrefix("ComputationIndex");
  const VORN::ModelName* end = model->FindEndOfPrefix("ComputationIndex");
  // One entry for each of the two meshes, and the extra one from the description.
  ASSERT_EQ(end - e, 3);
  for (; e < end; ++e) {
    const auto* items = static_cast<const uint32_t*>(e->data.get());
    for (uint32_t i = 0; i < e->count; ++i) {
      // The index goes into the low 16 bits alone: with index 1, an item of 0x20000 becomes
      // 0x20001.
      EXPECT_EQ(items[i] & 0xFFFFu, 1u) << e->name.get();
      EXPECT_EQ(items[i] >> 16, std::strcmp(e->name.get(), "ComputationIndex::extra") == 0 ? 2u : 0u)
          << "the high half stays";
    }
  }

  std::vector<VORN::GeoPrimState*> states;
  SGR_forEachPrimitiveState(
      &m,
      [](VORN::GeoPrimState* s, void* out) {
        // The callback is a plain function pointer, so the vector travels through the void pointer
        // argument.
        static_cast<std::vector<VORN::GeoPrimState*>*>(out)->push_back(s);
      },
      &states);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0], model->FindFirstWithPrefix("GeoPrimState::arm")->data.get());

  // Stadium states: blend by type (3 or no override: off), alpha test by
  // the table (type 1 or no override: off).
  struct Case {
    // The first four fields are the arguments and the rest is what each state must hold. A method
    // of -1 marks the rows where the alpha test is off and the method is not compared.
    int blendOverride, alphaOverride, blendType, alphaType;
    int32_t transparency, blendMode, source, destination;
    uint8_t alphaTest;
    int32_t method;
  };
  // An unlisted blend type (9) acts like type 0, and an unlisted alpha type (42) gives method 8.
  // With the blend override off the result is that of blend type 3, whatever type is passed.
  const Case cases[] = {
      {1, 1, 0, 5, 1, VORN::ABM_BLEND, 5, 6, 1, 7},  // what the stadium asks: greater or equal
      {1, 1, 1, 0, 1, VORN::ABM_ADD, 5, 2, 1, 1},
      {1, 1, 2, 2, 1, VORN::ABM_CUSTOM, 2, 2, 1, 2},  // one + one: additive
      {1, 1, 3, 3, 0, VORN::ABM_OFF, 2, 1, 1, 4},
      {0, 1, 0, 4, 0, VORN::ABM_OFF, 2, 1, 1, 3},
      {1, 1, 9, 6, 1, VORN::ABM_BLEND, 5, 6, 1, 5},
      {1, 1, 0, 7, 1, VORN::ABM_BLEND, 5, 6, 1, 6},
      {1, 1, 0, 42, 1, VORN::ABM_BLEND, 5, 6, 1, 8},
      {1, 1, 0, 1, 1, VORN::ABM_BLEND, 5, 6, 0, -1},
      {1, 0, 0, 5, 1, VORN::ABM_BLEND, 5, 6, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blendOverride << c.alphaOverride << " blend " << c.blendType
                                    << " alpha " << c.alphaType);
    SGR_setStadiumStates(&m, c.blendOverride, c.alphaOverride, c.blendType, c.alphaType, 4);
    for (const VORN::GeoPrimState* s : states) {
      // Checked on both states, since the setter has to change every mesh's state and not just the
      // first.
      EXPECT_EQ(s->transparency, c.transparency);
      EXPECT_EQ(s->alphaBlendMode, c.blendMode);
      EXPECT_EQ(s->sourceBlend, c.source);
      EXPECT_EQ(s->destinationBlend, c.destination);
      EXPECT_EQ(s->alphaTestEnable, c.alphaTest);
      // With the test off, the method and compare value are left unchecked, as they do not affect
      // drawing.
      if (c.alphaTest) {
        EXPECT_EQ(s->alphaTestMethod, c.method);
        EXPECT_EQ(s->alphaCompareValue, 4);
      }
    }
  }

  // A shadow record stops the first "State::State" writing depth.
  const float shadow[4] = {0, 0, 0, 0.5f};
  // A null record leaves depth writing as it was, which gives the later change to 0 a known start.
  SGR_setModelShadow(&m, nullptr);
  EXPECT_EQ(states[0]->zWrite, -1);
  SGR_setModelShadow(&m, shadow);
  // The instance keeps the pointer and not a copy, so the four floats must live as long as the
  // instance uses them.
  EXPECT_EQ(m.shadowRecord, shadow);
  EXPECT_EQ(states[0]->zWrite, 0) << "arm's state, first by name";
  EXPECT_EQ(states[1]->zWrite, -1);

  // The bias reaches every TAR, each frame's copy too.
  SGR_setModelMipmapBias(&m, -0.75f);
  // The model has two frames and its texture is given as `kit*`, which takes in kit and kit1; both
  // must get the bias. The exact comparison is sound because -0.75 has an exact binary form.
  for (const char* name : {"kit", "kit1", "cap"}) {
    void* tar = nullptr;
    ASSERT_TRUE(slot->loader->GetAddr("VORN::TAR", name, &tar));
    EXPECT_EQ(static_cast<VORN::TAR*>(tar)->lodBias, -0.75f) << name;
  }
}

// Both models have a TAR for target 'kit', so the reference has to choose one and say so. A target
// nobody has still yields a reference, but a disabled one.
TEST_F(LoaderTest, TextureReferencesTakeTheFirstTarAndAMissingTargetWarnsOnce) {
  SGRLoaderSlot* slot = Slot(R"(tar kit abcd 1 1
tar kit2 abcd 1 1
model a
  mesh a unlit.img box 1 1 1
  texture kit kit
end
model b
  mesh a unlit.img box 1 1 1
  texture kit kit2
end
)");
  ASSERT_EQ(slot->modelCount, 2);
  SGRModel a = Instance(slot->models[0]), b = Instance(slot->models[1]);
  SGRObject object{};
  object.models[0] = &a;
  object.models[1] = &b;
  object.modelCount = 2;
  std::strcpy(object.shortName, "obj");
  void *kit = nullptr, *kit2 = nullptr;
  ASSERT_TRUE(slot->loader->GetAddr("VORN::TAR", "kit", &kit));
  ASSERT_TRUE(slot->loader->GetAddr("VORN::TAR", "kit2", &kit2));

  SGRTextureReference* found = SGR_createTextureReference(&object, Code("kit\0"));
  ASSERT_NE(found, nullptr);
  // The choice follows the order of the object's models: a's TAR is kit and b's is kit2.
  EXPECT_EQ(found->tar, kit);
  EXPECT_EQ(found->object, &object);
  EXPECT_EQ(Log(), std::vector<std::string>{
                       "warning: more then one TAR references target 'kit', using first TAR only"});

  SGR_resetDebugState();
  SGRTextureReference* missing = SGR_createTextureReference(&object, Code("none"));
  ASSERT_NE(missing, nullptr);
  // A null object is the mark of a disabled reference. The caller gets a usable pointer and need
  // not treat the missing target as a failure.
  EXPECT_EQ(missing->object, nullptr) << "disabled";
  EXPECT_EQ(Log(),
            std::vector<std::string>{"warning: no TAR of target 'none' could be found in object 'obj'"});

  HeapShape shape(ShapeLayout{SHAPE_565, 8, 8, 1, 0, VORN::kTarInfoRoom});
  SGRTextureRecord texture{};
  texture.image = shape.get();
  texture.code = Code("kit\0");
  texture.inUse = 1;
  SGR_resetDebugState();
  SGR_setTextureReference(missing, &texture);
  // The record's tar starts null and stays so, which shows the call returned before making one.
  EXPECT_EQ(texture.tar, nullptr) << "a disabled reference does nothing";
  EXPECT_TRUE(Log().empty());

  SGR_setTextureReference(found, &texture);
  EXPECT_EQ(static_cast<VORN::TAR*>(kit)->GetShape(), shape.get());
  // The reference holds one TAR, so the second model with the same target keeps its own image.
  EXPECT_NE(static_cast<VORN::TAR*>(kit2)->GetShape(), shape.get());
  ASSERT_NE(texture.tar, nullptr) << "the record holds a TAR of its own";
  EXPECT_EQ(texture.tar->GetShape(), shape.get());
  // The test owns this record, so it must release and free the TAR that the call made for it.
  texture.tar->Release();
  VORN::Free(texture.tar, sizeof(VORN::TAR));
  // The shape is destroyed when this test body ends, while the model lives on until the scene is
  // freed, so the TAR has to let go of it first.
  static_cast<VORN::TAR*>(kit)->SetShape(nullptr);

  SGR_freeModelObjects();
  // The instances a and b still point to models that were just freed; a count of 0 keeps the next
  // call from walking them.
  object.modelCount = 0;
  EXPECT_NE(SGR_createTextureReference(&object, Code("kit\0")), nullptr)
      << "the table is emptied with the scene";
}

// Compares the two ways to change a texture: binding a page set to one model, by the codes its
// pages carry, and overriding a code for every model of the object.
TEST_F(LoaderTest, OverridesRebindTheirCodeInEveryModelAndFollowReplacedPages) {
  SGRLoaderSlot* slot = Slot(R"(tar s1 abcd 1 1
tar s2 abcd 1 1
tar h1 abcd 1 1
model a
  mesh a unlit.img box 1 1 1
  texture shrt s1
  texture hats h1
end
model b
  mesh a unlit.img box 1 1 1
  texture shrt s2
end
)");
  ASSERT_EQ(slot->modelCount, 2);
  SGRModel a = Instance(slot->models[0]), b = Instance(slot->models[1]);
  SGRObject object{};
  object.models[0] = &a;
  object.models[1] = &b;
  object.modelCount = 2;
  // Looks the TAR up by name at each call and reports the image it holds now, which is what the
  // binding calls change.
  auto shapeOf = [slot](const char* tar) {
    void* t = nullptr;
    EXPECT_TRUE(slot->loader->GetAddr("VORN::TAR", tar, &t));
    return t ? static_cast<VORN::TAR*>(t)->GetShape() : nullptr;
  };
  HeapShape one(ShapeLayout{SHAPE_565, 8, 8, 1, 0, VORN::kTarInfoRoom});
  HeapShape two(ShapeLayout{SHAPE_565, 4, 4, 1, 0, VORN::kTarInfoRoom});
  HeapShape three(ShapeLayout{SHAPE_565, 2, 2, 1, 0, VORN::kTarInfoRoom});
  SGRTextureRecord r1{}, r2{}, r3{};
  r1.image = one.get(), r2.image = two.get(), r3.image = three.get();
  r1.inUse = r2.inUse = r3.inUse = 1;
  // All three records carry 'hats', yet r1 and r2 are used below to override 'shrt'. An override
  // goes by the code passed in and not by the record's own.
  r1.code = r2.code = r3.code = Code("hats");

  // A page set binds its pages' codes (or the override shape given).
  SGRPageSet set{};
  set.pages[0] = &r3;
  set.count = 1;
  SGR_bindModelTextures(&a, &set, nullptr);
  EXPECT_EQ(shapeOf("h1"), three.get());
  SGR_bindModelTextures(&a, &set, one.get());
  // A shape passed with the set is bound in place of the page's own image; only the code still
  // comes from the page.
  EXPECT_EQ(shapeOf("h1"), one.get());
  r3.inUse = 0;
  SGR_bindModelTextures(&a, &set, two.get());
  EXPECT_EQ(shapeOf("h1"), one.get()) << "a page not in use binds nothing";

  SGR_overrideTexture(&object, Code("shrt"), &r1);
  EXPECT_EQ(shapeOf("s1"), one.get());
  EXPECT_EQ(shapeOf("s2"), one.get()) << "every model of the object";
  SGR_overrideTexture(&object, Code("shrt"), &r2);
  EXPECT_EQ(object.overrideCount, 1) << "the code's entry takes the new texture";
  // The object keeps the record's address, so a record must outlive its override or be replaced
  // through SGR_replaceOverrideTexture.
  EXPECT_EQ(object.overrides[0].texture, &r2);
  EXPECT_EQ(shapeOf("s2"), two.get());

  // Rebuilt pages: the override follows the new record; a freed one drops.
  SGR_overrideTexture(&object, Code("hats"), &r1);
  // The search is by record: the 'shrt' entry holds r2 and moves to r3, while 'hats' holds r1 and
  // stays as it is.
  SGR_replaceOverrideTexture(&object, &r2, &r3);
  ASSERT_EQ(object.overrideCount, 2);
  EXPECT_EQ(object.overrides[0].texture, &r3);
  SGR_replaceOverrideTexture(&object, &r3, nullptr);
  ASSERT_EQ(object.overrideCount, 1);
  // With the 'shrt' entry dropped, the 'hats' entry moves down to index 0, so the list has no
  // gaps.
  EXPECT_EQ(object.overrides[0].code, Code("hats"));
  for (const char* t : {"s1", "s2", "h1"}) {
    void* p = nullptr;
    slot->loader->GetAddr("VORN::TAR", t, &p);
    // The HeapShapes go at the end of this body, before the slot is unloaded in TearDown, so no
    // TAR may still hold one.
    static_cast<VORN::TAR*>(p)->SetShape(nullptr);
  }
}

// When the page pool moves its images the scene's models let go of their
// textures and take them again: the object's page sets, then its overrides.
TEST_F(LoaderTest, UnbindingAndRebindingReachTheSceneObjectsModels) {
  SGRLoaderSlot* slot = Slot(R"(tar s1 abcd 1 1
tar h1 abcd 1 1
model a
  mesh a unlit.img box 1 1 1
  texture shrt s1
  texture hats h1
end
)");
  ASSERT_EQ(slot->modelCount, 1);
  auto tar = [slot](const char* name) {
    void* t = nullptr;
    EXPECT_TRUE(slot->loader->GetAddr("VORN::TAR", name, &t));
    return static_cast<VORN::TAR*>(t);
  };
  HeapShape page(ShapeLayout{SHAPE_565, 8, 8, 1, 0, VORN::kTarInfoRoom});
  HeapShape forced(ShapeLayout{SHAPE_565, 4, 4, 1, 0, VORN::kTarInfoRoom});
  SGRTextureRecord hats{}, shirt{}, override{};
  // Both codes show the same page image, so s1 can be told apart after the rebind just by whether
  // the override won.
  hats.image = shirt.image = page.get();
  override.image = forced.get();
  hats.inUse = shirt.inUse = override.inUse = 1;
  hats.code = Code("hats");
  shirt.code = override.code = Code("shrt");
  SGRPageSet set{};
  set.pages[0] = &hats;
  set.pages[1] = &shirt;
  set.count = 2;

  SGRModel instance = Instance(slot->models[0]);
  // Made by the renderer and not on the stack as in the tests above, because the calls that unbind
  // and rebind everything walk the scene's own objects.
  SGRObject* object = SGR_createObject("hoo");
  ASSERT_NE(object, nullptr);
  object->models[0] = &instance;
  object->modelCount = 1;
  SGR_addPageSet(object, &set);
  SGR_overrideTexture(object, Code("shrt"), &override);
  EXPECT_EQ(tar("s1")->GetShape(), forced.get());

  SGR_unbindAllTextures();
  EXPECT_EQ(tar("h1")->GetShape(), VORN::DefaultShape());
  EXPECT_EQ(tar("s1")->GetShape(), VORN::DefaultShape());
  SGR_rebindAllTextures();
  EXPECT_EQ(tar("h1")->GetShape(), page.get());
  // Both the page set and the override name 'shrt'. Rebinding them in the other order would leave
  // the page image on s1.
  EXPECT_EQ(tar("s1")->GetShape(), forced.get()) << "the override over the page set";

  tar("h1")->SetShape(nullptr);
  tar("s1")->SetShape(nullptr);
  // The object points to the instance, the page set and the records on this stack, so it has to go
  // before they do.
  SGR_deleteObjects();
}

// Models whose records do not lie whole in their object's data, or that the
// library refused, are not handed out; names of any length are cut safely.
TEST_F(LoaderTest, MalformedModelObjectsAndOutOfRangeNamesAreRefused) {
  // 'refused' gets 46 zero words and 'cut' just two words. Both carry the model prefix, but the
  // slot counts the good model alone.
  std::string zeros;
  for (int i = 0; i < 46; ++i) zeros += " 0";
  SGRLoaderSlot* slot = Slot("model good\n  mesh a unlit.img box 1 1 1\nend\ndata __Model:::refused" + zeros +
                             "\ndata __Model:::cut 1 2\n");
  ASSERT_NE(slot, nullptr);
  ASSERT_EQ(slot->modelCount, 1);
  const std::vector<std::string> log = Log();
  // Searches for the lines instead of comparing the whole log, so other lines and their order do
  // not matter.
  for (const char* line :
       {"warning: model 'refused' was refused; not used", "warning: model 'cut' was refused; not used"})
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;

  SGRModel m = Instance(slot->models[0]);
  const std::string longName(700, 'G');
  for (const char* name : {longName.c_str(), static_cast<const char*>(nullptr)}) {
    SGR_resetDebugState();
    EXPECT_EQ(SGR_bindVariable(&m, name), nullptr);
    // rfind with position 0 tests how the text begins. Just 20 characters of the name are
    // compared, so the check does not depend on where a long name is cut; a null name is reported
    // as empty.
    EXPECT_EQ(
        LogText().rfind("WARNING: couldn't VORN variable '" + std::string(name ? name : "").substr(0, 20), 0),
        0u);
  }
  SGRVariableBinding* all = SGR_bindVariable(&m, "");
  ASSERT_NE(all, nullptr) << "every name begins with the empty text";
  // The range covers all the model's entries, from the first to the end of its name table.
  EXPECT_EQ(all->end - all->first, static_cast<ptrdiff_t>(slot->models[0]->nameCount));
  // The name has 15 + 600 characters, and the 511 kept are the 15 letters and 496 stars, which
  // match the same entry as before.
  EXPECT_NE(SGR_bindVariable(&m, (std::string("GeoPrimState::a") + std::string(600, '*')).c_str()), nullptr)
      << "a pattern cut to 511 characters still matches";
  SGRModel none{};
  EXPECT_EQ(SGR_bindVariable(&none, "GeoPrimState"), nullptr) << "an instance without a model";
  // These calls have nothing to check afterwards; they must simply return when the instance has no
  // model.
  SGR_setComputationIndex(&none, 1);
  SGR_setModelMipmapBias(&none, 1.0f);
  SGR_setStadiumStates(&none, 1, 1, 0, 5, 4);
  EXPECT_EQ(SGR_findLightVariable(nullptr, nullptr, true, nullptr), 0);

  struct Name {
    const char* given;
    const char* kept;
  };
  for (const Name& n : {Name{longName.c_str(), "GGG"}, Name{"ab", "ab"}, Name{"", ""}, Name{nullptr, ""}}) {
    // Starting from 'xyz' shows that nothing of the old name stays behind: 'ab' must not come out
    // as 'abz'.
    SGRModel instance = Instance(nullptr, "xyz");
    SGR_unloadModelObject(&instance, nullptr, n.given);
    EXPECT_STREQ(instance.shortName, n.kept);
    EXPECT_EQ(instance.shortName[3], '\0');
  }
  // No data means no slot, even though a free one exists.
  EXPECT_EQ(SGR_getLoaderSlot(nullptr, 0, 0, nullptr, false), nullptr);
}

// The module: linked once from "data\vornrm.big"; a missing archive or
// member is fatal, naming it; the renderer's shut-down unloads it.
class ModuleTest : public LoaderTest {
 protected:
  // The base fixture has linked the same two methods already, so they are unloaded first and the
  // module starts with no slots in use. After this, methods_ must not be used.
  void SetUp() override {
    LoaderTest::SetUp();
    SGR_freeModelObjects();
    g_errors.clear();
    // Fatal errors go to Record, which stores the text and returns, so the test can go on and read
    // the message.
    oldHook_ = ERROR_sethook(Record);
    ASSERT_TRUE(FILESYS_init(0, 0, 0));
    cwd_ = fs::current_path();
    fs::create_directories(folder_ / "game" / "data");
    // The loader opens the archive by a relative path, so the working folder decides which data
    // folder it sees.
    fs::current_path(folder_ / "game");
  }
  void TearDown() override {
    // Goes back first, because the base TearDown deletes the folder the test was working in.
    fs::current_path(cwd_);
    FILESYS_shutdown();
    // The file system was shut down by hand just now, so its exit handler must not run for it
    // again.
    removeexithandler(FILESYS_shutdown);
    ERROR_sethook(oldHook_);
    LoaderTest::TearDown();
  }
  // Always stores the same two-method object; the member name alone decides whether the loader
  // finds its module.
  void WriteArchive(const char* member) {
    std::vector<kvbig::Member> members{{member, Object("method unlit.img\nmethod lit.img\n")}};
    kvbig::Bytes image;
    std::string error;
    ASSERT_TRUE(kvbig::WriteArchive(members, kvbig::Options{}, &image, &error)) << error;
    ASSERT_TRUE(kvbig::WriteFile("data/vornrm.big", image));
  }
  // Has the variadic form the error hook asks for. Messages are formatted at once, since the
  // arguments last only for this call, and are cut at 511 characters.
  static int Record(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_errors.push_back(text);
    return 0;
  }
  // Static because the hook is a plain function without a test instance. It outlives each test, so
  // SetUp empties it.
  static inline std::vector<std::string> g_errors;
  ErrorHookFn oldHook_ = nullptr;
  fs::path cwd_;
};

TEST_F(ModuleTest, LinksOnceAndIsKeptUntilShutdown) {
  WriteArchive("vornrm.o");
  ASSERT_TRUE(SGR_loadRenderMethodModule());
  EXPECT_TRUE(g_errors.empty());
  SGRLoaderSlot* module = SGR_getModuleSlot();
  ASSERT_NE(module, nullptr);
  ASSERT_NE(SGR_getRenderMethodModule(), nullptr);
  EXPECT_EQ(SGR_getRenderMethodModule()->DestructorCount(), 2u) << "two methods constructed";
  // The slot's data is the renderer's own copy, so it does not depend on where the member lay in
  // the archive.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(module->data) % 16, 0u) << "copied out of the archive, aligned";
  EXPECT_TRUE(SGR_loadRenderMethodModule());
  EXPECT_EQ(SGR_getModuleSlot(), module) << "loaded once";

  SGR_deleteObjects();
  EXPECT_EQ(SGR_getModuleSlot(), module) << "the scene's deletion keeps it";
  EXPECT_NE(module->loader, nullptr);
  // Called here to see the state after the shut-down. TearDown calls it again, so Stop has to bear
  // a second call.
  Stop();
  EXPECT_EQ(SGR_getModuleSlot(), nullptr);
  EXPECT_EQ(DynamicLoader::FirstLoaded(), nullptr);
}

// The first load finds no archive, the second an archive without the wanted member. The second
// message also shows that a failed load is not remembered: the next call tries again.
TEST_F(ModuleTest, AMissingArchiveOrMemberIsFatalAndNamesIt) {
  EXPECT_FALSE(SGR_loadRenderMethodModule());
  WriteArchive("other.o");
  EXPECT_FALSE(SGR_loadRenderMethodModule());
  EXPECT_EQ(g_errors,
            (std::vector<std::string>{"SGR_loadRenderMethodModule - UNABLE TO LOAD data\\vornrm.big\n",
                                      "SGR_loadRenderMethodModule - data\\vornrm.big HOLDS NO vornrm.o\n"}));
  // Neither failure leaves a slot behind.
  EXPECT_EQ(SGR_getModuleSlot(), nullptr);
}

}  // namespace
