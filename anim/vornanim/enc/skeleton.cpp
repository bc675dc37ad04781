/*
 * Turns a skeleton text into bones and runs, prints it back, and packs the same data into one
 * block of linked records that can be read back again. Place is the shared step: it gives each
 * carried component a float index in the pose or constant stream, and both the parser's checks and
 * the block writer depend on it. The writer builds the records in local vectors, stores their
 * addresses in the pointer fields, then registers the same bytes with an EboWriter. Those vectors
 * must therefore stay alive and unmoved until the writer has written.
 */
#include "anim/vornanim/enc/skeleton.h"

#include <cmath>
#include <cstdio>
#include <array>
#include <algorithm>
#include <cstring>
#include <locale>
#include <map>
#include <sstream>

#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/enc/nodetemplates.h"
#include "anim/vornanim/enc/textitems.h"
#include "anim/vornanim/eval/bonemath.h"
#include "anim/vornanim/eval/records.h"
#include "platform/memory.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/ebowriter.h"
#include "vorn/data/typedb.h"

namespace VornAnim {

namespace {

// The position is the component number c used throughout, and 1 << c is its bit in RunIn, so the
// order can't change on its own.
constexpr const char* kComponentNames[3] = {"scale", "rotation", "translation"};

// Keeps the low 32 bits, the width of the records' pointer fields; an address survives whole only
// if it lies below 4 GiB.
uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Compares exactly, without a tolerance. The rotation (0, 0, 0, -1) turns nothing either, yet
// counts as a rest value that needs a place.
bool IsDefault(const BoneIn& b, int component) {
  if (component == 0) return b.scale[0] == 1 && b.scale[1] == 1 && b.scale[2] == 1;
  if (component == 1) return b.rotation[0] == 0 && b.rotation[1] == 0 && b.rotation[2] == 0 && b.rotation[3] == 1;
  return b.translation[0] == 0 && b.translation[1] == 0 && b.translation[2] == 0;
}

// The components of one bone as 4-float vectors.
void ComponentVector(const BoneIn& b, int component, float* v) {
  if (component == 0) {
    std::memcpy(v, b.scale, 12);
    v[3] = 1;
  } else if (component == 1) {
    std::memcpy(v, b.rotation, 16);
  } else {
    std::memcpy(v, b.translation, 12);
    v[3] = 1;
  }
}

// Float indices of each bone's components in the pose and constant streams
// (component-major inside each run and stream); 0xFFFF where not carried.
struct Placement {
  // In floats, not vectors: the second vector of a stream has index 4.
  std::vector<std::array<uint16_t, 3>> index;  // per bone: scale, rotation, translation
  // Tells which stream an index belongs to, since both streams count from 0. It is also false for
  // a component that isn't carried, so test the index for 0xFFFF first.
  std::vector<std::array<bool, 3>> fromPose;
  uint32_t poseVectors = 0, constantVectors = 0;
};

// Walks the runs in order and deals out vectors from two separate counters. A run of 2 bones with
// rotation from the pose and translation from the constants gives rotations 0 and 4 in the pose,
// translations 0 and 4 in the constants, and two vectors in each stream. Bones are indexed by the
// run counts without a bounds check, so the runs must not cover more bones than there are.
Placement Place(const SkeletonIn& s) {
  Placement p;
  p.index.assign(s.bones.size(), {0xFFFF, 0xFFFF, 0xFFFF});
  p.fromPose.assign(s.bones.size(), {false, false, false});
  int first = 0;
  for (const RunIn& r : s.runs) {
    for (int c = 0; c < 3; ++c) {
      if (!(r.components & (1 << c))) continue;
      const bool constant = (r.constants & (1 << c)) != 0;
      for (int k = 0; k < r.count; ++k) {
        uint32_t& next = constant ? p.constantVectors : p.poseVectors;
        p.index[first + k][c] = static_cast<uint16_t>(4 * next++);
        p.fromPose[first + k][c] = !constant;
      }
    }
    // Also moves on for a run without components, whose bones keep 0xFFFF in all three places.
    first += r.count;
  }
  return p;
}

void LocalMatrix(const BoneIn& b, float* m) {
  const float s[4] = {b.scale[0], b.scale[1], b.scale[2], 1};
  const float t[4] = {b.translation[0], b.translation[1], b.translation[2], 1};
  BuildBoneMatrix(7, s, b.rotation, t, m);
}

}  // namespace

// Reads the items line by line, then makes the checks that need the whole skeleton. After a
// refusal *out may hold a partly read skeleton.
std::string ParseSkeleton(const std::string& text, SkeletonIn* out) {
  *out = SkeletonIn();
  std::map<std::string, int> index;
  // Resolved after the last line, because a partner may be a bone further down the text.
  std::vector<std::pair<int, std::string>> mirrors;  // bone, partner name
  const std::string error = ForEachItem(text, [&](const std::string& word, std::istringstream& in) {
    if (word == "run") {
      RunIn r;
      // The limit comes from the packed run word, which keeps the count above six lower bits: 1023
      // << 6 | 63 is 65535, the largest 16-bit value.
      if (!(in >> r.count) || r.count < 1 || r.count > 1023) return std::string("run COUNT (1..1023) COMPONENT...");
      for (std::string c; in >> c;) {
        // The suffix is six characters, and the size must exceed that so that a name remains:
        // "scale:const" is cut to "scale".
        const bool constant = c.size() > 6 && c.compare(c.size() - 6, 6, ":const") == 0;
        if (constant) c.resize(c.size() - 6);
        int bit = -1;
        for (int k = 0; k < 3; ++k)
          if (c == kComponentNames[k]) bit = k;
        // A repeat is refused even if just one of the two has ":const", as a component comes from
        // one stream only.
        if (bit < 0 || (r.components & (1 << bit))) return std::string("unknown or repeated component " + c);
        r.components |= 1 << bit;
        if (constant) r.constants |= 1 << bit;
      }
      out->runs.push_back(r);
      return std::string();
    }
    if (word != "bone") return std::string("unknown item " + word);
    BoneIn b;
    std::string parent;
    if (!(in >> b.name >> parent >> b.translation[0] >> b.translation[1] >> b.translation[2]))
      return std::string("bone NAME PARENT TX TY TZ ...");
    if (index.count(b.name)) return std::string("bone " + b.name + " named twice");
    if (parent != "-") {
      // The bone being read isn't in the index yet, so it can't be its own parent. Parents thus
      // always have smaller indices, which the block writer's matrix loop needs.
      const auto p = index.find(parent);
      if (p == index.end()) return std::string("parent " + parent + " is no earlier bone");
      b.parent = p->second;
    }
    for (std::string key; in >> key;) {
      bool ok = true;
      if (key == "rotation")
        ok = static_cast<bool>(in >> b.rotation[0] >> b.rotation[1] >> b.rotation[2] >> b.rotation[3]);
      else if (key == "scale")
        ok = static_cast<bool>(in >> b.scale[0] >> b.scale[1] >> b.scale[2]);
      else if (key == "mirror") {
        std::string partner;
        ok = static_cast<bool>(in >> partner);
        // The bone is appended at the end of its line, so the current size is already its index.
        mirrors.push_back({static_cast<int>(out->bones.size()), partner});
      } else
        return std::string("unknown field " + key);
      if (!ok) return std::string("unreadable " + key);
    }
    for (float v : b.translation)
      if (!std::isfinite(v)) return std::string("a value is not finite");
    index[b.name] = static_cast<int>(out->bones.size());
    out->bones.push_back(b);
    return std::string();
  });
  if (!error.empty()) return error;
  for (const auto& [bone, partner] : mirrors) {
    const auto p = index.find(partner);
    if (p == index.end()) return "mirror " + partner + " of " + out->bones[bone].name + " is no bone";
    // A bone that names itself is stored as -1, the same as one with no mirror field.
    out->bones[bone].mirror = p->second == bone ? -1 : p->second;
  }
  if (out->bones.empty()) return "no bone";
  if (out->bones.size() > 1023) return "more than 1023 bones";
  int covered = 0;
  for (const RunIn& r : out->runs) covered += r.count;
  // Must come before Place, which trusts the run counts as bone indices.
  if (covered != static_cast<int>(out->bones.size()))
    return "the runs cover " + std::to_string(covered) + " bones, not " + std::to_string(out->bones.size());
  // A rest value needs a place: components no run carries stay at their
  // defaults, and the rest records hold no scale, so a scale the pose holds
  // must be 1.
  const Placement place = Place(*out);
  for (size_t i = 0; i < out->bones.size(); ++i) {
    const BoneIn& b = out->bones[i];
    for (int c = 0; c < 3; ++c)
      if (!IsDefault(b, c) && (place.index[i][c] == 0xFFFF || (c == 0 && place.fromPose[i][c])))
        return "bone " + b.name + ": its " + kComponentNames[c] + " has no place for a rest value";
    const int m = b.mirror;
    // Partners must be mutual: if a names b, b must name a. One-sided pairs would give a mirror
    // table that doesn't undo itself when applied twice.
    if (m >= 0 && out->bones[m].mirror != static_cast<int>(i))
      return "bone " + b.name + ": its mirror " + out->bones[m].name + " does not name it back";
  }
  // Indices are 16-bit and 0xFFFF means not carried, so the streams have to stay below it.
  if (4 * std::max(place.poseVectors, place.constantVectors) > 0xFFFF) return "too many vectors";
  return "";
}

// Prints each run ahead of its bones and leaves out rotations and scales at their defaults, which
// the parser fills in again. Nine significant digits are enough to get the same float back.
std::string SkeletonText(const SkeletonIn& s) {
  std::string out;
  char buf[512];
  size_t bone = 0;
  for (const RunIn& r : s.runs) {
    out += "run " + std::to_string(r.count);
    for (int c = 0; c < 3; ++c)
      if (r.components & (1 << c)) out += std::string(" ") + kComponentNames[c] + ((r.constants >> c) & 1 ? ":const" : "");
    out += "\n";
    // The bone counter carries on from run to run, so bones beyond the runs' total are not
    // printed.
    for (int k = 0; k < r.count && bone < s.bones.size(); ++k, ++bone) {
      const BoneIn& b = s.bones[bone];
      std::snprintf(buf, sizeof buf, "bone %s %s %.9g %.9g %.9g", b.name.c_str(),
                    b.parent < 0 ? "-" : s.bones[b.parent].name.c_str(), b.translation[0], b.translation[1],
                    b.translation[2]);
      out += buf;
      if (!IsDefault(b, 1)) {
        std::snprintf(buf, sizeof buf, " rotation %.9g %.9g %.9g %.9g", b.rotation[0], b.rotation[1],
                      b.rotation[2], b.rotation[3]);
        out += buf;
      }
      if (!IsDefault(b, 0)) {
        std::snprintf(buf, sizeof buf, " scale %.9g %.9g %.9g", b.scale[0], b.scale[1], b.scale[2]);
        out += buf;
      }
      if (b.mirror >= 0) out += " mirror " + s.bones[b.mirror].name;
      out += "\n";
    }
  }
  return out;
}

namespace {

// Little-endian fields into a byte vector.
struct Out {
  // Must be sized before use: the setters write in place and never grow it.
  std::vector<uint8_t> b;
  void U16(size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void U32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void F32(size_t at, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    U32(at, w);
  }
};

}  // namespace

// Counts on the rules ParseSkeleton enforces: runs that cover the bones exactly, parents before
// children, valid mirror indices. *block is replaced only on success.
std::string WriteSkeletonBlock(const SkeletonIn& s, VORN::TypeDatabase* db, std::vector<uint8_t>* block,
                               const std::string& name, const MoreObjects& more) {
  const size_t n = s.bones.size();
  const Placement place = Place(s);

  // Global rest matrices and their inverses.
  std::vector<float> global(16 * n), inverse(16 * n);
  for (size_t i = 0; i < n; ++i) {
    float local[16];
    LocalMatrix(s.bones[i], local);
    // The parent's global matrix is already there because its index is smaller; a later parent
    // would still be all zeros.
    if (s.bones[i].parent >= 0)
      Multiply(local, &global[16 * s.bones[i].parent], &global[16 * i]);
    else
      std::memcpy(&global[16 * i], local, sizeof local);
    // A rest scale of 0 on an axis leads here, and through the product it reaches the bone's
    // children too.
    if (!Invert(&global[16 * i], &inverse[16 * i])) return "bone " + s.bones[i].name + ": its rest matrix is singular";
  }

  // The records in memory, each in game-heap bytes the writer reads: the
  // pointer fields hold the addresses of the elements they name.
  Out skel, layout, mask;
  // A 64-byte head, one 64-byte inverse matrix a bone, then 16-bit parents. With 2 bones the
  // parents start at byte 192 and the total is 196.
  skel.b.assign(64 + 64 * n + 2 * n, 0);
  skel.U16(10, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 16; ++k) skel.F32(64 + 64 * i + 4 * k, inverse[16 * i + k]);
    // A root's -1 is stored as 0xFFFF.
    skel.U16(64 + 64 * n + 2 * i, static_cast<uint16_t>(s.bones[i].parent));
  }

