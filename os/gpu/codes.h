// Numbers and records of the graphics device layer.
//
// The layer keeps the numeric codes of the PC's 2002-era device interface
// (version 8): render and stage states, formats, pools, primitive types,
// result codes, the present-parameter record and the capability block, so
// that render code and data written for that interface keep their values.
// The names are ours. Every record here is plain data; nothing includes GL.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gpu {

// Results (negative 32-bit values as unsigned codes).
using Result = uint32_t;
enum : Result {
  OK = 0,
  E_FAIL = 0x80004005u,
  E_OUTOFMEMORY = 0x8007000Eu,
  ERR_WRONGTEXTUREFORMAT = 0x88760818u,
  ERR_UNSUPPORTEDCOLOROPERATION = 0x88760819u,
  ERR_UNSUPPORTEDCOLORARG = 0x8876081Au,
  ERR_UNSUPPORTEDALPHAOPERATION = 0x8876081Bu,
  ERR_UNSUPPORTEDALPHAARG = 0x8876081Cu,
  ERR_OUTOFVIDEOMEMORY = 0x8876017Cu,
  ERR_DEVICELOST = 0x88760868u,
  ERR_DEVICENOTRESET = 0x88760869u,
  ERR_NOTAVAILABLE = 0x8876086Au,
  ERR_INVALIDCALL = 0x8876086Cu,
};
inline bool Failed(Result r) { return (r & 0x80000000u) != 0; }

// The interface version the adapter accepts.
constexpr uint32_t SDK_VERSION = 220;

// Formats.
enum : uint32_t {
  FMT_UNKNOWN = 0,
  FMT_R8G8B8 = 20,
  FMT_A8R8G8B8 = 21,
  FMT_X8R8G8B8 = 22,
  FMT_R5G6B5 = 23,
  FMT_X1R5G5B5 = 24,
  FMT_A1R5G5B5 = 25,
  FMT_A4R4G4B4 = 26,
  FMT_R3G3B2 = 27,
  FMT_A8 = 28,
  FMT_A8R3G3B2 = 29,
  FMT_X4R4G4B4 = 30,
  FMT_A8P8 = 40,
  FMT_P8 = 41,
  FMT_L8 = 50,
  FMT_V8U8 = 60,
  FMT_D16_LOCKABLE = 70,
  FMT_D32 = 71,
  FMT_D15S1 = 73,
  FMT_D24S8 = 75,
  FMT_D24X8 = 77,
  FMT_D24X4S4 = 79,
  FMT_D16 = 80,
  FMT_INDEX16 = 101,
  FMT_INDEX32 = 102,
  FMT_DXT1 = 0x31545844u,  // "DXT1"
  FMT_DXT2 = 0x32545844u,
  FMT_DXT3 = 0x33545844u,
  FMT_DXT4 = 0x34545844u,
  FMT_DXT5 = 0x35545844u,
};

// Device types and creation behaviour.
enum : uint32_t { DEVTYPE_HAL = 1, DEVTYPE_REF = 2, DEVTYPE_SW = 3 };
enum : uint32_t {
  CREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
  CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
  CREATE_MIXED_VERTEXPROCESSING = 0x80,
};

// Resource types, usages, pools, lock flags.
enum : uint32_t {
  RTYPE_SURFACE = 1,
  RTYPE_VOLUME = 2,
  RTYPE_TEXTURE = 3,
  RTYPE_VOLUMETEXTURE = 4,
  RTYPE_CUBETEXTURE = 5,
  RTYPE_VERTEXBUFFER = 6,
  RTYPE_INDEXBUFFER = 7,
};
enum : uint32_t {
  USAGE_RENDERTARGET = 0x1,
  USAGE_DEPTHSTENCIL = 0x2,
  USAGE_WRITEONLY = 0x8,
  USAGE_SOFTWAREPROCESSING = 0x10,
  USAGE_DONOTCLIP = 0x20,
  USAGE_POINTS = 0x40,
  USAGE_DYNAMIC = 0x200,
};
enum : uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2 };
enum : uint32_t {
  LOCK_READONLY = 0x10,
  LOCK_NOSYSLOCK = 0x800,
  LOCK_NOOVERWRITE = 0x1000,
  LOCK_DISCARD = 0x2000,
};

