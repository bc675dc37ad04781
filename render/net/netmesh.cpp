/*
 * Builds the goal net's particle, spring and draw tables once, on the first call that needs them,
 * and creates and settles spring models from them. Particles come first, because springs and draw
 * vertices are derived from the stored grid positions and refer to particles by index. A model
 * takes its starting positions from the caller but its masses and springs from these tables.
 */
#include "render/net/netmesh.h"

#include <cmath>
#include <cstring>

namespace {

NetMeshTables g_tables;
bool g_built = false;
int g_particles = 0;

void AddParticle(float x, float y, float z, bool pinned) {
  float* p = g_tables.positions + 3 * g_particles;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  g_tables.inverseMasses[g_particles] = pinned ? 0.0f : 1.0f;
  ++g_particles;
}

// The order of these loops fixes the indices that springs, draw vertices and position arrays
// share. The ground outline gives 5 + 12 + 4 = 21 particles, the roof 13 * 5 = 65 and the three
// wall rings 3 * (5 + 5 + 11) = 63, together 149. The ranges leave out corners already added, so
// each position has one particle.
void BuildParticles() {
  g_particles = 0;
  for (int k = 0; k <= 4; ++k) AddParticle(-192.0f, 0.0f, -128.0f + 32.0f * k, true);
  for (int k = 0; k <= 11; ++k) AddParticle(-160.0f + 32.0f * k, 0.0f, -128.0f, true);
  for (int k = 0; k <= 3; ++k) AddParticle(192.0f, 0.0f, -96.0f + 32.0f * k, true);
  for (int c = 0; c <= 12; ++c)
    for (int r = 0; r <= 4; ++r)
      AddParticle(-192.0f + 32.0f * c, 128.0f, -128.0f + 32.0f * r, r == 4 || (r == 0 && (c == 0 || c == 12)));
  for (int k = 1; k <= 3; ++k) {
    const float y = 32.0f * k;
    for (int m = 0; m <= 4; ++m) AddParticle(-192.0f, y, -128.0f + 32.0f * m, m == 4);
    // For m = 0 this z is negative zero, which still compares equal to 0 in ParticleAt.
    for (int m = 0; m <= 4; ++m) AddParticle(192.0f, y, -32.0f * m, m == 0);
    for (int m = 0; m <= 10; ++m) AddParticle(160.0f - 32.0f * m, y, -128.0f, false);
  }
}

// Exact float comparison works because every grid coordinate is a multiple of 32, which a float
// holds without rounding.
int ParticleAt(float x, float y, float z) {
  for (int i = 0; i < NETMESH_PARTICLES; ++i) {
    const float* p = g_tables.positions + 3 * i;
    if (p[0] == x && p[1] == y && p[2] == z) return i;
  }
  return -1;
}

// The frame's edges: the back-top bar, the roof's sides, the back verticals.
bool OnFrameEdge(const float* a, const float* b) {
  auto both = [&](int axis, float value) { return a[axis] == value && b[axis] == value; };
  if (both(1, 128.0f) && both(2, -128.0f)) return true;
  if (both(1, 128.0f) && (both(0, -192.0f) || both(0, 192.0f))) return true;
  if (both(2, -128.0f) && (both(0, -192.0f) || both(0, 192.0f))) return true;
  return false;
}

void BuildSprings() {
  int count = 0;
  for (int i = 0; i < NETMESH_PARTICLES; ++i) {
    for (int j = i + 1; j < NETMESH_PARTICLES; ++j) {
      if (g_tables.inverseMasses[i] == 0.0f && g_tables.inverseMasses[j] == 0.0f) continue;
      const float* a = g_tables.positions + 3 * i;
      const float* b = g_tables.positions + 3 * j;
      int differ = 0;
      bool apart = false;
      for (int k = 0; k < 3; ++k) {
        if (a[k] != b[k]) {
          ++differ;
          apart = std::fabs(a[k] - b[k]) == 32.0f;
        }
      }
      // Neighbours differ on exactly one axis, by 32; a cell's diagonal differs on two and gets no
      // spring.
      if (differ != 1 || !apart || count >= NETMESH_SPRINGS) continue;
      g_tables.springs[count++] = {static_cast<int16_t>(i), static_cast<int16_t>(j), OnFrameEdge(a, b) ? 0 : 1};
    }
  }
}

// One face: a grid of 32-unit cells spanned by two axes of the net, at a
// fixed value of the third; outward is the face's outward normal's sign on
// that third axis.
struct Face {
  int fixedAxis;
  float fixedValue;
  int axisA, axisB;  // the cell's two axes
  float fromA, toA, fromB, toB;
  float outward;  // +1 or -1 along fixedAxis
  // u = (uSign * p[uAxis]) / 64 + uOffset, v likewise.
  int uAxis;
  float uSign, uOffset;
  int vAxis;
  float vSign, vOffset;
};

constexpr Face kFaces[4] = {
    {1, 128.0f, 0, 2, -192.0f, 192.0f, -128.0f, 0.0f, 1.0f, 2, 1.0f, 1.5f, 0, 1.0f, 0.5f},    // roof
    {0, -192.0f, 2, 1, -128.0f, 0.0f, 0.0f, 128.0f, -1.0f, 2, 1.0f, 1.5f, 1, 1.0f, -0.5f},    // left
    {0, 192.0f, 2, 1, -128.0f, 0.0f, 0.0f, 128.0f, 1.0f, 2, -1.0f, -0.5f, 1, 1.0f, -0.5f},    // right
    {2, -128.0f, 0, 1, -192.0f, 192.0f, 0.0f, 128.0f, -1.0f, 0, -1.0f, 0.5f, 1, 1.0f, -0.5f},  // back
};
constexpr float kUVScale = 6.0f;

void Corner(const Face& f, float a, float b, float out[3]) {
  out[f.fixedAxis] = f.fixedValue;
  out[f.axisA] = a;
  out[f.axisB] = b;
}

void BuildDrawMesh() {
  int vertex = 0;
  for (const Face& f : kFaces) {
    for (float a = f.fromA; a < f.toA; a += 32.0f) {
      for (float b = f.fromB; b < f.toB; b += 32.0f) {
        float c[4][3];
        Corner(f, a, b, c[0]);
        Corner(f, a, b + 32.0f, c[1]);
        Corner(f, a + 32.0f, b + 32.0f, c[2]);
        Corner(f, a + 32.0f, b, c[3]);
        // (b - a) x (c - b) along the fixed axis; reverse the walk when it
        // points inward.
        const float e1[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
        const float e2[3] = {c[2][0] - c[1][0], c[2][1] - c[1][1], c[2][2] - c[1][2]};
        const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
        int order[4] = {0, 1, 2, 3};
        // The roof's first cell has e1 = (0, 0, 32) and e2 = (32, 0, 0), so the cross product's y
        // is +1024 and the walk stays. The left side gives +1024 against an outward sign of -1 and
        // is reversed. Swapping corners 1 and 3 keeps the same diagonal.
        if (cross[f.fixedAxis] * f.outward < 0.0f) {
          order[1] = 3;
          order[3] = 1;
        }
        const int tri[6] = {order[0], order[1], order[2], order[2], order[3], order[0]};
        for (int t : tri) {
          const float* p = c[t];
          g_tables.vertexParticle[vertex] = static_cast<int16_t>(ParticleAt(p[0], p[1], p[2]));
          // A 32-unit cell covers 32 / 64 * 6 = 3 texture units; the roof's u runs from (-2 + 1.5)
          // * 6 = -3 at the back to 9 at the goal line.
          g_tables.vertexUV[2 * vertex] = (f.uSign * p[f.uAxis] / 64.0f + f.uOffset) * kUVScale;
          g_tables.vertexUV[2 * vertex + 1] = (f.vSign * p[f.vAxis] / 64.0f + f.vOffset) * kUVScale;
          ++vertex;
        }
      }
    }
  }
}

}  // namespace

const NetMeshTables& NETMESH_tables() {
  if (!g_built) {
    BuildParticles();
    BuildSprings();
    BuildDrawMesh();
    g_tables.stiffness[0] = 200.0f;
    g_tables.stiffness[1] = 100.0f;
    g_tables.restFactors[0] = -2.0f;
    g_tables.restFactors[1] = 0.8f;
    g_built = true;
  }
  return g_tables;
}

Springnet* NETMESH_createModel(const float* rest) {
  // The caller releases the result with Springnet::Destroy. `rest` sets only the starting
  // positions; spring lengths come from a fixed base in springnet.cpp, so scaling the grid changes
  // the tension.
  const NetMeshTables& t = NETMESH_tables();
  return Springnet::Create(rest, t.inverseMasses, NETMESH_PARTICLES, t.springs, NETMESH_SPRINGS, t.stiffness,
                           t.restFactors, NETMESH_TYPES, NETMESH_DAMPING, NETMESH_DRAG);
}

void NETMESH_settle(Springnet* model) {
  for (float step : NETMESH_SETTLESTEPS) model->Update(step);
}

bool NETMESH_settledRest(float* out) {
  const NetMeshTables& t = NETMESH_tables();
  // `out` doubles as the model's starting shape, so after a false return it holds the scaled but
  // unsettled grid.
  for (int i = 0; i < NETMESH_PARTICLES; ++i)
    for (int k = 0; k < 3; ++k) out[3 * i + k] = t.positions[3 * i + k] * NETMESH_SCALE[k];
  Springnet* model = NETMESH_createModel(out);
  if (!model) return false;
  NETMESH_settle(model);
  std::memcpy(out, model->Positions(), sizeof(float) * 3u * NETMESH_PARTICLES);
  Springnet::Destroy(model);
  return true;
}
