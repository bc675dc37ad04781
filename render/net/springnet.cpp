/*
 * Simulates particles joined by damped springs, using an implicit Euler step solved with conjugate
 * gradients. Create checks the input and lays out a sparse matrix of 3x3 blocks, one per particle
 * and two per spring; the force derivatives and the system matrix share that block numbering. Each
 * Update gathers forces and derivatives, lets Solve find the velocity change, then moves the
 * particles. An inverse mass of 0 pins a particle: its matrix row becomes the identity and its
 * right side zero, so it gets no velocity. ApplyImpulse and Reset change the state between steps.
 */
#include "render/net/springnet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/memory.h"

namespace {

constexpr const char* kVectorTag = "SGSM::env::RM_NET::Vector3N";
constexpr const char* kNetTag = "System::env::RM_NET::Springnet";
constexpr const char* kArrayTag = "System::env::RM_NET";
// Rest lengths are multiples of this, whatever the distance between the starting positions.
constexpr float kBaseLength = 32.0f;
constexpr int kMaxIterations = 100;
// The solve ends when the residual's norm has fallen to a tenth of its start.
constexpr float kTolerance = 0.1f;
constexpr int kImpulseParticles = 6;
// A spring shorter than this has no direction: it adds nothing that step.
constexpr float kShortestSpring = 1e-4f;

// Diagonal entries come first, then the off-diagonal ones; the brace initialisers in Outer and
// Update rely on this order.
enum { XX, YY, ZZ, YZ, XZ, XY };

template <typename T>
T* AllocArray(int count) {
  // A net without springs or types still asks for one element, so a null result can only mean that
  // the allocation failed.
  if (count <= 0) count = 1;
  return static_cast<T*>(MEM_allocaligned(kArrayTag, sizeof(T) * static_cast<size_t>(count), 16, 0, 0));
}

// The outer product n n^T as a block.
SymBlock3 Outer(const float n[3]) {
  return {{n[0] * n[0], n[1] * n[1], n[2] * n[2], n[1] * n[2], n[0] * n[2], n[0] * n[1]}};
}

// Row first, then column: this keeps a row's blocks next to each other, which FindBlock needs.
bool PairLess(const Springnet::Pair& a, const Springnet::Pair& b) {
  return a.row != b.row ? a.row < b.row : a.column < b.column;
}

}  // namespace

// ---------------------------------------------------------------------------
// Vector3N

bool Vector3N::Create(int n, uint32_t memoryFlags) {
  // Twelve bytes hold one particle's three floats. Rounding up to a 16-byte boundary uses at most
  // 15 of the 32 spare bytes.
  const size_t bytes = 12u * static_cast<size_t>(n) + 32u;
  block = MEM_alloc(kVectorTag, bytes, memoryFlags);
  if (!block) {
    count = 0;
    data = nullptr;
    return false;
  }
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + 15u) & ~uintptr_t{15};
  data = reinterpret_cast<float*>(aligned);
  count = n;
  Zero();
  return true;
}

void Vector3N::Destroy() {
  // The free takes `block`, not `data`, which may lie a few bytes further in.
  MEM_free(block);
  block = nullptr;
  data = nullptr;
  count = 0;
}

void Vector3N::CopyFrom(const Vector3N& other) {
  std::memcpy(data, other.data, sizeof(float) * 3u * static_cast<size_t>(count));
}

void Vector3N::Add(const Vector3N& other) {
  const int n = count * 3;
  for (int k = 0; k < n; ++k) data[k] += other.data[k];
}

// The target may be the same vector as a or b, since each element is read before it is written.
// Update and Solve depend on that.
void Vector3N::ScaledAdd(float s, const Vector3N& a, const Vector3N& b) {
  const int n = count * 3;
  for (int k = 0; k < n; ++k) data[k] = s * a.data[k] + b.data[k];
}

float Vector3N::Dot(const Vector3N& other) const {
  const int n = count * 3;
  float sum = 0.0f;
  for (int k = 0; k < n; ++k) sum += data[k] * other.data[k];
  return sum;
}

void Vector3N::Zero() { std::memset(data, 0, sizeof(float) * 3u * static_cast<size_t>(count)); }

// ---------------------------------------------------------------------------
// SymBlock3

