#include "platform/exit.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "platform/print.h"

namespace {

ExitHandlerFn g_handlers[EXIT_MAXHANDLERS];
std::atomic<ErrorHookFn> g_hook{ERROR_defaulthook};
const char* g_errorFile = nullptr;
int g_errorLine = 0;

// The thread that owns the exit walk. A second thread that tries to leave
// (a fatal error on a worker while the main thread shuts down) parks until
// the owner ends the process, so two walks never race each other.
std::atomic<std::thread::id> g_exitOwner{};

// Each slot is emptied before its handler runs: a handler that fails fatally
// starts the walk again from the top, and that nested walk must find it gone
// (and every handler already run gone too), so each runs at most once and the
// ones below it still run.
void WalkHandlers() {
  for (int slot = EXIT_MAXHANDLERS - 1; slot >= 0; --slot) {
    ExitHandlerFn fn = g_handlers[slot];
    g_handlers[slot] = nullptr;
    if (fn) fn();
  }
}

// On Linux the main thread's id equals the process id.
bool OnMainThread() { return gettid() == getpid(); }

void FormatMessage(char (&buffer)[FATAL_BUFFERSIZE], const char* format, va_list args) {
  if (!format) {
    buffer[0] = 0;
    return;
  }
  std::vsnprintf(buffer, sizeof(buffer), format, args);
}

}  // namespace

void addexithandler(ExitHandlerFn fn) {
  if (!fn) return;
  for (auto h : g_handlers)
    if (h == fn) return;
  for (auto& h : g_handlers) {
    if (!h) {
      h = fn;
      return;
    }
  }
}

void removeexithandler(ExitHandlerFn fn) {
  for (auto& h : g_handlers) {
    if (h == fn) {
      h = nullptr;
      return;
    }
  }
}

void runexithandlers() { WalkHandlers(); }

bool EXIT_inprogress() { return g_exitOwner.load() != std::thread::id{}; }

void systemexitcode(int code) {
  std::thread::id none{};
  std::thread::id self = std::this_thread::get_id();
  if (!g_exitOwner.compare_exchange_strong(none, self) && none != self) {
    // Another thread is already leaving; it will end the process.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  WalkHandlers();
  std::fflush(nullptr);
  // From a worker, the C runtime's exit would destroy statics under the main
  // thread's feet while it still runs; the handlers have closed what needed
  // closing, so the worker ends the process at once.
  if (!OnMainThread()) _exit(code);
  std::exit(code);
}

void systemexit() { systemexitcode(0); }

int ERROR_defaulthook(const char* format, ...) {
  char text[FATAL_BUFFERSIZE];
  va_list args;
  va_start(args, format);
  FormatMessage(text, format, args);
  va_end(args);
  PRINT_alert("ERROR: %s", text);
  if (g_errorFile) PRINT_alert("FILE %s LINE %d\n", g_errorFile, g_errorLine);
  systemexitcode(1);
}

ErrorHookFn ERROR_gethook() { return g_hook.load(); }

ErrorHookFn ERROR_sethook(ErrorHookFn hook) { return g_hook.exchange(hook ? hook : ERROR_defaulthook); }

void ERROR_setlocation(const char* file, int line) {
  g_errorFile = file;
  g_errorLine = line;
}

int vfatalerror(const char* format, va_list args) {
  char text[FATAL_BUFFERSIZE];
  FormatMessage(text, format, args);
  return fatalerror("%s", text);
}

int fatalerror(const char* format, ...) {
  char text[FATAL_BUFFERSIZE];
  va_list args;
  va_start(args, format);
  FormatMessage(text, format, args);
  va_end(args);
  return g_hook.load()("%s", text);
}

int fatalerrorf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = vfatalerror(format, args);
  va_end(args);
  return r;
}

void debugbreak() {}
