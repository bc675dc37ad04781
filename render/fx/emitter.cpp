/*
 * Spawns particles from a layer description into a particle system and moves them from that
 * system's callbacks. RMParticleEmitter::Create copies and prescales the layer, builds the
 * placement and takes a registry slot; Update then calls ZILM_spawn as long as the life counter is
 * not negative. A particle carries its own velocity, spin and owner word, and ZILM_updateParticles
 * follows that word back to the emitter for acceleration and wind. ZILM_expireParticle lowers the
 * living count that ZILM_spawn raised, which is what Finished reads. The registry, its search hint
 * and the fades are globals shared between emitters.
 */
#include "render/fx/emitter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/print.h"
#include "render/rmrand.h"
#include "vorn/gfx/particles.h"

namespace {

// Seconds per frame, not frames per second: it turns a spawn rate per second into candidates per
// frame.
constexpr float kFrameRate = 1.0f / 60.0f;
// The wind-down: an emitter that stops spawning waits this long before the
// pool may drop it.
constexpr int32_t kWindDown = -200;

RMParticleEmitter* g_registry[kZilmRegistrySlots];
// Where the next slot search starts, one past the last slot taken, so a slot just given back is
// not the first to be reused.
int g_registryHint = 0;

// Particle words the emitters use beyond the library's named ones.
float& Spin(VORN::ParticleOwnerData& p) { return p.owner2[0].f; }
uint32_t& Owner(VORN::ParticleOwnerData& p) { return p.owner2[1].u; }

// Row-vector 4 x 4 helpers: m[4 * row + column], translation in row 3.
void Identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// The product is built in a local array, so out may be a or b; Rotate and ZILM_spawn both multiply
// in place.
void Multiply(const float* a, const float* b, float* out) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
      r[4 * i + j] = sum;
    }
  std::memcpy(out, r, sizeof r);
}

// m = m x (rotation about axis 0 x, 1 y, 2 z by `radians`).
void Rotate(float* m, int axis, float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  float r[16];
  Identity(r);
  // The two axes that turn, in cyclic order. Axis 2 gives a = 0 and b = 1, so a positive quarter
  // turn takes x to y and y to -x.
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  r[4 * a + a] = c;
  r[4 * a + b] = s;
  r[4 * b + a] = -s;
  r[4 * b + b] = c;
  Multiply(m, r, m);
}

// Pass translate = false for directions such as velocities. out must not overlap p, which is still
// being read while out is written.
void Transform(const float* m, const float* p, float* out, bool translate) {
  for (int j = 0; j < 3; ++j)
    out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + (translate ? m[12 + j] : 0.0f);
}

// Truncation toward zero that stays defined for what a malformed effect
// file can hold: NaN gives 0, values past the int32 range its ends.
int32_t Trunc(float v) {
  if (!(v == v)) return 0;
  // 2147483520 is the largest float below 2^31. The int32 maximum itself would round up to 2^31 as
  // a float, and casting that is undefined.
  if (v >= 2147483520.0f) return 2147483520;
  if (v <= -2147483520.0f) return -2147483520;
  return static_cast<int32_t>(v);
}

uint8_t ByteStore(float value) {
  // The byte keeps the low eight bits of the integer, as a byte store does.
  return static_cast<uint8_t>(Trunc(value));
}

// Live particles a particle's life may reach: a pool never holds a
// particle longer than this (11 days), so its expiry stays a number.
constexpr float kLongestLife = 1.0e6f;

// 0 before near, rising to 1 at far; 1 when the fade does not apply.
float Fade(bool on, float nearDistance, float farDistance, float range, float d) {
  // The far test also guards the division below: a fade that was never set has range 0. With near
  // 50 and far 150, a distance of 100 gives 0.5.
  if (!on || !(farDistance > 0.0f)) return 1.0f;
  if (d < nearDistance) return 0.0f;
  if (d - nearDistance < range) return (d - nearDistance) / range;
  return 1.0f;
}

