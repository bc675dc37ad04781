// Memory of the audio and video player: two hooks the host installs.
//
// The player's records and the video codec's frames are allocated through
// allocate(tag, size, flags, alignment, heap) and given back through
// release(block). AV_sethooks installs both together; with either null the
// default pair is used: the C library's aligned allocation.
#pragma once

#include <cstddef>

using AvAllocFn = void* (*)(const char* tag, size_t size, int flags, int alignment, int heap);
using AvFreeFn = void (*)(void* block);

void AV_sethooks(AvAllocFn allocate, AvFreeFn release);
// Null when the hook refuses. Alignment is a power of two (16 at least is
// used for frames).
void* AV_alloc(const char* tag, size_t size, int alignment);
void AV_free(void* block);
