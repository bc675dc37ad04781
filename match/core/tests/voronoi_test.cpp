// The diagram's construction on a 3360 x 5280 pitch (F 5280): the ghost
// diagram, the insertion cases of the rules as one table, copying, and the
// bounds that make a set invalid instead of overrunning its pools.
#include "match/core/voronoi.h"

#include <gtest/gtest.h>

#include <vector>

#include "match/core/tests/voronoi_check.h"

namespace {

constexpr int32_t kWidth = 3360, kLength = 5280;
constexpr int64_t kTwicePitch = int64_t{2} * kWidth * kLength;

class VoronoiSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VORONOI_allocSet(&small_, 110, 125, 14));
    ASSERT_TRUE(VORONOI_allocSet(&large_, 200, 250, 25));
  }
  void TearDown() override {
    VORONOI_freeSet(&small_);
    VORONOI_freeSet(&large_);
  }
  VoronoiSet small_{}, large_{};
};

TEST_F(VoronoiSetTest, ResetBuildsTheGhostDiagram) {
  VORONOI_reset(&small_, kWidth, kLength);
  EXPECT_EQ(small_.state, VORONOI_RESET);
  EXPECT_EQ(small_.vertexCount, 4);
  EXPECT_EQ(small_.edgeCount, 6);
  EXPECT_EQ(small_.siteCount, 0);
  EXPECT_EQ(small_.walkStart, 13);
  EXPECT_EQ(small_.xMax, 1680 * FX_ONE);
  EXPECT_EQ(small_.zMin, -2640 * FX_ONE);
  // Slot, x, z of the ghosts: F times 2.1213 up, and the mirrored lower pair.
  const int ghosts[3][3] = {{13, 0, 11200}, {12, -9699, -5600}, {11, 9699, -5600}};
  for (const auto& g : ghosts) {
    EXPECT_EQ(small_.sites[g[0]].x, g[1]) << g[0];
    EXPECT_EQ(small_.sites[g[0]].z, g[2]) << g[0];
    EXPECT_EQ(small_.sites[g[0]].added, 0);
  }
  // The lower pair's bisector is x = 0, so the far vertex on it is exact.
  EXPECT_EQ(small_.vertices[2].fx, 0);
  EXPECT_EQ(small_.vertices[2].z, -26400);
  EXPECT_EQ(small_.vertices[1].x, -26400);
  EXPECT_EQ(small_.vertices[3].x, 26400);
  // From, to, site, twin of the six half-edges; the ghost cells meet at the
  // centre spot (vertex 0), each a ring of two.
  const int edges[6][4] = {{0, 1, 12, 1}, {1, 0, 13, 0}, {0, 2, 11, 3}, {2, 0, 12, 2}, {0, 3, 13, 5}, {3, 0, 11, 4}};
  for (int i = 0; i < 6; ++i) {
    const VoronoiHalfEdge& e = small_.edges[i];
    EXPECT_EQ(e.from, edges[i][0]) << i;
    EXPECT_EQ(e.to, edges[i][1]) << i;
    EXPECT_EQ(e.site, edges[i][2]) << i;
    EXPECT_EQ(e.twin, edges[i][3]) << i;
    EXPECT_EQ(small_.edges[e.next].next, i) << i;
    EXPECT_EQ(e.next, e.prev) << i;
  }
  EXPECT_EQ(small_.vertices[0].fx, 0);
  EXPECT_EQ(small_.vertices[0].fz, 0);
}

