// Our way and the baseline's take turns inside every iteration, so whatever
// else the machine is doing falls on both alike; each is timed by the CPU time
// of this thread, which leaves out the time other work takes the core away.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

namespace benchratio {

inline double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs ours() then base() once per iteration and returns ours' time over the
// baseline's (also shown as the counter `name`), or 0 when the baseline took
// no measurable time.
template <class Ours, class Base>
double Alternate(benchmark::State& state, const char* name, Ours&& ours, Base&& base) {
  double oursSeconds = 0, baseSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    ours();
    const double t1 = ThreadSeconds();
    base();
    const double t2 = ThreadSeconds();
    oursSeconds += t1 - t0;
    baseSeconds += t2 - t1;
  }
  if (baseSeconds <= 0) return 0;
  state.counters[name] = oursSeconds / baseSeconds;
  return oursSeconds / baseSeconds;
}

}  // namespace benchratio