// m is a brightness from 0 to 255 applied to alpha as well as colour. The shift divides by 256,
// not 255, so full brightness still loses a little: 255 becomes 254 and 200 becomes 199.
uint32_t Argb(const ZilmColourKey& key, int32_t m) {
  const uint32_t r = (key.r * static_cast<uint32_t>(m)) >> 8, g = (key.g * static_cast<uint32_t>(m)) >> 8,
                 b = (key.b * static_cast<uint32_t>(m)) >> 8, a = (key.a * static_cast<uint32_t>(m)) >> 8;
  return a << 24 | r << 16 | g << 8 | b;
}

uint32_t ScaleAlpha(uint32_t argb, float k) {
  if (k == 1.0f) return argb;
  const auto a = static_cast<uint32_t>(Trunc(static_cast<float>(argb >> 24) * k)) & 0xFF;
  return a << 24 | (argb & 0xFFFFFF);
}

}  // namespace

// ---- fades and the pool's system ---------------------------------------------

void ZilmFades::SetFadeA(float n, float f) {
  // Written as a negated comparison so that a NaN bound is refused too, leaving the earlier fade
  // in place.
  if (!(f > n)) return;
  aNear = n, aFar = f, aRange = f - n;
}

void ZilmFades::SetFadeB(float n, float f) {
  if (!(f > n)) return;
  bNear = n, bFar = f, bRange = f - n;
}

ZilmFades& ZILM_fades() {
  static ZilmFades fades;
  return fades;
}

bool ZILMParticle::Create(uint32_t capacity, uint32_t linkMode) {
  // The old system goes first, so a failed Create leaves system null, which ZILM_spawn accepts by
  // spawning nothing.
  Destroy();
  auto* made = new VORN::ParticleSystem(linkMode);
  VORN::ParticleSystemExtension* x = made->Extension();
  if (!x || !x->IsReady() || !x->Init(capacity)) {
    delete made;
    return false;
  }
  made->SetUpdateFunction(ZILM_updateParticles);
  made->SetExpiryFunction(ZILM_expireParticle);
  system = made;
  return true;
}

void ZILMParticle::Destroy() {
  delete system;
  system = nullptr;
}

// ---- random draws ------------------------------------------------------------------

float ZILM_unit() { return static_cast<float>(RMRAND_next()) / 32768.0f; }

float ZILM_signed() {
  const float u = ZILM_unit();
  return u < 0.5f ? -u : u;
}

// With v at 0 no random number is drawn, so a layer without variation leaves the generator's
// sequence alone. For x = 10, v = 0.5 and a signed draw of -0.4 the result is 8.
float ZILM_vary(float x, float v) { return v > 0.0f ? x + ZILM_signed() * x * v : x; }

// ---- emitters ----------------------------------------------------------------------

int ZilmEmitter::PointCount() const { return points ? static_cast<int>(points[0]) : 0; }

RMParticleEmitter* ZILM_ownerOf(uint32_t ownerWord) {
  // A word outside 1 to kZilmRegistrySlots yields null, as does a slot that has been given back,
  // so callers must test the result.
  if (ownerWord == 0 || ownerWord > static_cast<uint32_t>(kZilmRegistrySlots)) return nullptr;
  return g_registry[ownerWord - 1];
}

