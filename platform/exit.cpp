#include "platform/exit.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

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

void WalkHandlers() {
  for (int slot = EXIT_MAXHANDLERS - 1; slot >= 0; --slot) {
    ExitHandlerFn fn = g_handlers[slot];
    if (fn) fn();
    g_handlers[slot] = nullptr;
  }
}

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
