// The recording device: every call of the device interface logged with its
// kind, arguments and result, and counted by kind; nothing is drawn. Clears
// of a 32-bit or R5G6B5 target fill its memory, so a readback shows them.
// The test sets what the device answers: the adapter's facts (caps, formats,
// modes, ids) through Adapter::CreateRecording, ValidateDevice's answer, a
// lost window, and loss through SimulateLoss.
#pragma once

#include <vector>

#include "os/gpu/device.h"

namespace gpu {

class RecordingDevice : public Device {
 public:
  // The recording device behind a device of a recording adapter; null for
  // any other device.
  static RecordingDevice* From(Device* device);

  // The calls since the log last started: it starts again (empty) when it
  // holds kMaxLogRecords, so a long run does not grow it without end.
  static constexpr size_t kMaxLogRecords = 1u << 16;
  const std::vector<CallRecord>& Log() const { return log_; }
  uint32_t Count(Call kind) const { return counts_[static_cast<int>(kind)]; }
  // Forgets the log and the counts.
  void ClearLog();
  void SetValidateAnswer(Result result, uint32_t passes) {
    validateResult_ = result;
    validatePasses_ = passes;
  }
  // While set, a bound shader program does not fail ValidateDevice: the
  // scripted answer decides (a device that runs shaders).
  void SetRunsShaderPrograms(bool on) { runsPrograms_ = on; }
  // The next `times` resets fail (ERR_DEVICELOST) and leave the device
  // waiting for a reset (ERR_DEVICENOTRESET).
  void RefuseResets(uint32_t times) { refusedResets_ = times; }
  // While set, the device counts as a minimised full-screen window: lost.
  void SetWindowLost(bool lost) { windowLost_ = lost; }
  // Draws and the vertices and primitives they asked for, since the start.
  uint64_t DrawnPrimitives() const { return primitives_; }

 private:
  friend Device* MakeRecordingDevice(Adapter*, const CreationParameters&, const PresentParameters&);
  RecordingDevice(Adapter* adapter, const CreationParameters& creation, const PresentParameters& parameters);
  ~RecordingDevice() override;

  void OnCall(const CallRecord& record) override;
  void DoClear(const Rect& area, uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
  void DoDraw(const DrawRequest& draw) override;
  Result DoPresent() override { return OK; }
  Result DoReset() override;
  void DoReadSurface(Surface*) override {}
  void DoBufferChanged(Buffer* buffer, uint32_t offset, uint32_t size, uint32_t flags) override;
  void DoTextureChanged(Texture* texture, uint32_t level) override;
  void DoForget(Unknown*) override {}
  Result DoValidate(uint32_t* passes) override;
  bool DoWindowLost() override { return windowLost_; }
  bool DoRunsPrograms() const override { return runsPrograms_; }

  std::vector<CallRecord> log_;
  uint32_t counts_[static_cast<int>(Call::kCount)] = {};
  Result validateResult_ = OK;
  uint32_t validatePasses_ = 1;
  bool windowLost_ = false;
  bool runsPrograms_ = false;
  uint32_t refusedResets_ = 0;
  uint64_t primitives_ = 0;
};

}  // namespace gpu
