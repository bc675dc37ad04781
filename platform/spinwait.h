// Short waits between threads: most file operations finish, and a worker
// queues its next one, within microseconds, while a sleep and the wake after
// it cost tens of microseconds (far more on a busy machine). A waiter
// therefore watches for its condition a little while before it sleeps.
#pragma once

#include <emmintrin.h>

#include <chrono>

constexpr int SPIN_MICROS = 50;

// Polls done() for up to micros microseconds; true as soon as it holds,
// false when the time ran out (done() is asked once more at the end).
template <typename Done>
bool SPIN_until(Done done, int micros = SPIN_MICROS) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
  do {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      _mm_pause();
    }
  } while (std::chrono::steady_clock::now() < until);
  return done();
}