TEST_F(VoronoiSetTest, InsertionCases) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> sites;
    std::vector<int> results;      // VORONOI_addSite's answers
    std::vector<bool> hasCell;     // after finishing
    int finishResult, state;
  };
  const Case cases[] = {
      {"one site: the whole pitch", {{100, -200}}, {0}, {true}, 1, VORONOI_FINISHED},
      {"2 apart in x and z: no cell", {{0, 0}, {2, 2}}, {0, 1}, {true, false}, 1, VORONOI_FINISHED},
      {"2 apart in x, 3 in z: a cell", {{0, 0}, {2, 3}}, {0, 1}, {true, true}, 1, VORONOI_FINISHED},
      {"3 apart: a cell", {{0, 0}, {-3, -3}}, {0, 1}, {true, true}, 1, VORONOI_FINISHED},
      {"off the pitch: no cell", {{0, 0}, {1681, 0}, {0, -2641}}, {0, 1, 2}, {true, false, false}, 1,
       VORONOI_FINISHED},
      {"on the corner: a cell", {{1680, 2640}, {0, 0}}, {0, 1}, {true, true}, 1, VORONOI_FINISHED},
      {"only off the pitch: invalid", {{2000, 0}, {0, 40000}}, {0, 1}, {false, false}, 0, VORONOI_INVALID},
      {"nothing inserted: invalid", {}, {}, {}, 0, VORONOI_INVALID},
      {"a 12th site in an 11-player set", {{-1500, -2000}, {-1200, -1500}, {-900, -1000}, {-600, -500},
                                           {-300, 0}, {0, 500}, {300, 1000}, {600, 1500}, {900, 2000},
                                           {1200, 2500}, {1500, -2500}, {0, -2500}},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 255}, {}, 0, VORONOI_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VORONOI_reset(&small_, kWidth, kLength);
    std::vector<int> results;
    for (const auto& [x, z] : c.sites) results.push_back(VORONOI_addSite(&small_, x, z, nullptr));
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(VORONOI_finish(&small_), c.finishResult);
    EXPECT_EQ(small_.state, c.state);
    if (small_.state != VORONOI_FINISHED) continue;
    for (size_t i = 0; i < c.hasCell.size(); ++i)
      EXPECT_EQ(small_.sites[i].firstEdge != VORONOI_NONE, c.hasCell[i]) << "site " << i;
    const VoronoiCheck check = VoronoiCheckSet(small_);
    EXPECT_EQ(check.fault, "");
    EXPECT_EQ(check.twiceArea, kTwicePitch);
  }
}

TEST_F(VoronoiSetTest, OneCellIsThePitchRectangle) {
  VORONOI_reset(&small_, kWidth, kLength);
  ASSERT_EQ(VORONOI_addSite(&small_, -700, 1300, nullptr), 0);
  ASSERT_EQ(VORONOI_finish(&small_), 1);
  std::vector<std::pair<int, int>> corners;
  uint8_t e = small_.sites[0].firstEdge;
  do {
    corners.emplace_back(small_.vertices[small_.edges[e].from].x, small_.vertices[small_.edges[e].from].z);
    EXPECT_EQ(small_.edges[e].twin, VORONOI_NONE);
    e = small_.edges[e].next;
  } while (e != small_.sites[0].firstEdge && corners.size() < 10);
  ASSERT_EQ(corners.size(), 4u);
  for (const auto& [x, z] : corners) {
    EXPECT_EQ(std::abs(x), 1680);
    EXPECT_EQ(std::abs(z), 2640);
  }
  // A finished set takes no more sites.
  EXPECT_EQ(VORONOI_addSite(&small_, 0, 0, nullptr), 255);
  EXPECT_EQ(small_.state, VORONOI_INVALID);
  EXPECT_EQ(small_.siteCount, 0);
  EXPECT_EQ(VORONOI_finish(&small_), 0);
}

