/*
 * Keeps scene objects and their model instances in two fixed arrays, picks what is visible and at
 * which level of detail, and draws it by render group. Loading creates an object, gives it page
 * sets and instances, then sorts the instances; the sort must precede SGR_drawObjectGroup, which
 * walks the group starts it writes. SGR_updateObject then sets the visibility and selected levels
 * that both draw functions read. Level lists point at the ranges inside the instances, so an
 * instance must keep its address as long as its object is in use.
 */
#include "render/sgr/objects.h"

#include <cstring>

#include "anim/vornanim/manager/manager.h"
#include "render/sgr/debug.h"
#include "render/sgr/immediate.h"
#include "render/sgr/lighting.h"
#include "render/sgr/loader.h"
#include "render/sgr/state.h"
#include "render/sgr/texpool.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/model.h"

namespace {

SGRObject g_objects[SGR_MAXOBJECTS];
SGRModel g_models[SGR_MAXMODELS];
int g_objectCount = 0;
int g_modelCount = 0;
int g_paletteCopies = 0;

const VORN::Matrix44& Identity() {
  static const VORN::Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  return identity;
}

// Row vector times matrix, with the translation in row 3: a centre of (1, 0, 0) under an unrotated
// matrix that moves by (10, 0, 5) comes out as (11, 0, 5).
void WorldCentre(const SGRObject* o, float out[3]) {
  const VORN::Matrix44& m = o->matrix ? *o->matrix : Identity();
  for (int j = 0; j < 3; ++j)
    out[j] = o->centre[0] * m.m[0][j] + o->centre[1] * m.m[1][j] + o->centre[2] * m.m[2][j] + m.m[3][j];
}

const VORN::Matrix44& ViewMatrix() {
  const SGRState& s = SGR_state();
  return s.current ? *s.current->GetViewMatrix() : s.view;
}

// The end of render group g in the sorted list.
int GroupEnd(const SGRObject* o, int g) { return g + 1 < SGR_RENDERGROUPS ? o->groupStarts[g + 1] : o->modelCount; }

// Whether the instance's range is the selected level of its group (by value:
// instances with the same range draw together).
bool IsSelected(const SGRObject* o, const SGRModel* m) {
  if (m->levelGroup < 0 || m->levelGroup >= SGR_LEVELGROUPS) return false;
  const SGRLevelGroup& g = o->levelGroups[m->levelGroup];
  // A selection of -1, after a reset or when no level fits the size, hides the whole level group.
  if (g.selected < 0 || g.selected >= g.count) return false;
  const float* level = g.levels[g.selected];
  return level[0] == m->range[0] && level[1] == m->range[1];
}

// At most three characters go into four zeroed bytes, so the result is terminated: "Ball_01" is
// kept as "Bal".
void CopyShortName(char out[4], const char* name) {
  std::memset(out, 0, 4);
  if (name) std::strncpy(out, name, 3);
}

// The object's bone palette into the skin buffer for a skinned model, unless
// this walk copied it already with at least the model's bones.
void CopyPalette(const SGRObject* o, const SGRModel* m, const void*& copiedPalette, int& copiedBones) {
  if (!m->skinned || !o->bonePalette) return;
  // After a 40-bone model, a 30-bone one with the same palette needs no copy, while a 50-bone one
  // copies the palette again from the start. The two markers belong to the caller's walk, so each
  // walk copies afresh and does not rely on what another object left in the buffer.
  if (copiedPalette == o->bonePalette && copiedBones >= m->boneCount) return;
  void* buffer = Animation::GetSkinBuffer();
  int bones = m->boneCount < 0 ? 0 : m->boneCount;
  if (bones * 64 > static_cast<int>(Animation::kSkinBufferBytes))
    bones = static_cast<int>(Animation::kSkinBufferBytes / 64);
  if (buffer) {
    std::memcpy(buffer, o->bonePalette, static_cast<size_t>(bones) * 64);
    ++g_paletteCopies;
  }
  copiedPalette = o->bonePalette;
  // The model's own count is noted, not the clamped one; otherwise a model with more bones than
  // the buffer holds would be copied again for each instance.
  copiedBones = m->boneCount;
}

}  // namespace

