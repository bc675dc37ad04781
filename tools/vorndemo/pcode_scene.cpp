// The "pcode" scene: every object is a geoprim drawn by a render method that
// pcodeasm assembled at build time; the library prepares the methods as at
// a target's first open and runs their Pcode each frame.
#include "tools/vorndemo/pcode_scene.h"

#include <cstring>
#include <new>

#include "os/gpu/recording.h"
#include "platform/memory.h"
#include "tools/vorndemo/library_scene.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/rendermethod.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tar.h"

// The methods (made from tools/vorndemo/pcode/*.pcode).
extern VORN::RenderMethod g_DemoCube;
extern VORN::RenderMethod g_DemoQuad;
extern VORN::RenderMethod g_DemoTwoPass;

namespace vorndemo {

// The cube is 0.6 from centre to face, so a centre at z -5 puts its front face at z -4.4, the
// depth PcodeProbePoints gives for it.
VORN::Matrix44 PcodeCubeWorld() {
  VORN::Matrix44 m;
  m.MakeTranslation(-1.6f, 0.6f, -5.0f);
  return m;
}

// Each data frame lasts 30 demo frames: 0 to 29 give 0, 30 to 59 give 1, and 60 starts again at 0.
uint32_t PcodeCubeFrame(uint32_t frame) { return frame / 30 % 2; }

// These points repeat the placements made in Create and must move with them. The wall's point at x
// 0 is seen through the gap between the cube, which ends at x -1, and the quad, which starts at x
// 1.
void PcodeProbePoints(float cube[3], float twoPass[3], float wall[3]) {
  const float c[3] = {-1.6f, 0.6f, -4.4f}, t[3] = {0.0f, -0.9f, -5.0f}, w[3] = {0.0f, 4.0f, -25.0f};
  std::memcpy(cube, c, sizeof c);
  std::memcpy(twoPass, t, sizeof t);
  std::memcpy(wall, w, sizeof w);
}

namespace {

// Everything a geoprim names lies below 2 GiB: statics of the program.
struct CubeVertex {
  float x, y, z;
  uint32_t colour;
};
struct QuadVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// Run is handed only the address of `head`, so the variables have to stay directly behind it.
// Slots 0 to 4 are filled by Bind, 5 to 7 by Create where the method takes vertices, indices or a
// texture.
struct Geoprim8 {
  VORN::Geoprim head;
  VORN::RenderVariable variables[8];
};

// Both data frames lie back to back, 36 vertices each, because the static stream is given just the
// address of the first.
CubeVertex g_cube[2][36];
QuadVertex g_quad[4], g_wall[4];
CubeVertex g_grey[4];
const uint16_t g_quadIndices[6] = {0, 1, 2, 2, 1, 3};
VORN::Matrix44 g_cubeWorld, g_quadWorld, g_greyWorld, g_wallWorld;
VORN::GeoPrimState g_cubeState, g_quadState, g_greyState, g_wallState;
// The cube draws 36 unindexed vertices as 12 triangles; the quads below draw 6 indices over 4
// vertices as 2 triangles, and the grey strip gets its 2 triangles from 4 vertices.
VORN::DrawParameters g_cubeParams = {36, 36, 12, 0};
VORN::DrawParameters g_quadParams = {6, 4, 2, 0};
VORN::DrawParameters g_wallParams = {6, 4, 2, 0};
VORN::DrawParameters g_greyParams = {4, 4, 2, 0};
Geoprim8 g_cubePrim, g_quadPrim, g_wallPrim, g_greyPrim;
VORN::TAR* g_texture = nullptr;

// Expands each face into two triangles, six vertices without sharing, so that a face keeps one
// flat colour. In frame 1, face 2, k 3 writes g_cube[1][15] from the face's corner 0.
void MakeCube() {
  // Faces: front (+z, towards the camera), back, left, right, top, bottom.
  static const float kFaces[6][4][3] = {
      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
      {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}, {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},
      {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
  };
  static const uint32_t kOthers[2][5] = {{0xFF802018u, 0xFFA03020u, 0xFF601810u, 0xFFC05040u, 0xFF401008u},
                                         {0xFF186030u, 0xFF208040u, 0xFF104020u, 0xFF40A060u, 0xFF083010u}};
  const int corners[6] = {0, 1, 2, 0, 2, 3};
  for (int f = 0; f < 2; ++f) {
    for (int face = 0; face < 6; ++face) {
      const uint32_t colour = face == 0 ? kPcodeCubeFront[f] : kOthers[f][face - 1];
      for (int k = 0; k < 6; ++k) {
        const float* p = kFaces[face][corners[k]];
        g_cube[f][face * 6 + k] = {p[0] * 0.6f, p[1] * 0.6f, p[2] * 0.6f, colour};
      }
    }
  }
}

// The corners go top left, top right, bottom left, bottom right. That order serves both
// g_quadIndices and an unindexed strip, so changing it breaks one or the other.
void Quad(QuadVertex* v, float half, uint32_t colour, float repeat) {
  v[0] = {-half, half, 0, colour, 0, 0};
  v[1] = {half, half, 0, colour, repeat, 0};
  v[2] = {-half, -half, 0, colour, 0, repeat};
  v[3] = {half, -half, 0, colour, repeat, repeat};
}

// Stores addresses, not values, so what they point to must outlive the geoprim. The number beside
// each pointer is its element count: 1 here, 4 for vertices and 6 for indices in Create.
void Bind(Geoprim8* g, VORN::RenderMethod* method, VORN::DrawParameters* params, VORN::Matrix44* world,
          VORN::GeoPrimState* state) {
  g->head.method = method;
  g->variables[0] = {1, params};
  g->variables[1] = {1, world};
  g->variables[2] = {1, &VORN::ViewPort::gpViewMatrix};
  g->variables[3] = {1, &VORN::ViewPort::gpProjectionMatrix};
  g->variables[4] = {1, state};
}

void Opaque(VORN::GeoPrimState* s, int32_t type) {
  s->SetPrimitiveType(type);
  s->SetCullEnable(false);
  s->SetDepthTestMethod(4);  // less or equal
}

class PcodeScene : public LibraryScene {
 public:
  // The methods are released before the texture that the geoprims name. The texture was built in a
  // MEM_alloc block, so it goes back through MEM_free, and the null pointer lets a scene whose
  // Create stopped early be destroyed too.
  ~PcodeScene() override {
    VORN::RenderMethod::ReleaseAll();
    if (g_texture) {
      g_texture->Release();
      MEM_free(g_texture);
      g_texture = nullptr;
    }
  }

  bool Create(gpu::Device* device) override {
    // The cube's static stream: its data word relocated and its block named
    // as the one whose sections get the load-time buffers, as the object
    // loader does for a loaded method. The target's start prepares the
    // methods.
    MakeCube();
    uint32_t* pcode = g_DemoCube.pcode.get();
    // Steps from op to op by each one's own length until the zero word. Stepping by single words
    // could take an operand for an op.
    for (uint32_t* p = pcode; *p != 0; p += VORN::OpLength(*p)) {
      if (VORN::OpIndex(*p) == VORN::PC_STATICSTREAM) p[6] = Ptr32<CubeVertex>(&g_cube[0][0]).word();
    }
    g_DemoCube.streamBlock = pcode - 1;
    g_DemoCube.noStaticStreams = 0;
    float w, h;
    if (!StartLibrary(device, &w, &h)) return false;
    port_->SetPerspective(kPcodeFov, w / h, kPcodeNear, kPcodeFar);
    VORN::Matrix44 view;
    view.SetIdentity();
    port_->SetViewMatrix(view);
    port_->SetClearColour(kPcodeClear);
    // With fog from 8 to 20, the objects at depth 5 stay clear of it and the wall at 25 takes the
    // full fog colour.
    target_->SetFog(1, 0, 3, kPcodeFogStart, kPcodeFogEnd, 0.1f);  // linear table fog

    void* block = MEM_alloc("pcode scene TAR", sizeof(VORN::TAR), 0);
    if (!block) return false;
    g_texture = new (block) VORN::TAR(VORN::DefaultShape());
    g_texture->filter = VORN::FM_POINT;
    g_texture->mipMode = VORN::MMM_OFF;

    Quad(g_quad, 0.6f, 0xFFFFFFFFu, 1);
    Quad(g_wall, 20.0f, 0xFFFFFFFFu, 8);
    const QuadVertex* q = g_quad;
    // Derived from g_quad, so it must come after the Quad call: half sizes of 0.6 become 0.48
    // across and 0.3 up. No texture coordinates are kept.
    for (int i = 0; i < 4; ++i) g_grey[i] = {q[i].x * 0.8f, q[i].y * 0.5f, 0, kPcodeGrey};
    g_cubeWorld = PcodeCubeWorld();
    g_quadWorld.MakeTranslation(1.6f, 0.6f, -5.0f);
    g_greyWorld.MakeTranslation(0.0f, -0.9f, -5.0f);
    g_wallWorld.MakeTranslation(0.0f, 0.0f, -25.0f);
    Opaque(&g_cubeState, gpu::PT_TRIANGLELIST);
    Opaque(&g_quadState, gpu::PT_TRIANGLELIST);
    Opaque(&g_wallState, gpu::PT_TRIANGLELIST);
    // A strip, since the grey geoprim binds no index array; its slots 6 and 7 stay zero.
    Opaque(&g_greyState, gpu::PT_TRIANGLESTRIP);

    Bind(&g_cubePrim, &g_DemoCube, &g_cubeParams, &g_cubeWorld, &g_cubeState);
    Bind(&g_quadPrim, &g_DemoQuad, &g_quadParams, &g_quadWorld, &g_quadState);
    g_quadPrim.variables[5] = {4, g_quad};
    g_quadPrim.variables[6] = {6, const_cast<uint16_t*>(g_quadIndices)};
    g_quadPrim.variables[7] = {1, g_texture};
    Bind(&g_wallPrim, &g_DemoQuad, &g_wallParams, &g_wallWorld, &g_wallState);
    g_wallPrim.variables[5] = {4, g_wall};
    g_wallPrim.variables[6] = {6, const_cast<uint16_t*>(g_quadIndices)};
    g_wallPrim.variables[7] = {1, g_texture};
    Bind(&g_greyPrim, &g_DemoTwoPass, &g_greyParams, &g_greyWorld, &g_greyState);
    g_greyPrim.variables[5] = {4, g_grey};

    return g_DemoCube.Section(0) && g_DemoQuad.Section(0) && g_DemoTwoPass.Section(0);
  }

  bool Draw(gpu::Device* device, uint32_t frame) override {
    target_->BeginFrame();
    port_->Begin();
    port_->Clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER);
    device->SetRenderState(gpu::RS_FOGCOLOR, kPcodeFogColour);
    const uint32_t draws = VORN::GetDrawCalls();
    VORN::RenderMethod::Run(&g_wallPrim.head);
    // The frame number is a global that the static stream reads while the method runs, so it is
    // set just before the cube and put back to 0 for the draws that follow.
    VORN::gDataFrame = PcodeCubeFrame(frame);
    VORN::RenderMethod::Run(&g_cubePrim.head);
    VORN::gDataFrame = 0;
    VORN::RenderMethod::Run(&g_quadPrim.head);
    VORN::RenderMethod::Run(&g_greyPrim.head);
    port_->End();
    // Compares against the count taken before the first Run, so earlier draws don't matter. A
    // method that skips a draw or a pass makes the frame fail.
    return VORN::GetDrawCalls() - draws == 5;  // wall, cube, quad, two passes
  }

 private:
};

}  // namespace

// The caller owns the scene and deletes it through Scene's virtual destructor.
Scene* MakePcodeScene() { return new PcodeScene; }

}  // namespace vorndemo
