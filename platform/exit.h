// Exit handlers and fatal errors: the single way out of the program.
//
// Modules register exit handlers as they start; systemexit runs them from
// slot 63 down to slot 0 and ends the process. A platform failure is one text
// line ("FUNCTION - MESSAGE IN CAPITALS\n") passed to fatalerror, which hands
// it to the error hook; the default hook prints "ERROR: %s" on the alert
// channel, runs the exit handlers and ends the process with exit code 1.
#pragma once

#include <cstdarg>

using ExitHandlerFn = void (*)();
using ErrorHookFn = int (*)(const char* format, ...);

constexpr int EXIT_MAXHANDLERS = 64;
constexpr int FATAL_BUFFERSIZE = 512;

void addexithandler(ExitHandlerFn fn);
void removeexithandler(ExitHandlerFn fn);
void runexithandlers();

// Orderly end: runs the exit handlers, then exits with code 0. Each slot is
// emptied before its handler runs, so a handler that fails fatally (and so
// walks again) runs once and the handlers below it still run.
[[noreturn]] void systemexit();
// The same walk, ending with the given exit code (1 after a fatal error).
// Called on a thread other than the main thread it ends the process with
// _exit after the walk, leaving the main thread's statics alone.
[[noreturn]] void systemexitcode(int code);

int fatalerror(const char* format, ...) __attribute__((format(printf, 1, 2)));
int fatalerrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int vfatalerror(const char* format, va_list args);

// The error hook. The default prints and exits; tests install their own
// (which may return, in which case fatalerror returns the hook's result).
ErrorHookFn ERROR_gethook();
ErrorHookFn ERROR_sethook(ErrorHookFn hook);
int ERROR_defaulthook(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Records a source location that the default hook prints after the message.
void ERROR_setlocation(const char* file, int line);

// Debugging hook called where a precondition fails; does nothing.
void debugbreak();

// True once an exit walk has begun on some thread.
bool EXIT_inprogress();
