// The "video" scene (video_scene.h).
#include "tools/vorndemo/video_scene.h"

#include <cstdio>
#include <new>
#include <thread>

#include "audio/standin_sndstream.h"
#include "os/clock.h"
#include "platform/filedevice.h"
#include "tools/vorndemo/library_scene.h"
#include "vorn/av/framedrawer.h"
#include "vorn/av/streamplayer.h"
#include "vorn/av/yuvconvert.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"

namespace vorndemo {

namespace {

// The renderer's figures: a 5 MB stream buffer, a frame pool of 1, a start
// offset of 33 ms.
constexpr uint32_t kStreamBuffer = 0x500000;
constexpr int kStartOffset = 33;

// Create builds the parts in the order they lean on one another: library, batch, file system,
// virtual clock, sound, player. Draw moves the clock, shows what `frame_` holds and then clears
// it. The drawer is made late, in Draw, because it needs a decoded frame.
class VideoScene : public LibraryScene {
 public:
  explicit VideoScene(const VideoOptions& o) : options_(o) {}
  // The drawer goes before the player whose decoder it was made with, and the captured sound is
  // written before the sound is shut down. A Create that failed half way ends here too, so the
  // batch is tested for null, and delete ignores a null drawer or player.
  ~VideoScene() override {
    delete drawer_;
    delete player_;
    if (!options_.wav.empty()) {
      if (SND_standinWriteWav(options_.wav.c_str())) {
        std::printf("vorndemo: sound captured to %s\n", options_.wav.c_str());
      } else {
        std::fprintf(stderr, "vorndemo: %s could not be written\n", options_.wav.c_str());
      }
    }
    SND_standinShutdown();
    os::SetClock(previous_);
    if (batch_) {
      batch_->Release();
      // The batch was built by placement new in VORN::Alloc memory, so it is returned to
      // VORN::Free with the same size and not deleted.
      VORN::Free(batch_, sizeof(VORN::ImmediateBatch));
    }
    std::printf("vorndemo: %d frames of the clip shown%s\n", shown_, ended_ ? ", to its end" : "");
  }

  bool Create(gpu::Device* device) override {
    float w, h;
    if (!StartLibrary(device, &w, &h)) return false;
    port_->SetOrthographic(0, 1);
    port_->SetClearColour(0xFF000000u);
    void* b = VORN::Alloc(sizeof(VORN::ImmediateBatch), "vorndemo video batch");
    if (!b) return false;
    batch_ = new (b) VORN::ImmediateBatch;
    if (!batch_->InitTextured()) return false;
    VORN::GeoPrimState s;
    s.SetCullEnable(false);
    s.SetTextureEnable(true);
    batch_->SetGeoPrimState(s);
    if (!FILESYS_isinitialized() && !FILESYS_init(0, 0, 0)) return false;
    previous_ = os::SetClock(&clock_);
    // A real-time reading: the pacing loop in Draw waits for MonotonicNanos to pass a mark while
    // the virtual clock stands still.
    started_ = os::MonotonicNanos();
    // SDL is tried first and the silent device after it. If neither opens, a line is printed and
    // the scene goes on.
    const bool sound = options_.wav.empty() ? SND_standinInit(SND_DEVICE_SDL) || SND_standinInit(SND_DEVICE_SILENT)
                                            : SND_standinInit(SND_DEVICE_WAVCAPTURE);
    if (!sound) std::fprintf(stderr, "vorndemo: no sound device\n");
    player_ = new AV::StreamPlayer(options_.clip.c_str(), kStreamBuffer, AV::SOURCE_FILE, false);
    if (!player_ || !player_->IsOpen()) {
      std::fprintf(stderr, "vorndemo: %s cannot be played\n", options_.clip.c_str());
      return false;
    }
    frame_ = player_->Update(1, kStartOffset);
    if (!frame_) {
      std::fprintf(stderr, "vorndemo: %s holds no frame\n", options_.clip.c_str());
      return false;
    }
    std::printf("vorndemo: %s, %s\n", options_.clip.c_str(),
                player_->AudioRunning() ? "with its sound" : "silent");
    return true;
  }

  bool Draw(gpu::Device*, uint32_t frame) override {
    // The virtual clock: a sixtieth of a second per frame.
    const uint32_t due = static_cast<uint32_t>((frame + 1) * 1000ull / 60);
    // Steps are differences of running totals, so rounding does not add up: frames 0, 1 and 2 are
    // due at 16, 33 and 50 ms, giving steps of 16, 17 and 17. Frame numbers must not go backwards,
    // or the unsigned difference wraps.
    clock_.Advance(due - elapsed_);
    elapsed_ = due;
    if (options_.paced) {
      const uint64_t wake = started_ + uint64_t{due} * 1000000;
      while (os::MonotonicNanos() < wake) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    target_->BeginFrame();
    port_->Begin();
    port_->Clear(1 | 2);
    if (frame_ && !drawer_) {
      drawer_ = AV::VideoFrameDrawer::Create(player_->Decoder(), frame_, context_, target_, batch_, AV::OUTPUT_ARGB);
      if (!drawer_) return false;
      ++shown_;
    } else if (frame_) {
      drawer_->ShowFrame(frame_);
      ++shown_;
    } else if (drawer_) {
      // The port was cleared above, so without a new frame the last picture has to be drawn again
      // or the screen would go black.
      drawer_->Redraw();
    }
    frame_ = nullptr;
    port_->End();
    if (!ended_ && player_->IsAtEnd()) {
      frame_ = player_->Seek(player_->Position());
      ended_ = frame_ == nullptr;
    }
    return true;
  }

 private:
  VideoOptions options_;
  os::FakeClock clock_;
  os::Clock* previous_ = nullptr;
  uint64_t started_ = 0;
  uint32_t elapsed_ = 0;
  VORN::ImmediateBatch* batch_ = nullptr;
  AV::StreamPlayer* player_ = nullptr;
  AV::VideoFrameDrawer* drawer_ = nullptr;
  MAD_FRAME* frame_ = nullptr;
  int shown_ = 0;
  bool ended_ = false;
};

}  // namespace

Scene* MakeVideoScene(const VideoOptions& options) { return new VideoScene(options); }

}  // namespace vorndemo
