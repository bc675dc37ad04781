/*
 * Exercises the cloth solver and the net's geometry tables. The solver tests build either tiny
 * hand-made nets, whose forces can be worked out on paper, or the full net, then drive them
 * through ApplyImpulse and Update and read positions and velocities back. The full net starts from
 * one of two shapes: the scaled grid, which is not in balance, or the settled rest, which nearly
 * is. The NetMesh tests step nothing and check the tables' counts, winding, texture coordinates
 * and fit to the goal.
 */
#include "render/net/springnet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/net/netmesh.h"

namespace {

constexpr float kStiffness[2] = {200.0f, 100.0f};
constexpr float kRestFactors[2] = {-2.0f, 0.8f};

// Springnet has a private constructor and is released through Destroy, so a plain delete would be
// the wrong pairing. The deleter also frees the net when an ASSERT leaves a test early, and
// unique_ptr does not call it for null.
struct NetDeleter {
  void operator()(Springnet* net) const { Springnet::Destroy(net); }
};
using NetPtr = std::unique_ptr<Springnet, NetDeleter>;

// A pin at the origin and one free particle at `free`, joined by a spring of
// the type.
NetPtr TwoParticles(const float free[3], int type) {
  const float positions[6] = {0.0f, 0.0f, 0.0f, free[0], free[1], free[2]};
  const float inverseMasses[2] = {0.0f, 1.0f};
  // The larger index comes first, so Create has to sort the ends itself.
  const SpringnetInput spring{1, 0, type};  // either order
  return NetPtr(Springnet::Create(positions, inverseMasses, 2, &spring, 1, kStiffness, kRestFactors, 2,
                                  NETMESH_DAMPING, NETMESH_DRAG));
}

NetPtr FullNet(const float* rest) { return NetPtr(NETMESH_createModel(rest)); }

std::vector<float> ScaledGrid() {
  const NetMeshTables& t = NETMESH_tables();
  // The tables are shared by the tests, so the scale is applied to a copy.
  std::vector<float> rest(t.positions, t.positions + 3 * NETMESH_PARTICLES);
  for (int i = 0; i < NETMESH_PARTICLES; ++i)
    for (int k = 0; k < 3; ++k) rest[3 * i + k] *= NETMESH_SCALE[k];
  return rest;
}

std::vector<float> SettledRest() {
  std::vector<float> rest(3 * NETMESH_PARTICLES);
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
  // void.
  EXPECT_TRUE(NETMESH_settledRest(rest.data()));
  return rest;
}

float Distance(const float* a, const float* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The largest displacement from rest and the index that has it.
float MostDisplaced(const Springnet& net, const std::vector<float>& rest, int* index) {
  // Starting below zero lets a net that has not moved at all still report index 0 with distance 0.
  // The strict comparison keeps the lowest index on a tie.
  float most = -1.0f;
  for (int i = 0; i < net.ParticleCount(); ++i) {
    const float d = Distance(net.Positions() + 3 * i, rest.data() + 3 * i);
    if (d > most) {
      most = d;
      if (index) *index = i;
    }
  }
  return most;
}

bool AllFinite(const Springnet& net) {
  for (int k = 0; k < 3 * net.ParticleCount(); ++k)
    if (!std::isfinite(net.Positions()[k]) || !std::isfinite(net.Velocities()[k])) return false;
  return true;
}

TEST(Springnet, FreeParticleHangsAtItsRestLengthPlusItsWeight) {
  const float below[3] = {0.0f, -32.0f, 0.0f};
  // Type 1 has stiffness 100 and rest length 25.6. From 32 the spring is stretched by 6.4 and
  // pulls up with 640 against a weight of 125, so the particle has to rise before it hangs still.
  NetPtr net = TwoParticles(below, 1);
  ASSERT_TRUE(net);
  for (float step : NETMESH_SETTLESTEPS) {
    net->Update(step);
    // One free particle: three unknowns, so the solve ends within three.
    EXPECT_LE(net->LastIterations(), 3);
  }
  // 0.8 x 32 plus 125 / 100 of stretch under gravity.
  EXPECT_NEAR(net->Positions()[4], -(25.6f + 125.0f / 100.0f), 0.01f);
  EXPECT_NEAR(net->Positions()[3], 0.0f, 1e-4f);
  // Compared exactly: a pin's velocity change is zero by construction, not merely small, so any
  // drift is an error.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(net->Positions()[k], 0.0f) << "the pin moved";
    EXPECT_EQ(net->Velocities()[k], 0.0f);
  }
}

// Type 0 has rest length -2 x 32 = -64. At 16 the spring is 80 too long and at 48 it is 112 too
// long, so both starts pull inwards. With a rest length of +32 the start at 16 would be pushed
// outwards instead.
TEST(Springnet, FrameSpringPullsItsEndTowardsThePinFromEitherSideOfItsBaseLength) {
  for (float from : {16.0f, 48.0f}) {
    SCOPED_TRACE(from);
    const float beside[3] = {from, 0.0f, 0.0f};
    NetPtr net = TwoParticles(beside, 0);
    ASSERT_TRUE(net);
    net->Update(1.0f / 60.0f);
    EXPECT_LT(net->Positions()[3], from);
    EXPECT_LT(net->Velocities()[3], 0.0f);
  }
}

TEST(Springnet, NonPositiveOrMissingStepChangesNothing) {
  const std::vector<float> rest = ScaledGrid();
  NetPtr net = FullNet(rest.data());
  ASSERT_TRUE(net);
  const float point[3] = {0.0f, 64.0f, -128.0f};
  const float push[3] = {0.0f, 0.0f, -30.0f};
  // The push gives the net velocity, so a step that was wrongly taken would show in both arrays.
  net->ApplyImpulse(point, push);
  std::vector<float> x(net->Positions(), net->Positions() + 3 * NETMESH_PARTICLES);
  std::vector<float> v(net->Velocities(), net->Velocities() + 3 * NETMESH_PARTICLES);
  // NaN compares false with everything, so a guard written as h <= 0 would let it through; the
  // guard has to ask whether h > 0 holds.
  for (float h : {0.0f, -1.0f, -0.0f, std::nanf("")}) {
    SCOPED_TRACE(h);
    net->Update(h);
    EXPECT_EQ(std::memcmp(x.data(), net->Positions(), x.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(v.data(), net->Velocities(), v.size() * sizeof(float)), 0);
  }
}

TEST(Springnet, SolveStopsAfterAHundredIterationsWhenTheToleranceIsNotReached) {
  // A long, stiff, stretched chain held by one pin, over a long step: the
  // solve spreads one particle further along it per iteration, so a hundred
  // cannot bring the residual down to a hundredth.
  constexpr int kChain = 400;
  std::vector<float> positions(3 * kChain, 0.0f);
  std::vector<float> inverseMasses(kChain, 1.0f);
  std::vector<SpringnetInput> springs;
  inverseMasses[0] = 0.0f;
  // Links of 32 with rest length 16 pull with 1e5 x 16 each way, so inside the chain the pulls
  // cancel. Beside gravity, the large force starts at the free end, particle 399, and has 399
  // links to travel to the pin.
  for (int i = 0; i < kChain; ++i) positions[3 * i] = 32.0f * i;
  for (int i = 1; i < kChain; ++i) springs.push_back({static_cast<int16_t>(i - 1), static_cast<int16_t>(i), 0});
  const float stiff[1] = {1e5f};
  const float factor[1] = {0.5f};
  NetPtr net(Springnet::Create(positions.data(), inverseMasses.data(), kChain, springs.data(), kChain - 1, stiff,
                               factor, 1, 3.0f, 1.0f));
  ASSERT_TRUE(net);
  net->Update(2.0f);
  EXPECT_EQ(net->LastIterations(), 100);
  EXPECT_TRUE(AllFinite(*net));
  // The short step converges because the coupling between neighbours shrinks with h squared: h x h
  // x stiffness falls from 400000 at 2 seconds to about 28 at 1/60.
  net->Update(1.0f / 60.0f);
  EXPECT_LT(net->LastIterations(), 100);
}

// The distances from 2.5 are 0.5, 1.5 and 2.5, each held by two particles, so all six ranks depend
// on the tie rule.
TEST(Springnet, ImpulseWeightsTheSixNearestFreeParticlesAndKeepsTheFirstFoundOnATie) {
  // Free particles along x at 0..7 (index 0 pinned at -1); the point sits
  // between 2 and 3, so 2 and 3 tie and 2 (found first) leads.
  float positions[9 * 3] = {};
  float inverseMasses[9];
  positions[0] = -1.0f;
  inverseMasses[0] = 0.0f;
  for (int i = 1; i < 9; ++i) {
    positions[3 * i] = static_cast<float>(i - 1);
    inverseMasses[i] = 1.0f;
  }
  // With no springs and no types the table pointers may be null. Create must accept this, since an
  // impulse needs only particles.
  NetPtr net(Springnet::Create(positions, inverseMasses, 9, nullptr, 0, nullptr, nullptr, 0, 3.0f, 1.0f));
  ASSERT_TRUE(net);
  const float point[3] = {2.5f, 0.0f, 0.0f};
  const float u[3] = {0.0f, 6.0f, 0.0f};
  net->ApplyImpulse(point, u);
  // Particle (x) -> rank: 2 ->0, 3 ->1, 1 ->2, 4 ->3, 0 ->4, 5 ->5; 6, 7 untouched.
  const struct {
    int particle;
    float weight;
  } cases[] = {{3, 6.0f}, {4, 5.0f}, {2, 4.0f}, {5, 3.0f}, {1, 2.0f}, {6, 1.0f}, {7, 0.0f}, {8, 0.0f}, {0, 0.0f}};
  // The push is along y, where every particle starts at 0, so y is the displacement itself. Weight
  // is 6 - rank: rank 1 has weight 5, moves 6 x 5 / 6 = 5 and gains velocity 50.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.particle);
    EXPECT_FLOAT_EQ(net->Positions()[3 * c.particle + 1], c.weight / 6.0f * 6.0f);
    EXPECT_FLOAT_EQ(net->Velocities()[3 * c.particle + 1], 10.0f * c.weight);
  }
}

// The pinned particle at x = 1 is nearer than the free one at x = 5 but takes no rank. The far one
// is therefore rank 1 and moves 12 x 5 / 6 = 10; had the pin used up a rank, it would move only 8.
TEST(Springnet, ImpulseWithFewerThanSixFreeParticlesPushesThoseThereAre) {
  const float positions[9] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 5.0f, 0.0f, 0.0f};
  const float inverseMasses[3] = {1.0f, 0.0f, 1.0f};
  NetPtr net(Springnet::Create(positions, inverseMasses, 3, nullptr, 0, nullptr, nullptr, 0, 3.0f, 1.0f));
  ASSERT_TRUE(net);
  const float point[3] = {0.0f, 0.0f, 0.0f};
  const float u[3] = {0.0f, 0.0f, 12.0f};
  net->ApplyImpulse(point, u);
  EXPECT_FLOAT_EQ(net->Positions()[2], 12.0f);
  EXPECT_FLOAT_EQ(net->Positions()[5], 0.0f);  // pinned
  EXPECT_FLOAT_EQ(net->Positions()[8], 10.0f);
  EXPECT_FLOAT_EQ(net->Velocities()[8], 100.0f);
}

