/*
 * Collects what the graphics adapter can do into one static record, corrects it for particular
 * cards, and answers questions about it. GetDeviceCaps is the usual way in: it finds the video
 * memory once, fetches the full-screen or windowed record when its pointer is null, and publishes
 * its choice in gCurrentCaps. FillCapabilityRecord builds the record from a live device, and
 * DecideHardwareProcessing turns its capability bits into the two flags that BufferUsage reads.
 * ForgetDeviceCaps clears the pointers and the record so that the next question asks again.
 */
#include "vorn/gfx/caps.h"

#include <cstdio>
#include <cstring>

#include "os/glprobe.h"
#include "platform/settings.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/display.h"
#include "vorn/gfx/effect.h"
#include "vorn/gfx/statecache.h"

namespace VORN {

// The position matters: FillCapabilityRecord stores the answer for entry i in textureFormats[i],
// so reordering this list moves the results as well.
const uint32_t kTextureFormatOrder[kProbedTextureFormats] = {
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 40, 41, 50, 51, 52, 60, 61,
    62, 63, 64, 65, 0x59565955u /* UYVY */, 0x32595559u /* YUY2 */, gpu::FMT_DXT1, gpu::FMT_DXT2,
    gpu::FMT_DXT3, gpu::FMT_DXT4, gpu::FMT_DXT5, 70, 71, 73, 75, 80, 77, 79};

CapabilityRecord* gFullScreenCaps = nullptr;
CapabilityRecord* gWindowedCaps = nullptr;
CapabilityRecord* gCurrentCaps = nullptr;

namespace {

CapabilityRecord g_record;
// In bytes. -1 means not asked yet, and 0 means asked without an answer, which keeps GetDeviceCaps
// from probing again.
int64_t g_videoMemory = -1;
bool g_hardwareVertexShaders = false;
bool g_hardwareTnL = false;

// The format must take exactly one value, the result code. A null or empty error buffer drops the
// message.
void Say(char* error, size_t size, const char* format, gpu::Result r) {
  if (error && size) std::snprintf(error, size, format, r);
}

// Folds modes that differ only in refresh rate into one entry: 800x600 in one format at 60, 75 and
// 85 Hz becomes a single entry with lowest 60 and highest 85.
void BuildModeList(const gpu::Adapter* adapter, uint32_t ordinal, CapabilityRecord* record) {
  const uint32_t n = adapter->GetAdapterModeCount(ordinal);
  for (uint32_t i = 0; i < n; ++i) {
    gpu::DisplayMode m;
    if (adapter->EnumAdapterModes(ordinal, i, &m) != gpu::OK) continue;
    // Keeps the append below inside the fixed modes array.
    if (record->modeCount >= kMaxDisplayModes) break;
    DisplayModeEntry* same = nullptr;
    for (uint32_t k = 0; k < record->modeCount; ++k) {
      DisplayModeEntry& e = record->modes[k];
      if (e.width == m.width && e.height == m.height && e.format == m.format) {
        same = &e;
        break;
      }
    }
    if (same) {
      if (m.refreshRate > same->highestRefresh) same->highestRefresh = m.refreshRate;
      if (m.refreshRate < same->lowestRefresh) same->lowestRefresh = m.refreshRate;
    } else {
      record->modes[record->modeCount++] = {1, m.width, m.height, m.refreshRate, m.refreshRate, m.format};
    }
  }
}

// Both ends are included, and the values are card ids as FillCapabilityRecord packs them.
// 0x1002474D to 0x10024751 covers five cards.
struct QuirkRange {
  uint32_t first, last;
};
// At most one simultaneous texture.
const QuirkRange kOneTexture[] = {{0x121A0001, 0x121A0001}, {0x10330046, 0x10330046}, {0x1033002A, 0x1033002A},
                                  {0x003D00D1, 0x003D00D1}, {0x110B0004, 0x110B0004}, {0x53335631, 0x53335631},
                                  {0x5333883D, 0x5333883D}, {0x53338A01, 0x53338A01}, {0x80867800, 0x80867800}};
// At most one simultaneous texture and no w-fog.
const QuirkRange kOneTextureNoWFog[] = {
    {0x12D20018, 0x12D20018}, {0x12D20019, 0x12D20019}, {0x3D3D0009, 0x3D3D0009}, {0x104C3D07, 0x104C3D07},
    {0x10024742, 0x10024742}, {0x10024744, 0x10024744}, {0x10024749, 0x10024749}, {0x1002474D, 0x10024751},
    {0x10024C42, 0x10024C42}, {0x10024C44, 0x10024C44}, {0x10024C47, 0x10024C47}, {0x10024C49, 0x10024C53}};
// No w-fog.
const QuirkRange kNoWFog[] = {{0x10025041, 0x100250FE}, {0x10025241, 0x100252FE}, {0x10025341, 0x100253FE}};
// No w-fog and no table fog.
const QuirkRange kNoFog[] = {{0x10025144, 0x10025144}, {0x10025157, 0x10025157}};
// Cards whose vertex shaders are never used in hardware.
const uint32_t kNoHardwareShaders[] = {0x10DE0171, 0x10024C57, 0x10025157, 0x104A0010, 0x53339102, 0x10390330};

template <size_t N>
bool In(const QuirkRange (&table)[N], uint32_t id) {
  for (const QuirkRange& r : table) {
    if (id >= r.first && id <= r.last) return true;
  }
  return false;
}

// A positive setting wins over the probe, and anything found below 16 MB is raised to 16, so a
// setting of 8 is stored as 16777216 bytes.
void AskVideoMemory() {
  int mb = Settings_GetInt("VIDEO_MEMORY_MB");
  if (mb <= 0) {
    os::GraphicsCaps gc;
    if (os::ProbeGraphics(&gc)) mb = gc.videoMemoryMB;
  }
  if (mb <= 0) {
    g_videoMemory = 0;
    return;
  }
  if (mb < 16) mb = 16;
  // The product is taken in 64 bits because 4096 MB is already 4294967296 bytes, too much for an
  // int.
  g_videoMemory = int64_t{mb} * 1024 * 1024;
}

}  // namespace

// Works on the capabilities already in the record, so they must have been read first. The tables
// are tried in order and the first match ends the search; the fog range quirk is tested apart and
// can apply together with a table's limits.
void ApplyCardQuirks(CapabilityRecord* record) {
  const uint32_t id = record->cardId;
  gpu::Caps& caps = record->caps;
  if (record->vendorId == 0x10DE && record->deviceId >= 0x100) record->quirks |= QUIRK_NEGATED_FOG_RANGE;
  if (In(kOneTexture, id)) {
    caps.maxSimultaneousTextures = 1;
  } else if (In(kOneTextureNoWFog, id)) {
    caps.maxSimultaneousTextures = 1;
    caps.rasterCaps &= ~gpu::RASTERCAPS_WFOG;
  } else if (In(kNoWFog, id)) {
    caps.rasterCaps &= ~gpu::RASTERCAPS_WFOG;
  } else if (In(kNoFog, id)) {
    caps.rasterCaps &= ~(gpu::RASTERCAPS_WFOG | gpu::RASTERCAPS_FOGTABLE);
  } else if (id == 0x53339102) {
    caps.guardBandLeft = caps.guardBandTop = caps.guardBandRight = caps.guardBandBottom = 0.0f;
  }
}

CapabilityRecord* FillCapabilityRecord(gpu::Device* device, char* error, size_t errorSize) {
  // Clearing first means a failure at any later step leaves valid at 0, since it is set only at
  // the very end.
  std::memset(&g_record, 0, sizeof g_record);
  if (!device) {
    if (error && errorSize) std::snprintf(error, errorSize, "pDevice is NULL\n");
    return nullptr;
  }
  gpu::Adapter* adapter = nullptr;
  gpu::Result r = device->GetDirect3D(&adapter);
  if (r != gpu::OK) {
    Say(error, errorSize, "IDirect3DDevice8_GetDirect3D failed: err = 0x%x\n", r);
    return nullptr;
  }
  // The device holds its adapter: the reference taken is given back at once.
  adapter->Release();
  gpu::CreationParameters creation;
  r = device->GetCreationParameters(&creation);
  if (r != gpu::OK) {
    Say(error, errorSize, "IDirect3DDevice8_GetCreationParameters failed: err = 0x%x\n", r);
    return nullptr;
  }
  gpu::AdapterIdentifier id;
  r = adapter->GetAdapterIdentifier(creation.adapterOrdinal, 2, &id);
  if (r != gpu::OK) {
    Say(error, errorSize, "IDirect3D8_GetAdapterIdentifier failed: err = 0x%x\n", r);
    return nullptr;
  }
  CapabilityRecord* rec = &g_record;
  rec->adapterOrdinal = creation.adapterOrdinal;
  rec->vendorId = id.vendorId;
  rec->deviceId = id.deviceId;
  // Vendor in the high half, device in the low: 0x10DE and 0x0171 give 0x10DE0171, the form used
  // by the quirk tables.
  rec->cardId = (id.vendorId << 16) | (id.deviceId & 0xFFFF);
  std::memcpy(rec->description, id.description, sizeof rec->description);
  // A description that fills the whole field would otherwise have no terminator.
  rec->description[sizeof rec->description - 1] = '\0';
  BuildModeList(adapter, rec->adapterOrdinal, rec);
  adapter->GetAdapterDisplayMode(rec->adapterOrdinal, &rec->currentMode);
  for (uint32_t i = 0; i < kProbedTextureFormats; ++i) {
    const uint32_t f = kTextureFormatOrder[i];
    // Formats the adapter refuses keep the 0 left by the memset, so the array can have gaps.
    if (adapter->CheckDeviceFormat(rec->adapterOrdinal, gpu::DEVTYPE_HAL, rec->currentMode.format, 0,
                                   gpu::RTYPE_TEXTURE, f) == gpu::OK) {
      rec->textureFormats[i] = f;
    }
  }
  r = device->GetDeviceCaps(&rec->caps);
  if (r != gpu::OK) {
    Say(error, errorSize, "IDirect3DDevice8_GetDeviceCaps failed: err = 0x%x\n", r);
    return nullptr;
  }
  // Must follow GetDeviceCaps, which writes the capabilities that the quirks then cut down.
  ApplyCardQuirks(rec);
  rec->valid = 1;
  return rec;
}

void DecideHardwareProcessing(const CapabilityRecord* record) {
  if (!record) return;
  const uint32_t dev = record->caps.devCaps;
  const bool raster = (dev & gpu::DEVCAPS_HWRASTERIZATION) != 0;
  const bool tnl = (dev & gpu::DEVCAPS_HWTRANSFORMANDLIGHT) != 0;
  // Hardware vertex shaders ask for more than hardware transform does: a pure device, a card
  // outside the excluded list and a shader version of at least 1.
  if (raster && tnl && (dev & gpu::DEVCAPS_PUREDEVICE)) {
    bool excluded = false;
    for (uint32_t id : kNoHardwareShaders) excluded |= record->cardId == id;
    // The major version is in the second byte: 0xFFFE0101 gives 1 and passes, 0xFFFE0000 gives 0
    // and does not.
    g_hardwareVertexShaders = !excluded && ((record->caps.vertexShaderVersion >> 8) & 0xFF) >= 1;
  }
  g_hardwareTnL = raster && tnl;
}

bool UseHardwareVertexShaders() { return g_hardwareVertexShaders; }
bool HasHardwareTnL() { return g_hardwareTnL; }

int64_t GetVideoMemory() { return g_videoMemory; }

// The pointers are cleared along with the record so that GetDeviceCaps retrieves it again. Without
// everything, the video memory size and the hardware flags survive.
void ForgetDeviceCaps(bool everything) {
  gFullScreenCaps = gWindowedCaps = gCurrentCaps = nullptr;
  std::memset(&g_record, 0, sizeof g_record);
  ForgetEffectCaps();  // the effects' copy describes the same adapter
  if (everything) {
    g_videoMemory = -1;
    g_hardwareVertexShaders = g_hardwareTnL = false;
  }
}

// Null means that the capabilities could not be retrieved or that the render target's display mode
// is above 3; gCurrentCaps is then null too.
CapabilityRecord* GetDeviceCaps() {
  if (g_videoMemory < 0) AskVideoMemory();
  Context* context = GetContext();
  const bool windowed = context && context->UsesWindowedCaps();
  if (!windowed && !gFullScreenCaps) {
    if (!RetrieveCaps(false)) return gCurrentCaps = nullptr;
  } else if (windowed && !gWindowedCaps) {
    if (!RetrieveCaps(true)) return gCurrentCaps = nullptr;
  }
  CapabilityRecord* answer = nullptr;
  if (windowed && gWindowedCaps) {
    answer = gWindowedCaps;
  } else {
    answer = gFullScreenCaps;
    // On the full-screen path the current render target can still change the answer: modes 1 and 3
    // take the windowed record if there is one, and otherwise keep the full-screen one.
    RenderTarget* target = GetCurrentRenderTarget();
    if (GetDevice() && target) {
      const int32_t mode = target->GetDisplayMode();
      if (mode > 3) {
        answer = nullptr;
      } else if ((mode == 1 || mode == 3) && gWindowedCaps) {
        answer = gWindowedCaps;
      }
    }
  }
  return gCurrentCaps = answer;
}

}  // namespace VORN