// Back-buffer types, swap effects, presentation intervals.
enum : uint32_t { BACKBUFFER_TYPE_MONO = 0 };
enum : uint32_t { SWAPEFFECT_DISCARD = 1, SWAPEFFECT_FLIP = 2, SWAPEFFECT_COPY = 3, SWAPEFFECT_COPY_VSYNC = 4 };
enum : uint32_t { PRESENT_INTERVAL_DEFAULT = 0, PRESENT_INTERVAL_ONE = 1, PRESENT_INTERVAL_IMMEDIATE = 0x80000000u };

// Clear flags.
enum : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

// Transform states.
enum : uint32_t {
  TS_VIEW = 2,
  TS_PROJECTION = 3,
  TS_TEXTURE0 = 16,
  TS_TEXTURE7 = 23,
  TS_WORLD = 256,
  TS_WORLD_LAST = 511,  // world matrices 256..511
};

// Primitive types.
enum : uint32_t {
  PT_POINTLIST = 1,
  PT_LINELIST = 2,
  PT_LINESTRIP = 3,
  PT_TRIANGLELIST = 4,
  PT_TRIANGLESTRIP = 5,
  PT_TRIANGLEFAN = 6,
};

// Render states (those the layer acts on or the render code sets by name).
enum : uint32_t {
  RS_ZENABLE = 7,
  RS_FILLMODE = 8,
  RS_SHADEMODE = 9,
  RS_ZWRITEENABLE = 14,
  RS_ALPHATESTENABLE = 15,
  RS_LASTPIXEL = 16,
  RS_SRCBLEND = 19,
  RS_DESTBLEND = 20,
  RS_CULLMODE = 22,
  RS_ZFUNC = 23,
  RS_ALPHAREF = 24,
  RS_ALPHAFUNC = 25,
  RS_DITHERENABLE = 26,
  RS_ALPHABLENDENABLE = 27,
  RS_FOGENABLE = 28,
  RS_SPECULARENABLE = 29,
  RS_FOGCOLOR = 34,
  RS_FOGTABLEMODE = 35,
  RS_FOGSTART = 36,
  RS_FOGEND = 37,
  RS_FOGDENSITY = 38,
  RS_ZBIAS = 47,
  RS_STENCILENABLE = 52,
  RS_STENCILFAIL = 53,
  RS_STENCILZFAIL = 54,
  RS_STENCILPASS = 55,
  RS_STENCILFUNC = 56,
  RS_STENCILREF = 57,
  RS_STENCILMASK = 58,
  RS_STENCILWRITEMASK = 59,
  RS_TEXTUREFACTOR = 60,
  RS_LIGHTING = 137,
  RS_AMBIENT = 139,
  RS_FOGVERTEXMODE = 140,
  RS_COLORVERTEX = 141,
  RS_LOCALVIEWER = 142,
  RS_NORMALIZENORMALS = 143,
  RS_DIFFUSEMATERIALSOURCE = 145,
  RS_SPECULARMATERIALSOURCE = 146,
  RS_AMBIENTMATERIALSOURCE = 147,
  RS_EMISSIVEMATERIALSOURCE = 148,
  RS_SOFTWAREVERTEXPROCESSING = 153,
  RS_COLORWRITEENABLE = 168,
  RS_BLENDOP = 171,
};
constexpr uint32_t RENDER_STATE_COUNT = 256;  // every state number below is kept

// Cull modes, comparison functions, blend factors.
enum : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum : uint32_t {
  CMP_NEVER = 1,
  CMP_LESS = 2,
  CMP_EQUAL = 3,
  CMP_LESSEQUAL = 4,
  CMP_GREATER = 5,
  CMP_NOTEQUAL = 6,
  CMP_GREATEREQUAL = 7,
  CMP_ALWAYS = 8,
};
enum : uint32_t {
  BLEND_ZERO = 1,
  BLEND_ONE = 2,
  BLEND_SRCCOLOR = 3,
  BLEND_INVSRCCOLOR = 4,
  BLEND_SRCALPHA = 5,
  BLEND_INVSRCALPHA = 6,
  BLEND_DESTALPHA = 7,
  BLEND_INVDESTALPHA = 8,
  BLEND_DESTCOLOR = 9,
  BLEND_INVDESTCOLOR = 10,
  BLEND_SRCALPHASAT = 11,
  BLEND_BOTHSRCALPHA = 12,
  BLEND_BOTHINVSRCALPHA = 13,
};

