// "sgr-objects" in its own display: the renderer started with stencil
// shadows wanted, the world of sgr_objects_scene.h moved and drawn each
// frame.
#include <cstdio>
#include <filesystem>

#include "platform/settings.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/grab.h"
#include "render/sgr/memory.h"
#include "render/sgr/objects.h"
#include "render/sgr/quirks.h"
#include "tools/vorndemo/sgr_objects_scene.h"
#include "vorn/gfx/context.h"

namespace vorndemo::sgrobjects {

int RunSgrObjectsScene(const DisplayOptions& o) {
  gpu::AdapterFacts facts;
  // The shell's card check: stencil shadows wanted (the display keeps a
  // stencil buffer), point lights off on a device without shaders.
  SGR_applyCardQuirks();
  if (!StartSgrScene(o, "vorndemo sgr-objects", &facts)) return 1;
  SGR_setPerspective(kFov, kNear, kFar);
  SGR_setClearColour(((kClear >> 16) & 0xFF) / 255.0f, ((kClear >> 8) & 0xFF) / 255.0f, (kClear & 0xFF) / 255.0f);
  int rc = 0;
  {
    World world;
    std::string error;
    if (!world.Load(&error)) {
      std::fprintf(stderr, "vorndemo: %s\n", error.c_str());
      rc = 1;
    } else {
      std::printf("vorndemo: scene sgr-objects, %.0fx%.0f, %d objects, stencil %d\n", SGR_getScreenWidth(),
                  SGR_getScreenHeight(), SGR_getSceneObjectCount(), SGR_getShadowCapability());
      for (uint32_t frame = 0; o.frames == 0 || frame < o.frames; ++frame) {
        world.Move(frame);
        SGR_beginFrame(true);
        world.Draw();
        SGR_endFrame();
      }
      if (!SgrPictureSaved(o)) rc = 1;
    }
    SGR_deleteObjects();
  }
  EndSgrScene();
  return rc;
}

}  // namespace vorndemo::sgrobjects
