// madenc: MAD video streams from PNG frames or the synthetic clip, and
// their listing.
//
//   madenc -o OUT.mad [options] IN.png...
//   madenc -o OUT.mad --synth WxH [--frames N] [options]
//   madenc --dump IN.mad
//   madenc --png N IN.mad OUT.png
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/madenc/encoder.h"
#include "tools/madenc/muxer.h"
#include "tools/madenc/synth.h"
#include "tools/shapetool/png_io.h"
#include "tools/usage.h"
#include "vorn/av/madcodec.h"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  madenc -o OUT.mad [options] IN.png...        frames from PNG files (one size, sides multiples of 16)\n"
    "  madenc -o OUT.mad --synth WxH [--frames N] [options]\n"
    "                                               the synthetic clip: colour bars, a ball crossing,\n"
    "                                               the frame number (default 90 frames)\n"
    "  madenc --dump IN.mad                         lists the chunks of a stream\n"
    "  madenc --png N IN.mad OUT.png                decodes frame N (from 0) into a PNG file\n"
    "options:\n"
    "  --q Q           quantiser 1..255 (default 2)\n"
    "  --key N         a key frame every N frames (default 15; 1 = key frames only)\n"
    "  --pattern S     the predicted frames between key frames, repeated: m (kept as reference)\n"
    "                  and e (droppable), e.g. \"me\" (default m)\n"
    "  --threshold T   mean squared error a predicted block may add over intra coding (default 6)\n"
    "  --fps F         frames per second (default 30)\n"
    "  --rate R        audio sample rate (default 22050)\n"
    "  --channels C    audio channels, 1 or 2 (default 1)\n"
    "  --no-audio      no audio chunks\n"
    "The audio is a 440 Hz tone with a click at every key frame, 16-bit PCM.\n";

// Returns the exit status 2 so that callers can return it directly; failures on files give 1. A
// null reason prints the usage text alone.
int Usage(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "madenc: %s\n", why);
  std::fputs(kUsage, stderr);
  return 2;
}

// Fails only if the file can't be opened; an empty file succeeds with no bytes.
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Both planes must have the same length, as only the first one's size is used. Equal planes would
// divide by zero and are reported as 99 dB. An error of 1 in every sample gives about 48.13 dB.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sse = 0;
  for (size_t i = 0; i < a.size(); ++i) sse += (a[i] - b[i]) * (a[i] - b[i]);
  if (sse == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * a.size() / sse);
}