// Texture-stage states.
enum : uint32_t {
  TSS_COLOROP = 1,
  TSS_COLORARG1 = 2,
  TSS_COLORARG2 = 3,
  TSS_ALPHAOP = 4,
  TSS_ALPHAARG1 = 5,
  TSS_ALPHAARG2 = 6,
  TSS_BUMPENVMAT00 = 7,
  TSS_BUMPENVMAT01 = 8,
  TSS_BUMPENVMAT10 = 9,
  TSS_BUMPENVMAT11 = 10,
  TSS_TEXCOORDINDEX = 11,
  TSS_ADDRESSU = 13,
  TSS_ADDRESSV = 14,
  TSS_BORDERCOLOR = 15,
  TSS_MAGFILTER = 16,
  TSS_MINFILTER = 17,
  TSS_MIPFILTER = 18,
  TSS_MIPMAPLODBIAS = 19,
  TSS_MAXMIPLEVEL = 20,
  TSS_MAXANISOTROPY = 21,
  TSS_BUMPENVLSCALE = 22,
  TSS_BUMPENVLOFFSET = 23,
  TSS_TEXTURETRANSFORMFLAGS = 24,
  TSS_ADDRESSW = 25,
  TSS_COLORARG0 = 26,
  TSS_ALPHAARG0 = 27,
  TSS_RESULTARG = 28,
};
constexpr uint32_t STAGE_STATE_COUNT = 29;
constexpr uint32_t STAGE_COUNT = 8;
enum : uint32_t { TOP_DISABLE = 1, TOP_SELECTARG1 = 2, TOP_SELECTARG2 = 3, TOP_MODULATE = 4 };
enum : uint32_t { TA_CURRENT = 1, TA_TEXTURE = 2 };
enum : uint32_t {
  TADDRESS_WRAP = 1,
  TADDRESS_MIRROR = 2,
  TADDRESS_CLAMP = 3,
  TADDRESS_BORDER = 4,
  TADDRESS_MIRRORONCE = 5,
};
enum : uint32_t { TEXF_NONE = 0, TEXF_POINT = 1, TEXF_LINEAR = 2, TEXF_ANISOTROPIC = 3, TEXF_GAUSSIAN = 5 };
// TEXCOORDINDEX: the set in the low bits, generated coordinates above.
enum : uint32_t {
  TCI_CAMERASPACENORMAL = 0x10000,
  TCI_CAMERASPACEPOSITION = 0x20000,
  TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
};
// TEXTURETRANSFORMFLAGS: a component count 0-4, and PROJECTED.
enum : uint32_t { TTFF_PROJECTED = 256 };
// Fill and shade modes.
enum : uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum : uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD = 2 };
// Light types.
enum : uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

// Fixed counts of the device.
constexpr uint32_t STREAM_COUNT = 16;
constexpr uint32_t VS_CONSTANT_COUNT = 96;
constexpr uint32_t PS_CONSTANT_COUNT = 8;
constexpr uint32_t PALETTE_COUNT = 256;  // palette numbers 0..255

// Vertex format codes (FVF).
enum : uint32_t {
  FVF_XYZ = 0x2,
  FVF_XYZRHW = 0x4,
  FVF_XYZB1 = 0x6,
  FVF_XYZB5 = 0xE,
  FVF_POSITION_MASK = 0xE,
  FVF_NORMAL = 0x10,
  FVF_PSIZE = 0x20,
  FVF_DIFFUSE = 0x40,
  FVF_SPECULAR = 0x80,
  FVF_TEXCOUNT_MASK = 0xF00,
  FVF_TEXCOUNT_SHIFT = 8,
  FVF_LASTBETA_UBYTE4 = 0x1000,
};
// Texture coordinate set sizes (2 bits a set from bit 16).
enum : uint32_t { FVF_TEXTUREFORMAT2 = 0, FVF_TEXTUREFORMAT3 = 1, FVF_TEXTUREFORMAT4 = 2, FVF_TEXTUREFORMAT1 = 3 };
inline uint32_t FvfTexCoordSize(uint32_t format, uint32_t set) { return format << (set * 2 + 16); }

// Records.

struct Rect {
  int32_t left, top, right, bottom;
};

struct Matrix {
  float m[4][4];  // row vectors: v' = v * M
};

struct Viewport {
  uint32_t x, y, width, height;
  float minZ, maxZ;
};

struct ColourValue {
  float r, g, b, a;
};

struct Vector3 {
  float x, y, z;
};

struct Light {
  uint32_t type;  // 1 point, 2 spot, 3 directional
  ColourValue diffuse, specular, ambient;
  Vector3 position, direction;
  float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};

struct Material {
  ColourValue diffuse, ambient, specular, emissive;
  float power;
};

struct PaletteEntry {
  uint8_t red, green, blue, flags;  // flags: alpha
};