SGRObject* SGR_createObject(const char* shortName) {
  if (g_objectCount >= SGR_MAXOBJECTS) {
    SGR_log("SGR: no room for a scene object (%d held)\n", SGR_MAXOBJECTS);
    return nullptr;
  }
  // Records are reused after SGR_freeSceneObjects, so the whole record is reset before it is
  // filled.
  SGRObject* o = &g_objects[g_objectCount++];
  *o = SGRObject{};
  CopyShortName(o->shortName, shortName);
  o->visible = 1;
  // Zero would mean that level 0 is selected, so "none" has to be written out.
  for (SGRLevelGroup& g : o->levelGroups) g.selected = -1;
  return o;
}

void SGR_setObjectSphere(SGRObject* o, const float centre[3], float radius) {
  // Any mode but 0 also stops SGR_attachModel from replacing the sphere with a model's own. A
  // radius of 0 gives mode 1, and SGR_updateObject then skips the sphere test.
  o->sphereMode = radius < 0 ? 2 : 1;
  std::memcpy(o->centre, centre, sizeof o->centre);
  o->radius = radius;
}

void SGR_setObjectVisible(SGRObject* o, int flag) { o->visible = flag != 0; }
void SGR_setObjectBonePalette(SGRObject* o, const void* palette) { o->bonePalette = palette; }
// Only the pointer is kept and it is read anew in each update, so the matrix must stay valid while
// the object is in use; the same holds for the bone palette at each draw.
void SGR_setObjectMatrix(SGRObject* o, const VORN::Matrix44* matrix) { o->matrix = matrix; }
const void* SGR_getObjectBonePalette(const SGRObject* o) { return o->bonePalette; }

bool SGR_isSphereVisible(const float centre[3], float radius) {
  const VORN::ViewPort* port = SGR_state().current;
  // Without a current view port nothing counts as visible.
  return port && port->SphereVisibility(centre, radius);
}

bool SGR_isObjectVisible(const SGRObject* o) {
  if (o->sphereMode == 2) return true;
  float world[3];
  WorldCentre(o, world);
  return SGR_isSphereVisible(world, o->radius);
}

SGRPageSet* SGR_getObjectPageSet(const SGRObject* o, int index) {
  return index >= 0 && index < o->pageSetCount ? o->pageSets[index] : nullptr;
}

// Sets are searched in the order they were added, so the first one holding the code wins.
SGRPageSet* SGR_findObjectPageSet(const SGRObject* o, uint32_t code) {
  for (int i = 0; i < o->pageSetCount; ++i)
    if (SGRTEX_getTexture(o->pageSets[i], code)) return o->pageSets[i];
  return nullptr;
}

// The result is -1 for a bad group, for a group without levels and for one with no level selected.
int SGR_getSelectedLevel(const SGRObject* o, int group) {
  if (group < 0 || group >= SGR_LEVELGROUPS || o->levelGroups[group].count == 0) return -1;
  return o->levelGroups[group].selected;
}

int SGR_findLevel(const SGRObject* o, float nearSize, float farSize, int group) {
  if (group < 0 || group >= SGR_LEVELGROUPS) return -1;
  const SGRLevelGroup& g = o->levelGroups[group];
  for (int i = 0; i < g.count; ++i)
    if (g.levels[i][0] == nearSize && g.levels[i][1] == farSize) return i;
  return -1;
}

void SGR_resetLevels(SGRObject* o) {
  for (SGRLevelGroup& g : o->levelGroups) g.selected = -1;
}

void SGR_setLevelRange(SGRObject* o, float nearSize, float farSize, int group, int level) {
  if (group < 0 || group >= SGR_LEVELGROUPS) return;
  SGRLevelGroup& g = o->levelGroups[group];
  if (level < 0 || level >= g.count) return;
  // This writes through to the range of the instance that supplied the level. Another instance
  // that shared the old values no longer matches it in IsSelected and needs SGR_setModelRange to
  // follow.
  g.levels[level][0] = nearSize;
  g.levels[level][1] = farSize;
}

// The object's level list points at these two floats, so it sees the new range at once.
void SGR_setModelRange(SGRModel* m, float nearSize, float farSize) {
  m->range[0] = nearSize;
  m->range[1] = farSize;
}

void SGR_setModelEnabled(SGRModel* m, int flag) { m->enabled = flag != 0; }
void SGR_setModelMatrixVariable(SGRModel* m, const float* matrix) { m->matrixVariable = matrix; }

void SGR_setModelPartEnabled(SGRModel* m, const char* part, int flag) {
  if (!m->model || !part) return;
  VORN::ModelGroup* g = m->model->FindGroup(part);
  if (!g) return;
  // The group's 16-bit enabled word (its low byte is the visibility flag).
  g->flags[2] = flag != 0;
  g->flags[3] = 0;
}

