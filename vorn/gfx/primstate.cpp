/*
 * Turns a block of render-state words into device calls, sending a word when it differs from what
 * was last applied. The setters fill the words and leave the device alone until Apply runs. Text
 * reaches the same setters: the constructor at the end starts from the default state and walks the
 * settings items, sending plain names through ApplyTextCall and ParseEnum and the PCEXTOBJ names
 * through PcValue. All states share g_cache and gZWriteCache, so a device state changed elsewhere
 * needs ResetPrimStateCache before Apply can be relied on to set it again.
 */
#include "vorn/gfx/primstate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/settings.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tar.h"

namespace VORN {

namespace {

// The device-state cache (-1: unknown).
struct PrimCache {
  // The fields hold values in GeoPrimState's own terms, not the device's: shading is kept as 0 to
  // 2 although it becomes two device states. Depth writes are cached apart, in gZWriteCache.
  int64_t fillMode, blendOperation, cullEnable, cullDirection, shading, depthFunc;
  int64_t blendMode, sourceBlend, destinationBlend;
  int64_t alphaTestEnable, alphaRef, alphaFunc, transparency;
  // The whole part of the segments, or a value near INT64_MIN made from the float's bits, which is
  // why 64 bits are needed.
  int64_t patchSegments;
};
// The values are positional and must follow the member order. The last is patchSegments: starting
// at 1 means a state with the default 1.0 sends no patch states after a reset.
constexpr PrimCache kUnknown = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1};
PrimCache g_cache = kUnknown;

// A row of kPresets, which SetAlphaBlendMode indexes by the mode itself, so the rows must stay in
// enumerator order from ABM_OFF to ABM_SUBTRACT. ABM_CUSTOM has no row.
struct Preset {
  int32_t source, destination, op;
};
// Sources and destinations are blend factors, operations blend operations.
constexpr Preset kPresets[] = {
    {2, 1, 1},  // ABM_OFF: one, zero, add
    {5, 6, 1},  // ABM_BLEND: source alpha, inverse source alpha, add
    {5, 2, 1},  // ABM_ADD: source alpha, one, add
    {5, 1, 1},  // ABM_ATTENUATE: source alpha, zero, add
    {9, 1, 1},  // ABM_MODULATE: destination colour, zero, add
    {2, 2, 3},  // ABM_SUBTRACT: one, one, reverse subtract
};

// Enumerator names by family.
struct Name {
  // The whole spelling with its VORN:: qualifier, as the lookups compare complete strings.
  const char* text;
  int32_t value;
};
// The types listed with -1 are still found by ParseEnum, so they give no message.
constexpr Name kPrimitiveTypes[] = {
    {"VORN::PT_POINTLIST", 1},     {"VORN::PT_LINELIST", 2},  {"VORN::PT_LINESTRIP", 3},
    {"VORN::PT_TRIANGLELIST", 4},  {"VORN::PT_TRIANGLESTRIP", 5}, {"VORN::PT_TRIANGLEFAN", 6},
    {"VORN::PT_LINELOOP", -1},     {"VORN::PT_QUADLIST", -1}, {"VORN::PT_QUADSTRIP", -1},
    {"VORN::PT_POLYGON", -1},      {"VORN::PT_SPRITE", -1},
};
constexpr Name kShadings[] = {{"VORN::S_FLAT", 0}, {"VORN::S_GOURAUD", 1}, {"VORN::S_SPECULAR", 2}};
constexpr Name kBlendModes[] = {{"VORN::ABM_OFF", 0},       {"VORN::ABM_BLEND", 1},    {"VORN::ABM_ADD", 2},
                                {"VORN::ABM_ATTENUATE", 3}, {"VORN::ABM_MODULATE", 4}, {"VORN::ABM_SUBTRACT", 5},
                                {"VORN::ABM_CUSTOM", 6}};
constexpr Name kAlphaTests[] = {{"VORN::ATM_NEVER", 1},   {"VORN::ATM_LESS", 2},     {"VORN::ATM_EQUAL", 3},
                                {"VORN::ATM_LEQUAL", 4},  {"VORN::ATM_GREATER", 5},  {"VORN::ATM_NOTEQUAL", 6},
                                {"VORN::ATM_GEQUAL", 7},  {"VORN::ATM_ALWAYS", 8}};
constexpr Name kTransparencies[] = {{"VORN::TM_OPAQUE", 0}, {"VORN::TM_ALPHA", 1}, {"VORN::TM_CHROMAKEY", 2}};
constexpr Name kDepthTests[] = {{"VORN::DTM_NEVER", 1},  {"VORN::DTM_LESS", 2},    {"VORN::DTM_EQUAL", 3},
                                {"VORN::DTM_LEQUAL", 4}, {"VORN::DTM_GREATER", 5}, {"VORN::DTM_NOTEQUAL", 6},
                                {"VORN::DTM_GEQUAL", 7}, {"VORN::DTM_ALWAYS", 8}};
constexpr Name kCoordTypes[] = {{"VORN::TCT_STQ", 0}, {"VORN::TCT_UV", 1}};
// These are 2 and 3 while PCCD_CW and PCCD_CCW are 0 and 1; Apply folds both pairs into 0 and 1.
constexpr Name kCullDirections[] = {{"VORN::CD_CLOCKWISE", 2}, {"VORN::CD_COUNTERCLOCKWISE", 3}};
constexpr Name kDepthBuffers[] = {{"VORN::DBT_NONE", 0}, {"VORN::DBT_Z", 1}, {"VORN::DBT_W", 2}};

struct Family {
  const char* prefix;
  const Name* names;
  size_t count;
};
// N is deduced from the table, so a family's count follows when names are added.
template <size_t N>
constexpr Family MakeFamily(const char* prefix, const Name (&names)[N]) {
  return Family{prefix, names, N};
}
constexpr Family kFamilies[] = {
    MakeFamily("VORN::PT_", kPrimitiveTypes), MakeFamily("VORN::S_", kShadings),
    MakeFamily("VORN::ABM_", kBlendModes),    MakeFamily("VORN::ATM_", kAlphaTests),
    MakeFamily("VORN::TM_", kTransparencies), MakeFamily("VORN::DTM_", kDepthTests),
    MakeFamily("VORN::TCT_", kCoordTypes),    MakeFamily("VORN::CD_", kCullDirections),
    MakeFamily("VORN::DBT_", kDepthBuffers),
};

// Values of the PC extension items.
constexpr Name kPcValues[] = {
    {"VORN::PCFM_POINT", 1},          {"VORN::PCFM_WIREFRAME", 2},      {"VORN::PCFM_SOLID", 3},
    {"VORN::PCCD_CW", 0},             {"VORN::PCCD_CCW", 1},            {"VORN::PCBO_ADD", 1},
    {"VORN::PCBO_SUBTRACT", 2},       {"VORN::PCBO_REVSUBTRACT", 3},    {"VORN::PCBO_MIN", 4},
    {"VORN::PCBO_MAX", 5},            {"VORN::PCBF_ZERO", 1},           {"VORN::PCBF_ONE", 2},
    {"VORN::PCBF_SRCCOLOR", 3},       {"VORN::PCBF_INVSRCCOLOR", 4},    {"VORN::PCBF_SRCALPHA", 5},
    {"VORN::PCBF_INVSRCALPHA", 6},    {"VORN::PCBF_DESTALPHA", 7},      {"VORN::PCBF_INVDESTALPHA", 8},
    {"VORN::PCBF_DESTCOLOR", 9},      {"VORN::PCBF_INVDESTCOLOR", 10},  {"VORN::PCBF_SRCALPHASAT", 11},
    {"VORN::PCBF_BOTHSRCALPHA", 12},  {"VORN::PCBF_BOTHINVSRCALPHA", 13},
};

// One table serves all the extension items, so a name is not checked against the item that carries
// it. An unknown name gives 0 after the message, and the callers go on with that 0.
int32_t PcValue(const char* text) {
  for (const Name& n : kPcValues) {
    if (std::strcmp(n.text, text) == 0) return n.value;
  }
  Print(1, "INTERNAL ERROR: Invalid GeoPrimState value %s\n", text);
  return 0;
}

// Uses the current capability record if one is set, else asks for the device's; with neither the
// answer is false and the state keeps its blend operation.
bool CanChangeBlendOperation() {
  const CapabilityRecord* caps = gCurrentCaps ? gCurrentCaps : GetDeviceCaps();
  return caps && (caps->caps.primitiveMiscCaps & gpu::PMISCCAPS_BLENDOP);
}

// Render states are passed as 32-bit words, so a float travels by its bits: 1.0f becomes
// 0x3F800000, not 1.
uint32_t FloatBits(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

}  // namespace

// Like the setters after it, this stores the value without a range check; what an odd value does
// is decided in Apply.
bool GeoPrimState::SetPrimitiveType(int32_t type) {
  primitiveType = type;
  return true;
}
bool GeoPrimState::SetShading(int32_t value) {
  shading = value;
  return true;
}
bool GeoPrimState::SetCullEnable(bool on) {
  cullEnable = on;
  return true;
}
bool GeoPrimState::SetCullDirection(int32_t direction) {
  cullDirection = direction;
  return true;
}
bool GeoPrimState::SetDepthTestMethod(int32_t compare) {
  depthTest = compare;
  return true;
}
bool GeoPrimState::SetAlphaTestEnable(bool on) {
  alphaTestEnable = on;
  return true;
}
bool GeoPrimState::SetAlphaCompareValue(int32_t value) {
  alphaCompareValue = value;
  return true;
}
bool GeoPrimState::SetAlphaTestMethod(int32_t compare) {
  alphaTestMethod = compare;
  return true;
}
bool GeoPrimState::SetTextureEnable(bool on) {
  textureEnable = on;
  return true;
}
bool GeoPrimState::SetTransparencyMethod(int32_t method) {
  transparency = method;
  return true;
}
bool GeoPrimState::SetZWriteEnable(int8_t value) {
  zWrite = value;
  return true;
}
bool GeoPrimState::SetFillMode(int32_t mode) {
  fillMode = mode;
  return true;
}
bool GeoPrimState::SetBlendOperation(int32_t op) {
  blendOperation = op;
  return true;
}
bool GeoPrimState::SetNumPatchSegments(float segments) {
  patchSegments = segments;
  return true;
}

// The mode is stored before the range check, so a refused mode is still remembered. A preset also
// replaces blendOperation: ABM_SUBTRACT gives 2, 2, 3. It does not switch blending on or off; that
// follows from transparency.
bool GeoPrimState::SetAlphaBlendMode(int32_t mode) {
  alphaBlendMode = mode;
  if (mode < ABM_OFF || mode > ABM_SUBTRACT) return false;
  const Preset& p = kPresets[mode];
  sourceBlend = p.source;
  destinationBlend = p.destination;
  blendOperation = p.op;
  return true;
}

// Leaves alphaBlendMode as it was. Apply compares the factors as well as the mode, so the new
// factors still reach the device.
bool GeoPrimState::SetCustomBlend(int32_t source, int32_t destination, int32_t op) {
  sourceBlend = source;
  destinationBlend = destination;
  blendOperation = op;
  return true;
}

// A byte copy is enough because the class holds plain words and owns nothing; a member that owns
// memory would break this.
void GeoPrimState::CopyFrom(const GeoPrimState& other) { std::memcpy(this, &other, sizeof(GeoPrimState)); }

// Touches no device state. The depth-write cache gets -2 because -1 is a real setting there (the
// target's own), so the next Apply finds a difference for -1, 0 and 1 alike.
void ResetPrimStateCache() {
  g_cache = kUnknown;
  gZWriteCache = -2;
}

void GeoPrimState::Apply() const {
  // Runs before the device check, so the type is handed on even without a device. The qualifier
  // picks the namespace function; the plain name would find the member setter.
  VORN::SetPrimitiveType(static_cast<uint32_t>(primitiveType));
  gpu::Device* device = GetDevice();
  if (!device) return;
  auto rs = [device](uint32_t state, uint32_t value) { device->SetRenderState(state, value); };

  // Texturing has no cache entry: a state with it off unbinds the stages on every Apply, and one
  // with it on does nothing here.
  if (!textureEnable) UnbindTextureStages();

  if (zWrite != gZWriteCache) {
    if (zWrite == -1) {
      // The target's own setting is read and set again through the target; without a current
      // target nothing is sent.
      if (RenderTarget* target = GetCurrentRenderTarget()) target->SetZWriteEnable(target->GetZWriteEnable());
    } else {
      gZWriteCache = zWrite & 1;
      rs(gpu::RS_ZWRITEENABLE, static_cast<uint8_t>(zWrite));
    }
  }

  // The cache keeps the whole segments; a fraction does not set the states
  // again on every apply.
  // A word written by an effect may be no count at all (infinite, NaN or
  // beyond any integer): such a value is kept by its bit pattern.
  const auto segments = std::isfinite(patchSegments) && std::fabs(patchSegments) < 1e18f
                            ? static_cast<int64_t>(patchSegments)
                            : INT64_MIN + int64_t{FloatBits(patchSegments)};
  // The two kinds of key cannot meet: whole counts lie within 1e18 of zero, bit-pattern keys
  // within 2^32 of INT64_MIN. Going from 1.2 to 1.7 sends nothing as both give 1; going on to 2.5
  // sends the full 2.5. A NaN matches itself by its bits, which a float comparison would not
  // allow.
  if (g_cache.patchSegments != segments) {
    g_cache.patchSegments = segments;
    rs(164, FloatBits(patchSegments));  // patch segments
    rs(163, 0);                         // patch edge style
  }

  if (g_cache.fillMode != fillMode) {
    g_cache.fillMode = fillMode;
    rs(gpu::RS_FILLMODE, static_cast<uint32_t>(fillMode));
  }
  if (g_cache.blendOperation != blendOperation) {
    g_cache.blendOperation = blendOperation;
    rs(gpu::RS_BLENDOP, static_cast<uint32_t>(blendOperation));
  }

  // Directions 2 and 3 are the enumerators' names for 0 and 1.
  const int32_t direction = cullDirection >= 2 ? cullDirection - 2 : cullDirection;
  // Enable and direction make one device state, so they are compared together. CD_CLOCKWISE (2)
  // folds to 0 and sends 2, CD_COUNTERCLOCKWISE (3) folds to 1 and sends 3; with culling off the
  // value is 1 whatever the direction.
  if (g_cache.cullEnable != cullEnable || g_cache.cullDirection != direction) {
    g_cache.cullEnable = cullEnable;
    g_cache.cullDirection = direction;
    rs(gpu::RS_CULLMODE, !cullEnable ? 1u : direction == 0 ? 2u : 3u);
  }

  // Gouraud (1) sends shade mode 2 with specular 0, and 2 sends the same mode with specular 1. A
  // value outside 0 to 2 is cached but not sent, so the device keeps its former shading.
  if (g_cache.shading != shading) {
    g_cache.shading = shading;
    if (shading >= 0 && shading <= 2) {
      rs(gpu::RS_SHADEMODE, shading == 0 ? 1u : 2u);
      rs(gpu::RS_SPECULARENABLE, shading == 2 ? 1u : 0u);
    }
  }

  if (g_cache.depthFunc != depthTest) {
    g_cache.depthFunc = depthTest;
    rs(gpu::RS_ZFUNC, static_cast<uint32_t>(depthTest));
  }

  // The factors are compared themselves because effects and SetCustomBlend change them without
  // changing the mode. They are sent even when blending is disabled.
  if (g_cache.blendMode != alphaBlendMode || g_cache.sourceBlend != sourceBlend ||
      g_cache.destinationBlend != destinationBlend) {
    g_cache.blendMode = alphaBlendMode;
    g_cache.sourceBlend = sourceBlend;
    g_cache.destinationBlend = destinationBlend;
    rs(gpu::RS_SRCBLEND, static_cast<uint32_t>(sourceBlend));
    rs(gpu::RS_DESTBLEND, static_cast<uint32_t>(destinationBlend));
  }

  if (g_cache.alphaTestEnable != alphaTestEnable) {
    g_cache.alphaTestEnable = alphaTestEnable;
    rs(gpu::RS_ALPHATESTENABLE, alphaTestEnable);
  }
  if (g_cache.alphaRef != alphaCompareValue) {
    g_cache.alphaRef = alphaCompareValue;
    rs(gpu::RS_ALPHAREF, static_cast<uint32_t>(alphaCompareValue));
  }
  if (g_cache.alphaFunc != alphaTestMethod) {
    g_cache.alphaFunc = alphaTestMethod;
    rs(gpu::RS_ALPHAFUNC, static_cast<uint32_t>(alphaTestMethod));
  }

  // Chroma key (2) is cached but sends nothing, so alpha blending stays as the previous state left
  // it.
  if (g_cache.transparency != transparency) {
    g_cache.transparency = transparency;
    if (transparency == 0 || transparency == 1) rs(gpu::RS_ALPHABLENDENABLE, static_cast<uint32_t>(transparency));
  }
}

// The family is found from the text's prefix alone, not from the setter that will take the value.
int32_t GeoPrimState::ParseEnum(const char* text) {
  for (const Family& f : kFamilies) {
    if (std::strncmp(text, f.prefix, std::strlen(f.prefix)) != 0) continue;
    for (size_t i = 0; i < f.count; ++i) {
      if (std::strcmp(text, f.names[i].text) == 0) return f.names[i].value;
    }
    // No prefix begins another, so once one matches the remaining families cannot hold the name.
    break;
  }
  Print(1, "INTERNAL ERROR: Invalid GeoPrimState function parameter '%s'\n", text);
  return 0;
}

void GeoPrimState::ApplyTextCall(GeoPrimState* state, const TextCall& call) {
  // The count must be checked before args[0] is read below.
  if (!state || call.count != 1) return;
  const char* name = call.name;
  const char* arg = call.args[0];
  auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
  // Exactly "true" counts as on; any other text, "TRUE" or "1" included, is off.
  auto flag = [arg] { return std::strcmp(arg, "true") == 0; };
  if (is("SetPrimitiveType")) {
    state->SetPrimitiveType(ParseEnum(arg));
  } else if (is("SetShading")) {
    state->SetShading(ParseEnum(arg));
  } else if (is("SetCullEnable")) {
    state->SetCullEnable(flag());
  } else if (is("SetTextureEnable")) {
    state->SetTextureEnable(flag());
  } else if (is("SetTextureCoordType")) {
    state->SetTextureCoordType(ParseEnum(arg));
  } else if (is("SetDepthTestMethod")) {
    state->SetDepthTestMethod(ParseEnum(arg));
  } else if (is("SetTransparencyMethod")) {
    state->SetTransparencyMethod(ParseEnum(arg));
  } else if (is("SetChromaColour")) {
    unsigned colour = 0;
    if (std::sscanf(arg, "0x%x", &colour) == 1) state->SetChromaColour(colour);
  } else if (is("SetAlphaBlendMode")) {
    state->SetAlphaBlendMode(ParseEnum(arg));
  } else if (is("SetAlphaTestEnable")) {
    state->SetAlphaTestEnable(flag());
  } else if (is("SetAlphaCompareValue")) {
    state->SetAlphaCompareValue(std::atoi(arg));
  } else if (is("SetAlphaTestMethod")) {
    state->SetAlphaTestMethod(ParseEnum(arg));
  }
}

}  // namespace VORN