void SymBlock3::Scale(float s) {
  for (float& v : m) v *= s;
}
void SymBlock3::Add(const SymBlock3& o) {
  for (int k = 0; k < 6; ++k) m[k] += o.m[k];
}
void SymBlock3::Subtract(const SymBlock3& o) {
  for (int k = 0; k < 6; ++k) m[k] -= o.m[k];
}
// `out` must not overlap `v`: out[0] is written while v[0] is still needed for the other two rows.
void SymBlock3::Multiply(const float v[3], float out[3]) const {
  out[0] = m[XX] * v[0] + m[XY] * v[1] + m[XZ] * v[2];
  out[1] = m[XY] * v[0] + m[YY] * v[1] + m[YZ] * v[2];
  out[2] = m[XZ] * v[0] + m[YZ] * v[1] + m[ZZ] * v[2];
}

// ---------------------------------------------------------------------------
// Springnet: creation

Springnet* Springnet::Create(const float* positions, const float* inverseMasses, int n,
                             const SpringnetInput* springs, int springCount, const float* stiffness,
                             const float* restFactors, int types, float damping, float drag) {
  if (!positions || !inverseMasses || n < 1 || springCount < 0 || types < 0) return nullptr;
  if (springCount > 0 && !springs) return nullptr;
  if (types > 0 && (!stiffness || !restFactors)) return nullptr;
  // Block and particle indices are 16-bit.
  if (static_cast<long>(n) + 2L * springCount > 32767) return nullptr;
  for (int s = 0; s < springCount; ++s) {
    const SpringnetInput& in = springs[s];
    // A spring from a particle to itself is refused, as it would have no direction and no
    // off-diagonal blocks.
    if (in.a < 0 || in.a >= n || in.b < 0 || in.b >= n || in.a == in.b) return nullptr;
    if (in.type < 0 || in.type >= types) return nullptr;
  }
  void* memory = MEM_allocaligned(kNetTag, sizeof(Springnet), 16, 0, 0);
  if (!memory) return nullptr;
  Springnet* net = new (memory) Springnet;
  net->n_ = n;
  net->springCount_ = springCount;
  net->types_ = types;
  // One diagonal block per particle and two mirrored ones per spring; the goal net has 149 + 2 *
  // 236 = 621.
  net->blockCount_ = n + 2 * springCount;
  if (!net->Build(positions, inverseMasses, springs, stiffness, restFactors, damping, drag)) {
    Destroy(net);
    return nullptr;
  }
  return net;
}

void Springnet::Destroy(Springnet* net) {
  if (!net) return;
  // Create used placement new on raw memory, so the arrays, the object and its memory are released
  // one after another here.
  net->FreeArrays();
  net->~Springnet();
  MEM_free(net);
}

void Springnet::FreeArrays() {
  for (Vector3N* v : {&positions_, &velocities_, &forces_, &dv_, &residual_, &direction_, &product_}) v->Destroy();
  for (void* a : {static_cast<void*>(inverseMasses_), static_cast<void*>(springs_), static_cast<void*>(stiffness_),
                  static_cast<void*>(restFactors_), static_cast<void*>(pairs_), static_cast<void*>(rowDiagonal_),
                  static_cast<void*>(dfdx_), static_cast<void*>(dfdv_), static_cast<void*>(system_)})
    MEM_free(a);
  inverseMasses_ = nullptr;
  springs_ = nullptr;
  stiffness_ = restFactors_ = nullptr;
  pairs_ = nullptr;
  rowDiagonal_ = nullptr;
  dfdx_ = dfdv_ = system_ = nullptr;
}