// The duplicate test comes before the limit, so adding a held set again to a full object is
// silently accepted. Models attached later pick up the held sets in SGR_attachModel, so sets and
// models may come in either order.
void SGR_addPageSet(SGRObject* o, SGRPageSet* set) {
  for (int i = 0; i < o->pageSetCount; ++i)
    if (o->pageSets[i] == set) return;
  if (o->pageSetCount >= SGR_OBJECTPAGESETS) {
    SGR_log("SGR: object '%s' holds %d page sets, one more refused\n", o->shortName, SGR_OBJECTPAGESETS);
    return;
  }
  o->pageSets[o->pageSetCount++] = set;
  for (int i = 0; i < o->modelCount; ++i)
    if (o->models[i]->attached) SGR_bindModelTextures(o->models[i], set, nullptr);
}

int SGR_modelKind(const char* name) {
  if (!name) return 2;
  // This test must come first, because a name with "HUD" and "Ball" would also pass the next one.
  // Case counts: "HUD_Ball" gives 1 but "HUD_ball" gives 3.
  if (std::strstr(name, "HUD") && std::strstr(name, "Ball")) return 1;
  if (std::strstr(name, "ball") || std::strstr(name, "Ball")) return 3;
  return 2;
}

SGRModel* SGR_addModelInstance(SGRObject* o, int levelGroup, int renderGroup, void* data, uint32_t size,
                               uint32_t relocationCount, void* relocationData, const char* fileName, int fixed) {
  // The slot is obtained before SGR_addLinkedModel checks the limits, so an instance can still be
  // refused after its data has been linked.
  SGRLoaderSlot* slot = SGR_getLoaderSlot(data, size, relocationCount, relocationData, false);
  if (!slot) {
    SGR_log("SGR: model '%s' could not be linked\n", fileName ? fileName : "");
    return nullptr;
  }
  return SGR_addLinkedModel(o, levelGroup, renderGroup, slot, nullptr, fileName, fixed);
}

SGRModel* SGR_addLinkedModel(SGRObject* o, int levelGroup, int renderGroup, SGRLoaderSlot* slot,
                             VORN::Model* model, const char* fileName, int fixed) {
  // All three refusals come before either count is raised, so a refused request leaves the object
  // and the instance array as they were.
  if (g_modelCount >= SGR_MAXMODELS) {
    SGR_log("SGR: no room for model instance '%s' (%d held)\n", fileName ? fileName : "", SGR_MAXMODELS);
    return nullptr;
  }
  if (o->modelCount >= SGR_OBJECTMODELS) {
    SGR_log("SGR: object '%s' holds %d models, '%s' refused\n", o->shortName, SGR_OBJECTMODELS,
            fileName ? fileName : "");
    return nullptr;
  }
  if (levelGroup < 0 || levelGroup >= SGR_LEVELGROUPS) {
    SGR_log("SGR: level group %d of '%s' out of range\n", levelGroup, fileName ? fileName : "");
    return nullptr;
  }
  // 1.
  SGRModel* m = &g_models[g_modelCount++];
  o->models[o->modelCount++] = m;
  *m = SGRModel{};
  m->enabled = 1;
  // With -1 on both sides the level accepts every size, so the instance can be drawn before a real
  // range is set.
  m->range[0] = m->range[1] = -1.0f;
  m->levelGroup = levelGroup;
  SGRLevelGroup& g = o->levelGroups[levelGroup];
  bool listed = false;
  // Addresses are compared, not values: two instances with equal ranges take two entries of the
  // group.
  for (int i = 0; i < g.count; ++i) listed = listed || g.levels[i] == m->range;
  if (!listed) {
    if (g.count < SGR_GROUPLEVELS) {
      g.levels[g.count++] = m->range;
    } else {
      // The instance is kept all the same and draws whenever its range equals that of the selected
      // level.
      SGR_log("SGR: level group %d of object '%s' holds %d levels, one more refused\n", levelGroup, o->shortName,
              SGR_GROUPLEVELS);
    }
  }
  // 2, 3.
  SGR_attachModel(o, m, slot, model, renderGroup, fileName);
  m->fixed = fixed != 0;
  m->kind = SGR_modelKind(fileName);
  return m;
}

