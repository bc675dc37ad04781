// Seeded line-ups of 22 through the full rebuild of the seven player sets:
// uniform ones must always give finished sets; clustered, collinear and grid
// ones may give invalid sets, but every finished set, of any kind, is sound
// (closed counterclockwise rings that tile the pitch) and VORONOI_findCell
// names a site at most 3 units farther than the nearest one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "match/core/field.h"
#include "match/core/tests/voronoi_check.h"
#include "match/core/voronoi.h"
#include "match/core/voronoi_query.h"
#include "match/core/voronoi_rebuild.h"
#include "platform/memory.h"

namespace {

constexpr float kWidth = 3360.0f, kLength = 5280.0f;
// Doubled like VoronoiCheck::twiceArea, so CheckFinished compares whole numbers and a half-unit
// triangle is not lost to rounding.
constexpr int64_t kTwicePitch = int64_t{2} * 3360 * 5280;

// The same seed replays the same sequence. Each call advances the state, so adding or reordering a
// draw changes all that follows it.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : x_(seed) {}
  // Returns bits 16 to 30 of the new state, 0 to 32767. From seed 0 the state becomes 2531011 and
  // the result is 38. The unsigned multiply wraps by definition, which keeps the sequence the same
  // on each platform.
  int Next() {
    x_ = x_ * 214013u + 2531011u;
    return static_cast<int>((x_ >> 16) & 0x7FFF);
  }
  // Uniform in [lo, hi], with a fraction.
  float Range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next()) / 32767.0f; }

 private:
  uint32_t x_;
};

// The order must match kKindNames. KIND_COUNT also sizes the tallies in RunLineups and is the
// modulus that cycles the kinds.
enum Kind { UNIFORM, CLUSTERED, COLLINEAR, GRID, KIND_COUNT };
const char* const kKindNames[KIND_COUNT] = {"uniform", "clustered", "collinear", "grid"};

// The first nine draws are made whatever the kind, so the knots, line and spacing depend on the
// seed alone.
void MakeLineup(Kind kind, uint32_t seed, VoronoiSquad squads[2]) {
  Lcg rng(seed);
  const float hw = kWidth / 2, hl = kLength / 2;
  float cx[3], cz[3];
  for (int c = 0; c < 3; ++c) {
    cx[c] = rng.Range(-hw, hw);
    cz[c] = rng.Range(-hl, hl);
  }
  const int line = rng.Next() % 3;
  // Serves as x on one line and as z on another. The half width is the smaller half, so it lies on
  // the pitch either way.
  const float fixed = rng.Range(-hw, hw);
  // One of eight spacings, 40 to 600 in steps of 80.
  const float step = 40.0f + static_cast<float>(rng.Next() % 8) * 80.0f;
  for (int t = 0; t < 2; ++t) {
    VoronoiSquad& squad = squads[t];
    squad.count = 11;
    for (int i = 0; i < 11; ++i) {
      VoronoiMember& m = squad.members[i];
      // Clears what an earlier rebuild left in the member, such as its site indices.
      m = VoronoiMember{};
      m.keeper = i == 0;
      // The member's own address serves as a unique identity. The tests only compare it, and it
      // stays the same when the same array is filled again.
      m.owner = reinterpret_cast<MatchPlayer*>(&squads[t].members[i]);
      switch (kind) {
        case UNIFORM:
          m.x = rng.Range(-hw, hw);
          m.z = rng.Range(-hl, hl);
          break;
        case CLUSTERED: {  // tight knots, some players beyond the lines
          const int c = rng.Next() % 3;
          m.x = cx[c] + rng.Range(-40.0f, 40.0f);
          m.z = cz[c] + rng.Range(-40.0f, 40.0f);
          break;
        }
        case COLLINEAR: {
          const float along = rng.Range(-hl, hl);
          if (line == 0) m.x = fixed, m.z = along;
          if (line == 1) m.x = along * hw / hl, m.z = fixed;
          if (line == 2) m.x = along * hw / hl, m.z = along;
          break;
        }
        default:  // on a grid: many sites on one circle
          // Rounding can carry a player over the line: with step 600, x 1680 is 2.8 steps, rounds
          // to 3 and lands on 1800. Two players may also share a grid point.
          m.x = std::round(rng.Range(-hw, hw) / step) * step;
          m.z = std::round(rng.Range(-hl, hl) / step) * step;
          break;
      }
    }
  }
}

