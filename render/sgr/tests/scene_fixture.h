// Small scene images for the scene loader's tests and fuzz seeds: a scene
// described by names and records, written in the image layout with the
// place of every record kept, so that a test can break one field.
//
// A name field given as "" is written as "no name" (index -1); every other
// text is put in the name table once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/byteorder.h"
#include "render/sgr/sceneimage.h"

namespace scenefixture {

namespace img = SGSMImage;

// The writer does not compare the number of arguments with the conversions in format, so a test
// can describe a mismatched pair.
struct File {
  std::string format;
  std::vector<std::string> arguments;  // int variables
};

// The set's name goes into the image as a string of its own, with offset 0 when empty; the value
// variables of the switches go through the name table.
struct TextureSet {
  std::string name;
  std::vector<File> files;
  std::vector<std::pair<uint32_t, std::string>> switches;  // target code, value variable
};

struct Model {
  int renderGroup = 0;
  File file;
  // "-1" is an ordinary text that gets a name table entry; it is not the "no name" index, which an
  // empty string would give.
  std::string nearVariable = "-1";
  std::string farVariable = "-1";
  int levelGroup = 0;
  std::string floatVariable;
  std::string morphWeights;
  std::vector<std::pair<std::string, std::string>> partSwitches;  // part name, variable
  std::vector<std::pair<std::string, std::string>> exports;       // method variable, variable
  std::string matrixVariable;
  std::string enableVariable;
  std::string noDepthWriteVariable;
};

struct Object {
  std::string enableVariable;
  int enableValue = 0;
  std::string visibilityVariable;
  std::string bonePalette;
  std::string matrix;
  bool hasSphere = false;
  // All four floats are written even when hasSphere is false.
  float sphere[4] = {0, 0, 0, -1};
  std::string intVariable;
  std::vector<TextureSet> textureSets;
  std::vector<Model> models;
  std::string postLoadFunction;
  std::string renderFunction;
  int renderGroup = 0;
  std::string purgeFunction;
  std::string userData;
  // These two are strings placed in the image, not names: an empty one is written as offset 0
  // instead of index -1.
  std::string memoryName = "MOBJ";
  std::string shortName = "OBJ";
};

struct Scene {
  int renderGroups = 1;
  std::vector<Object> objects;
  // The text of a kind 0 entry goes through std::stoi, which throws if it is not a number. The
  // index is not checked against the object count, so an entry can point past the last object.
  std::vector<std::pair<int, std::string>> loadList;  // kind 0: object index as text; else function
  std::vector<std::string> extraNames;                // one extra record each
  // Comes on top of the terminating zero: with 2, the name "kit" takes 6 bytes.
  int namePadding = 0;                                // zero bytes after each name
};

// Where the writer put things: byte offsets in the image.
struct Built {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> objectAt;
  // Holds one inner list per object, empty if the object has no models, so the first index is the
  // object's index in the scene. The same goes for setAt.
  std::vector<std::vector<uint32_t>> modelAt;  // [object][model]
  std::vector<std::vector<uint32_t>> setAt;    // [object][set]
  // Flat over all objects and sets, in the order written. The file of a model is part of the model
  // record and has no entry here.
  std::vector<uint32_t> fileAt;                // every texture-set file entry
  // Covers texture-set files and models alike; an object's sets come before its models. FullScene
  // gives three entries: two for the face texture, then one for the body model.
  std::vector<uint32_t> argumentAt;            // every argument pair
  // Set even when the load list is empty, although the header then holds 0; the same is true of
  // extrasAt.
  uint32_t loadListAt = 0;
  uint32_t extrasAt = 0;
  uint32_t nameTableAt = 0;
  // In index order, so names[i] is the text a name field with value i refers to.
  std::vector<std::string> names;

