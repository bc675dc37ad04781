/*
 * Draws a turning cube in front of a checkered quad by calling the gpu device directly. Create
 * fills a texture, a vertex buffer and an index buffer once; Draw then sets the states it needs
 * and issues both draws, the quad first. The motion depends on the frame number alone, so a frame
 * can be reproduced. The scene must be destroyed while the device that made its resources still
 * exists.
 */
#include <cmath>
#include <cstring>

#include "tools/vorndemo/scene.h"

namespace vorndemo {

namespace {

// Laid out as kCubeFvf says: position, then colour. The size of 16 bytes is also the stream stride
// in Draw.
struct CubeVertex {
  float x, y, z;
  uint32_t colour;
};
// Laid out as kScreenFvf says, with x and y in pixels, so the quad bypasses the three transforms.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
constexpr uint32_t kCubeFvf = gpu::FVF_XYZ | gpu::FVF_DIFFUSE;
constexpr uint32_t kScreenFvf = gpu::FVF_XYZRHW | gpu::FVF_DIFFUSE | 0x100;

// Vectors are rows here, so the product applies a first and b second. The sum needs out to start
// at zero.
gpu::Matrix Multiply(const gpu::Matrix& a, const gpu::Matrix& b) {
  gpu::Matrix out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) out.m[i][j] += a.m[i][k] * b.m[k][j];
    }
  }
  return out;
}

// Axis 0, 1 or 2 is x, y or z; a and b are the other two in cyclic order. Axis 1 gives a = 2 and b
// = 0, so the turn mixes z and x and leaves y alone.
gpu::Matrix Rotation(int axis, float angle) {
  gpu::Matrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  int a = (axis + 1) % 3, b = (axis + 2) % 3;
  float c = std::cos(angle), s = std::sin(angle);
  m.m[a][a] = c, m.m[a][b] = s, m.m[b][a] = -s, m.m[b][b] = c;
  return m;
}

class DeviceScene : public Scene {
 public:
  ~DeviceScene() override {
    if (texture_) texture_->Release();
    if (vertices_) vertices_->Release();
    if (indices_) indices_->Release();
  }

