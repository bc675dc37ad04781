// Particle systems: a fixed pool of particles, each with a lifetime, expired
// on a timing wheel and drawn as camera-facing textured quads whose size and
// colour change with age. The match renderer's effects (smoke, sparks,
// confetti) own the systems, emit particles and move them.
//
// The wheel has 256 slots at 60 slots a second (one turn is 4.27 s). A
// particle's timeout node is filed at the head of the slot of its expiry
// time; an update walks only the slots that the clock passed since the last
// one (every slot once when the step is longer than a turn), so expiry costs
// what expires, not what lives. A node whose slot comes round before its
// expiry simply stays. When a particle expires the owner's expiry function
// may give it a new lifetime (renewed: its age starts again); otherwise it
// dies and the last particle of the array moves into its place, so the live
// particles stay packed from index 0 (the map from node to particle index
// follows the move; link mode also keeps a doubly linked live list in
// emission order, newest first).
//
// Drawing: each live particle's centre goes through the system's matrix and
// the begun view port's view matrix; its quad is made there, in view space,
// at the centre's depth, and drawn with identity model and view matrices and
// the view port's projection, so it always faces the camera. Quads are
// built into one vertex array made with the system and drawn 2730 at a time
// (10920 vertices, 16380 indices of a fixed list) through the built-in
// "Particle" render method on a dynamic model.
//
// The library draws no random numbers here: the owner chooses every
// particle's look. Memory comes from the library's hooks when the system and
// its pool are made; updating and drawing allocate nothing. Main thread only.
#pragma once

#include <cstdint>

#include "vorn/gfx/dynamicmodel.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/rendermethod.h"

namespace VORN {

class ParticleSystem;
class TAR;

// A word of a particle that the library never reads.
union ParticleWord {
  float f;
  uint32_t u;
  int32_t i;
};

// The owner's part of a particle: the run from the position to the end
// colour. The expiry function works on a copy of it.
struct ParticleOwnerData {
  float position[3];       // in the system's space
  ParticleWord owner[3];   // the owner's (a velocity, say)
  float rotation;          // in 1/256 turns: truncated, taken modulo 256
  ParticleWord owner2[2];  // the owner's
  ParticleWord cleared;    // the owner's; 0 at emission
  float u, v;              // texture origin
  float extent;            // texture extent, the same in u and v
  float startSize;         // half the quad's diagonal at birth
  float sizeChange;        // added to the size over the lifetime
  uint32_t startColour;    // ARGB at birth
  uint32_t endColour;      // ARGB at the end of the lifetime
};

struct Particle : ParticleOwnerData {
  float birth;            // the particle clock at emission or renewal
  float inverseLifetime;  // 1 / lifetime
  uint32_t node;          // its timeout node
  Particle* next;         // link mode: the next older live particle
  Particle* previous;     // link mode: the next newer one
};

// A timeout node: its expiry time (-1.0 while free) and the next node of
// its wheel slot or of the free list (-1: none).
struct ParticleTimeout {
  float expiry;
  int32_t next;
};

// A quad corner: position (view space), ARGB colour, texture coordinate.
struct ParticleVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(ParticleVertex) == 24);

// The 256 (sine, cosine) pairs of i x 1.40625 degrees, built by the first
// ParticlePool::Init.
const float (*ParticleSineTable())[2];

// The pool: particles, timeout nodes, the wheel and the particle clock.
class ParticlePool {
 public:
  static constexpr uint32_t kWheelSlots = 256;
  static constexpr float kSlotsPerSecond = 60.0f;
  // A step longer than this passes every slot (more than one turn).
  static constexpr float kWheelTurn = 4.266667f;
  // Particle indices are 16-bit in the map.
  static constexpr uint32_t kMaxCapacity = 65536;

  // The first call builds the sine table (once for all systems) and makes
  // the pool: "Particle Map", "Particle Timeouts" and "Particles", capacity
  // entries each, every node free (in order, expiry -1.0). A pool once made
  // stays: later calls do nothing and return true. False (and a message)
  // for a capacity of 0 or above kMaxCapacity, or without memory.
  bool Init(uint32_t capacity);
  // A new particle at index n = the live count (particles stay packed),
  // expiring at clock + lifetime: born now, links and the cleared word 0,
  // the rest of the owner's part as the index last held it (the owner fills
  // it in). In link mode it heads the live list. -1 when no node is free
  // (or the pool is not made).
  int32_t Emit(float lifetime);

  uint32_t LiveCount() const { return live_; }
  uint32_t Capacity() const { return capacity_; }
  float Clock() const { return clock_; }
  float LastStep() const { return lastStep_; }
  Particle* Particles() const { return particles_; }
  // Link mode: the newest live particle.
  Particle* LiveHead() const { return liveHead_; }
  // The slot the next update starts from, and how many the last one walked.
  uint32_t CurrentSlot() const { return currentSlot_; }
  uint32_t SlotsVisited() const { return slotsVisited_; }
  // Tests and tools: the nodes, the map, a slot's first node (-1: empty),
  // the free list's first node.
  const ParticleTimeout* Timeouts() const { return timeouts_; }
  const uint16_t* Map() const { return map_; }
  int32_t SlotHead(uint32_t slot) const { return wheel_[slot & (kWheelSlots - 1)]; }
  int32_t FreeHead() const { return freeHead_; }

