/*
 * Puts a render target on screen: it makes or adopts a window, finds colour and depth formats the
 * adapter accepts, creates or resets the gpu device, and presents frames. RenderTarget::Open picks
 * a Device opening method by display mode; each leads to FinishOpen, which fills
 * gPresentParameters and then creates the device or resets the one already there. The main window,
 * the present parameters and the capability records are globals shared by the targets, so
 * RetrieveCaps has to save and put back the window state around its temporary target. Present
 * notices a lost device and hands over to WaitAndRestore, which waits, resets and clears the
 * caches.
 */
#include "vorn/gfx/display.h"

#include <algorithm>
#include <cstring>

#include "os/thread.h"
#include "platform/window.h"
#include "vorn/gfx/buffers.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/profiler.h"
#include "vorn/gfx/rendermethod.h"
#include "vorn/gfx/stageblock.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tar.h"

namespace VORN {

WindowClassRecord gWindowClass = {48, 0x40, WindowProc, 0, 0, 32512, nullptr, 0, 0, "VORN PC"};
// FinishOpen zeroes and refills this. ResetDevice later reads the windowed field back from it to
// know which format chooser to run again.
gpu::PresentParameters gPresentParameters;
uint8_t gLightingEnable = 1;
uint32_t gAmbientColour = 0;
float gMaterialLevel = 1.0f;
GlobalFog gGlobalFog = {0, 0, 0, 1.0f};
float gScreenWidth = 0, gScreenHeight = 0;
// Each pointer is tested before it is called, so a hook may be set to null to skip that step.
DisplayHooks gDisplayHooks = {&RenderMethod::PrepareAll, &BufferManager::Init, &ReleaseDeviceObjects, &RecreateDeviceObjects};

namespace {

constexpr char kRetrievalName[] = "VORN PC Caps Retrieval";
// The order in this list and the next is the order of preference, because the searches stop at the
// first format the adapter accepts.
const uint32_t kDeepFormats[] = {gpu::FMT_A8R8G8B8, gpu::FMT_X8R8G8B8};
const uint32_t kShallowFormats[] = {gpu::FMT_R5G6B5, gpu::FMT_A1R5G5B5, gpu::FMT_X1R5G5B5, gpu::FMT_A8R3G3B2,
                                    gpu::FMT_X4R4G4B4};

os::WindowHandle g_mainWindow = nullptr;
bool g_libraryWindow = false;  // the library made g_mainWindow
// Concerns the class named in gWindowClass, whichever target registered it. Each target also has
// its own classRegistered_, so a new target can tell that an earlier one's class must go first.
bool g_classRegistered = false;
// True while RetrieveCaps opens its temporary target. It stops the present interval from being
// checked against a record and keeps DecideHardwareProcessing from acting on that device.
bool g_retrieving = false;
int32_t g_openMode = 0;

// Render states are 32-bit integers, so float settings travel as their raw bits: 1.0f is passed as
// 0x3F800000, not as 1. The memcpy avoids the undefined behaviour of a pointer cast.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Any filled record (they share one storage), without retrieving one.
const CapabilityRecord* KnownRecord() {
  if (gCurrentCaps) return gCurrentCaps;
  // Null when neither record has been filled; callers must allow for that.
  return gFullScreenCaps ? gFullScreenCaps : gWindowedCaps;
}

// A host's window is merely forgotten here, not destroyed. For the library's own window the
// setmainwindow registration is withdrawn first, so it does not keep a handle to a destroyed
// window.
void DestroyLibraryWindow() {
  if (g_libraryWindow && g_mainWindow) {
    if (getmainwindow() == g_mainWindow) setmainwindow(nullptr, nullptr, 0);
    os::DestroyAppWindow(g_mainWindow);
  }
  g_mainWindow = nullptr;
  g_libraryWindow = false;
}

// Tries each display format with every back buffer format before moving to the next display
// format, so the deep list is tried as A8/A8, A8/X8, X8/A8, X8/X8. The outputs are left untouched
// when nothing fits.
template <size_t N>
bool FindPair(gpu::Adapter* adapter, uint32_t ordinal, uint32_t type, const uint32_t (&list)[N], uint32_t* display,
              uint32_t* back) {
  for (uint32_t d : list) {
    for (uint32_t b : list) {
      if (adapter->CheckDeviceType(ordinal, type, d, b, 0) == gpu::OK) {
        *display = d;
        *back = b;
        return true;
      }
    }
  }
  return false;
}

// Like FindPair, but the display and back buffer must share one format.
template <size_t N>
bool FindSame(gpu::Adapter* adapter, uint32_t ordinal, uint32_t type, const uint32_t (&list)[N], uint32_t* format) {
  for (uint32_t f : list) {
    if (adapter->CheckDeviceType(ordinal, type, f, f, 0) == gpu::OK) {
      *format = f;
      return true;
    }
  }
  return false;
}

// The argument is in bits: 16 gives 2, 24 gives 3 and 32 gives 4. Anything below 16 also gives 2.
uint32_t BytesPerPixel(uint32_t depth) { return depth <= 16 ? 2 : depth <= 24 ? 3 : 4; }

}  // namespace

// WaitAndRestore calls this on every pass while the device is lost, so the sleep keeps that loop
// from taking a whole processor.
void DefaultLostDevice() { os::SleepMs(1); }
void DefaultDeviceRestored() {}
// Posts the close message instead of destroying the window, so shutdown happens when the message
// is next dispatched and not in the middle of a restore.
void DefaultRestoreFailed() {
  if (g_mainWindow) os::PostWindowMessage(g_mainWindow, os::WMSG_CLOSE, 0, 0);
}

uint32_t FormatBitsPerPixel(uint32_t format) {
  switch (format) {
    case gpu::FMT_R8G8B8:
      return 24;
    case gpu::FMT_A8R8G8B8:
    case gpu::FMT_X8R8G8B8:
      return 32;
    case gpu::FMT_R3G3B2:
    case gpu::FMT_A8:
      return 8;
    default:
      // Depends on the numeric order of the format constants: those after R8G8B8 up to X4R4G4B4
      // are 16-bit, apart from the ones handled above. An unlisted format gives 0.
      return format > gpu::FMT_R8G8B8 && format <= gpu::FMT_X4R4G4B4 ? 16 : 0;
  }
}

os::WindowHandle GetMainWindow() { return g_mainWindow; }
bool LibraryOwnsWindow() { return g_libraryWindow; }

os::LResult WindowProc(os::WindowHandle window, uint32_t message, os::WParam wparam, os::LParam lparam) {
  os::LResult result = 0;
  // The message handler is consulted only for a window the library made. When it returns true its
  // result is final and the default procedure is skipped.
  if (g_libraryWindow && callmessagehandler(window, message, wparam, lparam, &result)) return result;
  return os::DefaultWindowProc(window, message, wparam, lparam);
}

// Settings.

void Device::SetDisplayMode(int32_t mode) {
  // The earlier mode is kept so that the next open can see the change and drop a window that
  // belonged to it. Setting the same mode again leaves that record alone.
  if (mode != owner_->displayMode_) owner_->previousDisplayMode_ = owner_->displayMode_;
  owner_->displayMode_ = mode;
}
// Stores the address, not the handle. OpenExternal reads through it at each open, so the host's
// variable must stay alive, and a new handle placed there is picked up next time.
void Device::SetExternalWindow(os::WindowHandle* window) { owner_->externalWindow_ = window; }
bool Device::SetWindowName(const char* name) {
  // The terminator needs a place too: with a 32-byte buffer the longest accepted name has 31
  // characters. A refused name leaves the old one in force.
  if (!name || std::strlen(name) >= owner_->windowNameSize_) return false;
  std::strcpy(owner_->windowName_, name);
  return true;
}
void Device::SetBackBufferCount(uint32_t count) { owner_->backBufferCount_ = count; }
// The selector counts from zero; FinishOpen adds one to get the gpu value, so 0 is passed on as 1.
void Device::SetSwapEffect(uint32_t selector) { owner_->swapEffect_ = selector; }
void Device::SetStencilBits(uint32_t bits) { owner_->stencilBits_ = bits; }
// Null puts the default back, here and in the next two setters, which lets WaitAndRestore call the
// callbacks without testing them.
void Device::SetLostDeviceCallback(Callback f) { owner_->lostCallback_ = f ? f : DefaultLostDevice; }
void Device::SetRestoredCallback(Callback f) { owner_->restoredCallback_ = f ? f : DefaultDeviceRestored; }
void Device::SetRestoreFailedCallback(Callback f) { owner_->restoreFailedCallback_ = f ? f : DefaultRestoreFailed; }
uint32_t Device::GetMultiSampleType() const { return owner_->multiSample_; }
uint32_t Device::GetBackBufferFormat() const { return owner_->backBufferFormat_; }

// Formats.

bool Device::ChooseFullScreenFormats() {
  RenderTarget* t = owner_;
  gpu::Adapter* adapter = GetAdapter();
  if (!adapter) return false;
  uint32_t display = 0, back = 0;
  // More than 16 bits asks for the deep list, anything else for the shallow one.
  bool found = t->requestedDepth_ > 16
                   ? FindPair(adapter, t->adapterOrdinal_, t->deviceType_, kDeepFormats, &display, &back)
                   : FindPair(adapter, t->adapterOrdinal_, t->deviceType_, kShallowFormats, &display, &back);
  // A deep request may drop to a shallow format. The recorded depths drop with it, so that buffers
  // sized from usedDepth_ count 2 bytes a pixel instead of 4.
  if (!found && t->requestedDepth_ > 16 &&
      FindPair(adapter, t->adapterOrdinal_, t->deviceType_, kShallowFormats, &display, &back)) {
    t->requestedDepth_ = t->usedDepth_ = 16;
    found = true;
  }
  if (!found) return false;
  gPresentParameters.windowed = 0;
  t->displayFormat_ = display;
  t->backBufferFormat_ = back;
  gPresentParameters.backBufferFormat = back;
  gPresentParameters.fullScreenRefreshRate = 0;
  const CapabilityRecord* rec = KnownRecord();
  uint32_t interval = gpu::PRESENT_INTERVAL_ONE;
  // Without a record, or during retrieval, one-per-refresh is used unchecked. Otherwise immediate
  // presentation needs vsync off and the card's support; failing that, the card must offer
  // one-per-refresh or the open is refused.
  if (!g_retrieving && rec) {
    const uint32_t offered = rec->caps.presentationIntervals;
    if (!t->vsync_ && (offered & gpu::PRESENT_INTERVAL_IMMEDIATE)) {
      interval = gpu::PRESENT_INTERVAL_IMMEDIATE;
    } else if (!(offered & gpu::PRESENT_INTERVAL_ONE)) {
      return false;
    }
  }
  gPresentParameters.fullScreenPresentationInterval = interval;
  return true;
}

void Device::ChooseWindowedFormats() {
  RenderTarget* t = owner_;
  gpu::DisplayMode desktop{};
  if (gpu::Adapter* adapter = GetAdapter()) adapter->GetAdapterDisplayMode(t->adapterOrdinal_, &desktop);
  gPresentParameters.windowed = 1;
  // A window takes the desktop's own format, so the requested colour depth has no say here and is
  // overwritten below.
  t->displayFormat_ = t->backBufferFormat_ = desktop.format;
  gPresentParameters.backBufferFormat = desktop.format;
  const uint32_t bits = FormatBitsPerPixel(desktop.format);
  // The probe works on copies, because ChooseDepthStencilFormat writes its answer through the
  // pointers and the target's request must survive the test.
  uint32_t d = t->depthBits_, s = t->stencilBits_;
  // The request stands only if it fills the desktop's bits exactly and a format exists: 24 + 8 is
  // kept on a 32-bit desktop, while 16 + 0 there becomes 32 + 0.
  if (bits != t->depthBits_ + t->stencilBits_ || ChooseDepthStencilFormat(&d, &s) == gpu::FMT_UNKNOWN) {
    // The depth buffer takes the desktop's bits; a stencil beside them would
    // not fit (a 16-bit desktop gets D16 rather than no depth buffer).
    t->depthBits_ = bits;
    t->stencilBits_ = 0;
  }
  t->requestedDepth_ = t->usedDepth_ = bits;
  gPresentParameters.fullScreenRefreshRate = 0;
  gPresentParameters.fullScreenPresentationInterval = gpu::PRESENT_INTERVAL_DEFAULT;
}

// The pointers carry the wanted bits in and the granted bits out; when the result is FMT_UNKNOWN
// they are unchanged. displayFormat_ must already be set, since every query is made against it, so
// a format chooser has to run first.
uint32_t Device::ChooseDepthStencilFormat(uint32_t* depthBits, uint32_t* stencilBits) {
  RenderTarget* t = owner_;
  gpu::Adapter* adapter = GetAdapter();
  if (!adapter) return gpu::FMT_UNKNOWN;
  const uint32_t display = t->displayFormat_;
  auto format = [&](uint32_t f) {
    return adapter->CheckDeviceFormat(t->adapterOrdinal_, t->deviceType_, display, gpu::USAGE_DEPTHSTENCIL,
                                      gpu::RTYPE_SURFACE, f) == gpu::OK;
  };
  auto match = [&](uint32_t f) {
    return adapter->CheckDepthStencilMatch(t->adapterOrdinal_, t->deviceType_, display, display, f) == gpu::OK;
  };
  auto take = [&](uint32_t f, uint32_t d, uint32_t s) {
    *depthBits = d;
    *stencilBits = s;
    return f;
  };
  const uint32_t d = *depthBits, s = *stencilBits;
  // From here the first usable format with enough of both bits wins, and more may be granted than
  // asked. A request for 16 depth and 8 stencil bits passes over D16, D15S1 and D24X8, takes D24S8
  // and reports 24 and 8.
  if (d <= 16 && s == 0 && format(gpu::FMT_D16) && match(gpu::FMT_D16)) return take(gpu::FMT_D16, 16, 0);
  if (d <= 15 && s <= 1 && format(gpu::FMT_D15S1) && match(gpu::FMT_D15S1)) return take(gpu::FMT_D15S1, 15, 1);
  if (d <= 24 && s == 0 && format(gpu::FMT_D24X8) && match(gpu::FMT_D24X8)) return take(gpu::FMT_D24X8, 24, 0);
  if (d <= 24 && s <= 8 && format(gpu::FMT_D24S8) && match(gpu::FMT_D24S8)) return take(gpu::FMT_D24S8, 24, 8);
  if (d <= 24 && s <= 4 && format(gpu::FMT_D24X4S4)) {
    if (match(gpu::FMT_D24X4S4)) return take(gpu::FMT_D24X4S4, 24, 4);
    // When D24X4S4 exists but does not match the display, D16 is accepted in its place, giving up
    // the stencil and possibly some depth bits.
    if (format(gpu::FMT_D16) && match(gpu::FMT_D16)) return take(gpu::FMT_D16, 16, 0);
  }
  if (d > 32) return gpu::FMT_UNKNOWN;
  struct Fallback {
    uint32_t format, d, s;
  };
  static const Fallback kFallbacks[] = {{gpu::FMT_D32, 32, 0},
                                        {gpu::FMT_D24S8, 24, 8},
                                        {gpu::FMT_D24X4S4, 24, 4},
                                        {gpu::FMT_D24X8, 24, 0}};
  // Reached by 32-bit depth requests and by smaller ones that found nothing above. The first
  // format the adapter supports settles the result: 32 + 0 on a card without D32 becomes 24 + 8 if
  // D24S8 matches, and FMT_UNKNOWN if it does not.
  for (const Fallback& f : kFallbacks) {
    if (format(f.format)) return match(f.format) ? take(f.format, f.d, f.s) : gpu::FMT_UNKNOWN;
  }
  return gpu::FMT_UNKNOWN;
}

bool Device::IsDisplaySupported(uint32_t adapterOrdinal, uint32_t colourDepth, uint32_t depthBits,
                                uint32_t stencilBits, bool windowed) {
  // Asks about the exact depth and stencil pair and does not round up as ChooseDepthStencilFormat
  // does: 16 + 8 is refused here although the chooser could grant 24 + 8. In windowed mode the
  // desktop's format is tested and colourDepth is ignored.
  gpu::Adapter* adapter = GetAdapter();
  if (!adapter) return false;
  const uint32_t type = owner_->deviceType_;
  uint32_t display = 0;
  if (windowed) {
    gpu::DisplayMode desktop{};
    if (adapter->GetAdapterDisplayMode(adapterOrdinal, &desktop) != gpu::OK) return false;
    display = desktop.format;
    owner_->backBufferFormat_ = display;
  } else {
    bool found = colourDepth > 16 ? FindSame(adapter, adapterOrdinal, type, kDeepFormats, &display)
                                  : FindSame(adapter, adapterOrdinal, type, kShallowFormats, &display);
    if (!found && colourDepth > 16) found = FindSame(adapter, adapterOrdinal, type, kShallowFormats, &display);
    if (!found) return false;
  }
  uint32_t format = gpu::FMT_UNKNOWN;
  if (depthBits == 16 && stencilBits == 0) format = gpu::FMT_D16;
  if (depthBits == 15 && stencilBits == 1) format = gpu::FMT_D15S1;
  if (depthBits == 24 && stencilBits == 0) format = gpu::FMT_D24X8;
  if (depthBits == 24 && stencilBits == 8) format = gpu::FMT_D24S8;
  if (depthBits == 24 && stencilBits == 4) format = gpu::FMT_D24X4S4;
  if (depthBits == 32) format = gpu::FMT_D32;
  if (format == gpu::FMT_UNKNOWN) return false;
  return adapter->CheckDeviceFormat(adapterOrdinal, type, display, gpu::USAGE_DEPTHSTENCIL, gpu::RTYPE_SURFACE,
                                    format) == gpu::OK &&
         adapter->CheckDepthStencilMatch(adapterOrdinal, type, display, display, format) == gpu::OK;
}

// Opening.

int Device::OpenFullScreen() { return OpenOwnWindow(true); }
int Device::OpenWindowed() { return OpenOwnWindow(false); }

// Makes the class and window ready for modes 0 and 1, then goes on to FinishOpen. A window left
// from an earlier open in the same mode is resized and reused, not made again.
int Device::OpenOwnWindow(bool fullScreen) {
  RenderTarget* t = owner_;
  // Done once per target. The class takes the target's window name at that moment, and className_
  // keeps a copy so that the destructor can unregister the right class even after another target
  // has replaced gWindowClass.name.
  if (!t->classRegistered_) {
    if (g_classRegistered) os::UnregisterWindowClass(gWindowClass.name);
    // Copies at most one byte less than the array holds; the last byte is never written and stays
    // zero, so a long name is cut but still terminated.
    std::strncpy(gWindowClass.name, t->windowName_, sizeof gWindowClass.name - 1);
    gWindowClass.cursor = os::ArrowCursor();
    if (!os::RegisterWindowClass(gWindowClass.name)) {
      // A refusal may mean that the name is still registered, so it is removed and tried once more
      // before giving up.
      os::UnregisterWindowClass(gWindowClass.name);
      if (!os::RegisterWindowClass(gWindowClass.name)) return 0;
    }
    g_classRegistered = true;
    t->classRegistered_ = 1;
    std::strcpy(t->className_, gWindowClass.name);
  }
  if (t->displayMode_ != t->previousDisplayMode_) {
    // Modes 2 and 3 use the host's window, which must not be destroyed. Going from mode 0 to 1 or
    // back does destroy the library's window, since the two are created with different styles.
    if (t->previousDisplayMode_ != 2 && t->previousDisplayMode_ != 3) DestroyLibraryWindow();
    g_mainWindow = nullptr;
    g_libraryWindow = false;
    t->previousDisplayMode_ = t->displayMode_;
  }
  const int w = static_cast<int>(t->width_), h = static_cast<int>(t->height_);
  if (fullScreen) {
    // Starts from the target's size and passes it to GetScreenSize to be replaced, so the window
    // covers the screen even when the target is smaller.
    int sw = w, sh = h;
    os::GetScreenSize(&sw, &sh);
    if (g_mainWindow) {
      os::SetClientRect(g_mainWindow, 0, 0, sw, sh);
    } else {
      g_mainWindow = os::CreateAppWindow(t->windowName_, 0, 0, sw, sh,
                                         os::WINDOW_OPENGL | os::WINDOW_POPUP | os::WINDOW_TOPMOST, WindowProc);
      if (!g_mainWindow) return 0;
      os::RaiseAppWindow(g_mainWindow);
      setmainwindow(g_mainWindow, g_mainWindow, 1);
    }
  } else {
    if (g_mainWindow) {
      os::SetClientRect(g_mainWindow, 0, 0, w, h);
      os::ShowAppWindow(g_mainWindow);
    } else {
      g_mainWindow = os::CreateAppWindow(t->windowName_, os::WINDOW_POS_CENTRED, os::WINDOW_POS_CENTRED, w, h,
                                         os::WINDOW_OPENGL, WindowProc);
      if (!g_mainWindow) return 0;
      setmainwindow(g_mainWindow, g_mainWindow, 0);
    }
  }
  g_libraryWindow = true;
  t->ownsWindow_ = 1;
  return FinishOpen(!fullScreen);
}

int Device::OpenExternal(bool windowed) {
  RenderTarget* t = owner_;
  // Both the address and the handle behind it must be set before an external open.
  if (!t->externalWindow_ || !*t->externalWindow_) return 0;
  if (t->displayMode_ != t->previousDisplayMode_) {
    // Coming from mode 0 or 1, the library's window is still in g_mainWindow and has to go before
    // the host's handle overwrites it.
    if (t->previousDisplayMode_ == 0 || t->previousDisplayMode_ == 1) DestroyLibraryWindow();
    t->previousDisplayMode_ = t->displayMode_;
  }
  g_mainWindow = *t->externalWindow_;
  g_libraryWindow = false;
  t->ownsWindow_ = 0;
  return FinishOpen(windowed);
}

int Device::FinishOpen(bool windowed) {
  RenderTarget* t = owner_;
  // Must come before the choosers, which write their format, interval and windowed fields straight
  // into this structure.
  std::memset(&gPresentParameters, 0, sizeof gPresentParameters);
  if (windowed) {
    ChooseWindowedFormats();
  } else if (!ChooseFullScreenFormats()) {
    return 0;
  }
  gpu::PresentParameters& pp = gPresentParameters;
  pp.backBufferCount = t->backBufferCount_;
  pp.backBufferWidth = t->width_;
  pp.backBufferHeight = t->height_;
  pp.deviceWindow = g_mainWindow;
  pp.swapEffect = t->swapEffect_ + 1;
  pp.multiSampleType = t->multiSample_;
  pp.flags = t->presentFlags_;
  // Reopening a target keeps its device and resets it with the new parameters; a device is created
  // only the first time.
  const gpu::Result r = t->gpuDevice_ ? ResetDevice() : CreateDevice();
  return !gpu::Failed(r) && t->gpuDevice_ ? 1 : 0;
}

gpu::Result Device::CreateDevice() {
  RenderTarget* t = owner_;
  gpu::Adapter* adapter = GetAdapter();
  if (!g_mainWindow || !adapter) return gpu::E_FAIL;
  gpu::PresentParameters& pp = gPresentParameters;
  pp.flags = t->presentFlags_;
  // Depth bits of zero mean no depth buffer at all. Otherwise the chooser writes the granted bits
  // back into the target.
  auto depth = [&] {
    if (t->depthBits_ != 0) {
      pp.enableAutoDepthStencil = 1;
      pp.autoDepthStencilFormat = ChooseDepthStencilFormat(&t->depthBits_, &t->stencilBits_);
    } else {
      pp.enableAutoDepthStencil = 0;
      pp.autoDepthStencilFormat = gpu::FMT_UNKNOWN;
    }
  };
  depth();
  gpu::Device* device = nullptr;
  // Kept because the failed call may have changed the structure; the second attempt must start
  // from what was asked.
  gpu::PresentParameters asked = pp;
  gpu::Result r = adapter->CreateDevice(t->adapterOrdinal_, t->deviceType_, g_mainWindow,
                                        gpu::CREATE_MIXED_VERTEXPROCESSING, &pp, &device);
  // Mixed vertex processing is tried first, then software processing, which asks less of the card.
  if (gpu::Failed(r)) {
    pp = asked;
    depth();
    r = adapter->CreateDevice(t->adapterOrdinal_, t->deviceType_, g_mainWindow,
                              gpu::CREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
    if (gpu::Failed(r)) return r;
  }
  t->gpuDevice_ = device;
  t->depthStencilFormat_ = pp.enableAutoDepthStencil ? pp.autoDepthStencilFormat : gpu::FMT_UNKNOWN;
  SetDevice(device);
  // This call and the next each return a counted reference. The target holds them until
  // ResetDevice or its destructor releases them.
  device->GetBackBuffer(0, gpu::BACKBUFFER_TYPE_MONO, &t->backBuffer_);
  if (pp.enableAutoDepthStencil) device->GetDepthStencilSurface(&t->depthStencil_);
  // Taken from the back buffer actually obtained, so that image buffers are sized for the real
  // format and not the requested one.
  t->requestedDepth_ = t->usedDepth_ = FormatBitsPerPixel(pp.backBufferFormat);
  CapabilityRecord* record = FillCapabilityRecord(device, nullptr, 0);
  // Modes 0 and 2 are the full-screen ones, 1 and 3 the windowed ones.
  if (t->displayMode_ == 0 || t->displayMode_ == 2) {
    gFullScreenCaps = record;
  } else {
    gWindowedCaps = record;
  }
  if (!g_retrieving) DecideHardwareProcessing(record);
  return gpu::OK;
}

gpu::Result Device::ResetDevice() {
  RenderTarget* t = owner_;
  gpu::Device* device = t->gpuDevice_;
  if (!device) return gpu::E_FAIL;
  // Reset fails while back buffer, depth or other default-pool references are still held, so the
  // hook and these releases must come before it.
  if (gDisplayHooks.releaseDeviceObjects) gDisplayHooks.releaseDeviceObjects();
  if (t->backBuffer_) t->backBuffer_->Release();
  if (t->depthStencil_) t->depthStencil_->Release();
  t->backBuffer_ = t->depthStencil_ = nullptr;

  gpu::PresentParameters& pp = gPresentParameters;
  pp.flags = t->presentFlags_;
  pp.deviceWindow = g_mainWindow;
  // Works out the formats afresh, as the desktop may have changed since the device was made.
  // Returns false when no colour format or no depth format can be had.
  auto formats = [&](bool subtractStencil) {
    if (pp.windowed) {
      ChooseWindowedFormats();
      const uint32_t bits = FormatBitsPerPixel(pp.backBufferFormat);
      const uint32_t stencil = subtractStencil ? t->stencilBits_ : 0;
      // On a 32-bit desktop with 8 stencil bits the first attempt asks for 32 - 8 = 24 depth bits,
      // while the retry asks for the full 32.
      t->depthBits_ = bits > stencil ? bits - stencil : 0;
    } else if (!ChooseFullScreenFormats()) {
      return false;
    }
    if (t->depthBits_ == 0) {
      pp.enableAutoDepthStencil = 0;
      pp.autoDepthStencilFormat = gpu::FMT_UNKNOWN;
      return true;
    }
    pp.enableAutoDepthStencil = 1;
    pp.autoDepthStencilFormat = ChooseDepthStencilFormat(&t->depthBits_, &t->stencilBits_);
    return pp.autoDepthStencilFormat != gpu::FMT_UNKNOWN;
  };
  if (!formats(true)) return gpu::E_FAIL;
  gpu::Result r = device->Reset(&pp);
  if (gpu::Failed(r)) {
    os::MinimiseAppWindow(g_mainWindow);
    os::RaiseAppWindow(g_mainWindow);
    os::SleepMs(1);
    const gpu::Result level = device->TestCooperativeLevel();
    // A device that needs no reset after a refused one stays refused: the
    // surfaces are gone, so this is no success.
    if (level != gpu::ERR_DEVICENOTRESET) return level == gpu::OK ? r : level;
    // Reached only when the device reports that it can now be reset; a device still lost goes back
    // to the caller as an error.
    if (!formats(false)) return gpu::E_FAIL;
    r = device->Reset(&pp);
    if (gpu::Failed(r)) return r;
  }
  os::RaiseAppWindow(g_mainWindow);
  os::ShowPointer(false);
  CapabilityRecord* record = FillCapabilityRecord(device, nullptr, 0);
  if (t->displayMode_ == 0 || t->displayMode_ == 2) {
    gFullScreenCaps = record;
  } else {
    gWindowedCaps = record;
  }
  DecideHardwareProcessing(record);
  if (gDisplayHooks.recreateDeviceObjects) gDisplayHooks.recreateDeviceObjects();
  device->GetBackBuffer(0, gpu::BACKBUFFER_TYPE_MONO, &t->backBuffer_);
  if (pp.enableAutoDepthStencil) device->GetDepthStencilSurface(&t->depthStencil_);
  t->depthStencilFormat_ = pp.enableAutoDepthStencil ? pp.autoDepthStencilFormat : gpu::FMT_UNKNOWN;
  // A reset returns the device to its default states, so the lights, material and ambient colour
  // have to be sent again.
  ApplyLightsAndMaterial();
  return gpu::OK;
}

void Device::ApplyLightsAndMaterial() {
  RenderTarget* t = owner_;
  gpu::Device* device = t->gpuDevice_;
  if (!device) return;
  const CapabilityRecord* rec = KnownRecord();
  // The card's limit is held to 16. With a limit of 8, lights 0 to 2 are switched on, 3 to 7 off,
  // and lightsEnabled_ becomes 8.
  const uint32_t n = std::min<uint32_t>(rec ? rec->caps.maxActiveLights : 0, 16);
  for (uint32_t i = 0; i < 3; ++i) device->LightEnable(i, true);
  for (uint32_t i = 3; i < n; ++i) device->LightEnable(i, false);
  t->lightsEnabled_ = n;
  device->SetRenderState(gpu::RS_LIGHTING, gLightingEnable);
  gpu::Material material{};
  material.ambient = {gMaterialLevel, gMaterialLevel, gMaterialLevel, gMaterialLevel};
  device->SetMaterial(&material);
  device->SetRenderState(gpu::RS_AMBIENT, gAmbientColour);
}

// Sends the target's stored settings straight to the device. It does not test gpuDevice_, so it
// may run only after a successful open.
void RenderTarget::ApplyStartingStates() {
  gpu::Device* device = gpuDevice_;
  const CapabilityRecord* rec = KnownRecord();
  // With no record this is 0, and the table and vertex fog modes are then left unset.
  const uint32_t raster = rec ? rec->caps.rasterCaps : 0;
  device->SetRenderState(gpu::RS_DITHERENABLE, dither_);
  device->SetRenderState(gpu::RS_ZWRITEENABLE, zWrite_);
  device->SetRenderState(gpu::RS_CULLMODE, cullMode_);
  device->SetRenderState(gpu::RS_STENCILZFAIL, stencilZFail_);
  device->SetRenderState(gpu::RS_STENCILPASS, stencilPass_);
  device->SetRenderState(gpu::RS_STENCILFAIL, stencilFail_);
  device->SetRenderState(gpu::RS_STENCILFUNC, stencilFunc_);
  device->SetRenderState(gpu::RS_STENCILREF, stencilRef_);
  device->SetRenderState(gpu::RS_STENCILMASK, stencilMask_);
  device->SetRenderState(gpu::RS_STENCILWRITEMASK, stencilWriteMask_);
  device->SetRenderState(gpu::RS_STENCILENABLE, stencilEnable_);
  device->SetRenderState(gpu::RS_ALPHABLENDENABLE, 1);
  device->SetRenderState(gpu::RS_ZENABLE, zEnable_);
  device->SetRenderState(gpu::RS_FOGENABLE, fogEnable_);
  if (raster & gpu::RASTERCAPS_FOGTABLE) device->SetRenderState(gpu::RS_FOGTABLEMODE, fogTableMode_);
  if (raster & gpu::RASTERCAPS_FOGVERTEX) device->SetRenderState(gpu::RS_FOGVERTEXMODE, fogVertexMode_);
  device->SetRenderState(gpu::RS_FOGSTART, FloatBits(fogStart_));
  device->SetRenderState(gpu::RS_FOGEND, FloatBits(fogEnd_));
  // The render manager's fog overrides the target's.
  device->SetRenderState(gpu::RS_FOGENABLE, gGlobalFog.enable);
  if (raster & gpu::RASTERCAPS_FOGTABLE) device->SetRenderState(gpu::RS_FOGTABLEMODE, gGlobalFog.tableMode);
  if (raster & gpu::RASTERCAPS_FOGVERTEX) device->SetRenderState(gpu::RS_FOGVERTEXMODE, gGlobalFog.vertexMode);
  device->SetRenderState(gpu::RS_FOGSTART, FloatBits(fogStart_));
  device->SetRenderState(gpu::RS_FOGEND, FloatBits(fogEnd_));
  device->SetRenderState(gpu::RS_FOGDENSITY, FloatBits(gGlobalFog.density));
  device->SetRenderState(gpu::RS_FOGCOLOR, 0xFFFFFFFFu);
  // Scaling transforms change the length of normals, and lighting would come out too bright or
  // dark without this.
  device->SetRenderState(gpu::RS_NORMALIZENORMALS, 1);
}

// Run after the device has been set up or reset by direct calls, which leave the caches out of
// step with what the device holds.
void RenderTarget::ResetCaches() {
  ResetAllDeviceCaches();
  ResetPcodeCaches();  // the set-up re-established the lighting, ambient, fog and transforms
  TextureStageBlock::ResetDevice();
  ResetTextureStageCache();
  ResetPrimStateCache();
  ResetFrameCounter();
}

int RenderTarget::Open() {
  int opened = 0;
  switch (displayMode_) {
    case 0:
      opened = device_.OpenFullScreen();
      break;
    case 1:
      opened = device_.OpenWindowed();
      break;
    case 2:
      opened = device_.OpenExternal(false);
      break;
    case 3:
      opened = device_.OpenExternal(true);
      break;
    default:
      break;
  }
  if (!opened) return 0;
  g_openMode = displayMode_;
  // Saved at the first open only, so that a later open cannot record a ramp changed in the
  // meantime. The destructor puts this one back.
  if (!gammaSaved_) {
    gpuDevice_->GetGammaRamp(&savedGamma_);
    gammaSaved_ = 1;
  }
  ApplyStartingStates();
  device_.ApplyLightsAndMaterial();
  gScreenWidth = static_cast<float>(width_);
  gScreenHeight = static_cast<float>(height_);
  // Clearing depth without a depth buffer makes the whole clear fail, hence the test. The present
  // that follows shows the black frame at once.
  gpuDevice_->Clear(0, nullptr, gpu::CLEAR_TARGET | (depthStencil_ ? gpu::CLEAR_ZBUFFER : 0u), 0xFF000000u, 1.0f, 0);
  os::SleepMs(0);
  if (gpuDevice_->Present(nullptr, nullptr, nullptr, nullptr) == gpu::ERR_DEVICELOST) device_.WaitAndRestore();
  // Render methods are prepared once in a target's life. The destructor reads the same flag to
  // decide whether to release them.
  if (firstOpen_) {
    firstOpen_ = 0;
    if (gDisplayHooks.prepareRenderMethods) gDisplayHooks.prepareRenderMethods();
  }
  if (g_libraryWindow) setmousearea(0, 0, static_cast<int>(width_), static_cast<int>(height_));
  // One frame has already been presented above, so the count starts at 1.
  backBufferIndex_ = 1;
  if (gDisplayHooks.initBufferManager) {
    gDisplayHooks.initBufferManager(context_->GetMaxVertexBuffers(), context_->GetMaxIndexBuffers());
  }
  ResetCaches();
  return 1;
}

// Returns 0 in every case; a lost device is dealt with here and not reported. The frame is counted
// even without a device.
int RenderTarget::Present() {
  os::SleepMs(0);
  if (gpuDevice_ && gpuDevice_->Present(nullptr, nullptr, nullptr, nullptr) == gpu::ERR_DEVICELOST) {
    device_.WaitAndRestore();
  }
  // Runs through the back buffers plus the front one: with two back buffers it goes 1, 2, 0 and
  // round again.
  backBufferIndex_ = (backBufferIndex_ + 1) % (backBufferCount_ + 1);
  CountFrame();
  Profiler::FrameTick();
  return 0;
}

// Presents until the index wraps to 0: with two back buffers and index 1 that takes two frames.
void Device::PresentToFront() {
  while (owner_->backBufferIndex_ != 0) owner_->Present();
}

void Device::WaitAndRestore() {
  RenderTarget* t = owner_;
  gpu::Device* device = t->gpuDevice_;
  if (!device) return;
  gpu::Result level;
  // Holds the caller here for as long as the device is lost. The loop ends when the device is
  // usable again, needs a reset, or reports some other error.
  while ((level = device->TestCooperativeLevel()) == gpu::ERR_DEVICELOST) {
    t->lostCallback_();
    os::WindowMessage m;
    // One message is handled per pass, so the window can still be activated or closed while the
    // caller is blocked.
    if (os::PeekWindowMessage(&m, true)) os::DispatchWindowMessage(m);
  }
  // The device recovered without a reset, so its objects are intact and neither the caches nor the
  // callbacks are touched.
  if (level == gpu::OK) return;
  if (gpu::Failed(ResetDevice())) t->restoreFailedCallback_();
  t->ResetCaches();
  t->restoredCallback_();
}

uint8_t* Device::CreateImageBuffer(uint32_t* size) {
  const RenderTarget* t = owner_;
  // For example, 640 x 480 at 16 bits is 614400 bytes. A zero width or height yields a null
  // pointer and a reported size of 0.
  const uint32_t bytes = t->width_ * t->height_ * BytesPerPixel(t->usedDepth_);
  if (size) *size = bytes;
  return bytes ? static_cast<uint8_t*>(Alloc(bytes, "Image Buffer")) : nullptr;
}

// The buffer must hold at least the size CreateImageBuffer reports. Rows are stored top to bottom
// without padding; false means nothing was copied.
bool Device::ReadBackBuffer(uint8_t* buffer) {
  RenderTarget* t = owner_;
  if (!buffer || !t->gpuDevice_) return false;
  gpu::Surface* surface = nullptr;
  if (t->gpuDevice_->GetBackBuffer(0, gpu::BACKBUFFER_TYPE_MONO, &surface) != gpu::OK) return false;
  gpu::SurfaceDesc desc{};
  surface->GetDesc(&desc);
  gpu::LockedRect locked{};
  bool ok = surface->LockRect(&locked, nullptr, gpu::LOCK_READONLY) == gpu::OK;
  if (ok) {
    const uint32_t bytes = BytesPerPixel(t->usedDepth_);
    const uint32_t row = t->width_ * bytes;
    // Never past the surface's rows, whatever the target's size says.
    const uint32_t surfaceRow = desc.width * std::max<uint32_t>(FormatBitsPerPixel(desc.format) / 8, 1);
    // If the target is 640 wide at 4 bytes, a row is 2560 bytes, but a 512-wide surface supplies
    // just 2048; the rest of each buffer row keeps its old contents.
    const uint32_t copy = std::min({row, surfaceRow, static_cast<uint32_t>(locked.pitch)});
    const uint32_t rows = std::min(t->height_, desc.height);
    const uint8_t* src = static_cast<const uint8_t*>(locked.bits);
    // The two sides step differently: the buffer by its packed row, the surface by its pitch,
    // which may include padding.
    for (uint32_t y = 0; y < rows; ++y) std::memcpy(buffer + size_t{y} * row, src + size_t{y} * locked.pitch, copy);
    surface->UnlockRect();
  }
  // GetBackBuffer added a reference, which must be given up whether or not the lock succeeded, or
  // the next reset would fail.
  surface->Release();
  return ok;
}

// The target's display side going away.

RenderTarget::~RenderTarget() {
  // Everything that needs the device goes first: gamma, render methods, device objects, viewports
  // and surfaces. The device follows, and its window and window class go last.
  if (gpuDevice_ && gammaSaved_) gpuDevice_->SetGammaRamp(0, &savedGamma_);
  if (gpuDevice_ && !firstOpen_) RenderMethod::ReleaseAll();
  if (gpuDevice_ && gDisplayHooks.releaseDeviceObjects) gDisplayHooks.releaseDeviceObjects();
  while (viewPorts_) DestroyViewPort(viewPorts_);
  if (backBuffer_) backBuffer_->Release();
  if (depthStencil_) depthStencil_->Release();
  if (gpuDevice_) {
    // Another target may have made its own device current since, and that one must stay in place.
    if (::VORN::GetDevice() == gpuDevice_) SetDevice(nullptr);
    gpuDevice_->Release();
  }
  if (ownsWindow_ && g_libraryWindow) DestroyLibraryWindow();
  if (classRegistered_) {
    os::UnregisterWindowClass(className_);
    // The global flag is cleared only if this target's class is still the one in gWindowClass; a
    // later target may have registered another.
    if (std::strcmp(className_, gWindowClass.name) == 0) g_classRegistered = false;
  }
  Free(windowName_, windowNameSize_);
}

// Capability retrieval.

bool RetrieveCaps(bool windowed) {
  // Opens a hidden temporary target so that CreateDevice fills the capability record, then tears
  // it down. The result tells whether that open succeeded.
  Context* context = GetContext();
  if (!context || !GetAdapter()) return false;
  // The throw-away device must leave the display as it found it.
  RenderTarget* current = GetCurrentRenderTarget();
  gpu::Device* device = GetDevice();
  os::WindowHandle mainWindow = g_mainWindow;
  const bool libraryWindow = g_libraryWindow;

  // The throw-away target adopts its window as a host's, and switching to an
  // external mode destroys the library's window: keep that out of reach.
  g_mainWindow = nullptr;
  g_libraryWindow = false;
  RenderTarget* target = context->CreateRenderTarget();
  target->SetBitDepth(16);
  target->SetDepthBits(16);
  target->SetSize(640, 480);
  // A failed registration is not fatal, as the window is tried anyway; the class is unregistered
  // at the end only if this call registered it.
  const bool registered = os::RegisterWindowClass(kRetrievalName);
  os::WindowHandle window = os::CreateAppWindow(kRetrievalName, os::WINDOW_POS_CENTRED, os::WINDOW_POS_CENTRED,
                                                100, 100, os::WINDOW_HIDDEN | os::WINDOW_OPENGL, os::DefaultWindowProc);
  bool ok = false;
  if (window) {
    target->GetDevice().SetExternalWindow(&window);
    // The mode must be set before opening, because CreateDevice uses it to decide whether the
    // full-screen or the windowed record pointer is set.
    target->GetDevice().SetDisplayMode(windowed ? 3 : 2);
    g_retrieving = true;
    ok = target->GetDevice().OpenExternal(windowed) == 1;
    g_retrieving = false;
  }
  // The target goes before the window, since its device was created on that window.
  context->DestroyRenderTarget(target);
  if (window) os::DestroyAppWindow(window);
  if (registered) os::UnregisterWindowClass(kRetrievalName);
  g_mainWindow = mainWindow;
  g_libraryWindow = libraryWindow;
  // Opening the temporary target made its device current and destroying it cleared that, so the
  // earlier device and target are put back last.
  SetDevice(device);
  SetCurrentRenderTarget(current);
  return ok;
}

}  // namespace VORN
