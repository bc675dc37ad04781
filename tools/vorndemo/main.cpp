// vorndemo: draws a scene through the graphics device layer, in a window
// (GL) or on the recording device (--null), and can save the last frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
// Set only when the compiler knows __has_feature and the address sanitizer is on. The two tests
// are nested because a compiler without __has_feature could not parse the inner one.
#define KIVO_LEAKCHECK 1
#endif
#endif

#include "os/gpu/readback.h"
#include "os/gpu/recording.h"
#include "os/window.h"
#include "tools/usage.h"
#include "tools/vorndemo/models_scene.h"
#include "tools/vorndemo/particles_scene.h"
#include "tools/vorndemo/scene.h"
#include "tools/vorndemo/sgr_objects_scene.h"
#include "tools/vorndemo/video_scene.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/profiler.h"

// SDL's X11 video keeps a D-Bus connection past SDL_Quit; the leak checker
// of the sanitizer build is told about that library's blocks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// SDL's video on a real display, for the GL device. Mesa's driver keeps
// blocks of its own past its context and is unloaded before the leak check
// could name it: the GL run is not leak-checked (the layer's objects are, by
// its tests and the --null run).
bool OpenDisplay() {
#ifdef KIVO_LEAKCHECK
  // There is no matching __lsan_enable, so blocks this thread allocates from here on are not
  // reported as leaks.
  __lsan_disable();
#endif
  // Video can start and still be headless, so both answers are needed before a GL window is tried.
  if (!os::InitVideo() || os::IsHeadless()) {
    std::fprintf(stderr, "vorndemo: no display opens (use --null to draw without one)\n");
    return false;
  }
  return true;
}

