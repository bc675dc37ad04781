// animenc: channel sets in text into compressed animation channel records
// (a data block, .ebo), their decoded keys, and the encoding's error.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/enc/textitems.h"
#include "platform/allocator.h"
#include "platform/memory.h"
#include "tools/kvbig/toolmain.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/typedb.h"

namespace {

// The ranges quoted here restate the checks in main and the item words in ParseClips, so a change
// to either has to be made in this text as well.
const char kHelp[] =
    "usage: animenc [--shift S] [--tolerance T] [--rotation-error E] IN.txt OUT.ebo\n"
    "       animenc --dump FILE.ebo\n"
    "       animenc [options] --error IN.txt\n"
    "\n"
    "Encodes the clips of IN.txt into compressed channel records written as\n"
    "data objects of one block (each record exported as CLIP.times, .floats,\n"
    ".rotations, .constfloats, .constrotations, .root, .events, .mask).\n"
    "--dump prints every clip of a block with its decoded keys; --error\n"
    "encodes IN.txt and prints the largest and mean error of the decoded\n"
    "channels against the source at every frame.\n"
    "\n"
    "Options: --shift S keys per block 2^S (0..15, default 3); --tolerance T\n"
    "drops keys a straight line reproduces within T (default 0: every frame\n"
    "a key); --rotation-error E the largest component error of a 4-bit\n"
    "rotation channel (default 0.004), else it takes 6 bits.\n"
    "\n"
    "IN.txt, one item a line ('#' starts a comment):\n"
    "  clip NAME LASTFRAME [loop]     starts a clip (frames 0..LASTFRAME)\n"
    "  float DOF v0 v1 ...            one value per frame\n"
    "  rotation DOF x y z w ...       one quaternion per frame\n"
    "  root X Z FACING                one line per frame (facing in turns)\n"
    "  eventtype VALUE ID [WIDTH...]  up to six parameter widths (0..31)\n"
    "  event FRAME TYPE [PARAM...]    TYPE: index of an eventtype line\n"
    "  mask BLOCK FIRST COUNT [LOW]   a run of mask block 0..7\n"
    "  symmetric                      the mask is mirror-symmetric\n";

// Hands back the exit code, so a caller can report a problem and leave in one statement.
int Fail(const std::string& message) { return kvtool::Fail("animenc", message); }

// Turns the text into clips one item at a time: a clip item appends an entry, and the other known
// items add to the newest entry, so order in the text matters. The callback returns an empty
// string to accept an item or a message to reject it. Clips read before an error stay in the
// vector, so the result is usable only when this returns true.
bool ParseClips(const std::string& text, std::vector<VornAnim::ClipIn>* clips, std::string* error) {
  *error = VornAnim::ForEachItem(text, [&](const std::string& word, std::istringstream& in) {
    if (word == "clip") {
      VornAnim::ClipIn c;
      std::string loop;
      if (!(in >> c.name >> c.lastFrame)) return std::string("clip NAME LASTFRAME [loop]");
      // The third word may be absent, which leaves the loop flag at its default; a word other than
      // loop rejects the line.
      if (in >> loop) {
        if (loop != "loop") return std::string("clip NAME LASTFRAME [loop]");
        c.loop = true;
      }
      clips->push_back(c);
      return std::string();
    }
    // Without this test an item ahead of the first clip would call back() on an empty vector.
    if (clips->empty()) return std::string(word + " before any clip");
    // Looked up again for each item, because appending a clip can move the vector's storage and
    // invalidate an older reference.
    VornAnim::ClipIn& c = clips->back();
    if (word == "float") {
      VornAnim::FloatCurve f;
      if (!(in >> f.dof)) return std::string("float DOF values...");
      // Reads until extraction fails, which happens both at the end of the line and at a bad word;
      // the end-of-line test after the branches tells the two apart. In "float 3 0.5 x" the loop
      // keeps 0.5 and stops at x with text left over, so the item is rejected.
      for (float v; in >> v;) f.values.push_back(v);
      c.floats.push_back(f);
    } else if (word == "rotation") {
      VornAnim::RotationCurve r;
      if (!(in >> r.dof)) return std::string("rotation DOF x y z w...");
      for (std::array<float, 4> q; in >> q[0] >> q[1] >> q[2] >> q[3];) r.values.push_back(q);
      c.rotations.push_back(r);
    } else if (word == "root") {
      VornAnim::RootSample s;
      if (!(in >> s.x >> s.z >> s.facing)) return std::string("root X Z FACING");
      c.root.push_back(s);
    } else if (word == "eventtype") {
      VornAnim::EventTypeIn t;
      if (!(in >> t.value >> t.id)) return std::string("eventtype VALUE ID [WIDTH...]");
      for (int w; in >> w;) t.widths.push_back(w);
      c.eventTypes.push_back(t);
    } else if (word == "event") {
      VornAnim::EventIn e;
      if (!(in >> e.frame >> e.type)) return std::string("event FRAME TYPE [PARAM...]");
      for (uint32_t p; in >> p;) e.params.push_back(p);
      c.events.push_back(e);
    } else if (word == "mask") {
      VornAnim::MaskRunIn m;
      // LOW is optional. When it is missing, the read below fails at the end of the line without
      // storing anything, so this 0 stands and the end-of-line test still passes.
      int low = 0;
      if (!(in >> m.block >> m.first >> m.count)) return std::string("mask BLOCK FIRST COUNT [LOW]");
      in >> low;
      m.low = static_cast<uint8_t>(low);
      c.mask.push_back(m);
    } else if (word == "symmetric") {
      c.maskSymmetric = true;
    } else {
      return std::string("unknown item " + word);
    }
    if (!in.eof()) return std::string("unreadable value");
    return std::string();
  });
  // An error from an item is kept; this message covers text that parses but holds no clip, such as
  // one with comments alone.
  if (error->empty() && clips->empty()) *error = "no clip";
  return error->empty();
}

// Builds the type descriptions that loading and writing blocks rely on: the built-in types first,
// then the channel declarations parsed from text. Null means one of the two steps did not return
// 1.
VORN::TypeDatabase* Database() {
  auto* db = new VORN::TypeDatabase();
  if (db->AddBuiltInTypes() != 1 || db->ParseText(VornAnim::ChannelDeclarations()) != 1) return nullptr;
  return db;
}

// The block loaded into game-heap memory and fixed; null on failure.
VORN::EboFile* LoadBlock(VORN::TypeDatabase* db, const std::vector<uint8_t>& bytes, std::string* error) {
  // The extra byte keeps the request above zero even for an empty input.
  auto* b = static_cast<uint8_t*>(MEM_allocaligned("animenc block", bytes.size() + 1, 128, 0, 0));
  if (!b) {
    *error = "no memory";
    return nullptr;
  }
  // An empty vector may give a null data pointer, which memcpy must not receive even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(b, bytes.data(), bytes.size());
  // The fix-up works on the copy, so the caller's bytes stay as they were. A status other than 1
  // rejects the block.
  if (const int status = db->Fix(b, bytes.size()); status != 1) {
    *error = "the block does not fix up (status " + std::to_string(status) + ")";
    return nullptr;
  }
  // The header is the start of the copy, not of the caller's vector, which is why Dump can pass a
  // temporary.
  return reinterpret_cast<VORN::EboFile*>(b);
}

// Takes the last frame from the time of the final key, since Dump has no source clip to ask. Keys
// at 0, 4 and 9 give 9; a record without keys gives 0.
int LastFrameOf(const VornAnim::ClipRecords& r) {
  const VornAnim::TimeData t(r.times);
  return t.Count() ? t.Time(t.Count() - 1) : 0;
}

constexpr uint32_t kPoseFloats = 65536;

// Walks the block's exports, finds each clip by its times record, and prints its decoded keys
// followed by the root, event and mask records it has. The first record that fails its check ends
// the dump with an error, after the output of earlier clips has been printed.
int Dump(VORN::TypeDatabase* db, const std::string& path) {
  std::string text;
  if (!kvtool::ReadText(path, &text)) return Fail("cannot read " + path);
  std::string error;
  VORN::EboFile* block = LoadBlock(db, std::vector<uint8_t>(text.begin(), text.end()), &error);
  if (!block) return Fail(path + ": " + error);
  int clips = 0;
  for (uint32_t i = 0; i < block->exportCount; ++i) {
    const char* name = nullptr;
    if (block->GetExport(i, &name, nullptr, nullptr) != 1 || !name) continue;
    const std::string full = name;
    // A clip exports several records, but only its times record selects it here, so it is not
    // printed once per record. The length test comes first because the subtraction would wrap on a
    // shorter name, and it also refuses a bare ".times". "RUN.times" passes and yields the clip
    // name RUN.
    const std::string suffix = ".times";
    if (full.size() <= suffix.size() || full.compare(full.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string clip = full.substr(0, full.size() - suffix.size());
    const VornAnim::ClipRecords r = VornAnim::FindClipRecords(block, clip.c_str());
    if (const char* why = VornAnim::CheckTimeData(VornAnim::RecordBytesIn(block, r.times), LastFrameOf(r)))
      return Fail(clip + ": " + why);
    VornAnim::DecodedClip d;
    if (std::string why = VornAnim::DecodeClip(block, r, LastFrameOf(r), kPoseFloats, &d); !why.empty())
      return Fail(clip + ": " + why);
    ++clips;
    std::printf("clip %s last frame %d%s keys %zu\n", clip.c_str(), LastFrameOf(r),
                VornAnim::TimeData(r.times).Loop() ? " loop" : "", d.keyFrames.size());
    for (size_t k = 0; k < d.keyFrames.size(); ++k) {
      std::printf("key %zu frame %u\n", k, d.keyFrames[k]);
      // This i hides the export index only inside the loop; the outer loop goes on with its own
      // value.
      for (size_t i = 0; i < d.floatDofs.size(); ++i)
        std::printf("  float %u %.6g\n", d.floatDofs[i], d.floatKeys[k][i]);
      for (size_t i = 0; i < d.rotationDofs.size(); ++i) {
        // Rotations lie flat within a key, four floats each, so the one at index 2 starts at float
        // 8.
        const float* q = &d.rotationKeys[k][4 * i];
        std::printf("  rotation %u %.6g %.6g %.6g %.6g\n", d.rotationDofs[i], q[0], q[1], q[2], q[3]);
      }
    }
    if (r.root) {
      if (const char* why = VornAnim::CheckRootAnim(VornAnim::RecordBytesIn(block, r.root)))
        return Fail(clip + ": " + why);
      const VornAnim::RootAnim root(r.root);
      // Dividing the index by the rate gives the time of that stored sample: at a rate of 0.5,
      // sample 3 is read at time 6.
      for (int k = 0; k < root.Count(); ++k) {
        float x, z;
        VornAnim::SampleRootPosition(root, static_cast<float>(k) / root.Rate(), false, &x, &z);
        std::printf("root %d %.6g %.6g %.6g\n", k, x, z,
                    VornAnim::SampleRootFacing(root, static_cast<float>(k) / root.Rate(), false));
      }
    }
    if (r.events) {
      // The event track is checked and delivered against the clip's key times, so both calls need
      // this record.
      const VornAnim::TimeData times(r.times);
      if (const char* why =
              VornAnim::CheckEventTrack(VornAnim::RecordBytesIn(block, r.events), times.Count()))
        return Fail(clip + ": " + why);
      // DeliverEvents hands its events to this handler, which prints them as they arrive.
      struct Print : VornAnim::EventHandler {
        void Deliver(const VornAnim::EventRecord& e) override {
          std::printf("event time %u id %u value %u", e.time, e.id, e.value);
          for (int i = 0; i < e.paramCount; ++i) std::printf(" %u", e.params[i]);
          std::printf("\n");
        }
      } print;
      VornAnim::EventRecord record{};
      const VornAnim::EventTrack track(r.events);
      // The final index is two below the offset count: a track with 5 offsets is delivered from 0
      // to 3.
      VornAnim::DeliverEvents(track, print, record, nullptr, times.Times(), times.Count(), 0,
                              track.Offsets() - 2);
    }
    if (r.mask) {
      if (const char* why = VornAnim::CheckDofMask(VornAnim::RecordBytesIn(block, r.mask)))
        return Fail(clip + ": " + why);
      // Each block owns a half-open range of run indices, so a block whose begin equals its end
      // prints nothing.
      const VornAnim::DofMask m(r.mask);
      for (int b = 0; b < m.Blocks(); ++b)
        for (int run = m.BlockBegin(b); run < m.BlockEnd(b); ++run)
          std::printf("mask %d %u %u %u\n", b, m.RunFirst(run), m.RunCount(run), m.RunLow(run));
    }
  }
  // A block that loads but exports no times record counts as a failure, so a script sees a nonzero
  // exit code.
  if (clips == 0) return Fail(path + ": no clip");
  return 0;
}

}  // namespace

// Starts the heap and type database, reads the options, then takes one of three paths: --dump
// leaves from inside the option loop, --error measures each clip in memory, and the default writes
// one block file. The heap has to be up before LoadBlock allocates from it.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A negative result means carry on; zero or more is the exit code to leave with.
  if (const int rc = kvtool::HelpOrUsage(args, kHelp, 1); rc >= 0) return rc;
  if (!NuvelMemory::Startup(256u << 20)) return Fail("no memory");
  VORN::TypeDatabase* db = Database();
  if (!db) return Fail("the channel declarations do not parse");

  VornAnim::EncodeOptions options;
  bool error = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Consumes the following argument by advancing the loop's own index, so the value is not taken
    // for a file name on the next pass.
    const auto value = [&](float* out) {
      if (i + 1 >= args.size()) return false;
      char* end = nullptr;
      *out = std::strtof(args[++i].c_str(), &end);
      // Text left after the number fails, as in "3x", and so do infinities and NaN, which strtof
      // itself accepts.
      return end && *end == 0 && std::isfinite(*out);
    };
    float v = 0;
    if (a == "--dump") {
      // The option must be second to last, with its file after it. Options given earlier are
      // parsed but play no part in a dump.
      if (i + 2 != args.size()) return Fail("--dump takes one FILE.ebo (see --help)");
      return Dump(db, args[i + 1]);
    } else if (a == "--error") {
      error = true;
    } else if (a == "--shift") {
      // The range and whole-number tests come before the cast to int: 3 and 3.0 pass, 2.5 and 16
      // do not.
      if (!value(&v) || v < 0 || v > 15 || v != std::floor(v)) return Fail("--shift takes 0..15");
      options.blockShift = static_cast<int>(v);
    } else if (a == "--tolerance") {
      if (!value(&v) || v < 0) return Fail("--tolerance takes a number >= 0");
      options.keyTolerance = v;
    } else if (a == "--rotation-error") {
      if (!value(&v) || v <= 0) return Fail("--rotation-error takes a number > 0");
      options.rotationError = v;
    } else if (a.size() > 1 && a[0] == '-') {
      return Fail("unknown option " + a + " (see --help)");
    } else {
      // A lone "-" also lands here, since an option needs at least one character after the dash.
      files.push_back(a);
    }
  }
  // Measuring needs just the input, while encoding needs input and output.
  if (files.size() != (error ? 1u : 2u))
    return Fail(error ? "--error takes one IN.txt" : "takes IN.txt OUT.ebo");

