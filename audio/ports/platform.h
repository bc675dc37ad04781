// Port: what audio, the sound library and the commentary use of the
// platform library. Memory, settings, files, tasks, time and maths are the
// list presentation shares (presentation/ports/platform.h; conventions:
// presentation/ports/port.h), with two differences:
// - MATH_rand: audio and the commentary draw AUDRAND_next (audio/audrand.h)
//   in its place, so that nothing they choose moves another generator.
// - The streaming reader (platform/strm.h): the project's reader is one
//   block per sink with a ring of chunk buffers. STRM_memsize, STRM_create,
//   STRM_open, STRM_openchunks, STRM_nextchunk, STRM_releasechunk,
//   STRM_getpending, STRM_getstate, STRM_setreadlimit, STRM_stop and
//   STRM_destroy are its own operations under those names (STRM_create and
//   STRM_memsize size sources, channels and sinks); STRM_getbacklog, the
//   buffer space counted right after creation, is its ring size (adapter
//   below).
#pragma once

#include <cstdint>

#include "audio/audrand.h"
#include "platform/strm.h"
#include "presentation/ports/platform.h"

namespace port {

inline uint32_t STRM_getbacklog(StrmSink* reader) { return reader ? STRM_ringsize(reader) : 0; }

}  // namespace port
