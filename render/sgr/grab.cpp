/*
 * Copies the current render target's back buffer into a temporary shape, then either scales it
 * into one kept grab shape with a texture made from it, or writes it out as a PNG. A grab request
 * only stores a size and a flag, which the frame bracket later acts on through
 * SGR_doPendingScreenGrab. Screenshot requests are parsed once by SGR_initGrab into a fixed table
 * and matched against a counter of ended frames. Both uses need a live render target, so the
 * shut-down picture must be taken before the context is destroyed.
 */
#include "render/sgr/grab.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/gpu/readback.h"
#include "platform/font.h"
#include "platform/settings.h"
#include "platform/shape_blit.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/display.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/tar.h"

using NuvelShape::Shape;

namespace {

// --- Screen grabs.
struct GrabState {
  int pending = 0;
  int width = 256, height = 256, bits = 16;
  // Owned here together with the texture; SGR_releaseScreenGrab frees both.
  Shape* shape = nullptr;
  VORN::TAR* texture = nullptr;
  uint8_t made = 0;
};
GrabState g_grab;

constexpr int kGrabDefaultSize = 256;

// The value ORed into every word of the grab to make its alpha opaque, by
// the back buffer's format; 16-bit formats hold two pixels a word.
struct OpaqueRow {
  uint32_t format;
  uint32_t pixelBits;
  uint32_t value;
};
// A format without a row here keeps its pixels unchanged in MakeOpaque.
constexpr OpaqueRow kOpaqueAlpha[] = {
    {21, 32, 0xFF000000u},  // A8R8G8B8
    {22, 32, 0xFF000000u},  // X8R8G8B8
    {24, 16, 0x80008000u},  // X1R5G5B5
    {25, 16, 0x80008000u},  // A1R5G5B5
    {29, 16, 0xFF00FF00u},  // A8R3G3B2
    {30, 16, 0xF000F000u},  // X4R4G4B4
    {31, 32, 0xC0000000u},  // A2B10G10R10
};

// The shape layout that stores a back buffer of the format as it is, so
// the copy needs no conversion; by the bits for the others.
int ShapeFormatOf(uint32_t format, uint32_t bits) {
  switch (format) {
    case gpu::FMT_A8R8G8B8:
    case gpu::FMT_X8R8G8B8:
      return 8888;
    case gpu::FMT_R8G8B8:
      return 888;
    case gpu::FMT_R5G6B5:
      return 565;
    case gpu::FMT_X1R5G5B5:
    case gpu::FMT_A1R5G5B5:
      return 1555;
    case gpu::FMT_A4R4G4B4:
    case gpu::FMT_X4R4G4B4:
      return 4444;
    default:
      return static_cast<int>(bits);
  }
}

// v & (v - 1) clears the lowest set bit: 256 & 255 is 0, but 384 & 383 leaves 256. Zero would pass
// that test, hence the v > 0.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// The whole back buffer of the current render target copied into a new
// shape of its size and format (the grab's steps 2 to 4). Null when there
// is no target or image buffer, or no memory for the shape.
Shape* BackBufferShape(uint32_t* formatOut, uint32_t* bitsOut) {
  VORN::RenderTarget* target = VORN::GetCurrentRenderTarget();
  if (!target || !target->GetGpuDevice()) return nullptr;
  VORN::Device& device = target->GetDevice();
  const uint32_t format = device.GetBackBufferFormat();
  const uint32_t bits = VORN::FormatBitsPerPixel(format);
  uint32_t bufferBytes = 0;
  // A format with no known pixel size gets no buffer and ends in the same null return as a failed
  // allocation.
  uint8_t* buffer = bits ? device.CreateImageBuffer(&bufferBytes) : nullptr;
  if (!buffer) return nullptr;
  if (!device.ReadBackBuffer(buffer)) {
    VORN::Free(buffer, bufferBytes);
    return nullptr;
  }
  float w = 0.0f, h = 0.0f;
  target->GetSize(&w, &h);
  const int width = static_cast<int>(w), height = static_cast<int>(h);
  const int shapeFormat = ShapeFormatOf(format, bits);
  const size_t size = SHAPE_calcsize(width, height, shapeFormat, 0, 0, 0, 0);
  void* block = size ? SHAPE_hostalloc("screen grab back buffer", size + 64, 0) : nullptr;
  if (!block) {
    std::printf("Can't allocate space for back buffer shape in screen grab\n");
    VORN::Free(buffer, bufferBytes);
    return nullptr;
  }
  SHAPE_init(block, width, height, shapeFormat, 0, 0, 0, 0);
  Shape* shape = static_cast<Shape*>(block);
  // The size comes from the target and the buffer from the device, so the smaller byte count is
  // used to keep the read inside the buffer. At 1024 x 768 and 32 bits the picture takes 4 x 1024
  // x 768 = 3,145,728 bytes.
  const size_t copy = std::min<size_t>(size_t{bits / 8} * width * height, bufferBytes);
  std::memcpy(SHAPE_leveldata(shape), buffer, copy);
  VORN::Free(buffer, bufferBytes);
  // Both outputs are optional and written only on success. The caller owns the returned shape and
  // frees it with SHAPE_free.
  if (formatOut) *formatOut = format;
  if (bitsOut) *bitsOut = bits;
  return shape;
}

void MakeOpaque(Shape* shape, uint32_t format) {
  for (const OpaqueRow& row : kOpaqueAlpha) {
    if (row.format != format) continue;
    const size_t pixels = size_t(shape->Width()) * shape->Height();
    // The loop steps by 32-bit words: a 256 x 256 grab has 65,536 words at 32 bits a pixel and
    // 32,768 at 16, where each OR covers two pixels.
    const size_t words = row.pixelBits == 32 ? pixels : pixels / 2;
    uint8_t* p = SHAPE_leveldata(shape);
    for (size_t i = 0; i < words; ++i, p += 4) {
      uint32_t v;
      std::memcpy(&v, p, 4);
      v |= row.value;
      std::memcpy(p, &v, 4);
    }
    return;
  }
}

// --- Screenshots.
constexpr int kGrabShots = 8;
// A Linux path reaches PATH_MAX - 1 bytes; the slots are static, so no
// request allocates.
constexpr size_t kGrabPathChars = 4096;

struct GrabShot {
  int frame;
  char path[kGrabPathChars];
};
GrabShot g_grabShots[kGrabShots];
int g_grabShotCount = 0;
int g_grabFrames = 0;

// A request that cannot be kept says why: a person who asked for a picture
// and finds none has nothing else to go on.
void AddGrabShot(long frame, const char* path, size_t length) {
  // The path may run on into the next request, as it is not terminated at its own end, so messages
  // print it by an explicit length, cut at 80.
  const int shown = static_cast<int>(std::min<size_t>(length, 80));
  const char* more = length > 80 ? "..." : "";
  // The frame is tested while still a long, so the later cast to int cannot change its value.
  if (frame < 0) {
    std::printf("render: screenshot '%.*s%s' dropped: frame %ld is negative\n", shown, path, more, frame);
  } else if (frame > INT_MAX) {
    std::printf("render: screenshot '%.*s%s' dropped: frame %ld is past %d\n", shown, path, more, frame, INT_MAX);
  } else if (length == 0) {
    std::printf("render: screenshot of frame %ld dropped: no path\n", frame);
  } else if (length >= kGrabPathChars) {
    std::printf("render: screenshot of frame %ld dropped: its path is %zu bytes, more than %zu\n", frame, length,
                kGrabPathChars - 1);
  } else if (g_grabShotCount >= kGrabShots) {
    std::printf("render: screenshot '%.*s%s' of frame %ld dropped: %d screenshots are asked for already\n", shown,
                path, more, frame, kGrabShots);
  } else {
    GrabShot& s = g_grabShots[g_grabShotCount++];
    s.frame = static_cast<int>(frame);
    std::memcpy(s.path, path, length);
    // The length test above leaves room for this terminator: the longest path, 4095 bytes, puts it
    // in the last element.
    s.path[length] = '\0';
  }
}

void SaveGrabFrame(int frame) {
  const char* path = SGR_framePngPath(frame);
  if (*path) SGR_saveScreenshot(path);
}

}  // namespace

