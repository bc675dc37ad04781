// The call log shared by the stand-ins of later subsystems that the phase
// changes, the start-up and the shutdown call (audio/standin_phase.h,
// frontend/standin_fe.h, jex/standin_jex.h, match/core/vibration.h,
// net/standin_flow.h, presentation/standin_camera.h,
// career/standin_quicksim.h).
//
// Each stand-in counts its calls by name here and hands the name to the
// trace hook, so a test can read how often a service ran and in which order
// the services ran. Header only: the stand-in libraries use it without
// linking the shell. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

struct StandinLog {
  // Looked up by the caller's text: a name already counted costs no
  // allocation (some stand-ins run every frame).
  std::map<std::string, int, std::less<>> counts;
  // Called with the service's name on every call (null: none).
  void (*trace)(const char* name) = nullptr;

  int Count(const char* name) const {
    auto it = counts.find(name);
    return it == counts.end() ? 0 : it->second;
  }
};

inline StandinLog& STANDIN_log() {
  static StandinLog* log = new StandinLog;  // never destroyed: exit handlers may still log
  return *log;
}

inline void STANDIN_call(const char* name) {
  StandinLog& log = STANDIN_log();
  const std::string_view key(name ? name : "");
  if (auto it = log.counts.find(key); it != log.counts.end())
    ++it->second;
  else
    log.counts.emplace(std::string(key), 1);
  if (log.trace) log.trace(name);
}

inline void STANDIN_reset() {
  STANDIN_log().counts.clear();
  STANDIN_log().trace = nullptr;
}
