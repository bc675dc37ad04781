// Scene images (scene.h): writing a scene's records field by field at the
// offsets of render/sgr/sceneimage.h, and reading them back with every
// count, offset, string and index checked.
//
// The writer's layout: the header; the object records; for each object its
// texture sets (then each set's file entries with their arguments, then its
// switches) and its models (then each model's arguments, part switches and
// exports); the extra records; the load list; the strings, each once; the
// name table, names in the order the fields first use them.
#include <cstring>
#include <map>

#include "render/sgr/sceneimage.h"
#include "tools/scenebuild/scene.h"

namespace scenebuild {

namespace {

namespace L = SGSMImage;

// Appends to one growing byte vector and hands out offsets, not pointers, because growth may move
// the bytes. A record is reserved first and its fields are then set in place. Strings and the name
// table wait for Finish, which must come after the last NameAt and StringAt.
class Writer {
 public:
  // Keeps a pointer to the caller's vector, which must outlive the writer.
  explicit Writer(std::vector<uint8_t>* out) : out_(out) {}

  // Returns the offset where the new block starts. The zero fill is relied on: fields left unset
  // read as 0, and strings get their terminator from it.
  uint32_t Reserve(uint32_t bytes) {
    const auto at = static_cast<uint32_t>(out_->size());
    out_->resize(out_->size() + bytes, 0);
    return at;
  }
  // Stores the low byte first on any host, so 0x01020304 becomes 04 03 02 01. The four bytes must
  // already be reserved, as the indexing checks nothing.
  void Word(uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*out_)[at + static_cast<uint32_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  }
  // Copies the bit pattern, so the value comes back exactly.
  void Float(uint32_t at, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    Word(at, w);
  }
  // A name field: the name's index (L::kNoName for none).
  void NameAt(uint32_t at, const Name& n) {
    if (n.empty()) return Word(at, L::kNoName);
    // emplace leaves a known name alone and returns its index; a new one takes the next number,
    // which is its position in order_. Adding to both together keeps them in step.
    auto [it, added] = names_.emplace(n, static_cast<uint32_t>(order_.size()));
    if (added) order_.push_back(n);
    Word(at, it->second);
  }
  // A string field: patched once the strings are placed.
  void StringAt(uint32_t at, const std::string& s) { strings_.push_back({at, s}); }
  // Records of `count` x `size` bytes; their offset (0 for none) into `at`.
  uint32_t Records(uint32_t at, size_t count, uint32_t size) {
    // Offset 0 can stand for "none" because the header occupies the start of the image, so no
    // record can lie there.
    if (count == 0) {
      Word(at, 0);
      return 0;
    }
    // The array is reserved in one piece, so callers must ask for it before writing anything
    // nested inside its records; otherwise the records would not be contiguous.
    const uint32_t first = Reserve(static_cast<uint32_t>(count) * size);
    Word(at, first);
    return first;
  }
  // Places the strings, then the names, and fills in the offsets that had to wait. Call it once,
  // last: a field registered afterwards would never be patched.
  void Finish() {
    // Maps each text already placed to its offset, so equal strings share one copy.
    std::map<std::string, uint32_t> placed;
    for (const auto& [at, s] : strings_) {
      auto it = placed.find(s);
      if (it == placed.end()) {
        // The extra byte is the terminator, already zero. It also gives an empty string a place
        // and a nonzero offset, which the reader demands of required strings.
        const uint32_t where = Reserve(static_cast<uint32_t>(s.size()) + 1);
        std::memcpy(out_->data() + where, s.data(), s.size());
        it = placed.emplace(s, where).first;
      }
      Word(at, it->second);
    }
    // Pads to a multiple of four: at size 13 it adds 3, and the outer remainder turns the 4 it
    // would add at size 16 into 0.
    Reserve((4 - out_->size() % 4) % 4);
    Word(L::Header::kNameCount, static_cast<uint32_t>(order_.size()));
    // The offset is the current end of the image, so it has to be taken before the loop below
    // reserves the names.
    Word(L::Header::kNameTable, order_.empty() ? 0 : static_cast<uint32_t>(out_->size()));
    // Names lie back to back with no offsets of their own; a name's index is just its position, so
    // the reader has to walk them in order.
    for (const std::string& n : order_) {
      const uint32_t where = Reserve(static_cast<uint32_t>(n.size()) + 1);
      std::memcpy(out_->data() + where, n.data(), n.size());
    }
  }
  // Lets the caller test the limit before Finish writes the table.
  size_t NameCount() const { return order_.size(); }

