// Scene objects and model instances: the scene renderer's run-time records of
// the drawable things of a scene (a stand, the pitch, a figure, the ball)
// and of the loaded models each one draws.
//
// Both live in fixed arrays (120 objects, 512 instances), taken in order and
// freed together by SGR_deleteObjects. An object holds up to 16 instances,
// sorted by render group (0..30) so that drawing one group is a contiguous
// walk; instances of group 31 or more are kept but never drawn. Each frame
// SGR_updateObject tests the object's sphere against the current view port
// and selects one level of detail per level group by the projected size
// (focal length / -z of the sphere's centre in view space; -1 when the centre
// is not in front of the camera). A level (near, far) accepts a size s >= 0
// when (near < 0 or s < near) and s >= far, and a negative size only when
// near < 0; -1 on either side is unbounded.
//
// A limit (objects, instances, models of an object, page sets, levels of a
// group) refuses the request with one line in the renderer's log. Main
// thread only; nothing allocates.
#pragma once

#include <cstdint>

namespace VORN {
class Model;
struct Matrix44;
}  // namespace VORN
struct SGRPageSet;
struct SGRTextureRecord;
struct SGRLoaderSlot;
struct SGRModel;

constexpr int SGR_MAXOBJECTS = 120;
constexpr int SGR_MAXMODELS = 512;
constexpr int SGR_OBJECTMODELS = 16;
constexpr int SGR_OBJECTPAGESETS = 8;
constexpr int SGR_LEVELGROUPS = 10;
constexpr int SGR_GROUPLEVELS = 10;
constexpr int SGR_RENDERGROUPS = 31;
constexpr int SGR_TEXTUREOVERRIDES = 24;

struct SGRLevelGroup {
  float* levels[SGR_GROUPLEVELS];  // (near, far) pairs inside model instances
  int count;
  int selected;  // -1: none
};

struct SGRTextureOverride {
  uint32_t code;  // four characters, the first in the highest byte
  SGRTextureRecord* texture;
};

struct SGRObject {
  SGRPageSet* pageSets[SGR_OBJECTPAGESETS];
  int pageSetCount;
  SGRLevelGroup levelGroups[SGR_LEVELGROUPS];
  SGRModel* models[SGR_OBJECTMODELS];  // load order, then by render group
  int groupStarts[SGR_RENDERGROUPS];
  int modelCount;  // right after the starts: the end of group 30
  uint32_t renderGroupMask;
  uint8_t visibleThisFrame;
  uint8_t visible;  // 1 at creation; the scene's visibility variable
  const void* bonePalette;  // 64-byte matrices, or null
  const VORN::Matrix44* matrix;  // world matrix; null = identity
  int sphereMode;  // 0 from the largest model, 1 given, 2 given negative: always visible
  float centre[3];
  float radius;
  float irradiance[40];
  float irradianceScale;
  int lightingWord;  // not read
  int overrideCount;
  SGRTextureOverride overrides[SGR_TEXTUREOVERRIDES];
  char shortName[4];
};

struct SGRModel {
  char shortName[4];
  char* fullName;  // in the scene's model-name arena, or null
  int lightingMode;  // 0 none, 1 light block, 2 irradiance, 3 baked, 4 baked ball
  uint8_t bakedApplied;
  uint8_t enabled;
  SGRLoaderSlot* loaderSlot;
  VORN::Model* model;
  const float* matrixVariable;  // 16 floats copied into the model before a draw, or null
  float range[2];  // near, far
  int levelGroup;  // 0..9
  int renderGroup;  // 0..30 drawn
  const float* shadowRecord;  // 4 floats, or null: no stencil shadow
  float shadowStart, shadowFade;
  void* lightBlock;  // the name-table entry of the light or irradiance variable
  int kind;  // 1 HUD ball, 3 ball, 2 others
  uint8_t attached;
  uint8_t fixed;
  int skinned;
  int boneCount;
};

