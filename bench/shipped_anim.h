// The shipped animation kit for the animation benches: the skeleton and
// clips (skl.ebo, ai.ebo) started in the animation manager with the figure
// built, and the sequence bank (animlist.bin), all as the data step staged
// them. Null when any of it is missing or does not load.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "anim/animbank.h"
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

}  // namespace benchanim