 private:
  std::vector<uint8_t>* out_;
  // Name to index, the reverse of order_.
  std::map<std::string, uint32_t> names_;
  std::vector<std::string> order_;
  // Fields still waiting for a string: where the offset goes, and the text.
  std::vector<std::pair<uint32_t, std::string>> strings_;
};

// Takes the offsets of the count and list fields, as these differ between file entries and models.
// An empty list leaves a count and an offset of 0.
void WriteArguments(Writer& w, uint32_t countAt, uint32_t listAt, const std::vector<Name>& args) {
  w.Word(countAt, static_cast<uint32_t>(args.size()));
  const uint32_t first = w.Records(listAt, args.size(), L::Argument::kSize);
  for (size_t i = 0; i < args.size(); ++i) w.NameAt(first + static_cast<uint32_t>(i) * L::Argument::kSize + L::Argument::kVariable, args[i]);
}

// The record at `at` is already reserved. File entries form one block, and the arguments of each
// are appended after it while the loop runs.
void WriteTextureSet(Writer& w, uint32_t at, const TextureSet& t) {
  w.StringAt(at + L::TextureSet::kSetName, t.setName);
  w.Word(at + L::TextureSet::kFileCount, static_cast<uint32_t>(t.files.size()));
  const uint32_t files = w.Records(at + L::TextureSet::kFiles, t.files.size(), L::FileEntry::kSize);
  for (size_t i = 0; i < t.files.size(); ++i) {
    const uint32_t f = files + static_cast<uint32_t>(i) * L::FileEntry::kSize;
    w.StringAt(f + L::FileEntry::kFormat, t.files[i].format);
    WriteArguments(w, f + L::FileEntry::kArgumentCount, f + L::FileEntry::kArguments, t.files[i].arguments);
  }
  w.Word(at + L::TextureSet::kSwitchCount, static_cast<uint32_t>(t.switches.size()));
  const uint32_t switches = w.Records(at + L::TextureSet::kSwitches, t.switches.size(), L::TextureSwitch::kSize);
  for (size_t i = 0; i < t.switches.size(); ++i) {
    const uint32_t s = switches + static_cast<uint32_t>(i) * L::TextureSwitch::kSize;
    // The target is stored as a plain number, the value as an index into the name table.
    w.Word(s + L::TextureSwitch::kTarget, t.switches[i].target);
    w.NameAt(s + L::TextureSwitch::kValueVariable, t.switches[i].value);
  }
}

// The order of the NameAt calls decides the name numbering, and the order of the Records calls the
// layout. Moving a line still gives an image that reads back the same, but with different bytes.
void WriteModel(Writer& w, uint32_t at, const Model& m) {
  // Signed values go through an unsigned cast that keeps their bits: -1 is stored as 0xFFFFFFFF,
  // and ReadImage casts it back to -1.
  w.Word(at + L::Model::kRenderGroup, static_cast<uint32_t>(m.renderGroup));
  w.StringAt(at + L::Model::kFileFormat, m.file.format);
  w.NameAt(at + L::Model::kNearVariable, m.nearVariable);
  w.NameAt(at + L::Model::kFarVariable, m.farVariable);
  w.Word(at + L::Model::kLevelGroup, static_cast<uint32_t>(m.levelGroup));
  w.NameAt(at + L::Model::kFloatVariable, m.floatVariable);
  w.NameAt(at + L::Model::kMorphWeights, m.morphWeights);
  WriteArguments(w, at + L::Model::kArgumentCount, at + L::Model::kArguments, m.file.arguments);
  w.Word(at + L::Model::kPartSwitchCount, static_cast<uint32_t>(m.parts.size()));
  const uint32_t parts = w.Records(at + L::Model::kPartSwitches, m.parts.size(), L::PartSwitch::kSize);
  for (size_t i = 0; i < m.parts.size(); ++i) {
    const uint32_t p = parts + static_cast<uint32_t>(i) * L::PartSwitch::kSize;
    w.StringAt(p + L::PartSwitch::kPartName, m.parts[i].part);
    w.NameAt(p + L::PartSwitch::kVariable, m.parts[i].variable);
  }
  w.Word(at + L::Model::kExportCount, static_cast<uint32_t>(m.exports.size()));
  const uint32_t exports = w.Records(at + L::Model::kExports, m.exports.size(), L::Export::kSize);
  for (size_t i = 0; i < m.exports.size(); ++i) {
    const uint32_t e = exports + static_cast<uint32_t>(i) * L::Export::kSize;
    // The fields cross over here: the member `variable` goes as text into kName, while `receiver`
    // goes as a name index into kVariable.
    w.StringAt(e + L::Export::kName, m.exports[i].variable);
    w.NameAt(e + L::Export::kVariable, m.exports[i].receiver);
  }
  w.NameAt(at + L::Model::kMatrixVariable, m.matrix);
  w.NameAt(at + L::Model::kEnableVariable, m.enable);
  w.NameAt(at + L::Model::kNoDepthWriteVariable, m.noDepthWrite);
}

// Fills one reserved object record and appends what it owns: all its texture sets with their
// contents first, then its models with theirs.
void WriteObject(Writer& w, uint32_t at, const Object& o) {
  w.NameAt(at + L::Object::kEnableVariable, o.enableVariable);
  w.Word(at + L::Object::kEnableValue, static_cast<uint32_t>(o.enableValue));
  w.NameAt(at + L::Object::kVisibilityVariable, o.visibility);
  w.NameAt(at + L::Object::kBonePalette, o.bonePalette);
  w.NameAt(at + L::Object::kMatrix, o.matrix);
  w.Word(at + L::Object::kHasSphere, o.hasSphere ? 1 : 0);
  // Centre and radius are written whether or not the object has a sphere; kHasSphere alone tells
  // the two cases apart.
  for (int i = 0; i < 3; ++i) w.Float(at + L::Object::kSphereCentre + 4 * static_cast<uint32_t>(i), o.sphere[i]);
  w.Float(at + L::Object::kSphereRadius, o.sphere[3]);
  w.NameAt(at + L::Object::kIntVariable, o.intVariable);
  w.Word(at + L::Object::kTextureSetCount, static_cast<uint32_t>(o.textureSets.size()));
  const uint32_t sets = w.Records(at + L::Object::kTextureSets, o.textureSets.size(), L::TextureSet::kSize);
  for (size_t i = 0; i < o.textureSets.size(); ++i) {
    WriteTextureSet(w, sets + static_cast<uint32_t>(i) * L::TextureSet::kSize, o.textureSets[i]);
  }
  w.Word(at + L::Object::kModelCount, static_cast<uint32_t>(o.models.size()));
  const uint32_t models = w.Records(at + L::Object::kModels, o.models.size(), L::Model::kSize);
  for (size_t i = 0; i < o.models.size(); ++i) WriteModel(w, models + static_cast<uint32_t>(i) * L::Model::kSize, o.models[i]);
  w.NameAt(at + L::Object::kPostLoadFunction, o.postLoad);
  w.NameAt(at + L::Object::kRenderFunction, o.render);
  w.Word(at + L::Object::kRenderGroup, static_cast<uint32_t>(o.renderFunctionGroup));
  w.NameAt(at + L::Object::kPurgeFunction, o.purge);
  w.NameAt(at + L::Object::kUserData, o.userData);
  // Without a memory name the field keeps its reserved 0, which the reader accepts for this
  // optional string. The short name is required, so it is placed even when empty.
  if (!o.memory.empty()) w.StringAt(at + L::Object::kMemoryName, o.memory);
  w.StringAt(at + L::Object::kShortName, o.name);
}

// ---------------------------------------------------------------------------
// Reading: every access is checked against the block.

class ImageReader {
 public:
  // Holds references to the block and the error text, so both must outlive the reader. Errors are
  // sticky: after the first one the accessors still return harmless defaults, and the caller's
  // loops stop by testing ok().
  ImageReader(const std::vector<uint8_t>& b, std::string* error) : b_(b), error_(error) {}

