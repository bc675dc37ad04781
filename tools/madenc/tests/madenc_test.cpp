// The encoder and muxer against the codec: quality on the synthetic clip,
// repeatable output, the stream's chunk order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tools/madenc/encoder.h"
#include "tools/madenc/muxer.h"
#include "tools/madenc/synth.h"
#include "vorn/av/madcodec.h"

using namespace madenc;

namespace {

// PSNR in dB for 8-bit samples: a mean squared error of 1 gives about 48.1. Identical planes
// return 99, since the formula would divide by zero.
double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sse = 0;
  for (size_t i = 0; i < n; ++i) sse += (a[i] - b[i]) * (a[i] - b[i]);
  return sse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * n / sse);
}

// pictures[k] is the encoder's input for chunks[k], so comparing a decoded frame with it leaves
// out the loss of the ARGB conversion.
struct Clip {
  std::vector<Picture> pictures;
  std::vector<std::vector<uint8_t>> chunks;
};

// One encoder takes the whole clip in order, so predicted frames have their earlier frames to
// build on.
Clip Encode(int w, int h, int frames, const EncoderOptions& options) {
  Clip clip;
  Encoder encoder(w, h, options);
  for (int k = 0; k < frames; ++k) {
    const std::vector<uint32_t> px = SynthFrame(w, h, k, frames);
    clip.pictures.push_back(PictureFromArgb(w, h, px.data()));
    clip.chunks.push_back(encoder.Encode(clip.pictures.back()));
  }
  return clip;
}

// The muxer's own reader is local to its file, so the test reads sizes and counts with this one.
uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

TEST(Madenc, SynthClipDecodesAboveTheQualityFloor) {
  // Decoded by the player's codec from the chunks alone, through a source.
  EncoderOptions options;
  options.q = 2;
  options.keyInterval = 8;
  options.pattern = "me";
  const int w = 320, h = 240, frames = 16;
  const Clip clip = Encode(w, h, frames, options);

  // The read position in the clip. The callback captures nothing and reaches it through the player
  // pointer.
  struct Source {
    const Clip* clip;
    size_t next = 0;
  } state{&clip};
  AV::ChunkSource source;
  source.player = &state;
  source.next = [](void* p, AV::Chunk* c) {
    auto* s = static_cast<Source*>(p);
    if (s->next >= s->clip->chunks.size()) return false;
    // The chunk handed over points into clip's bytes without copying them here, so clip has to
    // stay alive while the codec reads.
    const auto& bytes = s->clip->chunks[s->next++];
    *c = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    return true;
  };
  MAD_CODEC_INTERNAL codec;
  codec.Reset(&source, {});
  // Starts at Psnr's value for identical planes, so the first lossy frame lowers it.
  double worstKey = 99, worstPredicted = 99;
  for (int k = 0; k < frames; ++k) {
    // Frames are asked for from 1, while pictures and chunks count from 0.
    MAD_FRAME* f = codec.GetFrame(k + 1);
    ASSERT_NE(f, nullptr) << k;
    const Picture& p = clip.pictures[k];
    const double y = Psnr(p.y.data(), MAD_FrameY(f), p.y.size());
    const double cb = Psnr(p.cb.data(), MAD_FrameCb(f), p.cb.size());
    const double cr = Psnr(p.cr.data(), MAD_FrameCr(f), p.cr.size());
    // The worst of the three planes counts, so good luma cannot hide poor chroma.
    const double worst = std::min({y, cb, cr});
    if (std::memcmp(clip.chunks[k].data(), "MADk", 4) == 0) {
      worstKey = std::min(worstKey, worst);
    } else {
      worstPredicted = std::min(worstPredicted, worst);
    }
    // Released after the planes have been compared, as the pointers above come from this frame.
    codec.ReleaseFrame(f);
  }
  EXPECT_GE(worstKey, 35.0);
  EXPECT_GE(worstPredicted, 32.0);
  RecordProperty("worst_key_psnr", std::to_string(worstKey));
  RecordProperty("worst_predicted_psnr", std::to_string(worstPredicted));
  std::printf("worst PSNR: key %.2f dB, predicted %.2f dB\n", worstKey, worstPredicted);
}

// The same pictures are encoded with a key frame every time and with an interval of 100, longer
// than the clip.
TEST(Madenc, PredictedFramesCostAFractionOfKeyFrames) {
  EncoderOptions keys;
  keys.keyInterval = 1;
  EncoderOptions predicted;
  predicted.keyInterval = 100;
  const Clip a = Encode(160, 128, 6, keys);
  const Clip b = Encode(160, 128, 6, predicted);
  size_t keyBytes = 0, predictedBytes = 0;
  // Starts at 1 because frame 0 is a key frame in both clips and would blur the comparison.
  for (int k = 1; k < 6; ++k) {
    keyBytes += a.chunks[k].size();
    predictedBytes += b.chunks[k].size();
    EXPECT_EQ(std::memcmp(b.chunks[k].data(), "MADm", 4), 0);
  }
  // Summed over five frames, the predicted chunks must take less than a third of the key frames'
  // bytes.
  EXPECT_LT(predictedBytes * 3, keyBytes);
}