TEST(Springnet, SettledNetStaysAtRest) {
  const std::vector<float> rest = SettledRest();
  NetPtr net = FullNet(rest.data());
  ASSERT_TRUE(net);
  // The settle's large steps stop short of the exact balance by a tenth of
  // a unit; the net finds it without a visible move.
  for (int frame = 0; frame < 1200; ++frame) {
    net->Update(1.0f / 60.0f);
    ASSERT_LT(MostDisplaced(*net, rest, nullptr), 0.25f) << frame;
  }
}

TEST(Springnet, PushBulgesTheNetThenItSettlesWithBoundedEnergyAndPinsInPlace) {
  const std::vector<float> rest = SettledRest();
  NetPtr net = FullNet(rest.data());
  ASSERT_TRUE(net);
  const float point[3] = {0.0f, 64.0f, -120.0f};
  const float push[3] = {0.0f, 0.0f, -50.0f};
  net->ApplyImpulse(point, push);
  // Every free particle is counted with mass 1, and pins add nothing because their velocity stays
  // 0.
  auto kinetic = [&] {
    float e = 0.0f;
    for (int k = 0; k < 3 * NETMESH_PARTICLES; ++k) e += 0.5f * net->Velocities()[k] * net->Velocities()[k];
    return e;
  };
  // Taken after the impulse and before any step, so it is the energy the push put in. The six
  // velocities are 500 x 6/6 down to 500 x 1/6, which makes about 316000. Damping and drag should
  // keep later frames below it.
  const float start = kinetic();
  net->Update(1.0f / 60.0f);
  // The impulse itself moves the nearest particle by the full 50, and its velocity of 500 can add
  // about 8 more in one frame.
  EXPECT_GT(MostDisplaced(*net, rest, nullptr), 50.0f);
  const NetMeshTables& t = NETMESH_tables();
  for (int frame = 1; frame < 1200; ++frame) {
    net->Update(1.0f / 60.0f);
    ASSERT_TRUE(AllFinite(*net)) << frame;
    ASSERT_LE(kinetic(), start) << frame;
    // Five seconds on, when the static nets take over, it is within two
    // units of the shape they show.
    if (frame == 300) {
      EXPECT_LT(MostDisplaced(*net, rest, nullptr), 2.0f);
    }
  }
  EXPECT_LT(MostDisplaced(*net, rest, nullptr), 0.25f);
  for (int i = 0; i < NETMESH_PARTICLES; ++i) {
    if (t.inverseMasses[i] != 0.0f) continue;
    for (int k = 0; k < 3; ++k) ASSERT_EQ(net->Positions()[3 * i + k], rest[3 * i + k]) << i;
  }
}

