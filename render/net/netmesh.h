// The goal net's own tables: its particles, springs and draw mesh, and the
// settled rest shape that both the game's net and the scene's static nets
// (tools/rmart) start from.
//
// Net-local units: x across the goal mouth (-192..192), y up (0..128), z
// from the back of the net (-128) to the goal line (0), on a 32-unit grid.
// 149 particles, 42 of them pinned to the frame and the ground; a spring
// joins every two particles 32 apart along one axis unless both are pinned
// (236 springs). The frame's edges (the back-top bar, the roof's sides and
// the back verticals) are springs of type 0, which always pull their ends
// together; the mesh is type 1. The draw mesh covers the roof, the left and
// right sides and the back with two triangles a 32-unit cell, each wound so
// that (b - a) x (c - b) points out of the net.
//
// The tables are built on first use from the grid's rules (no allocation).
#pragma once

#include <cstdint>

#include "render/net/springnet.h"

constexpr int NETMESH_PARTICLES = 149;
constexpr int NETMESH_PINNED = 42;
constexpr int NETMESH_SPRINGS = 236;
constexpr int NETMESH_TYPES = 2;
constexpr int NETMESH_TRIANGLES = 256;
constexpr int NETMESH_VERTICES = NETMESH_TRIANGLES * 3;
// The rest shape's once-per-run scale to the match's goal (posts at
// 206.208, the crossbar's centre at 141.76).
constexpr float NETMESH_SCALE[3] = {1.0763178f, 1.07f, 1.0f};
// The settle steps (seconds) that bring the scaled grid to rest.
constexpr float NETMESH_SETTLESTEPS[6] = {2.0f, 1.0f, 1.0f, 0.5f, 0.25f, 0.25f};
constexpr float NETMESH_DAMPING = 3.0f;
constexpr float NETMESH_DRAG = 1.0f;

struct NetMeshTables {
  float positions[NETMESH_PARTICLES * 3];  // unscaled grid positions
  float inverseMasses[NETMESH_PARTICLES];  // 0 pinned, 1 free
  SpringnetInput springs[NETMESH_SPRINGS];
  float stiffness[NETMESH_TYPES];    // 200, 100
  float restFactors[NETMESH_TYPES];  // -2.0, 0.8
  // Per draw vertex (roof, left, right, back): its particle and its
  // texture coordinate (u, v), already multiplied by 6.
  int16_t vertexParticle[NETMESH_VERTICES];
  float vertexUV[NETMESH_VERTICES * 2];
};

const NetMeshTables& NETMESH_tables();

// The spring model of the tables over the given rest positions (n x 3);
// null when the heap refuses.
Springnet* NETMESH_createModel(const float* rest);
// Steps the model through NETMESH_SETTLESTEPS.
void NETMESH_settle(Springnet* model);
// The settled rest shape from the unscaled grid: scaled, settled, read
// back (149 x 3 floats). False when the heap refuses.
bool NETMESH_settledRest(float* out);
