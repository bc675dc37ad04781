// The MAD video codec.
#include "vorn/av/madcodec.h"

#include <cstring>
#include <new>

#include "platform/exit.h"
#include "platform/print.h"
#include "vorn/av/avmemory.h"
#include "vorn/av/madtables.h"
#include "vorn/av/madtransform.h"

using namespace AV;

namespace {

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
int Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// The tag is read most significant byte first, unlike the other header fields. A chunk too short
// for one gives 0.
uint32_t TagOf(const Chunk& chunk) {
  if (chunk.bytes == nullptr || chunk.size < 4) return 0;
  const uint8_t* p = chunk.bytes;
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Reads 16-bit little-endian words most significant bit first. The window
// holds 32 to 64 unread bits, left-aligned, and takes the next words as
// soon as no more than 48 remain: the same bits as the design's 32-bit
// window, fetched ahead. Words past the end of the stream read as 0;
// Overrun tells when more bits were taken than the stream holds.
class BitReader {
 public:
  // An odd last byte is not part of any word and is never read.
  BitReader(const uint8_t* stream, uint32_t bytes) : p_(stream), words_(bytes / 2) { Refill(); }
  // The next n bits (1..32) without taking them.
  uint32_t Peek(int n) const { return static_cast<uint32_t>(window_ >> (64 - n)); }
  // Refill leaves at least 49 bits, so up to 32 can be taken at once and the next Peek is still
  // fully backed.
  void Skip(int n) {
    window_ <<= n;
    bits_ -= n;
    Refill();
  }
  uint32_t Get(int n) {
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  bool Overrun() const {
    // Words loaded less bits still held is the number of bits taken. With a 4-byte stream, after
    // 33 bits six words are loaded and 63 bits held: 96 - 63 = 33, more than 32. loaded_ must
    // therefore keep counting past the end.
    return static_cast<uint64_t>(loaded_) * 16 - bits_ > static_cast<uint64_t>(words_) * 16;
  }

 private:
  void Refill() {
    while (bits_ <= 48) {
      uint64_t w = 0;
      if (loaded_ < words_) w = p_[2 * loaded_] | (p_[2 * loaded_ + 1] << 8);
      ++loaded_;
      // The new word goes directly below the unread bits: with 40 held it is shifted by 8.
      window_ |= w << (48 - bits_);
      bits_ += 16;
    }
  }
  const uint8_t* p_;
  uint32_t words_;
  uint32_t loaded_ = 0;
  uint64_t window_ = 0;
  int bits_ = 0;
};

// "0" is 0; "1" and five bits n (two's complement) give n + 1 for n >= 0
// and n below.
int SmallCode(BitReader& in) {
  if (in.Get(1) == 0) return 0;
  int n = static_cast<int>(in.Get(5));
  // Five bits of 0 give 1, 15 gives 16, 16 gives -16 and 31 gives -1, so the long form never
  // yields 0 and the result lies in -16..16.
  if (n >= 16) n -= 32;
  return n >= 0 ? n + 1 : n;
}

// An intra block: 8-bit signed DC, then run-level codes up to "10".
bool IntraBlock(BitReader& in, const int32_t q[64], uint8_t* out, int pitch) {
  int32_t coefficients[64] = {};
  const int dc = static_cast<int8_t>(in.Get(8));
  // The DC term takes a fixed scale instead of an entry of the dequantisation table.
  coefficients[0] = dc * 65536;
  int index = 1;
  bool any = false;
  for (;;) {
    const uint32_t ahead = in.Peek(16);
    // Codes whose first six bits are not all zero are found by their top eight bits. The rest use
    // all sixteen, which then give an index below 1024.
    const MadAcEntry& e =
        (ahead >> 8) >= 4 ? MAD_ACLOOKUP.shortCodes[ahead >> 8] : MAD_ACLOOKUP.longCodes[ahead];
    int run;
    int level;
    if (e.kind == MAD_AC_EOB) {
      in.Skip(MAD_EOB_LENGTH);
      break;
    }
    if (e.kind == MAD_AC_RUNLEVEL) {
      // The code and its sign bit in one step.
      const uint32_t sign = in.Get(e.length + 1) & 1;
      run = e.run;
      level = sign ? -e.level : e.level;
    } else if (e.kind == MAD_AC_ESCAPE) {
      // Prefix, ten-bit level and six-bit run are taken together; the run is lowest. The level is
      // two's complement, so 1023 means -1.
      const uint32_t v = in.Get(MAD_ESCAPE_LENGTH + 10 + 6);
      level = static_cast<int>((v >> 6) & 0x3FF);
      if (level >= 512) level -= 1024;
      run = static_cast<int>(v & 63);
    } else {
      return false;
    }
    // The run skips positions that stay zero. From index 60 a run of 3 reaches 63, the last one; a
    // run of 4 is refused before it can index past the scan table.
    index += run;
    if (index > 63) return false;
    const int position = MAD_SCAN[index];
    // Multiplied as unsigned so that an extreme level wraps instead of overflowing a signed int.
    coefficients[position] =
        static_cast<int32_t>(static_cast<uint32_t>(level) * static_cast<uint32_t>(q[position]));
    ++index;
    any = true;
  }
  if (!any) {
    // With no AC term the block is one flat value and the transform is skipped. The mask turns a
    // negative DC into a table index: -1 becomes 511.
    const uint8_t flat = MAD_CLAMP[dc & 511];
    for (int n = 0; n < 8; ++n) std::memset(out + n * pitch, flat, 8);
    return true;
  }
  int32_t values[64];
  MAD_InverseTransform(coefficients, values);
  MAD_StoreBlock(values, out, pitch);
  return true;
}

void PredictBlock(const uint8_t* reference, int shift, uint8_t* out, int pitch) {
  for (int n = 0; n < 8; ++n) {
    // With shift in -16..16 the sum stays in -160..159, which the nine-bit mask keeps distinct.
    for (int m = 0; m < 8; ++m) out[m] = MAD_CLAMP[(reference[m] - 128 + 2 * shift) & 511];
    reference += pitch;
    out += pitch;
  }
}

// A record without a predecessor is taken to be the head, so f must really be on the list that
// head names.
void Unlink(MAD_FRAME** head, MAD_FRAME* f) {
  if (f->prev != nullptr)
    f->prev->next = f->next;
  else
    *head = f->next;
  if (f->next != nullptr) f->next->prev = f->prev;
  f->next = f->prev = nullptr;
}
void Push(MAD_FRAME** head, MAD_FRAME* f) {
  f->prev = nullptr;
  f->next = *head;
  if (*head != nullptr) (*head)->prev = f;
  *head = f;
}

}  // namespace

// The planes follow the 16-byte shape header in the same allocation: full-size Y, then Cb and Cr
// at half the width and height. For 320x240, Cb starts 76800 bytes after Y and Cr 19200 after Cb.
uint8_t* MAD_FrameY(const MAD_FRAME* frame) { return reinterpret_cast<uint8_t*>(frame->m_Shape) + 16; }
uint8_t* MAD_FrameCb(const MAD_FRAME* frame) {
  return MAD_FrameY(frame) + frame->m_Shape->Width() * frame->m_Shape->Height();
}
uint8_t* MAD_FrameCr(const MAD_FRAME* frame) {
  return MAD_FrameCb(frame) + (frame->m_Shape->Width() / 2) * (frame->m_Shape->Height() / 2);
}

// Frames go with the codec whatever their count, so none may be used after it. The shapes are
// freed first because their pointers live in the record array.
MAD_CODEC_INTERNAL::~MAD_CODEC_INTERNAL() {
  for (int i = 0; i < poolCount_; ++i) AV_free(records_[i].m_Shape);
  AV_free(records_);
}

// The pool and the frame size are kept, so the new source is decoded at the size of the first
// frame ever accepted. With the reference gone, predicted blocks fail until a key or reference
// frame decodes.
int MAD_CODEC_INTERNAL::Reset(ChunkSource* source, const Chunk&) {
  delivered_ = 0;
  ReleaseReference();
  source_ = source;
  return 2;
}

void MAD_CODEC_INTERNAL::ReleaseFrame(MAD_FRAME* frame) {
  // A frame whose count is already zero is on the free list; ignoring it keeps a second release
  // from linking it twice.
  if (frame == nullptr || frame->refcount <= 0) return;
  if (--frame->refcount == 0) {
    Unlink(&inUse_, frame);
    Push(&free_, frame);
  }
}

void MAD_CODEC_INTERNAL::ReleaseReference() {
  if (reference_ != nullptr) {
    MAD_FRAME* old = reference_;
    reference_ = nullptr;
    ReleaseFrame(old);
  }
}

void MAD_CODEC_INTERNAL::Refuse(const char* reason) {
  PRINT_alert("MAD_CODEC_INTERNAL::GetFrame - %s\n", reason);
}

bool MAD_CODEC_INTERNAL::AllocatePool() {
  // A source pool size of 3 gives four frames; a missing or non-positive one gives two.
  const int count = (source_ != nullptr && source_->framepoolsize > 0 ? source_->framepoolsize : 1) + 1;
  records_ = static_cast<MAD_FRAME*>(AV_alloc("MAD_FRAME", sizeof(MAD_FRAME) * count, 16));
  if (records_ == nullptr) return false;
  // Header, Y plane and two quarter-size planes: 320x240 needs 16 + 115200 bytes.
  const size_t bytes = 16 + static_cast<size_t>(width_) * height_ * 3 / 2;
  for (int i = 0; i < count; ++i) {
    MAD_FRAME* f = new (&records_[i]) MAD_FRAME();
    f->m_Shape = static_cast<NuvelShape::Shape*>(AV_alloc("MAD_FRAME::m_Shape", bytes, 16));
    if (f->m_Shape == nullptr) {
      for (int k = 0; k < i; ++k) AV_free(records_[k].m_Shape);
      AV_free(records_);
      records_ = nullptr;
      return false;
    }
    std::memset(f->m_Shape, 0, 16);
    f->m_Shape->SetType(MAD_FRAMESHAPETYPE);
    f->m_Shape->SetWidth(width_);
    f->m_Shape->SetHeight(height_);
    Push(&free_, f);
  }
  poolCount_ = count;
  return true;
}

// Moves a record from the free list to the list in use. The count is the number of holders: 2 when
// the codec keeps the frame as its reference besides the caller, 1 otherwise.
MAD_FRAME* MAD_CODEC_INTERNAL::TakeFrame(int count, bool droppable) {
  if (free_ == nullptr) {
    if (droppable) {
      fatalerror(
          "MAD_CODEC_INTERNAL::CreateB() out of frames did you call CODEC::ReleaseFrame( FRAME *Frame )\n");
    } else {
      fatalerror(
          "MAD_CODEC_INTERNAL::CreateIorP() out of frames did you call CODEC::ReleaseFrame( FRAME *Frame "
          ")\n");
    }
    return nullptr;
  }
  MAD_FRAME* f = free_;
  Unlink(&free_, f);
  Push(&inUse_, f);
  f->refcount = count;
  return f;
}

MAD_FRAME* MAD_CODEC_INTERNAL::GetFrame(int n) {
  if (source_ == nullptr || source_->next == nullptr) return nullptr;
  Chunk chunk;
  auto take = [&]() {
    const bool have = source_->next(source_->player, &chunk);
    // Skipped chunks count too, so delivered_ stays comparable with the frame number asked for.
    if (have) ++delivered_;
    return have;
  };
  auto give = [&]() {
    if (source_->release != nullptr) source_->release(source_->player, chunk);
  };
  bool have = take();
  if (have && !source_->randomaccess) {
    // How far the chunk in hand is behind n. With 5 delivered and 9 wanted it is 4, so everything
    // up to the next key frame is dropped, where prediction starts afresh. One or two behind, only
    // droppable chunks go, stopping at the first other one, because later frames may be predicted
    // from it.
    const int skip = n - delivered_;
    if (skip >= 3) {
      while (have && TagOf(chunk) != MAD_TAG_KEY) {
        give();
        have = take();
      }
    } else if (skip >= 1) {
      for (int i = 0; i < skip && have && TagOf(chunk) == MAD_TAG_DROPPABLE; ++i) {
        give();
        have = take();
      }
    }
  }
  if (!have) {
    ReleaseReference();
    return nullptr;
  }
  MAD_FRAME* frame = Decode(chunk);
  // The chunk goes back whether or not it decoded; the frame has its own memory.
  give();
  return frame;
}

MAD_FRAME* MAD_CODEC_INTERNAL::Decode(const Chunk& chunk) {
  if (chunk.bytes == nullptr || chunk.size < MAD_CHUNKHEADER) {
    Refuse("SHORT CHUNK");
    return nullptr;
  }
  const uint8_t* p = chunk.bytes;
  const uint32_t size = Le32(p + 4);
  // The size in the header, not the chunk's, bounds the bit stream. The lower limit keeps the
  // subtraction in the DecodeBits call from wrapping.
  if (size < MAD_CHUNKHEADER || size > chunk.size) {
    Refuse("BAD CHUNK SIZE");
    return nullptr;
  }
  if (firstFrame_) {
    const uint32_t period = Le32(p + 12);
    const int width = Le16(p + 16);
    const int height = Le16(p + 18);
    // Both sides must be multiples of 16, since decoding writes whole 16x16 squares.
    if (width == 0 || height == 0 || width % 16 != 0 || height % 16 != 0 || width > MAD_MAXSIDE ||
        height > MAD_MAXSIDE) {
      Refuse("BAD FRAME SIZE");
      return nullptr;
    }
    if (period == 0) {
      Refuse("BAD FRAME PERIOD");
      return nullptr;
    }
    period_ = period;
    fps_ = MAD_FramesPerSecond(period);
    width_ = width;
    height_ = height;
    if (!AllocatePool()) {
      Refuse("NO MEMORY FOR FRAMES");
      return nullptr;
    }
    firstFrame_ = false;
  }
  const uint32_t tag = TagOf(chunk);
  MAD_FRAME* frame;
  bool predicted = true;
  if (tag == MAD_TAG_KEY) {
    // A key frame needs no earlier picture, so the old reference is let go first and its record
    // can serve again at once.
    ReleaseReference();
    frame = TakeFrame(2, false);
    predicted = false;
  } else if (tag == MAD_TAG_REFERENCE) {
    frame = TakeFrame(2, false);
  } else {
    // Any tag other than key or reference is treated as droppable.
    frame = TakeFrame(1, true);
  }
  if (frame == nullptr) return nullptr;
  if (!DecodeBits(p + MAD_CHUNKHEADER, size - MAD_CHUNKHEADER, p[21], predicted, frame)) {
    // Drops both holds at once: the frame is not yet the reference and the caller never gets it.
    frame->refcount = 1;
    ReleaseFrame(frame);
    Refuse("BAD BIT STREAM");
    return nullptr;
  }
  if (tag == MAD_TAG_KEY) {
    reference_ = frame;
  } else if (tag == MAD_TAG_REFERENCE) {
    // The old reference must live until here, because DecodeBits has just been reading from it.
    ReleaseReference();
    reference_ = frame;
  }
  return frame;
}

bool MAD_CODEC_INTERNAL::DecodeBits(const uint8_t* stream, uint32_t bytes, int q, bool predicted,
                                    MAD_FRAME* frame) {
  int32_t dequant[64];
  MAD_DequantTable(q, dequant);
  BitReader in(stream, bytes);
  const int w = width_;
  const int h = height_;
  const int cw = w / 2;
  const int ch = h / 2;
  uint8_t* planes[3] = {MAD_FrameY(frame), MAD_FrameCb(frame), MAD_FrameCr(frame)};
  const uint8_t* refs[3] = {nullptr, nullptr, nullptr};
  // Without a reference the pointers stay null. A predicted frame can then still decode if all its
  // blocks are intra.
  if (reference_ != nullptr) {
    refs[0] = MAD_FrameY(reference_);
    refs[1] = MAD_FrameCb(reference_);
    refs[2] = MAD_FrameCr(reference_);
  }
  for (int y = 0; y < h; y += 16) {
    for (int x = 0; x < w; x += 16) {
      int mask = 0;
      int mx = 0;
      int my = 0;
      if (predicted) {
        // "1" predicts all six blocks, "01" is followed by a six-bit mask, and "00" predicts none.
        // After "01", 000011 predicts the upper two luma blocks.
        if (in.Get(1) == 1) {
          mask = 0x3F;
        } else if (in.Get(1) == 1) {
          mask = static_cast<int>(in.Get(6));
        } else {
          // Kept apart from an explicit mask of zero, which is still followed by a vector that has
          // to be read.
          mask = -1;
        }
        if (mask >= 0) {
          mx = SmallCode(in);
          my = SmallCode(in);
        } else {
          mask = 0;
        }
      }
      for (int b = 0; b < 6; ++b) {
        // Blocks 0 to 3 are the luma quarters, left to right and top to bottom; 4 is Cb and 5 is
        // Cr.
        const int plane = b < 4 ? 0 : b - 3;
        const int pitch = plane == 0 ? w : cw;
        const int bx = plane == 0 ? x + (b & 1) * 8 : x / 2;
        const int by = plane == 0 ? y + (b >> 1) * 8 : y / 2;
        uint8_t* out = planes[plane] + by * pitch + bx;
        if (mask & (1 << b)) {
          const int shift = SmallCode(in);
          // Chroma planes are half size, so the vector is halved, rounding down: -3 becomes -2.
          const int dx = plane == 0 ? mx : mx >> 1;
          const int dy = plane == 0 ? my : my >> 1;
          const int rx = bx + dx;
          const int ry = by + dy;
          const int pw = plane == 0 ? w : cw;
          const int ph = plane == 0 ? h : ch;
          // The whole 8x8 source must lie inside the plane: in one 320 wide, rx may be at most
          // 312.
          if (refs[plane] == nullptr || rx < 0 || ry < 0 || rx + 8 > pw || ry + 8 > ph) return false;
          PredictBlock(refs[plane] + ry * pitch + rx, shift, out, pitch);
        } else if (!IntraBlock(in, dequant, out, pitch)) {
          return false;
        }
      }
      // Checking once per square is enough, because bits past the end read as zero without
      // touching memory.
      if (in.Overrun()) return false;
    }
  }
  return true;
}
