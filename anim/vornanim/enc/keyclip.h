// Key-pose clips of our tools: clips authored as poses at key frames in
// text, resolved through a skeleton (names, rest placements, mirror
// partners) and its pose layout into curves sampled at every frame
// (encoder.h's ClipIn), ready for the channel encoder.
//
// The text, one item a line ('#' starts a comment):
//   eventtype NAME VALUE ID [WIDTH...]   an event the keys may mark
//   ik NAME                             an Ik_0 record; its limbs follow:
//   limb UPPER MIDDLE END
//   clip NAME LASTFRAME [loop] [mirror SOURCE]
//                                       frames 0..LASTFRAME; a mirror
//                                       clip is SOURCE (an earlier clip)
//                                       played mirrored, and has no keys
//   key FRAME                           a pose; the items below belong to it
//   turn BONE AXIS TURNS [AXIS TURNS]...  the rest rotation, then turns
//                                       about x, y or z in that order
//   quat BONE X Y Z W                   the rotation itself
//   pos BONE X Y Z                      the translation (relative to the
//                                       parent)
//   root X Z FACING                     root motion (facing in turns)
//   event NAME [PARAM...]               a marked event at this key
// A bone a key does not name stands at rest there; a key without root
// stands at (0, 0, 0). Between keys rotations are slerped and the rest
// lerped; a looping clip runs from its last key back to its first at
// LASTFRAME + 1.
//
// Mirroring follows the evaluators: each bone takes its partner's pose,
// rotations as (x, -y, -z, w), translations with x negated; root motion
// with x and the facing negated.
#pragma once

#include <string>
#include <vector>

#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/enc/limbs.h"
#include "anim/vornanim/enc/skeleton.h"

namespace VornAnim {

struct KeyTurn {
  int axis = 0;  // 0 x, 1 y, 2 z
  float turns = 0;
};

struct KeyBoneIn {
  std::string bone;
  bool quat = false;  // rotation given as a quaternion
  float rotation[4] = {0, 0, 0, 1};
  std::vector<KeyTurn> turns;
  bool hasRotation = false;
  bool hasTranslation = false;
  float translation[3] = {0, 0, 0};
};

struct KeyEventIn {
  std::string name;
  std::vector<uint32_t> params;
};

struct KeyPoseIn {
  int frame = 0;
  std::vector<KeyBoneIn> bones;
  bool hasRoot = false;
  RootSample root;
  std::vector<KeyEventIn> events;
};

struct KeyClipIn {
  std::string name;
  int lastFrame = 0;
  bool loop = false;
  std::string mirrorOf;
  std::vector<KeyPoseIn> keys;
};

struct KeyEventType {
  std::string name;
  EventTypeIn type;
};

struct IkIn {
  std::string name;
  std::vector<LimbIn> limbs;
};

struct KeyClipFile {
  std::vector<KeyEventType> eventTypes;
  std::vector<IkIn> iks;
  std::vector<KeyClipIn> clips;
};

// Adds the items of a text to `out` (several files make one set): "" or
// "line N: why".
std::string ParseKeyClips(const std::string& text, KeyClipFile* out);

// Every clip of the set as curves over the skeleton's pose layout (a
// checked layout of its block): a rotation curve for each rotation the pose
// holds, a float curve for each translation component it holds, root motion
// when a key has it, the marked events. "" or why not.
std::string BuildKeyClips(const KeyClipFile& file, const SkeletonIn& skeleton, const void* layout,
                          std::vector<ClipIn>* out);

// The frames of a clip's keys (a mirror clip's are its source's).
std::vector<int> KeyFrames(const KeyClipFile& file, const KeyClipIn& clip);

// The frame of the first key of a clip marking the named event, -1 when
// none does (a mirror clip's from its source).
int MarkedFrame(const KeyClipFile& file, const KeyClipIn& clip, const std::string& event);

}  // namespace VornAnim