  // Stops at the first failure and leaves what exists to the destructor. The managed pool keeps
  // the contents across a device reset, so nothing here is filled again after a loss.
  bool Create(gpu::Device* device) override {
    // The quad's texture: a 64x64 R5G6B5 checker of two blues with a
    // yellow diagonal.
    if (device->CreateTexture(64, 64, 1, 0, gpu::FMT_R5G6B5, gpu::POOL_MANAGED, &texture_) != gpu::OK) return false;
    gpu::LockedRect locked;
    if (texture_->LockRect(0, &locked, nullptr, 0) != gpu::OK) return false;
    for (int y = 0; y < 64; ++y) {
      // Rows are stepped by the pitch, which may be larger than the 128 bytes of 64 pixels.
      uint8_t* row = static_cast<uint8_t*>(locked.bits) + y * locked.pitch;
      for (int x = 0; x < 64; ++x) {
        // Squares are 8 pixels wide: x = 8, y = 0 gives 1 + 0, odd, so the first blue.
        uint16_t c = ((x / 8 + y / 8) & 1) ? 0x041F : 0x0010;
        if (x == y || x == y + 1) c = 0xFFE0;
        // The low byte goes first: 0xFFE0 is stored as E0, FF.
        row[x * 2] = static_cast<uint8_t>(c), row[x * 2 + 1] = static_cast<uint8_t>(c >> 8);
      }
    }
    texture_->UnlockRect(0);

    // The cube: six faces of four vertices, each face its own colour.
    static const uint32_t kColours[6] = {0xFFE04040, 0xFF40C040, 0xFF4060E0, 0xFFE0C040, 0xFFC040C0, 0xFF40C0C0};
    // Corners run clockwise seen from outside the cube; the culling in Draw relies on this order.
    static const float kFaces[6][4][3] = {
        {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}, {{1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}},
        {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},     {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}},
    };
    // 24 vertices rather than 8, because a corner shared by three faces needs a different colour
    // in each.
    if (device->CreateVertexBuffer(24 * sizeof(CubeVertex), gpu::USAGE_WRITEONLY, kCubeFvf, gpu::POOL_MANAGED,
                                   &vertices_) != gpu::OK ||
        device->CreateIndexBuffer(36 * 2, gpu::USAGE_WRITEONLY, gpu::FMT_INDEX16, gpu::POOL_MANAGED, &indices_) !=
            gpu::OK) {
      return false;
    }
    uint8_t* p = nullptr;
    if (vertices_->Lock(0, 0, &p, 0) != gpu::OK) return false;
    for (int f = 0; f < 6; ++f) {
      for (int k = 0; k < 4; ++k) {
        CubeVertex v{kFaces[f][k][0], kFaces[f][k][1], kFaces[f][k][2], kColours[f]};
        std::memcpy(p + (f * 4 + k) * sizeof(CubeVertex), &v, sizeof(v));
      }
    }
    vertices_->Unlock();
    if (indices_->Lock(0, 0, &p, 0) != gpu::OK) return false;
    for (int f = 0; f < 6; ++f) {
      const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
      for (int k = 0; k < 6; ++k) {
        // Face 2 starts at vertex 8 and gets 8, 9, 10 and 8, 10, 11; the highest index is 23.
        uint16_t i = static_cast<uint16_t>(f * 4 + quad[k]);
        std::memcpy(p + (f * 6 + k) * 2, &i, 2);
      }
    }
    indices_->Unlock();
    return true;
  }

  // After a failure ok stays false and the remaining draws are skipped. States and transforms are
  // set anew every frame, so they do not depend on what the previous frame or a reset left.
  bool Draw(gpu::Device* device, uint32_t frame) override {
    gpu::Viewport vp;
    device->GetViewport(&vp);
    const float w = static_cast<float>(vp.width), h = static_cast<float>(vp.height);
    bool ok = device->Clear(0, nullptr, gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, 0xFF202830, 1.0f, 0) == gpu::OK;
    ok = ok && device->BeginScene() == gpu::OK;
    // The vertices carry no normals, so their own colours are used unlit.
    device->SetRenderState(gpu::RS_LIGHTING, 0);

    // The textured quad, flat on the screen behind the cube.
    device->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
    // With the depth test off the quad leaves no depth behind, and the cube can cover it wherever
    // they overlap.
    device->SetRenderState(gpu::RS_ZENABLE, 0);
    device->SetTexture(0, texture_);
    device->SetTextureStageState(0, gpu::TSS_MINFILTER, gpu::TEXF_LINEAR);
    device->SetTextureStageState(0, gpu::TSS_MAGFILTER, gpu::TEXF_LINEAR);
    const float x0 = w * 0.08f, y0 = h * 0.55f, x1 = w * 0.92f, y1 = h * 0.95f;
    // Strip order: top left, top right, bottom left, bottom right. u runs to 4, repeating the
    // checker four times across, and the grey lower corners darken the quad downwards.
    const ScreenVertex quad[4] = {{x0 - 0.5f, y0 - 0.5f, 0.9f, 1, 0xFFFFFFFF, 0, 0},
                                  {x1 - 0.5f, y0 - 0.5f, 0.9f, 1, 0xFFFFFFFF, 4, 0},
                                  {x0 - 0.5f, y1 - 0.5f, 0.9f, 1, 0xFFC0C0C0, 0, 1},
                                  {x1 - 0.5f, y1 - 0.5f, 0.9f, 1, 0xFFC0C0C0, 4, 1}};
    device->SetVertexShader(kScreenFvf);
    ok = ok && device->DrawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)) == gpu::OK;
    device->SetTexture(0, nullptr);

    // The cube: world = two turns and a step back; a perspective of 60
    // degrees with z from 1 to 20 mapped to 0..1.
    device->SetRenderState(gpu::RS_ZENABLE, 1);
    device->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_CCW);
    const float t = static_cast<float>(frame) * 0.03f;
    // Turns about y first, then about x at 0.7 of the speed. At 0.03 radians a frame, a full turn
    // about y takes about 209 frames.
    gpu::Matrix world = Multiply(Rotation(1, t), Rotation(0, t * 0.7f));
    // Row 3 is the translation. Set after the turns, it moves the cube up and away without being
    // rotated itself.
    world.m[3][1] = 0.6f;
    world.m[3][2] = 5.0f;
    gpu::Matrix view{};
    for (int i = 0; i < 4; ++i) view.m[i][i] = 1.0f;
    // 0.5236 is half of 60 degrees in radians. q is 20 / 19, so z = 1 gives q - q = 0 and z = 20
    // gives (20q - q) / 20 = 1.
    const float zn = 1.0f, zf = 20.0f, ys = 1.0f / std::tan(0.5236f), q = zf / (zf - zn);
    gpu::Matrix proj{};
    // Scaling by h / w keeps the cube square: at 640 x 480 it is 1.732 x 0.75 = 1.299.
    proj.m[0][0] = ys * h / w;
    proj.m[1][1] = ys;
    proj.m[2][2] = q;
    proj.m[2][3] = 1.0f;
    proj.m[3][2] = -q * zn;
    device->SetTransform(gpu::TS_WORLD, &world);
    device->SetTransform(gpu::TS_VIEW, &view);
    device->SetTransform(gpu::TS_PROJECTION, &proj);
    device->SetVertexShader(kCubeFvf);
    device->SetStreamSource(0, vertices_, sizeof(CubeVertex));
    device->SetIndices(indices_, 0);
    ok = ok && device->DrawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 24, 0, 12) == gpu::OK;
    // EndScene stands first in the condition so that it runs even when an earlier call failed.
    ok = device->EndScene() == gpu::OK && ok;
    return ok;
  }

 private:
  gpu::Texture* texture_ = nullptr;
  gpu::VertexBuffer* vertices_ = nullptr;
  gpu::IndexBuffer* indices_ = nullptr;
};

}  // namespace

// The caller owns the result and deletes it through Scene.
Scene* MakeDeviceScene() { return new DeviceScene; }

}  // namespace vorndemo