// ---------------------------------------------------------------------------
// Screen grabs.

void SGR_requestScreenGrab() { SGR_requestScreenGrabSized(kGrabDefaultSize, kGrabDefaultSize, 16); }

// Only one request is held; a second one before the next frame boundary replaces the size of the
// first.
void SGR_requestScreenGrabSized(int width, int height, int bits) {
  g_grab.width = width;
  g_grab.height = height;
  g_grab.bits = bits;
  g_grab.pending = 1;
}

void SGR_doPendingScreenGrab() {
  if (!g_grab.pending) return;
  g_grab.texture = SGR_screenGrab(g_grab.width, g_grab.height, g_grab.bits);
  // Cleared whether or not the grab succeeded, so a failed grab is not retried on later frames.
  g_grab.pending = 0;
}

VORN::TAR* SGR_screenGrab(int width, int height, int) {
  // 1.
  if (g_grab.texture) SGR_releaseScreenGrab();
  // 5, first: a size that cannot be grabbed reads nothing.
  if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) return nullptr;
  // 2 to 4.
  uint32_t format = 0, bits = 0;
  Shape* copy = BackBufferShape(&format, &bits);
  if (!copy) return nullptr;
  // 6. The copy drawn scaled into the grab shape.
  if (!g_grab.shape) {
    g_grab.shape = SHAPE_create(width, height, ShapeFormatOf(format, bits), 0, 0, 0, 0, VORN::kTarInfoRoom);
    if (!g_grab.shape) {
      std::printf("Can't allocate space for back buffer shape in screen grab\n");
      SHAPE_free(copy);
      return nullptr;
    }
  }
  g_grab.made = 1;
  // Sends the blit below into the grab shape. No path may return between here and
  // FONT_cleartarget, or later drawing would still go to this shape.
  FONT_settarget(g_grab.shape);
  SHAPE_blitatorigin(copy, width, height);
  // The full-size copy can go now; its format, kept in a local, still selects the alpha mask. The
  // alpha has to be set before the texture is made from the shape.
  SHAPE_free(copy);
  // 7.
  MakeOpaque(g_grab.shape, format);
  // 8.
  VORN::TAR* texture = VORN::TAR::CreateFromShape(g_grab.shape);
  if (!texture) std::printf("render: no texture for the screen grab\n");
  FONT_cleartarget();
  g_grab.texture = texture;
  return texture;
}

