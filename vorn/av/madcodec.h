// The MAD video codec: planar YUV 4:2:0 frames from "MADk", "MADm" and
// "MADe" chunks (docs/formats/mad-stream.md gives the stream format).
//
// A chunk is one frame: a 24-byte header (tag as a big-endian number,
// little-endian size, frame period in 16.16 ms, width, height, quantiser q
// at byte 21), then a bit stream of 16-bit little-endian words read most
// significant bit first. Key frames ("MADk") code every 8x8 block as an
// 8-bit DC and run-level coded AC coefficients; predicted frames ("MADm"
// becomes the new reference, "MADe" is not kept) may instead take blocks
// from the reference frame, displaced by a per-macroblock motion vector and
// shifted by a per-block constant.
//
// Frames are shapes of type 108: a 16-byte header (width and height at
// bytes 4 and 6), width x height luma bytes, then the Cb and Cr planes of
// (width / 2) x (height / 2) bytes each; samples are stored biased
// (byte = sample + 128). The codec keeps a pool of pool size + 1 frames
// made on the first frame through the player's memory hooks (avmemory.h);
// no frame is allocated after that. A frame handed out must come back
// through ReleaseFrame.
//
// Every chunk is checked before it is trusted: its size against the bytes
// the source holds, the first frame's width and height (multiples of 16,
// 16..2048) and period (not 0), the bit stream staying inside the chunk,
// coefficient indices below 64, predicted blocks reading inside the
// reference (and a reference existing). A bad chunk gives a null frame and
// one message on the alert channel; running out of frames is fatal (the
// caller kept too many).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shape.h"

namespace AV {

// A chunk as the source holds it: `size` is the number of bytes readable at
// `bytes` (the chunk's own size word must not exceed it).
struct Chunk {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
};

// Where the codec takes its chunks: the player's decoder holder.
struct ChunkSource {
  void* player = nullptr;
  // The next chunk (the first call gives the first video chunk); false
  // when there is none (end of stream, or nothing arrives).
  bool (*next)(void* player, Chunk* chunk) = nullptr;
  // Gives a chunk back to the source.
  void (*release)(void* player, const Chunk& chunk) = nullptr;
  int framepoolsize = 1;
  // With random access the codec decodes what it is given and never skips.
  bool randomaccess = false;
};

// Chunk tags as big-endian numbers.
constexpr uint32_t MAD_TAG_KEY = 0x4D41446Bu;        // "MADk"
constexpr uint32_t MAD_TAG_REFERENCE = 0x4D41446Du;  // "MADm"
constexpr uint32_t MAD_TAG_DROPPABLE = 0x4D414465u;  // "MADe"
constexpr int MAD_CHUNKHEADER = 24;
constexpr int MAD_MAXSIDE = 2048;
constexpr int MAD_FRAMESHAPETYPE = 108;

}  // namespace AV

// A decoded frame: {1, shape, list links, reference count}.
struct MAD_FRAME {
  int kind = 1;
  NuvelShape::Shape* m_Shape = nullptr;
  MAD_FRAME* next = nullptr;
  MAD_FRAME* prev = nullptr;
  int refcount = 0;
};

// The planes of a frame (biased samples).
uint8_t* MAD_FrameY(const MAD_FRAME* frame);
uint8_t* MAD_FrameCb(const MAD_FRAME* frame);
uint8_t* MAD_FrameCr(const MAD_FRAME* frame);

// A video codec as the player drives it; operations in slot order.
class CODEC {
 public:
  virtual ~CODEC() = default;
  // Starts a stream: frames delivered 0, no reference, the source
  // remembered. The first chunk stays with the source, which hands it out
  // again as the first of `next`. Returns 2.
  virtual int Reset(AV::ChunkSource* source, const AV::Chunk& first) = 0;
  // The frame the player wants as frame n (see MAD_CODEC_INTERNAL), or
  // null at the end of the stream or for a bad chunk.
  virtual MAD_FRAME* GetFrame(int n) = 0;
  virtual int FramesDelivered() const = 0;
  virtual float FramesPerSecond() const = 0;
  // Lowers the frame's count; at 0 it returns to the free frames.
  virtual void ReleaseFrame(MAD_FRAME* frame) = 0;
};

class MAD_CODEC_INTERNAL final : public CODEC {
 public:
  MAD_CODEC_INTERNAL() = default;
  // Frees every frame of both lists.
  ~MAD_CODEC_INTERNAL() override;
  MAD_CODEC_INTERNAL(const MAD_CODEC_INTERNAL&) = delete;
  MAD_CODEC_INTERNAL& operator=(const MAD_CODEC_INTERNAL&) = delete;

  int Reset(AV::ChunkSource* source, const AV::Chunk& first) override;
  // Takes the next chunk. Without random access, skip = n - frames
  // delivered: at 3 or more, chunks are dropped up to the next "MADk"; at 1
  // or 2, up to that many "MADe" chunks are dropped. Frames delivered counts
  // every chunk taken, dropped ones included, so after the call it is the
  // index (from 1) of the chunk decoded. With no chunk the reference is
  // released and the result is null.
  MAD_FRAME* GetFrame(int n) override;
  int FramesDelivered() const override { return delivered_; }
  float FramesPerSecond() const override { return fps_; }
  void ReleaseFrame(MAD_FRAME* frame) override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  const MAD_FRAME* Reference() const { return reference_; }

  // Decodes one chunk outside any source (the encoder's reconstruction and
  // the tests): the same as GetFrame's decoding step. Null for a bad chunk.
  MAD_FRAME* Decode(const AV::Chunk& chunk);

 private:
  MAD_FRAME* TakeFrame(int count, bool droppable);
  void ReleaseReference();
  bool AllocatePool();
  bool DecodeBits(const uint8_t* stream, uint32_t bytes, int q, bool predicted, MAD_FRAME* frame);
  void Refuse(const char* reason);

  float fps_ = 0.0f;
  uint32_t period_ = 0;
  bool firstFrame_ = true;
  int width_ = 0;
  int height_ = 0;
  MAD_FRAME* reference_ = nullptr;
  int delivered_ = 0;
  MAD_FRAME* inUse_ = nullptr;
  MAD_FRAME* free_ = nullptr;
  AV::ChunkSource* source_ = nullptr;
  MAD_FRAME* records_ = nullptr;  // the pool's records, one block
  int poolCount_ = 0;
};
