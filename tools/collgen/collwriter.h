// collgen's model of a stadium collision file and its two ends: the text
// list of boxes and triangles that describes a stadium, and the file image
// the match reads ("coll%i.bin", laid out in match/core/field.h).
//
// Text, one statement a line ('#' starts a comment):
//   box X0 Y0 Z0 X1 Y1 Z1            a closed box from its min to its max
//                                    corner, as an object of its own
//                                    (8 vertices, 6 outward normals, 12 faces)
//   object                           starts an object of triangles
//   tri AX AY AZ BX BY BZ CX CY CZ   a triangle of the current triangle
//                                    object; its normal is (B-A) x (C-A)
//                                    made unit length
//   pair I J                         a vertex pair of the current object
//                                    (stored; the match does not use it)
// Equal vertices and equal normals within an object are stored once. Each
// object's bounding box is the box of its vertices.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace collgen {

using Vec = std::array<float, 3>;

struct Object {
  float box[6] = {};  // min x, y, z, max x, y, z
  std::vector<Vec> vertices;
  std::vector<Vec> normals;
  std::vector<std::array<uint16_t, 4>> faces;  // {normal, a, b, c}
  std::vector<std::array<uint16_t, 2>> pairs;
};

// False with "line N: reason" for a statement it cannot take (unknown word,
// wrong number of values, a value that is not a finite number, an empty or
// inside-out box, a triangle without area or outside a triangle object, a
// pair index past the object's vertices, more than 65535 of anything).
bool ParseText(std::string_view text, std::vector<Object>* objects, std::string* error);

// The file image: 8 header bytes ("KVCOLL01"), the object count, then each
// object's header and arrays, little-endian.
std::vector<uint8_t> WriteImage(const std::vector<Object>& objects);

}  // namespace collgen