  // Neither accessor checks bounds: the four bytes from at must lie inside bytes. Put changes the
  // image alone; the offsets and names kept here stay as the writer left them.
  uint32_t Word(uint32_t at) const { return BYTES_getle32(bytes.data() + at); }
  void Put(uint32_t at, uint32_t value) { BYTES_putle32(bytes.data() + at, value); }
};

// Builds the image by growing one byte vector. A table of records is reserved as a whole, then
// filled in, while the strings and sub-tables it refers to are appended behind it. Places are kept
// as offsets, never as pointers, because each growth may move the bytes.
class Writer {
 public:
  // Starts from empty state, since the result was moved out of b_ at the end of an earlier call
  // and the names in index_ would refer to that image.
  Built Write(const Scene& scene) {
    b_ = Built{};
    index_.clear();
    // The header takes the start of the image, so no table or string can lie at offset 0 and 0 is
    // free to mean "none".
    b_.bytes.assign(img::Header::kSize, 0);
    Put(img::Header::kRenderGroupCount, static_cast<uint32_t>(scene.renderGroups));
    // Reserved in one piece before any object is written, because WriteObject appends data and the
    // records must stay contiguous for the i * kSize steps.
    const uint32_t objects = Reserve(scene.objects.size() * img::Object::kSize);
    Put(img::Header::kObjectCount, static_cast<uint32_t>(scene.objects.size()));
    Put(img::Header::kObjects, scene.objects.empty() ? 0 : objects);
    for (size_t i = 0; i < scene.objects.size(); ++i)
      WriteObject(objects + i * img::Object::kSize, scene.objects[i]);

    b_.extrasAt = Reserve(scene.extraNames.size() * img::Extra::kSize);
    Put(img::Header::kExtraCount, static_cast<uint32_t>(scene.extraNames.size()));
    Put(img::Header::kExtras, scene.extraNames.empty() ? 0 : b_.extrasAt);
    for (size_t i = 0; i < scene.extraNames.size(); ++i) {
      const uint32_t at = b_.extrasAt + i * img::Extra::kSize;
      Put(at + img::Extra::kOffset0, String("extra"));
      Put(at + img::Extra::kName, Name(scene.extraNames[i]));
    }
    b_.loadListAt = Reserve(scene.loadList.size() * img::LoadEntry::kSize);
    Put(img::Header::kLoadCount, static_cast<uint32_t>(scene.loadList.size()));
    Put(img::Header::kLoadList, scene.loadList.empty() ? 0 : b_.loadListAt);
    for (size_t i = 0; i < scene.loadList.size(); ++i) {
      const uint32_t at = b_.loadListAt + i * img::LoadEntry::kSize;
      const auto& [kind, target] = scene.loadList[i];
      Put(at + img::LoadEntry::kKind, static_cast<uint32_t>(kind));
      Put(at + img::LoadEntry::kTarget, kind == 0 ? static_cast<uint32_t>(std::stoi(target)) : Name(target));
    }
    // Strings were placed as they came; the name table goes last.
    b_.nameTableAt = static_cast<uint32_t>(b_.bytes.size());
    // The count is final only here: objects, extras and the load list have all been able to add
    // names up to this point. A call to Name after this would be missing from the table.
    Put(img::Header::kNameCount, static_cast<uint32_t>(b_.names.size()));
    Put(img::Header::kNameTable, b_.nameTableAt);
    for (const std::string& n : b_.names) {
      b_.bytes.insert(b_.bytes.end(), n.begin(), n.end());
      b_.bytes.insert(b_.bytes.end(), 1 + scene.namePadding, 0);
    }
    return std::move(b_);
  }

 private:
  // The value is computed before this body runs, so a call such as Put(at, String(text)) is sound:
  // the vector has already grown when data() is read.
  void Put(uint32_t at, uint32_t value) { BYTES_putle32(b_.bytes.data() + at, value); }
  // Returns the offset of size new zero bytes, so fields that are never put read as 0. With size 0
  // it returns the current end, where the next record will land; callers therefore write 0 for an
  // empty table. Nothing is aligned, so a record after a string may start at any offset.
  uint32_t Reserve(size_t size) {
    const uint32_t at = static_cast<uint32_t>(b_.bytes.size());
    b_.bytes.resize(b_.bytes.size() + size, 0);
    return at;
  }
  // The extra byte reserved is the terminator, so "kit" takes 4 bytes. Equal texts are stored
  // again each time, unlike names.
  uint32_t String(const std::string& text) {
    const uint32_t at = Reserve(text.size() + 1);
    std::copy(text.begin(), text.end(), b_.bytes.begin() + at);
    return at;
  }
  // Indices are given in order of first use. In FullScene the first object's model asks for "-1"
  // twice and gets 0 both times; the second object's enable variable then gets 1.
  uint32_t Name(const std::string& name) {
    if (name.empty()) return SGSMImage::kNoName;
    auto [it, added] = index_.emplace(name, static_cast<uint32_t>(b_.names.size()));
    if (added) b_.names.push_back(name);
    return it->second;
  }
  // Writes the argument pairs of a file and returns their offset.
  uint32_t Arguments(const std::vector<std::string>& arguments) {
    // Fills in just the variable of each pair; the rest of the pair stays zero.
    const uint32_t at = Reserve(arguments.size() * img::Argument::kSize);
    for (size_t i = 0; i < arguments.size(); ++i) {
      b_.argumentAt.push_back(at + i * img::Argument::kSize);
      Put(at + i * img::Argument::kSize + img::Argument::kVariable, Name(arguments[i]));
    }
    return arguments.empty() ? 0 : at;
  }