 protected:
  explicit ParticlePool(ParticleSystem* system);
  ~ParticlePool();
  ParticlePool(const ParticlePool&) = delete;
  ParticlePool& operator=(const ParticlePool&) = delete;

  // Files the node at the head of its expiry's slot; returns the slot.
  uint32_t File(int32_t node);
  // The node's particle dies: the last particle moves into its place and
  // the node goes back to the free list.
  void Kill(int32_t node);
  // Unlinks the node from the slot's list; `previous` is the node before it
  // (-1: it was found at the head, where other nodes may have been filed
  // since).
  void Unlink(uint32_t slot, int32_t node, int32_t previous);

  friend class ParticleSystem;

  uint32_t live_ = 0;
  uint32_t capacity_ = 0;
  float clock_ = 0.0f;
  float lastStep_ = 0.0f;
  Particle* particles_ = nullptr;
  ParticleTimeout* timeouts_ = nullptr;
  int32_t freeHead_ = -1;
  int32_t wheel_[kWheelSlots];
  uint16_t* map_ = nullptr;
  Particle* liveHead_ = nullptr;
  uint32_t currentSlot_ = 0;
  uint32_t slotsVisited_ = 0;
  ParticleSystem* system_;
};

// The pool and what draws it.
class ParticleSystemExtension : public ParticlePool {
 public:
  static constexpr uint32_t kQuadsPerDraw = 2730;
  static constexpr uint32_t kVertexCapacity = 4 * kQuadsPerDraw;  // 10920
  static constexpr uint32_t kIndexCount = 6 * kQuadsPerDraw;      // 16380

  // The vertex memory (zeroed), the index list (quad q: 4q, 4q+1, 4q+2,
  // 4q+1, 4q+3, 4q+2) and the "Particle" call record on its dynamic model
  // (triangle list; "Parameters" and the index count "Indices" selected;
  // "State" the system's state: texture off, additive blending,
  // transparency by alpha, depth test always; "ModelMatrix" and
  // "ViewMatrix" the identity; "ProjectionMatrix" the published
  // projection). IsReady() tells whether all of it was made.
  explicit ParticleSystemExtension(ParticleSystem* system);
  // The index list, the vertex memory, the dynamic model and, when made,
  // the pool.
  ~ParticleSystemExtension();

  bool IsReady() const { return ready_; }

  // A copy of the state, bound as "State".
  void SetState(const GeoPrimState& state);
  // The texture to draw with, bound as "Texture"; texturing on.
  void SetTexture(TAR* tar);
  // Where the particles' coordinates lie in the world (identity at first).
  void SetMatrix(const Matrix44& m) { matrix_ = m; }
  const Matrix44& GetMatrix() const { return matrix_; }

  // Every live particle as a quad (link mode: along the live list, newest
  // first; else in array order), 2730 quads a draw. Only between
  // ViewPort::Begin and End of the current render target: without a begun
  // view port nothing is drawn and the first such call says so.
  void Draw();

  const GeoPrimState& State() const { return state_; }
  TAR* Texture() const { return texture_; }
  DynamicModel& Model() { return model_; }
  // Tests: the quads of the last draw, and how many draws the last Draw made.
  const ParticleVertex* Vertices() const { return vertices_; }
  const uint16_t* IndexList() const { return indices_; }
  uint32_t DrawsMade() const { return drawsMade_; }

 private:
  struct CallRecord {
    Geoprim head;
    RenderVariable variables[9];
  };
  // Binds the vertices and draws the first `quads` of them.
  void DrawQuads(uint32_t quads);

  CallRecord record_ = {};
  DynamicModel model_;
  TAR* texture_ = nullptr;
  GeoPrimState state_;
  Matrix44 matrix_;
  uint16_t* indices_ = nullptr;
  ParticleVertex* vertices_ = nullptr;
  uint32_t drawsMade_ = 0;
  bool ready_ = false;
  bool reported_ = false;
};

class ParticleSystem : public HookAllocated {
 public:
  // Called at the end of every Update: the owner moves its particles (the
  // particle array twice, the live count, the system).
  using UpdateFunction = void (*)(Particle* particles, Particle* same, uint32_t live, ParticleSystem* system);
  // Called for every particle that expires, with a copy of its owner's
  // part: a result above 0 is its new lifetime (the copy, changed or not,
  // is written back); otherwise it dies.
  using ExpiryFunction = float (*)(ParticleOwnerData* copy, ParticleSystem* system);

  // No functions; the extension made (Extension() is null without memory).
  // Link mode 1 keeps the live list.
  explicit ParticleSystem(uint32_t linkMode);
  ~ParticleSystem();
  ParticleSystem(const ParticleSystem&) = delete;
  ParticleSystem& operator=(const ParticleSystem&) = delete;

  // Advances the clock by dt seconds, expires what is due in the slots the
  // clock passed, then runs the update function.
  void Update(float dt);

  void SetUpdateFunction(UpdateFunction f) { update_ = f; }
  void SetExpiryFunction(ExpiryFunction f) { expiry_ = f; }
  ParticleSystemExtension* Extension() const { return extension_; }
  uint32_t LinkMode() const { return linkMode_; }

 private:
  UpdateFunction update_ = nullptr;
  ExpiryFunction expiry_ = nullptr;
  ParticleSystemExtension* extension_ = nullptr;
  uint32_t linkMode_;
};

}  // namespace VORN