  std::vector<float> constants(4 * place.constantVectors);
  std::vector<uint16_t> mirror(place.poseVectors);
  std::vector<uint8_t> bones(8 * n, 0);
  for (size_t i = 0; i < n; ++i) {
    uint32_t flags = 0;
    for (int c = 0; c < 3; ++c) {
      const uint16_t at = place.index[i][c];
      if (at == 0xFFFF) continue;
      if (place.fromPose[i][c]) {
        // Bits mark what the pose supplies: a bone with all three components from the pose gets
        // 0x7F. Constant and absent components leave theirs clear, and ReadSkeleton tests the
        // scale bits to decide where the scale comes from.
        flags |= c == 0 ? 0x07 : c == 1 ? 0x08 : 0x70;
        const int partner = s.bones[i].mirror >= 0 ? s.bones[i].mirror : static_cast<int>(i);
        const bool partnerInPose = place.fromPose[partner][c];
        // Indexed by vector but holding float indices. If two partners have rotations at 0 and 4,
        // mirror[0] is 4 and mirror[1] is 0. When the partner doesn't take this component from the
        // pose, the vector maps to itself.
        mirror[at / 4] = partnerInPose ? place.index[partner][c] : at;
      } else {
        ComponentVector(s.bones[i], c, &constants[at]);
      }
      bones[8 * i + 2 + 2 * c] = 0;
    }
    bones[8 * i] = static_cast<uint8_t>(flags);
    for (int c = 0; c < 3; ++c) {
      bones[8 * i + 2 + 2 * c] = static_cast<uint8_t>(place.index[i][c]);
      bones[8 * i + 3 + 2 * c] = static_cast<uint8_t>(place.index[i][c] >> 8);
    }
  }
  std::vector<uint16_t> runs;
  // Two bones with rotation and translation (6), translation constant (4), pack to 2 << 6 | 6 << 3
  // | 4 = 180.
  for (const RunIn& r : s.runs)
    runs.push_back(static_cast<uint16_t>((r.count << 6) | (r.components << 3) | r.constants));