// At length 0 the spring's direction would be 0 / 0, and one NaN would spread through the solve to
// the whole net.
TEST(Springnet, CoincidentSpringEndsAddNothingRatherThanNaN) {
  const float same[3] = {0.0f, 0.0f, 0.0f};
  NetPtr net = TwoParticles(same, 1);
  ASSERT_TRUE(net);
  net->Update(1.0f / 60.0f);
  EXPECT_TRUE(AllFinite(*net));
  EXPECT_LT(net->Positions()[4], 0.0f);  // gravity alone
}

TEST(Springnet, BlocksOfEverySpringAreFoundAndUnjoinedPairsAreNot) {
  const std::vector<float> rest = ScaledGrid();
  NetPtr net = FullNet(rest.data());
  ASSERT_TRUE(net);
  // One diagonal block per particle plus two mirrored blocks per spring. The sum holds only if no
  // two springs join the same pair, since they would share blocks.
  ASSERT_EQ(net->BlockCount(), NETMESH_PARTICLES + 2 * NETMESH_SPRINGS);
  // Strictly ascending by row, then column, which also rules out a pair listed twice.
  for (int b = 1; b < net->BlockCount(); ++b) {
    const auto& p = net->GetPair(b - 1);
    const auto& q = net->GetPair(b);
    ASSERT_TRUE(p.row < q.row || (p.row == q.row && p.column < q.column)) << b;
  }
  for (int s = 0; s < net->SpringCount(); ++s) {
    const Springnet::Spring& spring = net->GetSpring(s);
    ASSERT_LT(spring.first, spring.second);
    // The order matters: a step adds to the system through these four indices, so a swapped entry
    // would put a spring's force terms in the wrong row or column.
    const int want[4][2] = {{spring.first, spring.first},
                            {spring.first, spring.second},
                            {spring.second, spring.first},
                            {spring.second, spring.second}};
    for (int k = 0; k < 4; ++k) {
      ASSERT_GE(spring.blocks[k], 0);
      EXPECT_EQ(net->GetPair(spring.blocks[k]).row, want[k][0]);
      EXPECT_EQ(net->GetPair(spring.blocks[k]).column, want[k][1]);
    }
  }
  EXPECT_EQ(net->FindBlock(0, 148), -1);
  EXPECT_EQ(net->FindBlock(148, 0), -1);
}

