// "sgr-2d": the scene renderer's 2-D services in one frame: a composed and
// a direct texture page (built from shape files by the texture pool), lines,
// quads and a strip through the immediate drawing, a draw array, text drawn
// into a shape, and the first frame's screen grab drawn back. The layout is
// sgr_2d_scene.h's, scaled from 320 x 240 by the immediate matrix and the
// draw array's model matrix.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/shape.h"
#include "render/sgr/debug.h"
#include "render/sgr/display.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/frame.h"
#include "render/sgr/grab.h"
#include "render/sgr/immediate.h"
#include "render/sgr/memory.h"
#include "render/sgr/texpool.h"
#include "tools/shapetool/shapetool.h"
#include "tools/vorndemo/scene.h"
#include "tools/vorndemo/sgr_2d_scene.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"

namespace vorndemo {

namespace {

using sgr2d::Box;

constexpr int kFanTriangles = 8;

// The shape file of both pages: the composed page's four members at their
// places, the direct page's checker.
std::vector<uint8_t> PageFile(std::string* error) {
  // An empty result means failure, with the reason in `error`; Make tests for just that. The names
  // cmp1 here and drc1 below are the ones Draw looks the pages up by.
  char description[512];
  std::snprintf(description, sizeof description,
                "page cmp1 0 0 64 64\n"
                "shape red fill:%08X:32x32 at 0,0\n"
                "shape grn fill:%08X:32x32 at 32,0\n"
                "shape blu fill:%08X:32x32 at 0,32\n"
                "shape yel fill:%08X:32x32 at 32,32\n",
                sgr2d::kMemberColours[0], sgr2d::kMemberColours[1], sgr2d::kMemberColours[2],
                sgr2d::kMemberColours[3]);
  std::vector<shapetool::NamedShape> shapes;
  if (!shapetool::BuildPageFile(description, "", &shapes, error)) return {};
  shapetool::Image checker;
  checker.width = checker.height = 32;
  // Shifting by 3 gives the cell number. At x 8, y 0 the cells are 1 and 0, whose exclusive or
  // picks magenta; at x 8, y 8 both are 1 and the result is white again.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) checker.pixels.push_back(sgr2d::kCheckerColours[((x >> 3) ^ (y >> 3)) & 1]);
  shapetool::BuildOptions direct;
  shapetool::ParseLayoutOption("drc1,1,0,32,32,0", &direct.layout, error);
  shapetool::NamedShape shape{"chk", {}};
  if (!shapetool::BuildShape(checker, direct, &shape.chain, error)) return {};
  shapes.push_back(std::move(shape));
  return shapetool::WriteShapeFile(shapes);
}

struct Corner {
  float x, y, u, v;
};

// The texture coordinate is set before the vertex it belongs to, as SGR_addVertex takes the
// position alone. Texture and vertex colour are whatever the caller set last.
void Textured(int type, std::initializer_list<Corner> corners) {
  SGR_beginPrimitives(type);
  for (const Corner& c : corners) {
    SGR_setVertexTexCoord(c.u, c.v, 1.0f, 0.0f);
    SGR_addVertex(c.x, c.y, 0.0f, 1.0f);
  }
  SGR_endPrimitives();
}

// A box as two triangles of a list, the texture's corners at its corners.
void TexturedBox(const Box& b) {
  Textured(1, {{b.x0, b.y0, 0, 0}, {b.x1, b.y0, 1, 0}, {b.x0, b.y1, 0, 1},
               {b.x0, b.y1, 0, 1}, {b.x1, b.y0, 1, 0}, {b.x1, b.y1, 1, 1}});
}

// Leaves its colour set afterwards, so textured drawing that follows has to go back to white
// first, as Draw does before the text.
void ColourBox(const Box& b, uint32_t argb) {
  SGR_setVertexColour(argb);
  SGR_beginPrimitives(1);
  const float v[6][2] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x0, b.y1}, {b.x0, b.y1}, {b.x1, b.y0}, {b.x1, b.y1}};
  for (const auto& p : v) SGR_addVertex(p[0], p[1], 0.0f, 1.0f);
  SGR_endPrimitives();
}

// All pointers start null so that Release can be run on a scene whose Make stopped at any step.
struct Scene2d {
  SGRPageSet* pages = nullptr;
  NuvelShape::Shape* text = nullptr;
  SGRDrawArray* fan = nullptr;
  float* positions = nullptr;
  uint32_t* colours = nullptr;
};