  // Default mask: block 0 rotations, 1 translations, 2 scales (flags 7),
  // one mask run per run and component the pose holds.
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> maskBlocks(3);
  {
    int first = 0;
    // One entry can stand for a whole run because Place puts a component's vectors for the run's
    // bones side by side; the first bone's index is the start.
    for (const RunIn& r : s.runs) {
      const int order[3] = {1, 2, 0};  // block 0 rotation, 1 translation, 2 scale
      for (int blockIndex = 0; blockIndex < 3; ++blockIndex) {
        const int c = order[blockIndex];
        if (!(r.components & (1 << c)) || (r.constants & (1 << c))) continue;
        const uint16_t low = c == 1 ? 0 : 7;
        maskBlocks[blockIndex].push_back(
            {place.index[first][c], static_cast<uint16_t>((r.count << 7) | low)});
      }
      first += r.count;
    }
  }
  size_t maskRuns = 0;
  for (const auto& b : maskBlocks) maskRuns += b.size();
  mask.b.assign(4 + 6, 0);
  mask.U16(0, 6);
  {
    // The ends are cumulative: 1 rotation run, 2 translation runs and no scale run give 1, 3, 3.
    // An empty block repeats the end before it.
    uint32_t end = 0;
    for (int k = 0; k < 3; ++k) {
      end += static_cast<uint32_t>(maskBlocks[k].size());
      mask.U16(4 + 2 * k, end);
    }
  }
  std::vector<uint16_t> maskRunWords;
  for (const auto& b : maskBlocks)
    for (const auto& [firstFloat, countLow] : b) {
      maskRunWords.push_back(firstFloat);
      maskRunWords.push_back(countLow);
    }