TEST(Springnet, RefusesTablesItCannotIndex) {
  const float positions[6] = {};
  const float inverseMasses[2] = {0.0f, 1.0f};
  // With two particles and two types, 2 is the first index past either table. The last case is in
  // range but joins a particle to itself, which leaves no smaller and larger end.
  const SpringnetInput cases[] = {{0, 2, 1}, {-1, 1, 1}, {0, 1, 2}, {0, 1, -1}, {1, 1, 0}};
  for (const SpringnetInput& s : cases) {
    SCOPED_TRACE(testing::Message() << s.a << " " << s.b << " " << s.type);
    EXPECT_EQ(Springnet::Create(positions, inverseMasses, 2, &s, 1, kStiffness, kRestFactors, 2, 3.0f, 1.0f),
              nullptr);
  }
}

// ---- the net's own tables -----------------------------------------------------

TEST(NetMesh, CountsOfParticlesPinsSpringsAndFrameSprings) {
  const NetMeshTables& t = NETMESH_tables();
  int pinned = 0, frame = 0;
  for (float m : t.inverseMasses) pinned += m == 0.0f;
  for (const SpringnetInput& s : t.springs) frame += s.type == 0;
  EXPECT_EQ(pinned, NETMESH_PINNED);
  EXPECT_EQ(frame, 28);
  for (const SpringnetInput& s : t.springs) {
    // A spring between two pins could move nothing, so the tables hold none.
    ASSERT_TRUE(t.inverseMasses[s.a] != 0.0f || t.inverseMasses[s.b] != 0.0f);
    // Measured on the unscaled grid, where each spring spans exactly the base length of 32 that
    // rest factors multiply.
    EXPECT_FLOAT_EQ(Distance(t.positions + 3 * s.a, t.positions + 3 * s.b), 32.0f);
  }
  // The last roof particle and the first side row, by the numbering.
  const float* roofEnd = t.positions + 3 * 85;
  EXPECT_EQ(roofEnd[0], 192.0f);
  EXPECT_EQ(roofEnd[2], 0.0f);
  const float* side = t.positions + 3 * 107;  // b = 107 for y = 64
  EXPECT_EQ(side[0], -192.0f);
  EXPECT_EQ(side[1], 64.0f);
  EXPECT_EQ(side[2], -128.0f);
}

