// The shipped animation kit for the animation benches: the skeleton and
// clips (skl.ebo, ai.ebo) started in the animation manager with the figure
// built, and the sequence bank (animlist.bin), all as the data step staged
// them. Null when any of it is missing or does not load.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "anim/animbank.h"
#include "anim/clipseq.h"
#include "anim/figure.h"
#include "anim/nodectrl.h"
#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/manager/manager.h"
#include "platform/allocator.h"
#include "platform/memory.h"

namespace benchanim {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void* Block(const std::string& bytes) {
  void* b = MEM_allocaligned("bench block", bytes.size(), 128, 0, 0);
  std::memcpy(b, bytes.data(), bytes.size());
  return b;
}

// Starts the memory system and the manager once per process; `binaryDir`
// is the build tree holding tools/data_be/dress0.
inline Animation::Bank::SequenceBank* LoadShippedKit(const char* binaryDir) {
  if (!NuvelMemory::Startup(256u << 20)) return nullptr;
  const std::filesystem::path stage = std::filesystem::path(binaryDir) / "tools/data_be/dress0";
  const std::string skl = ReadFile(stage / "skl.ebo"), ai = ReadFile(stage / "ai.ebo"),
                    bank = ReadFile(stage / "animlist.bin");
  if (skl.empty() || ai.empty() || bank.empty()) return nullptr;
  Animation::AnimationManager* m = Animation::CreateAnimationManager();
  if (m->StartLibraryWithText(VornAnim::ChannelDeclarations()) != 1) return nullptr;
  void* skeleton = Block(skl);
  if (m->AddDataBlock(skeleton, static_cast<uint32_t>(skl.size())) != 1) return nullptr;
  if (m->AddDataBlock(Block(ai), static_cast<uint32_t>(ai.size())) != 1) return nullptr;
  if (!m->BuildFigure(skeleton).empty()) return nullptr;
  char error[160];
  return Animation::Bank::SequenceBank::Create(reinterpret_cast<const uint8_t*>(bank.data()), bank.size(), nullptr,
                                               error, sizeof error);
}

// `count` figures, 40 apart along x, each playing one of the bank's clip
// sequences spread evenly over it (every other one mirrored). False when the
// kit does not load or has fewer clips than figures.
inline bool PlayKitClips(const char* binaryDir, int count, std::vector<std::unique_ptr<Animation::Bank::AnimatedBody>>* figures) {
  using namespace Animation::Bank;
  SequenceBank* b = LoadShippedKit(binaryDir);
  if (!b) return false;
  std::vector<const ClipSequence*> clips;
  for (int i = 0; i < b->Count(); ++i)
    if (b->At(i)->GetKind() == KIND_CLIP) clips.push_back(static_cast<const ClipSequence*>(b->At(i)));
  if (clips.size() < static_cast<size_t>(count)) return false;
  for (int f = 0; f < count; ++f) {
    auto body = std::make_unique<AnimatedBody>();
    SequenceNodeController* n =
        SequenceNodeController::Make(clips[clips.size() * f / count], 1.0f, 0.0f, (f & 1) != 0);
    if (!n || !body->Root()) return false;
    const float at[3] = {40.0f * f, 0, 0};
    body->SetPosition(at);
    body->PlaySequence(n, nullptr, nullptr, 0, false);
    figures->push_back(std::move(body));
  }
  return true;
}

}  // namespace benchanim