  // Expects at to be a record already reserved. Fixed fields come first, then the texture sets
  // with their files and switches, then the models; this order also decides the name indices, so
  // changing it renumbers the names.
  void WriteObject(uint32_t at, const Object& o) {
    b_.objectAt.push_back(at);
    Put(at + img::Object::kEnableVariable, Name(o.enableVariable));
    Put(at + img::Object::kEnableValue, static_cast<uint32_t>(o.enableValue));
    Put(at + img::Object::kVisibilityVariable, Name(o.visibilityVariable));
    Put(at + img::Object::kBonePalette, Name(o.bonePalette));
    Put(at + img::Object::kMatrix, Name(o.matrix));
    Put(at + img::Object::kHasSphere, o.hasSphere ? 1 : 0);
    for (int k = 0; k < 4; ++k)
      BYTES_putlefloat(b_.bytes.data() + at + img::Object::kSphereCentre + 4 * k, o.sphere[k]);
    Put(at + img::Object::kIntVariable, Name(o.intVariable));
    Put(at + img::Object::kPostLoadFunction, Name(o.postLoadFunction));
    Put(at + img::Object::kRenderFunction, Name(o.renderFunction));
    Put(at + img::Object::kRenderGroup, static_cast<uint32_t>(o.renderGroup));
    Put(at + img::Object::kPurgeFunction, Name(o.purgeFunction));
    Put(at + img::Object::kUserData, Name(o.userData));
    Put(at + img::Object::kMemoryName, o.memoryName.empty() ? 0 : String(o.memoryName));
    Put(at + img::Object::kShortName, o.shortName.empty() ? 0 : String(o.shortName));

    const uint32_t sets = Reserve(o.textureSets.size() * img::TextureSet::kSize);
    Put(at + img::Object::kTextureSetCount, static_cast<uint32_t>(o.textureSets.size()));
    Put(at + img::Object::kTextureSets, o.textureSets.empty() ? 0 : sets);
    // Added even when the object has no sets, to keep setAt in step with the object indices.
    b_.setAt.emplace_back();
    for (size_t s = 0; s < o.textureSets.size(); ++s) {
      const uint32_t set = sets + s * img::TextureSet::kSize;
      const auto& t = o.textureSets[s];
      b_.setAt.back().push_back(set);
      Put(set + img::TextureSet::kSetName, t.name.empty() ? 0 : String(t.name));
      const uint32_t files = Reserve(t.files.size() * img::FileEntry::kSize);
      Put(set + img::TextureSet::kFileCount, static_cast<uint32_t>(t.files.size()));
      Put(set + img::TextureSet::kFiles, t.files.empty() ? 0 : files);
      for (size_t f = 0; f < t.files.size(); ++f) {
        const uint32_t entry = files + f * img::FileEntry::kSize;
        b_.fileAt.push_back(entry);
        // An empty format still gets a string, a lone zero byte with a real offset, whereas an
        // empty set name is written as 0.
        Put(entry + img::FileEntry::kFormat, String(t.files[f].format));
        Put(entry + img::FileEntry::kArgumentCount, static_cast<uint32_t>(t.files[f].arguments.size()));
        Put(entry + img::FileEntry::kArguments, Arguments(t.files[f].arguments));
      }
      const uint32_t switches = Reserve(t.switches.size() * img::TextureSwitch::kSize);
      Put(set + img::TextureSet::kSwitchCount, static_cast<uint32_t>(t.switches.size()));
      Put(set + img::TextureSet::kSwitches, t.switches.empty() ? 0 : switches);
      for (size_t k = 0; k < t.switches.size(); ++k) {
        // The target code goes in unchanged, with no lookup in the name table.
        Put(switches + k * img::TextureSwitch::kSize + img::TextureSwitch::kTarget, t.switches[k].first);
        Put(switches + k * img::TextureSwitch::kSize + img::TextureSwitch::kValueVariable,
            Name(t.switches[k].second));
      }
    }

    // Reserved after the sets' data has been appended, so the model table follows it; the models'
    // own strings and sub-tables come behind the whole table.
    const uint32_t models = Reserve(o.models.size() * img::Model::kSize);
    Put(at + img::Object::kModelCount, static_cast<uint32_t>(o.models.size()));
    Put(at + img::Object::kModels, o.models.empty() ? 0 : models);
    b_.modelAt.emplace_back();
    for (size_t m = 0; m < o.models.size(); ++m) {
      const uint32_t md = models + m * img::Model::kSize;
      const auto& d = o.models[m];
      b_.modelAt.back().push_back(md);
      Put(md + img::Model::kRenderGroup, static_cast<uint32_t>(d.renderGroup));
      Put(md + img::Model::kFileFormat, String(d.file.format));
      Put(md + img::Model::kNearVariable, Name(d.nearVariable));
      Put(md + img::Model::kFarVariable, Name(d.farVariable));
      Put(md + img::Model::kLevelGroup, static_cast<uint32_t>(d.levelGroup));
      Put(md + img::Model::kFloatVariable, Name(d.floatVariable));
      Put(md + img::Model::kMorphWeights, Name(d.morphWeights));
      Put(md + img::Model::kArgumentCount, static_cast<uint32_t>(d.file.arguments.size()));
      Put(md + img::Model::kArguments, Arguments(d.file.arguments));
      const uint32_t parts = Reserve(d.partSwitches.size() * img::PartSwitch::kSize);
      Put(md + img::Model::kPartSwitchCount, static_cast<uint32_t>(d.partSwitches.size()));
      Put(md + img::Model::kPartSwitches, d.partSwitches.empty() ? 0 : parts);
      for (size_t p = 0; p < d.partSwitches.size(); ++p) {
        Put(parts + p * img::PartSwitch::kSize + img::PartSwitch::kPartName, String(d.partSwitches[p].first));
        Put(parts + p * img::PartSwitch::kSize + img::PartSwitch::kVariable, Name(d.partSwitches[p].second));
      }
      const uint32_t exports = Reserve(d.exports.size() * img::Export::kSize);
      Put(md + img::Model::kExportCount, static_cast<uint32_t>(d.exports.size()));
      Put(md + img::Model::kExports, d.exports.empty() ? 0 : exports);
      for (size_t e = 0; e < d.exports.size(); ++e) {
        // The first text of an export is a string in the image and the second a name index, as
        // with the part switches above.
        Put(exports + e * img::Export::kSize + img::Export::kName, String(d.exports[e].first));
        Put(exports + e * img::Export::kSize + img::Export::kVariable, Name(d.exports[e].second));
      }
      Put(md + img::Model::kMatrixVariable, Name(d.matrixVariable));
      Put(md + img::Model::kEnableVariable, Name(d.enableVariable));
      Put(md + img::Model::kNoDepthWriteVariable, Name(d.noDepthWriteVariable));
    }
  }

