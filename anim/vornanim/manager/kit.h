// The animation data kit the match preload hands the animation system, in
// this order: "ai.ebo" (every clip and its ".root" track), "skl.ebo" (the
// match figure's skeleton, pose layout and node templates) and
// "skin_skl.ebo" (the 26 body bones the renderers skin against); and the
// corner flag's block, data/cmn/be/flag.ebo.
#pragma once

#include <cstdint>
#include <string>

namespace Animation {

class AnimationManager;

constexpr int kKitBlocks = 3;
extern const char* const kKitBlockNames[kKitBlocks];  // "ai.ebo", "skl.ebo", "skin_skl.ebo"
// The objects a figure cannot play without.
extern const char* const kKitRequired[4];  // "AAAAAA", "AAAAAA.root", "FACEDFLT", "HANDFTL"

// Registers the kit's blocks (each on a 128-byte boundary) with a started
// manager in slots 1 to 3, checks that the clip objects the figure falls
// back on are there and builds the figure from the skeleton block. "" or
// why not, naming the block or the object; on failure the blocks
// registered are taken out again and no figure is kept.
std::string AddKit(AnimationManager* manager, void* const blocks[kKitBlocks], const uint32_t sizes[kKitBlocks]);

}  // namespace Animation