bool RMParticleEmitter::Create(const char* effectName, ZILMParticle* particles, const ZilmEmitterSetup& setup) {
  if (!setup.layer || !setup.layer->CountsInRange()) return false;
  // Runs after the layer check, so a refused layer leaves the emitter as it was, and before the
  // search, so an emitter set up again can reuse its own slot.
  Destroy();
  int found = -1;
  for (int i = 0; i < kZilmRegistrySlots; ++i) {
    const int at = (g_registryHint + i) % kZilmRegistrySlots;
    if (!g_registry[at]) {
      found = at;
      break;
    }
  }
  if (found < 0) return false;
  *this = RMParticleEmitter{};
  // From here the emitter must stay at this address until Destroy: the registry holds its pointer,
  // and core.matrix below points into the same object.
  g_registry[found] = this;
  g_registryHint = (found + 1) % kZilmRegistrySlots;
  slot = found;
  std::snprintf(name, sizeof name, "%s", effectName ? effectName : "");
  pool = particles;
  eventCreated = setup.eventCreated;

  // 1. The layer, with the pool's colour and alpha scales.
  ZilmLayerDef& l = core.layer;
  l = *setup.layer;
  for (ZilmColourKey& key : l.keys) {
    // Scaled channels wrap instead of clamping: 200 x 2 = 400 is stored as 144.
    key.r = ByteStore(key.r * setup.colourScale);
    key.g = ByteStore(key.g * setup.colourScale);
    key.b = ByteStore(key.b * setup.colourScale);
    key.a = ByteStore(key.a * setup.alphaScale);
  }
  for (ZilmFrame& f : l.frames) {
    f.u += 1.0f / 256.0f;
    f.v += 1.0f / 256.0f;
    f.extent -= 1.0f / 64.0f;
  }
  // endSize changes meaning here, from a final size to the change from startSize. This must come
  // before sizeScale: sizes 2 and 5 with scale 3 become 6 and 9.
  l.endSize -= l.startSize;
  if (l.frameCount <= 1) l.flags &= ~ZilmLayerDef::kRandomFrame;

  // 2. Placement.
  if (!setup.placement || setup.eventCreated) {
    // The rotations apply in the order x, y, z, and the position is written last so that they do
    // not turn it.
    Identity(matrix);
    for (int axis = 0; axis < 3; ++axis) Rotate(matrix, axis, setup.rotation[axis]);
    for (int k = 0; k < 3; ++k) matrix[12 + k] = setup.position[k];
  } else {
    // Floats 6 to 21 of the record are the matrix. Its translation row is then replaced by floats
    // 0 to 2 times 100.
    std::memcpy(matrix, setup.placement + 6, sizeof matrix);
    for (int k = 0; k < 3; ++k) matrix[12 + k] = setup.placement[k] * 100.0f;
  }

  // 3, 4.
  core.points = setup.points;
  // A list of one point or none is not used for positions; the emitter then spawns at its
  // placement. The list is not copied, so it must outlive the emitter.
  core.transformPoints = setup.transformPoints && core.PointCount() > 1;
  core.matrix = matrix;
  core.pool = particles;
  core.fadeA = setup.fadeA;
  core.fadeB = setup.fadeB;
  // Counted in Update calls. 0 means endless, because Update spawns at 0 but only counts down from
  // above it; a fraction below 1 truncates to endless too.
  life = Trunc(l.emitterLife);
  core.active = true;
  core.distanceEffects = true;

  // 5.
  if (setup.sizeScale != 1.0f) {
    l.startSize *= setup.sizeScale;
    l.endSize *= setup.sizeScale;
  }
  if (setup.lifeAdd != 0.0f) l.particleLife += setup.lifeAdd;
  return true;
}

void RMParticleEmitter::Destroy() {
  // The identity test keeps a copied emitter from clearing a slot that belongs to another. Once
  // freed, the slot can be taken again, and any particle still carrying its word would then follow
  // the new owner.
  if (slot >= 0 && slot < kZilmRegistrySlots && g_registry[slot] == this) g_registry[slot] = nullptr;
  slot = -1;
  core.active = false;
}

