// The goal nets drawn on the GL device under a virtual X server (Mesa's
// software rasteriser in CI) at 320x240, seen from the side: both goals
// draw, the -z one mirrored; a back-centre contact pushes the silhouette
// back by the pushed particle's projected move while the pinned frame stays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "os/gpu/readback.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "render/net/netmesh.h"
#include "render/net/springnet.h"
#include "render/rm/net.h"
#include "render/rm/varblock.h"
#include "render/sgr/display.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/quirks.h"
#include "render/sgr/tests/gl_fixture.h"
#include "shell/matchstep.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/memory.h"

// SDL's X11 video keeps a D-Bus connection that only SDL_Quit gives back.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kClear = 0xFF0000FFu;  // blue, as read back (ARGB)

struct NetContact {
  float velocity[3];
  float position[3];
  int32_t kind;
};

class NetGlTest : public sgrtest::SgrGlTest {
 protected:
  NetGlTest() : SgrGlTest(kWidth, kHeight) {}
  void SetUp() override {
    SgrGlTest::SetUp();
    if (SetUpStopped()) return;
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    EVENT_clearAll();
    RMNET_resetForTests();
    BE_setPlayMode(PLAYMODE_LIVE);
    FIELD_clearRecord();
    FIELD_pitch.halfLength = 2760.0f;
    FIELD_pitch.postThickness = 9.6f;
    AI_clock.matchTick = 100;
    RMNET_init(nullptr, nullptr);
    ASSERT_NE(RMNET_getState().model, nullptr);
  }
  void TearDown() override {
    RMNET_purge(nullptr, nullptr);
    RMNET_resetForTests();
    EVENT_clearAll();
    SettingsStore::Instance()->Shutdown();
    SgrGlTest::TearDown();
  }

