// A recorder of presentation's render calls (port::RenderCalls): while one
// lives, every call through port::Render() is written as one line of text
// (the slot's name and its arguments) instead of reaching the renderer, so
// a test reads what presentation asked the renderer to do, in order,
// without a device. Tests only; one recorder at a time.
#pragma once

#include <string>
#include <vector>

class RenderCallRecorder {
 public:
  RenderCallRecorder();
  ~RenderCallRecorder();
  RenderCallRecorder(const RenderCallRecorder&) = delete;
  RenderCallRecorder& operator=(const RenderCallRecorder&) = delete;

  const std::vector<std::string>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }

  // Writes a line (the recording functions' way in).
  static void Note(const std::string& line);

 private:
  std::vector<std::string> calls_;
};
