// tvbmake: compiles a transition text (docs/formats/tvb.md) into a
// transition viewer file (".tvb"), a relocatable tree written by the
// reloctree library, optionally LZ-packed.
//
// The text gives the frame count, the camera, textures (names, embedded
// shape files, or a logo image tvbmake draws itself), and objects with
// keyed placements (translation, turn about z, scale, interpolated
// linearly between keys) whose meshes are rectangles, discs or text in
// block letters, each with a texture or the screen grab, a colour and an
// alpha curve. "vertexanim" stores every frame's placed vertices instead of
// per-frame object matrices.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/reloctree/reloctree.h"

namespace tvbmake {

struct Options {
  bool lz = false;                            // pack the written tree
  std::map<std::string, std::string> defines;  // ${NAME} in the text becomes the value
};

// The tree of the text (files relative to base_dir). False, with the line
// and the reason, when the text is bad.
bool Parse(const std::string& text, const std::string& base_dir, const Options& options, reloctree::Node* root,
           std::string* error);
// The file's bytes: the tree written, then packed with --lz.
bool Compile(const std::string& text, const std::string& base_dir, const Options& options,
             std::vector<uint8_t>* out, std::string* error);

// The block letters' 5 x 7 cells of a character (row 0 at the top, bit 4
// the leftmost column); false for a character without a glyph.
bool Glyph(char c, uint8_t rows[7]);

}  // namespace tvbmake