  // Eight floats a bone, rotation first and translation from float 4; ReadSkeleton uses the same
  // 32-byte stride. Scale is absent, which is why it must be recoverable from the constants or be
  // 1.
  std::vector<float> rest(8 * n);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(&rest[8 * i], s.bones[i].rotation, 16);
    std::memcpy(&rest[8 * i + 4], s.bones[i].translation, 12);
    rest[8 * i + 7] = 1;
  }
  // Kept in a vector so that the strings outlive the words taken from them until the block is
  // written.
  std::vector<VORN::String> nameStrings;
  for (const BoneIn& b : s.bones) nameStrings.emplace_back(b.name.c_str());
  std::vector<uint32_t> names(2 * n);
  for (size_t i = 0; i < n; ++i) {
    names[2 * i] = nameStrings[i].Word();
    const uint16_t m = static_cast<uint16_t>(s.bones[i].mirror >= 0 ? s.bones[i].mirror : static_cast<int>(i));
    // A bone without a partner stores its own index, which ReadSkeleton turns back into -1.
    names[2 * i + 1] = m;
  }

  // Pointer fields: the skeleton's parents; the layout's tables.
  skel.U32(12, Word(skel.b.data() + 64 + 64 * n));
  layout.b.assign(32, 0);
  layout.U16(4, static_cast<uint32_t>(runs.size()));
  // An empty table gets a null pointer, since no element is added that the address could name.
  layout.U32(8, constants.empty() ? 0 : Word(constants.data()));
  layout.U32(12, Word(bones.data()));
  layout.U32(16, mirror.empty() ? 0 : Word(mirror.data()));
  layout.U32(20, Word(runs.data()));
  layout.U32(24, Word(mask.b.data()));

