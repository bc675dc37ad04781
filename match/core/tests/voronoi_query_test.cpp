// Queries over finished sets on a 3360 x 5280 pitch, the lane triangle and
// the ground-plane geometry beside them.
#include "match/core/voronoi_query.h"

#include <gtest/gtest.h>

#include <vector>

#include "match/core/field.h"
#include "match/core/voronoi_geometry.h"
#include "match/core/voronoi_rebuild.h"

namespace {

MatchPlayer* Player(int i) {
  static char players[22];
  return reinterpret_cast<MatchPlayer*>(&players[i]);
}

class VoronoiQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FIELD_clearRecord();
    FIELD_pitch.width = 3360.0f;
    FIELD_pitch.length = 5280.0f;
    VORONOI_init();
  }
  void TearDown() override { VORONOI_exit(); }

  // Builds one global set from whole-unit sites; players 0, 1, ... own them.
  VoronoiSet* Build(int index, const std::vector<std::pair<int, int>>& sites) {
    VoronoiSet* s = VORONOI_getSet(index);
    VORONOI_reset(s, 3360, 5280);
    for (size_t i = 0; i < sites.size(); ++i)
      VORONOI_addSite(s, sites[i].first, sites[i].second, Player(static_cast<int>(i)));
    VORONOI_finish(s);
    return s;
  }
};

// A point on the edge two cells share belongs to one of them: the half-open
// rule gives it to the cell on its +x side (or +z side for an edge along x).
TEST_F(VoronoiQueryTest, PointOnASharedEdge) {
  struct Case {
    std::pair<int, int> site0, site1;
    MathVec3 point;
    int owner;
  };
  const Case cases[] = {
      {{100, 0}, {-100, 0}, {0.0f, 0.0f, 50.0f}, 0},     // the lower index on the +x side
      {{-100, 0}, {100, 0}, {0.0f, 0.0f, 50.0f}, 1},     // and the higher one
      {{-100, 0}, {100, 0}, {-0.5f, 0.0f, 50.0f}, 1},    // truncated to x 0
      {{-100, 0}, {100, 0}, {-1.0f, 0.0f, 50.0f}, 0},
      {{0, 300}, {0, -300}, {700.0f, 0.0f, 0.0f}, 0},    // the edge z = 0: the upper cell
      {{0, -300}, {0, 300}, {700.0f, 0.0f, 0.0f}, 1},
  };
  for (const Case& c : cases) {
    const VoronoiSet* s = Build(VORONOI_ALL, {c.site0, c.site1});
    ASSERT_EQ(s->state, VORONOI_FINISHED);
    EXPECT_EQ(VORONOI_findCell(c.point, s), c.owner) << c.point.x << ", " << c.point.z;
    EXPECT_FALSE(VORONOI_isPointInCell(c.point, s, 1 - c.owner));
    EXPECT_EQ(VORONOI_findOwner(c.point, 5), Player(c.owner));
  }
  // Refusals: site 255, a site beyond the count, an unfinished set.
  const VoronoiSet* s = VORONOI_getSet(VORONOI_ALL);
  EXPECT_FALSE(VORONOI_isPointInCell({0, 0, 0}, s, 255));
  EXPECT_FALSE(VORONOI_isPointInCell({0, 0, 0}, s, 2));
  EXPECT_EQ(VORONOI_findCell({0, 0, 0}, VORONOI_getSet(VORONOI_TEAM0)), 255);
  EXPECT_EQ(VORONOI_findOwner({0, 0, 0}, 0), nullptr);
}

TEST_F(VoronoiQueryTest, NearestOpponentFallsBackToDistance) {
  const VoronoiCandidate opponents[] = {
      {{500.0f, 0.0f, 500.0f}, Player(11)}, {{-40.0f, 0.0f, 30.0f}, nullptr}, {{100.0f, 0.0f, -60.0f}, Player(12)}};
  const MathVec3 at{0.0f, 0.0f, 0.0f};
  // Before the first rebuild every set is invalid: by distance, skipping the
  // empty slot.
  EXPECT_EQ(VORONOI_findNearestOpponent(at, 0, opponents, 3), Player(12));
  // Once team 1's keeper set is built, its cell owner answers for team 0.
  Build(VORONOI_TEAM1_KEEPER, {{600, 600}, {-1000, -1000}});
  EXPECT_EQ(VORONOI_findNearestOpponent(at, 0, opponents, 3), Player(0));
  EXPECT_EQ(VORONOI_findOwner(at, 1), Player(0));
  // A player of team 1 reads team 0's set, still invalid.
  EXPECT_EQ(VORONOI_findNearestOpponent(at, 1, opponents, 3), Player(12));
  EXPECT_EQ(VORONOI_findNearestOpponent(at, 1, opponents, 0), nullptr);
}

