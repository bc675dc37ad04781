// GeoPrimState: the fixed-function render state that goes with a batch of
// geometry (primitive type, shading, culling, depth test, blending, alpha
// test, texturing, fill mode, patch segments, depth writes).
//
// States are plain 17-word values: effect assignments write the depth test,
// alpha-test method and blend words by their byte offsets, which are fixed
// below. Apply compares each group of words with the device-state cache and
// sets only what changed; ResetPrimStateCache forgets the cache whenever a
// target opens or the device is restored.
//
// States are described as text: settings items (settings.h) for the
// run-time constructor "VORN::GeoPrimState", and text calls such as
// SetPrimitiveType(VORN::PT_TRIANGLELIST) for the render extensions, whose
// enumerator names ParseEnum reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VORN {

enum AlphaBlendMode : int32_t {
  ABM_OFF = 0,
  ABM_BLEND = 1,
  ABM_ADD = 2,
  ABM_ATTENUATE = 3,
  ABM_MODULATE = 4,
  ABM_SUBTRACT = 5,
  ABM_CUSTOM = 6,
};
// Cull directions: 0 clockwise, 1 counter-clockwise; the enumerators the
// text names give (2, 3) mean the same.
enum CullDirection : int32_t { CD_CLOCKWISE = 2, CD_COUNTERCLOCKWISE = 3 };

// A call of the text form: name and argument texts.
struct TextCall {
  const char* name;
  uint32_t count;
  const char* const* args;
};

class GeoPrimState {
 public:
  GeoPrimState() = default;

  bool SetPrimitiveType(int32_t type);
  bool SetShading(int32_t shading);  // 0 flat, 1 Gouraud, 2 Gouraud with specular
  bool SetCullEnable(bool on);
  bool SetCullDirection(int32_t direction);
  bool SetDepthTestMethod(int32_t compare);
  bool SetAlphaTestEnable(bool on);
  bool SetAlphaCompareValue(int32_t value);
  bool SetAlphaTestMethod(int32_t compare);
  bool SetTextureEnable(bool on);
  bool SetTransparencyMethod(int32_t method);  // 0 opaque, 1 alpha
  bool SetZWriteEnable(int8_t value);          // -1: the render target's own setting
  bool SetFillMode(int32_t mode);              // 1 point, 2 wireframe, 3 solid
  bool SetBlendOperation(int32_t op);
  bool SetNumPatchSegments(float segments);
  // The six presets set (source, destination, operation); any other mode is
  // stored with the factors left as they are, and gives false.
  bool SetAlphaBlendMode(int32_t mode);
  bool SetCustomBlend(int32_t source, int32_t destination, int32_t op);
  // Not on this platform: false.
  bool SetTextureCoordType(int32_t) { return false; }
  bool SetChromaColour(uint32_t) { return false; }
  void CopyFrom(const GeoPrimState& other);

  // The current primitive type, then every device state that differs from
  // the cache.
  void Apply() const;

  // One text call with exactly one argument; other calls are ignored.
  static void ApplyTextCall(GeoPrimState* state, const TextCall& call);
  // An enumerator's value by its whole name; a primitive type this platform
  // lacks gives -1, an unknown name 0 and a message.
  static int32_t ParseEnum(const char* text);

  int32_t primitiveType = 4;
  int32_t shading = 1;
  uint8_t cullEnable = 0;
  uint8_t pad0[3] = {};
  int32_t cullDirection = 1;
  int32_t depthTest = 4;
  int32_t alphaBlendMode = ABM_OFF;
  uint8_t alphaTestEnable = 1;
  uint8_t pad1[3] = {};
  int32_t alphaCompareValue = 16;
  int32_t alphaTestMethod = 5;
  uint8_t textureEnable = 1;
  uint8_t pad2[3] = {};
  int32_t transparency = 0;
  int32_t fillMode = 3;
  int32_t blendOperation = 1;
  int32_t sourceBlend = 5;
  int32_t destinationBlend = 6;
  float patchSegments = 1.0f;
  int8_t zWrite = -1;
  uint8_t pad3[3] = {};
};
static_assert(sizeof(GeoPrimState) == 68);
static_assert(offsetof(GeoPrimState, depthTest) == 16);
static_assert(offsetof(GeoPrimState, alphaTestMethod) == 32);
static_assert(offsetof(GeoPrimState, blendOperation) == 48);
static_assert(offsetof(GeoPrimState, sourceBlend) == 52);
static_assert(offsetof(GeoPrimState, destinationBlend) == 56);
static_assert(offsetof(GeoPrimState, zWrite) == 64);

// Every cached device state unknown (-1), patch segments 1, z-write -2.
void ResetPrimStateCache();

}  // namespace VORN

namespace Constructors {
// The run-time constructor of "VORN::GeoPrimState" (a new state through the
// library hook, *keep 1 with "UID") and its destructor.
void* RuntimeAllocGeoPrimStateConstructor(const char* text, void* loader, uint32_t* size, uint32_t* keep,
                                          const char* symbol);
void RuntimeAllocGeoPrimStateDestructor(void* object, uint32_t size);
}  // namespace Constructors