  Built b_;
  std::map<std::string, uint32_t> index_;
};

inline Built Write(const Scene& scene) { return Writer().Write(scene); }

// Leaves both distance variables at "-1" and the other variables without a name unless the caller
// sets them.
inline Model MakeModel(int renderGroup, std::string format, std::vector<std::string> arguments = {}) {
  Model m;
  m.renderGroup = renderGroup;
  m.file = File{std::move(format), std::move(arguments)};
  return m;
}

// A scene that uses every kind of record: two objects (the second with a
// texture set of a fixed and an argument file, switches, and two models with
// part switches and exports), an extra record and a load list of both kinds.
inline Scene FullScene() {
  Scene s;
  s.renderGroups = 3;
  Object a;
  a.shortName = "STA";
  a.models.push_back(MakeModel(0, "stadium.ord"));
  Object b;
  b.shortName = "PLA";
  b.enableVariable = "player[0].enabled";
  b.enableValue = 1;
  b.visibilityVariable = "player[0].visible";
  b.matrix = "player[0].transform";
  // A name like any other: the body model's nearVariable has the same text and so shares its
  // index, 4.
  b.intVariable = "0";
  b.renderFunction = "RMPLAYER_render";
  b.renderGroup = 2;
  b.userData = "player[0]";
  TextureSet t;
  t.name = "kit";
  // Without arguments the file's count and argument offset are both 0.
  t.files.push_back(File{"kit.tar", {}});
  t.files.push_back(File{"face_%d_%02x.tar", {"player[0].face", "player[0].skin"}});
  t.switches.push_back({0x73686972, "player[0].shirt"});
  b.textureSets.push_back(t);
  Model body = MakeModel(1, "body_%d.ord", {"player[0].body"});
  body.nearVariable = "0";
  body.farVariable = "player[0].far";
  body.partSwitches.push_back({"boots", "player[0].boots"});
  body.exports.push_back({"Tint", "player[0].tint"});
  body.enableVariable = "player[0].bodyOn";
  b.models.push_back(body);
  Model head = MakeModel(2, "head.ord");
  head.morphWeights = "player[0].morph";
  b.models.push_back(head);
  s.objects = {a, b};
  s.extraNames = {"extra0"};
  // The first two entries hold object indices and add no names. The function is the last name to
  // be added, so it gets index 17 of 18 names.
  s.loadList = {{0, "0"}, {0, "1"}, {1, "RM_sceneReady"}};
  return s;
}

}  // namespace scenefixture