TEST_F(VoronoiQueryTest, LaneTriangle) {
  VoronoiSet* lane = VORONOI_getSet(VORONOI_LANE);
  const MathVec3 spot{0.0f, 0.0f, 2064.0f}, goal{0.0f, 0.0f, 2640.0f};
  VORONOI_testSegment(lane, spot, goal, 40.0f);
  ASSERT_EQ(lane->state, VORONOI_FINISHED);
  ASSERT_EQ(lane->vertexCount, 3);
  // 0.4 of the 576-unit length at the goal line: +-115.2, truncated.
  EXPECT_EQ(lane->vertices[1].x, 115);
  EXPECT_EQ(lane->vertices[2].x, -115);
  EXPECT_EQ(lane->vertices[1].z, 2640);
  EXPECT_NEAR(VORONOI_getCellArea(lane, 0), 576.0f * 230.0f / 2.0f, 1.0f);
  struct Probe {
    MathVec3 point;
    int cell;
  };
  for (const Probe& p : {Probe{{0.0f, 0.0f, 2400.0f}, 0}, Probe{{60.0f, 0.0f, 2600.0f}, 0},
                         Probe{{60.0f, 0.0f, 2200.0f}, 255}, Probe{{0.0f, 0.0f, 2000.0f}, 255}})
    EXPECT_EQ(VORONOI_findCell(p.point, lane), p.cell) << p.point.x << ", " << p.point.z;
  // Width 8: half-angle tangent 1, as wide at the goal line as it is long.
  VORONOI_testSegment(lane, spot, goal, 8.0f);
  EXPECT_EQ(lane->vertices[1].x, 576);
  // No width, or no length: an empty invalid set.
  VORONOI_testSegment(lane, spot, goal, 0.0f);
  EXPECT_EQ(lane->state, VORONOI_INVALID);
  VORONOI_testSegment(lane, spot, spot, 40.0f);
  EXPECT_EQ(lane->state, VORONOI_INVALID);
  EXPECT_EQ(lane->siteCount, 0);
}

TEST_F(VoronoiQueryTest, CellMeasuresAndWalk) {
  // Two players split the pitch along z = 0.5 x: player 0 above the line.
  const VoronoiSet* s = Build(VORONOI_ALL, {{-1000, 2000}, {1000, -2000}});
  ASSERT_EQ(s->state, VORONOI_FINISHED);
  const float total = VORONOI_getCellArea(s, 0) + VORONOI_getCellArea(s, 1);
  EXPECT_FLOAT_EQ(total, 3360.0f * 5280.0f);
  EXPECT_NEAR(VORONOI_getCellArea(s, 0), 3360.0f * 5280.0f / 2.0f, 3360.0f);
  MathVec3 c{};
  ASSERT_TRUE(VORONOI_getCellCentroid(s, 0, &c));
  EXPECT_LT(c.x, 0.0f);
  EXPECT_GT(c.z, 1000.0f);
  EXPECT_EQ(VORONOI_getCellArea(s, 255), -1.0f);
  EXPECT_EQ(VORONOI_getCellArea(s, 7), 0.0f);
  EXPECT_FALSE(VORONOI_getCellCentroid(s, 7, &c));

  // Vertex nearest the goal attacked and the one farthest from the own goal
  // line, for each direction of play.
  struct Case {
    int site, attackDir;
    MathVec3 nearestGoal, forwardmost;
  };
  const Case cases[] = {
      {0, 1, {-1680.0f, 0.0f, -840.0f}, {-1680.0f, 0.0f, -840.0f}},
      {1, 0, {1680.0f, 0.0f, 840.0f}, {1680.0f, 0.0f, 840.0f}},
  };
  for (const Case& k : cases) {
    MathVec3 out{};
    VORONOI_getCellVertexNearestGoal(&out, k.site, k.attackDir);
    EXPECT_EQ(out.x, k.nearestGoal.x) << k.site;
    EXPECT_EQ(out.z, k.nearestGoal.z) << k.site;
    VORONOI_getForwardmostCellVertex(&out, k.site, k.attackDir);
    EXPECT_EQ(out.x, k.forwardmost.x) << k.site;
    EXPECT_EQ(out.z, k.forwardmost.z) << k.site;
  }
  MathVec3 none{1, 1, 1};
  VORONOI_getForwardmostCellVertex(&none, 5, 0);
  EXPECT_EQ(none.x + none.y + none.z, 0.0f);

  // The walk visits the ring once: one neighbour (player 1) and border edges.
  VoronoiEdgeWalk walk{};
  int edges = 0, neighbours = 0;
  for (int e = VORONOI_firstNeighbour(&walk, s, 0); e != 255; e = VORONOI_nextNeighbour(&walk)) {
    ++edges;
    const uint8_t twin = s->edges[e].twin;
    if (twin != 255) {
      ++neighbours;
      EXPECT_EQ(s->edges[twin].site, 1);
      EXPECT_EQ(VORONOI_neighbourOwner(s, e), s->sites[1].owner);
    } else {
      EXPECT_EQ(VORONOI_neighbourOwner(s, e), nullptr);  // the border has no owner
    }
  }
  EXPECT_EQ(VORONOI_neighbourOwner(s, s->edgeCount), nullptr);
  EXPECT_EQ(edges, 4);
  EXPECT_EQ(neighbours, 1);
  EXPECT_EQ(walk.error, 0);
  EXPECT_EQ(VORONOI_firstNeighbour(&walk, s, 255), 255);
  EXPECT_EQ(walk.error, 1);
}