TEST_F(VoronoiSetTest, CopyIntoALargerSetKeepsPlayersAndMovesGhosts) {
  VORONOI_reset(&small_, kWidth, kLength);
  VORONOI_reset(&large_, kWidth, kLength);
  const int32_t spots[11][2] = {{-1200, -2000}, {-400, -2100}, {400, -2000}, {1200, -2100}, {-1300, -800},
                                {-300, -700},   {600, -900},   {1400, -600}, {-800, 300},   {0, 500},
                                {900, 200}};
  static char players[11];
  MatchPlayer* owner[11];
  for (int i = 0; i < 11; ++i) owner[i] = reinterpret_cast<MatchPlayer*>(players + i);
  for (int i = 0; i < 11; ++i) ASSERT_EQ(VORONOI_addSite(&small_, spots[i][0], spots[i][1], owner[i]), i);
  VORONOI_copy(&small_, &large_);
  EXPECT_EQ(large_.walkStart, 24);
  EXPECT_EQ(large_.siteCount, 11);
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(large_.sites[22 + g].x, small_.sites[11 + g].x);
    EXPECT_EQ(large_.sites[22 + g].z, small_.sites[11 + g].z);
  }
  for (int e = 0; e < large_.edgeCount; ++e) {
    const uint8_t site = large_.edges[e].site;
    EXPECT_TRUE(site == VORONOI_NONE || site < 11 || site >= 22) << e;
  }
  for (int i = 0; i < 11; ++i) EXPECT_EQ(large_.sites[i].owner, owner[i]);
  // The larger set takes the other team, using its extra records.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(VORONOI_addSite(&large_, spots[i][0] + 150, -spots[i][1], nullptr), 11 + i);
  ASSERT_EQ(VORONOI_finish(&small_), 1);
  ASSERT_EQ(VORONOI_finish(&large_), 1);
  const VoronoiCheck small = VoronoiCheckSet(small_), large = VoronoiCheckSet(large_);
  EXPECT_EQ(small.fault, "");
  EXPECT_EQ(large.fault, "");
  EXPECT_EQ(small.cells, 11);
  EXPECT_EQ(large.cells, 22);
  EXPECT_EQ(small.twiceArea, kTwicePitch);
  EXPECT_EQ(large.twiceArea, kTwicePitch);
}

// Every bound fails to an invalid set: a pitch whose far vertices would
// leave 16 bits, and pools too small for the clipping.
TEST_F(VoronoiSetTest, BoundsMakeTheSetInvalid) {
  VORONOI_reset(&small_, 3000, 6553);
  EXPECT_EQ(small_.state, VORONOI_RESET);
  EXPECT_EQ(small_.vertices[2].z, -32765);
  for (const auto& [w, l] : std::vector<std::pair<int32_t, int32_t>>{{3000, 6554}, {6600, 100}, {0, 5000}}) {
    VORONOI_reset(&small_, w, l);
    EXPECT_EQ(small_.state, VORONOI_INVALID) << w << " x " << l;
    EXPECT_EQ(VORONOI_addSite(&small_, 0, 0, nullptr), 255);
  }
  struct Pool {
    int vertices, edges;
  };
  for (const Pool p : {Pool{10, 125}, Pool{110, 13}}) {
    VoronoiSet tight{};
    ASSERT_TRUE(VORONOI_allocSet(&tight, p.vertices, p.edges, 14));
    VORONOI_reset(&tight, kWidth, kLength);
    EXPECT_EQ(VORONOI_addSite(&tight, 0, 0, nullptr), 0) << p.vertices << "/" << p.edges;
    EXPECT_EQ(VORONOI_finish(&tight), 0);
    EXPECT_EQ(tight.state, VORONOI_INVALID);
    EXPECT_LE(tight.vertexCount, p.vertices);
    VORONOI_freeSet(&tight);
  }
}

// Finishing refuses cells that do not lie on their sites' bisectors: here the
// corner shared by three cells is moved 10 units, which keeps the rings
// closed and tiling but no longer a Voronoi diagram.
TEST_F(VoronoiSetTest, FinishRefusesCellsOffTheirBisectors) {
  for (const int shift : {0, 10 * FX_ONE}) {
    VORONOI_reset(&small_, kWidth, kLength);
    for (const auto& [x, z] : {std::pair{-500, -500}, std::pair{500, -500}, std::pair{0, 600}})
      VORONOI_addSite(&small_, x, z, nullptr);
    int corner = -1;
    for (int v = 0; v < small_.vertexCount; ++v)
      if (std::abs(small_.vertices[v].x) < 5 && std::abs(small_.vertices[v].z) < 200) corner = v;
    ASSERT_GE(corner, 0);
    small_.vertices[corner].fx += shift;
    small_.vertices[corner].x = FX_whole(small_.vertices[corner].fx);
    EXPECT_EQ(VORONOI_finish(&small_), shift == 0 ? 1 : 0) << shift;
  }
}

