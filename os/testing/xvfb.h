// A virtual X server for tests that need a real window: starts Xvfb on a free
// display, points DISPLAY at it and gives everything back afterwards.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace ostest {

inline bool OnPath(const char* program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

class XvfbDisplay {
 public:
  XvfbDisplay() = default;
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;
  ~XvfbDisplay() { Stop(); }

  // Starts the server and sets DISPLAY; on failure returns false with the
  // reason (the caller skips its test with it).
  bool Start(std::string* reason) {
    if (!OnPath("Xvfb")) {
      *reason = "Xvfb cannot start: it is not installed (apt-get install xvfb)";
      return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      *reason = "Xvfb cannot start: no pipe";
      return false;
    }
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen", "0",
                          "640x480x24", "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // None of the test's standard streams: a server outliving a crashed test
    // must not hold the runner's output pipe open.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string display;
    if (rc == 0) {
      char buf[32];
      pollfd p{fds[0], POLLIN, 0};
      while (poll(&p, 1, 10000) > 0) {
        ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n <= 0) break;
        display.append(buf, static_cast<size_t>(n));
        if (display.find('\n') != std::string::npos) break;
      }
    } else {
      pid_ = 0;
    }
    close(fds[0]);
    while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
    if (display.empty()) {
      *reason = "Xvfb cannot start: it gave no display number";
      return false;
    }
    display_ = ":" + display;
    const char* old = std::getenv("DISPLAY");
    hadDisplay_ = old != nullptr;
    if (old) oldDisplay_ = old;
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
  }

  // Ends the server and puts DISPLAY back.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
    if (!display_.empty()) {
      if (hadDisplay_)
        setenv("DISPLAY", oldDisplay_.c_str(), 1);
      else
        unsetenv("DISPLAY");
      display_.clear();
    }
  }

  const std::string& Name() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_, oldDisplay_;
  bool hadDisplay_ = false;
};

}  // namespace ostest
