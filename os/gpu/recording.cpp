#include "os/gpu/recording.h"

#include "os/gpu/backends.h"

namespace gpu {

Device* MakeRecordingDevice(Adapter* adapter, const CreationParameters& creation,
                            const PresentParameters& parameters) {
  RecordingDevice* device = new RecordingDevice(adapter, creation, parameters);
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
  return recording ? static_cast<RecordingDevice*>(device) : nullptr;
}

RecordingDevice::RecordingDevice(Adapter* adapter, const CreationParameters& creation,
                                 const PresentParameters& parameters)
    : Device(adapter, creation, parameters) {
  log_.reserve(4096);
}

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

void RecordingDevice::DoClear(const Rect& area, uint32_t flags, uint32_t colour, float, uint32_t) {
  if (!(flags & CLEAR_TARGET)) return;
  Surface* target = renderTarget_;
  uint32_t format = target->Format();
  uint8_t* bits = target->Bits();
  for (int32_t y = area.top; y < area.bottom; ++y) {
    uint8_t* row = bits + size_t(y) * target->Pitch();
    for (int32_t x = area.left; x < area.right; ++x) {
      if (format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8) {
        for (int k = 0; k < 4; ++k) row[x * 4 + k] = static_cast<uint8_t>(colour >> (8 * k));
      } else if (format == FMT_R5G6B5) {
        uint32_t v = ((colour >> 8) & 0xF800) | ((colour >> 5) & 0x07E0) | ((colour >> 3) & 0x001F);
        row[x * 2] = static_cast<uint8_t>(v), row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
  }
}

void RecordingDevice::DoDraw(const DrawRequest& draw) { primitives_ += draw.primitiveCount; }

void RecordingDevice::DoBufferChanged(Buffer* buffer, uint32_t offset, uint32_t size, uint32_t flags) {
  Note(Call::kBufferUpload, OK, reinterpret_cast<uintptr_t>(buffer), offset, size, flags);
}

void RecordingDevice::DoTextureChanged(Texture* texture, uint32_t level) {
  Note(Call::kTextureUpload, OK, reinterpret_cast<uintptr_t>(texture), level);
}

Result RecordingDevice::DoReset() {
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
