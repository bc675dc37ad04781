// "cs": a scene image (".cs") loaded as the game loads one (the render
// manager's symbol table as the resolver, the files through the
// asynchronous loader, flushed), finished and drawn by the scene loader's
// frame walk from a fixed camera above the halfway line. The scene's file
// names are relative to the install folder (the one holding data/): for an
// image inside a folder named "data" the scene runs in that folder's
// parent, as the game runs in its install folder; else in the current one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/asynchloader.h"
#include "platform/filedevice.h"
#include "render/rm/manager.h"
#include "render/rm/symboltable.h"
#include "render/rm/varblock.h"
#include "render/sgr/debug.h"
#include "render/sgr/frame.h"
#include "render/sgr/grab.h"
#include "render/sgr/loader.h"
#include "render/sgr/objects.h"
#include "render/sgr/scene.h"
#include "render/sgr/texpool.h"
#include "tools/vorndemo/scene.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/memory.h"

namespace vorndemo {

namespace {

// The camera: high over the touch line at the halfway line, looking at the
// centre spot, the whole pitch and the stands behind it in view.
constexpr float kEye[3] = {-5000.0f, 2700.0f, 0.0f};
constexpr float kTarget[3] = {0.0f, 0.0f, 0.0f};
constexpr float kFov = 60.0f, kNear = 20.0f, kFar = 40000.0f;

void Normalise(float v[3]) {
  const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) v[i] /= n;
}

// The view matrix of a camera at `eye` looking at `target`, y up: the
// inverse of the camera's placement, whose third row points back from the
// target (the view looks down -z).
VORN::Matrix44 LookAt(const float eye[3], const float target[3]) {
  float back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
  Normalise(back);
  const float up[3] = {0.0f, 1.0f, 0.0f};
  float right[3];
  VORN::CrossProduct(up, back, right);
  Normalise(right);
  float trueUp[3];
  VORN::CrossProduct(back, right, trueUp);
  VORN::Matrix44 placement;
  const float* rows[4] = {right, trueUp, back, eye};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) placement.m[r][c] = rows[r][c];
    placement.m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  VORN::Matrix44 view;
  view.SetIdentity();
  VORN::Matrix44::InverseOf(placement, &view);
  return view;
}

// The image, whole, in a block on the game heap (below 2 GiB, as the scene
// loader needs); null with a line when it cannot be read.
uint8_t* ReadImage(const std::string& path, uint32_t* size) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.empty()) {
    std::fprintf(stderr, "vorndemo: cannot read %s\n", path.c_str());
    return nullptr;
  }
  *size = static_cast<uint32_t>(bytes.size());
  auto* block = static_cast<uint8_t*>(VORN::Alloc(*size, "vorndemo scene image"));
  if (block) std::copy(bytes.begin(), bytes.end(), block);
  return block;
}

}  // namespace

int RunSgrCsScene(const DisplayOptions& options, const std::string& path) {
  gpu::AdapterFacts facts;
  DisplayOptions o = options;
  if (!o.png.empty()) o.png = std::filesystem::absolute(o.png).string();  // before the folder changes
  std::string file = path;
  const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
  if (folder.filename() == "data") {
    std::error_code e;
    std::filesystem::current_path(folder.parent_path(), e);
    if (e) {
      std::fprintf(stderr, "vorndemo: cannot work in %s\n", folder.parent_path().c_str());
      return 1;
    }
    file = "data/" + std::filesystem::path(path).filename().string();
  }
  if (!FILESYS_isinitialized() && !FILESYS_init(0, 0, 0)) {
    std::fprintf(stderr, "vorndemo: the file system did not start\n");
    return 1;
  }
  uint32_t size = 0;
  uint8_t* image = ReadImage(file, &size);
  if (!image) return 1;
  if (!StartSgrScene(o, "vorndemo cs", &facts)) {
    VORN::Free(image, size);
    return 1;
  }
  // The scene's page sets are laid into the texture pool, as the render
  // manager's own: without one every page would be refused and bound as the
  // placeholder over the models' own textures (the pitch's grain).
  SGR_createTexturePool(1);
  // The scene's models draw with the render-method module's methods.
  SGR_loadRenderMethodModule();
  AsynchLoader* loader = AsynchLoader::CreateInstance(nullptr, 500);
  loader->InitFat("data/kivo.fat", 500);
  // As many requests as the match's back end takes: the match scene asks
  // for a few hundred files at once, and a refused one loads a placeholder.
  loader->InitRequests(1999);
  SGR_setPerspective(kFov, kNear, kFar);
  // The scene's camera switch (the pitch's near plane, then the default)
  // projects from the render manager's camera block, as in a match: it
  // holds this camera's lens.
  RM_cameraBlock.fov = kFov * 3.14159265f / 180.0f;
  RM_cameraBlock.nearZ = kNear;
  RM_cameraBlock.farZ = kFar;
  SGR_setClearColour(0.05f, 0.05f, 0.08f);

  RM_buildSymbolTable();
  // No match sets the figures' looks here: they wear the generic heads in
  // turn (a head id of 0 names no head file).
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
    RMPlayerRecord& r = RM_vars.player[i];
    r.nHeadTypeID = -(i % 25 + 1);
    r.nHairTypeHiDetID = i % 11;
    r.nHairColourID = i % 13;
  }
  SGSMScene* scene = SGSM_asynchLoadScene(image, size, RM::SceneLoadHelper::NameToPointerResolver);
  int rc = 0;
  if (!scene) {
    std::fprintf(stderr, "vorndemo: %s refused: %s\n", file.c_str(), SGR_getLogLine(0));
    rc = 1;
  } else {
    loader->Flush(nullptr, false);
    SGSM_finishScene(scene);
    RM_freeSymbolTable();
    std::printf("vorndemo: scene %s, %.0fx%.0f, %d objects, %d model instances, %d render slots\n", file.c_str(),
                SGR_getScreenWidth(), SGR_getScreenHeight(), SGR_getSceneObjectCount(), SGR_getModelInstanceCount(),
                SGSM_getRenderSlotCount());
    const VORN::Matrix44 view = LookAt(kEye, kTarget);
    for (uint32_t frame = 0; o.frames == 0 || frame < o.frames; ++frame) {
      SGR_beginFrame(true);
      SGR_setViewMode(false);
      SGR_setViewMatrix(view);
      SGSM_updateScene(scene);
      SGSM_renderScene(scene);
      SGR_endFrame();
    }
    if (!SgrPictureSaved(o)) rc = 1;
    SGSM_purgeScene(scene);
  }
  RM_freeSymbolTable();
  SGR_deleteObjects();
  SGR_freeTexturePool();
  AsynchLoader::DestroyInstance();
  EndSgrScene();
  VORN::Free(image, size);
  return rc;
}

}  // namespace vorndemo
