#include "render/video/video.h"

#include <new>

#include "platform/allocator.h"
#include "platform/settings.h"
#include "render/screenfx/screenfx.h"
#include "render/sgr/frame.h"
#include "render/sgr/state.h"
#include "vorn/av/framedrawer.h"
#include "vorn/av/streamplayer.h"
#include "vorn/av/yuvconvert.h"
#include "vorn/gfx/batch.h"

namespace SGSM {

namespace {

int g_enabled = 0;
AV::StreamPlayer* g_player = nullptr;  // the player being played
MAD_FRAME* g_frame = nullptr;          // the frame to show next
VideoPlayStats g_stats{};

// The player's figures: a frame pool of 1 and a start offset of 33 ms.
constexpr int kPoolSize = 1;
constexpr int kStartOffsetMs = 33;
// A 16:9 display shows a 4:3 picture at three quarters of its width.
constexpr float kWideAspect = 0.75f;

void ClearedFrame() {
  SGR_beginFrame(true);
  SGR_endFrame();
  ++g_stats.frames;
}

void Bars(const VideoLayout& l, int w, int h, uint32_t colour) {
  RMSCREENFX_begin2D();
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  if (l.top > 0) {
    RMSCREENFX_drawRect(0.0f, 0.0f, fw, static_cast<float>(l.top), 0.0f, colour, nullptr, nullptr);
    RMSCREENFX_drawRect(0.0f, static_cast<float>(l.bottom), fw, static_cast<float>(h - l.bottom), 0.0f, colour,
                        nullptr, nullptr);
  }
  if (l.left > 0) {
    RMSCREENFX_drawRect(0.0f, 0.0f, static_cast<float>(l.left), fh, 0.0f, colour, nullptr, nullptr);
    RMSCREENFX_drawRect(static_cast<float>(l.right), 0.0f, static_cast<float>(w - l.right), fh, 0.0f, colour,
                        nullptr, nullptr);
  }
  RMSCREENFX_end2D();
}

}  // namespace

void VIDEO_setEnabled(int flag) { g_enabled = flag; }
bool VIDEO_isEnabled() { return g_enabled != 0; }

AV::StreamPlayer* VIDEO_load(const char* file, bool audio) {
  void* memory = nullptr;
  if (KivoAllocator* allocator = NUVEL_gameallocator()) {
    memory = allocator->AllocAligned("SGSM::VIDEO_load", sizeof(AV::StreamPlayer), 0, 16, 0);
  } else {
    // Without the game's heap (tools, tests) the C++ heap serves.
    memory = ::operator new(sizeof(AV::StreamPlayer), std::align_val_t{16}, std::nothrow);
  }
  if (!memory) return nullptr;
  return ::new (memory) AV::StreamPlayer(file ? file : "", VIDEO_STREAMBUFFER, AV::SOURCE_FILE, !audio);
}

void VIDEO_free(AV::StreamPlayer* player) {
  if (!player) return;
  player->Close();
  player->~StreamPlayer();
  if (KivoAllocator* allocator = NUVEL_gameallocator()) {
    allocator->Free(player);
  } else {
    ::operator delete(player, std::align_val_t{16});
  }
}

VideoLayout VIDEO_layout(int fit, bool widescreen, int screenWidth, int screenHeight, int frameWidth,
                         int frameHeight) {
  const float a = widescreen ? kWideAspect : 1.0f;
  // The share of the screen the picture covers across and down.
  float sx = a, sy = 1.0f;
  if (fit == 0) {
    if (!(a < 1.0f)) {
      sx = 1.0f;
      sy = 1.0f / a;
    }
  } else if (fit == 2) {
    sx = 1.0f;
    sy = 1.0f / a;
  }
  const float w = static_cast<float>(screenWidth), h = static_cast<float>(screenHeight);
  const float fw = static_cast<float>(frameWidth), fh = static_cast<float>(frameHeight);
  VideoLayout l{};
  l.x0 = w * (1.0f - sx) * 0.5f;
  l.y0 = h * (1.0f - sy) * 0.5f;
  // The frame's pixels to the screen's, by way of the 640 x 480 screen
  // the clips are made for.
  l.kx = fw > 0.0f ? w * (sx / fw * 640.0f) * 0.0015625f : 1.0f;
  l.ky = fh > 0.0f ? h * (sy / fh * 480.0f) * 0.0020833334f : 1.0f;
  l.left = static_cast<int>(l.x0);
  l.top = static_cast<int>(l.y0);
  l.right = static_cast<int>(fw * l.kx) + l.left;
  l.bottom = static_cast<int>(fh * l.ky) + l.top;
  return l;
}

const VideoPlayStats& VIDEO_lastPlay() { return g_stats; }

void VIDEO_play(AV::StreamPlayer* player, VideoStopFn stop, int fit, uint32_t barColour) {
  g_stats = VideoPlayStats{};
  g_player = player;
  VORN::ImmediateBatch batch;
  const bool batchMade = batch.InitTextured();
  SGR_setViewMode(false);
  SGR_setViewMode(true);

  AV::VideoFrameDrawer* drawer = nullptr;
  g_frame = player ? player->Update(kPoolSize, kStartOffsetMs) : nullptr;
  if (player) {
    player->SetRate(1);
    player->Pause();
  }
  const int w = static_cast<int>(SGR_getScreenWidth()), h = static_cast<int>(SGR_getScreenHeight());
  VideoLayout layout{};
  if (g_frame && batchMade) {
    const int fw = g_frame->m_Shape ? g_frame->m_Shape->Width() : 0;
    const int fh = g_frame->m_Shape ? g_frame->m_Shape->Height() : 0;
    const SGRState& s = SGR_state();
    // The drawer takes the first frame at once: the loop's first round
    // draws it again.
    drawer = AV::VideoFrameDrawer::Create(player->Decoder(), g_frame, s.context, s.target, &batch, AV::OUTPUT_ARGB);
    if (drawer && g_enabled) {
      layout = VIDEO_layout(fit, Settings_GetInt("OPTIONS/WIDESCREEN") != 0, w, h, fw, fh);
      drawer->SetPosition(layout.x0, layout.y0, 0.0f);
      drawer->SetScale(layout.kx, layout.ky);
    }
  }

  // A first frame that no drawer took goes back to the codec.
  if (!drawer && g_frame && player->Decoder()->codec) player->Decoder()->codec->ReleaseFrame(g_frame);
  if (drawer) {
    player->Resume();
    MAD_FRAME* fresh = nullptr;  // a frame decoded since the last round
    for (;;) {
      SGR_setViewMode(true);
      SGR_beginFrame(true);
      if (fresh) {
        drawer->ShowFrame(fresh);
        fresh = nullptr;
        ++g_stats.newFrames;
      } else {
        drawer->Redraw();
      }
      ++g_stats.shown;
      Bars(layout, w, h, barColour);
      SGR_endFrame();
      ++g_stats.frames;
      if (player->IsAtEnd()) {
        g_frame = player->Seek(player->Position());
        fresh = g_frame;
      }
      if (!g_frame || (stop && stop() != 0)) break;
    }
    // A frame decoded but not shown goes back to the codec.
    if (fresh && player->Decoder()->codec) player->Decoder()->codec->ReleaseFrame(fresh);
  }

  g_player = nullptr;
  g_frame = nullptr;
  ClearedFrame();
  ClearedFrame();
  delete drawer;
  if (batchMade) batch.Release();
}

}  // namespace SGSM
