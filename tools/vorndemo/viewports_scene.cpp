/*
 * Draws one turning cube into three view ports of a single target, to exercise nesting of ports
 * and their separate rectangles, clear colours and matrices. The free functions compute layout,
 * camera and cube placement from their arguments alone, so a caller can work out the same numbers
 * as the scene. Create sets up the ports and fills the vertex and index buffers once. Draw then
 * opens the main port, runs the two others inside it, and sends the same buffers through DrawPort
 * for each, with the matrices of whichever port is current.
 */
#include "tools/vorndemo/viewports_scene.h"

#include <cmath>
#include <cstring>

#include "os/gpu/recording.h"
#include "tools/vorndemo/scene.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/statecache.h"

namespace vorndemo {

// Edges are floored to whole pixels. For 640 x 480 the inner port is 256 x 192 at (352, 38); the
// hanging one is 400 x 192 at (-100, 264), so 300 of its columns lie on the target.
void ViewportsLayout(uint32_t width, uint32_t height, PortLayout out[3]) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  out[0] = {0, 0, w, h, 0xFF203040u};
  out[1] = {std::floor(w * 0.55f), std::floor(h * 0.08f), std::floor(w * 0.4f), std::floor(h * 0.4f),
            0xFF803020u};
  out[2] = {-100, std::floor(h * 0.55f), std::floor(w * 0.625f), std::floor(h * 0.4f), 0xFF206030u};
}

// Moves the world 6 units down -z. The cube's corners are at most 1.74 from its centre, so they
// stay between about 4.2 and 7.8 in front of the camera, well inside the near and far planes.
VORN::Matrix44 ViewportsView() {
  VORN::Matrix44 view;
  view.MakeTranslation(0, 0, -6.0f);
  return view;
}

// Angles are in radians and depend on `frame` alone. The turn starts at 0.6 and grows by 0.03, so
// frame 10 stands at 0.9 and a full turn takes about 209 frames; the tilt is fixed.
VORN::Matrix44 ViewportsCubeWorld(uint32_t frame) {
  const float a = 0.6f + static_cast<float>(frame) * 0.03f, b = 0.45f;
  VORN::Matrix44 turn, tilt;
  turn.SetIdentity();
  turn.m[0][0] = std::cos(a);
  turn.m[0][2] = -std::sin(a);
  turn.m[2][0] = std::sin(a);
  turn.m[2][2] = std::cos(a);
  tilt.SetIdentity();
  tilt.m[1][1] = std::cos(b);
  tilt.m[1][2] = std::sin(b);
  tilt.m[2][1] = -std::sin(b);
  tilt.m[2][2] = std::cos(b);
  turn.MultiplyBy(tilt);
  return turn;
}

namespace {

// Copied byte for byte into the vertex buffer, so the fields must keep the order kCubeFvf
// declares: position, then colour, 16 bytes in total.
struct CubeVertex {
  float x, y, z;
  uint32_t colour;
};
constexpr uint32_t kCubeFvf = gpu::FVF_XYZ | gpu::FVF_DIFFUSE;

// ToDevice copies raw bytes without transposing, so the two matrix types must agree in element
// order as well as in the size checked here.
static_assert(sizeof(gpu::Matrix) == sizeof(VORN::Matrix44));
gpu::Matrix ToDevice(const VORN::Matrix44& m) {
  gpu::Matrix out;
  std::memcpy(&out, &m, sizeof out);
  return out;
}

class ViewportsScene : public Scene {
 public:
  // The context goes before the recording adapter is withdrawn, and the adapter must be withdrawn
  // because it points at `facts_`, a member about to die. The null tests cover a Create that
  // returned early.
  ~ViewportsScene() override {
    if (context_) {
      context_->UnregisterSymbols();
      delete context_;
    }
    VORN::UseRecordingAdapter(nullptr);
    if (vertices_.buffer) vertices_.buffer->Release();
    if (indices_.buffer) indices_.buffer->Release();
  }

