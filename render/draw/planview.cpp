/*
 * Draws a flat plan of the match as coloured lines and squares: the pitch markings first, then
 * marks for the players, the referee and the ball. One fitted scale turns pitch coordinates into
 * screen pixels, and the shapes gather as vertices in a single shared batch. That batch is built
 * on the first draw, kept between draws, and given back by the release call, after which a later
 * draw builds it anew. The shape helpers use it unchecked, so it must exist before they run.
 */
#include "render/draw/planview.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/rules/officials.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/memory.h"

namespace {

constexpr uint32_t kLines = 0xFFE8F0E8u;
constexpr uint32_t kTeamColours[2] = {0xFFD02828u, 0xFF2850E0u};
constexpr uint32_t kKeeperColours[2] = {0xFFF0A060u, 0xFF70C0F0u};
constexpr uint32_t kReferee = 0xFF181818u;
constexpr uint32_t kBall = 0xFFFFFFFFu;
constexpr float kDepth = -0.5f;  // in front of the orthographic view's near plane
constexpr float kPi = 3.14159265f;

VORN::ColourBatch* g_batch = nullptr;

// Pitch (x across, z along) to screen pixels: the length runs across the
// screen, fitted with a margin.
struct Fit {
  // The scale is pixels per pitch unit; cx and cy are the screen point where pitch (0, 0) lands.
  float scale, cx, cy;
  void At(float x, float z, float* sx, float* sy) const {
    *sx = cx + z * scale;
    *sy = cy + x * scale;
  }
};

void Line(const Fit& f, float x0, float z0, float x1, float z1) {
  float a, b, c, d;
  f.At(x0, z0, &a, &b);
  f.At(x1, z1, &c, &d);
  g_batch->AddVertex(a, b, kDepth, 1, kLines);
  g_batch->AddVertex(c, d, kDepth, 1, kLines);
}

// A rectangle's four sides, in pitch coordinates.
void Box(const Fit& f, float x0, float z0, float x1, float z1) {
  Line(f, x0, z0, x1, z0);
  Line(f, x1, z0, x1, z1);
  Line(f, x1, z1, x0, z1);
  Line(f, x0, z1, x0, z0);
}

// Segment 31 ends at the full 2 * pi, which closes the ring on its starting point.
void Circle(const Fit& f, float x, float z, float r) {
  constexpr int kSegments = 32;
  for (int i = 0; i < kSegments; ++i) {
    const float a0 = 2 * kPi * static_cast<float>(i) / kSegments, a1 = 2 * kPi * static_cast<float>(i + 1) / kSegments;
    Line(f, x + r * std::cos(a0), z + r * std::sin(a0), x + r * std::cos(a1), z + r * std::sin(a1));
  }
}

// A filled square of `half` pixels each way about a pitch point.
void Mark(const Fit& f, const float* p, float half, uint32_t colour) {
  // Only the centre passes through the fit, so a mark keeps its pixel size whatever the scale; the
  // height, p[1], is ignored.
  float x, y;
  f.At(p[0], p[2], &x, &y);
  const float c[4][2] = {{x - half, y - half}, {x + half, y - half}, {x - half, y + half}, {x + half, y + half}};
  const int order[6] = {0, 1, 2, 2, 1, 3};
  for (int k : order) g_batch->AddVertex(c[k][0], c[k][1], kDepth, 1, colour);
}

}  // namespace

bool PLANVIEW_draw(float width, float height) {
  if (!g_batch) {
    void* block = VORN::Alloc(sizeof(VORN::ColourBatch), "plan view batch");
    if (!block) return false;
    g_batch = new (block) VORN::ColourBatch;
    // A failed Init leaves g_batch null again, so the next call retries from the start.
    if (!g_batch->Init()) {
      PLANVIEW_release();
      return false;
    }
    VORN::GeoPrimState state;
    state.SetCullEnable(false);
    state.SetTextureEnable(false);
    state.SetDepthTestMethod(8);  // always: the plan has no depth
    state.SetZWriteEnable(0);
    g_batch->SetGeoPrimState(state);
  }
  const PitchRecord& pitch = FIELD_pitch;
  const float hl = pitch.halfLength > 0 ? pitch.halfLength : 2520.0f;
  const float hw = pitch.halfWidth > 0 ? pitch.halfWidth : 1632.0f;
  // The pitch and a margin of a tenth of its length around it.
  const float scale = std::fmin(width / (2.4f * hl), height / (2 * hw + 0.4f * hl));
  // The smaller ratio wins so both directions fit: with the fallback sizes on 1280x720, 1280 /
  // 6048 = 0.212 and 720 / 4272 = 0.169, so the height decides.
  const Fit f{scale, width / 2, height / 2};

  g_batch->SetPrimitiveType(2);  // line list
  Box(f, -hw, -hl, hw, hl);
  Line(f, -hw, 0, hw, 0);
  Circle(f, 0, 0, pitch.centreCircleRadius > 0 ? pitch.centreCircleRadius : 480.0f);
  const float areaHalf = pitch.penaltyAreaHalfWidth, areaDepth = pitch.penaltyAreaDepth;
  const float goalAreaHalf = pitch.goalAreaHalfWidth, goalAreaDepth = pitch.goalAreaDepth;
  const float goalHalf = pitch.halfGoalWidth;
  // The sign picks the goal line; the areas reach inwards from it, the goal outwards.
  for (float end : {-1.0f, 1.0f}) {
    Box(f, -areaHalf, end * hl, areaHalf, end * (hl - areaDepth));
    Box(f, -goalAreaHalf, end * hl, goalAreaHalf, end * (hl - goalAreaDepth));
    Box(f, -goalHalf, end * hl, goalHalf, end * (hl + 96.0f));  // the goal's mouth and net
  }
  // The pending vertices are line pairs, so they go out before the type changes to triangles.
  g_batch->Flush();

  g_batch->SetPrimitiveType(4);  // triangle list
  for (const MatchPlayer& p : AI_players) {
    if (!p.body || !p.team) continue;
    const int side = p.team == &AI_teams[1] ? 1 : 0;
    const bool keeper = p.positionIndex == 0;
    Mark(f, p.body->position, 4.0f, keeper ? kKeeperColours[side] : kTeamColours[side]);
  }
  if (PlayerBody* referee = REFEREE_getBody()) Mark(f, referee->position, 3.5f, kReferee);
  // With depth always passing, order decides overlap: the ball comes last to stay on top.
  Mark(f, BALL_state.position, 2.5f, kBall);
  g_batch->Flush();
  return true;
}

void PLANVIEW_release() {
  if (!g_batch) return;
  g_batch->Release();
  // Placement new built the batch, so its destructor is called by hand before the block is freed.
  g_batch->~ColourBatch();
  VORN::Free(g_batch, sizeof(VORN::ColourBatch));
  g_batch = nullptr;
}
