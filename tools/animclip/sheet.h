// A clip's contact sheet: the figure drawn as a stick figure at its frames,
// evaluated the way the game evaluates it (the animation manager's figure
// over the registered blocks), into a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace animclip {

// skeleton and clips are unfixed data blocks (animskel's and animclip's);
// the clip NAME at up to 32 of its frames, evenly spaced, left to right and
// top to bottom, each seen from the figure's right side (forward to the
// right) and from the front beside it; *lowestFoot gets the lowest height
// of an ankle or toe over the frames drawn. "" or why not.
std::string WriteSheet(const std::vector<uint8_t>& skeleton, const std::vector<uint8_t>& clips,
                       const std::string& name, const std::string& path, float* lowestFoot);

}  // namespace animclip
