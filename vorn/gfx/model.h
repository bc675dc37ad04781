// Loaded models: the "Model" objects of relocatable object files
// (docs/formats/vorn-model.md), drawn with a matrix, their textures replaced
// by name, their vertex data morphed and prelit, their named variables
// found by prefix.
//
// A model is a record of 32-bit words laid out by the exporter and relocated
// in place: a bounding box and sphere, groups of render-method calls
// (Geoprims of the methods the object names), three lists of child models,
// a texture name table, a name table sorted by name, the stream directory
// that describes its vertex data per data frame, morph data and patches. The
// loader constructs it ("Model" constructor): the record is checked against
// the object's data first, every count, offset and address, and a model
// that fails is refused with one message and draws nothing; then the calls
// are prepared (StripRepeatedSetup). The destructor does nothing.
//
// Drawing publishes the matrix (ViewPort::gpModelMatrix and the products),
// applies the patches, sets the library's data frame to the model's, runs
// the calls of the visible groups and draws the children. A draw allocates
// nothing.
#pragma once

#include <cstdint>

#include "platform/ptr32.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/rendermethod.h"

namespace NuvelShape {
struct Shape;
}
class DynamicLoader;

namespace VORN {

class TAR;

// A bit array: a 16-bit bit count, then the bits (bit i in byte i / 8 at
// position i mod 8).
struct BitArray {
  static bool Test(const uint8_t* array, uint32_t i);
  // (count + 7) / 8 + 2.
  static uint32_t ByteSize(const uint8_t* array);
};

// A group record: byte 2 is the visibility flag (1 shown).
struct ModelGroup {
  uint8_t flags[4];
  bool Visible() const { return flags[2] != 0; }
};

// An entry of the name table (16 bytes).
struct ModelName {
  Ptr32<const char> name;
  uint32_t elementSize;  // bytes of one item of the data
  uint32_t count;
  Ptr32<void> data;
};

// A stream record of the stream directory (16 bytes).
struct ModelStream {
  uint32_t id;
  uint16_t vertices;
  int16_t strideWord;  // >> 1 (arithmetic) gives the vertex stride
  uint32_t bytesPerFrame;
  uint32_t frames;     // address of the frame data, then a dirty word a frame
  uint32_t Stride() const { return static_cast<uint32_t>(strideWord >> 1); }
};

// MarkTextures' iterator over the texture name table.
struct TextureEntry {
  const char* name;
  uint32_t count;
  uint32_t frameOffset;  // the current data frame x 48
  Ptr32<TAR>* tars;
  const uint8_t* bits;
  const uint32_t* at;    // the entry's first word (the end: past the last)
};

class Model {
 public:
  static constexpr uint32_t kRefused = 1;  // flags: construction refused it

  // The record's words (docs/formats/vorn-model.md).
  Matrix44 matrix;                    // 0: its own, when drawn as a child
  float boxMin[3];                    // 16
  float boxMax[3];                    // 19
  float sphere[4];                    // 22: centre, radius
  uint32_t groupCount;                // 26: 0 = one unnamed group
  Ptr32<Ptr32<const char>> groupNames;  // 27
  Ptr32<ModelGroup> groups;           // 28
  Ptr32<uint32_t> calls;              // 29: first group's count, then per group count + Geoprim addresses
  Ptr32<Model> children[3];           // 30: parent's matrix, own matrix, parent x own
  Ptr32<Model> nextSibling;           // 33
  Ptr32<uint32_t> morphTable;         // 34
  Ptr32<uint32_t> textureTable;       // 35
  uint32_t textureCount;              // 36
  uint32_t dataFrames;                // 37
  uint32_t currentFrame;              // 38
  Ptr32<uint32_t> patches;            // 39: count, then {address, value} pairs
  uint32_t lastDrawn;                 // 40
  Ptr32<ModelName> names;             // 41
  uint32_t nameCount;                 // 42
  Ptr32<uint32_t> streams;            // 43: stream directory
  Ptr32<uint32_t> morphSet;           // 44
  uint32_t flags;                     // 45