// Needs the renderer started and the texture pool created. On failure it returns at once and
// leaves what it has made for Release to free.
bool Make(Scene2d* s, float scaleX, float scaleY) {
  std::string error;
  // Static, so the file's bytes stay in place after Make returns; SGRPageFile holds only a pointer
  // to them.
  static std::vector<uint8_t> file;
  file = PageFile(&error);
  if (file.empty()) {
    std::fprintf(stderr, "vorndemo: the pages' shape file: %s\n", error.c_str());
    return false;
  }
  const SGRPageFile f{file.data(), file.size()};
  s->pages = SGR_createPageSet("s2d", nullptr, 1, &f);
  // Both pages have to be there, because Draw uses the looked-up textures without a test.
  if (!s->pages || s->pages->count != 2) return false;

  s->text = SHAPE_create(128, 32, 8888, 0, 0, 1024, 0, 0);
  if (!s->text) return false;
  // The text is drawn once, here; the frames only show the shape as a texture.
  SGR_drawTextIntoShape(&s->text, 0, 16, -1, -1, 0, 0, 0, u"KIVO 2005", sgr2d::kTextColour, 1);

  // The fan: centre, then two rim points, a triangle each (the library
  // keeps the arrays' 32-bit addresses: they are on the game heap).
  const uint32_t vertices = 3 * kFanTriangles;
  // Four floats a position make 16 bytes, so the 24 vertices take 384 bytes, and their colours 96.
  // Release must pass the same sizes to VORN::Free.
  s->positions = static_cast<float*>(VORN::Alloc(vertices * 16, "vorndemo sgr-2d fan"));
  s->colours = static_cast<uint32_t*>(VORN::Alloc(vertices * 4, "vorndemo sgr-2d fan"));
  if (!s->positions || !s->colours) return false;
  const uint32_t rim[kFanTriangles] = {0xFFE04040u, 0xFFE0A040u, 0xFFE0E040u, 0xFF40E040u,
                                       0xFF40E0E0u, 0xFF4040E0u, 0xFFA040E0u, 0xFFE040A0u};
  for (int t = 0; t < kFanTriangles; ++t) {
    // Triangle t spans one eighth of the circle. For t 0 the rim points are (232, 44) and about
    // (222.6, 66.6); for t 7 the second angle is a full turn, which closes the fan.
    const float a0 = 6.2831853f * static_cast<float>(t) / kFanTriangles;
    const float a1 = 6.2831853f * static_cast<float>(t + 1) / kFanTriangles;
    const float points[3][2] = {{sgr2d::kFanCentre[0], sgr2d::kFanCentre[1]},
                                {sgr2d::kFanCentre[0] + sgr2d::kFanRadius * std::cos(a0),
                                 sgr2d::kFanCentre[1] + sgr2d::kFanRadius * std::sin(a0)},
                                {sgr2d::kFanCentre[0] + sgr2d::kFanRadius * std::cos(a1),
                                 sgr2d::kFanCentre[1] + sgr2d::kFanRadius * std::sin(a1)}};
    for (int k = 0; k < 3; ++k) {
      const float p[4] = {points[k][0], points[k][1], 0.0f, 1.0f};
      std::memcpy(s->positions + 4 * (3 * t + k), p, sizeof p);
      // The centre is white and both rim points share the triangle's colour, so neighbours meet in
      // a hard edge rather than blending into each other.
      s->colours[3 * t + k] = k == 0 ? 0xFFFFFFFFu : rim[t];
    }
  }
  s->fan = SGRDA_createGouraud(s->positions, s->colours);
  if (!s->fan) return false;
  SGRDA_setDepthTest(s->fan, 0);
  // The same scale as the immediate matrix in RunSgr2dScene, so the fan lines up with the rest: at
  // 640 x 480 its centre lands at (400, 88).
  VORN::Matrix44 scale{{{scaleX, 0, 0, 0}, {0, scaleY, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  SGRDA_setModelMatrix(s->fan, scale);
  return true;
}

void Draw(const Scene2d& s, uint32_t frame) {
  // With the depth test off, later drawing covers earlier drawing, so the order of the calls below
  // decides what is on top.
  SGR_setDepthTest(0);
  SGR_setTextureFilter(0);
  SGR_setTextureClamp(0);
  SGR_setBlendMode(0);

  // The pages.
  SGR_setVertexColour(0xFFFFFFFFu);
  SGR_setShapeTexture(SGRTEX_getTexture(s.pages, 0x636D7031)->image);  // "cmp1"
  TexturedBox(sgr2d::kComposed);
  SGR_setShapeTexture(SGRTEX_getTexture(s.pages, 0x64726331)->image);  // "drc1"
  TexturedBox(sgr2d::kDirect);
  SGR_setShapeTexture(nullptr);

  // The draw array.
  SGRDA_draw(s.fan, kFanTriangles);

  // Lines.
  SGR_setVertexColour(sgr2d::kLineColour);
  // Type 0 takes vertices in pairs, one line each, which is why the centre is added again for
  // every spoke.
  SGR_beginPrimitives(0);
  for (int i = 0; i < 8; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / 8;
    SGR_addVertex(sgr2d::kSpokeCentre[0], sgr2d::kSpokeCentre[1], 0, 1);
    SGR_addVertex(sgr2d::kSpokeCentre[0] + sgr2d::kSpokeRadius * std::cos(a),
                  sgr2d::kSpokeCentre[1] + sgr2d::kSpokeRadius * std::sin(a), 0, 1);
  }
  SGR_endPrimitives();

  // Quads and a strip.
  ColourBox(sgr2d::kOpaqueQuad, sgr2d::kOpaqueColour);
  // Has to follow the opaque quad: its alpha of 0x80 lets the orange show through where they
  // overlap, from (188, 108) to (208, 128).
  ColourBox(sgr2d::kBlendQuad, sgr2d::kBlendColour);
  const Box& st = sgr2d::kStrip;
  SGR_beginPrimitives(2);
  for (int i = 0; i <= 4; ++i) {
    const float x = st.x0 + (st.x1 - st.x0) * static_cast<float>(i) / 4;
    // Red falls as blue rises, in whole numbers: column 1 has blue 63 and red 192, giving
    // 0xFFC0003F. The five columns of two vertices make eight triangles.
    const uint32_t c = 0xFF000000u | static_cast<uint32_t>(255 - 255 * i / 4) << 16 | static_cast<uint32_t>(255 * i / 4);
    SGR_setVertexColour(c);
    SGR_addVertex(x, st.y0, 0, 1);
    SGR_addVertex(x, st.y1, 0, 1);
  }
  SGR_endPrimitives();

  // The text's shape.
  SGR_setVertexColour(0xFFFFFFFFu);
  SGR_setShapeTexture(s.text);
  TexturedBox(sgr2d::kText);
  SGR_setShapeTexture(nullptr);

  // The first frame, grabbed at its end, drawn back.
  if (frame == 0) SGR_requestScreenGrabSized(128, 128, 32);
  if (SGR_getGrabTexture()) {
    SGR_setGrabTexture();
    TexturedBox(sgr2d::kGrab);
    SGR_setShapeTexture(nullptr);
  }
}

// Users go before what they use: the draw arrays before the vertex memory they point to, and the
// shape textures before the text's shape. The page set has no call of its own and goes with the
// texture pool.
void Release(Scene2d* s, uint32_t vertices) {
  SGRDA_freeAll();
  SGR_flushShapeTextures();
  if (s->text) SHAPE_free(s->text);
  if (s->positions) VORN::Free(s->positions, vertices * 16);
  if (s->colours) VORN::Free(s->colours, vertices * 4);
  SGR_freeTexturePool();
}

}  // namespace

int RunSgr2dScene(const DisplayOptions& o) {
  gpu::AdapterFacts facts;
  if (!StartSgrScene(o, "vorndemo sgr-2d", &facts)) return 1;
  SGR_createTexturePool(0);
  const float sx = SGR_getScreenWidth() / 320.0f, sy = SGR_getScreenHeight() / 240.0f;
  const uint32_t c = sgr2d::kClearColour;
  // Splits the colour into channels from 0 to 1; the red byte 0x18 is 24, about 0.094. The alpha
  // byte is dropped.
  SGR_setClearColour(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f);
  std::printf("vorndemo: scene sgr-2d, %.0fx%.0f\n", SGR_getScreenWidth(), SGR_getScreenHeight());
  Scene2d scene;
  int rc = 0;
  // Doesn't return on failure: a nonzero `rc` skips the frames and the picture, but Release and
  // EndSgrScene still run.
  if (!Make(&scene, sx, sy)) {
    std::fprintf(stderr, "vorndemo: the sgr-2d scene could not be made\n");
    rc = 1;
  }
  const float matrix[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // A frame count of 0 means the loop has no end of its own.
  for (uint32_t frame = 0; rc == 0 && (o.frames == 0 || frame < o.frames); ++frame) {
    SGR_beginFrame(true);
    SGR_setViewMode(true);
    SGR_setImmediateMatrix(matrix);
    Draw(scene, frame);
    SGR_endFrame();
  }
  if (rc == 0 && !SgrPictureSaved(o)) rc = 1;
  Release(&scene, 3 * kFanTriangles);
  EndSgrScene();
  return rc;
}

}  // namespace vorndemo
