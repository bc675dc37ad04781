/*
 * Constructs, draws and edits model records in the place where they were loaded. Construct finds
 * the data section that holds the record and runs Check on it; unless that fails, it clears the
 * refused flag and prepares the calls. The table walks here test no addresses themselves and lean
 * on that check. Draw publishes the matrix and data frame through shared state, runs the visible
 * groups' calls and then recurses into the children. Texture lookups use currentFrame to pick
 * which copy of a TAR is rebound.
 */
#include "vorn/gfx/model.h"

#include <cstring>

#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/tar.h"
#include "vorn/loader.h"

namespace VORN {

namespace {

// The model's tables are read by word; a word's address comes from a
// relocated 32-bit word.
template <typename T>
T* At(uint32_t word) {
  // The word is zero-extended, so whatever it names must lie in the low 4 GiB.
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

}  // namespace

// ---------------------------------------------------------------------------
// Bit arrays.

bool BitArray::Test(const uint8_t* array, uint32_t i) {
  uint16_t count;
  std::memcpy(&count, array, 2);
  // A bit past the count reads as clear. Otherwise the two count bytes are skipped: i = 10 tests
  // bit 2 of byte 3.
  if (i >= count) return false;
  return (array[2 + i / 8] >> (i % 8) & 1) != 0;
}

uint32_t BitArray::ByteSize(const uint8_t* array) {
  uint16_t count;
  std::memcpy(&count, array, 2);
  return (count + 7u) / 8u + 2u;
}

// ---------------------------------------------------------------------------
// Construction.

void Model::PrepareCalls(const uint8_t* data, uint32_t bytes) {
  for (uint32_t g = 0; g < CallGroups(); ++g) {
    const uint32_t* list = GroupCalls(g);
    if (!list) continue;
    for (uint32_t i = 0; i < list[0]; ++i) {
      auto* geoprim = At<Geoprim>(list[1 + i]);
      RenderMethod* method = geoprim->method.get();
      // A method linked from another object (the render-method module's)
      // serves every model that imports it: stripping its set-up would
      // leave every later call of it, in any model, drawing with the state
      // and constants of whichever call ran before.
      const auto* at = reinterpret_cast<const uint8_t*>(method);
      // Null data turns the range test off, so the calls of a model made by hand are all prepared.
      if (data && (at < data || at >= data + bytes)) continue;
      RenderMethod::StripRepeatedSetup(method, geoprim, i);
    }
  }
}

uint32_t* Model::GroupCalls(uint32_t group) const {
  uint32_t* p = calls.get();
  if (!p || group >= CallGroups()) return nullptr;
  // The word before the first group repeats its count and is skipped; each group then takes 1 +
  // count words. With words 2, 2, A, B, 1, C, group 1 starts at word 4.
  ++p;  // the first group's count
  for (uint32_t g = 0; g < group; ++g) p += 1 + p[0];
  return p;
}

void Model::Construct(Model* model, DynamicLoader* loader) {
  const uint8_t* data = nullptr;
  uint32_t bytes = 0;
  if (loader && loader->Object()) {
    const LoadedObject* o = loader->Object();
    const auto* at = reinterpret_cast<const uint8_t*>(model);
    for (uint32_t s = 0; s < o->sectionCount; ++s) {
      const LoadedObject::Section& sec = o->sections[s];
      // The end is exclusive, so once a section matches, the later end - at cannot wrap.
      if (sec.data && at >= sec.data && at < sec.data + sec.size) {
        data = sec.data;
        bytes = sec.size;
        break;
      }
    }
    if (!data) {
      Print(0, "VORN: model refused (it lies outside its object's data)\n");
      model->flags |= kRefused;
      return;
    }
  }
  if (data) {
    const auto at = reinterpret_cast<uintptr_t>(model), end = reinterpret_cast<uintptr_t>(data) + bytes;
    if (at % 4 != 0 || end - at < sizeof(Model)) {
      // Not even the record fits: nothing of it is touched.
      Print(0, "VORN: model refused (the record is outside the data)\n");
      return;
    }
    if (const char* why = Check(model, data, bytes)) {
      Print(0, "VORN: model refused (%s)\n", why);
      model->flags |= kRefused;
      return;
    }
  }
  model->flags &= ~kRefused;
  // Dated five frames back, so a new model does not look drawn in the current frame; the unsigned
  // word wraps when the counter is below 5.
  model->lastDrawn = GetFrameCounter() - 5;
  model->PrepareCalls(data, bytes);
}

// ---------------------------------------------------------------------------
// Drawing.

bool Model::Draw(const Matrix44& m) {
  // A model without calls returns here before its child lists, so its children are not drawn
  // either.
  if (!calls || IsRefused()) return false;
  lastDrawn = GetFrameCounter();
  ViewPort::PublishModelMatrix(m);
  ApplyPatches(patches.get());
  gDataFrame = currentFrame;
  const ModelGroup* g = groups.get();
  for (uint32_t group = 0; group < CallGroups(); ++group) {
    // With groupCount 0 there are no group records to read, and the single unnamed group is drawn
    // unconditionally.
    if (groupCount && !g[group].Visible()) continue;
    const uint32_t* list = GroupCalls(group);
    for (uint32_t i = 0; i < list[0]; ++i) RenderMethod::Run(At<Geoprim>(list[1 + i]));
  }
  // The model's own calls have to run first, because each child that draws replaces the published
  // matrix and gDataFrame with its own. A child's false result is ignored and its siblings still
  // draw.
  for (Model* c = children[0].get(); c; c = c->nextSibling.get()) c->Draw(m);
  for (Model* c = children[1].get(); c; c = c->nextSibling.get()) c->Draw(c->matrix);
  for (Model* c = children[2].get(); c; c = c->nextSibling.get()) {
    // Works on a copy, so every sibling starts from the parent's matrix again.
    Matrix44 product = m;
    product.MultiplyBy(c->matrix);
    c->Draw(product);
  }
  return true;
}

ModelGroup* Model::FindGroup(const char* name) {
  if (!name || !groupCount) return nullptr;
  const Ptr32<const char>* n = groupNames.get();
  for (uint32_t i = 0; i < groupCount; ++i) {
    if (std::strcmp(n[i].get(), name) == 0) return &groups.get()[i];
  }
  return nullptr;
}

void Model::ApplyPatches(const uint32_t* list) {
  if (!list) return;
  // Pair i takes words 1 + 2i and 2 + 2i, after the count: pair 1 is words 3 and 4.
  for (uint32_t i = 0; i < list[0]; ++i) *At<uint32_t>(list[1 + 2 * i]) = list[2 + 2 * i];
}

// ---------------------------------------------------------------------------
// Textures.

namespace {

// Words of a texture-table entry of n references.
uint32_t EntryWords(const uint32_t* entry) {
  const auto* bits = reinterpret_cast<const uint8_t*>(entry + 2 + entry[1]);
  // Name, count, references, then the bit array padded to whole words. Nine references need 4
  // bytes of bits, one word, so the entry is 2 + 9 + 1 = 12 words.
  return 2 + entry[1] + (BitArray::ByteSize(bits) + 3) / 4;
}

}  // namespace

TextureEntry Model::TextureTableEnd() const {
  const uint32_t* p = textureTable.get();
  for (uint32_t i = 0; p && i < textureCount; ++i) p += EntryWords(p);
  return TextureEntry{nullptr, 0, currentFrame * 48, nullptr, nullptr, p};
}

TextureEntry Model::MarkTextures(const char* name) const {
  uint32_t* p = textureTable.get();
  for (uint32_t i = 0; p && name && i < textureCount; ++i) {
    const char* entryName = At<const char>(p[0]);
    if (std::strcmp(entryName, name) == 0) {
      return TextureEntry{entryName, p[1], currentFrame * 48, reinterpret_cast<Ptr32<TAR>*>(p + 2),
                          reinterpret_cast<const uint8_t*>(p + 2 + p[1]), p};
    }
    p += EntryWords(p);
  }
  return TextureTableEnd();
}

// Entries are told apart by the TAR they designate (the end by its place).
bool Model::TextureIteratorNotEqual(const TextureEntry& a, const TextureEntry& b) {
  auto tar = [](const TextureEntry& e) -> uintptr_t {
    // An entry without references has no TAR to compare, so its place in the table stands in, as
    // it does for the end.
    if (!e.tars || e.count == 0) return reinterpret_cast<uintptr_t>(e.at);
    const uintptr_t t = e.tars[0].word();
    return BitArray::Test(e.bits, 0) ? t + e.frameOffset : t;
  };
  return tar(a) != tar(b);
}

void Model::ReplaceTexture(const char* name, const NuvelShape::Shape* shape) {
  const TextureEntry e = MarkTextures(name);
  if (!TextureIteratorNotEqual(e, TextureTableEnd())) return;
  for (uint32_t i = 0; i < e.count; ++i) {
    uint8_t* t = reinterpret_cast<uint8_t*>(e.tars[i].get());
    if (!t) continue;
    // Only the current frame's copy changes: in frame 2 it lies 96 bytes on. The other frames'
    // copies keep their shape.
    if (BitArray::Test(e.bits, i)) t += e.frameOffset;
    reinterpret_cast<TAR*>(t)->SetShape(shape);
  }
}

// ---------------------------------------------------------------------------
// Name lookups.

namespace {
bool HasPrefix(const char* name, const char* prefix, size_t n) { return std::strncmp(name, prefix, n) == 0; }
}  // namespace

ModelName* Model::FindFirstWithPrefix(const char* prefix) {
  const size_t n = std::strlen(prefix);
  ModelName* t = names.get();
  for (uint32_t i = 0; i < nameCount; ++i) {
    if (HasPrefix(t[i].name.get(), prefix, n)) return &t[i];
  }
  return NamesEnd();
}

ModelName* Model::FindEndOfPrefix(const char* prefix) {
  const size_t n = std::strlen(prefix);
  ModelName* t = names.get();
  // Searches backwards for the last match and returns the entry after it. As the table is sorted,
  // this and FindFirstWithPrefix bound a half-open range, empty when nothing matches because both
  // then return NamesEnd.
  for (uint32_t i = nameCount; i-- > 0;) {
    if (HasPrefix(t[i].name.get(), prefix, n)) return &t[i + 1];
  }
  return NamesEnd();
}

}  // namespace VORN

namespace Constructors {
void ModelConstructor(void* object, void* loader, const char*) {
  VORN::Model::Construct(static_cast<VORN::Model*>(object), static_cast<DynamicLoader*>(loader));
}
void ModelDestructor(void*) {}
}  // namespace Constructors