// Pointers obtained earlier from SGR_getGrabTexture or SGR_getGrabShape are dead after this call.
// The parts are tested separately, so it also works with only a shape or with nothing held. A
// pending request is left in place.
void SGR_releaseScreenGrab() {
  if (g_grab.texture) {
    g_grab.texture->Release();
    VORN::Free(g_grab.texture, sizeof(VORN::TAR));
    g_grab.texture = nullptr;
  }
  if (g_grab.shape) SHAPE_free(g_grab.shape);
  g_grab.shape = nullptr;
  g_grab.made = 0;
}

VORN::TAR* SGR_getGrabTexture() { return g_grab.texture; }
const Shape* SGR_getGrabShape() { return g_grab.shape; }
bool SGR_isScreenGrabMade() { return g_grab.made != 0; }
bool SGR_isScreenGrabPending() { return g_grab.pending != 0; }

// ---------------------------------------------------------------------------
// Screenshots.

bool SGR_saveScreenshot(const char* path) {
  uint32_t format = 0;
  Shape* shape = path && *path ? BackBufferShape(&format, nullptr) : nullptr;
  // Preset with the reason for having no shape; WritePng is handed the string for its own failure,
  // so one message at the end serves every case.
  std::string error = path && *path ? "the back buffer cannot be read" : "no path";
  bool saved = false;
  if (shape) {
    gpu::Picture picture;
    picture.width = static_cast<uint32_t>(shape->Width());
    picture.height = static_cast<uint32_t>(shape->Height());
    picture.format = format;
    picture.pitch = static_cast<uint32_t>(SHAPE_pitch(shape));
    const uint8_t* pixels = SHAPE_leveldata(shape);
    // The picture takes its own copy of the pixels, which lets the shape be freed before the file
    // is written.
    picture.bytes.assign(pixels, pixels + size_t{picture.pitch} * picture.height);
    SHAPE_free(shape);
    saved = gpu::WritePng(path, picture, &error);
  }
  if (!saved) std::printf("render: screenshot %s not saved: %s\n", path ? path : "", error.c_str());
  return saved;
}

// The request from the settings is added first and takes the first slot, ahead of those from the
// environment.
void SGR_initGrab() {
  g_grabShotCount = 0;
  g_grabFrames = 0;
  if (Settings_HasKey("SCREENSHOT_FRAME") && Settings_HasKey("SCREENSHOT_FILE")) {
    const char* path = Settings_GetString("SCREENSHOT_FILE");
    if (path) AddGrabShot(Settings_GetInt("SCREENSHOT_FRAME"), path, std::strlen(path));
  }
  const char* ask = std::getenv("KIVO_FRAME_PNG");
  while (ask && *ask) {
    const char* end = std::strchr(ask, ';');
    const size_t itemLength = end ? static_cast<size_t>(end - ask) : std::strlen(ask);
    char* rest = nullptr;
    errno = 0;
    long frame = std::strtol(ask, &rest, 10);
    // strtol reports overflow only through errno, which is why it is zeroed first. A huge negative
    // number becomes -1 and is dropped as negative.
    if (errno == ERANGE) frame = frame < 0 ? -1 : LONG_MAX;
    // Rejects an item without digits or without a colon straight after them. Later colons belong
    // to the path, but a semicolon always ends it.
    if (!rest || rest == ask || *rest != ':' || rest > ask + itemLength) {
      std::printf("render: KIVO_FRAME_PNG item '%.*s' dropped: not FRAME:PATH\n",
                  static_cast<int>(std::min<size_t>(itemLength, 80)), ask);
    } else {
      // For "0:end.png;12:a.png" the first item is 9 bytes long and rest is at offset 1, so the
      // path length is 9 - 1 - 1 = 7. An item such as "12:" gives 0 and is dropped for having no
      // path.
      AddGrabShot(frame, rest + 1, static_cast<size_t>(ask + itemLength - rest - 1));
    }
    // After a trailing semicolon this points at the terminator, which ends the loop without a
    // message.
    ask = end ? end + 1 : nullptr;
  }
}

const char* SGR_framePngPath(int frame) {
  for (int i = 0; i < g_grabShotCount; ++i) {
    // The first entry in table order wins when two name the same frame.
    if (g_grabShots[i].frame == frame) return g_grabShots[i].path;
  }
  return "";
}

void SGR_endFrameScreenshots() {
  // Counting before the lookup makes the first ended frame number 1, which leaves 0 free to mean
  // the picture at shut-down.
  ++g_grabFrames;
  if (g_grabShotCount) SaveGrabFrame(g_grabFrames);
}

void SGR_grabAtShutdown() {
  if (g_grabShotCount) SaveGrabFrame(0);
}

int SGR_getGrabFrameCount() { return g_grabFrames; }
