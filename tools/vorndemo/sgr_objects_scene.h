// "sgr-objects": the scene renderer's scene objects and model instances.
// 120 objects on four rings orbit the camera (at the origin, looking down
// -z), each with four levels of detail chosen by projected size (a red box
// near, a green cylinder, a blue box, a yellow box far), lit through light
// blocks by the render-method module's "LitTextured". The first object also
// holds a grey floor under the nearest ring and the stencil shadow it casts
// on it (two overlapping dark quads that darken the floor once); the second
// a skinned bar on two bones whose upper bone sways ("SkinnedLitTextured",
// its palette copied from the object's bones into the animation system's
// skin buffer).
//
// The module is the data set's (data/vornrm.big under the build folder), the
// models are written by vornobj from the module's method images
// (tools/data_vorn/stage) at load. Shared by vorndemo, its tests and the
// objects bench.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tools/vorndemo/scene.h"

class DynamicLoader;
struct SGRObject;
namespace VORN {
class Model;
}

namespace vorndemo::sgrobjects {

constexpr int kObjects = 120;
constexpr int kRings = 4;
constexpr int kLevels = 4;
constexpr float kFov = 60.0f;
constexpr float kNear = 0.5f, kFar = 200.0f;
constexpr uint32_t kClear = 0xFF182028u;
// Projected sizes (pixels at 640 wide) where the levels change.
constexpr float kLevelSizes[kLevels - 1] = {70.0f, 35.0f, 17.0f};
// The rings' distances from the camera and heights.
constexpr float kRingRadius[kRings] = {6.0f, 12.0f, 24.0f, 48.0f};
constexpr float kRingHeight[kRings] = {-0.5f, 1.2f, 4.0f, 9.0f};
constexpr float kFloorY = -2.2f;
constexpr float kFloorZ = -6.0f;
// The two shadow quads (1.6 x 1.2 on the floor) from the first object's
// position, in x and z.
constexpr float kShadowOffsets[2][2] = {{-0.9f, -0.9f}, {-0.2f, -0.4f}};

// A linked object: its image copied into the library's heap.
struct Linked {
  DynamicLoader* loader = nullptr;
  uint8_t* image = nullptr;
  uint32_t bytes = 0;
  // The model named so (null when absent or refused).
  VORN::Model* Model(const char* name) const;
  // Unloads and frees (also on destruction).
  void Release();
  ~Linked() { Release(); }
};
// The render-method module out of the build's data/vornrm.big.
bool LinkModule(Linked* out, std::string* error);
// Models written by vornobj from `description`, which may name the module's
// method images (lit_textured.img, unlit_colour.img,
// skinned_lit_textured.img) and the 8 x 8 white shape file "white.shp".
bool LinkModels(const char* description, Linked* out, std::string* error);
// The same with more files beside the description (name -> contents).
bool LinkModels(const char* description, const std::map<std::string, std::string>& files, Linked* out,
                std::string* error);

// The linked module and models, the objects and their matrices.
class World {
 public:
  World() = default;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // After SGR_init: links the module and the models and makes the objects.
  // False with the reason.
  bool Load(std::string* error);
  // Moves the objects to frame `frame` (the orbit and the bar's sway).
  void Move(uint32_t frame);
  // Updates every object and draws render groups 0..2 (inside a frame).
  void Draw();
  // The same models drawn straight through VORN::Model::Draw, each object's
  // level as last selected (the bench's baseline).
  void DrawDirect();
  // Models drawn by the last Draw.
  int DrawnModels() const { return drawn_; }
  VORN::Model* LevelModel(int level) const { return levels_[level]; }

 private:
  Linked module_, models_;
  VORN::Model* levels_[kLevels] = {};
  VORN::Model* floor_ = nullptr;
  VORN::Model* shadow_ = nullptr;
  VORN::Model* bar_ = nullptr;
  SGRObject* objects_[kObjects] = {};
  int drawn_ = 0;
};

// The scene in its own display (vorndemo --scene sgr-objects).
int RunSgrObjectsScene(const DisplayOptions& options);

}  // namespace vorndemo::sgrobjects