// Copies the caller's data and prepares the block lookup. The order matters: the pairs are sorted
// before rowDiagonal_ is filled, and FindBlock needs both. A false return leaves the cleanup to
// Create.
bool Springnet::Build(const float* positions, const float* inverseMasses, const SpringnetInput* in,
                      const float* stiffness, const float* restFactors, float damping, float drag) {
  for (Vector3N* v : {&positions_, &velocities_, &forces_, &dv_, &residual_, &direction_, &product_})
    if (!v->Create(n_, 0)) return false;
  inverseMasses_ = AllocArray<float>(n_);
  springs_ = AllocArray<Spring>(springCount_);
  stiffness_ = AllocArray<float>(types_);
  restFactors_ = AllocArray<float>(types_);
  pairs_ = AllocArray<Pair>(blockCount_);
  rowDiagonal_ = AllocArray<int16_t>(n_);
  dfdx_ = AllocArray<SymBlock3>(blockCount_);
  dfdv_ = AllocArray<SymBlock3>(blockCount_);
  system_ = AllocArray<SymBlock3>(blockCount_);
  if (!inverseMasses_ || !springs_ || !stiffness_ || !restFactors_ || !pairs_ || !rowDiagonal_ || !dfdx_ ||
      !dfdv_ || !system_)
    return false;

  std::memcpy(positions_.data, positions, sizeof(float) * 3u * static_cast<size_t>(n_));
  std::memcpy(inverseMasses_, inverseMasses, sizeof(float) * static_cast<size_t>(n_));

  int p = 0;
  for (int i = 0; i < n_; ++i) pairs_[p++] = {static_cast<int16_t>(i), static_cast<int16_t>(i)};
  for (int s = 0; s < springCount_; ++s) {
    const int16_t lo = std::min(in[s].a, in[s].b);
    const int16_t hi = std::max(in[s].a, in[s].b);
    pairs_[p++] = {lo, hi};
    pairs_[p++] = {hi, lo};
    Spring& spring = springs_[s];
    spring.first = lo;
    spring.second = hi;
    spring.base = kBaseLength;
    spring.type = in[s].type;
  }
  // Springs no longer follow the caller's order after this, so an index into springs_ is not an
  // index into the input.
  std::sort(springs_, springs_ + springCount_, [](const Spring& a, const Spring& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  });
  std::sort(pairs_, pairs_ + blockCount_, PairLess);
  for (int b = 0; b < blockCount_; ++b)
    if (pairs_[b].row == pairs_[b].column) rowDiagonal_[pairs_[b].row] = static_cast<int16_t>(b);
  for (int s = 0; s < springCount_; ++s) {
    Spring& spring = springs_[s];
    // The four blocks are (first, first), (first, second), (second, first) and (second, second);
    // Update adds its derivatives by these positions.
    spring.blocks[0] = static_cast<int16_t>(FindBlock(spring.first, spring.first));
    spring.blocks[1] = static_cast<int16_t>(FindBlock(spring.first, spring.second));
    spring.blocks[2] = static_cast<int16_t>(FindBlock(spring.second, spring.first));
    spring.blocks[3] = static_cast<int16_t>(FindBlock(spring.second, spring.second));
  }
  if (types_ > 0) {
    std::memcpy(stiffness_, stiffness, sizeof(float) * static_cast<size_t>(types_));
    std::memcpy(restFactors_, restFactors, sizeof(float) * static_cast<size_t>(types_));
  }
  damping_ = damping;
  drag_ = drag;
  return true;
}