int g_allocations = 0;
void CountAllocation(const MemHookRecord*) { ++g_allocations; }

class VoronoiPropertyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FIELD_clearRecord();
    FIELD_pitch.width = kWidth;
    FIELD_pitch.length = kLength;
    VORONOI_init();
  }
  void TearDown() override { VORONOI_exit(); }

  // Checks one finished set; returns the fault, empty when sound.
  std::string CheckFinished(int index, Lcg& rng) {
    const VoronoiSet& s = *VORONOI_getSet(index);
    const VoronoiCheck check = VoronoiCheckSet(s);
    if (!check.fault.empty()) return check.fault;
    // Compared exactly, with no tolerance for gaps or overlaps between cells.
    if (check.twiceArea != kTwicePitch)
      return "areas sum to " + std::to_string(check.twiceArea / 2) + ", not the pitch";
    for (int p = 0; p < 8; ++p) {
      // One unit inside the lines, so each probe must have a cell.
      const MathVec3 point{rng.Range(-1679.0f, 1679.0f), 0.0f, rng.Range(-2639.0f, 2639.0f)};
      const int site = VORONOI_findCell(point, &s);
      if (site == VORONOI_NONE) return "a point on the pitch in no cell";
      // Queries drop the fraction toward zero, so distances are measured from the truncated point.
      const float px = std::trunc(point.x), pz = std::trunc(point.z);
      float nearest = 1e9f;
      for (int i = 0; i < s.siteCount; ++i) {
        const VoronoiSite& q = s.sites[i];
        // Players beyond the lines do not count as the nearest.
        if (std::abs(q.x) > 1680 || std::abs(q.z) > 2640) continue;
        nearest = std::min(nearest, std::hypot(q.x - px, q.z - pz));
      }
      const float found = std::hypot(s.sites[site].x - px, s.sites[site].z - pz);
      // With the nearest site 100 away, a site 103 away passes and one 103.5 away fails.
      if (found > nearest + 3.0f)
        return "point (" + std::to_string(px) + ", " + std::to_string(pz) + ") given to a site " +
               std::to_string(found - nearest) + " farther than the nearest";
    }
    return "";
  }

  void RunLineups(int count) {
    int finished[KIND_COUNT] = {}, invalid[KIND_COUNT] = {};
    for (int n = 0; n < count; ++n) {
      // The kinds take turns, so 10000 line-ups give 2500 of each.
      const Kind kind = static_cast<Kind>(n % KIND_COUNT);
      const uint32_t seed = 1000u + static_cast<uint32_t>(n);
      VoronoiSquad squads[2];
      MakeLineup(kind, seed, squads);
      VORONOI_rebuildAllSets(squads);
      // A generator apart from the line-up's, so probe points do not repeat the players' draws.
      // The six sets share it and each finished one gets fresh points.
      Lcg rng(seed ^ 0x5A5Au);
      // Set 6 is left out because a rebuild leaves it built, not finished.
      for (int set = 0; set < 6; ++set) {
        const VoronoiSet& s = *VORONOI_getSet(set);
        if (s.state != VORONOI_FINISHED) {
          ++invalid[kind];
          ASSERT_NE(kind, UNIFORM) << "seed " << seed << " set " << set << " invalid";
          continue;
        }
        ++finished[kind];
        const std::string fault = CheckFinished(set, rng);
        // The assertion returns from this void function at the first fault. The seed and kind in
        // the message are enough to replay the line-up.
        ASSERT_EQ(fault, "") << kKindNames[kind] << " seed " << seed << " set " << set;
      }
    }
    for (int k = 0; k < KIND_COUNT; ++k)
      std::printf("%-9s line-ups: %d sets finished, %d invalid\n", kKindNames[k], finished[k], invalid[k]);
  }
};

