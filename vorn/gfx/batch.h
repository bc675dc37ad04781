// Immediate batches: vertices added one at a time, drawn from memory in
// draws of up to 16384 vertices (lines, debug shapes, 2-D overlays, the
// front end's quads).
//
// An untextured batch holds 16-byte vertices {x, y, z, ARGB} (vertex format
// 0x42, 0x40000 bytes of memory); a textured one 24-byte vertices {x, y, z,
// ARGB, u, v} (0x142, 0x60000 bytes). Points arrive homogeneous and are
// stored divided by w (texture coordinates by q). When the memory fills, the
// batch draws what it holds and, for strips and fans, starts the next draw
// with the vertices the primitive shares with what came before, so a long
// strip or fan is drawn whole across draws (the overflow rule, AddVertex).
//
// A flush draws with the batch's world matrix (identity until its user writes
// another) and the begun view port's view and projection
// (ViewPort::gpViewMatrix, gpProjectionMatrix).
// Batches are made once, initialised once and live until shutdown; their
// memory comes from the library's hooks and nothing is allocated per frame.
#pragma once

#include <cstdint>

#include "vorn/gfx/dynamicmodel.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/stageblock.h"

namespace VORN {

class TAR;

class ImmediateBatch {
 public:
  static constexpr uint32_t kCapacity = 0x4000;
  static constexpr uint32_t kStride = 16;
  static constexpr uint32_t kTexturedStride = 24;
  static constexpr uint32_t kFormat = 0x42;
  static constexpr uint32_t kTexturedFormat = 0x142;

  // Type 1 (points), the default state, no memory.
  ImmediateBatch();
  ImmediateBatch(const ImmediateBatch&) = delete;
  ImmediateBatch& operator=(const ImmediateBatch&) = delete;

  // Once: 0x60000 bytes of vertex memory, identity world matrix; state
  // texture on, Gouraud, no blending, no culling; stage 0 takes texture x
  // diffuse for colour and alpha. False without memory.
  bool InitTextured();

  // Store the vertex (x/w, y/w, z/w, colour; u/q, v/q), then the overflow
  // rule. Nothing happens before the batch is initialised.
  void AddVertex(float x, float y, float z, float w, uint32_t colour);
  void AddTexturedVertex(float x, float y, float z, float w, uint32_t colour, float u, float v, float q);

  // A change of type draws what the batch holds first; the type goes into
  // the batch and its state. Types as the device's (1 points .. 6 fan).
  void SetPrimitiveType(uint32_t type);
  void SetPrimitiveTypeTextured(uint32_t type);
  // The end of a primitive: draws when fewer than 3 vertices are free, or,
  // for types that cannot continue in one draw (line list, line strip,
  // triangle strip and fan; the textured form: strips and fans), always.
  void FlushIfFull();
  void FlushIfFullTextured();

  // The state, keeping the batch's primitive type.
  void SetGeoPrimState(const GeoPrimState& state);
  // Draws the textured batch, then takes the TAR for what follows.
  void SetTexture(TAR* tar);
  // The world matrix of the next draw (the renderer writes it at begin).
  void SetWorldMatrix(const Matrix44& world) { world_ = world; }
  const Matrix44& WorldMatrix() const { return world_; }
  TAR* Texture() const { return tar_; }

  // Draws what the batch holds (nothing when empty), then empties it.
  void Flush();
  void FlushTextured();

  // Frees the vertex memory.
  void Release();

  uint32_t PrimitiveType() const { return type_; }
  uint32_t VertexCount() const { return count_; }
  const GeoPrimState& State() const { return state_; }
  // Vertex i's stored words (tests and tools).
  const float* Vertex(uint32_t i) const;
  bool IsInitialised() const { return initialised_ != 0; }

 protected:
  bool InitMemory(uint32_t stride, uint32_t format);
  void Overflow(bool textured);
  void Draw(bool textured);

  uint32_t type_ = 1;
  GeoPrimState state_;
  uint8_t* memory_ = nullptr;
  uint32_t count_ = 0;
  Matrix44 world_;
  TAR* tar_ = nullptr;
  uint8_t initialised_ = 0;
  // Ours: the stride and memory size the batch was initialised with, and
  // its texture-stage block.
  uint32_t stride_ = kStride;
  uint32_t format_ = kFormat;
  uint32_t bytes_ = 0;
  TextureStageBlock stages_;
};

// The untextured batch the renderer draws lines and flat shapes with, with
// the dynamic model that goes with it.
class ColourBatch : public ImmediateBatch {
 public:
  ColourBatch() = default;

  // Once: 0x40000 bytes of vertex memory, identity world matrix; state
  // texture off, Gouraud, VORN::ABM_BLEND, no culling; stage 0 selects the
  // diffuse colour for colour and alpha. False without memory.
  bool Init();
  // The vertex memory and the dynamic model.
  void Release();

  DynamicModel& Model() { return model_; }

 private:
  DynamicModel model_;
  uint8_t colourInitialised_ = 0;
};

}  // namespace VORN