// Starts at the row's diagonal and walks towards column j, returning -1 once it leaves the row.
// With columns 2, 5 and 9 in row 5, a search for 2 steps back once from 5. If two springs join the
// same pair, both find the same block and their terms add up there.
int Springnet::FindBlock(int i, int j) const {
  if (i < 0 || i >= n_ || j < 0 || j >= n_) return -1;
  const Pair want{static_cast<int16_t>(i), static_cast<int16_t>(j)};
  int b = rowDiagonal_[i];
  const int step = PairLess(pairs_[b], want) ? 1 : -1;
  while (b >= 0 && b < blockCount_ && pairs_[b].row == i) {
    if (pairs_[b].column == j) return b;
    b += step;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Springnet: the step

void Springnet::Multiply(const SymBlock3* blocks, const Vector3N& v, Vector3N* out) const {
  // `out` has to be a different vector from `v`, because it is cleared first and then summed over
  // the blocks of each row.
  out->Zero();
  for (int b = 0; b < blockCount_; ++b) {
    float r[3];
    blocks[b].Multiply(v.data + 3 * pairs_[b].column, r);
    float* o = out->data + 3 * pairs_[b].row;
    o[0] += r[0];
    o[1] += r[1];
    o[2] += r[2];
  }
}

void Springnet::MultiplyPositionJacobian(const Vector3N& v, Vector3N* y) const { Multiply(dfdx_, v, y); }

void Springnet::Update(float h) {
  // Written as a negation so that a NaN step is turned away along with zero and negative ones.
  if (!(h > 0.0f)) return;
  // The spring loop adds into these blocks, so the last step's values must be gone.
  std::memset(dfdx_, 0, sizeof(SymBlock3) * static_cast<size_t>(blockCount_));
  std::memset(dfdv_, 0, sizeof(SymBlock3) * static_cast<size_t>(blockCount_));
  std::memset(system_, 0, sizeof(SymBlock3) * static_cast<size_t>(blockCount_));

  float* x = positions_.data;
  float* v = velocities_.data;
  float* f = forces_.data;
  for (int i = 0; i < n_; ++i) {
    for (int k = 0; k < 3; ++k) f[3 * i + k] = gravity_[k] - drag_ * v[3 * i + k];
    // Drag is -drag * v, so its derivative by the particle's own velocity is -drag on the
    // diagonal.
    SymBlock3& d = dfdv_[rowDiagonal_[i]];
    d.m[XX] -= drag_;
    d.m[YY] -= drag_;
    d.m[ZZ] -= drag_;
  }

  for (int s = 0; s < springCount_; ++s) {
    const Spring& spring = springs_[s];
    const int i = spring.first, j = spring.second;
    const float k = stiffness_[spring.type];
    // With the goal net's values the frame type gets -2 * 32 = -64, a length no spring can reach,
    // and the mesh type 0.8 * 32 = 25.6.
    const float rest = restFactors_[spring.type] * spring.base;
    const float d[3] = {x[3 * i] - x[3 * j], x[3 * i + 1] - x[3 * j + 1], x[3 * i + 2] - x[3 * j + 2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(len >= kShortestSpring)) continue;
    const float n[3] = {d[0] / len, d[1] / len, d[2] / len};
    // The speed at which the ends move apart along the spring; it is negative while they close in.
    const float w = n[0] * (v[3 * i] - v[3 * j]) + n[1] * (v[3 * i + 1] - v[3 * j + 1]) +
                    n[2] * (v[3 * i + 2] - v[3 * j + 2]);
    // Negative means pull, since n points from the second end to the first. A mesh spring at
    // length 32 and at rest gives 100 * (25.6 - 32) = -640, drawing both ends together.
    const float fs = k * (rest - len) - damping_ * w;
    for (int c = 0; c < 3; ++c) {
      f[3 * i + c] += fs * n[c];
      f[3 * j + c] -= fs * n[c];
    }
    const SymBlock3 P = Outer(n);
    // P keeps the part of a vector along the spring, Q the part across it.
    SymBlock3 Q{{1.0f - P.m[XX], 1.0f - P.m[YY], 1.0f - P.m[ZZ], -P.m[YZ], -P.m[XZ], -P.m[XY]}};
    // K = k (I - (L / len) Q) + damping (w / len) Q
    SymBlock3 K{{k, k, k, 0.0f, 0.0f, 0.0f}};
    SymBlock3 q1 = Q;
    q1.Scale(k * rest / len);
    K.Subtract(q1);
    SymBlock3 q2 = Q;
    q2.Scale(damping_ * w / len);
    K.Add(q2);
    SymBlock3 D = P;
    D.Scale(damping_);
    // Moving both ends equally changes no spring force, so each row must sum to zero: minus on the
    // diagonal blocks, plus on the others.
    dfdx_[spring.blocks[0]].Subtract(K);
    dfdx_[spring.blocks[3]].Subtract(K);
    dfdx_[spring.blocks[1]].Add(K);
    dfdx_[spring.blocks[2]].Add(K);
    dfdv_[spring.blocks[0]].Subtract(D);
    dfdv_[spring.blocks[3]].Subtract(D);
    dfdv_[spring.blocks[1]].Add(D);
    dfdv_[spring.blocks[2]].Add(D);
  }

  for (int i = 0; i < n_; ++i) {
    SymBlock3& a = system_[rowDiagonal_[i]];
    a.m[XX] = a.m[YY] = a.m[ZZ] = 1.0f;
  }
  // Forms I - h * m * dfdv - h * h * m * dfdx, with m taken from the block's row. Conjugate
  // gradients need symmetry, which holds among free particles that share one inverse mass, as the
  // goal net's do.
  for (int b = 0; b < blockCount_; ++b) {
    const float m = inverseMasses_[pairs_[b].row];
    SymBlock3 byVelocity = dfdv_[b];
    byVelocity.Scale(m * h);
    SymBlock3 byPosition = dfdx_[b];
    byPosition.Scale(m * h * h);
    system_[b].Subtract(byVelocity);
    system_[b].Subtract(byPosition);
  }

  // Right side into the residual (the solve starts from dv = 0, so r = b).
  Multiply(dfdx_, velocities_, &product_);
  // The extra h * product_ term estimates how the forces shift as the particles travel during the
  // step.
  for (int i = 0; i < n_; ++i) {
    const float m = inverseMasses_[i];
    for (int c = 0; c < 3; ++c)
      residual_.data[3 * i + c] = h * m * (f[3 * i + c] + h * product_.data[3 * i + c]);
  }
  Solve();

  // Velocities change first, so the positions move with the new velocity, as the implicit step
  // requires.
  velocities_.Add(dv_);
  positions_.ScaledAdd(h, velocities_, positions_);
}

// Finds dv_ by conjugate gradients. It expects the right side in residual_ and overwrites
// residual_, direction_ and product_. Pinned entries start at zero and stay there, because their
// rows are the identity.
void Springnet::Solve() {
  dv_.Zero();
  direction_.CopyFrom(residual_);
  float delta = residual_.Dot(residual_);
  // delta is a squared norm, so the tolerance is squared too: 0.1 becomes 0.01. A net in balance
  // has delta 0 and skips the loop.
  const float stop = kTolerance * kTolerance * delta;
  int iterations = 0;
  while (iterations < kMaxIterations && delta > stop) {
    Multiply(system_, direction_, &product_);
    const float curvature = direction_.Dot(product_);
    // An exact solution (or a system that lost its shape) ends the solve
    // before a division by zero would spread NaN through the net.
    if (!(curvature > 0.0f) || !std::isfinite(curvature)) break;
    const float alpha = delta / curvature;
    dv_.ScaledAdd(alpha, direction_, dv_);
    residual_.ScaledAdd(-alpha, product_, residual_);
    const float next = residual_.Dot(residual_);
    // The new direction is the residual plus a share of the old direction, so it must use the old
    // delta before the next line replaces it.
    direction_.ScaledAdd(next / delta, direction_, residual_);
    delta = next;
    ++iterations;
  }
  lastIterations_ = iterations;
}

// ---------------------------------------------------------------------------
// Springnet: impulse and reset

void Springnet::ApplyImpulse(const float point[3], const float velocity[3]) {
  // Keeps the six nearest free particles in a list sorted by distance, then pushes them by rank.
  int nearest[kImpulseParticles];
  float distance[kImpulseParticles];
  int found = 0;
  const float* x = positions_.data;
  for (int i = 0; i < n_; ++i) {
    if (inverseMasses_[i] == 0.0f) continue;
    const float d[3] = {x[3 * i] - point[0], x[3 * i + 1] - point[1], x[3 * i + 2] - point[2]};
    const float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Insert behind every entry at the same distance: the first found stays ahead.
    int at = found;
    while (at > 0 && distance[at - 1] > dist) --at;
    if (at >= kImpulseParticles) continue;
    // When the list is full the farthest entry drops out: inserting at 2 moves entries 2 to 4 into
    // 3 to 5.
    const int last = std::min(found, kImpulseParticles - 1);
    for (int k = last; k > at; --k) {
      nearest[k] = nearest[k - 1];
      distance[k] = distance[k - 1];
    }
    nearest[at] = i;
    distance[at] = dist;
    if (found < kImpulseParticles) ++found;
  }
  float* v = velocities_.data;
  float* xs = positions_.data;
  for (int k = 0; k < found; ++k) {
    // Weights go by rank, not distance: 6/6 for the nearest down to 1/6 for the sixth. For a
    // velocity of -3 on one axis, the third has 4/6, so it moves by -2 and gains -20 in speed.
    const float weight = static_cast<float>(kImpulseParticles - k) / static_cast<float>(kImpulseParticles);
    const int i = nearest[k];
    for (int c = 0; c < 3; ++c) {
      xs[3 * i + c] += 1.0f * velocity[c] * weight;
      v[3 * i + c] += 10.0f * velocity[c] * weight;
    }
  }
}

// `rest` must hold three floats for each particle. Pinned ones are placed from it as well, and
// clearing the velocities keeps old motion from carrying over.
void Springnet::Reset(const float* rest) {
  std::memcpy(positions_.data, rest, sizeof(float) * 3u * static_cast<size_t>(n_));
  velocities_.Zero();
}
