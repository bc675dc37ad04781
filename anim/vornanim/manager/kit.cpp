/*
 * Registers the kit's blocks with the manager, looks up the objects a figure needs and builds the
 * figure, stopping at the first failure. The reason travels in one string, and a non-empty string
 * skips the later steps and triggers the removal of the blocks.
 */
#include "anim/vornanim/manager/kit.h"

#include "anim/vornanim/manager/manager.h"

namespace Animation {

// The order matters: AddKit builds the figure from index 1.
const char* const kKitBlockNames[kKitBlocks] = {"ai.ebo", "skl.ebo", "skin_skl.ebo"};
const char* const kKitRequired[4] = {"AAAAAA", "AAAAAA.root", "FACEDFLT", "HANDFTL"};

std::string AddKit(AnimationManager* manager, void* const blocks[kKitBlocks], const uint32_t sizes[kKitBlocks]) {
  if (!manager || !manager->Started()) return "the animation library has not started";
  std::string why;
  int added = 0;
  for (; added < kKitBlocks && why.empty(); ++added) {
    const auto at = reinterpret_cast<uintptr_t>(blocks[added]);
    if (!blocks[added] || at % 128 != 0) {
      why = std::string(kKitBlockNames[added]) + (blocks[added] ? " is not on a 128-byte boundary" : " is missing");
      break;
    }
    // After a failed registration the loop still steps added, so the clean-up also covers this
    // block; RemoveDataBlock finds it in no slot and does nothing. The break above leaves added
    // alone.
    if (const int status = manager->AddDataBlock(blocks[added], sizes[added]); status != 1)
      why = std::string(kKitBlockNames[added]) + " does not register (status " + std::to_string(status) + ")";
  }
  if (why.empty()) {
    for (const char* name : kKitRequired) {
      // The look-up of a name with a prefix does not fall back.
      const std::string full(name);
      const size_t dot = full.find('.');
      const void* found = dot == std::string::npos
                              ? manager->FindAnimation(name).animation
                              : manager->FindDataObject(full.substr(0, dot).c_str(), full.substr(dot + 1).c_str());
      if (!found) {
        why = std::string("no ") + name + " in the kit";
        break;
      }
    }
  }
  if (why.empty()) {
    if (std::string figure = manager->BuildFigure(blocks[1]); !figure.empty()) why = "skl.ebo: " + figure;
  }
  if (!why.empty())
    for (int i = 0; i < added && i < kKitBlocks; ++i) manager->RemoveDataBlock(blocks[i]);
  return why;
}

}  // namespace Animation