  // Keeps only the first message, since later failures may just follow from the zeros returned
  // after it. Returns false so that callers can return it directly.
  bool Fail(const std::string& what) {
    if (ok_) *error_ = what;
    ok_ = false;
    return false;
  }
  bool ok() const { return ok_; }
  // Takes a 64-bit offset so that adding 4 cannot wrap for positions computed from 32-bit fields.
  uint32_t Word(uint64_t at) {
    if (at + 4 > b_.size()) {
      Fail("a field at " + std::to_string(at) + " lies outside the image");
      return 0;
    }
    // The inverse of Writer::Word. Each byte is widened to unsigned first, so shifting the top one
    // by 24 cannot run into a sign bit.
    return static_cast<uint32_t>(b_[at]) | static_cast<uint32_t>(b_[at + 1]) << 8 |
           static_cast<uint32_t>(b_[at + 2]) << 16 | static_cast<uint32_t>(b_[at + 3]) << 24;
  }
  float Float(uint64_t at) {
    const uint32_t w = Word(at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
  }
  // The offset of `count` records of `size` bytes, checked inside the block.
  uint32_t Records(uint64_t offsetAt, uint32_t count, uint32_t size, const char* what) {
    const uint32_t at = Word(offsetAt);
    // With no records the stored offset is ignored, though the field holding it has still been
    // checked.
    if (count == 0) return 0;
    // The product needs 64 bits: 0x10000000 records of 16 bytes would wrap to 0 in 32. Passing
    // this test also bounds the caller's loop by the size of the image.
    if (at == 0 || static_cast<uint64_t>(at) + static_cast<uint64_t>(count) * size > b_.size()) {
      Fail(std::string("the ") + what + " lie outside the image");
      return 0;
    }
    return at;
  }
  std::string String(uint64_t offsetAt, bool optional, const char* what) {
    const uint32_t at = Word(offsetAt);
    // Optional excuses only a zero offset; any other bad offset fails for optional strings too.
    if (at == 0 && optional) return "";
    if (at == 0 || at >= b_.size()) {
      Fail(std::string("a ") + what + " lies outside the image");
      return "";
    }
    // The search ends at the image's end, so a string without a terminator is an error and not a
    // read beyond the block.
    const void* end = std::memchr(b_.data() + at, 0, b_.size() - at);
    if (!end) {
      Fail(std::string("a ") + what + " runs past the image's end");
      return "";
    }
    return std::string(reinterpret_cast<const char*>(b_.data() + at), static_cast<const uint8_t*>(end) - (b_.data() + at));
  }
  // Fills names_, so it has to run before the first NameAt, which refuses any index not yet in the
  // table.
  bool ReadNames() {
    const uint32_t count = Word(L::Header::kNameCount);
    uint64_t at = Word(L::Header::kNameTable);
    if (!ok_) return false;
    // The message spells the limit as a number, as does the one in WriteImage, so both must follow
    // a change of SGSM_MAXNAMES.
    if (count > static_cast<uint32_t>(SGSM_MAXNAMES)) return Fail("more than 2596 names");
    if (count && (at == 0 || at >= b_.size())) return Fail("the name table lies outside the image");
    // From the second name on, extra zero bytes before a name are skipped as padding. An empty
    // name could thus only come first, and the writer stores none: it marks them with kNoName.
    for (uint32_t i = 0; i < count; ++i) {
      while (i > 0 && at < b_.size() && b_[at] == 0) ++at;
      if (at >= b_.size()) return Fail("the name table runs past the image's end");
      const void* end = std::memchr(b_.data() + at, 0, b_.size() - at);
      if (!end) return Fail("a name runs past the image's end");
      const auto length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (b_.data() + at));
      names_.emplace_back(reinterpret_cast<const char*>(b_.data() + at), length);
      // Steps over the name and its terminator.
      at += length + 1;
    }
    return true;
  }
  // Returns an empty name both for kNoName and for a bad index; only the second also records an
  // error.
  Name NameAt(uint64_t at) {
    const uint32_t index = Word(at);
    if (index == L::kNoName) return "";
    if (index >= names_.size()) {
      Fail("a name index " + std::to_string(index) + " lies outside the name table");
      return "";
    }
    return names_[index];
  }
  std::vector<Name> Arguments(uint64_t countAt, uint64_t listAt) {
    const uint32_t count = Word(countAt);
    // Checked before the list itself, so an oversized count is reported as such and not as a list
    // outside the image.
    if (count > static_cast<uint32_t>(SGSM_MAXARGUMENTS)) {
      Fail("an argument count above 5");
      return {};
    }
    const uint32_t first = Records(listAt, count, L::Argument::kSize, "arguments");
    std::vector<Name> out;
    // The ok_ test matters when Records has failed: it returned 0, and the loop would otherwise
    // read the header as arguments.
    for (uint32_t i = 0; ok_ && i < count; ++i) out.push_back(NameAt(first + i * L::Argument::kSize + L::Argument::kVariable));
    return out;
  }