  // A camera far out on the +x side at the net's middle height, looking
  // along -x with a narrow view (nearly a side elevation: +z on the
  // screen's left).
  static void SideView(float goalZ) {
    const float eye[3] = {5000.0f, 64.0f, goalZ};
    VORN::Matrix44 view;
    view.SetIdentity();
    view.m[0][0] = 0.0f;
    view.m[0][2] = 1.0f;
    view.m[2][0] = -1.0f;
    view.m[2][2] = 0.0f;
    view.m[3][0] = eye[2];
    view.m[3][1] = -eye[1];
    view.m[3][2] = -eye[0];
    SGR_setPerspective(5.0f, 10.0f, 20000.0f);
    SGR_setViewMatrix(view);
  }
  // One frame of the nets seen from the side of the goal at goalZ (end +1
  // or -1); the screen (x, y) of the given particles as drawn there.
  // With `extreme`, also the screen x furthest back (left for +1, right
  // for -1) of the particles within 16 of the camera's height.
  gpu::Picture Frame(float end, const int* particles = nullptr, float* out = nullptr, int count = 0,
                     float* extreme = nullptr) {
    SGR_setClearColour(0.0f, 0.0f, 1.0f);
    SGR_beginFrame(true);
    SideView(end * (RMNET_goalDistance() + 64.0f));
    RMNET_render(nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
      float world[3], projected[4];
      At(end, particles[i], world);
      SGR_projectToScreen(world, projected, 1);
      out[2 * i] = projected[0];
      out[2 * i + 1] = projected[1];
    }
    if (extreme) {
      *extreme = end > 0 ? 1e9f : -1e9f;
      for (int i = 0; i < NETMESH_PARTICLES; ++i) {
        float world[3], projected[4];
        At(end, i, world);
        if (std::fabs(world[1] - 64.0f) > 16.0f) continue;
        SGR_projectToScreen(world, projected, 1);
        *extreme = end > 0 ? std::min(*extreme, projected[0]) : std::max(*extreme, projected[0]);
      }
    }
    const gpu::Picture p = Picture();
    SGR_endFrame();
    static int n = 0;
    Keep(p, "net_side_" + std::to_string(n++) + ".png");
    return p;
  }
  // Particle i as drawn at the goal of the end (+1: (x, y, D - z); -1:
  // mirrored).
  static void At(float end, int i, float out[3]) {
    const float* x = RMNET_getState().model->Positions() + 3 * i;
    out[0] = end * x[0];
    out[1] = x[1];
    out[2] = end * (RMNET_goalDistance() - x[2]);
  }
  // The free particle nearest to a net-local point.
  static int Nearest(float x, float y, float z) {
    const NetMeshTables& t = NETMESH_tables();
    const float* p = RMNET_getState().model->Positions();
    int best = -1;
    float bestDistance = 1e30f;
    for (int i = 0; i < NETMESH_PARTICLES; ++i) {
      if (t.inverseMasses[i] == 0.0f) continue;
      const float d = std::hypot(p[3 * i] - x, p[3 * i + 1] - y, p[3 * i + 2] - z);
      if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
  }
  static uint32_t Pixel(const gpu::Picture& p, int x, int y) {
    return p.Argb(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  }
  // The silhouette's leftmost (or rightmost) column along a row: the first
  // pixel from that side that is not the clear colour; -1 for none.
  static int Edge(const gpu::Picture& p, int y, bool right) {
    for (int k = 0; k < kWidth; ++k) {
      const int x = right ? kWidth - 1 - k : k;
      if (Pixel(p, x, y) != kClear) return x;
    }
    return -1;
  }
};

TEST_F(NetGlTest, BothGoalsDrawTheMinusZOneMirroredAndABackContactPushesTheSilhouetteBack) {
  const float d = RMNET_goalDistance();
  // The moving net is drawn only while it moves: a small push low at a
  // side keeps it drawing without touching the back's middle.
  NetContact nudge{{0.0f, 0.0f, 1.0f}, {-150.0f, 10.0f, d + 10.0f}, 4};
  EVENT_post(RMNET_CONTACTEVENT, &nudge, sizeof nudge);
  AI_clock.matchTick = 101;
  // The +z net's back is its leftmost part on the screen, the mirrored -z
  // net's its rightmost: at the camera's height each silhouette ends where
  // the particles furthest back are drawn.
  const int back = Nearest(0.0f, 64.0f, -128.0f);
  ASSERT_GE(back, 0);
  float plus[2], minus[2], plusBack = 0, minusBack = 0;
  const gpu::Picture p = Frame(1.0f, &back, plus, 1, &plusBack);
  const gpu::Picture m = Frame(-1.0f, &back, minus, 1, &minusBack);
  const int row = static_cast<int>(plus[1]);
  ASSERT_GT(row, 0);
  ASSERT_LT(row, kHeight);
  EXPECT_NEAR(Edge(p, row, false), plusBack, 2.0f);
  EXPECT_NEAR(Edge(m, row, true), minusBack, 2.0f);
  EXPECT_LT(plusBack, kWidth / 2);  // the +z net's back lies towards +z (left)
  EXPECT_GT(minusBack, kWidth / 2);

  // A push straight back at the back's middle: one frame on, the
  // silhouette at that height reaches back to the pushed particle, which
  // lies well behind where the back was; the pinned ground corner of the
  // back stays drawn where it was.
  NetContact push{{0.0f, 0.0f, 50.0f}, {0.0f, 64.0f, d + 128.0f}, 4};
  EVENT_post(RMNET_CONTACTEVENT, &push, sizeof push);
  AI_clock.matchTick = 102;
  const int corner = 0;  // (-192, 0, -128), pinned
  const int both[2] = {back, corner};
  float after[4];
  const gpu::Picture pushed = Frame(1.0f, both, after, 2);
  EXPECT_LT(after[0], plusBack - 10.0f) << "the back did not move back";
  EXPECT_NEAR(Edge(pushed, static_cast<int>(after[1]), false), after[0], 2.0f);
  const int cy = std::min(kHeight - 1, std::max(0, static_cast<int>(after[3]) - 1));
  EXPECT_NE(Pixel(pushed, static_cast<int>(after[2]) + 1, cy), kClear);
}

}  // namespace