  bool Create(gpu::Device* device) override {
    // The adapter facts have to be in place before the context is made and initialised.
    if (gpu::RecordingDevice::From(device)) {
      facts_ = gpu::DefaultFacts();
      VORN::UseRecordingAdapter(&facts_);
    }
    context_ = new VORN::Context;
    context_->Init();  // the caps come from the attached device
    target_ = context_->CreateRenderTarget();
    if (!target_->Attach(device)) return false;
    float w, h;
    target_->GetSize(&w, &h);
    PortLayout layout[3];
    ViewportsLayout(static_cast<uint32_t>(w), static_cast<uint32_t>(h), layout);
    for (int i = 0; i < 3; ++i) {
      ports_[i] = target_->CreateViewPort();
      ports_[i]->SetRectangle(layout[i].x, layout[i].y, layout[i].width, layout[i].height, 0, 1);
      // The aspect comes from the requested rectangle, not from its visible part, so the cube in
      // the hanging port is cut off and not squeezed.
      ports_[i]->SetPerspective(kViewportsFov, layout[i].width / layout[i].height, kViewportsNear,
                                kViewportsFar);
      ports_[i]->SetViewMatrix(ViewportsView());
      ports_[i]->SetClearColour(layout[i].clearColour);
    }

    static const uint32_t kColours[6] = {0xFFE04040, 0xFF40C040, 0xFF4060E0,
                                         0xFFE0C040, 0xFFC040C0, 0xFF40C0C0};
    // Four corners for each face, 24 in place of 8, because a corner shared between faces could
    // carry just one colour.
    static const float kFaces[6][4][3] = {
        {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
        {{1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}},
        {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}},
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
        {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}},
    };
    if (device->CreateVertexBuffer(24 * sizeof(CubeVertex), gpu::USAGE_WRITEONLY, kCubeFvf, gpu::POOL_MANAGED,
                                   &vertices_.buffer) != gpu::OK ||
        device->CreateIndexBuffer(36 * 2, gpu::USAGE_WRITEONLY, gpu::FMT_INDEX16, gpu::POOL_MANAGED,
                                  &indices_.buffer) != gpu::OK) {
      return false;
    }
    vertices_.stride = sizeof(CubeVertex);
    uint8_t* p = nullptr;
    if (vertices_.buffer->Lock(0, 0, &p, 0) != gpu::OK) return false;
    for (int f = 0; f < 6; ++f) {
      for (int k = 0; k < 4; ++k) {
        CubeVertex v{kFaces[f][k][0], kFaces[f][k][1], kFaces[f][k][2], kColours[f]};
        std::memcpy(p + (f * 4 + k) * sizeof(CubeVertex), &v, sizeof(v));
      }
    }
    vertices_.buffer->Unlock();
    if (indices_.buffer->Lock(0, 0, &p, 0) != gpu::OK) return false;
    for (int f = 0; f < 6; ++f) {
      // Two triangles sharing the diagonal 0-2. Face 2 starts at vertex 8 and gives 8, 9, 10 and
      // 8, 10, 11.
      const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
      for (int k = 0; k < 6; ++k) {
        const auto i = static_cast<uint16_t>(f * 4 + quad[k]);
        std::memcpy(p + (f * 6 + k) * 2, &i, 2);
      }
    }
    indices_.buffer->Unlock();
    return true;
  }

  bool Draw(gpu::Device* device, uint32_t frame) override {
    target_->BeginFrame();
    device->SetRenderState(gpu::RS_LIGHTING, 0);
    device->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
    const gpu::Matrix world = ToDevice(ViewportsCubeWorld(frame));
    bool ok = true;
    // The main port, then the two nested in it: each begin suspends the main
    // port and each end resumes it.
    ports_[0]->Begin();
    // DrawPort stands before `&& ok` so that a port is still drawn after an earlier one failed.
    ok = DrawPort(device, world) && ok;
    for (int i = 1; i < 3; ++i) {
      ports_[i]->Begin();
      ok = DrawPort(device, world) && ok;
      ports_[i]->End();
      // Ending a nested port must make the main port current again; if it does not, the frame
      // counts as failed.
      ok = ok && target_->GetCurrentViewPort() == ports_[0];
    }
    ports_[0]->End();
    return ok;
  }

 private:
  // Needs a port that has begun: the clear goes to the current port, and the view and projection
  // are read from the library's published matrices, which differ from port to port.
  bool DrawPort(gpu::Device* device, const gpu::Matrix& world) {
    VORN::GetCurrentRenderTarget()->GetCurrentViewPort()->Clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER);
    const gpu::Matrix view = ToDevice(VORN::ViewPort::gpViewMatrix);
    const gpu::Matrix projection = ToDevice(VORN::ViewPort::gpProjectionMatrix);
    device->SetTransform(gpu::TS_WORLD, &world);
    device->SetTransform(gpu::TS_VIEW, &view);
    device->SetTransform(gpu::TS_PROJECTION, &projection);
    VORN::SetVertexShader(kCubeFvf);
    VORN::SetStreamSource(0, &vertices_);
    VORN::SetPendingIndices(&indices_);
    VORN::SetPendingBaseVertex(0);
    VORN::ApplyIndices();
    VORN::SetPrimitiveType(gpu::PT_TRIANGLELIST);
    // The whole cube: 24 vertices and 12 triangles, matching the buffers filled in Create.
    return VORN::DrawIndexed(0, 24, 0, 0, 12) == gpu::OK;
  }

  gpu::AdapterFacts facts_;
  VORN::Context* context_ = nullptr;
  VORN::RenderTarget* target_ = nullptr;
  VORN::ViewPort* ports_[3] = {};
  VORN::VertexBuffer vertices_;
  VORN::IndexBuffer indices_;
};

}  // namespace

Scene* MakeViewportsScene() { return new ViewportsScene; }

}  // namespace vorndemo