// The counts and level lists are left alone, so a reload keeps the instance's place and range. If
// the render group changes after the sort, SGR_sortObjectModels has to run again to bring the
// group starts up to date.
void SGR_attachModel(SGRObject* o, SGRModel* m, SGRLoaderSlot* slot, VORN::Model* model, int renderGroup,
                     const char* fileName) {
  // 1, 2. The scene's model-name arena is not kept: no full name.
  m->loaderSlot = slot;
  // The result may be null, for example without a model and a slot; the draw loops pass over such
  // an instance.
  m->model = model ? model : slot ? SGR_takeSlotModel(slot) : nullptr;
  model = m->model;
  CopyShortName(m->shortName, fileName);
  m->fullName = nullptr;
  // 3.
  m->renderGroup = renderGroup;
  // The bound keeps the shift within 32 bits. Bits are only added here, and a mask of 0 makes
  // SGR_updateObject skip the object.
  if (renderGroup >= 0 && renderGroup < 32) o->renderGroupMask |= 1u << renderGroup;
  // 4.
  if (model && o->sphereMode == 0 && model->sphere[3] > o->radius) {
    // The larger sphere is taken whole, not merged: radii 3, 5 and 4 in turn leave the second
    // model's centre and radius 5.
    std::memcpy(o->centre, model->sphere, sizeof o->centre);
    o->radius = model->sphere[3];
  }
  // 5.
  for (int i = 0; i < o->pageSetCount; ++i) SGR_bindModelTextures(m, o->pageSets[i], nullptr);
  SGR_chooseLighting(m);
  // 6.
  if (SGR_state().bakedLighting && m->lightingMode != 0) {
    // Baked lighting replaces the mode only of models that were given one; mode 0 stays unlit. The
    // prefix must match exactly, so "Ball_01" gets 4 and "ball_01" gets 3.
    m->lightingMode = fileName && std::strncmp(fileName, "Ball_", 5) == 0 ? 4 : 3;
  }
  // When fog and baked lighting both apply, index 2 is set after index 1.
  if (SGR_isFogActive()) SGR_setComputationIndex(m, 1);
  if (m->lightingMode == 3 || m->lightingMode == 4) {
    m->bakedApplied = 0;
    SGR_setComputationIndex(m, 2);
  }
  // 7.
  m->attached = 1;
}

// One pass per group keeps the load order inside each group. Instances of groups 5, 0, 5 end up as
// second, first, third, with start 0 for group 0, start 1 for groups 1 to 5 and start 3 from group
// 6 on.
void SGR_sortObjectModels(SGRObject* o) {
  SGRModel* sorted[SGR_OBJECTMODELS];
  int n = 0;
  for (int g = 0; g < SGR_RENDERGROUPS; ++g) {
    o->groupStarts[g] = n;
    for (int i = 0; i < o->modelCount; ++i)
      if (o->models[i]->renderGroup == g) sorted[n++] = o->models[i];
  }
  // Models of group 31 or more are not collected: never drawn.
  std::memcpy(o->models, sorted, sizeof(SGRModel*) * static_cast<size_t>(n));
  // The shorter count also closes the last group, since GroupEnd uses it for group 30. Instances
  // with a negative group drop out too.
  o->modelCount = n;
}

// The near bound is exclusive and the far bound inclusive, so neighbouring levels meet without
// overlap: at size 100, (100, 20) refuses and (-1, 100) accepts.
bool SGR_levelAccepts(const float range[2], float size) {
  if (size < 0) return range[0] < 0;
  return (range[0] < 0 || size < range[0]) && size >= range[1];
}

float SGR_projectedSize(const SGRObject* o) {
  float world[3];
  WorldCentre(o, world);
  const VORN::Matrix44& v = ViewMatrix();
  const float z = world[0] * v.m[0][2] + world[1] * v.m[1][2] + world[2] * v.m[2][2] + v.m[3][2];
  // Written as a negation so that a z that is not a number also returns -1, as a centre beside or
  // behind the camera does.
  if (!(z < 0.0f)) return -1.0f;
  // Only distance counts, not the radius: a focal length of 800 and a z of -20 give 40.
  return SGR_state().focalLength / -z;
}