  VORN::EboWriter writer(db);
  std::string failure;
  // Does nothing once failure is set, so the many calls below need one check after the last of
  // them. This also keeps the -1 of a failed object from reaching AddElement.
  const auto add = [&](int object, const char* type, const void* p) {
    if (failure.empty() && writer.AddElement(object, type, p) != 1) failure = std::string("cannot add a ") + type;
  };
  const auto object = [&](const char* suffix, const void* head) {
    const std::string exportName = name + suffix;
    const int o = writer.AddObject(0, 0);
    if (o < 0) {
      failure = "no memory for the block";
      return -1;
    }
    if (writer.AddExport(VORN::String(exportName.c_str()), VORN::AssetName(), head) != 1)
      failure = "export " + exportName + " refused";
    return o;
  };
  int o = object("", skel.b.data());
  add(o, "VornAnim::Skeleton_0", skel.b.data());
  for (size_t i = 0; i < n; ++i) add(o, "VornAnim::BindMatrix_0", skel.b.data() + 64 + 64 * i);
  for (size_t i = 0; i < n; ++i) add(o, "i16", skel.b.data() + 64 + 64 * n + 2 * i);
  o = object(".layout", layout.b.data());
  add(o, "VornAnim::PoseDofMap_0", layout.b.data());
  for (float& c : constants) add(o, "f32", &c);
  for (size_t i = 0; i < n; ++i) add(o, "VornAnim::PoseBone_0", bones.data() + 8 * i);
  for (uint16_t& r : runs) add(o, "i16", &r);
  for (uint16_t& m : mirror) add(o, "i16", &m);
  o = object(".mask", mask.b.data());
  add(o, "VornAnim::DofMask_0", mask.b.data());
  // No pointer field is set for these runs, unlike the layout's tables, so keep them right behind
  // the head and in the order the block ends count them.
  for (size_t k = 0; k < maskRuns; ++k) add(o, "VornAnim::DofMaskRun_0", &maskRunWords[2 * k]);
  o = object(".rest", rest.data());
  for (size_t i = 0; i < n; ++i) add(o, "VornAnim::BoneRest_0", &rest[8 * i]);
  o = object(".names", names.data());
  for (size_t i = 0; i < n; ++i) add(o, "VornAnim::BoneName_0", &names[2 * i]);
  if (!failure.empty()) return failure + (writer.Failure().empty() ? "" : ": " + writer.Failure());
  // Declared outside the if so that the templates' bytes last until Write.
  NodeTemplateStore templates;
  if (std::string why = AddNodeTemplates(writer, s, layout.b.data(), place.poseVectors, &templates, name); !why.empty())
    return why + (writer.Failure().empty() ? "" : ": " + writer.Failure());

