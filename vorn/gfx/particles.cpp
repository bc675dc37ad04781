/*
 * Keeps timed particles and draws them as quads that face the viewer. Live particles are packed at
 * the front of one array, while each also owns a node whose number stays fixed; map_ leads from
 * node to the particle's present index. Nodes wait in a wheel of slots chosen by expiry time, so
 * an update looks only at the slots the clock has passed. Init must succeed before Emit can hand
 * out particles. ParticleSystem::Update then advances the clock, renews or kills what has expired
 * and runs the owner's callback, and Draw turns the survivors into batches of vertices.
 */
#include "vorn/gfx/particles.h"

#include <cmath>
#include <cstring>
#include <new>

#include "vorn/gfx/context.h"
#include "vorn/gfx/tar.h"
#include "vorn/methods/builtin.h"

namespace VORN {

namespace {

// Sine and cosine pairs, all zero until the first ParticlePool::Init fills them.
float g_sine[ParticlePool::kWheelSlots][2];
bool g_sineBuilt = false;

void BuildSineTable() {
  if (g_sineBuilt) return;
  // 1.40625 degrees is 360 / 256, so an index is a 256th of a turn: entry 64 is a quarter turn,
  // with sine 1 and cosine 0.
  const double step = 1.40625 * 3.14159265358979323846 / 180.0;
  for (uint32_t i = 0; i < ParticlePool::kWheelSlots; ++i) {
    g_sine[i][0] = static_cast<float>(std::sin(i * step));
    g_sine[i][1] = static_cast<float>(std::cos(i * step));
  }
  g_sineBuilt = true;
}

// truncate(x) taken modulo 256. Values beyond the integers (a lifetime of
// 1e30, NaN) land in a slot rather than in undefined behaviour.
uint32_t SlotOf(float x) {
  if (!(x > -2147483648.0f && x < 2147483648.0f)) return 0;
  // The mask works because the slot count is a power of two, and it also wraps negatives: 300.7
  // gives 44 and -1 gives 255.
  return static_cast<uint32_t>(static_cast<int32_t>(x)) & (ParticlePool::kWheelSlots - 1);
}

// start + (end - start) x t for each of the four bytes, rounded to nearest
// and kept within the byte.
uint32_t BlendColour(uint32_t start, uint32_t end, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float a = static_cast<float>((start >> shift) & 0xFF);
    const float b = static_cast<float>((end >> shift) & 0xFF);
    float c = a + (b - a) * t + 0.5f;
    // A t outside 0 to 1 can overshoot, so both ends are clamped before the cast; NaN fails the
    // test and becomes 0. From 0 to 255 at t = 0.5 the result is 128.
    if (!(c > 0.0f)) c = 0.0f;
    if (c > 255.0f) c = 255.0f;
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

template <typename T>
T* AllocArray(uint32_t count, const char* tag) {
  return static_cast<T*>(Alloc(count * static_cast<uint32_t>(sizeof(T)), tag));
}

}  // namespace

const float (*ParticleSineTable())[2] { return g_sine; }

// ---- The pool ----

ParticlePool::ParticlePool(ParticleSystem* system) : system_(system) {
  for (int32_t& head : wheel_) head = -1;
}

ParticlePool::~ParticlePool() {
  // Free takes the byte count of the allocation, which is why capacity_ has to stay what Init
  // stored.
  if (particles_) Free(particles_, capacity_ * static_cast<uint32_t>(sizeof(Particle)));
  if (timeouts_) Free(timeouts_, capacity_ * static_cast<uint32_t>(sizeof(ParticleTimeout)));
  if (map_) Free(map_, capacity_ * static_cast<uint32_t>(sizeof(uint16_t)));
}

bool ParticlePool::Init(uint32_t capacity) {
  BuildSineTable();
  // A pool is sized once: a later call succeeds but ignores the new capacity.
  if (capacity_) return true;
  if (capacity == 0 || capacity > kMaxCapacity) {
    Print(1, "ParticlePool::Init - CAPACITY %u NOT IN 1..%u\n", capacity, kMaxCapacity);
    return false;
  }
  map_ = AllocArray<uint16_t>(capacity, "Particle Map");
  timeouts_ = AllocArray<ParticleTimeout>(capacity, "Particle Timeouts");
  particles_ = AllocArray<Particle>(capacity, "Particles");
  if (!map_ || !timeouts_ || !particles_) {
    if (map_) Free(map_, capacity * static_cast<uint32_t>(sizeof(uint16_t)));
    if (timeouts_) Free(timeouts_, capacity * static_cast<uint32_t>(sizeof(ParticleTimeout)));
    if (particles_) Free(particles_, capacity * static_cast<uint32_t>(sizeof(Particle)));
    // Cleared so that the destructor does not free these arrays a second time.
    map_ = nullptr;
    timeouts_ = nullptr;
    particles_ = nullptr;
    Print(1, "ParticlePool::Init - OUT OF MEMORY FOR %u PARTICLES\n", capacity);
    return false;
  }
  std::memset(map_, 0, capacity * sizeof(uint16_t));
  std::memset(static_cast<void*>(particles_), 0, capacity * sizeof(Particle));
  for (uint32_t i = 0; i < capacity; ++i) {
    timeouts_[i].expiry = -1.0f;
    // Chains all nodes into the free list: for a capacity of 3, 0 leads to 1, 1 to 2, and 2 to -1,
    // the end.
    timeouts_[i].next = i + 1 < capacity ? static_cast<int32_t>(i + 1) : -1;
  }
  freeHead_ = 0;
  capacity_ = capacity;
  return true;
}

// Pushes the node at the head of its slot. Slots repeat with each turn of the wheel, so a slot can
// hold nodes from different turns and expiry has to be compared as well.
uint32_t ParticlePool::File(int32_t node) {
  const uint32_t slot = SlotOf(timeouts_[node].expiry * kSlotsPerSecond);
  timeouts_[node].next = wheel_[slot];
  wheel_[slot] = node;
  return slot;
}

// Returns the particle's index, not its node, or -1 when no node is free. The index holds only
// until a Kill, which may move the particle. Position, sizes, colours and the like are not set
// here, so the caller fills them in.
int32_t ParticlePool::Emit(float lifetime) {
  const int32_t node = freeHead_;
  if (node < 0 || !timeouts_) return -1;
  freeHead_ = timeouts_[node].next;
  timeouts_[node].expiry = clock_ + lifetime;
  File(node);
  const uint32_t n = live_;
  map_[node] = static_cast<uint16_t>(n);
  Particle& p = particles_[n];
  p.node = static_cast<uint32_t>(node);
  p.birth = clock_;
  p.inverseLifetime = 1.0f / lifetime;
  p.cleared.u = 0;
  p.next = nullptr;
  p.previous = nullptr;
  if (system_->LinkMode() == 1) {
    // New particles go to the front, so the linked order runs from newest to oldest.
    p.next = liveHead_;
    if (liveHead_) liveHead_->previous = &p;
    liveHead_ = &p;
  }
  live_ = n + 1;
  return static_cast<int32_t>(n);
}

void ParticlePool::Unlink(uint32_t slot, int32_t node, int32_t previous) {
  const int32_t follower = timeouts_[node].next;
  if (previous >= 0) {
    timeouts_[previous].next = follower;
    return;
  }
  // previous = -1 does not prove that the node is the head: during Update, File may just have
  // pushed a renewed node in front of it. The slot is therefore searched.
  int32_t* link = &wheel_[slot];
  while (*link >= 0 && *link != node) link = &timeouts_[*link].next;
  if (*link == node) *link = follower;
}

// The node must already be out of the wheel, since its next link is reused for the free list. The
// last particle fills the gap: with 5 alive, killing index 1 moves index 4 there and points its
// node at 1.
void ParticlePool::Kill(int32_t node) {
  const uint32_t dead = map_[node];
  const uint32_t last = --live_;
  const bool linked = system_->LinkMode() == 1;
  Particle* d = &particles_[dead];
  // The dead particle leaves the list before the move below, so that the last particle's links,
  // which may name the dead one, are right when copied.
  if (linked) {
    if (d->previous) {
      d->previous->next = d->next;
    } else if (liveHead_ == d) {
      liveHead_ = d->next;
    }
    if (d->next) d->next->previous = d->previous;
  }
  if (dead != last) {
    *d = particles_[last];
    map_[d->node] = static_cast<uint16_t>(dead);
    // The moved particle has a new address, so its neighbours, or the list head when it has no
    // predecessor, must be pointed at it.
    if (linked) {
      if (d->previous) {
        d->previous->next = d;
      } else {
        liveHead_ = d;
      }
      if (d->next) d->next->previous = d;
    }
  }
  timeouts_[node].expiry = -1.0f;
  timeouts_[node].next = freeHead_;
  freeHead_ = node;
}

// ---- Drawing ----

ParticleSystemExtension::ParticleSystemExtension(ParticleSystem* system) : ParticlePool(system) {
  matrix_.SetIdentity();
  indices_ = AllocArray<uint16_t>(kIndexCount, "ParticleSystemExtension::mIndexList");
  vertices_ = AllocArray<ParticleVertex>(kVertexCapacity, "ParticleSystemExtension vertices");
  if (!indices_ || !vertices_) return;
  std::memset(static_cast<void*>(vertices_), 0, kVertexCapacity * sizeof(ParticleVertex));
  // Each quad is two triangles sharing an edge: quad 1 uses 4, 5, 6 and 5, 7, 6. The order never
  // changes, so it is built once.
  for (uint32_t q = 0; q < kQuadsPerDraw; ++q) {
    const auto b = static_cast<uint16_t>(4 * q);
    uint16_t* i = &indices_[6 * q];
    i[0] = b;
    i[1] = static_cast<uint16_t>(b + 1);
    i[2] = static_cast<uint16_t>(b + 2);
    i[3] = static_cast<uint16_t>(b + 1);
    i[4] = static_cast<uint16_t>(b + 3);
    i[5] = static_cast<uint16_t>(b + 2);
  }
  state_.SetPrimitiveType(4);
  state_.SetTextureEnable(false);
  state_.SetAlphaBlendMode(ABM_ADD);
  state_.SetTransparencyMethod(1);
  state_.SetDepthTestMethod(8);
  RenderMethod* method = BuiltinMethod("Particle");
  if (!method) return;
  record_.head.method = method;
  if (!model_.SetRenderMethod(&record_.head)) return;
  // Draw puts the vertices through the model and view matrices itself, so the method gets identity
  // for both and applies only the projection.
  auto* identity = const_cast<Matrix44*>(&GetIdentityMatrix());
  model_.BeginUpdate();
  // A single failed binding leaves ready_ false, and Draw then produces nothing.
  ready_ = model_.SetParametersVariable("Parameters") && model_.SetCountVariable("Indices") &&
           model_.SetVariable("State", &state_, 0) && model_.SetVariable("ModelMatrix", identity, 0) &&
           model_.SetVariable("ViewMatrix", identity, 0) &&
           model_.SetVariable("ProjectionMatrix", &ViewPort::gpProjectionMatrix, 0) &&
           model_.SetVariable("Indices", indices_, sizeof(uint16_t));
  model_.EndUpdate();
  model_.SetPrimitiveType(4);
}

ParticleSystemExtension::~ParticleSystemExtension() {
  if (indices_) Free(indices_, kIndexCount * static_cast<uint32_t>(sizeof(uint16_t)));
  if (vertices_) Free(vertices_, kVertexCapacity * static_cast<uint32_t>(sizeof(ParticleVertex)));
  model_.Release();
}

void ParticleSystemExtension::SetState(const GeoPrimState& state) {
  state_.CopyFrom(state);
  // The model is given the member state_, not the caller's object.
  model_.SetVariable("State", &state_, 0);
}

void ParticleSystemExtension::SetTexture(TAR* tar) {
  texture_ = tar;
  state_.SetTextureEnable(true);
  model_.SetVariable("Texture", tar, 0);
}

void ParticleSystemExtension::DrawQuads(uint32_t quads) {
  // The quads are new at every draw: the vertices are bound inside an
  // update, so the method uploads them again.
  model_.BeginUpdate();
  model_.SetVariable("InterleavedVertices", vertices_, sizeof(ParticleVertex));
  model_.EndUpdate();
  model_.Draw(4 * quads, 6 * quads);
  ++drawsMade_;
}

void ParticleSystemExtension::Draw() {
  drawsMade_ = 0;
  RenderTarget* target = GetCurrentRenderTarget();
  ViewPort* port = target ? target->GetCurrentViewPort() : nullptr;
  if (!port || !port->IsBegun()) {
    // Reported once per system, not at each frame.
    if (!reported_) Print(1, "ParticleSystemExtension::Draw - NO VIEW PORT BEGUN (pViewPort); NOTHING DRAWN\n");
    reported_ = true;
    return;
  }
  if (!ready_ || live_ == 0) return;
  // Vectors are rows here, so the particle matrix comes first and the view matrix second.
  Matrix44 m = matrix_;
  m.MultiplyBy(*port->GetViewMatrix());
  const float (*table)[2] = g_sine;
  const bool linked = system_->LinkMode() == 1;
  const Particle* p = linked ? liveHead_ : particles_;
  uint32_t quads = 0;
  // The array walk ends at live_, while the linked walk also ends at a null next.
  for (uint32_t k = 0; k < live_ && p; ++k) {
    const float t = (clock_ - p->birth) * p->inverseLifetime;
    const float s = p->startSize + p->sizeChange * t;
    const uint32_t colour = BlendColour(p->startColour, p->endColour, t);
    const uint32_t r = SlotOf(p->rotation);
    // Each corner lies s from the centre, so s is half the diagonal. Rotation 0 stands the quad on
    // a corner; rotation 32, an eighth of a turn, makes it upright, and s = 10 then puts the
    // corners about 7.07 out on each axis. All four share cz.
    const float a = s * table[r][0], b = s * table[r][1];
    const float* q = p->position;
    const float cx = q[0] * m.m[0][0] + q[1] * m.m[1][0] + q[2] * m.m[2][0] + m.m[3][0];
    const float cy = q[0] * m.m[0][1] + q[1] * m.m[1][1] + q[2] * m.m[2][1] + m.m[3][1];
    const float cz = q[0] * m.m[0][2] + q[1] * m.m[1][2] + q[2] * m.m[2][2] + m.m[3][2];
    const float us = p->u, vs = p->v, e = p->extent;
    ParticleVertex* v = &vertices_[4 * quads];
    v[0] = {cx - a, cy + b, cz, colour, us, vs};
    v[1] = {cx - b, cy - a, cz, colour, us, vs + e};
    v[2] = {cx + b, cy + a, cz, colour, us + e, vs};
    v[3] = {cx + a, cy - b, cz, colour, us + e, vs + e};
    // A full batch is drawn at once, because the next quad starts again at the front of vertices_.
    if (++quads == kQuadsPerDraw) {
      DrawQuads(quads);
      quads = 0;
    }
    p = linked ? p->next : p + 1;
  }
  if (quads) DrawQuads(quads);
}

// ---- The system ----

ParticleSystem::ParticleSystem(uint32_t linkMode) : linkMode_(linkMode) {
  void* block = Alloc(sizeof(ParticleSystemExtension), "ParticleSystemExtension");
  // Built in place in memory from Alloc, so the destructor has to be called by hand before Free.
  // If the allocation fails, extension_ is not set here.
  if (block) extension_ = new (block) ParticleSystemExtension(this);
}

ParticleSystem::~ParticleSystem() {
  if (!extension_) return;
  extension_->~ParticleSystemExtension();
  Free(extension_, sizeof(ParticleSystemExtension));
  extension_ = nullptr;
}

void ParticleSystem::Update(float dt) {
  ParticleSystemExtension* x = extension_;
  if (!x) return;
  x->clock_ += dt;
  x->lastStep_ = dt;
  const float clock = x->clock_;
  constexpr uint32_t kMask = ParticlePool::kWheelSlots - 1;
  // Counts from currentSlot_ through the clock's slot, both included: from 250 to 3 is (3 - 250) &
  // 255 = 9, plus 1, so 10 slots. A step longer than kWheelTurn visits each slot once.
  const uint32_t slots = dt > ParticlePool::kWheelTurn
                             ? ParticlePool::kWheelSlots
                             : ((SlotOf(clock * ParticlePool::kSlotsPerSecond) - x->currentSlot_) & kMask) + 1;
  ParticleTimeout* nodes = x->timeouts_;
  uint32_t slot = x->currentSlot_;
  for (uint32_t k = 0; nodes && k < slots; ++k, slot = (slot + 1) & kMask) {
    int32_t previous = -1;
    int32_t n = x->wheel_[slot];
    while (n >= 0) {
      // Read first, because File and Kill both overwrite the node's next link.
      const int32_t follower = nodes[n].next;
      if (nodes[n].expiry > clock) {
        previous = n;
        n = follower;
        continue;
      }
      x->Unlink(slot, n, previous);
      float life = 0.0f;
      if (expiry_) {
        // The callback edits a copy, which is written back only if it returns a positive life;
        // otherwise the edits are dropped and the particle dies.
        ParticleOwnerData copy = x->particles_[x->map_[n]];
        life = expiry_(&copy, this);
        if (life > 0.0f) {
          Particle& p = x->particles_[x->map_[n]];
          static_cast<ParticleOwnerData&>(p) = copy;
          p.birth = clock;
          p.inverseLifetime = 1.0f / life;
          nodes[n].expiry = clock + life;
          // Filed at a slot's head: when that is this slot, the walk goes
          // on with the follower and does not meet the node again.
          x->File(n);
        }
      }
      // Without a callback life stays 0, so the particle is killed; a NaN from the callback ends
      // the same way.
      if (!(life > 0.0f)) x->Kill(n);
      n = follower;
    }
  }
  x->slotsVisited_ = nodes ? slots : 0;
  // Starts the next walk one slot behind the clock, since the current slot may still hold nodes
  // that expire later within it. At 20.5 slots this stores 19.
  x->currentSlot_ = SlotOf(clock * ParticlePool::kSlotsPerSecond - 1.0f);
  // Runs after the expired particles are gone, so the callback sees a packed array of live ones;
  // input and output are the same array.
  if (update_) update_(x->particles_, x->particles_, x->live_, this);
}

}  // namespace VORN