TEST(NetMesh, EveryTriangleFacesAwayFromTheNetsMiddle) {
  const NetMeshTables& t = NETMESH_tables();
  const float middle[3] = {0.0f, 64.0f, -64.0f};
  for (int tri = 0; tri < NETMESH_TRIANGLES; ++tri) {
    const float* a = t.positions + 3 * t.vertexParticle[3 * tri];
    const float* b = t.positions + 3 * t.vertexParticle[3 * tri + 1];
    const float* c = t.positions + 3 * t.vertexParticle[3 * tri + 2];
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    // The cross product of two edges in vertex order. Taking the second edge from b instead of a
    // gives the same normal, and its sign tells the winding.
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float out[3] = {a[0] - middle[0], a[1] - middle[1], a[2] - middle[2]};
    // Strictly positive, so a triangle without area fails as well.
    ASSERT_GT(n[0] * out[0] + n[1] * out[1] + n[2] * out[2], 0.0f) << tri;
  }
}

TEST(NetMesh, TextureCoordinatesFollowEachFacesRule) {
  const NetMeshTables& t = NETMESH_tables();
  // Faces in order roof, left, right, back: 96, 32, 32 and 96 triangles.
  const struct {
    int firstVertex;
    float x, y, z, u, v;
  } cases[] = {
      {0, -192.0f, 128.0f, -128.0f, -3.0f, -15.0f},    // roof corner
      {96 * 3, -192.0f, 0.0f, 0.0f, 9.0f, -3.0f},      // left: z/64 + 1.5, y/64 - 0.5
      {128 * 3, 192.0f, 128.0f, -128.0f, 9.0f, 9.0f},  // right: -z/64 - 0.5
      {160 * 3, 0.0f, 64.0f, -128.0f, 3.0f, 3.0f},     // back: -x/64 + 0.5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstVertex);
    // The search stays inside one face because particles on an edge are shared, and the
    // neighbouring face gives the same particle other coordinates.
    const int end = c.firstVertex == 0 ? 96 * 3 : c.firstVertex == 160 * 3 ? 256 * 3 : c.firstVertex + 32 * 3;
    bool seen = false;
    for (int v = c.firstVertex; v < end; ++v) {
      const float* p = t.positions + 3 * t.vertexParticle[v];
      if (p[0] != c.x || p[1] != c.y || p[2] != c.z) continue;
      seen = true;
      // The expected values are six times the formulas noted beside the cases: on the left face z
      // = 0 gives 1.5, so u = 9, and y = 0 gives -0.5, so v = -3. Each triangle corner that uses
      // the particle is checked.
      EXPECT_FLOAT_EQ(t.vertexUV[2 * v], c.u);
      EXPECT_FLOAT_EQ(t.vertexUV[2 * v + 1], c.v);
    }
    // Without this a position missing from the face would pass unnoticed.
    EXPECT_TRUE(seen);
  }
}

TEST(NetMesh, ScaledFrameLiesOnTheMatchsGoal) {
  // Posts at x = +-206.208 and the crossbar's centre at 141.76, both on the
  // line 4.8 in from the goal line; the back net 120 behind the goal line.
  const std::vector<float> rest = ScaledGrid();
  const NetMeshTables& t = NETMESH_tables();
  for (int i = 0; i < NETMESH_PARTICLES; ++i) {
    // Only pins are compared, as they alone are held to the frame.
    if (t.inverseMasses[i] != 0.0f) continue;
    const float* grid = t.positions + 3 * i;
    const float* p = rest.data() + 3 * i;
    SCOPED_TRACE(i);
    if (grid[2] == 0.0f && grid[1] > 0.0f && std::fabs(grid[0]) == 192.0f) {
      EXPECT_NEAR(std::fabs(p[0]), 206.208f, 5.0f);
    }
    if (grid[1] == 128.0f && grid[2] == 0.0f) {
      EXPECT_NEAR(p[1], 141.76f, 5.0f);
    }
    if (grid[2] == -128.0f) {
      // With the goal line at z = -4.8 in net coordinates, the back pins must lie within 5 of z =
      // -124.8.
      EXPECT_NEAR(-4.8f - p[2], 120.0f, 5.0f);
    }
  }
}

}  // namespace