  std::string text, why;
  if (!kvtool::ReadText(files[0], &text)) return Fail("cannot read " + files[0]);
  std::vector<VornAnim::ClipIn> clips;
  if (!ParseClips(text, &clips, &why)) return Fail(files[0] + ": " + why);

  // Measured clip by clip; written all into one block.
  std::vector<VornAnim::EncodedClip> encoded(clips.size());
  // All clips are encoded before the output file is opened, so a clip that cannot be encoded
  // leaves an existing output untouched.
  for (size_t c = 0; c < clips.size(); ++c)
    if (std::string e = VornAnim::EncodeClip(clips[c], options, &encoded[c]); !e.empty())
      return Fail(clips[c].name + ": " + e);
  if (error) {
    for (size_t c = 0; c < clips.size(); ++c) {
      // Each clip goes through a block of its own and is loaded and decoded again, so the error is
      // measured on what the stored records give back, and the byte count printed belongs to that
      // clip alone.
      std::vector<uint8_t> bytes;
      if (std::string e = VornAnim::WriteClipBlock(encoded[c], db, &bytes); !e.empty())
        return Fail(clips[c].name + ": " + e);
      VORN::EboFile* block = LoadBlock(db, bytes, &why);
      if (!block) return Fail(clips[c].name + ": " + why);
      VornAnim::DecodedClip d;
      // The source clip's last frame is used here, as the comparison runs over the source's
      // frames.
      if (std::string e = VornAnim::DecodeClip(block, VornAnim::FindClipRecords(block, clips[c].name.c_str()),
                                               clips[c].lastFrame, kPoseFloats, &d);
          !e.empty())
        return Fail(clips[c].name + ": " + e);
      const VornAnim::ClipError err = VornAnim::MeasureError(clips[c], d);
      std::printf("clip %s keys %zu bytes %zu\n", clips[c].name.c_str(), d.keyFrames.size(), bytes.size());
      std::printf("  float largest %.6g mean %.6g\n", err.floatMax, err.floatMean);
      std::printf("  rotation largest %.6g mean %.6g\n", err.rotationMax, err.rotationMean);
    }
    return 0;
  }
  std::vector<uint8_t> bytes;
  // These point into encoded, which must not be resized until the block is written.
  std::vector<const VornAnim::EncodedClip*> all;
  for (const VornAnim::EncodedClip& e : encoded) all.push_back(&e);
  if (std::string e = VornAnim::WriteClipBlocks(all, db, &bytes); !e.empty()) return Fail(e);
  std::ofstream out(files[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open is caught here too, because it leaves the stream in an error state that the
  // write does not clear.
  if (!out) return Fail("cannot write " + files[1]);
  return 0;
}
