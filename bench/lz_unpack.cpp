// LZ unpacking speed against memcpy and zlib's inflate of the same bytes,
// and the packed size against `gzip -6` of the same data, for each sample of
// the packer's corpus. Time and "MB/s" are of the unpacking alone. Counters: "MB/s" (bytes_per_second of unpacking),
// "vs_memcpy" (unpack time / memcpy time of the unpacked bytes),
// "vs_inflate" (unpack time / inflate time), "packed", "gzip6" (0 when gzip
// is not on the machine) and "vs_gzip6" (packed / gzip6).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/lz.h"
#include "platform/lzpack.h"
#include "bench/summary.h"
#include "tools/kvlz/lzcorpus.h"

namespace {

using Clock = std::chrono::steady_clock;

// Size of the data after `gzip -6`; 0 when gzip cannot be run.
size_t GzipSize(const std::vector<uint8_t>& data) {
  // mkstemp writes the chosen name over the X's, so the path has to be a writable array. The same
  // buffer then names the file for the gzip command and for unlink.
  char path[] = "/tmp/kivo_lzbench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  size_t written = 0;
  // write may take fewer bytes than it is given, so the loop goes on from where the last call
  // stopped.
  while (written < data.size()) {
    const ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(fd);
  size_t total = 0;
  const std::string command = std::string("gzip -6 -c ") + path + " 2>/dev/null";
  // Only the length of gzip's output matters, so it is counted in chunks and dropped. The count
  // takes in gzip's own header and trailer.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) total += n;
    const int status = pclose(p);
    // When gzip is missing the shell still starts and exits with 127. Any bytes counted before a
    // failed exit are dropped too, so 0 is the one answer for "no size".
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) total = 0;
  }
  unlink(path);
  return total;
}

// Packing and deflating are done once, before the loop. Each iteration then produces the same
// in.size() bytes three ways, into separate buffers: LZ_unpack, memcpy and inflate.
void Unpack(benchmark::State& state, const lzcorpus::Sample& sample) {
  const std::vector<uint8_t>& in = sample.bytes;
  const std::vector<uint8_t> packed = LZ_pack(in.data(), in.size());
  std::vector<uint8_t> out(in.size()), copy(in.size()), inflated(in.size());
  // Raw deflate at level 6, as gzip -6 makes it, without the checksum our
  // format does not have either.
  std::vector<uint8_t> deflated(compressBound(in.size()));
  size_t deflatedSize = 0;
  {
    // Zeroed allocator fields make zlib use its default allocation functions.
    z_stream z{};
    // Negative window bits ask for raw deflate with a 32 KiB window and no zlib header or
    // checksum. The inflater below must be opened with the same -15, or it would look for a header
    // that is not there.
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) state.SkipWithError("deflate failed");
    z.next_in = const_cast<uint8_t*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = deflated.data();
    z.avail_out = static_cast<uInt>(deflated.size());
    // Everything goes through in one Z_FINISH call, which works only because the output buffer was
    // sized by compressBound. Any result but Z_STREAM_END means the stream is incomplete.
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("deflate failed");
    deflatedSize = z.total_out;
    deflateEnd(&z);
  }
  // One inflater serves every iteration and is rewound by inflateReset, so its set-up is not part
  // of the inflate time.
  z_stream inflater{};
  if (inflateInit2(&inflater, -15) != Z_OK) state.SkipWithError("inflate failed");
  double unpackTime = 0, copyTime = 0, inflateTime = 0;
  for (auto _ : state) {
    // Neighbouring spans share a clock reading: a to b is the unpacking, b to c the memcpy, c to e
    // the inflate.
    const auto a = Clock::now();
    const size_t n = LZ_unpack(packed.data(), packed.size(), out.data(), out.size());
    benchmark::DoNotOptimize(n);
    // Makes the compiler treat the output buffer as read, so the writes cannot be dropped or moved
    // past the next clock reading.
    benchmark::ClobberMemory();
    const auto b = Clock::now();
    std::memcpy(copy.data(), in.data(), in.size());
    benchmark::ClobberMemory();
    const auto c = Clock::now();
    inflateReset(&inflater);
    inflater.next_in = deflated.data();
    inflater.avail_in = static_cast<uInt>(deflatedSize);
    inflater.next_out = inflated.data();
    inflater.avail_out = static_cast<uInt>(inflated.size());
    const int z = inflate(&inflater, Z_FINISH);
    const size_t inflatedSize = inflater.total_out;
    benchmark::ClobberMemory();
    const auto e = Clock::now();
    unpackTime += std::chrono::duration<double>(b - a).count();
    // Only the unpacking is handed to the library as the iteration's time. This goes with
    // UseManualTime at the registration; without that, the memcpy and the inflate would count as
    // well.
    state.SetIterationTime(std::chrono::duration<double>(b - a).count());
    copyTime += std::chrono::duration<double>(c - b).count();
    inflateTime += std::chrono::duration<double>(e - c).count();
    // The sizes are checked after the last clock reading, so the checks cost none of the three
    // timings.
    if (n != in.size()) state.SkipWithError("unpacked size differs");
    if (z != Z_STREAM_END || inflatedSize != in.size()) state.SkipWithError("inflate failed");
  }
  inflateEnd(&inflater);
  // The contents are compared once, after the loop, and so for the last iteration's output.
  if (std::memcmp(out.data(), in.data(), in.size()) != 0) state.SkipWithError("unpacked bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["vs_memcpy"] = copyTime > 0 ? unpackTime / copyTime : 0;
  // A ratio of summed times, so long iterations weigh more than in a mean of ratios. An unpack
  // total of 2 ms against 10 ms of inflate gives 0.2, within the 0.25 recorded for the text sample
  // below.
  state.counters["vs_inflate"] = inflateTime > 0 ? unpackTime / inflateTime : 0;
  if (sample.name == "text" && inflateTime > 0)
    benchsummary::Record("LZ unpack, text: time / zlib inflate", unpackTime / inflateTime, 0.25);
  state.counters["packed"] = static_cast<double>(packed.size());
  state.counters["unpacked"] = static_cast<double>(in.size());
  const size_t gz = GzipSize(in);
  state.counters["gzip6"] = static_cast<double>(gz);
  // gz is 0 when there is no gzip size, and the ratio is then reported as 0 instead of dividing by
  // it. For example, 60000 packed bytes against 50000 from gzip give 1.2.
  state.counters["vs_gzip6"] = gz ? static_cast<double>(packed.size()) / gz : 0;
  if (!gz) state.SetLabel("gzip not found: no size to compare");
  if (sample.name == "text" && gz)
    benchsummary::Record("LZ pack, text: size / gzip -6", static_cast<double>(packed.size()) / gz, 1.20);
}

// Each iteration packs the whole sample afresh, and the result is built and dropped inside the
// timing.
void Pack(benchmark::State& state, const lzcorpus::Sample& sample) {
  for (auto _ : state) benchmark::DoNotOptimize(LZ_pack(sample.bytes.data(), sample.bytes.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample.bytes.size()));
}

// Registration runs as this constant is initialised. The corpus is static so that the samples
// outlive the lambda and are still there when the benchmarks run.
const bool g_registered = [] {
  static const std::vector<lzcorpus::Sample> corpus = lzcorpus::Make(4);
  for (const lzcorpus::Sample& s : corpus) {
    benchmark::RegisterBenchmark(("LzUnpack/" + s.name).c_str(), Unpack, s)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("LzPack/" + s.name).c_str(), Pack, s)->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
