/*
 * Stands in for a drawing backend: calls are logged and counted, draws only add to a primitive
 * total, and colour clears write the render target's memory. Resets and validation answer from
 * values the test has set beforehand.
 */
#include "os/gpu/recording.h"

#include <cstring>

#include "os/gpu/backends.h"

namespace gpu {

Device* MakeRecordingDevice(Adapter* adapter, const CreationParameters& creation,
                            const PresentParameters& parameters) {
  RecordingDevice* device = new RecordingDevice(adapter, creation, parameters);
  // Init can fail, so it is kept out of the constructor; releasing the device then destroys it. On
  // success the log is cleared, so it starts with the caller's own calls.
  if (!device->Init()) {
    device->Release();
    return nullptr;
  }
  device->ClearLog();
  return device;
}

RecordingDevice* RecordingDevice::From(Device* device) {
  Adapter* adapter = nullptr;
  if (!device || Failed(device->GetDirect3D(&adapter))) return nullptr;
  bool recording = adapter->GetBackend() == Backend::kRecording;
  adapter->Release();
  // The cast is unchecked and relies on the adapter's backend kind: a device of a kRecording
  // adapter must be a RecordingDevice.
  return recording ? static_cast<RecordingDevice*>(device) : nullptr;
}

RecordingDevice::RecordingDevice(Adapter* adapter, const CreationParameters& creation,
                                 const PresentParameters& parameters)
    : Device(adapter, creation, parameters) {
  log_.reserve(4096);
}

// Runs here because virtual calls no longer reach this class's overrides once the base destructor
// has begun.
RecordingDevice::~RecordingDevice() { ForgetAll(); }

void RecordingDevice::ClearLog() {
  log_.clear();
  for (uint32_t& c : counts_) c = 0;
}

void RecordingDevice::OnCall(const CallRecord& record) {
  // A long run on the null device (the game without a display) keeps its
  // log bounded: it starts again when full; the counts stay whole.
  if (log_.size() >= kMaxLogRecords) log_.clear();
  log_.push_back(record);
  ++counts_[static_cast<int>(record.kind)];
}

// Depth and stencil are ignored. The area is not clipped here, so it must already lie inside the
// target.
void RecordingDevice::DoClear(const Rect& area, uint32_t flags, uint32_t colour, float, uint32_t) {
  if (!(flags & CLEAR_TARGET) || area.left >= area.right || area.top >= area.bottom) return;
  Surface* target = renderTarget_;
  const uint32_t format = target->Format();
  // The cleared pixel in the target's layout; the area's first row is filled
  // with it and copied to the others (a clear runs every frame of a long
  // run on this device).
  uint8_t pixel[4];
  size_t bytes = 0;
  if (format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8) {
    // Lowest byte first: 0xFF336699 is stored as 99 66 33 FF.
    for (int k = 0; k < 4; ++k) pixel[k] = static_cast<uint8_t>(colour >> (8 * k));
    bytes = 4;
  } else if (format == FMT_R5G6B5) {
    // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF8040 becomes 0xFC08, stored as 08
    // FC.
    const uint32_t v = ((colour >> 8) & 0xF800) | ((colour >> 5) & 0x07E0) | ((colour >> 3) & 0x001F);
    pixel[0] = static_cast<uint8_t>(v), pixel[1] = static_cast<uint8_t>(v >> 8);
    bytes = 2;
  } else {
    return;
  }
  uint8_t* bits = target->Bits();
  const size_t pitch = target->Pitch();
  const size_t rowBytes = size_t(area.right - area.left) * bytes;
  uint8_t* first = bits + size_t(area.top) * pitch + size_t(area.left) * bytes;
  for (size_t i = 0; i < rowBytes; i += bytes) std::memcpy(first + i, pixel, bytes);
  // Steps by the full pitch but copies only rowBytes, so pixels left and right of the area stay as
  // they were.
  for (int32_t y = area.top + 1; y < area.bottom; ++y) std::memcpy(first + size_t(y - area.top) * pitch, first, rowBytes);
}

void RecordingDevice::DoDraw(const DrawRequest& draw) { primitives_ += draw.primitiveCount; }

void RecordingDevice::DoBufferChanged(Buffer* buffer, uint32_t offset, uint32_t size, uint32_t flags) {
  Note(Call::kBufferUpload, OK, reinterpret_cast<uintptr_t>(buffer), offset, size, flags);
}

void RecordingDevice::DoTextureChanged(Texture* texture, uint32_t level) {
  Note(Call::kTextureUpload, OK, reinterpret_cast<uintptr_t>(texture), level);
}

Result RecordingDevice::DoReset() {
  // After RefuseResets(2) two resets fail and the third succeeds. Each refusal also sets the
  // level, so the device goes on waiting for a reset.
  if (refusedResets_ == 0) return OK;
  --refusedResets_;
  level_ = Level::kNotReset;
  return ERR_DEVICELOST;
}

Result RecordingDevice::DoValidate(uint32_t* passes) {
  *passes = validatePasses_;
  return validateResult_;
}

}  // namespace gpu
