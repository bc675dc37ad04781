/*
 * Copies the back buffer into a Picture that owns its bytes, so it can be examined or saved after
 * the surface is unlocked and released. Single pixels and whole PNG files both go through
 * ExpandToArgb, which keeps the format handling in one place.
 */
#include "os/gpu/readback.h"

#include <cstring>

#include "os/gpu/format.h"
#include "tools/shapetool/png_io.h"

namespace gpu {

uint32_t Picture::Argb(uint32_t x, uint32_t y) const {
  if (x >= width || y >= height) return 0;
  uint32_t v = 0;
  // Converts a 1 by 1 image that starts at the pixel; the size passed is what remains of the
  // buffer from there.
  ExpandToArgb(format, bytes.data() + size_t{y} * pitch + x * (FormatBits(format) / 8),
               bytes.size() - size_t{y} * pitch - x * (FormatBits(format) / 8), pitch, 1, 1, nullptr, &v);
  return v;
}

Result ReadBackBuffer(Device* device, Picture* out) {
  if (!device || !out) return ERR_INVALIDCALL;
  Result r = device->TestCooperativeLevel();
  if (Failed(r)) return r;
  Surface* surface = nullptr;
  r = device->GetBackBuffer(0, BACKBUFFER_TYPE_MONO, &surface);
  if (Failed(r)) return r;
  LockedRect locked;
  r = surface->LockRect(&locked, nullptr, LOCK_READONLY | LOCK_NOSYSLOCK);
  if (!Failed(r)) {
    out->width = surface->Width();
    out->height = surface->Height();
    out->format = surface->Format();
    out->pitch = surface->Width() * (FormatBits(out->format) / 8);
    out->bytes.resize(size_t{out->pitch} * out->height);
    for (uint32_t y = 0; y < out->height; ++y) {
      // Rows are copied singly because the surface's pitch may be wider than the packed pitch of
      // the picture.
      std::memcpy(out->bytes.data() + size_t{y} * out->pitch, static_cast<const uint8_t*>(locked.bits) + size_t{y} * locked.pitch,
                  out->pitch);
    }
    surface->UnlockRect();
  }
  // Gives back the reference from GetBackBuffer, after a failed lock too; r still holds the lock's
  // result.
  surface->Release();
  return r;
}

bool WritePng(const std::string& path, const Picture& picture, std::string* error) {
  shapetool::Image image;
  image.width = static_cast<int>(picture.width);
  image.height = static_cast<int>(picture.height);
  image.pixels.resize(size_t{picture.width} * picture.height);
  // The empty test comes first, so a picture without pixels fails before any conversion.
  if (image.pixels.empty() ||
      !ExpandToArgb(picture.format, picture.bytes.data(), picture.bytes.size(), picture.pitch, picture.width,
                    picture.height, nullptr, image.pixels.data())) {
    *error = path + ": no picture to save";
    return false;
  }
  return shapetool::WritePng(path, image, error);
}

}  // namespace gpu