// Frame n of a stream, decoded by the player's codec, as a PNG file.
int WriteFramePng(int n, const std::string& in, const std::string& out) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(in, &bytes)) {
    std::fprintf(stderr, "madenc: cannot read %s\n", in.c_str());
    return 1;
  }
  MAD_CODEC_INTERNAL codec;
  const MAD_FRAME* frame = nullptr;
  int index = 0;
  // Walks the chunks by the little-endian size at offset 4, which counts the 8 bytes of tag and
  // size too.
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const uint8_t* p = bytes.data() + at;
    const uint32_t size = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<uint32_t>(p[7]) << 24);
    // A size below 8 could leave the loop standing still, and one past the end would read outside
    // the buffer. Either ends the walk.
    if (size < 8 || size > bytes.size() - at) break;
    at += size;
    // Other chunks, such as audio, are stepped over and don't count as frames.
    if (std::memcmp(p, "MAD", 3) != 0) continue;
    // Earlier frames must be decoded as well, because predicted frames build on them.
    MAD_FRAME* f = codec.Decode({p, size});
    if (f == nullptr) break;
    // The wanted frame leaves the loop before the release below, since its planes are still to be
    // read.
    if (index++ == n) {
      frame = f;
      break;
    }
    codec.ReleaseFrame(f);
  }
  // Also reached for a negative n, which no index matches, and when a chunk before the wanted
  // frame fails to decode.
  if (frame == nullptr) {
    std::fprintf(stderr, "madenc: %s has no frame %d\n", in.c_str(), n);
    return 1;
  }
  const int w = frame->m_Shape->Width();
  const int h = frame->m_Shape->Height();
  shapetool::Image image;
  image.width = w;
  image.height = h;
  image.pixels.resize(static_cast<size_t>(w) * h);
  // Clamps before rounding, so the result fits in 8 bits and can't spill into the neighbouring
  // colour when shifted.
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(v < 0 ? 0 : (v > 255 ? 255 : v))); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double luma = MAD_FrameY(frame)[y * w + x];
      // Each chroma sample serves a 2x2 group without interpolation: pixels (0,0), (1,0), (0,1)
      // and (1,1) all read sample 0.
      const double cb = MAD_FrameCb(frame)[(y / 2) * (w / 2) + x / 2] - 128.0;
      const double cr = MAD_FrameCr(frame)[(y / 2) * (w / 2) + x / 2] - 128.0;
      // The inverse of the conversion in PictureFromArgb, with alpha set to opaque.
      image.pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | byte(luma + 1.402 * cr) << 16 |
                                                     byte(luma - 0.344136 * cb - 0.714136 * cr) << 8 |
                                                     byte(luma + 1.772 * cb);
    }
  }
  std::string error;
  if (!shapetool::WritePng(out, image, &error)) {
    std::fprintf(stderr, "madenc: %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (kvtool::AnswerHelp(argc, argv, kUsage)) return 0;
  std::string out;
  std::string dump;
  int synthW = 0;
  int synthH = 0;
  int frames = 90;
  double fps = 30.0;
  bool audioOn = true;
  int rate = 22050;
  int channels = 1;
  madenc::EncoderOptions options;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument and moves i onto it, so the loop doesn't see it as an option or an
    // input. A missing value ends the program with the usage status.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "madenc: %s needs a value\n", name);
        std::exit(Usage(nullptr));
      }
      return argv[++i];
    };
    if (kvtool::IsHelpWord(argv[i])) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "-o") {
      out = value("-o");
    } else if (a == "--png") {
      const int n = std::atoi(value("--png"));
      // i now stands on N, so the two paths are at i + 1 and i + 2. The command runs at once and
      // whatever follows them is ignored.
      if (i + 2 >= argc) return Usage("--png takes N IN.mad OUT.png");
      return WriteFramePng(n, argv[i + 1], argv[i + 2]);
    } else if (a == "--dump") {
      dump = value("--dump");
    } else if (a == "--synth") {
      if (std::sscanf(value("--synth"), "%dx%d", &synthW, &synthH) != 2) return Usage("--synth takes WxH");
    } else if (a == "--frames") {
      frames = std::atoi(value("--frames"));
    } else if (a == "--q") {
      // atoi gives 0 for text that isn't a number, which the range check after the loop rejects.
      // The frame count and the key interval are caught the same way.
      options.q = std::atoi(value("--q"));
    } else if (a == "--key") {
      options.keyInterval = std::atoi(value("--key"));
    } else if (a == "--pattern") {
      options.pattern = value("--pattern");
    } else if (a == "--threshold") {
      options.threshold = std::atof(value("--threshold"));
    } else if (a == "--fps") {
      fps = std::atof(value("--fps"));
    } else if (a == "--rate") {
      rate = std::atoi(value("--rate"));
    } else if (a == "--channels") {
      channels = std::atoi(value("--channels"));
    } else if (a == "--no-audio") {
      audioOn = false;
    } else if (!a.empty() && a[0] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else {
      // The order on the command line is the order of the frames.
      inputs.push_back(a);
    }
  }

  // Listing needs no output file, so it comes before the checks on the encoding options.
  if (!dump.empty()) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(dump, &bytes)) {
      std::fprintf(stderr, "madenc: cannot read %s\n", dump.c_str());
      return 1;
    }
    std::string text;
    const bool ok = madenc::Dump(bytes, &text);
    std::fputs(text.c_str(), stdout);
    return ok ? 0 : 1;
  }

  if (out.empty()) return Usage("no output (-o)");
  // The Encoder would silently clamp such values; checking here tells the user instead.
  if (options.q < 1 || options.q > 255) return Usage("--q takes 1..255");
  if (options.keyInterval < 1) return Usage("--key takes 1 or more");
  // An empty pattern passes this test, and the Encoder then replaces it with "m".
  if (options.pattern.find_first_not_of("me") != std::string::npos) return Usage("--pattern takes m and e");
  // Written as a negation so that NaN, which fails every comparison, is rejected too.
  if (!(fps > 0 && fps <= 1000)) return Usage("--fps takes a rate above 0");
  if (channels < 1 || channels > 2 || rate < 1000 || rate > 96000) return Usage("bad audio settings");
  const bool synth = synthW > 0;
  // True both when the two sources are given together and when neither is, so one test covers both
  // mistakes.
  if (synth == !inputs.empty()) return Usage("give either --synth or PNG files");
  // With PNG input the number of files decides and --frames has no effect.
  if (!synth) frames = static_cast<int>(inputs.size());
  if (frames < 1) return Usage("no frames");

  int width = synthW;
  int height = synthH;
  std::vector<shapetool::Image> images;
  if (!synth) {
    // All images are loaded and compared with the first before encoding starts, so a bad file
    // stops the run before any output is written.
    for (const std::string& path : inputs) {
      shapetool::Image image;
      std::string error;
      if (!shapetool::ReadPng(path, &image, &error)) {
        std::fprintf(stderr, "madenc: %s: %s\n", path.c_str(), error.c_str());
        return 1;
      }
      if (!images.empty() && (image.width != images[0].width || image.height != images[0].height)) {
        std::fprintf(stderr, "madenc: %s: size differs from the first frame\n", path.c_str());
        return 1;
      }
      images.push_back(std::move(image));
    }
    width = images[0].width;
    height = images[0].height;
  }
  // The encoder works in whole 16x16 macroblocks and has no handling for partial ones at the
  // edges.
  if (width < 16 || height < 16 || width % 16 != 0 || height % 16 != 0 || width > 2048 || height > 2048) {
    std::fprintf(stderr, "madenc: frames of %dx%d: the sides must be multiples of 16 from 16 to 2048\n",
                 width, height);
    return 1;
  }

  options.period = madenc::PeriodOfRate(fps);
  madenc::Encoder encoder(width, height, options);
  std::vector<std::vector<uint8_t>> chunks;
  double psnrSum[2] = {0, 0};
  int psnrCount[2] = {0, 0};
  for (int k = 0; k < frames; ++k) {
    // Declared outside the branch because pixels may point into it until the picture has been
    // converted.
    std::vector<uint32_t> synthPixels;
    const uint32_t* pixels;
    if (synth) {
      synthPixels = madenc::SynthFrame(width, height, k, frames);
      pixels = synthPixels.data();
    } else {
      pixels = images[k].pixels.data();
    }
    const madenc::Picture picture = madenc::PictureFromArgb(width, height, pixels);
    // Matches the tag Encode picks, because Encode is called exactly once per k, starting from 0.
    const char tag = encoder.TagOf(k);
    chunks.push_back(encoder.Encode(picture));
    const int kind = tag == 'k' ? 0 : 1;
    // Must follow Encode directly, as the reconstruction is replaced by each frame. The sums are
    // of decibel values, so the printed figure is a mean of per-frame PSNRs.
    psnrSum[kind] += Psnr(picture.y, encoder.Reconstruction().y);
    ++psnrCount[kind];
  }
  madenc::Audio audio;
  // Gets the same period and key interval as the video, so that the sound covers the same frames
  // and its clicks can fall on the key frames.
  if (audioOn) audio = madenc::SynthAudio(rate, channels, frames, options.period, options.keyInterval);
  const std::vector<uint8_t> stream = madenc::Mux(chunks, options.period, audioOn ? &audio : nullptr);
  std::ofstream file(out, std::ios::binary);
  file.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  // Also catches a failed open, since writing to a stream that isn't open sets its error state.
  if (!file) {
    std::fprintf(stderr, "madenc: cannot write %s\n", out.c_str());
    return 1;
  }
  // A kind without frames prints 0.00 instead of dividing by zero; with --key 1 there are no
  // predicted frames.
  std::printf("%s: %d frames %dx%d, %zu bytes; luma PSNR key %.2f dB, predicted %.2f dB\n", out.c_str(),
              frames, width, height, stream.size(), psnrCount[0] ? psnrSum[0] / psnrCount[0] : 0.0,
              psnrCount[1] ? psnrSum[1] / psnrCount[1] : 0.0);
  return 0;
}