TEST(VoronoiArithmetic, FixedPointRules) {
  // FX_mul rounds half up through bit 15 of the product.
  EXPECT_EQ(FX_mul(3 * FX_ONE, FX_ONE / 2), 3 * FX_ONE / 2);
  EXPECT_EQ(FX_mul(1, FX_ONE / 2), 1);     // 0.5 of the last place rounds up
  EXPECT_EQ(FX_mul(-1, FX_ONE / 2), 0);    // -0.5 rounds up too
  EXPECT_EQ(FX_mul(1, FX_ONE / 2 - 1), 0);
  int32_t q = 0;
  EXPECT_TRUE(FX_quotient(-7, 2, &q));
  EXPECT_EQ(q, -229376);  // -3.5, exact
  EXPECT_TRUE(FX_quotient(1, 3, &q));
  EXPECT_EQ(q, 21845);  // truncated toward zero
  EXPECT_TRUE(FX_quotient(-1, 3, &q));
  EXPECT_EQ(q, -21845);
  EXPECT_FALSE(FX_quotient(1, 0, &q));
  EXPECT_FALSE(FX_quotient(int64_t{40000} * FX_ONE, FX_ONE, &q));  // beyond 16 bits of whole units
  // The bisector's larger coefficient is exactly 1; the tolerance box makes
  // a point within 0.1 unit count as on the line.
  VoronoiSet s{};
  ASSERT_TRUE(VORONOI_allocSet(&s, 110, 125, 14));
  VORONOI_reset(&s, kWidth, kLength);
  const int16_t spots[3][2] = {{0, 0}, {10, 4}, {10, 4}};
  for (int i = 0; i < 3; ++i) {
    s.sites[i].x = spots[i][0];
    s.sites[i].z = spots[i][1];
  }
  VoronoiLine l{};
  ASSERT_TRUE(VORONOI_bisector(&s, 0, 1, &l));
  EXPECT_EQ(l.a, FX_ONE);
  EXPECT_EQ(l.b, 26214);  // 0.4
  EXPECT_FALSE(VORONOI_bisector(&s, 1, 2, &l));
  ASSERT_TRUE(VORONOI_bisector(&s, 0, 1, &l));
  const int32_t onX = 5 * FX_ONE, onZ = 2 * FX_ONE;  // the midpoint
  EXPECT_EQ(VORONOI_sideOfPoint(l, onX, onZ), 0);
  EXPECT_EQ(VORONOI_sideOfPoint(l, onX + 6000, onZ), 0);
  EXPECT_EQ(VORONOI_sideOfPoint(l, onX + FX_ONE, onZ), 1);
  EXPECT_EQ(VORONOI_sideOfPoint(l, onX - FX_ONE, onZ), -1);
  EXPECT_EQ(VORONOI_siteDistSq(&s, 0, 1), 116);
  VoronoiLine vertical{FX_ONE, 0, 3 * FX_ONE}, horizontal{0, FX_ONE, -2 * FX_ONE};
  int32_t x = 0, z = 0;
  ASSERT_TRUE(VORONOI_intersectLines(vertical, horizontal, &x, &z));
  EXPECT_EQ(x, 3 * FX_ONE);
  EXPECT_EQ(z, -2 * FX_ONE);
  EXPECT_FALSE(VORONOI_intersectLines(vertical, vertical, &x, &z));
  VORONOI_freeSet(&s);
}

}  // namespace