// Two separate encoders must agree byte for byte. The chunks are asserted first, so a mismatch is
// reported there and not again through the muxed streams.
TEST(Madenc, TwoRunsGiveTheSameBytes) {
  EncoderOptions options;
  options.keyInterval = 4;
  options.pattern = "em";
  const Clip a = Encode(64, 48, 9, options);
  const Clip b = Encode(64, 48, 9, options);
  ASSERT_EQ(a.chunks, b.chunks);
  Audio audio = SynthAudio(22050, 2, 9, PeriodOfRate(30), 4);
  EXPECT_EQ(Mux(a.chunks, PeriodOfRate(30), &audio), Mux(b.chunks, PeriodOfRate(30), &audio));
}

TEST(Madenc, MuxerInterleavesAudioByTime) {
  EncoderOptions options;
  options.keyInterval = 5;
  const uint32_t period = PeriodOfRate(30);
  const Clip clip = Encode(32, 32, 10, options);
  const Audio audio = SynthAudio(22050, 2, 10, period, 5);
  // A third of a second at the period in whole 1/65536 ms (33.333328 ms).
  auto framesBy = [&](int64_t k) { return k * period * 22050 / (65536 * 1000); };
  // One short of 22050 / 3 = 7350, because the period is rounded down and the sample count is too.
  ASSERT_EQ(audio.Frames(), 7349);
  // The key frames' clicks: full scale at the start of frames 0 and 5.
  EXPECT_EQ(audio.samples[0], 24000);
  // Samples are interleaved in pairs, so sample frame 3674 is at index 7348; two further on is the
  // same channel one frame later, where the click's sign flips.
  EXPECT_EQ(audio.samples[2 * framesBy(5)], 24000);
  EXPECT_EQ(audio.samples[2 * framesBy(5) + 2], -24000);
  const std::vector<uint8_t> stream = Mux(clip.chunks, period, &audio);

  std::vector<std::string> tags;
  int64_t audioFrames = 0;
  int videoFrames = 0;
  size_t at = 0;
  while (at < stream.size()) {
    ASSERT_LE(at + 8, stream.size());
    const uint8_t* p = stream.data() + at;
    const uint32_t size = Le32(p + 4);
    // Together with the bound below this keeps the walk moving forward and inside the stream, so
    // these checks are fatal.
    ASSERT_GE(size, 8u);
    ASSERT_EQ(size % 4, 0u);
    ASSERT_LE(at + size, stream.size());
    const std::string tag(reinterpret_cast<const char*>(p), 4);
    tags.push_back(tag);
    if (tag == "SCHl") {
      // "PT", two bytes, then channels 2, rate 22050, length 7349, codec 8.
      const uint8_t header[] = {'P',  'T', 0, 0,    130,  1,   2, 132, 2,   0x56,
                                0x22, 133, 2, 0x1C, 0xB5, 160, 1, 8,   0xFF};
      // The header is 19 bytes and the chunk is padded to 28, so the size may exceed the 27
      // compared.
      ASSERT_GE(size, 8 + sizeof header);
      EXPECT_EQ(std::memcmp(p + 8, header, sizeof header), 0);
    } else if (tag == "SCDl") {
      // The counts must add up to the audio due by the end of the coming video frame: 734 before
      // frame 0, then 735 more to reach 1469.
      const uint32_t count = Le32(p + 8);
      // By the time video frame k arrives the audio up to its end is in.
      EXPECT_EQ(audioFrames + count, std::min<int64_t>(7349, framesBy(videoFrames + 1))) << videoFrames;
      EXPECT_EQ(Le32(p + 12), 0u);
      EXPECT_EQ(Le32(p + 16), count * 2);  // the second channel after the first
      // Count and two offsets fill bytes 8 to 19, so the first channel's samples begin at 20. Its
      // first one must continue exactly where the previous chunk stopped.
      const int16_t first = static_cast<int16_t>(p[20] | (p[21] << 8));
      EXPECT_EQ(first, audio.samples[2 * audioFrames]);
      audioFrames += count;
    } else if (tag.rfind("MAD", 0) == 0) {
      ++videoFrames;
    }
    at += size;
  }
  EXPECT_EQ(tags.front(), "SCHl");
  EXPECT_EQ(tags.back(), "SCEl");
  EXPECT_EQ(videoFrames, 10);
  EXPECT_EQ(audioFrames, 7349);

  std::string listing;
  EXPECT_TRUE(Dump(stream, &listing));
  EXPECT_NE(listing.find("10 video frames, 7349 audio sample frames (2 channels)"), std::string::npos)
      << listing;
  // The closing SCEl is 8 bytes, so cutting 12 also takes the last 4 bytes of the final video
  // chunk, whose size then no longer fits.
  std::vector<uint8_t> cut(stream.begin(), stream.end() - 12);
  listing.clear();
  EXPECT_FALSE(Dump(cut, &listing));
}