SGRObject* SGR_createObject(const char* shortName);
// Sphere mode 2 for a negative radius, else 1.
void SGR_setObjectSphere(SGRObject* object, const float centre[3], float radius);
void SGR_setObjectVisible(SGRObject* object, int flag);
void SGR_setObjectBonePalette(SGRObject* object, const void* palette);
void SGR_setObjectMatrix(SGRObject* object, const VORN::Matrix44* matrix);
const void* SGR_getObjectBonePalette(const SGRObject* object);
// Sphere test against the current view port (no level work).
bool SGR_isObjectVisible(const SGRObject* object);
bool SGR_isSphereVisible(const float centre[3], float radius);
SGRPageSet* SGR_getObjectPageSet(const SGRObject* object, int index);
SGRPageSet* SGR_findObjectPageSet(const SGRObject* object, uint32_t code);
int SGR_getSelectedLevel(const SGRObject* object, int group);
int SGR_findLevel(const SGRObject* object, float nearSize, float farSize, int group);
void SGR_resetLevels(SGRObject* object);
void SGR_setLevelRange(SGRObject* object, float nearSize, float farSize, int group, int level);
void SGR_setModelRange(SGRModel* model, float nearSize, float farSize);
void SGR_setModelEnabled(SGRModel* model, int flag);
void SGR_setModelMatrixVariable(SGRModel* model, const float* matrix);
// The model group of that name gets its enabled word (flag != 0); nothing
// when the model has no such group.
void SGR_setModelPartEnabled(SGRModel* model, const char* part, int flag);
// Binds the set to the object (once, at most 8) and its textures to every
// attached model.
void SGR_addPageSet(SGRObject* object, SGRPageSet* set);

// A new instance for the object, in level group `levelGroup`, of the next
// model of the loader slot that holds `data` (linked now when new), attached
// with the render group and file name; null, with a line in the log, when a
// limit refuses it or the data does not link.
SGRModel* SGR_addModelInstance(SGRObject* object, int levelGroup, int renderGroup, void* data, uint32_t size,
                               uint32_t relocationCount, void* relocationData, const char* fileName, int fixed);
// The same for a model already linked (`model`; null: the slot's next one).
// Ours, for tests and tools that link their own objects.
SGRModel* SGR_addLinkedModel(SGRObject* object, int levelGroup, int renderGroup, SGRLoaderSlot* slot,
                             VORN::Model* model, const char* fileName, int fixed);
// Attaches a linked model (`model`, or the slot's next one) to an instance,
// also after a reload.
void SGR_attachModel(SGRObject* object, SGRModel* instance, SGRLoaderSlot* slot, VORN::Model* model,
                     int renderGroup, const char* fileName);
// Draws the object's selected, enabled models of one level group once more
// (whatever their render group), each placed by `matrix` (16 floats) and
// shadowed with `shadowRecord` (4 floats, or null) in place of its own, so
// one shadow body serves several lights: the scene links too few models for
// a body per light. Nothing when the object was not found visible this
// frame. Stencil testing ends switched off.
void SGR_drawLevelGroupWith(SGRObject* object, int levelGroup, const float* matrix, const float* shadowRecord);
// 1 when the name holds both "HUD" and "Ball", 3 when it holds "ball" or
// "Ball", else 2.
int SGR_modelKind(const char* fileName);

void SGR_sortObjectModels(SGRObject* object);
// Visibility and level selection of this frame; false when not visible.
bool SGR_updateObject(SGRObject* object);
// The projected size of the object's sphere centre (ours: tests, tools).
float SGR_projectedSize(const SGRObject* object);
// Whether a level (near, far) accepts the size.
bool SGR_levelAccepts(const float range[2], float size);
// Draws the object's enabled, selected models of render group `group`.
void SGR_drawObjectGroup(SGRObject* object, int group);

// Ours, for tests and tools: objects and instances in use, an instance by
// index.
int SGR_getModelInstanceCount();
SGRObject* SGR_getObject(int index);
// Palette copies into the skin buffer since the objects were freed.
int SGR_getPaletteCopies();

// Scene objects held (SGR_deleteObjects logs and zeroes it).
int SGR_getSceneObjectCount();
// Clears the objects and instances.
void SGR_freeSceneObjects();