void RMParticleEmitter::Update(const float cameraPosition[3], const float cameraDirection[3]) {
  if (life >= 0) {
    for (int k = 0; k < 3; ++k) {
      core.cameraPosition[k] = cameraPosition[k];
      core.cameraDirection[k] = cameraDirection[k];
    }
    ZILM_spawn(this);
  }
  if (life > 0) {
    // A life of 3 spawns on three calls and reads 2, 1, -200 after them. It then climbs to -1 in
    // 199 more calls and stays there.
    if (--life == 0) life = kWindDown;
  } else if (life < -1) {
    ++life;
  }
}

// Living particles feel the new acceleration and wind at their next update, since those are read
// from the layer. A velocity already cached keeps the old speed until ClearCaches.
void RMParticleEmitter::ScaleLayer(float factor) {
  ZilmLayerDef& l = core.layer;
  for (float& a : l.accel) a *= factor;
  l.endSize *= factor;
  l.sizeBoost *= factor;
  l.startSize *= factor;
  l.speed *= factor;
  for (float& w : l.wind) w *= factor;
}

// ---- spawning ----------------------------------------------------------------------

namespace {

// The angular factor: 1 looking along the axis, falling to 0 at the
// threshold's angle.
float Angular(const ZilmEmitter& c, const float* position, float facing, float threshold) {
  float d;
  if (c.layer.flags & ZilmLayerDef::kWorldZFades) {
    const float x = position[0] - c.cameraPosition[0], z = position[2] - c.cameraPosition[2];
    const float length = std::sqrt(x * x + z * z);
    d = length > 0.0f ? std::fabs(z / length) : 0.0f;
  } else {
    // The absolute value makes looking straight away from the emitter count the same as looking at
    // it.
    d = std::fabs(facing);
  }
  // The extra 0.0001 keeps e above zero at a threshold of 1. With threshold 0.5, d = 1 gives 1, d
  // = 0.75 gives about 0.5, and d below 0.4999 gives 0.
  const float e = 1.0001f - threshold, f = 1.0f - d;
  return e > f ? (e - f) / e : 0.0f;
}

}  // namespace