// Printed by the help option and after every message of Fail. The defaults it quotes are set in
// main (640x480, 300 frames, mode 1, fit 0, loss at frame 30 for buffers), so a change there has
// to be made here too.
const char kUsage[] =
    "usage: vorndemo [--scene NAME] [--size WxH] [--frames N] [--png FILE] [--null]\n"
    "                [--mode 0|1] [--lose-at N] [--profile] [--clip FILE] [--wav FILE]\n"
    "                [--fit N] [--widescreen]\n"
    "  --scene NAME  the scene to draw: device (a turning cube over a textured quad),\n"
    "                viewports (nested view ports, one off the left edge, a cube in each),\n"
    "                stages (a tile per texture-stage operation, blend, fog and address mode;\n"
    "                lit spheres), textures (a tile per shape type through the library's\n"
    "                textures and primitive states, the default shape, a turning palette),\n"
    "                pcode (render methods assembled at build time: a static-stream\n"
    "                cube of two frames, an indexed textured quad, a two-pass quad whose\n"
    "                second pass adds, a wall in the fog),\n"
    "                skin (a tube on two bones bending over time, skinned in software by\n"
    "                a render method and lit by three directional lights),\n"
    "                display (the graphics library opens the display itself\n"
    "                and the device scene is drawn through it), buffers (100 wobbling\n"
    "                meshes through the library's skinning buffers and an effect\n"
    "                chosen for the device; the device is lost at frame 30),\n"
    "                text (lines in the built-in font through the library's font host:\n"
    "                colours, one half transparent, scales 1 to 3), models (model objects\n"
    "                written by vornobj and linked by the loader: figures with a hidden\n"
    "                group and children, a morphed block, a floor, batches of lines and\n"
    "                a textured quad), particles (smoke from three chimneys through a\n"
    "                particle system: puffs rise, grow and fade, and expire after 3 s),\n"
    "                sgr-frame (the scene renderer opens the display and brackets the\n"
    "                frames: a wire cube in 3-D, 2-D tiles, the safe-frame outline, the\n"
    "                frame rate and its message log as debug texts),\n"
    "                sgr-2d (the scene renderer's 2-D services: a composed and a direct\n"
    "                texture page, lines, quads, a strip, a draw array, text drawn into\n"
    "                a shape, the first frame's screen grab drawn back),\n"
    "                sgr-objects (the scene renderer's scene objects: 120 objects of four\n"
    "                levels of detail orbiting the camera, lit by light blocks, one\n"
    "                casting a stencil shadow on a floor, a skinned bar on two bones),\n"
    "                video (the stream player plays a clip with its sound, each frame\n"
    "                drawn centred; a sixtieth of a second of the clip per frame),\n"
    "                sgsmvideo (the scene renderer plays the clip full screen as the game\n"
    "                plays its movies: sized for --fit and --widescreen, bars round it;\n"
    "                it ends at the clip's end or after --frames frames),\n"
    "                cs FILE (a scene image loaded as the game loads one: names bound\n"
    "                by the render manager's symbol table, its model and texture files\n"
    "                through the asynchronous loader, then finished and drawn by the\n"
    "                scene loader from a fixed camera above the halfway line; an image\n"
    "                in a folder named data runs in that folder's parent, e.g. --scene\n"
    "                cs data/BEscene.cs from the build folder), feplayer (the front\n"
    "                end's 3-D player turned by a scripted pad, then a mouse drag;\n"
    "                run from the build folder)\n"
    "  --size WxH    back-buffer size (default 640x480)\n"
    "  --frames N    frames to draw, then stop (default 300; 0: until the window closes)\n"
    "  --png FILE    save the last frame's back buffer as a PNG (the sgr scenes: the\n"
    "                scene renderer's screenshot, taken before the frame's present)\n"
    "  --null        draw on the recording device (no window, nothing rasterised)\n"
    "  --mode M      display: 0 full screen (a desktop-sized window showing the back\n"
    "                buffer scaled), 1 windowed (default)\n"
    "  --lose-at N   display, buffers: the device is lost at frame N and restored\n"
    "  --clip FILE   video, sgsmvideo: the clip (default data/movies/synth640.mad)\n"
    "  --fit N       sgsmvideo: fit type 0, 1 or 2 (default 0)\n"
    "  --widescreen  sgsmvideo: size the picture for a 16:9 display\n"
    "  --wav FILE    video: capture the sound into a WAV file instead of playing it\n"
    "  --profile     print each profiler timer's mean and peak share of a frame\n"
    "                (40 = the whole frame) over the last 32 frames\n";

// Set by DemoProc and read by the frame loop in main. It is local to this file, so the scenes that
// main starts through DisplayOptions cannot see it.
bool g_quit = false;

// The close message is answered here and not passed on, so the window is still there when the loop
// notices g_quit. main destroys it itself, once the scene, the device and the adapter are gone.
os::LResult DemoProc(os::WindowHandle w, uint32_t message, os::WParam wp, os::LParam lp) {
  if (message == os::WMSG_CLOSE || (message == os::WMSG_KEYDOWN && wp == os::VKEY_ESCAPE)) {
    g_quit = true;
    return 0;
  }
  return os::DefaultWindowProc(w, message, wp, lp);
}

// The scene's drawing, a timer of the profiler.
VORN::ProfileTimer g_sceneTimer("vorndemo scene", 0xFF40C0FFu);

void PrintProfile() {
  std::printf("vorndemo: profile, share of a frame (40 = the whole frame) over the last 32 frames\n");
  for (const VORN::ProfileTimer* t = VORN::ProfileTimer::First(); t; t = t->Next()) {
    std::printf("  %-16s mean %6.2f  peak %6.2f\n", t->name, static_cast<double>(t->MeanShare()),
                static_cast<double>(t->peakShare));
  }
}

