/*
 * Fills one set of global card flags and a ten-entry display mode table from the device's
 * capability record, then answers the shell's questions from them. SGR_applyCardQuirks opens a
 * temporary library context, reads the record, runs the card table over its description and
 * compares the device's modes with the game's. The card table has to run before the modes are
 * compared, because a mode becomes available only if no row has switched it off. The getters at
 * the end read the stored results, so they give start values until the check has run.
 */
#include "render/sgr/quirks.h"

#include <cctype>
#include <cstring>
#include <new>

#include "os/gpu/codes.h"
#include "render/sgr/immediate.h"
#include "render/sgr/memory.h"
#include "render/sgr/state.h"
#include "render/sgr/texpool.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"

namespace {

constexpr SGRDisplayMode kStartModes[SGR_DISPLAYMODES] = {
    {0, 0, 640, 480, 16},  {0, 0, 800, 600, 16},  {0, 0, 1024, 768, 16}, {0, 0, 1280, 1024, 16},
    {0, 0, 1600, 1200, 16}, {0, 0, 640, 480, 32},  {0, 0, 800, 600, 32},  {0, 0, 1024, 768, 32},
    {0, 0, 1280, 1024, 32}, {0, 0, 1600, 1200, 32},
};

SGRCardFlags g_flags;
SGRDisplayMode g_modes[SGR_DISPLAYMODES] = {
    kStartModes[0], kStartModes[1], kStartModes[2], kStartModes[3], kStartModes[4],
    kStartModes[5], kStartModes[6], kStartModes[7], kStartModes[8], kStartModes[9],
};

constexpr uint32_t kSoftwareDevice = 3;
constexpr uint32_t kFormat565 = 23;
constexpr uint32_t kFormatX8R8G8B8 = 22;

// Whether every comma-separated keyword of `keywords` occurs in `text`.
bool AllKeywordsIn(const char* keywords, const char* text) {
  // Words are plain substrings and may occur in any order: "rage,pro" matches both "rage pro" and
  // "pro rage". An empty list matches any text.
  const char* k = keywords;
  while (*k) {
    const char* end = std::strchr(k, ',');
    const size_t n = end ? static_cast<size_t>(end - k) : std::strlen(k);
    char word[64];
    // An empty word between two commas, or one of 64 or more characters, rejects the whole row
    // rather than being skipped.
    if (n == 0 || n >= sizeof word) return false;
    std::memcpy(word, k, n);
    word[n] = '\0';
    if (!std::strstr(text, word)) return false;
    k += n;
    if (*k == ',') ++k;
  }
  return true;
}

// The device's texture memory in megabytes. A driver that does not tell
// counts as a mid-range card.
int VideoMemoryMB() {
  const int64_t bytes = VORN::GetVideoMemory();
  // The shift rounds down to whole megabytes: 134217728 bytes give 128. Zero or a negative size
  // falls back to 64.
  return bytes > 0 ? static_cast<int>(bytes >> 20) : 64;
}

}  // namespace

// Keywords; vertical sync off, low-end card, player shadows off, half-size
// textures; display modes switched off.
const SGRCardRow SGR_cardTable[SGR_CARDROWS] = {
    {"voodoo", 1, 1, 0, 1, {-1}},
    {"rage,fury", 1, 1, 1, 1, {-1}},
    {"rage,pro", 1, 1, 1, 1, {-1}},
    {"xpert128", 1, 1, 1, 1, {-1}},
    {"xpert 128", 1, 1, 1, 1, {-1}},
    {"xpert,2000", 1, 1, 1, 1, {-1}},
    {"intel,810", 1, 1, 0, 1, {-1}},
    {"intel,865", 1, 0, 0, 0, {4, 7, 8, 9, -1}},
    {"sis,315", 1, 1, 0, 1, {-1}},
    {"viper", 1, 1, 0, 1, {-1}},
    {"velocity", 1, 1, 0, 1, {-1}},
    {"kyro", 1, 1, 0, 0, {-1}},
    {"3d,prophet", 1, 1, 0, 0, {-1}},
    {"parhelia", 1, 0, 0, 0, {-1}},
    {"matrox,g400", 1, 1, 0, 0, {-1}},
    {"matrox,g450", 1, 1, 0, 0, {-1}},
    {"matrox,g550", 1, 1, 0, 0, {-1}},
    {"radeon,7500", 1, 1, 0, 0, {-1}},
    {"radeon,7200", 1, 1, 0, 0, {-1}},
    {"radeon,7000", 1, 1, 0, 0, {-1}},
    {"radeon ve", 1, 1, 0, 0, {-1}},
    {"riva,tnt", 1, 1, 0, 0, {-1}},
    {"nvidia,quadro2", 1, 0, 1, 0, {4, 5, 6, 7, 8, 9, -1}},
    {"xabre", 1, 0, 1, 0, {4, 9, -1}},
};

SGRCardFlags& SGR_cardFlags() { return g_flags; }
SGRDisplayMode* SGR_displayModes() { return g_modes; }

void SGR_resetCardFlags() {
  // A fresh value takes the member initialisers, so flags that start at 1, such as vsyncAllowed,
  // return to 1 and not to 0.
  g_flags = SGRCardFlags{};
  for (int i = 0; i < SGR_DISPLAYMODES; ++i) g_modes[i] = kStartModes[i];
}

