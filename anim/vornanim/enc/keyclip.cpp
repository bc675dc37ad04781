/*
 * Turns key-pose text into curves with one value a frame. ParseKeyClips reads lines into a
 * KeyClipFile and refuses what the later steps could not handle; BuildKeyClips resolves each key
 * against the skeleton into a full pose, blends the poses at every frame and splits the result
 * into the channels the pose layout holds. Clips are built in file order and their resolved keys
 * kept by name, so a mirror clip finds its source ready. KeyFrames and MarkedFrame need only the
 * parsed set.
 */
#include "anim/vornanim/enc/keyclip.h"

#include <array>
#include <cmath>
#include <map>
#include <sstream>

#include "anim/vornanim/channels.h"
#include "anim/vornanim/eval/records.h"
#include "vorn/gfx/matrix.h"

namespace VornAnim {

namespace {

using Quat = std::array<float, 4>;
using Vec3 = std::array<float, 3>;

// A key resolved for every bone.
struct FullPose {
  int frame = 0;
  // One entry a skeleton bone, in bone order, here and in the translations; blending and mirroring
  // index both by bone number.
  std::vector<Quat> rotations;
  std::vector<Vec3> translations;
  bool hasRoot = false;
  RootSample root;
  std::vector<KeyEventIn> events;
};

// A quaternion of length zero comes back unchanged, since dividing by its length would fill it
// with NaN.
Quat Normalised(Quat q) {
  const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (n > 0.0f)
    for (float& v : q) v /= n;
  return q;
}

// `b` is taken by value so that it can be negated: q and -q are the same rotation, and flipping
// one when the dot product is negative makes the blend take the shorter arc.
Quat Slerp(const Quat& a, Quat b, float u) {
  float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  if (d < 0.0f) {
    for (float& v : b) v = -v;
    d = -d;
  }
  Quat out;
  // Nearly equal rotations are lerped, because the sine dividing the weights below goes to zero
  // with the angle.
  if (d > 0.9995f) {
    for (int i = 0; i < 4; ++i) out[i] = a[i] + u * (b[i] - a[i]);
    return Normalised(out);
  }
  // `d` is the cosine of half the turn between the two. For a quarter turn at u = 0.5, d = 0.7071,
  // the angle is 0.7854 and both weights are 0.3827 / 0.7071 = 0.5412.
  const float angle = std::acos(d < 1.0f ? d : 1.0f);
  const float s = std::sin(angle);
  const float wa = std::sin((1.0f - u) * angle) / s, wb = std::sin(u * angle) / s;
  for (int i = 0; i < 4; ++i) out[i] = wa * a[i] + wb * b[i];
  return out;
}

int BoneNamed(const SkeletonIn& s, const std::string& name) {
  for (size_t i = 0; i < s.bones.size(); ++i)
    if (s.bones[i].name == name) return static_cast<int>(i);
  return -1;
}

// Fills the whole pose with the skeleton's rest placement first, then overwrites the bones the key
// names, so the result has an entry for every bone. On failure `out` is left partly filled.
std::string Resolve(const KeyClipFile& file, const KeyPoseIn& key, const SkeletonIn& s, FullPose* out) {
  out->frame = key.frame;
  out->rotations.clear();
  out->translations.clear();
  for (const BoneIn& b : s.bones) {
    out->rotations.push_back({b.rotation[0], b.rotation[1], b.rotation[2], b.rotation[3]});
    out->translations.push_back({b.translation[0], b.translation[1], b.translation[2]});
  }
  for (const KeyBoneIn& k : key.bones) {
    const int b = BoneNamed(s, k.bone);
    if (b < 0) return "key " + std::to_string(key.frame) + ": no bone " + k.bone;
    const auto index = static_cast<size_t>(b);
    if (k.hasRotation) {
      Quat q;
      if (k.quat) {
        q = {k.rotation[0], k.rotation[1], k.rotation[2], k.rotation[3]};
      } else {
        q = out->rotations[index];
        for (const KeyTurn& t : k.turns) {
          // Half the angle in radians: a whole turn is 2 pi and a quaternion holds the half angle.
          // 0.25 turns give h = 0.7854, so sine and cosine are both 0.7071. Each product is
          // written back over its own left operand and is the start for the next turn, so the
          // order of the turns matters.
          const float h = 3.14159265358979f * t.turns;
          Quat turn = {0, 0, 0, std::cos(h)};
          turn[static_cast<size_t>(t.axis)] = std::sin(h);
          VORN::QuatMultiply(q.data(), turn.data(), q.data());
        }
      }
      out->rotations[index] = Normalised(q);
    }
    if (k.hasTranslation) out->translations[index] = {k.translation[0], k.translation[1], k.translation[2]};
  }
  out->hasRoot = key.hasRoot;
  out->root = key.root;
  // Refusing unknown event names here is what lets BuildKeyClips look up the type with a loop that
  // has no end test.
  for (const KeyEventIn& e : key.events) {
    bool known = false;
    for (const KeyEventType& t : file.eventTypes) known = known || t.name == e.name;
    if (!known) return "key " + std::to_string(key.frame) + ": no eventtype " + e.name;
  }
  out->events = key.events;
  return "";
}

// Reads from `p` and writes to the copy, so two partners can swap poses without one overwriting
// the other. A bone with a negative mirror index is its own partner. The frame, the events and
// hasRoot carry over with the copy; a root of (0.2, 1, 0.25) becomes (-0.2, 1, -0.25).
FullPose Mirrored(const FullPose& p, const SkeletonIn& s) {
  FullPose m = p;
  for (size_t b = 0; b < s.bones.size(); ++b) {
    const size_t from = s.bones[b].mirror < 0 ? b : static_cast<size_t>(s.bones[b].mirror);
    const Quat& q = p.rotations[from];
    for (int c = 0; c < 4; ++c) m.rotations[b][c] = MirrorRotationComponent(c, q[c]);
    const Vec3& t = p.translations[from];
    for (int c = 0; c < 3; ++c) m.translations[b][c] = MirrorPositionComponent(c, t[c]);
  }
  m.root = {-p.root.x, p.root.z, -p.root.facing};
  return m;
}

const KeyClipIn* ClipNamed(const KeyClipFile& file, const std::string& name) {
  for (const KeyClipIn& c : file.clips)
    if (c.name == name) return &c;
  return nullptr;
}

// Accepts exactly one letter, x to z, as 0 to 2, and leaves `axis` alone otherwise.
bool Axis(const std::string& word, int* axis) {
  if (word.size() != 1 || word[0] < 'x' || word[0] > 'z') return false;
  *axis = word[0] - 'x';
  return true;
}

}  // namespace

// `ik` and `key` are the open record and the open pose that following lines add to. They point
// into vectors of `out`, so each is set anew after the push that may move its elements, and
// opening a clip or an ik record clears `key`. Items go straight into `out`, so a failed parse
// leaves the earlier ones there.
std::string ParseKeyClips(const std::string& text, KeyClipFile* out) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  const auto bad = [&](const std::string& why) { return "line " + std::to_string(number) + ": " + why; };
  IkIn* ik = nullptr;
  KeyPoseIn* key = nullptr;
  while (std::getline(lines, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    // The classic locale keeps the point as decimal sign whatever the program's global locale is.
    in.imbue(std::locale::classic());
    std::string word;
    if (!(in >> word)) continue;
    if (word == "eventtype") {
      KeyEventType t;
      if (!(in >> t.name >> t.type.value >> t.type.id)) return bad("eventtype NAME VALUE ID [WIDTH...]");
      // Runs until a read fails, at the end of the line or at a word that is no number; the eof
      // test at the bottom of the loop tells the two apart.
      for (int w; in >> w;) {
        if (w < 0 || w > 31) return bad("an event parameter width outside 0..31");
        t.type.widths.push_back(w);
      }
      if (t.type.widths.size() > 6) return bad("more than six event parameters");
      out->eventTypes.push_back(t);
    } else if (word == "ik") {
      out->iks.emplace_back();
      ik = &out->iks.back();
      key = nullptr;
      if (!(in >> ik->name)) return bad("ik NAME");
    } else if (word == "limb") {
      LimbIn l;
      if (!ik) return bad("limb outside an ik record");
      if (!(in >> l.upper >> l.middle >> l.end)) return bad("limb UPPER MIDDLE END");
      ik->limbs.push_back(l);
    } else if (word == "clip") {
      out->clips.emplace_back();
      KeyClipIn& c = out->clips.back();
      ik = nullptr;
      key = nullptr;
      // With 65534 as the limit, the loop point LASTFRAME + 1 still fits 16 bits.
      if (!(in >> c.name >> c.lastFrame) || c.lastFrame < 0 || c.lastFrame > 65534)
        return bad("clip NAME LASTFRAME [loop] [mirror SOURCE]");
      for (std::string w; in >> w;) {
        if (w == "loop") {
          c.loop = true;
        } else if (w == "mirror" && (in >> c.mirrorOf)) {
          // The clip being read is already in the list, so a clip naming itself would be found;
          // the second test refuses that.
          if (!ClipNamed(*out, c.mirrorOf) || c.mirrorOf == c.name) return bad("no earlier clip " + c.mirrorOf);
        } else {
          return bad("clip NAME LASTFRAME [loop] [mirror SOURCE]");
        }
      }
      // Names must be unique because both ClipNamed and the resolved poses in BuildKeyClips go by
      // name. The last entry is the new clip itself and is left out.
      for (size_t i = 0; i + 1 < out->clips.size(); ++i)
        if (out->clips[i].name == c.name) return bad("a second clip " + c.name);
    } else if (word == "key") {
      if (out->clips.empty() || ik) return bad("key outside a clip");
      KeyClipIn& c = out->clips.back();
      if (!c.mirrorOf.empty()) return bad("a mirror clip has no keys of its own");
      KeyPoseIn k;
      if (!(in >> k.frame) || k.frame < 0 || k.frame > c.lastFrame) return bad("key FRAME inside the clip");
      // BuildKeyClips depends on this: a first key at 0 gives every frame a key at or before it,
      // and strictly rising frames keep the blend from dividing by zero. After key 10, another key
      // 10 is refused and 11 is taken.
      if (!c.keys.empty() ? k.frame <= c.keys.back().frame : k.frame != 0)
        return bad("keys start at frame 0 and rise");
      c.keys.push_back(k);
      key = &c.keys.back();
    } else {
      if (!key) return bad(word + " outside a key");
      if (word == "turn" || word == "quat" || word == "pos") {
        KeyBoneIn b;
        if (!(in >> b.bone)) return bad(word + " BONE ...");
        // Rotation and position of a bone come on separate lines but share one entry. `turn` and
        // `quat` both set hasRotation, so a key can give a bone only one of them.
        KeyBoneIn* same = nullptr;
        for (KeyBoneIn& e : key->bones)
          if (e.bone == b.bone) same = &e;
        if (!same) {
          key->bones.push_back(b);
          same = &key->bones.back();
        }
        if (word == "pos") {
          if (same->hasTranslation) return bad("a second pos of " + b.bone);
          if (!(in >> same->translation[0] >> same->translation[1] >> same->translation[2]))
            return bad("pos BONE X Y Z");
          same->hasTranslation = true;
        } else {
          if (same->hasRotation) return bad("a second rotation of " + b.bone);
          same->hasRotation = true;
          if (word == "quat") {
            same->quat = true;
            if (!(in >> same->rotation[0] >> same->rotation[1] >> same->rotation[2] >> same->rotation[3]))
              return bad("quat BONE X Y Z W");
          } else {
            for (std::string axis; in >> axis;) {
              KeyTurn t;
              if (!Axis(axis, &t.axis) || !(in >> t.turns)) return bad("turn BONE AXIS TURNS [AXIS TURNS]...");
              same->turns.push_back(t);
            }
            if (same->turns.empty()) return bad("turn BONE AXIS TURNS [AXIS TURNS]...");
          }
        }
      } else if (word == "root") {
        if (!(in >> key->root.x >> key->root.z >> key->root.facing)) return bad("root X Z FACING");
        key->hasRoot = true;
      } else if (word == "event") {
        KeyEventIn e;
        if (!(in >> e.name)) return bad("event NAME [PARAM...]");
        for (uint32_t p; in >> p;) e.params.push_back(p);
        key->events.push_back(e);
      } else {
        return bad("unknown item " + word);
      }
    }
    // A surplus word, or a non-number that ended one of the open loops above, leaves the stream
    // short of its end: `event step 3 x` stops at the x and is refused here.
    if (!in.eof()) return bad("unreadable value");
  }
  // BuildKeyClips reads the first key without asking whether there is one. Mirror clips are
  // exempt, as their poses come from the source.
  for (const KeyClipIn& c : out->clips)
    if (c.mirrorOf.empty() && c.keys.empty()) return "clip " + c.name + " has no key";
  return "";
}

// Expects a set that ParseKeyClips accepted. `out` is cleared first; on failure it holds the clips
// finished before the bad one.
std::string BuildKeyClips(const KeyClipFile& file, const SkeletonIn& s, const void* layoutRecord,
                          std::vector<ClipIn>* out) {
  out->clear();
  const PoseLayout layout(layoutRecord);
  std::map<std::string, std::vector<FullPose>> resolved;
  for (const KeyClipIn& c : file.clips) {
    std::vector<FullPose> keys;
    if (!c.mirrorOf.empty()) {
      for (const FullPose& p : resolved[c.mirrorOf]) keys.push_back(Mirrored(p, s));
      // A mirror clip has its own length and loop flag. It may be longer than its source's last
      // key, but a key beyond its end would never be reached.
      for (FullPose& p : keys)
        if (p.frame > c.lastFrame) return "clip " + c.name + ": shorter than its source's keys";
    } else {
      for (const KeyPoseIn& k : c.keys) {
        // A value the pose has no place for would silently vanish.
        for (const KeyBoneIn& b : k.bones) {
          const int bone = BoneNamed(s, b.bone);
          // Resolve, called below, reports the unknown bone together with the key's frame.
          if (bone < 0) continue;
          const uint8_t flags = layout.Bone(bone).flags;
          if (b.hasRotation && !(flags & kDofRotation))
            return "clip " + c.name + ": the pose holds no rotation of " + b.bone;
          if (b.hasTranslation && !(flags & kDofTrans))
            return "clip " + c.name + ": the pose holds no translation of " + b.bone;
        }
        FullPose p;
        if (std::string why = Resolve(file, k, s, &p); !why.empty()) return "clip " + c.name + ": " + why;
        keys.push_back(p);
      }
    }
    resolved[c.name] = keys;

    // Every frame from the keys around it.
    std::vector<FullPose> frames(static_cast<size_t>(c.lastFrame) + 1);
    // `k` is the last key at or before the frame. Frames only rise, so it moves forward and is
    // never reset within a clip.
    size_t k = 0;
    for (int f = 0; f <= c.lastFrame; ++f) {
      while (k + 1 < keys.size() && keys[k + 1].frame <= f) ++k;
      const FullPose& a = keys[k];
      const bool wraps = k + 1 == keys.size();
      FullPose& p = frames[static_cast<size_t>(f)];
      // Without looping, the frames after the last key hold its pose.
      if (wraps && !c.loop) {
        p = a;
        continue;
      }
      const FullPose& b = wraps ? keys[0] : keys[k + 1];
      // The first key counts as standing one frame past the end. With the last key at 20 and
      // LASTFRAME 29, bFrame is 30 and frame 25 gets u = 5 / 10 = 0.5. The divisor stays positive
      // because no key lies beyond LASTFRAME.
      const int bFrame = wraps ? c.lastFrame + 1 : b.frame;
      const float u = static_cast<float>(f - a.frame) / static_cast<float>(bFrame - a.frame);
      p = a;
      for (size_t i = 0; i < a.rotations.size(); ++i) {
        p.rotations[i] = Slerp(a.rotations[i], b.rotations[i], u);
        for (int j = 0; j < 3; ++j)
          p.translations[i][static_cast<size_t>(j)] += u * (b.translations[i][static_cast<size_t>(j)] - a.translations[i][static_cast<size_t>(j)]);
      }
      p.root.x += u * (b.root.x - a.root.x);
      p.root.z += u * (b.root.z - a.root.z);
      p.root.facing += u * (b.root.facing - a.root.facing);
    }

    ClipIn in;
    in.name = c.name;
    in.lastFrame = c.lastFrame;
    in.loop = c.loop;
    for (size_t b = 0; b < s.bones.size(); ++b) {
      const BoneEntry e = layout.Bone(static_cast<int>(b));
      if (e.flags & kDofRotation) {
        RotationCurve r;
        r.dof = e.rotation;
        for (const FullPose& p : frames) r.values.push_back(p.rotations[b]);
        in.rotations.push_back(r);
      }
      // Each translation component has its own flag bit and its own curve. A bone whose
      // translation starts at float 40 and which holds only y gives one curve, with dof 41.
      for (int j = 0; j < 3; ++j)
        if (e.flags & (kDofTransX << j)) {
          FloatCurve fc;
          fc.dof = static_cast<uint16_t>(e.translation + j);
          for (const FullPose& p : frames) fc.values.push_back(p.translations[b][static_cast<size_t>(j)]);
          in.floats.push_back(fc);
        }
    }
    // One key with root motion is enough for a root sample on every frame.
    bool root = false;
    for (const FullPose& p : keys) root = root || p.hasRoot;
    if (root)
      for (const FullPose& p : frames) in.root.push_back(p.root);
    // Events come from the keys and not from the sampled frames, since each frame also copied the
    // event list of the key before it and would repeat its events.
    for (const FullPose& p : keys)
      for (const KeyEventIn& e : p.events) {
        int type = 0;
        while (file.eventTypes[static_cast<size_t>(type)].name != e.name) ++type;
        in.events.push_back({p.frame, type, e.params});
      }
    // All types are copied, used or not, so that the index stored in each event stays right.
    if (!in.events.empty())
      for (const KeyEventType& t : file.eventTypes) in.eventTypes.push_back(t.type);
    out->push_back(std::move(in));
  }
  return "";
}

std::vector<int> KeyFrames(const KeyClipFile& file, const KeyClipIn& clip) {
  const KeyClipIn* c = clip.mirrorOf.empty() ? &clip : ClipNamed(file, clip.mirrorOf);
  std::vector<int> frames;
  // An unknown source gives an empty list.
  if (c)
    for (const KeyPoseIn& k : c->keys) frames.push_back(k.frame);
  return frames;
}

int MarkedFrame(const KeyClipFile& file, const KeyClipIn& clip, const std::string& event) {
  const KeyClipIn* c = clip.mirrorOf.empty() ? &clip : ClipNamed(file, clip.mirrorOf);
  if (!c) return -1;
  // Keys rise in frame, so the first match is also the earliest.
  for (const KeyPoseIn& k : c->keys)
    for (const KeyEventIn& e : k.events)
      if (e.name == event) return k.frame;
  return -1;
}

}  // namespace VornAnim