 private:
  const std::vector<uint8_t>& b_;
  std::string* error_;
  // Once false it is never set back.
  bool ok_ = true;
  std::vector<std::string> names_;
};

}  // namespace

// Builds the image front to back. On failure the vector is left holding an unfinished image, so
// the caller must not use it.
bool WriteImage(const Scene& s, std::vector<uint8_t>* image, std::string* error) {
  image->clear();
  Writer w(image);
  // Must be the first reservation: the header fields are addressed by their absolute offsets from
  // 0.
  w.Reserve(L::Header::kSize);
  w.Word(L::Header::kRenderGroupCount, static_cast<uint32_t>(s.renderGroups));
  w.Word(L::Header::kObjectCount, static_cast<uint32_t>(s.objects.size()));
  // All object records are reserved before the first is written, as each WriteObject appends
  // nested data behind them.
  const uint32_t objects = w.Records(L::Header::kObjects, s.objects.size(), L::Object::kSize);
  for (size_t i = 0; i < s.objects.size(); ++i) WriteObject(w, objects + static_cast<uint32_t>(i) * L::Object::kSize, s.objects[i]);
  w.Word(L::Header::kExtraCount, static_cast<uint32_t>(s.extras.size()));
  const uint32_t extras = w.Records(L::Header::kExtras, s.extras.size(), L::Extra::kSize);
  for (size_t i = 0; i < s.extras.size(); ++i) w.NameAt(extras + static_cast<uint32_t>(i) * L::Extra::kSize + L::Extra::kName, s.extras[i]);
  w.Word(L::Header::kLoadCount, static_cast<uint32_t>(s.load.size()));
  const uint32_t load = w.Records(L::Header::kLoadList, s.load.size(), L::LoadEntry::kSize);
  for (size_t i = 0; i < s.load.size(); ++i) {
    const uint32_t e = load + static_cast<uint32_t>(i) * L::LoadEntry::kSize;
    // Kind 0 makes the target an object's index, kind 1 a name index; both share the one target
    // field.
    w.Word(e + L::LoadEntry::kKind, s.load[i].object ? 0 : 1);
    if (s.load[i].object) {
      w.Word(e + L::LoadEntry::kTarget, static_cast<uint32_t>(s.load[i].index));
    } else {
      w.NameAt(e + L::LoadEntry::kTarget, s.load[i].function);
    }
  }
  // Tested only now because extras and load-list functions add names too, and before Finish so
  // that no oversized table is written.
  if (w.NameCount() > static_cast<size_t>(SGSM_MAXNAMES)) {
    *error = "the scene names " + std::to_string(w.NameCount()) + " variables and functions, at most 2596";
    return false;
  }
  w.Finish();
  return true;
}

// Follows the stored offsets, so it does not depend on the order in which the writer placed
// things. On failure the scene may be partly filled.
bool ReadImage(const std::vector<uint8_t>& b, Scene* s, std::string* error) {
  *s = Scene{};
  ImageReader r(b, error);
  // Comes ahead of the field reads, so a truncated file is reported as that and not as a stray
  // field.
  if (b.size() < L::Header::kSize) return r.Fail("shorter than its header");
  if (!r.ReadNames()) return false;
  s->renderGroups = static_cast<int32_t>(r.Word(L::Header::kRenderGroupCount));
  const uint32_t objectCount = r.Word(L::Header::kObjectCount);
  const uint32_t objects = r.Records(L::Header::kObjects, objectCount, L::Object::kSize, "objects");
  // Testing ok() each round stops at the first bad record; without it a failed Records, which
  // returns 0, would have the loop decode the header as objects.
  for (uint32_t i = 0; r.ok() && i < objectCount; ++i) {
    // Widened before multiplying, so the offset is computed in 64 bits.
    const uint64_t at = objects + static_cast<uint64_t>(i) * L::Object::kSize;
    Object o;
    o.name = r.String(at + L::Object::kShortName, false, "short name");
    o.memory = r.String(at + L::Object::kMemoryName, true, "memory name");
    o.enableVariable = r.NameAt(at + L::Object::kEnableVariable);
    o.enableValue = static_cast<int32_t>(r.Word(at + L::Object::kEnableValue));
    o.visibility = r.NameAt(at + L::Object::kVisibilityVariable);
    o.bonePalette = r.NameAt(at + L::Object::kBonePalette);
    o.matrix = r.NameAt(at + L::Object::kMatrix);
    // Any nonzero word counts as true, though the writer stores only 0 or 1.
    o.hasSphere = r.Word(at + L::Object::kHasSphere) != 0;
    for (int k = 0; k < 3; ++k) o.sphere[k] = r.Float(at + L::Object::kSphereCentre + 4 * static_cast<uint64_t>(k));
    o.sphere[3] = r.Float(at + L::Object::kSphereRadius);
    o.intVariable = r.NameAt(at + L::Object::kIntVariable);
    const uint32_t setCount = r.Word(at + L::Object::kTextureSetCount);
    const uint32_t sets = r.Records(at + L::Object::kTextureSets, setCount, L::TextureSet::kSize, "texture sets");
    for (uint32_t t = 0; r.ok() && t < setCount; ++t) {
      const uint64_t ts = sets + static_cast<uint64_t>(t) * L::TextureSet::kSize;
      TextureSet set;
      set.setName = r.String(ts + L::TextureSet::kSetName, false, "texture set name");
      const uint32_t fileCount = r.Word(ts + L::TextureSet::kFileCount);
      const uint32_t files = r.Records(ts + L::TextureSet::kFiles, fileCount, L::FileEntry::kSize, "file entries");
      for (uint32_t f = 0; r.ok() && f < fileCount; ++f) {
        const uint64_t fe = files + static_cast<uint64_t>(f) * L::FileEntry::kSize;
        FileFormat ff;
        ff.format = r.String(fe + L::FileEntry::kFormat, false, "file name format");
        ff.arguments = r.Arguments(fe + L::FileEntry::kArgumentCount, fe + L::FileEntry::kArguments);
        set.files.push_back(ff);
      }
      const uint32_t switchCount = r.Word(ts + L::TextureSet::kSwitchCount);
      const uint32_t switches = r.Records(ts + L::TextureSet::kSwitches, switchCount, L::TextureSwitch::kSize, "texture switches");
      for (uint32_t k = 0; r.ok() && k < switchCount; ++k) {
        const uint64_t sw = switches + static_cast<uint64_t>(k) * L::TextureSwitch::kSize;
        // Filled by position, target then value. A braced list is evaluated left to right, so
        // which error is reported first is fixed.
        set.switches.push_back({r.Word(sw + L::TextureSwitch::kTarget), r.NameAt(sw + L::TextureSwitch::kValueVariable)});
      }
      o.textureSets.push_back(set);
    }
    const uint32_t modelCount = r.Word(at + L::Object::kModelCount);
    const uint32_t models = r.Records(at + L::Object::kModels, modelCount, L::Model::kSize, "models");
    for (uint32_t k = 0; r.ok() && k < modelCount; ++k) {
      const uint64_t m = models + static_cast<uint64_t>(k) * L::Model::kSize;
      Model model;
      model.renderGroup = static_cast<int32_t>(r.Word(m + L::Model::kRenderGroup));
      model.file.format = r.String(m + L::Model::kFileFormat, false, "model file name format");
      model.nearVariable = r.NameAt(m + L::Model::kNearVariable);
      model.farVariable = r.NameAt(m + L::Model::kFarVariable);
      model.levelGroup = static_cast<int32_t>(r.Word(m + L::Model::kLevelGroup));
      model.floatVariable = r.NameAt(m + L::Model::kFloatVariable);
      model.morphWeights = r.NameAt(m + L::Model::kMorphWeights);
      model.file.arguments = r.Arguments(m + L::Model::kArgumentCount, m + L::Model::kArguments);
      const uint32_t partCount = r.Word(m + L::Model::kPartSwitchCount);
      const uint32_t parts = r.Records(m + L::Model::kPartSwitches, partCount, L::PartSwitch::kSize, "part switches");
      for (uint32_t p = 0; r.ok() && p < partCount; ++p) {
        const uint64_t ps = parts + static_cast<uint64_t>(p) * L::PartSwitch::kSize;
        model.parts.push_back({r.String(ps + L::PartSwitch::kPartName, false, "part name"), r.NameAt(ps + L::PartSwitch::kVariable)});
      }
      const uint32_t exportCount = r.Word(m + L::Model::kExportCount);
      const uint32_t exports = r.Records(m + L::Model::kExports, exportCount, L::Export::kSize, "exports");
      for (uint32_t e = 0; r.ok() && e < exportCount; ++e) {
        const uint64_t ex = exports + static_cast<uint64_t>(e) * L::Export::kSize;
        // Text first, then the name, matching how the writer fills the two fields. Both members
        // hold text, so reordering them in Export could swap them without a compile error.
        model.exports.push_back({r.String(ex + L::Export::kName, false, "export name"), r.NameAt(ex + L::Export::kVariable)});
      }
      model.matrix = r.NameAt(m + L::Model::kMatrixVariable);
      model.enable = r.NameAt(m + L::Model::kEnableVariable);
      model.noDepthWrite = r.NameAt(m + L::Model::kNoDepthWriteVariable);
      o.models.push_back(model);
    }
    o.postLoad = r.NameAt(at + L::Object::kPostLoadFunction);
    o.render = r.NameAt(at + L::Object::kRenderFunction);
    o.renderFunctionGroup = static_cast<int32_t>(r.Word(at + L::Object::kRenderGroup));
    o.purge = r.NameAt(at + L::Object::kPurgeFunction);
    o.userData = r.NameAt(at + L::Object::kUserData);
    // The object is added even if one of its fields failed; the result of the whole read tells the
    // caller to discard it.
    s->objects.push_back(o);
  }
  // Reached after a failure as well: the reads below then do no harm, their loops do not run, and
  // the first message stands.
  const uint32_t extraCount = r.Word(L::Header::kExtraCount);
  const uint32_t extras = r.Records(L::Header::kExtras, extraCount, L::Extra::kSize, "extra records");
  for (uint32_t i = 0; r.ok() && i < extraCount; ++i) s->extras.push_back(r.NameAt(extras + static_cast<uint64_t>(i) * L::Extra::kSize + L::Extra::kName));
  const uint32_t loadCount = r.Word(L::Header::kLoadCount);
  const uint32_t load = r.Records(L::Header::kLoadList, loadCount, L::LoadEntry::kSize, "load list");
  for (uint32_t i = 0; r.ok() && i < loadCount; ++i) {
    const uint64_t e = load + static_cast<uint64_t>(i) * L::LoadEntry::kSize;
    LoadEntry entry;
    entry.object = r.Word(e + L::LoadEntry::kKind) == 0;
    if (entry.object) {
      const uint32_t index = r.Word(e + L::LoadEntry::kTarget);
      // Indexes count from 0, so with 3 objects the highest allowed is 2, and index 3 is refused
      // as "object 3 of 3".
      if (index >= objectCount) return r.Fail("a load-list entry names object " + std::to_string(index) + " of " + std::to_string(objectCount));
      entry.index = static_cast<int32_t>(index);
    } else {
      entry.function = r.NameAt(e + L::LoadEntry::kTarget);
    }
    s->load.push_back(entry);
  }
  // Most accessors record an error without stopping the read, so this is where such a failure
  // reaches the caller.
  return r.ok();
}

}  // namespace scenebuild