int SGR_applyCardRows(const char* description) {
  int matched = 0;
  // As large as the record's own field; a longer description is cut, with one byte kept for the
  // terminator. A null description becomes empty text, which matches no row.
  char text[sizeof(VORN::CapabilityRecord::description)];
  size_t n = 0;
  for (; description && description[n] && n + 1 < sizeof text; ++n)
    text[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(description[n])));
  text[n] = '\0';
  for (const SGRCardRow& row : SGR_cardTable) {
    if (!AllKeywordsIn(row.keywords, text)) continue;
    ++matched;
    // The flags accumulate: a row can switch a feature off but cannot restore what an earlier row
    // changed.
    if (row.vsyncOff) g_flags.vsyncAllowed = 0;
    if (row.lowEnd) g_flags.lowEndCard = 1;
    if (row.shadowsOff) g_flags.playerShadowsAllowed = 0;
    if (row.halfSize) g_flags.halfSizeTextures = 1;
    // Cleared before this row's own list is applied, so when several rows match, the last one
    // alone decides the modes.
    for (SGRDisplayMode& mode : g_modes) mode.switchedOff = 0;
    // The list ends at the first negative entry. {4, 7, 8, 9, -1} switches off 1600 x 1200 at 16
    // bits and the 32-bit modes from 1024 x 768 up.
    for (const int8_t* m = row.modesOff; *m >= 0; ++m) g_modes[*m].switchedOff = 1;
  }
  return matched;
}

void SGR_applyCardQuirks() {
  // 1. A temporary context for the device's capabilities.
  SGR_installLibraryHooks();
  void* block = VORN::Alloc(sizeof(VORN::Context), "SGR::CardCheckContext");
  if (!block) {
    g_flags.hardwareDevice = 0;
    return;
  }
  auto* context = ::new (block) VORN::Context;
  if (SGR_state().windowedRequest) context->SetWindowedCaps();
  // The capabilities are asked for only after Init succeeds; a failed Init is then handled like an
  // invalid record, which clears hardwareDevice and leaves the other flags alone.
  const VORN::CapabilityRecord* caps = context->Init() ? VORN::GetDeviceCaps() : nullptr;
  // 2.
  if (!caps || !caps->valid) {
    g_flags.hardwareDevice = 0;
  } else {
    // 3 to 5.
    g_flags.hardwareDevice = caps->caps.deviceType != kSoftwareDevice;
    // The shell chooses its defaults before the renderer starts.
    SGR_state().videoMemoryMB = VideoMemoryMB();
    // Must come before the mode loop below, which reads the switchedOff bytes set here.
    SGR_applyCardRows(caps->description);
    // 6.
    g_flags.noHardwareLights = caps->caps.maxActiveLights == 0 || caps->caps.maxActiveLights == 0xFFFFFFFFu;
    SGR_setFogAllowed(g_flags.noHardwareLights == 0);
    // 7.
    g_flags.shaderCapable = (caps->caps.vertexShaderVersion & 0xFFFF) != 0 && (caps->caps.pixelShaderVersion & 0xFFFF) != 0;
    // Irradiance lighting stood on vertex shaders; our device evaluates the
    // irradiance form in its fixed function (gpu::Device::SetIrradiance), so
    // it is allowed on every device (LIGHTS/FORCE_DIRECTIONAL still turns it
    // off).
    SGR_state().pointLightsAllowed = true;
    // 8, 9.
    g_flags.stencilShadows = 1;
    for (uint32_t format : caps->textureFormats) {
      if (format == gpu::FMT_DXT1) g_flags.dxt1Textures = 1;
      if (format == gpu::FMT_A8R8G8B8) g_flags.argbTextures = 1;
    }
    // Each argument is true when the device did not list that format.
    SGR_setTextureConversions(g_flags.dxt1Textures == 0, g_flags.argbTextures == 0);
    // 10.
    for (uint32_t i = 0; i < VORN::kMaxDisplayModes; ++i) {
      const VORN::DisplayModeEntry& entry = caps->modes[i];
      if (!entry.valid) continue;
      for (SGRDisplayMode& mode : g_modes) {
        if (static_cast<uint32_t>(mode.width) != entry.width || static_cast<uint32_t>(mode.height) != entry.height)
          continue;
        // Size and depth must both agree: a 1024 x 768 entry in format 22 marks mode 7, not mode
        // 2. Modes without a matching entry keep their value, 0 at the start.
        if ((entry.format == kFormat565 && mode.bits == 16) || (entry.format == kFormatX8R8G8B8 && mode.bits == 32))
          mode.available = !mode.switchedOff;
      }
    }
  }
  // 11.
  context->UnregisterSymbols();
  delete context;
}

int SGR_getVideoMemoryMB() { return SGR_state().videoMemoryMB; }
int SGR_hasHardwareTnL() { return g_flags.hardwareDevice; }
int SGR_isLimitedCard() { return g_flags.lowEndCard; }
int SGR_hasShadowSupport() { return g_flags.playerShadowsAllowed; }
int SGR_isCardSupported() { return g_flags.hardwareDevice; }
int SGR_wantsAutoVSync() { return g_flags.vsyncAllowed; }
int SGR_wantsHalfSizeTextures() { return g_flags.halfSizeTextures; }
int SGR_wantsBakedLighting() { return g_flags.noHardwareLights; }
