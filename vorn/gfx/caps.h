// The adapter's capability record: identity, current display mode, the
// device's capability block corrected for cards whose drivers promise more
// than they deliver, the display modes and the texture formats the card
// takes. One record exists; it is filled from a live device (a throw-away
// one made by the first GetDeviceCaps, then every device the display layer
// creates or resets).
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/gpu/device.h"

namespace VORN {

constexpr uint32_t kMaxDisplayModes = 256;
constexpr uint32_t kProbedTextureFormats = 36;

// Quirk flags: render methods that load fog start and end negate both.
constexpr uint32_t QUIRK_NEGATED_FOG_RANGE = 0x80;

struct DisplayModeEntry {
  uint32_t valid;  // 1
  uint32_t width, height;
  uint32_t highestRefresh, lowestRefresh;
  uint32_t format;
};

struct CapabilityRecord {
  uint32_t valid;
  char description[512];
  uint32_t cardId;  // vendor << 16 | device
  uint32_t vendorId, deviceId;
  uint32_t adapterOrdinal;
  gpu::DisplayMode currentMode;
  gpu::Caps caps;
  uint32_t quirks;
  uint32_t modeCount;
  DisplayModeEntry modes[kMaxDisplayModes];
  // The probed format where the card takes it as a texture, else 0, in the
  // order of kTextureFormatOrder.
  uint32_t textureFormats[kProbedTextureFormats];
};

extern const uint32_t kTextureFormatOrder[kProbedTextureFormats];

// Whether the record was last filled for full-screen (display modes 0 and
// 2) or windowed (1 and 3) use: both point at the one record or are null.
extern CapabilityRecord* gFullScreenCaps;
extern CapabilityRecord* gWindowedCaps;
// The record GetDeviceCaps answered last.
extern CapabilityRecord* gCurrentCaps;

// Fills the record from the device: null with a line in `error` (when given)
// on failure.
CapabilityRecord* FillCapabilityRecord(gpu::Device* device, char* error, size_t errorSize);

// The card corrections, by card id, applied to a filled record.
void ApplyCardQuirks(CapabilityRecord* record);

// Decided after every device creation or reset (not while capabilities are
// retrieved) from the record.
void DecideHardwareProcessing(const CapabilityRecord* record);
bool UseHardwareVertexShaders();
bool HasHardwareTnL();

// The record that applies now (retrieving it through a throw-away device
// when missing); null when none can be had.
CapabilityRecord* GetDeviceCaps();

// Total video memory in bytes: the setting "VIDEO_MEMORY_MB" or the
// graphics probe, at least 16 MB; 0 when unknown; asked once, by the first
// GetDeviceCaps.
int64_t GetVideoMemory();

// Forgets the record (the adapter it describes is gone); with `everything`
// the video memory is asked again too (tests).
void ForgetDeviceCaps(bool everything);

}  // namespace VORN