  // The "Model" constructor: the check, last drawn = frame counter - 5, the
  // calls prepared. `data`/`bytes` bound the object's own data (null: the
  // loader's data section, or unchecked for a model made by hand).
  static void Construct(Model* model, DynamicLoader* loader);
  // The check alone: null when sound, else what is wrong.
  static const char* Check(const Model* model, const uint8_t* data, uint32_t bytes);
  // A morph set of another object (a morph target's) checked before it is
  // set as the model's `morphSet`: the set and what it names lie in that
  // object's `bytes` bytes at `data`, and each block it would add into one
  // of the model's streams stays inside that stream's frame. Null when
  // sound, else what is wrong. The model itself must have passed Check.
  static const char* CheckMorphSet(const Model* model, const uint32_t* set, const uint8_t* data, uint32_t bytes);
  // For each group, each call's method is told its index in the group
  // (StripRepeatedSetup). With `data`, only methods inside the model's own
  // data (its object's `bytes` bytes) are told: a method imported from
  // another object is shared by every model that names it.
  void PrepareCalls(const uint8_t* data = nullptr, uint32_t bytes = 0);

  // False when the model has no calls (or was refused).
  bool Draw(const Matrix44& m);
  // The group named so (exact compare), or null.
  ModelGroup* FindGroup(const char* name);
  // The texture-table entry named so, or the end of the table.
  TextureEntry MarkTextures(const char* name) const;
  TextureEntry TextureTableEnd() const;
  static bool TextureIteratorNotEqual(const TextureEntry& a, const TextureEntry& b);
  // Every TAR of the entry named so rebound to the shape (a TAR with its bit
  // set: the current data frame's copy). No entry: nothing happens.
  void ReplaceTexture(const char* name, const NuvelShape::Shape* shape);
  // {address, value} pairs stored; a null list does nothing.
  static void ApplyPatches(const uint32_t* list);
  // The unmorphed data copied back over every morph record's destination.
  void ClearMorph();

  // Every morph target added with the current weights into the current
  // frame's data of the named streams; the frames changed are marked dirty.
  void ApplyMorphs();
  // "Morph" and "ClearMorph": every visible group's geoprims upload their
  // changed frames; the number of groups, else 0.
  uint32_t Morph(const char* text);
  // Bakes the lighting record (28 floats: 3 directions by components, 3
  // colours, ambient) into the vertex colours of the visible groups'
  // streams. False at the first stream without normals or colours.
  bool Prelight(const float* lighting);

  // Name-table entries with a prefix: the first, and the one after the last
  // (the table's end when none).
  ModelName* FindFirstWithPrefix(const char* prefix);
  ModelName* FindEndOfPrefix(const char* prefix);
  ModelName* NamesEnd() { return names.get() + nameCount; }

  bool IsRefused() const { return (flags & kRefused) != 0; }
  // The groups' call counts and records (null outside).
  uint32_t CallGroups() const { return groupCount ? groupCount : 1; }
  uint32_t* GroupCalls(uint32_t group) const;
};
static_assert(sizeof(Model) == 46 * 4, "the model record is 46 words");

// Morph accumulation over h rows of w elements: destination[j] += weight x
// source[j], the row pointers advancing by their strides. 8- and 16-bit
// products are truncated toward zero and added with wrap-around.
void MorphAddBytes(uint8_t* base, const int8_t* source, uint32_t w, uint32_t h, uint32_t stride, float weight,
                   uint32_t offset, uint32_t sourceStride);
void MorphAddShorts(uint8_t* base, const int16_t* source, uint32_t w, uint32_t h, uint32_t stride, float weight,
                    uint32_t offset, uint32_t sourceStride);
void MorphAddFloats(uint8_t* base, const float* source, uint32_t w, uint32_t h, uint32_t stride, float weight,
                    uint32_t offset, uint32_t sourceStride);

// Lights `count` vertices of `format` (0x2 or 0x6 positions with normal and
// colour) from source into destination (which may be the source).
void PrelightVertices(const uint8_t* source, uint8_t* destination, uint32_t count, uint32_t stride,
                      uint32_t format, const float* lighting);
// One vertex: normal and colour read from the source, the colour written.
void PrelightVertex(const float* normal, const uint32_t* sourceColour, uint32_t* destinationColour,
                    const float* lighting);

}  // namespace VORN

namespace Constructors {
void ModelConstructor(void* object, void* loader, const char* symbol);
void ModelDestructor(void* object);
}  // namespace Constructors