void ZILM_spawn(RMParticleEmitter* emitter) {
  ZilmEmitter& c = emitter->core;
  const ZilmLayerDef& l = c.layer;
  if (!c.pool || !c.pool->system) return;
  VORN::ParticleSystemExtension* pool = c.pool->system->Extension();
  const ZilmFades& fades = ZILM_fades();
  // No frame spawns more than the pool holds: a malformed count or extra
  // count cannot make a frame run away.
  const auto room = static_cast<float>(pool->Capacity());

  // 1.
  const float* base = c.matrix + 12;
  // Cosine-like measure of how directly the camera faces the placement, not the single points.
  // Height is left out, so a camera pitched steeply up or down scores lower.
  float facing = 0.0f;
  {
    const float x = base[0] - c.cameraPosition[0], z = base[2] - c.cameraPosition[2];
    const float length = std::sqrt(x * x + z * z);
    if (length > 0.0f) facing = x / length * c.cameraDirection[0] + z / length * c.cameraDirection[2];
  }

  const int count = c.PointCount();
  const int emissionPoints = count > 1 ? count : 1;
  for (int point = 0; point < emissionPoints; ++point) {
    // 2.
    float position[3];
    if (count <= 1) {
      for (int k = 0; k < 3; ++k) position[k] = base[k];
    } else {
      // Element 0 is the count, so point 0 starts at index 1 and point 1 at index 4.
      const float* raw = c.points + 1 + 3 * point;
      if (c.transformPoints)
        Transform(c.matrix, raw, position, true);
      else
        for (int k = 0; k < 3; ++k) position[k] = raw[k];
      for (int k = 0; k < 3; ++k) position[k] += l.jitter[k] * ZILM_signed() + l.jitter[k];
    }

    // 3, 4.
    const bool distance = c.distanceEffects;
    const float g = distance && l.extraCount > 0.0f
                        ? Angular(c, position, facing, l.extraCountThreshold) * l.extraCount
                        : 0.0f;
    const float b = distance && l.sizeBoost > 0.0f
                        ? Angular(c, position, facing, l.sizeBoostThreshold) * l.sizeBoost
                        : 0.0f;

    // 5.
    const float count = static_cast<float>(Trunc(std::fmin(std::fmax(g, 0.0f), room))) +
                        std::fmin(static_cast<float>(l.count), room);
    int candidates = 0;
    if (l.flags & ZilmLayerDef::kEventOnly) {
      candidates = Trunc(std::fmin(count, room));
    } else if (l.flags & ZilmLayerDef::kOnePerFrame) {
      candidates = 1;
      c.remainder = 0.0f;
    } else if (l.particleLife > 0.0f) {
      // The fraction left over is carried on, and the points share it. With count 18, life 1 and
      // four points, x runs 0.3, 0.6, 0.9, 1.2, so the fourth point gets the particle.
      float x = count / l.particleLife * kFrameRate + c.remainder;
      // Catches NaN as well as negative values before they reach the carried remainder.
      if (!(x >= 0.0f)) x = 0.0f;
      candidates = Trunc(std::fmin(x, room));
      // At the cap the carry is dropped, so no backlog builds up for later frames.
      c.remainder = x >= room ? 0.0f : x - static_cast<float>(candidates);
    }

    for (int n = 0; n < candidates; ++n) {
      // 6.
      if (!(ZILM_unit() <= l.spawnChance)) continue;
      float life = ZILM_vary(l.particleLife, l.lifeVar);
      if (!(life > 0.0f)) continue;
      if (life > kLongestLife) life = kLongestLife;
      const int32_t index = pool->Emit(life);
      if (index < 0) break;  // the pool is full: the rest of this point's candidates go
      VORN::Particle& p = pool->Particles()[index];

      // 7, 8.
      float d2 = 0.0f;
      for (int k = 0; k < 3; ++k)
        d2 += (c.cameraPosition[k] - position[k]) * (c.cameraPosition[k] - position[k]);
      const float d = std::sqrt(d2);
      const float a = Fade(c.fadeA, fades.aNear, fades.aFar, fades.aRange, d);
      const float kAlpha = a * l.alphaFactor;
      float v = Fade(c.fadeB, fades.bNear, fades.bFar, fades.bRange, d);
      const float zoom = c.pool->zoomValue;
      // The stronger the zoom, the smaller the particle: strength 0.7 and zoom 0.5 give a factor
      // of 0.85.
      if (fades.zoomStrength < 1.0f && zoom > 0.0f) v *= (fades.zoomStrength - 1.0f) * zoom + 1.0f;

      // 9.
      p.startSize = v * (b + l.startSize);
      p.sizeChange = v * l.endSize;

      // 10.
      if (!c.colourCached) {
        int32_t m = Trunc((1.0f - ZILM_unit() * l.brightnessVar) * 255.0f);
        // A brightnessVar above 1 can push m below zero, which would turn huge in Argb's unsigned
        // arithmetic.
        if (m < 0) m = 0;
        c.startColour = Argb(l.keys[0], m);
        c.endColour = Argb(l.keys[l.keyCount - 1], m);
        // Without variation the first result is kept for later particles, so a change to the
        // layer's keys shows only after ClearCaches. Angle, spin and velocity follow the same
        // scheme.
        c.colourCached = l.brightnessVar == 0.0f;
      }
      p.startColour = ScaleAlpha(c.startColour, kAlpha);
      p.endColour = ScaleAlpha(c.endColour, kAlpha);

      // 11.
      int frame = 0;
      if (l.flags & ZilmLayerDef::kRandomFrame) {
        // With 4 frames, draws up to 0.25 pick frame 0 and the next quarter frame 1. A draw of
        // exactly 0 has a ceiling of 0, hence the test for up <= 1.
        const float up = std::ceil(ZILM_unit() * static_cast<float>(l.frameCount));
        frame = up <= 1.0f ? 0 : static_cast<int>(up) - 1;
      }
      p.u = l.frames[frame].u;
      p.v = l.frames[frame].v;
      p.extent = l.frames[frame].extent;

      // 12.
      for (int k = 0; k < 3; ++k) p.position[k] = position[k];

      // 13.
      if (!c.angleCached) {
        float angle = l.angleVar > 0.0f ? 255.0f + ZILM_signed() * l.angleVar * 255.0f : 255.0f;
        angle += l.angleOffset;
        // One wrap by 255 at most: an offset of 30 gives 285, then 30. Exactly 255 stays as it is.
        if (angle > 255.0f)
          angle -= 255.0f;
        else if (angle < 0.0f)
          angle += 255.0f;
        c.angle = angle;
        c.angleCached = l.angleVar == 0.0f;
      }
      p.rotation = c.angle;

      // 14.
      if (!c.spinCached) {
        c.spin = ZILM_vary(l.spin, l.spinVar);
        c.spinCached = l.spinVar == 0.0f;
      }
      Spin(p) = c.spin;

      // 15.
      if (!c.velocityCached) {
        float r[16];
        Identity(r);
        constexpr float kTurn = 6.2831853f;
        // spreadX and spreadZ are in degrees. Because of the lopsided signed draw, a spread of 30
        // turns by more than -15 and less than 30.
        if (l.spreadX > 0.0f) Rotate(r, 0, ZILM_signed() * l.spreadX * (1.0f / 360.0f) * kTurn);
        if (l.spreadZ > 0.0f) Rotate(r, 2, ZILM_signed() * l.spreadZ * (1.0f / 360.0f) * kTurn);
        // The spread is applied first, in the emitter's own space, and the placement then turns
        // the spread direction into the world.
        Multiply(r, c.matrix, r);
        const float up[3] = {0.0f, ZILM_vary(l.speed, l.speedVar), 0.0f};
        Transform(r, up, c.velocity, false);
        c.velocityCached = l.speedVar == 0.0f && l.spreadX == 0.0f && l.spreadZ == 0.0f;
      }
      for (int k = 0; k < 3; ++k) p.owner[k].f = c.velocity[k];

      // 16.
      Owner(p) = static_cast<uint32_t>(emitter->slot + 1);
      p.cleared.i = 1;
      // Pairs with the decrement in ZILM_expireParticle; a particle emitted without this count
      // would let Finished come true too early.
      ++emitter->liveParticles;
    }
  }
}

