// "sgr-objects": the layout of sgr_objects_scene.h, built from text at load.
#include "tools/vorndemo/sgr_objects_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

#include "platform/bigfile.h"
#include "platform/shape.h"
#include "render/sgr/frame.h"
#include "render/sgr/loader.h"
#include "render/sgr/objects.h"
#include "tools/vornobj/vornobj.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/model.h"
#include "vorn/gfx/primstate.h"
#include "vorn/loader.h"

namespace vorndemo::sgrobjects {

namespace {

// Builds the orbiting level-of-detail scene and runs it frame by frame. World::Load links the
// render-method module, has this text built into a second object in a temporary folder, and hangs
// the resulting models on the scene objects. Those objects are given the addresses of the
// file-level matrices and bone palette, so Move only rewrites the values, and Draw then updates
// the objects before drawing them. DrawDirect reuses the levels and visibility that the last
// update left behind.
constexpr char kModels[] = R"(tar white whte 0 0
shape whte white.shp
model level0
  mesh near lit_textured.img box 0.8 0.8 0.8 colour 0xFFE04030 texture white
end
model level1
  mesh middle lit_textured.img cylinder 0.4 0.8 10 colour 0xFF40D040 texture white
end
model level2
  mesh far lit_textured.img box 0.8 0.8 0.8 colour 0xFF4060F0 texture white
end
model level3
  mesh farthest lit_textured.img box 0.8 0.8 0.8 colour 0xFFF0E040 texture white
end
model floor
  mesh floor unlit_colour.img grid 10 6 5 3 colour 0xFF808080
end
model shadow
  mesh shadow stadium_blended.img grid 1.6 1.2 1 1 colour 0x80000000 texture white
end
model bar
  mesh bar skinned_lit_textured.img box 0.3 2 0.3 colour 0xFFE0E0E0 texture white skin 2
end
)";

// Nearest level first: the index here is also the index into levels_ and into the size ranges in
// Load.
const char* kLevelNames[kLevels] = {"level0", "level1", "level2", "level3"};
const float kShadowRecord[4] = {0.0f, 0.0f, 0.0f, 0.5f};
const float kBarAt[3] = {1.2f, -1.4f, -4.0f};

// The objects and models hold pointers into these, so they must stay in place while the scene
// exists. They belong to the file and not to a World, so two Worlds alive at once would move each
// other's objects.
VORN::Matrix44 g_matrices[kObjects];
VORN::Matrix44 g_floorMatrix, g_shadowMatrix[2], g_barMatrix;
float g_palette[2][16];

std::string BuildDir() {
  const char* dir = std::getenv("KIVO_BINARY_DIR");
  return dir ? dir : VORNDEMO_BUILD_DIR;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// An 8 x 8 white shape (ARGB 8888), as a shape file holds it.
std::vector<uint8_t> WhiteShape() {
  const int side = 8;
  std::vector<uint8_t> b(16 + static_cast<size_t>(SHAPE_levelsize(SHAPE_8888, side, side)), 0xFF);
  // The fill made every byte 0xFF, which is right for opaque white pixels but not for the 16
  // header bytes, so those are cleared before the format and sides are set. Each side is written
  // as one byte, so it has to stay below 256.
  std::memset(b.data(), 0, 16);
  b[0] = SHAPE_8888;
  b[4] = side;
  b[6] = side;
  return b;
}

// Bone matrices in the renderer's form (transposed: the move in the last
// column).
void Bone(float out[16], float dx, float dy) {
  std::memset(out, 0, 64);
  out[0] = out[5] = out[10] = out[15] = 1.0f;
  out[3] = dx;
  out[7] = dy;
}

// Takes its own copy of the bytes, so the caller's buffer may go afterwards. Whatever `out` held
// is released first. After a failure the image, and the loader if it was made, stay in `out` until
// the next Release or its destructor.
bool Link(const std::vector<uint8_t>& bytes, Linked* out, std::string* error) {
  out->Release();
  out->bytes = static_cast<uint32_t>(bytes.size());
  out->image = static_cast<uint8_t*>(VORN::Alloc(out->bytes, "vorndemo sgr-objects object"));
  if (!out->image) {
    *error = "no memory for an object";
    return false;
  }
  std::memcpy(out->image, bytes.data(), bytes.size());
  out->loader = new DynamicLoader(out->image, out->bytes, 0, nullptr);
  if (!out->loader->IsResolved()) {
    *error = "an object did not link";
    return false;
  }
  return true;
}

}  // namespace

VORN::Model* Linked::Model(const char* name) const {
  void* address = nullptr;
  if (!loader || !loader->GetAddr("Model", name, &address)) return nullptr;
  auto* m = static_cast<VORN::Model*>(address);
  return m->IsRefused() ? nullptr : m;
}

// The loader works on the image, so it is unloaded and deleted before the image is freed. Both
// pointers are cleared, which makes a second call, such as the destructor's after an explicit one,
// do nothing.
void Linked::Release() {
  if (loader) {
    loader->Unload();
    delete loader;
    loader = nullptr;
  }
  if (image) VORN::Free(image, bytes);
  image = nullptr;
}

bool LinkModule(Linked* out, std::string* error) {
  const std::string build = BuildDir();
  std::vector<uint8_t> archive;
  if (!ReadFile(build + "/data/vornrm.big", &archive)) {
    *error = "cannot read " + build + "/data/vornrm.big";
    return false;
  }
  uint32_t memberBytes = 0;
  const uint8_t* member = BIGFILE_member(archive.data(), archive.size(), "vornrm.o", &memberBytes);
  if (!member || !memberBytes) {
    *error = "data/vornrm.big holds no vornrm.o";
    return false;
  }
  // `member` points into `archive`, which ends with this function; Link gets a copy and makes its
  // own in the library's heap.
  return Link(std::vector<uint8_t>(member, member + memberBytes), out, error);
}

bool LinkModels(const char* description, Linked* out, std::string* error) {
  return LinkModels(description, {}, out, error);
}

bool LinkModels(const char* description, const std::map<std::string, std::string>& files, Linked* out,
                std::string* error) {
  const std::string build = BuildDir();
  // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char folder[] = "/tmp/vorndemo_sgr_objects_XXXXXX";
  if (!mkdtemp(folder)) {
    *error = "no temporary folder";
    return false;
  }
  // Every method image the module's data step assembled, so a description
  // may name any method the module has.
  bool ok = false;
  // A folder that cannot be opened gives an empty loop instead of an exception. `ok` then stays
  // false, as it does when no .img file is found, and the first failed copy ends the loop with
  // false too.
  std::error_code e;
  for (const auto& entry : std::filesystem::directory_iterator(build + "/tools/data_vorn/stage", e)) {
    if (entry.path().extension() != ".img") continue;
    std::error_code copied;
    ok = std::filesystem::copy_file(entry.path(), std::string(folder) + "/" + entry.path().filename().string(), copied);
    if (!ok) break;
  }
  // Written after the method images, so an entry with the same name replaces the image. white.shp
  // comes later still and replaces an entry of that name.
  for (const auto& [name, contents] : files) std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << contents;
  const std::vector<uint8_t> shape = WhiteShape();
  std::ofstream(std::string(folder) + "/white.shp", std::ios::binary)
      .write(reinterpret_cast<const char*>(shape.data()), static_cast<std::streamsize>(shape.size()));
  std::vector<uint8_t> object;
  if (!ok) {
    *error = "the module's method images are missing under " + build + "/tools/data_vorn/stage";
  } else {
    ok = vornobj::Build(description, folder, &object, error);
  }
  // The finished object is in memory by now, so the folder goes whether or not the build worked,
  // and before linking.
  std::filesystem::remove_all(folder);
  return ok && Link(object, out, error);
}

bool World::Load(std::string* error) {
  if (!LinkModule(&module_, error) || !LinkModels(kModels, &models_, error)) return false;
  for (int l = 0; l < kLevels; ++l) levels_[l] = models_.Model(kLevelNames[l]);
  floor_ = models_.Model("floor");
  shadow_ = models_.Model("shadow");
  bar_ = models_.Model("bar");
  for (VORN::Model* m : {levels_[0], levels_[1], levels_[2], levels_[3], floor_, shadow_, bar_}) {
    if (!m) {
      *error = "a model was refused";
      return false;
    }
  }

  // The objects: four levels each, the first also casting the shadow.
  const float ranges[kLevels][2] = {{-1.0f, kLevelSizes[0]},
                                    {kLevelSizes[0], kLevelSizes[1]},
                                    {kLevelSizes[1], kLevelSizes[2]},
                                    {kLevelSizes[2], -1.0f}};
  // Sizes are reckoned at 640 pixels wide: the focal length scales with the
  // screen.
  const float scale = SGR_getScreenWidth() / 640.0f;
  for (int i = 0; i < kObjects; ++i) {
    SGRObject* o = SGR_createObject("orb");
    if (!o) {
      *error = "no room for the objects";
      return false;
    }
    objects_[i] = o;
    SGR_setObjectMatrix(o, &g_matrices[i]);
    for (int l = 0; l < kLevels; ++l) {
      SGRModel* m = SGR_addLinkedModel(o, 0, 0, nullptr, levels_[l], kLevelNames[l], 0);
      // -1 marks an open end and is passed on unscaled; the larger size comes first in each pair.
      // At 1280 wide the scale is 2, so level1 covers sizes from 140 down to 70.
      SGR_setModelRange(m, ranges[l][0] < 0 ? -1.0f : ranges[l][0] * scale,
                        ranges[l][1] < 0 ? -1.0f : ranges[l][1] * scale);
      SGR_setModelMatrixVariable(m, &g_matrices[i].m[0][0]);
    }
  }
  // The first object also holds the floor and the shadow it casts, the
  // second the bar (each in a level group of its own, always selected):
  // their spheres are given where those stand, so that they stay in view.
  SGRObject* first = objects_[0];
  SGRModel* floor = SGR_addLinkedModel(first, 1, 0, nullptr, floor_, "floor", 0);
  SGR_setModelMatrixVariable(floor, &g_floorMatrix.m[0][0]);
  // Two quads of one shadow record: where they overlap the floor darkens
  // once. Blended as the stadium's transparent models are.
  for (int k = 0; k < 2; ++k) {
    SGRModel* shadow = SGR_addLinkedModel(first, 2, 1, nullptr, shadow_, "shadow", 0);
    SGR_setModelShadow(shadow, kShadowRecord);
    SGR_setStadiumStates(shadow, 1, 0, 0, 0, 0);
    SGR_setModelMatrixVariable(shadow, &g_shadowMatrix[k].m[0][0]);
  }
  const float floorCentre[3] = {0.0f, kFloorY, kFloorZ};
  // Without an object matrix the sphere stays at the floor instead of following the orb. The orb
  // still moves, since its level models were given g_matrices[0] themselves.
  SGR_setObjectMatrix(first, nullptr);
  SGR_setObjectSphere(first, floorCentre, 6.0f);
  SGRObject* second = objects_[1];
  SGRModel* bar = SGR_addLinkedModel(second, 1, 0, nullptr, bar_, "bar", 0);
  // Both counts match the "skin 2" in the bar's description and the two matrices of g_palette.
  bar->skinned = 2;
  bar->boneCount = 2;
  SGR_setModelMatrixVariable(bar, &g_barMatrix.m[0][0]);
  SGR_setObjectMatrix(second, nullptr);
  SGR_setObjectSphere(second, kBarAt, 1.5f);
  SGR_setObjectBonePalette(second, g_palette);
  for (int i = 0; i < SGR_getSceneObjectCount(); ++i) SGR_sortObjectModels(SGR_getObject(i));
  // Set once here, as Move leaves the floor alone. Move(0) then fills the other matrices, so the
  // scene can be drawn before the first step.
  g_floorMatrix.MakeTranslation(0.0f, kFloorY, kFloorZ);
  Move(0);
  return true;
}

void World::Move(uint32_t frame) {
  const float t = static_cast<float>(frame) / 60.0f;
  const int perRing = kObjects / kRings;
  for (int i = 0; i < kObjects; ++i) {
    const int ring = i / perRing, k = i % perRing;
    // Neighbouring rings turn opposite ways and the outer ones slower: 0.2, -0.125, about 0.067
    // and -0.0625 radians a second. With 30 objects to a ring they stand 12 degrees apart; object
    // 31 is ring 1, place 1.
    const float speed = (ring % 2 ? -0.25f : 0.2f) / static_cast<float>(ring + 1);
    const float a = 6.2831853f * static_cast<float>(k) / perRing + speed * t - 0.35f;
    const float spin = 0.6f * t + static_cast<float>(i);
    VORN::Matrix44& m = g_matrices[i];
    // Resets the whole matrix, so the spin and position below start from identity and nothing is
    // left from the last frame.
    m.MakeTranslation(0, 0, 0);
    m.m[0][0] = std::cos(spin);
    m.m[0][2] = -std::sin(spin);
    m.m[2][0] = std::sin(spin);
    m.m[2][2] = std::cos(spin);
    m.m[3][0] = kRingRadius[ring] * std::sin(a);
    m.m[3][1] = kRingHeight[ring];
    // Angle 0 is straight ahead, down -z. At frame 0 object 0 has angle -0.35 and stands at about
    // (-2.06, -0.5, -5.64).
    m.m[3][2] = -kRingRadius[ring] * std::cos(a);
  }
  // The first object's shadow on the floor below it.
  for (int k = 0; k < 2; ++k) {
    const float* at = kShadowOffsets[k];
    // The 0.02 lift keeps the quads from sharing the floor's plane, where the depth test would
    // flicker. At frame 0 the first quad lands at about (-2.96, -2.18, -6.54).
    g_shadowMatrix[k].MakeTranslation(g_matrices[0].m[3][0] + at[0], kFloorY + 0.02f, g_matrices[0].m[3][2] + at[1]);
  }
  // The bar stands left of the middle; its upper bone sways.
  g_barMatrix.MakeTranslation(kBarAt[0], kBarAt[1], kBarAt[2]);
  Bone(g_palette[0], 0.0f, 0.0f);
  // The sway reaches 0.5 to each side and repeats about every 4.2 seconds, or 251 frames.
  Bone(g_palette[1], 0.5f * std::sin(1.5f * t), 0.0f);
}

void World::Draw() {
  for (int i = 0; i < SGR_getSceneObjectCount(); ++i) SGR_updateObject(SGR_getObject(i));
  // Group 0 is drawn for all objects before group 1, so the blended shadow quads, added with group
  // 1, fall on a floor already drawn.
  for (int g = 0; g < 2; ++g) {
    for (int i = 0; i < SGR_getSceneObjectCount(); ++i) SGR_drawObjectGroup(SGR_getObject(i), g);
  }
}

void World::DrawDirect() {
  for (int i = 0; i < kObjects; ++i) {
    // Level and visibility are those of the last SGR_updateObject, so a Draw has to come first for
    // them to fit the current positions. A negative level means none was selected. Floor, shadow
    // and bar are left out here.
    const int level = SGR_getSelectedLevel(objects_[i], 0);
    if (objects_[i]->visibleThisFrame && level >= 0) levels_[level]->Draw(g_matrices[i]);
  }
}

}  // namespace vorndemo::sgrobjects
