// fuzz-deps: kivo_anim animbank_writer
// Replay state records from outside (saved highlights are files): a record
// is read against its end whatever its words say, posing nothing when a
// size, child, kind or number does not fit; one record alone, and the
// input split in two and interpolated at a factor taken from its first
// byte. Over a small bank of clip sequences and a frame blend set, with
// pose services whose leaves hold their animation, so that a record that
// reads right poses trees.
#include "anim/staterecord.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "anim/animbank.h"
#include "anim/figure.h"
#include "anim/matchbank.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "fuzz/fuzz_support.h"
#include "tools/animbank/animbank_writer.h"

namespace {

struct World {
  World() {
    std::vector<animbank::Entry> entries;
    std::vector<uint8_t> image;
    std::string error;
    if (!animbank::Parse("seq A duration=40\nseq B duration=30\nseq POKE duration=30\nevent 27 10 distance=20\n"
                         "seq POKE_SET node=7 set=frames duration=30\nmembers POKE\n",
                         "fuzz", &entries, &error) ||
        !animbank::Write(entries, &image, &error))
      std::abort();
    char why[160] = "";
    if (!Animation::SequenceBank::Load(image.data(), image.size(), why, sizeof why)) std::abort();
    // Every clip poses a leaf of its own sequence.
    for (int i = 0; i < Animation::SequenceBank::Count(); ++i) {
      const Animation::Bank::Sequence* s = Animation::SequenceBank::Get(i);
      if (s->GetKind() != Animation::Bank::KIND_CLIP) continue;
      const auto* clip = static_cast<const Animation::Bank::ClipSequence*>(s);
      for (int c = 0; c < clip->clipCount; ++c) const_cast<Animation::Bank::Clip*>(&clip->clips[c])->handle = clip;
    }
    list = Animation::PoseList::Create(75, 600, 25);
    Animation::PoseServices services;
    services.poseList = list;
    services.acquireEvaluatorPair = [](const void* animation) {
      return const_cast<Animation::EvaluatorPair*>(static_cast<const Animation::EvaluatorPair*>(animation));
    };
    Animation::SetPoseServices(&services);
    const int32_t masks[Animation::Bank::kPartCaches] = {1, 2, 4, 8};
    for (int i = 0; i < Animation::Bank::kPartCaches; ++i) caches[i].Init(masks[i]);
    pose = Animation::AllocSlotSet();
  }
  Animation::PoseList* list = nullptr;
  Animation::Bank::PartCache caches[Animation::Bank::kPartCaches];
  Animation::SlotSet* pose = nullptr;
};

void Frame(World& w) {
  Animation::ReleaseSlots(w.pose);
  for (Animation::Bank::PartCache& c : w.caches) c.Age(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  {
    fuzzsupport::GuardedCopy record(data, size);
    Frame(world);
    Animation::EvaluateStateRecord(world.pose, record.block, static_cast<uint32_t>(size), world.caches, 1);
  }
  if (size < 1) return 0;
  const float f = static_cast<float>(data[0]) / 200.0f;  // past 1 too
  const size_t half = (size - 1) / 2;
  fuzzsupport::GuardedCopy a(data + 1, half);
  fuzzsupport::GuardedCopy b(data + 1 + half, size - 1 - half);
  Frame(world);
  Animation::InterpolateStateRecords(world.pose, a.block, static_cast<uint32_t>(half), b.block,
                                     static_cast<uint32_t>(size - 1 - half), f, world.caches, 0);
  Frame(world);
  return 0;
}
