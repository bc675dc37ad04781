// The goal net's cloth: particles joined by damped springs, stepped with an
// implicit (backward Euler) integrator.
//
// One step assembles the force F and its two Jacobians (by position and by
// velocity) as a sparse matrix of symmetric 3 x 3 blocks, one block per
// particle pair that a spring joins plus one on each particle's diagonal,
// and solves
//   (I - m h dF/dv - m h^2 dF/dx) dv = h m (F + h dF/dx v)
// for the velocity change by conjugate gradients (at most 100 iterations,
// until the squared residual falls to a hundredth of its start). A pinned
// particle (inverse mass 0) gets an identity row and a zero right side, so
// it never moves. Gravity is (0, -125, 0); a spring's rest length is its
// type's rest factor times 32, so a negative factor (the frame's springs)
// always pulls its ends together.
//
// Everything the model uses is made by Create: a step, an impulse and a
// reset allocate nothing. Main thread only.
#pragma once

#include <cstdint>

// N 3-float vectors in one 16-byte aligned block of the game heap.
struct Vector3N {
  int count = 0;
  float* data = nullptr;  // count x 3 floats
  void* block = nullptr;  // the allocation (12 N + 32 bytes)

  // False, with the vector left empty, when the heap refuses.
  bool Create(int n, uint32_t memoryFlags);
  void Destroy();
  void CopyFrom(const Vector3N& other);
  void Add(const Vector3N& other);  // this += other
  // this = s x a + b (this may be a or b).
  void ScaledAdd(float s, const Vector3N& a, const Vector3N& b);
  float Dot(const Vector3N& other) const;
  void Zero();
};

// A symmetric 3 x 3 block: xx, yy, zz, yz, xz, xy.
struct SymBlock3 {
  float m[6];

  void Scale(float s);
  void Add(const SymBlock3& other);
  void Subtract(const SymBlock3& other);
  // out = this x v.
  void Multiply(const float v[3], float out[3]) const;
};

// A spring of the caller's tables: two particle indices in either order and
// a type.
struct SpringnetInput {
  int16_t a;
  int16_t b;
  int32_t type;
};

class Springnet {
 public:
  struct Spring {
    int16_t first;   // the smaller index
    int16_t second;  // the larger
    float base;      // always 32
    int16_t blocks[4];  // (first, first), (first, second), (second, first), (second, second)
    int32_t type;
  };
  struct Pair {
    int16_t row;
    int16_t column;
  };

  // Builds a model of n particles (positions n x 3, inverse masses n) and
  // the springs, with the type tables (types entries each). Null when the
  // heap refuses, or for input no model can be made of: n outside
  // 1..32767, a negative count, a spring whose particle or type lies
  // outside the tables.
  static Springnet* Create(const float* positions, const float* inverseMasses, int n, const SpringnetInput* springs,
                           int springCount, const float* stiffness, const float* restFactors, int types,
                           float damping, float drag);
  static void Destroy(Springnet* net);

  // One implicit step of h seconds; nothing when h <= 0 (or not a number).
  void Update(float h);
  // Pushes the six free particles nearest to `point` (fewer when the net
  // has fewer): the k-th nearest (k = 0..5) moves by velocity x (6 - k) / 6
  // and gains ten times that as velocity. Equal distances keep the particle
  // found first ahead.
  void ApplyImpulse(const float point[3], const float velocity[3]);
  // Every position back to `rest` (n x 3), every velocity 0.
  void Reset(const float* rest);

  const float* Positions() const { return positions_.data; }
  const float* Velocities() const { return velocities_.data; }
  int ParticleCount() const { return n_; }
  int SpringCount() const { return springCount_; }
  const Spring& GetSpring(int index) const { return springs_[index]; }
  int BlockCount() const { return blockCount_; }
  const Pair& GetPair(int index) const { return pairs_[index]; }
  // The pair list index of block (i, j); -1 when the two are not joined.
  int FindBlock(int i, int j) const;
  // Conjugate-gradient iterations of the last step.
  int LastIterations() const { return lastIterations_; }

  // y = dF/dx x v over the last step's blocks (the sparse block product).
  void MultiplyPositionJacobian(const Vector3N& v, Vector3N* y) const;

 private:
  Springnet() = default;
  bool Build(const float* positions, const float* inverseMasses, const SpringnetInput* springs,
             const float* stiffness, const float* restFactors, float damping, float drag);
  void FreeArrays();
  void Multiply(const SymBlock3* blocks, const Vector3N& v, Vector3N* out) const;
  void Solve();

  int n_ = 0;
  Vector3N positions_;
  Vector3N velocities_;
  Vector3N forces_;
  // The solve's vectors, made with the net so that a step allocates nothing.
  Vector3N dv_, residual_, direction_, product_;
  float* inverseMasses_ = nullptr;
  Spring* springs_ = nullptr;
  int springCount_ = 0;
  float* stiffness_ = nullptr;
  float* restFactors_ = nullptr;
  int types_ = 0;
  float drag_ = 0.0f;
  float damping_ = 0.0f;
  float gravity_[3] = {0.0f, -125.0f, 0.0f};
  Pair* pairs_ = nullptr;
  int16_t* rowDiagonal_ = nullptr;
  SymBlock3* dfdx_ = nullptr;
  SymBlock3* dfdv_ = nullptr;
  SymBlock3* system_ = nullptr;
  int blockCount_ = 0;
  int lastIterations_ = 0;
};
