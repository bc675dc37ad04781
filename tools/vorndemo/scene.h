// The demo's scenes: each draws one frame through the device layer.
#pragma once

#include <cstdint>
#include <string>

#include "os/gpu/device.h"

namespace vorndemo {

class Scene {
 public:
  virtual ~Scene() = default;
  // Makes the scene's textures and buffers; false when the device refuses.
  virtual bool Create(gpu::Device* device) = 0;
  // Draws frame `frame` (clear, scene, no present).
  virtual bool Draw(gpu::Device* device, uint32_t frame) = 0;
};

// "device": a cube turning about two axes over a textured quad.
Scene* MakeDeviceScene();
// "stages": a tile per texture-stage operation, blend setting, fog mode and
// address mode, and three lit spheres.
Scene* MakeStagesScene();
// "viewports": nested view ports of the graphics library, each with its own
// clear colour and a perspective cube; one hangs off the left edge.
Scene* MakeViewportsScene();
// "textures": a tile per shape type drawn through the graphics library's
// TARs and GeoPrimStates, the default shape, a P8 tile whose palette turns
// (textures_scene.h).
Scene* MakeTexturesScene();

// "pcode": geoprims drawn by render methods assembled at build time: a
// static-stream cube of two frames, an indexed textured quad, a two-pass
// quad (the second additive) and a fogged wall (pcode_scene.h).
Scene* MakePcodeScene();

// "skin": a tube on two bones bending over time, skinned in software by a
// render method's Pcode and lit through its lighting op (skin_scene.h).
Scene* MakeSkinScene();

// "text": lines in the built-in font drawn by the graphics library's font
// host (text_scene.h).
Scene* MakeTextScene();

// "display": the graphics library opens the display in `mode` (0 full
// screen in a desktop-sized window of its own, 1 windowed) and the device
// scene is drawn through its target; at frame `loseAt` the device is lost
// and the frames resume once it is restored. Returns the exit code.
struct DisplayOptions {
  uint32_t width = 640, height = 480, frames = 300;
  int mode = 1;
  uint32_t loseAt = UINT32_MAX;
  bool null = false;  // the recording adapter
  std::string png;
};
int RunDisplayScene(const DisplayOptions& options);
// "buffers": the graphics library opens the display and draws 100 wobbling
// meshes through skinning buffers with the effect's technique for the device
// (buffers_scene.h); the device is lost at frame `loseAt`.
int RunBuffersScene(const DisplayOptions& options);
// "sgr-frame": the scene renderer opens the display and brackets the
// frames: a wire cube in 3-D, 2-D tiles, the safe frame, the frame rate and
// its log lines as debug texts (sgr_frame_scene.cpp, in vorndemo itself).
int RunSgrFrameScene(const DisplayOptions& options);
// "cs": the scene image `file` loaded as the game loads one (the render
// manager's symbol table, the files through the asynchronous loader),
// finished and drawn by the scene loader from a fixed camera
// (sgr_cs_scene.cpp, in vorndemo itself).
int RunSgrCsScene(const DisplayOptions& options, const std::string& file);
// "feplayer": the front end's 3-D player turned by a scripted pad and
// mouse (sgr_feplayer_scene.cpp); from the build folder.
int RunSgrFEPlayerScene(const DisplayOptions& options);
// The sgr scenes' common start: settings, the screenshot of the last frame
// (--png, saved before its present), the pools, the display titled `title`
// and the renderer. `facts` (the recording adapter's, with --null) must
// outlive the scene. False, with one line, when the renderer did not start.
bool StartSgrScene(const DisplayOptions& options, const char* title, gpu::AdapterFacts* facts);
// With --png, whether the last frame's picture was saved (one line either
// way); true without --png.
bool SgrPictureSaved(const DisplayOptions& options);
// The sgr scenes' common end: the renderer shut down, its pools, the
// recording adapter and the settings let go.
void EndSgrScene();
// "sgsmvideo": the scene renderer's full-screen video playback plays `clip`
// with fit type `fit`, widescreen or not (sgsm_video_scene.cpp, in vorndemo
// itself).
int RunSgsmVideoScene(const DisplayOptions& options, const std::string& clip, int fit, bool widescreen);
// "sgr-2d": the scene renderer's 2-D services (sgr_2d_scene.h): a composed
// and a direct texture page, lines, quads, a strip, a draw array, text drawn
// into a shape and the first frame's screen grab drawn back.
int RunSgr2dScene(const DisplayOptions& options);

}  // namespace vorndemo
