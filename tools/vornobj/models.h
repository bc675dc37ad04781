// The "model" item of object descriptions: a model record
// (docs/formats/vorn-model.md) with generated meshes drawn by render methods
// the object imports by name (vornrm.o's), named groups, child lists,
// texture names, named variables, data frames and morph targets.
//
//   model NAME
//     frames N                      data frames (1)
//     matrix M00 .. M33             the model's own matrix (identity)
//     group NAME [hidden]           the meshes after it form a named group
//     mesh NAME IMAGE SHAPE ARGS.. [colour ARGB] [texture TAR] [at X Y Z]
//                                   a call of the method in IMAGE (a pcodeasm
//                                   image) over a generated mesh: box W H D,
//                                   cylinder R H N, tube R0 R1 H N, grid W D NX NZ,
//                                   sphere R N; centred on X Y Z (0 0 0)
//     child LIST MODEL              LIST 1 parent's matrix, 2 own, 3 parent x own
//     texture NAME TAR[*]..         a texture name; * marks a TAR with a copy per frame
//     variable NAME SIZE WORD..     a named variable: element size, data words
//     weights N                     morph weights (0.0 each)
//     morph MESH stretch SX SY SZ W float deltas scaling the positions, weight W
//     morph MESH colour DB DG DR DA W  8-bit deltas added to the colours, weight W
//   end
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/vornobj/writer.h"

namespace vornobj {

class ModelBuilder {
 public:
  ModelBuilder();
  ~ModelBuilder();
  // A model block opens; false when one is open or the name is taken.
  bool Begin(const std::string& name, std::string* error);
  bool IsOpen() const;
  // One line of the block, split into words; files relative to `folder`.
  bool Line(const std::vector<std::string>& words, const std::string& folder, std::string* error);
  // The block closes: the model is written.
  bool End(Writer* w, std::string* error);
  // After the last item: child lists linked through the children's
  // next-sibling words.
  bool Finish(Writer* w, std::string* error);

 private:
  struct State;
  State* s_;
};

}  // namespace vornobj