TEST_F(VoronoiPropertyFixture, TenThousandLineups) { RunLineups(10000); }

// The same line-up twice gives byte-identical sets, and the rebuild takes no
// memory.
TEST_F(VoronoiPropertyFixture, RebuildIsRepeatableAndAllocatesNothing) {
  VoronoiSquad squads[2];
  MakeLineup(UNIFORM, 77, squads);
  VORONOI_rebuildAllSets(squads);
  // Copies are needed because the next rebuild writes over the same sets.
  struct Image {
    std::string vertices, edges, sites;
    VoronoiSet head;
  } first[7];
  for (int i = 0; i < 7; ++i) {
    const VoronoiSet& s = *VORONOI_getSet(i);
    // Copied up to the capacity, not the count, so unused records must repeat as well.
    first[i] = {std::string(reinterpret_cast<const char*>(s.vertices), sizeof(VoronoiVertex) * s.vertexCapacity),
                std::string(reinterpret_cast<const char*>(s.edges), sizeof(VoronoiHalfEdge) * s.edgeCapacity),
                std::string(reinterpret_cast<const char*>(s.sites), sizeof(VoronoiSite) * s.siteCapacity), s};
  }
  g_allocations = 0;
  MEM_sethooks(CountAllocation, nullptr, nullptr, nullptr);
  // Refilling the same array restores the input and keeps the owner addresses equal, without which
  // the site bytes would differ.
  MakeLineup(UNIFORM, 77, squads);
  VORONOI_rebuildAllSets(squads);
  MEM_sethooks(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(g_allocations, 0);
  for (int i = 0; i < 7; ++i) {
    const VoronoiSet& s = *VORONOI_getSet(i);
    EXPECT_EQ(s.state, i == 6 ? VORONOI_BUILT : VORONOI_FINISHED) << i;
    EXPECT_EQ(std::memcmp(&first[i].head, &s, sizeof s), 0) << i;
    EXPECT_EQ(first[i].vertices, std::string(reinterpret_cast<const char*>(s.vertices), first[i].vertices.size()));
    EXPECT_EQ(first[i].edges, std::string(reinterpret_cast<const char*>(s.edges), first[i].edges.size()));
    EXPECT_EQ(first[i].sites, std::string(reinterpret_cast<const char*>(s.sites), first[i].sites.size()));
  }
  // Every player has his index in the sets he belongs to.
  for (int t = 0; t < 2; ++t)
    for (const VoronoiMember& m : squads[t].members) {
      // A keeper is looked up in set 2 or 3, an outfield player in set 0 or 1, by team.
      const int own = m.keeper ? 2 + t : t;
      EXPECT_NE(m.siteIndex[own], VORONOI_NONE);
      EXPECT_NE(m.siteIndex[VORONOI_ALL], VORONOI_NONE);
      // The index must lead back to the same player, not merely be set.
      EXPECT_EQ(VORONOI_getSet(VORONOI_ALL)->sites[m.siteIndex[VORONOI_ALL]].owner, m.owner);
      EXPECT_EQ(VORONOI_getSet(own)->sites[m.siteIndex[own]].owner, m.owner);
    }
  // With team 1's own set failed, the combined sets still take its players.
  VORONOI_getSet(VORONOI_TEAM1)->state = VORONOI_INVALID;
  // Only the combined sets are rebuilt here, so team 1's set stays marked invalid while they are
  // made.
  VORONOI_rebuildCombinedSets(squads);
  ASSERT_EQ(VORONOI_getSet(VORONOI_ALL)->state, VORONOI_FINISHED);
  for (const VoronoiMember& m : squads[1].members)
    EXPECT_EQ(VORONOI_getSet(VORONOI_ALL)->sites[m.siteIndex[VORONOI_ALL]].owner, m.owner);
}

}  // namespace
