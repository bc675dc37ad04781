// The transition viewer's file (".tvb"): a relocatable tree
// (platform/relocnode.h, docs/formats/tvb.md) holding a camera, a frame
// count and objects made of triangle meshes, each mesh with its vertex
// positions, texture coordinates, colours and an optional alpha per frame.
//
// TvbFile::Open walks a fixed-up tree once and checks everything a frame
// will read: the GLOB and CAMR records' sizes, each mesh's USER header of
// five words, its corner index arrays (VTFA, UVFA, CO: triangle count x 3
// each) with every index inside the array it indexes, its vertex arrays
// for every frame drawn, its ALPH item (a value per frame) and the embedded
// image of its TX texture (a shape inside its item). A mesh or an object
// that fails is left out, with one message each on the graphics channel;
// a file without GLOB or CAMR is refused. Drawing then reads only what the
// open kept: no lookups, no allocation.
//
// Ids of two letters and a number hold the letters in the high half and
// the number in the low half; the letters followed by two blanks stand for
// -1 (TvbId).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/shape.h"

struct RelocNode;

constexpr uint32_t TVB_GLOB = 0x474C4F42;  // "GLOB"
constexpr uint32_t TVB_CAMR = 0x43414D52;  // "CAMR"
constexpr uint32_t TVB_USER = 0x55534552;  // "USER"
constexpr uint32_t TVB_VTFA = 0x56544641;  // "VTFA"
constexpr uint32_t TVB_UVUV = 0x55565556;  // "UVUV"
constexpr uint32_t TVB_UVFA = 0x55564641;  // "UVFA"
constexpr uint32_t TVB_COLR = 0x434F4C52;  // "COLR"
constexpr uint32_t TVB_ALPH = 0x414C5048;  // "ALPH"

// "MO" + 3 is 0x4D4F0003; "TX" + -1 is "TX  ".
constexpr uint32_t TvbId(char a, char b, int number) {
  const uint32_t letters = static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24 |
                           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16;
  return letters | (number == -1 ? 0x2020u : static_cast<uint32_t>(number) & 0xFFFFu);
}

// Frames, objects and meshes a file may hold: far beyond any transition,
// low enough that the open's tables stay small.
constexpr int TVB_MAXFRAMES = 4096;
constexpr int TVB_MAXOBJECTS = 256;
constexpr int TVB_MAXMESHES = 1024;
constexpr int TVB_MAXTRIANGLES = 65536;  // per mesh

struct TvbCamera {
  float view[16];  // row-major, row vectors
  float nearZ, farZ, fov;
};

struct TvbMesh {
  int32_t hasUV, textureIndex, hasColour, grab, triangles;
  const int32_t* vertexIndex;   // VTFA: 3 per triangle
  const float* uv;              // UVUV pairs, or null
  const int32_t* uvIndex;       // UVFA, or null
  const uint32_t* colours;      // COLR (ARGB), or null
  const int32_t* colourIndex;   // CO + 0, or null
  const float* alpha;           // ALPH: one per frame, or null
  int32_t firstVertexArray;     // into TvbFile::vertexArrays: one array, or one per frame
  const NuvelShape::Shape* embedded;  // the TX image of its texture index, or null
  const char* textureName;            // the TN name of its texture index, or null
};

struct TvbObject {
  int32_t firstMatrix;  // into TvbFile::matrices, one per frame (none with vertex animation)
  int32_t firstMesh, meshCount;
};

class TvbFile {
 public:
  // Reads the fixed-up tree whose data ends at `end`. False (with a
  // message naming `name`) when the tree has no usable GLOB or CAMR;
  // then nothing is kept.
  bool Open(RelocNode* root, const uint8_t* end, const char* name);
  void Clear();

  int32_t frameCount = 0;
  int32_t objectCount = 0;    // as GLOB gives it
  int32_t vertexAnimated = 0;
  TvbCamera camera{};
  // Objects in index order up to the first missing MO node; an object that
  // failed its check keeps its place with no meshes and no matrices.
  std::vector<TvbObject> objects;
  std::vector<uint8_t> objectUsable;
  std::vector<TvbMesh> meshes;
  std::vector<const float*> matrices;      // 16 floats each
  std::vector<const float*> vertexArrays;  // 3 floats a vertex
  int32_t skippedMeshes = 0, skippedObjects = 0;

  // The vertex array mesh m draws at `frame` (frame inside the count).
  const float* Vertices(const TvbMesh& m, int frame) const {
    return vertexArrays[static_cast<size_t>(m.firstVertexArray + (vertexAnimated ? frame : 0))];
  }
};