  // Has to run before ComputeSize, or the buffer would not allow for the added objects.
  if (more)
    if (std::string why = more(writer); !why.empty()) return why;

  const uint32_t size = writer.ComputeSize();
  if (size == 0) return "block too large";
  auto* buffer = static_cast<uint8_t*>(MEM_allocaligned("VornAnim::Skeleton", size, VORN::Ebo::kAlignment, 0, 0));
  if (!buffer) return "no memory for the block";
  const int status = writer.Write(3, buffer, size);
  if (status == 1) block->assign(buffer, buffer + size);
  // Freed before the status is looked at, so success and failure both release it.
  MEM_free(buffer);
  if (status != 1) return "block writer: " + (writer.Failure().empty() ? std::to_string(status) : writer.Failure());
  return "";
}

// Rebuilds the bones from the parent, name, rest and constant records, and the runs from the
// packed run words. Matrices are not read, since they follow from the rest values.
SkeletonIn ReadSkeleton(const SkeletonRecords& r) {
  SkeletonIn s;
  const Skeleton skel(r.skeleton);
  const PoseLayout layout(r.layout);
  const int n = skel.BoneCount();
  for (int i = 0; i < n; ++i) {
    BoneIn b;
    const char* name = VORN::String::FromWord(detail::U32(r.names + 8 * i)).Text();
    b.name = name ? name : "";
    b.parent = skel.Parent(i) < 0 ? -1 : skel.Parent(i);
    const uint16_t m = detail::U16(r.names + 8 * i + 4);
    b.mirror = m == i ? -1 : m;
    float scale[3] = {1, 1, 1};
    // Read only when the pose doesn't supply the scale. A scale from the pose has no stored rest
    // value and stays at 1, the one value ParseSkeleton accepts there.
    if ((layout.Bone(i).flags & 0x07) != 0x07) GetConstantDof(layout, i, kDofScale, scale);
    std::memcpy(b.scale, scale, 12);
    for (int k = 0; k < 4; ++k) b.rotation[k] = detail::F32(r.rest + 32 * i + 4 * k);
    for (int k = 0; k < 3; ++k) b.translation[k] = detail::F32(r.rest + 32 * i + 16 + 4 * k);
    s.bones.push_back(b);
  }
  for (int k = 0; k < layout.RunCount(); ++k) {
    const uint16_t d = layout.Run(k);
    // Source bits of components the run doesn't carry are dropped, so constants stays a subset of
    // components.
    s.runs.push_back({RunBones(d), RunComponents(d), RunSources(d) & RunComponents(d)});
  }
  return s;
}

}  // namespace VornAnim