TEST(VoronoiGeometry, LinesSegmentsAndCircles) {
  MathVec3 out{};
  // Parallel lines: y 666 and the checked form's 0.
  MATH_intersectLinesXZ(&out, {0, 0, 0}, {10, 0, 10}, {0, 0, 5}, {10, 0, 15});
  EXPECT_EQ(out.y, MATH_NO_INTERSECTION_Y);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(MATH_intersectLinesXZChecked({0, 0, 0}, {10, 0, 10}, {0, 0, 5}, {10, 0, 15}, &out), 0);
  MATH_intersectLinesXZ(&out, {0, 0, 0}, {10, 0, 10}, {0, 0, 10}, {10, 0, 0});
  EXPECT_FLOAT_EQ(out.x, 5.0f);
  EXPECT_FLOAT_EQ(out.z, 5.0f);
  EXPECT_EQ(out.y, 0.0f);

  struct Segments {
    MathVec3 a1, a2, b1, b2;
    int crossed;
  };
  const Segments segments[] = {
      {{0, 0, 0}, {10, 0, 10}, {0, 0, 10}, {10, 0, 0}, 1},
      {{0, 0, 0}, {4, 0, 4}, {0, 0, 10}, {10, 0, 0}, 0},     // the lines cross beyond a2
      {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {5, 0, 9}, 1},      // an end on the other segment
      {{0, 0, 0}, {10, 0, 0}, {0, 0, 1}, {10, 0, 1}, 0},     // parallel
  };
  for (const Segments& s : segments)
    EXPECT_EQ(MATH_intersectSegmentsOrdered(s.a1, s.a2, s.b1, s.b2, &out), s.crossed) << s.a2.x << " " << s.b1.z;

  MATH_projectPointOnLine(&out, {0, 0, 0}, {0, 0, 10}, {5, 3, 3});
  EXPECT_NEAR(out.x, 0.0f, 1e-4f);
  EXPECT_NEAR(out.z, 3.0f, 1e-4f);
  EXPECT_EQ(out.y, 0.0f);
  MATH_projectPointOnLine(&out, {1, 0, 1}, {1.1f, 0, 1.1f}, {5, 0, 3});
  EXPECT_EQ(out.x, 1.0f);

  struct Circle {
    MathVec3 a, b;
    int count;
    float z1, z2;
  };
  const MathVec3 centre{0, 0, 0};
  const Circle circles[] = {
      {{0, 0, -20}, {0, 0, 20}, 2, 10, -10},  // the larger parameter first
      {{0, 0, 0}, {0, 0, 20}, 1, 10, 0},      // from inside: one crossing
      {{10, 0, -20}, {10, 0, 20}, 1, 0, 0},   // tangent
      {{20, 0, -20}, {20, 0, 20}, 0, 0, 0},
      {{0, 0, 15}, {0, 0, 20}, 0, 0, 0},      // the line crosses, the segment does not
  };
  for (const Circle& c : circles) {
    MathVec3 p1{}, p2{};
    EXPECT_EQ(MATH_intersectSegmentCircle(c.a, c.b, centre, 10.0f, &p1, &p2), c.count) << c.a.x << " " << c.a.z;
    EXPECT_EQ(c.count >= 1 ? p1.z : c.z1, c.z1);
    EXPECT_EQ(c.count == 2 ? p2.z : c.z2, c.z2);
  }

  // Reach: 30 ticks ahead at 2 units a tick, pace (9 - 7) x 0.5 + 7 = 8.
  EXPECT_FLOAT_EQ(PLAYER_reachFromProjected({0, 0, 0}, {0, 0, 2}, 9.0f, {0, 0, 140}), 80.0f / 8.0f + 10.0f);
}

}  // namespace
