// The back buffer as bytes and as a PNG file (screenshots, image tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/gpu/device.h"

namespace gpu {

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = FMT_UNKNOWN;  // the back buffer's reported format
  uint32_t pitch = 0;             // bytes a row
  std::vector<uint8_t> bytes;     // rows top to bottom, in the format's byte order
  // The colour at (x, y) as 0xAARRGGBB (X formats give alpha 255).
  uint32_t Argb(uint32_t x, uint32_t y) const;
};

// Reads back buffer 0 of the device: what has been drawn since the last
// present. Fails when the device is lost or the surface cannot be locked.
Result ReadBackBuffer(Device* device, Picture* out);

// Saves a picture as an 8-bit RGBA PNG; false with a message on failure.
bool WritePng(const std::string& path, const Picture& picture, std::string* error);

// The device goes lost for the next `times` cooperative-level checks, then
// needs a reset.
inline void SimulateLoss(Device* device, uint32_t times) { device->SimulateLoss(times); }

}  // namespace gpu