namespace Constructors {

// Placement new gives the defaults first, so settings absent from the text keep them. A failed
// allocation returns null before the text is read.
void* RuntimeAllocGeoPrimStateConstructor(const char* text, void*, uint32_t*, uint32_t* keep, const char*) {
  void* block = VORN::Alloc(sizeof(VORN::GeoPrimState), "VORN::GeoPrimState");
  if (!block) return nullptr;
  auto* state = new (block) VORN::GeoPrimState();
  VORN::SettingsText settings(text);
  // Items apply in text order and later ones win: a preset blend mode after
  // PCEXTOBJ_SetBlendOperation overwrites the operation.
  for (const VORN::SettingItem& item : settings) {
    const char* name = item.name;
    auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
    if (is("UID")) {
      if (keep) *keep = 1;
    } else if (std::strncmp(name, "PCEXTOBJ", 8) != 0) {
      VORN::GeoPrimState::ApplyTextCall(state, VORN::TextCall{item.name, item.count, item.values});
    } else if (item.count == 3) {
      if (is("PCEXTOBJ_SetAlphaBlend")) {
        // The order is source, destination, operation: PCBF_SRCALPHA, PCBF_ONE, PCBO_ADD gives 5,
        // 2, 1, the same as ABM_ADD.
        state->SetCustomBlend(VORN::PcValue(item.values[0]), VORN::PcValue(item.values[1]),
                              VORN::PcValue(item.values[2]));
      }
    } else if (item.count == 1) {
      const char* value = item.values[0];
      if (is("PCEXTOBJ_SetCullDirection")) {
        state->SetCullDirection(VORN::PcValue(value));
      } else if (is("PCEXTOBJ_SetFillMode")) {
        state->SetFillMode(VORN::PcValue(value));
      } else if (is("PCEXTOBJ_SetBlendOperation")) {
        // Looked up before the capability check, so a wrong name is reported even where the
        // operation cannot be changed.
        const int32_t op = VORN::PcValue(value);
        if (VORN::CanChangeBlendOperation()) state->SetBlendOperation(op);
      } else if (is("PCEXTOBJ_SetNumPatchSegments")) {
        state->SetNumPatchSegments(static_cast<float>(std::strtod(value, nullptr)));
      } else if (is("PCEXTOBJ_SetZWritesEnable")) {
        // Text can give 1 or 0 but not -1; the render target's own setting remains by leaving the
        // item out.
        state->SetZWriteEnable(std::strcmp(value, "true") == 0 ? 1 : 0);
      }
    }
  }
  return state;
}

// Frees with the same size the constructor allocated, ignoring the size passed in. No C++
// destructor is called, as the state's members need none.
void RuntimeAllocGeoPrimStateDestructor(void* object, uint32_t) {
  if (object) VORN::Free(object, sizeof(VORN::GeoPrimState));
}

}  // namespace Constructors
