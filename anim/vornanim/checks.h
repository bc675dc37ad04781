// Checks of the channel records (channels.h) before their first use.
//
// The decoders trust what they read; a record is therefore checked once,
// when an evaluator first meets it: its sizes and counts against the bytes
// of the object that holds it, its pointers against the block, its map
// entries against the pose, its key times rising, its widths and frame
// offsets. Each check gives null when the record is usable, else a short
// reason. A failing record counts as absent: its group is skipped and one
// line is logged (CheckOnce).
#pragma once

#include <cstdint>

#include "anim/vornanim/channels.h"

namespace VornAnim {

// The bytes a record may use: from the record to the end of its object, and
// the whole block for what its pointers name.
struct RecordBytes {
  const uint8_t* record = nullptr;
  uint32_t size = 0;
  const uint8_t* blockBegin = nullptr;
  const uint8_t* blockEnd = nullptr;
};

// Keys a channel record must hold to serve a key-time table (null table:
// every frame of 0..lastFrame).
uint32_t KeysNeeded(TimeData table, int lastFrame);

// n = 0 or times rising (from 1 when key 0 is implicit), the last equal to
// lastFrame.
const char* CheckTimeData(const RecordBytes& r, int lastFrame);
// keys: the keys the animation's table needs; poseFloats: the pose's size.
const char* CheckDeltaF1(const RecordBytes& r, uint32_t keys, uint32_t poseFloats);
const char* CheckDeltaQ(const RecordBytes& r, uint32_t keys, uint32_t poseFloats);
const char* CheckConstFloats(const RecordBytes& r, uint32_t poseFloats);
const char* CheckConstRotations(const RecordBytes& r, uint32_t poseFloats);
const char* CheckRawAnim(const RecordBytes& r, uint32_t poseFloats);
const char* CheckRootAnim(const RecordBytes& r);
// timeCount: entries of the animation's key-time list the frames use.
const char* CheckEventTrack(const RecordBytes& r, uint32_t timeCount);
const char* CheckDofMask(const RecordBytes& r);

// The line written for a failing record ("<what>: <why>"); standard error
// until set (null restores it).
using ChannelLog = void (*)(const char* what, const char* why);
void SetChannelLog(ChannelLog log);
void LogChannelFailure(const char* what, const char* why);

// A record checked once: the check runs when the record differs from the
// one checked last, and its result is kept.
struct RecordCheck {
  const void* record = nullptr;
  bool usable = false;
};

template <typename Check>
bool CheckOnce(RecordCheck& state, const void* record, const char* what, Check check) {
  if (record && state.record == record) return state.usable;
  state.record = record;
  if (!record) return state.usable = false;
  const char* why = check();
  if (why) LogChannelFailure(what, why);
  return state.usable = (why == nullptr);
}

}  // namespace VornAnim
