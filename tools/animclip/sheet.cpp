/*
 * Evaluates one clip through the animation manager and draws the poses as rows of stick figures
 * into an image that is saved as a PNG. WriteSheet registers its own copies of the skeleton and
 * clip blocks, builds the figure from the first, and then turns each chosen frame into bone
 * positions that Canvas joins with lines, once for each of two views. The blocks must be
 * registered before the figure is built and the clip looked up. At the end the evaluators are
 * released and the graph shut down before the blocks' memory is freed.
 */
#include "tools/animclip/sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/eval/records.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/manager/pose_matrices.h"
#include "platform/allocator.h"
#include "platform/memory.h"
#include "tools/shapetool/png_io.h"

namespace animclip {

namespace {

// Each frame takes two cells side by side, so a sheet is 8 * 96 * 2 = 1536 pixels wide, and 32
// frames fill 4 rows or 448 pixels of height.
constexpr int kCellWidth = 96, kCellHeight = 112, kColumns = 8, kMaxFrames = 32;
constexpr float kScale = 1.0f;  // pixels a unit (a player is about 88 tall)
constexpr uint32_t kBackground = 0xFFF4F1E8, kGrid = 0xFFC8C2B0, kCentre = 0xFF404040, kLeft = 0xFF2050D0,
                   kRight = 0xFFD03020, kGround = 0xFF70A060;

// Body bones, their parents (bone 0 the root).
bool LeftSide(int bone) { return (bone >= 6 && bone <= 11) || (bone >= 18 && bone <= 21); }
// A bone on neither side is drawn in the centre colour.
bool RightSide(int bone) { return (bone >= 12 && bone <= 17) || bone >= 22; }

struct Canvas {
  shapetool::Image image;
  // Points outside the image are dropped, so lines may run over its edge without being clipped
  // first.
  void Plot(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.pixels[static_cast<size_t>(y) * image.width + x] = c;
  }
  void Line(float x0, float y0, float x1, float y1, uint32_t c) {
    // Two steps for each pixel of the longer axis leave no gaps: from (0, 0) to (10, 4) takes 20.
    // At least one step is needed, as a line of no length would otherwise divide by zero below.
    const int steps = std::max(1, static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)) * 2));
    for (int i = 0; i <= steps; ++i) {
      const float t = static_cast<float>(i) / steps;
      const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t)), y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
      Plot(x, y, c);
      // The neighbour to the right makes the line thicker.
      Plot(x + 1, y, c);
    }
  }
};

// An aligned, writable copy for the manager to register. It has no destructor: WriteSheet frees
// the memory itself, once the graph is shut down.
struct Block {
  uint8_t* data = nullptr;
  explicit Block(const std::vector<uint8_t>& bytes) {
    data = static_cast<uint8_t*>(MEM_allocaligned("animclip sheet", bytes.size() + 1, 128, 0, 0));
    if (data && !bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  }
};

}  // namespace

