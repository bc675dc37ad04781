// Threads at one of seven priority codes, the main-thread record, waits for
// threads to end and sleeps.
//
// Priority codes: -3 idle, -2 lowest, -1 below normal, 0 normal, 1 above
// normal, 2 highest, 3 time critical; any other code means normal. They are
// best effort: without the permission to raise a priority a thread runs at
// the one it has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/thread.h"

struct ThreadRecord {
  uintptr_t user;  // a word for the caller
  os::Thread* handle;
  uint64_t id;
};

// In place of a record: the calling thread. A null record stands for the
// recorded main thread where an operation allows it.
inline ThreadRecord* const THREAD_SELF = reinterpret_cast<ThreadRecord*>(~static_cast<uintptr_t>(0));

using ThreadFn0 = void (*)();
using ThreadFn1 = void (*)(void* arg);
// Called with 1 before a thread is started and with 0 afterwards.
using ThreadHookFn = void (*)(int starting);

ThreadHookFn THREAD_sethook(ThreadHookFn hook);

// Start a thread (the word after the function is ignored); true when it
// runs. The creator returns once the new thread has taken its start data.
bool THREAD_create(ThreadRecord* record, ThreadFn0 fn, uint32_t ignored, size_t stackSize, int priority);
bool THREAD_createwitharg(ThreadRecord* record, ThreadFn1 fn, void* arg, uint32_t ignored, size_t stackSize,
                          int priority);
bool THREAD_setpriority(ThreadRecord* record, int code);
int THREAD_getpriority(ThreadRecord* record);
// First call only: records the calling thread as the main thread and
// registers an exit handler that closes its handle.
void THREAD_setmainthread();
bool THREAD_iscurrent(ThreadRecord* record);
bool THREAD_isdone(ThreadRecord* record);
// Waits until the thread has ended or the platform ticks have passed (0:
// without limit); true when it ended.
bool THREAD_waitdone(ThreadRecord* record, int32_t ticks);
// Ends the thread (at its next blocking call; THREAD_SELF at once) and
// closes its handle.
void THREAD_kill(ThreadRecord* record);
void THREAD_close(ThreadRecord* record);
[[noreturn]] void THREAD_exit();
void THREAD_sleep(uint32_t ms);
// Sleeps ticks x 1000 / tick frequency milliseconds (100 Hz when no timer
// runs).
void THREAD_sleepticks(int32_t ticks);
