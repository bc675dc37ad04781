// The channel encoder of our tools: curves sampled at every frame of a clip
// into the stored channel records (anim/vornanim/channels.h), written as data
// objects of one block through the block writer.
//
// Key times: keys are dropped where the neighbours' straight line
// reproduces every channel within the key tolerance (0 keeps every frame).
// Channels that stay within the constant tolerance become constant channels.
// Float channels keep 16-bit bases per block and 8-bit deltas; rotation
// channels 12-bit packed bases and 4- or 6-bit deltas (6 where 4 bits would
// miss the rotation error bound; the 4-bit channels come first). Every delta
// is coded against the decoder's own reconstruction of the key before it,
// so errors do not add up along a block.
//
// The encoder's buffers come from the heap; in the game's tools that is the
// game heap, below 2 GiB, as the records' 32-bit pointer fields need.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "anim/vornanim/channels.h"
#include "anim/vornanim/checks.h"
#include "anim/vornanim/eval/sampling.h"
#include "anim/vornanim/eval/skeleton_block.h"
#include "vorn/data/interned.h"

namespace VORN {
class TypeDatabase;
class EboWriter;
struct EboFile;
}  // namespace VORN

namespace VornAnim {

struct FloatCurve {
  uint16_t dof = 0;           // pose float index
  std::vector<float> values;  // one per frame 0..lastFrame
};

struct RotationCurve {
  uint16_t dof = 0;  // pose float index of the vector
  std::vector<std::array<float, 4>> values;
};

struct RootSample {
  float x = 0, z = 0;
  float facing = 0;  // turns
};

struct EventTypeIn {
  uint16_t value = 0;
  uint16_t id = 0;          // 13 bits
  std::vector<int> widths;  // 0..6 parameters of 0..31 bits
};

struct EventIn {
  int frame = 0;  // frame of the clip; delivered at the key holding it
  int type = 0;
  std::vector<uint32_t> params;
};

struct MaskRunIn {
  int block = 0;
  uint16_t first = 0;
  uint16_t count = 0;
  uint8_t low = 0;
};

struct ClipIn {
  std::string name;
  int lastFrame = 0;
  bool loop = false;
  std::vector<RotationCurve> rotations;
  std::vector<FloatCurve> floats;
  std::vector<RootSample> root;  // per frame; empty: no root track
  std::vector<EventTypeIn> eventTypes;
  std::vector<EventIn> events;
  std::vector<MaskRunIn> mask;  // empty: no mask
  bool maskSymmetric = false;
};

struct EncodeOptions {
  int blockShift = 3;
  float keyTolerance = 0.0f;
  float constTolerance = 1e-6f;
  float rotationError = 0.004f;  // largest component error a 4-bit channel may have
};

// The records of a clip, each in its own buffer, pointer fields set to the
// addresses of the buffers they name (so a clip is filled in place and never
// copied).
struct EncodedClip {
  std::string name;
  int lastFrame = 0;
  std::vector<uint8_t> times;
  std::vector<uint8_t> floats, rotations, constFloats, constRotations, root, events, mask;
  std::vector<uint16_t> floatMap, rotationMap, constFloatMap, constRotationMap;
  // Bytes of each record that its declared type does not cover (the plain
  // elements after it).
  uint32_t floatsTail = 0, rotationsTail = 0, maskTail = 0;
  std::vector<uint16_t> keyFrames;  // frame of each key
  int count4 = 0;                   // rotation channels with 4-bit deltas
};

// Empty string on success, else the reason.
std::string EncodeClip(const ClipIn& in, const EncodeOptions& options, EncodedClip* out);

// The records as data objects of one block: each record is exported under
// its record name ("times", "floats", "rotations", "constfloats",
// "constrotations", "root", "events", "mask") with the clip's name as asset
// name. Empty string on success.
std::string WriteClipBlock(const EncodedClip& clip, VORN::TypeDatabase* db, std::vector<uint8_t>* block);
// Several clips' records in one block (names must differ).
std::string WriteClipBlocks(const std::vector<const EncodedClip*>& clips, VORN::TypeDatabase* db,
                            std::vector<uint8_t>* block);

// The evaluators' animations of an encoded clip (eval/sampling.h): the
// skeletal animation (its float channels as positions, constant floats as
// constant positions) and, when the clip has events, the event animation.
// Their pointer fields name the clip's buffers: neither may move after.
constexpr const char kSkelDeltaAnimType[] = "VornAnim::SkelDeltaAnimEval_0";
constexpr const char kEventAnimType[] = "VornAnim::EventBitPackAnimEval_0";
constexpr const char kRawAnimType[] = "VornAnim::RawAnimEval_0";
struct ClipAnimations {
  VORN::String skeletalType, eventType;
  std::vector<uint8_t> skeletal;  // SkelDeltaAnim_0
  std::vector<uint8_t> events;    // EventBitPackAnim_0, empty without events
};
void BuildClipAnimations(const EncodedClip& clip, ClipAnimations* out);

// A raw animation of a clip (RawAnimData_0): rotations, then the float
// channels as single position floats, at the key frames (frame 0 first;
// empty: every frame a key, no key list).
struct RawClip {
  std::string name;
  VORN::String type;
  std::vector<uint8_t> record;
  std::vector<uint16_t> keyTimes;  // keys 1..F-1
  std::vector<uint16_t> map;       // one entry a channel
};
std::string EncodeRawClip(const ClipIn& in, const std::vector<int>& keyFrames, RawClip* out);

// A block of animations: for each encoded clip its records (as
// WriteClipBlocks), "<name>" the skeletal animation and "<name>.eventanim"
// the event animation; for each raw clip "<name>.raw"; for each Ik_0
// record (enc/limbs.h) its name.
struct AnimationOut {
  const EncodedClip* clip = nullptr;
  const ClipAnimations* animations = nullptr;
  const RawClip* raw = nullptr;
  const std::vector<uint8_t>* ik = nullptr;
  std::string ikName;
};
std::string WriteAnimationBlock(const std::vector<AnimationOut>& clips, VORN::TypeDatabase* db,
                                std::vector<uint8_t>* block);
// The same objects added to a writer (a block holding more): "" or why not.
std::string AddAnimationObjects(VORN::EboWriter& writer, const std::vector<AnimationOut>& clips);

// RecordBytesIn: anim/vornanim/eval/skeleton_block.h.

// The declarations of the channel records (the animation structure file).
const char* ChannelDeclarations();

// A clip's records found in a fixed block (null where absent).
struct ClipRecords {
  const uint8_t* times = nullptr;
  const uint8_t* floats = nullptr;
  const uint8_t* rotations = nullptr;
  const uint8_t* constFloats = nullptr;
  const uint8_t* constRotations = nullptr;
  const uint8_t* root = nullptr;
  const uint8_t* events = nullptr;
  const uint8_t* mask = nullptr;
};
ClipRecords FindClipRecords(VORN::EboFile* block, const char* clipName);

// Every key of every channel decoded from a clip's records (checked first):
// per key, the channels in record order, constant channels after the
// others. Empty string on success.
struct DecodedClip {
  std::vector<uint16_t> keyFrames;
  std::vector<uint16_t> floatDofs, rotationDofs;
  std::vector<std::vector<float>> floatKeys;     // [key][channel]
  std::vector<std::vector<float>> rotationKeys;  // [key][4 x channel]
};
std::string DecodeClip(VORN::EboFile* block, const ClipRecords& records, int lastFrame, uint32_t poseFloats,
                       DecodedClip* out);

// The decoded clip against its source at every frame (keys interpolated as
// the evaluators do; a rotation and its negation are the same rotation):
// the largest and mean absolute component errors.
struct ClipError {
  float floatMax = 0, floatMean = 0;
  float rotationMax = 0, rotationMean = 0;
};
ClipError MeasureError(const ClipIn& in, const DecodedClip& decoded);

}  // namespace VornAnim
