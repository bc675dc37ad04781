// Our MAD video encoder: pictures in, "MADk" / "MADm" / "MADe" chunks out
// (docs/formats/mad-stream.md).
//
// Intra blocks: the forward DCT in double precision, DC rounded to 8 bits,
// AC levels quantised by the decoder's own dequantisation factors and coded
// with the run-level table or the escape. Predicted macroblocks: a motion
// search of the luma within +-16 pixels (the whole macroblock staying in
// the picture), then per block a constant shift in -16..16; a block is
// predicted when its squared error is within the threshold of what intra
// coding would give. The reference the encoder predicts from is the
// decoder's own reconstruction (the codec decodes every chunk written), so
// encoder and player never drift apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/av/madcodec.h"

namespace madenc {

// A picture in the codec's planes: Y (width x height), Cb and Cr (half
// size each), full-range bytes (the stored form, sample + 128).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, cb, cr;
};

// Full-range YCbCr from 32-bit ARGB pixels (rows top to bottom), chroma
// averaged over 2x2 pixels.
Picture PictureFromArgb(int width, int height, const uint32_t* pixels);

struct EncoderOptions {
  int q = 2;                  // quantiser, 1..255
  int keyInterval = 15;       // a key frame every N frames (1: all key frames)
  std::string pattern = "m";  // predicted frames between keys: 'm' kept, 'e' droppable, repeated
  double threshold = 6.0;     // mean squared error a predicted block may add over intra coding
  uint32_t period = 0;        // frame period, 16.16 ms (0: 30 frames a second)
};

// 16.16 ms of a frame rate.
uint32_t PeriodOfRate(double framesPerSecond);

class Encoder {
 public:
  Encoder(int width, int height, const EncoderOptions& options);
  ~Encoder();
  // The chunk of frame `index` (from 0): its tag follows the key interval
  // and the pattern. The picture must have the encoder's size.
  std::vector<uint8_t> Encode(const Picture& picture);
  // Tag of frame `index`: 'k', 'm' or 'e'.
  char TagOf(int index) const;
  // The last chunk as the decoder sees it (planes of the reconstruction).
  const Picture& Reconstruction() const { return recon_; }
  // Counts of the last frame: predicted and intra blocks.
  int PredictedBlocks() const { return predicted_; }
  int IntraBlocks() const { return intra_; }

 private:
  int width_;
  int height_;
  EncoderOptions options_;
  int index_ = 0;
  int predicted_ = 0;
  int intra_ = 0;
  std::unique_ptr<MAD_CODEC_INTERNAL> codec_;
  Picture recon_;
};

}  // namespace madenc
