// System libraries share global new with the game: SDL, and Mesa with its
// compiler, start and stop while the game allocator is live.
#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/allocator.h"
#include "platform/memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define KIVO_LEAKCHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIVO_LEAKCHECK 1
#endif
#endif
#ifdef KIVO_LEAKCHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Mesa keeps a few hundred small blocks of its own past SDL_Quit (the same
// without our allocator); they are not ours to find.
class SystemLibraryLeaksIgnored {
 public:
#ifdef KIVO_LEAKCHECK
  SystemLibraryLeaksIgnored() { __lsan_disable(); }
  ~SystemLibraryLeaksIgnored() { __lsan_enable(); }
#endif
};

TEST(AllocatorSystemLibraryTest, SdlAndAGlContextRunOnTheLiveAllocator) {
  ASSERT_NE(NUVEL_gameallocator(), nullptr);
  const uint32_t freeBefore = MEM_totalfree(0);
  [[maybe_unused]] SystemLibraryLeaksIgnored ignoreLeaks;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("kivo", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) window = SDL_CreateWindow("kivo", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();

  std::string skipped;
  if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_NE(version, nullptr);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[2], 191);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // What the system libraries hold of the main heap while they run.
    RecordProperty("SystemLibraryHeapBytes", std::to_string(freeBefore - MEM_totalfree(0)));
    SDL_GL_DeleteContext(context);
  } else {
    skipped = std::string("no GL context headless here: ") + SDL_GetError();
    // The window system part still runs: a software renderer on the window.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    SDL_RenderClear(renderer);
    SDL_DestroyRenderer(renderer);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  EXPECT_TRUE(MEM_checkallheaps()) << MEM_getcheckcode();
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