// ---- the pools' particle callbacks -----------------------------------------------

void ZILM_updateParticles(VORN::Particle* particles, VORN::Particle*, uint32_t live,
                          VORN::ParticleSystem* system) {
  const float dt = system->Extension()->LastStep();
  for (uint32_t i = 0; i < live; ++i) {
    VORN::Particle& p = particles[i];
    const RMParticleEmitter* owner = ZILM_ownerOf(Owner(p));
    // A particle whose owner is gone stays in the pool but neither moves nor turns.
    if (!owner) continue;
    const ZilmLayerDef& l = owner->core.layer;
    float accel[3] = {l.accel[0], l.accel[1], l.accel[2]};
    // Only the value 1 switches wind on. Its variation is drawn anew per particle, axis and
    // update, so the wind flickers.
    if (l.windOn == 1)
      for (int k = 0; k < 3; ++k) accel[k] += ZILM_vary(l.wind[k], l.windVar);
    for (int k = 0; k < 3; ++k) {
      p.position[k] += dt * p.owner[k].f;
      p.owner[k].f += dt * accel[k];
    }
    p.rotation += dt * Spin(p);
  }
}

float ZILM_expireParticle(VORN::ParticleOwnerData* copy, VORN::ParticleSystem*) {
  if (RMParticleEmitter* owner = ZILM_ownerOf(Owner(*copy)))
    if (owner->liveParticles > 0) --owner->liveParticles;
  return 0.0f;
}