// Returns the exit code so that main can write return Fail(...). 2 means a bad command line;
// failures while setting up or drawing give 1.
int Fail(const char* text) {
  std::fprintf(stderr, "vorndemo: %s\n%s", text, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is answered before the heap is mapped and before the arguments are checked, so it works
  // even where the heap cannot be had.
  if (kvtool::AnswerHelp(argc, argv, kUsage)) return 0;
  // The library's objects and the scenes' shapes reach each other through
  // 32-bit words: they live on the game heap, below 2 GiB.
  if (!VORN::UseGameHeap(64u << 20)) {
    // The heap asked for is 64 << 20 = 67,108,864 bytes, 64 MiB. It has to exist before a scene or
    // a library object is made, so the run stops here without it.
    std::fprintf(stderr, "vorndemo: no game heap could be mapped below 2 GiB\n");
    return 1;
  }
  std::string scene = "device", png, sceneFile;
  uint32_t width = 640, height = 480, frames = 300;
  bool null = false, profile = false;
  int mode = 1;
  // UINT32_MAX stands for "not given", which lets the buffers scene put in its own frame further
  // down without overriding a frame the user asked for.
  uint32_t loseAt = UINT32_MAX;
  vorndemo::VideoOptions video;
  int fit = 0;
  bool widescreen = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // An option that takes a value matches only when another argument follows. A final --png with
    // nothing after it therefore falls through the whole chain and is reported as an unknown
    // argument.
    bool more = i + 1 < argc;
    if (std::strcmp(a, "--scene") == 0 && more) {
      scene = argv[++i];
      if (scene == "cs") {
        // This scene takes a second word. The test for a leading '-' catches a forgotten file: in
        // "--scene cs --null" the option would otherwise be swallowed as the file's name.
        if (i + 1 >= argc || argv[i + 1][0] == '-') return Fail("--scene cs wants the scene image's file");
        sceneFile = argv[++i];
      }
    } else if (std::strcmp(a, "--size") == 0 && more) {
      // Both numbers must be read: "640x480" converts two and passes, "640" converts one and is
      // refused. The limits themselves, 16 and 4096, are allowed.
      if (std::sscanf(argv[++i], "%ux%u", &width, &height) != 2 || width < 16 || height < 16 || width > 4096 ||
          height > 4096) {
        return Fail("--size wants WxH between 16 and 4096");
      }
    } else if (std::strcmp(a, "--frames") == 0 && more) {
      frames = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(a, "--png") == 0 && more) {
      png = argv[++i];
    } else if (std::strcmp(a, "--null") == 0) {
      null = true;
    } else if (std::strcmp(a, "--mode") == 0 && more) {
      mode = std::atoi(argv[++i]);
      if (mode != 0 && mode != 1) return Fail("--mode wants 0 or 1");
    } else if (std::strcmp(a, "--profile") == 0) {
      profile = true;
    } else if (std::strcmp(a, "--clip") == 0 && more) {
      video.clip = argv[++i];
    } else if (std::strcmp(a, "--fit") == 0 && more) {
      fit = std::atoi(argv[++i]);
    } else if (std::strcmp(a, "--widescreen") == 0) {
      widescreen = true;
    } else if (std::strcmp(a, "--wav") == 0 && more) {
      video.wav = argv[++i];
    } else if (std::strcmp(a, "--lose-at") == 0 && more) {
      loseAt = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      return Fail("unknown argument");
    }
  }
  // 0 means "until the window closes", but a recording run has no window to close and a saved
  // picture needs a known last frame, so both are cut to one frame.
  if (frames == 0 && (null || !png.empty())) frames = 1;
  // These scenes open the display themselves, so they are run from their options alone and main
  // returns before it makes a window, an adapter or a device of its own. A new scene of this kind
  // needs its name both here and in the chain below.
  if (scene == "display" || scene == "buffers" || scene == "sgr-frame" || scene == "sgr-2d" ||
      scene == "sgr-objects" || scene == "cs" || scene == "sgsmvideo" || scene == "feplayer") {
    if (null) {
      os::InitVideo("dummy");  // the library's window, on no display
    } else {
      if (!OpenDisplay()) return 1;
    }
    vorndemo::DisplayOptions o;
    o.width = width;
    o.height = height;
    o.frames = frames;
    o.mode = mode;
    o.loseAt = loseAt;
    o.null = null;
    o.png = png;
    // The buffers scene is there to show a lost device, so it gets a loss at frame 30 unless
    // --lose-at named another; the other scenes keep the "not given" value.
    if (scene == "buffers" && loseAt == UINT32_MAX) o.loseAt = 30;
    // The last arm has no test of its own: a name let in by the condition above but left out of
    // this chain would run the display scene.
    int rc = scene == "buffers"     ? vorndemo::RunBuffersScene(o)
             : scene == "sgr-frame" ? vorndemo::RunSgrFrameScene(o)
             : scene == "sgr-2d"    ? vorndemo::RunSgr2dScene(o)
             : scene == "sgr-objects" ? vorndemo::sgrobjects::RunSgrObjectsScene(o)
             : scene == "cs"          ? vorndemo::RunSgrCsScene(o, sceneFile)
             : scene == "feplayer"    ? vorndemo::RunSgrFEPlayerScene(o)
             : scene == "sgsmvideo"   ? vorndemo::RunSgsmVideoScene(o, video.clip, fit, widescreen)
                                    : vorndemo::RunDisplayScene(o);
    if (profile) PrintProfile();
    os::ShutdownVideo();
    return rc;
  }
  // At most one of the names below matches. With none the pointer stays null, and the run ends
  // before a window or a device exists.
  std::unique_ptr<vorndemo::Scene> drawn;
  if (scene == "device") drawn.reset(vorndemo::MakeDeviceScene());
  if (scene == "stages") drawn.reset(vorndemo::MakeStagesScene());
  if (scene == "viewports") drawn.reset(vorndemo::MakeViewportsScene());
  if (scene == "textures") drawn.reset(vorndemo::MakeTexturesScene());
  if (scene == "pcode") drawn.reset(vorndemo::MakePcodeScene());
  if (scene == "skin") drawn.reset(vorndemo::MakeSkinScene());
  if (scene == "text") drawn.reset(vorndemo::MakeTextScene());
  if (scene == "models") drawn.reset(vorndemo::MakeModelsScene());
  if (scene == "particles") drawn.reset(vorndemo::MakeParticlesScene());
  if (scene == "video") {
    // Pacing is asked for only when a window shows the clip and no picture is to be saved.
    video.paced = !null && png.empty();
    drawn.reset(vorndemo::MakeVideoScene(video));
  }
  if (!drawn) return Fail("unknown scene");
  if (frames == 0 && (null || !png.empty())) frames = 1;

  os::WindowHandle window = nullptr;
  gpu::Adapter* adapter = nullptr;
  if (null) {
    // SDL's dummy video: the library's probe of the driver finds no display
    // and describes the null device, whatever display the run could reach.
    os::InitVideo("dummy");
    adapter = gpu::Adapter::CreateRecording(gpu::SDK_VERSION, gpu::DefaultFacts());
  } else {
    if (!OpenDisplay()) return 1;
    window = os::CreateAppWindow("vorndemo", os::WINDOW_POS_CENTRED, os::WINDOW_POS_CENTRED, static_cast<int>(width),
                                 static_cast<int>(height), os::WINDOW_OPENGL, DemoProc);
    // A window that failed to open leaves the adapter null too, so the one check below covers both
    // failures.
    adapter = window ? gpu::Adapter::Create(gpu::SDK_VERSION) : nullptr;
  }
  if (!adapter) {
    std::fprintf(stderr, "vorndemo: no window or adapter\n");
    return 1;
  }
  // On a recording run the window in here is null. The depth buffer has a stencil part (D24S8)
  // beside its 24 bits of depth.
  gpu::PresentParameters pp{width, height, gpu::FMT_X8R8G8B8, 1, 0, gpu::SWAPEFFECT_DISCARD, window, 1, 1,
                            gpu::FMT_D24S8, 0, 0, 0};
  gpu::Device* device = nullptr;
  gpu::Result r = adapter->CreateDevice(0, gpu::DEVTYPE_HAL, window, gpu::CREATE_MIXED_VERTEXPROCESSING, &pp, &device);
  if (r != gpu::OK) {
    std::fprintf(stderr, "vorndemo: no device (0x%08X)\n", r);
    return 1;
  }
  gpu::AdapterIdentifier id;
  adapter->GetAdapterIdentifier(0, 0, &id);
  std::printf("vorndemo: scene %s, %ux%u, %s\n", scene.c_str(), width, height, null ? "recording device" : id.description);
  // The scene makes its objects on the device once, here; the loop below only draws. A scene that
  // fails to build is not drawn at all.
  if (!drawn->Create(device)) {
    std::fprintf(stderr, "vorndemo: the scene could not be made\n");
    return 1;
  }
  int rc = 0;
  // With frames at 0 only g_quit or a refused frame ends the loop. The counter is also the scene's
  // clock: Draw gets the frame's number and no time.
  for (uint32_t frame = 0; (frames == 0 || frame < frames) && !g_quit; ++frame) {
    os::WindowMessage m;
    while (window && os::PeekWindowMessage(&m, true)) os::DispatchWindowMessage(m);
    // A device that is not ready skips drawing, saving and presenting, but the loop still counts:
    // the frame's number goes up, so a loss uses up frames and does not lengthen the run.
    if (device->TestCooperativeLevel() != gpu::OK) continue;
    bool drawnOk;
    {
      // The inner braces end the timer right after Draw, so the scene's share leaves out the
      // read-back, the PNG and Present.
      VORN::ProfileScope timed(g_sceneTimer);
      drawnOk = drawn->Draw(device, frame);
    }
    if (!drawnOk) {
      std::fprintf(stderr, "vorndemo: frame %u was refused\n", frame);
      rc = 1;
      break;
    }
    // True on the last frame only: with 300 frames, at frame 299. The picture is read before
    // Present because the discard swap effect does not promise the back buffer's contents
    // afterwards.
    if (frame + 1 == frames && !png.empty()) {
      gpu::Picture picture;
      std::string error;
      // WritePng runs only if the read-back worked. When the read-back itself fails, error is
      // still empty and the message ends without a reason.
      if (gpu::ReadBackBuffer(device, &picture) != gpu::OK || !gpu::WritePng(png, picture, &error)) {
        std::fprintf(stderr, "vorndemo: no picture saved %s\n", error.c_str());
        rc = 1;
      } else {
        std::printf("vorndemo: frame %u saved to %s\n", frame, png.c_str());
      }
    }
    device->Present(nullptr, nullptr, nullptr, nullptr);
    // One tick for each presented frame: turns skipped for a lost device and a refused frame do
    // not reach it, so they do not count among the profiler's frames.
    VORN::Profiler::FrameTick();
  }
  if (profile) PrintProfile();
  // From doubles as the test for a recording device, so the GL run prints no count. The counts
  // live in the device and have to be read before it is released.
  if (gpu::RecordingDevice* rec = gpu::RecordingDevice::From(device)) {
    std::printf("vorndemo: %u draws recorded\n", rec->Count(gpu::Call::kDrawIndexedPrimitive) +
                                                   rec->Count(gpu::Call::kDrawPrimitiveUP) +
                                                   rec->Count(gpu::Call::kDrawIndexedPrimitiveUP));
  }
  // The order matters: the scene's objects were made on the device, the device came from the
  // adapter, and the GL device draws into the window. Each goes before the thing it depends on,
  // and video shuts down last.
  drawn.reset();
  device->Release();
  adapter->Release();
  if (window) os::DestroyAppWindow(window);
  os::ShutdownVideo();
  return rc;
}