struct GammaRamp {
  uint16_t red[256], green[256], blue[256];
};

struct DisplayMode {
  uint32_t width, height, refreshRate, format;
};

// The 13 words of the present parameters, in their order.
struct PresentParameters {
  uint32_t backBufferWidth;
  uint32_t backBufferHeight;
  uint32_t backBufferFormat;
  uint32_t backBufferCount;
  uint32_t multiSampleType;
  uint32_t swapEffect;
  void* deviceWindow;  // an os::WindowHandle
  uint32_t windowed;
  uint32_t enableAutoDepthStencil;
  uint32_t autoDepthStencilFormat;
  uint32_t flags;
  uint32_t fullScreenRefreshRate;
  uint32_t fullScreenPresentationInterval;
};

struct CreationParameters {
  uint32_t adapterOrdinal;
  uint32_t deviceType;
  void* focusWindow;
  uint32_t behaviorFlags;
};

struct AdapterIdentifier {
  char driver[512];
  char description[512];
  uint64_t driverVersion;
  uint32_t vendorId;
  uint32_t deviceId;
  uint32_t subSysId;
  uint32_t revision;
  uint8_t deviceIdentifier[16];
  uint32_t whqlLevel;
};

struct SurfaceDesc {
  uint32_t format;
  uint32_t type;  // RTYPE_SURFACE
  uint32_t usage;
  uint32_t pool;
  uint32_t size;  // bytes
  uint32_t multiSampleType;
  uint32_t width;
  uint32_t height;
};

struct VertexBufferDesc {
  uint32_t format;  // FMT_UNKNOWN for vertex data
  uint32_t type;
  uint32_t usage;
  uint32_t pool;
  uint32_t size;
  uint32_t fvf;
};

struct LockedRect {
  int32_t pitch;
  void* bits;
};

// The device capability block, fields in the interface's order.
struct Caps {
  uint32_t deviceType;
  uint32_t adapterOrdinal;
  uint32_t caps, caps2, caps3;
  uint32_t presentationIntervals;
  uint32_t cursorCaps;
  uint32_t devCaps;
  uint32_t primitiveMiscCaps;
  uint32_t rasterCaps;
  uint32_t zCmpCaps;
  uint32_t srcBlendCaps;
  uint32_t destBlendCaps;
  uint32_t alphaCmpCaps;
  uint32_t shadeCaps;
  uint32_t textureCaps;
  uint32_t textureFilterCaps;
  uint32_t cubeTextureFilterCaps;
  uint32_t volumeTextureFilterCaps;
  uint32_t textureAddressCaps;
  uint32_t volumeTextureAddressCaps;
  uint32_t lineCaps;
  uint32_t maxTextureWidth, maxTextureHeight;
  uint32_t maxVolumeExtent;
  uint32_t maxTextureRepeat;
  uint32_t maxTextureAspectRatio;
  uint32_t maxAnisotropy;
  float maxVertexW;
  float guardBandLeft, guardBandTop, guardBandRight, guardBandBottom;
  float extentsAdjust;
  uint32_t stencilCaps;
  uint32_t fvfCaps;
  uint32_t textureOpCaps;
  uint32_t maxTextureBlendStages;
  uint32_t maxSimultaneousTextures;
  uint32_t vertexProcessingCaps;
  uint32_t maxActiveLights;
  uint32_t maxUserClipPlanes;
  uint32_t maxVertexBlendMatrices;
  uint32_t maxVertexBlendMatrixIndex;
  float maxPointSize;
  uint32_t maxPrimitiveCount;
  uint32_t maxVertexIndex;
  uint32_t maxStreams;
  uint32_t maxStreamStride;
  uint32_t vertexShaderVersion;
  uint32_t maxVertexShaderConst;
  uint32_t pixelShaderVersion;
  float maxPixelShaderValue;
};

// Capability bits the render code tests.
enum : uint32_t {
  DEVCAPS_HWTRANSFORMANDLIGHT = 0x10000,
  DEVCAPS_HWRASTERIZATION = 0x80000,
  DEVCAPS_PUREDEVICE = 0x100000,
  RASTERCAPS_ZTEST = 0x10,
  RASTERCAPS_FOGVERTEX = 0x80,
  RASTERCAPS_FOGTABLE = 0x100,
  RASTERCAPS_WFOG = 0x100000,
  PMISCCAPS_COLORWRITEENABLE = 0x80,
  PMISCCAPS_TSSARGTEMP = 0x400,
  PMISCCAPS_BLENDOP = 0x800,
};

}  // namespace gpu