std::string WriteSheet(const std::vector<uint8_t>& skeleton, const std::vector<uint8_t>& clips,
                       const std::string& name, const std::string& path, float* lowestFoot) {
  *lowestFoot = 1e9f;
  auto manager = std::make_unique<Animation::AnimationManager>();
  if (manager->StartLibraryWithText(VornAnim::ChannelDeclarations()) != 1) return "the library does not start";
  Block skel(skeleton), anims(clips);
  if (!skel.data || !anims.data) return "no memory";
  if (manager->AddDataBlock(skel.data, static_cast<uint32_t>(skeleton.size())) != 1 ||
      manager->AddDataBlock(anims.data, static_cast<uint32_t>(clips.size())) != 1)
    return "the blocks do not register";
  if (std::string why = manager->BuildFigure(skel.data); !why.empty()) return "the figure: " + why;
  const Animation::AnimationHandle clip = manager->FindAnimation(name.c_str());
  if (!clip.animation) return "no clip " + name;
  const VornAnim::AnimRecord record(clip.animation);
  const int lastFrame = record.LastFrame();
  Animation::EvaluatorPair* pair = manager->AcquireEvaluatorPair(clip.animation);
  if (!pair) return "no evaluator";

  const int frames = std::min(lastFrame + 1, kMaxFrames);
  // Rounds up, so a part-filled row is counted: 20 frames give 27 / 8 = 3 rows.
  const int rows = (frames + kColumns - 1) / kColumns;
  Canvas canvas;
  canvas.image.width = kColumns * kCellWidth * 2;
  canvas.image.height = rows * kCellHeight;
  canvas.image.pixels.assign(static_cast<size_t>(canvas.image.width) * canvas.image.height, kBackground);
  auto pose = std::make_unique<Animation::PoseRecord>();
  manager->ResetBoneRecords(pose.get());
  const float origin[3] = {0, 0, 0}, zero[3] = {0, 0, 0};
  const int pelvis = 1, hips[2] = {18, 22};
  for (int i = 0; i < frames; ++i) {
    // Spreads the drawn frames evenly, first and last included: with a last frame of 100 and 32
    // drawn, i = 1 gives 3.23, so frame 3, and i = 31 gives 100. A single frame would divide by
    // zero.
    const int frame = frames == 1 ? 0 : static_cast<int>(std::lround(static_cast<double>(i) * lastFrame / (frames - 1)));
    // Controller frames: two a stored frame.
    manager->EvaluateBodyLeaf(pair, nullptr, 0, 0, 2.0f * frame, pose.get());
    float p[Animation::kBodyBoneCount][3];
    for (int b = 0; b < Animation::kBodyBoneCount; ++b)
      Animation::BoneWorldTransform(pose->bones, b, origin, zero, p[b], nullptr);
    for (int foot : {20, 21, 24, 25}) *lowestFoot = std::min(*lowestFoot, p[foot][1]);
    // Frame i = 9 lands in column 1 of row 1, at x 192 and y 112.
    const int cx = (i % kColumns) * kCellWidth * 2, cy = (i / kColumns) * kCellHeight;
    const float groundY = cy + kCellHeight - 10.0f;
    for (int view = 0; view < 2; ++view) {
      const float ox = cx + view * kCellWidth + kCellWidth / 2.0f;
      // The figure as the game places it at heading 0 (bone 0 a quarter
      // turn round: forward along -x, its left side along -z). Side:
      // forward to the right; front: its left on the viewer's right.
      const auto at = [&](const float* q, float* x, float* y) {
        *x = ox + (view == 0 ? -q[0] : -q[2]) * kScale;
        *y = groundY - q[1] * kScale;
      };
      canvas.Line(cx + view * kCellWidth + 4.0f, groundY, cx + (view + 1) * kCellWidth - 4.0f, groundY, kGround);
      const auto bone = [&](int a, int b, uint32_t colour) {
        float x0, y0, x1, y1;
        at(p[a], &x0, &y0);
        at(p[b], &x1, &y1);
        canvas.Line(x0, y0, x1, y1, colour);
      };
      for (int b = 2; b < Animation::kBodyBoneCount; ++b) {
        const int parent = Animation::kBodyParents[b];
        // Bones that hang directly from the root get no line; the hips are joined to the pelvis
        // separately below.
        if (parent <= 0) continue;
        bone(parent, b, LeftSide(b) ? kLeft : RightSide(b) ? kRight : kCentre);
      }
      for (int h : hips) bone(pelvis, h, h == hips[0] ? kLeft : kRight);
    }
    // Cell borders and a frame mark (a tick a ten frames along the top).
    for (int x = cx; x < cx + 2 * kCellWidth; ++x) canvas.Plot(x, cy, kGrid);
    for (int y = cy; y < cy + kCellHeight; ++y) canvas.Plot(cx, y, kGrid);
    // Frame 25 gets three ticks, the first one dark. The subtraction darkens kGrid to 0xFF989280
    // without a borrow between its channels.
    for (int t = 0; t < frame / 10 + 1; ++t)
      for (int y = cy + 3; y < cy + 8; ++y) canvas.Plot(cx + 4 + 3 * t, y, t == 0 ? kCentre : kGrid - 0x303030);
  }
  manager->ReleaseEvaluatorPair(pair);
  manager->ShutdownGraph();
  MEM_free(skel.data);
  MEM_free(anims.data);
  std::string error;
  if (!shapetool::WritePng(path, canvas.image, &error)) return error;
  return "";
}

}  // namespace animclip