bool SGR_updateObject(SGRObject* o) {
  // 1.
  if (!o->visible || o->renderGroupMask == 0) return false;
  // 2.
  bool visible = true;
  // An object in sphere mode 2 keeps this size, so only levels without a near bound can be
  // selected for it.
  float size = -1.0f;
  if (o->sphereMode != 2) {
    float world[3];
    WorldCentre(o, world);
    if (o->radius > 0 && !SGR_isSphereVisible(world, o->radius)) visible = false;
    if (visible) size = SGR_projectedSize(o);
  }
  // 3.
  o->visibleThisFrame = visible;
  // Leaving here keeps the selected levels as they were, ready for when the object comes back into
  // view.
  if (!visible) return false;
  // 4.
  for (SGRLevelGroup& g : o->levelGroups) {
    if (g.count == 0) continue;
    // The current level stays while it still accepts the size, so overlapping ranges do not
    // flicker: with (-1, 40) and (50, -1), size 45 fits both and the object keeps whichever it
    // had.
    if (g.selected >= 0 && g.selected < g.count && SGR_levelAccepts(g.levels[g.selected], size)) continue;
    int chosen = -1;
    for (int i = 0; i < g.count && chosen < 0; ++i)
      if (i != g.selected && SGR_levelAccepts(g.levels[i], size)) chosen = i;
    // The first fitting level in list order wins; if none fits, -1 leaves the group undrawn.
    g.selected = chosen;
  }
  return true;
}

void SGR_drawObjectGroup(SGRObject* o, int group) {
  // 1.
  if (!o->visibleThisFrame || group < 0 || group >= SGR_RENDERGROUPS) return;
  // 2.
  const void* copiedPalette = nullptr;
  int copiedBones = 0;
  // Starting from null means that leading models without a shadow record need no setup. That
  // relies on the stencil test being off at the start, which is how both draw functions leave it
  // when there is a target.
  const float* previousShadow = nullptr;
  for (int i = o->groupStarts[group]; i < GroupEnd(o, group); ++i) {
    SGRModel* m = o->models[i];
    if (!m->enabled || !IsSelected(o, m) || !m->model) continue;
    CopyPalette(o, m, copiedPalette, copiedBones);
    // The variable is read at each draw, so the model follows whatever its owner last wrote there.
    if (m->matrixVariable) std::memcpy(&m->model->matrix, m->matrixVariable, sizeof(VORN::Matrix44));
    if (m->shadowRecord != previousShadow) {
      SGR_setupShadow(m);
      previousShadow = m->shadowRecord;
    }
    SGR_applyLighting(m, o);
    // Draw gets a copy, so its argument does not alias the matrix inside the model.
    const VORN::Matrix44 matrix = m->model->matrix;
    m->model->Draw(matrix);
  }
  // 3.
  if (SGR_state().target) SGR_state().target->GetDevice().SetStencilEnable(0);
}

// The walk covers all of the object's instances instead of one group's slice, so it does not use
// the group starts.
void SGR_drawLevelGroupWith(SGRObject* o, int levelGroup, const float* matrix, const float* shadowRecord) {
  if (!o || !o->visibleThisFrame || !matrix || levelGroup < 0 || levelGroup >= SGR_LEVELGROUPS) return;
  const void* copiedPalette = nullptr;
  int copiedBones = 0;
  bool drew = false;
  for (int i = 0; i < o->modelCount; ++i) {
    SGRModel* m = o->models[i];
    if (m->levelGroup != levelGroup || !m->enabled || !IsSelected(o, m) || !m->model) continue;
    CopyPalette(o, m, copiedPalette, copiedBones);
    // The placement stays in the model after the draw. The next SGR_drawObjectGroup overwrites it
    // for instances with a matrix variable; the others keep it.
    std::memcpy(&m->model->matrix, matrix, sizeof(VORN::Matrix44));
    // The instance keeps its own record for its own draw; this one only
    // lends it for the stencil and the published colour.
    const float* own = m->shadowRecord;
    m->shadowRecord = shadowRecord;
    SGR_setupShadow(m);
    m->shadowRecord = own;
    SGR_applyLighting(m, o);
    const VORN::Matrix44 placed = m->model->matrix;
    m->model->Draw(placed);
    drew = true;
  }
  // The stencil state is touched only if a model was drawn, since only then was a shadow set up.
  if (drew && SGR_state().target) SGR_state().target->GetDevice().SetStencilEnable(0);
}

int SGR_getModelInstanceCount() { return g_modelCount; }
SGRObject* SGR_getObject(int index) { return index >= 0 && index < g_objectCount ? &g_objects[index] : nullptr; }
int SGR_getPaletteCopies() { return g_paletteCopies; }

int SGR_getSceneObjectCount() { return g_objectCount; }

// Only the counts go back to zero; the records keep their old contents until they are taken again.
// Pointers to objects or instances must be dropped here, as later creations reuse the same
// records.
void SGR_freeSceneObjects() {
  g_objectCount = 0;
  g_modelCount = 0;
  g_paletteCopies = 0;
}
