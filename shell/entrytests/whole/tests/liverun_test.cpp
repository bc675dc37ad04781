// test-label: unsanitized
// The running game as a user meets it: the whole program in a child process,
// headless or on a virtual X server, read back through its diagnostic trace
// ("DIAG_TRACE", diag_trace.txt). Keys come from xdotool, a pad from the
// game's scripted pad ("TEST_VIRTUAL_PAD"), which the test drives through a
// pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/testing/xvfb.h"
#include "os/window.h"
#include "shell/diag.h"
#include "shell/gamemain.h"
#include "tools/shapetool/png_io.h"

// SDL's X11 back end leaves a D-Bus connection behind at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One trace line: its milliseconds, its kind and its "name=value" fields.
struct Line {
  long ms = 0;
  std::string kind;
  std::map<std::string, std::string> fields;
  double Num(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? -1e9 : std::strtod(it->second.c_str(), nullptr);
  }
  long Hex(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? 0 : std::strtol(it->second.c_str(), nullptr, 16);
  }
  const std::string& Text(const std::string& name) const {
    static const std::string none;
    auto it = fields.find(name);
    return it == fields.end() ? none : it->second;
  }
};

std::vector<Line> ReadTrace(const fs::path& path) {
  std::vector<Line> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream words(text);
    Line line;
    words >> line.ms >> line.kind;
    std::string word;
    while (words >> word) {
      const size_t eq = word.find('=');
      if (eq != std::string::npos)
        line.fields[word.substr(0, eq)] = word.substr(eq + 1);
      else
        line.fields[word] = "";
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<Line> Only(const std::vector<Line>& lines, const std::string& kind) {
  std::vector<Line> out;
  for (const Line& l : lines)
    if (l.kind == kind) out.push_back(l);
  return out;
}

// One run of the game in a scratch folder of its own.
class GameRun {
 public:
  GameRun(const std::string& name, std::vector<std::string> args) : args_(std::move(args)) {
    folder_ = fs::current_path() / ("liverun_" + name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::create_directory_symlink(fs::path(KIVO_TEST_BINARY_DIR) / "data", folder_ / "data");
    for (const char* sub : {"run", "share", "config"}) fs::create_directories(folder_ / sub);
    fs::permissions(folder_ / "run", fs::perms::owner_all);
  }
  ~GameRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (padFd_ >= 0) close(padFd_);
    if (!::testing::Test::HasFailure()) fs::remove_all(folder_);
  }

  // video: "dummy" or "x11". pad: attach the virtual pad. memoryLimit: the
  // child's address space in bytes (0: none).
  void Start(const char* video, bool pad = false, rlim_t memoryLimit = 0) {
    int fds[2] = {-1, -1};
    if (pad) {
      ASSERT_EQ(pipe(fds), 0);
    }
    std::fflush(nullptr);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      if (pad) close(fds[1]);
      RunChild(video, pad ? fds[0] : -1, memoryLimit);
    }
    if (pad) {
      close(fds[0]);
      padFd_ = fds[1];
    }
  }

  // The game as `make run` starts it: the built program itself, run in the
  // scratch folder (which holds data/ as the build folder does). pad: a named
  // pipe "pad.fifo" in the folder drives the scripted pad the program
  // attaches ("TEST_VIRTUAL_PAD"); Pad() writes to it.
  void StartProgram(const char* video, bool pad) {
    const std::string fifo = (folder_ / "pad.fifo").string();
    if (pad) {
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      args_.push_back("TEST_VIRTUAL_PAD=" + fifo);
    }
    std::fflush(nullptr);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      SetUpChild(video);
      static std::vector<std::string> words;
      static std::vector<char*> argv;
      words.assign(1, std::string(KIVO_TEST_BINARY_DIR) + "/kivo2005");
      words.insert(words.end(), args_.begin(), args_.end());
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(96);
    }
    if (!pad) return;
    // The pipe opens for writing once the program's pad reads it.
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (padFd_ < 0 && Clock::now() < end) {
      padFd_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (padFd_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(padFd_, 0) << Output();
    fcntl(padFd_, F_SETFL, 0);
  }

  // Seconds of processor time the child has used, all its threads (Mesa's
  // rasteriser threads among them); false once it has ended (gone, or
  // a zombie not yet waited for).
  bool CpuSeconds(double* seconds) const {
    *seconds = 0.0;
    if (pid_ <= 0) return false;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text;
    std::getline(in, text);
    // The fields after the command's closing parenthesis, from the third:
    // the state, ..., user time (the 14th) and system time (the 15th) in
    // clock ticks.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    double ticks = 0.0;
    bool running = false;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
      if (n == 3) running = field != "Z" && field != "X";
      if (n >= 14) ticks += std::strtod(field.c_str(), nullptr);
    }
    *seconds = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    return running;
  }

  // A wait of `seconds` is spent once that much wall time has passed and
  // the child has had that much processor time, or (at the latest) after
  // four times the wall time. A loaded machine gives the child less of each
  // second: a run that is still working is not cut off for it, while a
  // child that hangs idle, or spins, still ends the wait in bounded time.
  class Budget {
   public:
    Budget(const GameRun& run, int seconds) : run_(run), seconds_(seconds), start_(Clock::now()) {
      run.CpuSeconds(&cpuStart_);
    }
    bool Spent() const {
      const double wall = std::chrono::duration<double>(Clock::now() - start_).count();
      if (wall >= 4.0 * seconds_) return true;
      if (wall < seconds_) return false;
      // A child that has ended uses no more: the wall time alone counts.
      double cpu = 0.0;
      return !run_.CpuSeconds(&cpu) || cpu - cpuStart_ >= seconds_;
    }

   private:
    const GameRun& run_;
    double seconds_;
    Clock::time_point start_;
    double cpuStart_ = 0.0;
  };

  // Waits for the exit; false when it does not come in time (the child is
  // then killed). Time as a Budget counts it.
  bool Wait(int seconds) {
    const Budget budget(*this, seconds);
    while (!budget.Spent()) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Waits until the trace holds a line that passes; the line, or none.
  bool WaitFor(const std::function<bool(const Line&)>& pass, Line* found = nullptr, int seconds = 10) {
    const Budget budget(*this, seconds);
    while (!budget.Spent()) {
      for (const Line& l : Trace()) {
        if (pass(l)) {
          if (found) *found = l;
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void Pad(const std::string& command) {
    const std::string line = command + "\n";
    ASSERT_EQ(write(padFd_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  std::vector<Line> Trace() const { return ReadTrace(folder_ / DIAG_TRACEFILE); }
  std::string Output() const {
    std::ifstream in(folder_ / "output.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int ExitCode() const { return exitCode_; }
  const fs::path& Folder() const { return folder_; }

 private:
  void SetUpChild(const char* video) {
    setenv("SDL_VIDEODRIVER", video, 1);
    setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    if (FILE* out = std::fopen((folder_ / "output.txt").c_str(), "w")) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
    if (chdir(folder_.c_str()) != 0) _exit(97);
  }

  [[noreturn]] void RunChild(const char* video, int padFd, rlim_t memoryLimit) {
    setenv("SDL_VIDEODRIVER", video, 1);
    setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    if (FILE* out = std::fopen((folder_ / "output.txt").c_str(), "w")) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
    if (chdir(folder_.c_str()) != 0) _exit(97);
    if (memoryLimit) {
      const rlimit limit{memoryLimit, memoryLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    // The pipe drives the scripted pad the game attaches, as a named pipe
    // does for the built program.
    if (padFd >= 0) args_.push_back("TEST_VIRTUAL_PAD=/dev/fd/" + std::to_string(padFd));
    static std::vector<std::string> words;
    static std::vector<char*> argv;
    words.assign(1, "kivo2005");
    words.insert(words.end(), args_.begin(), args_.end());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    GAME_entry(static_cast<int>(words.size()), argv.data());
    _exit(98);
  }

  std::vector<std::string> args_;
  fs::path folder_;
  pid_t pid_ = 0;
  int padFd_ = -1;
  int exitCode_ = -1;
};

// xdotool on the virtual display; its output.
std::string Xdotool(const std::string& args) {
  const std::string cmd = "timeout 20 xdotool " + args + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The game's window, focused; "" when it did not appear.
std::string FocusGameWindow() {
  // A search can end empty when a window goes while it runs (SDL makes and
  // drops a hidden window as it loads GL): it is asked again then.
  std::string id;
  for (int attempt = 0; attempt < 3 && id.empty(); ++attempt) id = Xdotool("search --sync --name '^KIVO 2005$'");
  if (const size_t nl = id.find('\n'); nl != std::string::npos) id = id.substr(0, nl);
  if (!id.empty()) Xdotool("windowfocus --sync " + id);
  return id;
}

// The render manager's count at its shut-down: "render: F match frames
// drawn, P frames presented".
bool MatchFrames(const std::string& out, int* frames, int* presented) {
  const size_t at = out.find(" match frames drawn");
  if (at == std::string::npos) return false;
  const size_t line = out.rfind("render: ", at);
  return line != std::string::npos &&
         std::sscanf(out.c_str() + line, "render: %d match frames drawn, %d frames presented", frames, presented) == 2;
}

class LiveRunTest : public ::testing::Test {
 protected:
  void StartDisplay() {
    std::string reason;
    if (!xvfb_.Start(&reason)) GTEST_SKIP() << reason;
    if (!ostest::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (apt-get install xdotool)";
  }
  ostest::XvfbDisplay xvfb_;
};

// Sub-steps each match pass spent showing goal replays (the match waits
// while one plays): one entry per "BE_END", from the replays' "REPLAY_START"
// and "REPLAY_END" lines between it and its "BE_PASS".
std::vector<long> ReplaySubSteps(const std::vector<Line>& trace) {
  std::vector<long> passes;
  long steps = 0, start = -1;
  for (const Line& l : trace) {
    if (l.kind == "BE_PASS") steps = 0, start = -1;
    if (l.kind == "REPLAY_START") start = static_cast<long>(l.Num("sub-step"));
    if (l.kind == "REPLAY_END" && start >= 0) steps += static_cast<long>(l.Num("sub-step")) - start, start = -1;
    if (l.kind == "BE_END") passes.push_back(steps);
  }
  return passes;
}

// Unpaced on the virtual clock: every match ends by play after two halves of
// five seconds of play ("HALF_SECONDS" 5, each after five seconds in which
// the teams walk to their kick-off rows), the next game's match too; the third game's match ends by
// the auto-exit.
// The match plays in its own display slot with vertical sync ("VSYNC_MODE" 3).
// The seed is fixed, so the run is the same on a loaded machine as on an
// idle one; a goal in play shows its replay, whose game time the check below
// counts apart (whether this seed scores depends on how the match plays).
TEST_F(LiveRunTest, MatchesEndByPlayInTheirOwnSlotOnTheVirtualClock) {
  GameRun run("virtual", {"-skip_fe=1", "LOOP_VIRTUAL_CLOCK=1", "DIAG_TRACE=1", "HALF_SECONDS=5",
                          "SIMRAND_SEED=1", "AUTO_EXIT_ENABLED=1", "AUTO_EXIT_BE_PASSES=3",
                          "AUTO_EXIT_TIMEOUT_IN_FRAMES=30", "VSYNC_MODE=3", "RESOLUTION=800x600x32"});
  run.Start("dummy");
  ASSERT_TRUE(run.Wait(180)) << run.Output();
  EXPECT_EQ(run.ExitCode(), 0) << run.Output();
  const std::vector<Line> trace = run.Trace();
  const std::vector<Line> ends = Only(trace, "BE_END");
  const std::vector<long> replays = ReplaySubSteps(trace);
  ASSERT_EQ(replays.size(), ends.size());
  // Two matches played to their end (a level quick match goes on to extra
  // time and the shoot-out, each period a pass of its own), then the
  // auto-exit's pass.
  ASSERT_GE(ends.size(), 5u) << run.Output();
  int finished = 0;
  for (size_t i = 0; i < ends.size(); ++i) {
    const Line& pass = ends[i];
    const bool last = i + 1 == ends.size();
    const int exit = static_cast<int>(pass.Num("exit"));
    if (last) EXPECT_EQ(exit, 4);
    if (!last) EXPECT_TRUE(exit == 1 || exit == 2) << i << ": " << exit;
    finished += exit == 2;
    EXPECT_EQ(pass.Text("mode"), "800x600") << i;
    EXPECT_EQ(pass.Num("vsync"), 1) << i;
    EXPECT_EQ(pass.Num("frontenddisplay"), 0) << i;
    EXPECT_EQ(pass.Num("vsyncpresents"), pass.Num("presents")) << i;
    if (last) continue;
    // A period: its start, the kick-off wait and the play up to the whistle
    // and beyond, 50 ticks a second of game time on the virtual clock. A
    // goal's replay runs game time at a sixtieth a sub-step while the match
    // takes no tick. The render at each 15-second wrap of the loop's clock
    // counts no game time, so a long period (a shoot-out runs a minute and
    // more) trails its ticks by a sixtieth a wrap; one render a sixtieth of
    // clock.
    EXPECT_GT(pass.Num("aiticks"), 100) << i;
    const double wraps = std::floor(pass.Num("renders") / 60.0 / 15.0);
    EXPECT_NEAR(pass.Num("gametime") + wraps / 60.0, pass.Num("aiticks") / 50.0 + replays[i] / 60.0, 0.1)
        << i << ": replay sub-steps " << replays[i];
  }
  EXPECT_EQ(finished, 2);
  ASSERT_EQ(ends.back().Num("exit"), 4);
  // The auto-exit's pass ends after its 30 frames.
  EXPECT_NEAR(ends.back().Num("renders"), 31, 2);
}

// Keys and a pad reach the front end and the match on the ticks they are
// held: in the front end the keyboard's left and the pad's right choose
// sides and a key starts the match; in the match a button key, the camera
// key, the pause key and a pad button reach the decoded frames and the
// match's requests. On the real clock the match renders at the display's
// rate, and the auto-exit after 900 frames ends it after about fifteen
// seconds: long enough that a loaded machine, slow over the earlier keys,
// still has the match running when the camera and pause keys are let go.
TEST_F(LiveRunTest, KeysAndPadReachTheFrontEndAndTheMatch) {
  StartDisplay();
  if (IsSkipped()) return;
  GameRun run("keys", {"DIAG_TRACE=1", "STANDIN_FE_PLAY_FRAMES=-1", "OPTIONS/HALF_LENGTH=10", "WINDOWED=1",
                       "AUTO_EXIT_ENABLED=1", "AUTO_EXIT_FE_PASSES=2", "AUTO_EXIT_BE_PASSES=1",
                       "AUTO_EXIT_TIMEOUT_IN_FRAMES=900"});
  run.Start("x11", true);
  ASSERT_FALSE(FocusGameWindow().empty()) << run.Output();
  ASSERT_TRUE(run.WaitFor([](const Line& l) { return l.kind == "FE_ENTER"; })) << run.Output();

  auto feEntry = [&](long bits, Line* found) {
    return run.WaitFor([bits](const Line& l) { return l.kind == "FE_INPUT" && (l.Hex("word0") & bits); },
                       found);
  };
  // The keyboard's left: one step towards the home side.
  Xdotool("keydown Left");
  Line kbd;
  const bool left = feEntry(1 << 11, &kbd);
  Xdotool("keyup Left");
  ASSERT_TRUE(left) << run.Output();
  // The pad's right: towards the away side.
  run.Pad("a 0 32767");
  Line pad;
  const bool right = feEntry(1 << 10, &pad);
  run.Pad("a 0 0");
  ASSERT_TRUE(right) << run.Output();
  EXPECT_NE(kbd.Num("entry"), pad.Num("entry"));
  // Return starts the match.
  Xdotool("keydown Return");
  const bool started = run.WaitFor([](const Line& l) { return l.kind == "BE_PASS"; });
  Xdotool("keyup Return");
  ASSERT_TRUE(started) << run.Output();

  // The keyboard's "a" (a button) while held, on the keyboard's controller.
  const std::string kbdDevice = kbd.Text("entry"), padDevice = pad.Text("entry");
  auto beInput = [&](const std::string& device, Line* found) {
    return run.WaitFor(
        [&device](const Line& l) {
          return l.kind == "BE_INPUT" && l.Text("device") == device && l.Hex("buttons");
        },
        found, 5);
  };
  Xdotool("keydown a");
  Line key;
  const bool keyInMatch = beInput(kbdDevice, &key);
  Xdotool("keyup a");
  EXPECT_TRUE(keyInMatch) << run.Output();
  // The pad's first button.
  run.Pad("b 0 1");
  Line button;
  const bool padInMatch = beInput(padDevice, &button);
  run.Pad("b 0 0");
  EXPECT_TRUE(padInMatch) << run.Output();
  // The camera key ("2": camera style 1) and the pause key, both seen when
  // let go. The camera key is tapped: its press and release may fall between
  // two reads of the keyboard (a loaded machine pumps its events late), and
  // the request is made all the same. The pause key is held until the match
  // has played on past two of its views (ten ticks apart).
  auto holdForTicks = [&](const char* key) {
    long seen = -1;
    for (const Line& l : Only(run.Trace(), "BE_VIEW")) seen = std::max(seen, static_cast<long>(l.Num("tick")));
    Xdotool(std::string("keydown ") + key);
    const bool held =
        run.WaitFor([seen](const Line& l) { return l.kind == "BE_VIEW" && l.Num("tick") >= seen + 20; });
    Xdotool(std::string("keyup ") + key);
    return held;
  };
  // One tap: a loaded machine credits several ticks at once, and the
  // request of the key's release must survive the samples taken for them.
  Xdotool("key 2");
  EXPECT_TRUE(run.WaitFor([](const Line& l) { return l.kind == "BE_REQUEST" && l.Num("code") == 15; }, nullptr, 5));
  EXPECT_TRUE(holdForTicks("Escape")) << run.Output();
  EXPECT_TRUE(
      run.WaitFor([](const Line& l) { return l.kind == "BE_INTERRUPT" && l.Num("kind") == 1; }, nullptr, 15));

  // 900 frames: on a loaded machine well over the 15 s they take at 60 Hz.
  ASSERT_TRUE(run.Wait(120)) << run.Output();
  EXPECT_EQ(run.ExitCode(), 0) << run.Output();
  const std::vector<Line> trace = run.Trace();
  // Each key held for a run of ticks shows on consecutive ticks only while
  // held: its lines are a block, not scattered over the match.
  std::vector<long> ticks;
  for (const Line& l : Only(trace, "BE_INPUT"))
    if (l.Text("device") == kbdDevice) ticks.push_back(static_cast<long>(l.Num("tick")));
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks.back() - ticks.front() + 1, static_cast<long>(ticks.size()));
  // Both devices were on their sides in the match.
  EXPECT_EQ(key.Num("controller") != button.Num("controller"), true);
  const std::vector<Line> ends = Only(trace, "BE_END");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].Num("exit"), 4);
  // The loop is paced to the refresh, not free-running: never faster than
  // the 60 Hz it paces to, and the fifteen-second run lasts its fifteen
  // seconds. A busy machine may make it slower; speed is the benchmarks' to
  // measure.
  EXPECT_LE(ends[0].Num("fps"), 66.0);
  EXPECT_GE(ends[0].Num("seconds"), 13.4);
}

// A person playing: kicks by the players a device steers ("BE_KICK" lines:
// the kicker's statistics row as it stands after the kick). True once the
// device's controller has kicked a pass and a shot that the row counts.
struct HumanKicks {
  bool pass = false, shot = false;
  void Read(const std::vector<Line>& trace, double controller) {
    for (const Line& l : Only(trace, "BE_KICK")) {
      if (l.Num("controller") != controller) continue;
      pass = pass || l.Num("passes") >= 1;
      shot = shot || l.Num("shots") >= 1;
    }
  }
  bool Both() const { return pass && shot; }
};

// Plays like a person watching the screen (the "BE_VIEW" lines, as
// nothing is drawn yet): with the ball he runs at the goal his side
// attacks, passes once and shoots from the other half; without it he runs
// at the ball and tackles an opponent who has it near him. press(button,
// down) and stick(x, y) (-1, 0 or 1; x right, y up) drive the device. The
// loop ends once the controller's kicks count a pass and a shot, or after
// `seconds`.
void PlaySeeing(GameRun& run, const std::function<void(const char*, bool)>& press,
                const std::function<void(int, int)>& stick, double controller, int seconds, HumanKicks* kicks) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  long seen = -1;
  int sinceBall = 0;
  while (Clock::now() < end && !kicks->Both()) {
    const std::vector<Line> trace = run.Trace();
    kicks->Read(trace, controller);
    const Line* view = nullptr;
    for (const Line& l : trace)
      if (l.kind == "BE_VIEW" && l.Num("controller") == controller) view = &l;
    if (!view || static_cast<long>(view->Num("tick")) == seen) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    seen = static_cast<long>(view->Num("tick"));
    const double goal = view->Num("goal"), x = view->Num("x"), z = view->Num("z");
    const bool mine = view->Num("owner") == 1;
    sinceBall = mine ? sinceBall + 1 : 0;
    const double toX = mine ? -x : view->Num("ballx") - x, toZ = mine ? goal * 3000.0 - z : view->Num("ballz") - z;
    // The match's heading of that way (turns from +z toward +x), then the
    // stick that gives it under the view angle: atan2(up, right) plus the view.
    const double heading = std::atan2(toX, toZ) / (2.0 * M_PI);
    const double raw = (heading - view->Num("view") / 1024.0) * 2.0 * M_PI;
    const double right = std::cos(raw), up = std::sin(raw);
    stick(right > 0.38 ? 1 : right < -0.38 ? -1 : 0, up > 0.38 ? 1 : up < -0.38 ? -1 : 0);
    const char* button = nullptr;
    if (mine && !kicks->pass) button = "pass";
    if (mine && kicks->pass && goal * z > 300.0 && sinceBall > 1) button = "shot";
    if (!mine && view->Num("owner") == 3 && std::hypot(toX, toZ) < 200.0) button = "lob";
    if (button) {
      press(button, true);
      // Held over several frames: a loaded machine may run a frame long.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::string(button) == "shot" ? 300 : 150));
      press(button, false);
    }
  }
  stick(0, 0);
}

// The front end's side choice puts the keyboard on the home side (Left),
// Return starts the match, and the keys then play the home side's
// controlled player: his passes and shots count in the match's statistics.
// The game runs as `make run` starts it, and the person takes his time:
// the front end waits for him rather than starting a match of its own.
TEST_F(LiveRunTest, KeyboardPlaysTheHomeSideThroughTheFrontEnd) {
  StartDisplay();
  if (IsSkipped()) return;
  GameRun run("keyboardhuman", {"DIAG_TRACE=1", "WINDOWED=1", "HALF_SECONDS=300"});
  run.StartProgram("x11", false);
  const std::string window = FocusGameWindow();
  ASSERT_FALSE(window.empty()) << run.Output();
  ASSERT_TRUE(run.WaitFor([](const Line& l) { return l.kind == "FE_ENTER"; })) << run.Output();
  std::this_thread::sleep_for(std::chrono::seconds(20));
  for (const Line& l : run.Trace()) ASSERT_NE(l.kind, "BE_PASS") << "the front end started a match by itself";
  Xdotool("windowfocus --sync " + window);
  Xdotool("keydown Left");
  Line side;
  const bool left =
      run.WaitFor([](const Line& l) { return l.kind == "FE_INPUT" && (l.Hex("word0") & (1 << 11)); }, &side);
  Xdotool("keyup Left");
  ASSERT_TRUE(left) << run.Output();
  Xdotool("keydown Return");
  const bool started = run.WaitFor([](const Line& l) { return l.kind == "BE_PASS"; });
  Xdotool("keyup Return");
  ASSERT_TRUE(started) << run.Output();
  // The keyboard's controller: the one its keys reach in the match.
  Xdotool("keydown s");
  Line input;
  const bool reached = run.WaitFor(
      [&side](const Line& l) { return l.kind == "BE_INPUT" && l.Text("device") == side.Text("entry"); },
      &input);
  Xdotool("keyup s");
  ASSERT_TRUE(reached) << run.Output();
  // The shipped key map: S pass, D shot, A lob (the tackle off the ball);
  // the arrows move.
  const std::map<std::string, std::string> keys = {{"pass", "s"}, {"shot", "d"}, {"lob", "a"}};
  std::string held;
  HumanKicks kicks;
  PlaySeeing(
      run,
      [&](const char* b, bool down) {
        // The keys go to the focused window: take the focus back first (a
        // loaded machine's window manager may have moved it).
        if (down) Xdotool("windowfocus --sync " + window);
        Xdotool(std::string(down ? "keydown " : "keyup ") + keys.at(b));
      },
      [&](int x, int y) {
        std::string want = std::string(y > 0 ? " Up" : y < 0 ? " Down" : "") + (x > 0 ? " Right" : x < 0 ? " Left" : "");
        if (want == held) return;
        if (!held.empty()) Xdotool("keyup" + held);
        if (!want.empty()) Xdotool("keydown" + want);
        held = want;
      },
      input.Num("controller"), 180, &kicks);
  EXPECT_TRUE(kicks.pass) << run.Output();
  EXPECT_TRUE(kicks.shot) << run.Output();
  // The keyboard's controller plays the home side.
  for (const Line& l : Only(run.Trace(), "BE_KICK"))
    if (l.Num("controller") == input.Num("controller")) {
      EXPECT_EQ(l.Num("side"), 0);
    }
}

// "SIDE_SELECT" with "-skip_fe=1" gives the first pad (a scripted pad the
// program attaches for the test) the home side, and the pad then plays the
// home side's controlled player: his passes and shots count in the match's
// statistics, which the program writes out at the match's end.
TEST_F(LiveRunTest, APadGivenASideBySideSelectPlaysTheMatch) {
  StartDisplay();
  if (IsSkipped()) return;
  GameRun run("padhuman", {"-skip_fe=1", "SIDE_SELECT=h", "DIAG_TRACE=1", "WINDOWED=1", "HALF_SECONDS=300"});
  run.StartProgram("x11", true);
  ASSERT_TRUE(run.WaitFor([](const Line& l) { return l.kind == "BE_PASS"; }, nullptr, 30)) << run.Output();
  // Button 1 (pass) while held reaches a controller of the home side.
  run.Pad("b 1 1");
  Line input;
  const bool reached =
      run.WaitFor([](const Line& l) { return l.kind == "BE_INPUT" && (l.Hex("buttons") & 0x4); }, &input);
  run.Pad("b 1 0");
  ASSERT_TRUE(reached) << run.Output();
  // The shipped pad map: button 1 pass, 2 shot, 0 lob (the tackle off the
  // ball); axes 0 and 1 the movement stick.
  const std::map<std::string, int> buttons = {{"pass", 1}, {"shot", 2}, {"lob", 0}};
  HumanKicks kicks;
  PlaySeeing(
      run,
      [&](const char* b, bool down) { run.Pad("b " + std::to_string(buttons.at(b)) + (down ? " 1" : " 0")); },
      [&](int x, int y) {
        run.Pad("a 0 " + std::to_string(x * 32767));
        run.Pad("a 1 " + std::to_string(-y * 32767));
      },
      input.Num("controller"), 180, &kicks);
  EXPECT_TRUE(kicks.pass) << run.Output();
  EXPECT_TRUE(kicks.shot) << run.Output();
  // The pad's controller plays the home side.
  for (const Line& l : Only(run.Trace(), "BE_KICK"))
    if (l.Num("controller") == input.Num("controller")) {
      EXPECT_EQ(l.Num("side"), 0);
    }
}

// While another window holds the focus the game stands still in the focus
// check: the match clock holds, and runs on once the focus is back.
TEST_F(LiveRunTest, FocusLostHoldsTheMatchClock) {
  StartDisplay();
  if (IsSkipped()) return;
  GameRun run("focus", {"-skip_fe=1", "DIAG_TRACE=1", "OPTIONS/HALF_LENGTH=10", "WINDOWED=1",
                        "AUTO_EXIT_ENABLED=1", "AUTO_EXIT_BE_PASSES=1", "AUTO_EXIT_TIMEOUT_IN_FRAMES=180"});
  run.Start("x11");
  const std::string game = FocusGameWindow();
  ASSERT_FALSE(game.empty()) << run.Output();
  Line pass;
  ASSERT_TRUE(run.WaitFor([](const Line& l) { return l.kind == "BE_PASS"; }, &pass)) << run.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Focus changes in the match (the game may have started without it).
  auto focus = [&pass](const char* change) {
    return [&pass, change](const Line& l) {
      return l.kind == "FOCUS" && l.ms >= pass.ms && l.fields.count(change);
    };
  };

  ASSERT_TRUE(os::InitVideo("x11"));
  os::WindowHandle other = os::CreateAppWindow("Another program", 0, 0, 200, 150, 0, os::DefaultWindowProc);
  ASSERT_NE(other, nullptr);
  const std::string otherId = Xdotool("search --sync --name '^Another program$'");
  Xdotool("windowfocus --sync " + otherId);
  Line lost;
  const bool gotLost = run.WaitFor(focus("lost"), &lost);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  Xdotool("windowfocus --sync " + game);
  ASSERT_TRUE(gotLost) << run.Output();
  Line gained;
  EXPECT_TRUE(run.WaitFor(focus("gained"), &gained));
  ASSERT_TRUE(run.Wait(30)) << run.Output();
  os::DestroyAppWindow(other);
  os::ShutdownVideo();

  EXPECT_EQ(run.ExitCode(), 0) << run.Output();
  // Not a moment of game time between losing and regaining the focus.
  EXPECT_GE(gained.ms - lost.ms, 600);
  EXPECT_EQ(gained.Text("gametime"), lost.Text("gametime"));
  // The match then ran on: its 180 frames took the focus loss longer than
  // their game time.
  const std::vector<Line> ends = Only(run.Trace(), "BE_END");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_GT(ends[0].Num("gametime"), gained.Num("gametime"));
  // Frames are rendered on game time only: never more than it allows (a
  // loaded machine may drop frames while the clock catches up, never add).
  EXPECT_LE(ends[0].Num("renders") / 60.0, ends[0].Num("gametime") + 0.25);
  EXPECT_GT(ends[0].Num("seconds") - ends[0].Num("gametime"), 0.5);
}

// A match the front end starts plays on the completed match preload: its
// formations, CPU tactics and set plays load as they do with "SKIP_FE".
// (Its ball tables still arrive too late and are built from the tuning
// instead.) The front end's 3-D player starts the animation system on the
// preloaded kit first, and gives it back whole for the match's start.
TEST_F(LiveRunTest, AMatchFromTheFrontEndPlaysOnThePreloadedData) {
  GameRun run("fematch",
              {"STANDIN_FE_PLAY_FRAMES=10", "LOOP_VIRTUAL_CLOCK=1", "HALF_SECONDS=5", "AUTO_EXIT_ENABLED=1",
               "AUTO_EXIT_FE_PASSES=2", "AUTO_EXIT_BE_PASSES=1", "AUTO_EXIT_TIMEOUT_IN_FRAMES=120", "DIAG_TRACE=1"});
  run.Start("dummy");
  ASSERT_TRUE(run.Wait(60)) << run.Output();
  EXPECT_EQ(run.ExitCode(), 0) << run.Output();
  const std::string out = run.Output();
  EXPECT_NE(out.find("Entering Game"), std::string::npos) << out;
  for (const char* refusal : {"none loaded", "MISSING FROM", "do not fit", "Animation::Init -"})
    EXPECT_EQ(out.find(refusal), std::string::npos) << refusal << "\n" << out;
  Line player;
  ASSERT_TRUE(run.WaitFor([](const Line& l) { return l.kind == "FE_PLAYER"; }, &player, 1)) << run.Output();
  EXPECT_EQ(player.Num("figure"), 1);
  EXPECT_EQ(player.Num("flag"), 1);
  EXPECT_TRUE(run.WaitFor([](const Line& l) { return l.kind == "BE_PASS"; }, nullptr, 1));
}

// On a display the scene renderer opens the screen target in the game's
// window, the render manager links the render-method module with nothing
// unresolved, frames are cleared and presented, the match's frames are
// drawn, the stand-ins' texts are drawn in the built-in font (the
// auto-exit's on-screen print in the last frame, saved through the frame
// hook) and the renderer's shut-down leaves no object linked.
TEST_F(LiveRunTest, TheRendererOpensItsTargetLinksTheMethodModuleAndDrawsTexts) {
  StartDisplay();
  if (IsSkipped()) return;
  // The shipped settings keep the debug texts off: this run reads them.
  GameRun run("device", {"-skip_fe=1", "DIAG_TRACE=1", "WINDOWED=1", "AUTO_EXIT_ENABLED=1",
                         "AUTO_EXIT_BE_PASSES=1", "AUTO_EXIT_TIMEOUT_IN_FRAMES=60",
                         "SGR_DISABLE_PERFORMANCE_STATS=0"});
  const fs::path png = run.Folder() / "last.png";
  setenv("KIVO_FRAME_PNG", ("0:" + png.string()).c_str(), 1);
  run.Start("x11");
  unsetenv("KIVO_FRAME_PNG");
  ASSERT_TRUE(run.Wait(60)) << run.Output();
  EXPECT_EQ(run.ExitCode(), 0) << run.Output();
  const std::string out = run.Output();
  for (const char* line : {"render: screen target open", "render: vornrm.o linked, 14 objects constructed\n",
                           "render: renderer shut down, no object linked\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  for (const char* refusal : {"Failed to resolve", "dlopen:", "Pcode refused", "not saved", "did not load"})
    EXPECT_EQ(out.find(refusal), std::string::npos) << refusal << "\n" << out;
  // Every frame is presented; the match's frames among them.
  int frames = 0, presented = 0;
  ASSERT_TRUE(MatchFrames(out, &frames, &presented)) << out;
  EXPECT_GE(presented, 30);
  EXPECT_GE(frames, 1);
  EXPECT_LE(frames, presented);

  // The last frame: the clear colour with "Onscreen Print" from (60, 40)
  // and "Message: " over "Autoexit shutdown" from (60, 70), white, in the
  // default font (anti-aliased, about 14 rows a line), and the frame rate
  // the match's frames switched on ("PC fps:" from (width - 155, 30));
  // nothing else drawn.
  shapetool::Image image;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png.string(), &image, &error)) << error;
  ASSERT_GE(image.width, 320);
  ASSERT_GE(image.height, 240);
  auto litIn = [&](int x0, int y0, int x1, int y1, uint32_t* brightest) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t c = image.pixels[static_cast<size_t>(y) * image.width + x] & 0xFFFFFF;
        n += c != 0;
        if (brightest && c > *brightest) *brightest = c;
      }
    return n;
  };
  uint32_t titleTop = 0, messageTop = 0, rateTop = 0;
  const int title = litIn(55, 36, 60 + 14 * 10, 60, &titleTop);        // "Onscreen Print"
  const int message = litIn(55, 66, 60 + 17 * 10, 106, &messageTop);   // "Message:", "Autoexit shutdown"
  const int rate = litIn(image.width - 160, 26, image.width, 52, &rateTop);  // "PC fps:..."
  // Each text is there, in white at its strokes' cores.
  EXPECT_GT(title, 14 * 8) << title;
  EXPECT_GT(message, 25 * 8) << message;
  EXPECT_GT(rate, 7 * 8) << rate;
  EXPECT_EQ(titleTop, 0xFFFFFFu);
  EXPECT_EQ(messageTop, 0xFFFFFFu);
  EXPECT_EQ(rateTop, 0xFFFFFFu);
  EXPECT_EQ(litIn(0, 0, image.width, image.height, nullptr), title + message + rate);
  EXPECT_EQ(image.pixels[static_cast<size_t>(image.height - 1) * image.width + image.width - 1] & 0xFFFFFF, 0u);
}

// The match drawn under a virtual X server only reads the match: each pass
// of the windowed run ends after the same ticks on the same state hash as
// the same run on the headless driver, which draws nothing (both on the
// same match seed), and as a headless run without the particle effects. The scene's variables at the first frame ("rmvars.txt")
// are the same too: the looks, the world view and the first update depend
// on the match and its seed only. The match is played in the rain, so the
// drawn run draws the rain and the crowd's flags too: neither may move it.
TEST_F(LiveRunTest, TheDrawnMatchLeavesItsHashAsHeadless) {
  StartDisplay();
  if (IsSkipped()) return;
  const std::vector<std::string> args = {"-skip_fe=1",          "LOOP_VIRTUAL_CLOCK=1",  "DIAG_TRACE=1",
                                         "HALF_SECONDS=5",      "WINDOWED=1",            "SIMRAND_SEED=7",
                                         "AUTO_EXIT_ENABLED=1", "AUTO_EXIT_BE_PASSES=2", "AUTO_EXIT_TIMEOUT_IN_FRAMES=60",
                                         "RM_DUMP_VARIABLES=1",  "WV_WEATHER=1"};
  // The three runs side by side: the drawn one is by far the longest.
  GameRun windowed("drawnwindowed", args);
  windowed.Start("x11");
  GameRun headless("drawnheadless", args);
  headless.Start("dummy");
  std::vector<std::string> noParticles = args;
  noParticles.push_back("PARTICLES=0");
  GameRun plain("drawnnoparticles", noParticles);
  plain.Start("dummy");
  ASSERT_TRUE(headless.Wait(120)) << headless.Output();
  EXPECT_EQ(headless.ExitCode(), 0) << headless.Output();
  EXPECT_EQ(headless.Output().find("render: screen target open"), std::string::npos);
  ASSERT_TRUE(plain.Wait(120)) << plain.Output();
  EXPECT_EQ(plain.ExitCode(), 0) << plain.Output();
  // Every frame of the windowed run is drawn and presented on the software
  // rasteriser: some 6,000 frames, slow on a loaded machine.
  ASSERT_TRUE(windowed.Wait(600)) << windowed.Output();
  EXPECT_EQ(windowed.ExitCode(), 0) << windowed.Output();
  int frames = 0, presented = 0;
  ASSERT_TRUE(MatchFrames(windowed.Output(), &frames, &presented)) << windowed.Output();
  EXPECT_GE(frames, 2);

  // The same passes (a level match plays on to extra time and the
  // shoot-out, then the second match is ended by the auto-exit), each ended
  // on the same tick in the same state.
  const std::vector<Line> expected = Only(headless.Trace(), "BE_END"), ends = Only(windowed.Trace(), "BE_END");
  ASSERT_GE(ends.size(), 2u) << windowed.Output();
  ASSERT_EQ(ends.size(), expected.size());
  for (size_t i = 0; i < ends.size(); ++i) {
    EXPECT_EQ(ends[i].Num("exit"), expected[i].Num("exit")) << i;
    EXPECT_EQ(ends[i].Num("aiticks"), expected[i].Num("aiticks")) << i;
    EXPECT_FALSE(ends[i].Text("hash").empty()) << i;
    EXPECT_EQ(ends[i].Text("hash"), expected[i].Text("hash")) << i;
  }
  const std::vector<Line> withoutParticles = Only(plain.Trace(), "BE_END");
  ASSERT_EQ(withoutParticles.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(withoutParticles[i].Text("hash"), expected[i].Text("hash")) << i;
  // The scene's variable bindings ("pVar…" words, set or null) exist only
  // where a scene is loaded, and so do the crowd flags' records, which the
  // scene's flag objects turn and choose from the render side's own random
  // draws, and the trophy's transform, which its object's load starts as the
  // identity: every other value must match.
  const auto read = [](const fs::path& path) {
    std::ifstream in(path);
    std::string text, line;
    while (std::getline(in, line))
      if (line.find(".pVar") == std::string::npos && line.rfind("smallFlags.", 0) != 0 &&
          line.rfind("trophy.transform", 0) != 0)
        text += line + "\n";
    return text;
  };
  const std::string drawnVars = read(windowed.Folder() / "rmvars.txt");
  const std::string headlessVars = read(headless.Folder() / "rmvars.txt");
  ASSERT_FALSE(headlessVars.empty());
  // Both teams' figures stand on the field in their records, the crowd
  // shows its first frame.
  EXPECT_NE(headlessVars.find("\nplayer[3].bOnField = 1\n"), std::string::npos);
  EXPECT_NE(headlessVars.find("\nplayer[14].bOnField = 1\n"), std::string::npos);
  EXPECT_NE(headlessVars.find("\nnet[WV_TEAM_HOME].k = -124\n"), std::string::npos);
  EXPECT_TRUE(drawnVars == headlessVars) << "rmvars.txt differs between the drawn and the headless run";
}

// A pixel of a saved picture (0xRRGGBB; black outside it) at a place of
// the virtual screen, scaled to the picture's size.
uint32_t PixelAt(const shapetool::Image& image, double screenW, double screenH, double x, double y) {
  const int px = static_cast<int>(x * image.width / screenW), py = static_cast<int>(y * image.height / screenH);
  if (px < 0 || py < 0 || px >= image.width || py >= image.height) return 0;
  return image.pixels[static_cast<size_t>(py) * image.width + px] & 0xFFFFFFu;
}
int Red(uint32_t c) { return static_cast<int>(c >> 16 & 0xFF); }
int Green(uint32_t c) { return static_cast<int>(c >> 8 & 0xFF); }
int Blue(uint32_t c) { return static_cast<int>(c & 0xFF); }
// Grass: green well above red and blue.
bool IsGrass(uint32_t c) { return Green(c) > Red(c) + 12 && Green(c) > Blue(c) + 12; }
bool IsDark(uint32_t c) { return Red(c) + Green(c) + Blue(c) < 60; }
// The colour's hue and saturation without its brightness (the light on a
// shirt changes only its brightness): the shares of red and green.
double ChromaDistance(uint32_t a, uint32_t b) {
  const double sa = Red(a) + Green(a) + Blue(a) + 1e-9, sb = Red(b) + Green(b) + Blue(b) + 1e-9;
  return std::hypot(Red(a) / sa - Red(b) / sb, Green(a) / sa - Green(b) / sb);
}

// The seeded match as the broadcast camera shows it under a virtual X
// server, saved at a few frames (the teams walking out and lining up at
// the kick-off, and play), read at the places the render manager traced
// for those frames ("RM_SHOT" lines): the grass inside the centre circle
// is green; above the far touch line stand the stands (neither grass nor
// the clear colour); and the players' shirts show their own team's kit
// colour where they stand. The picture of frame 900 is kept as the build's
// artefact (artefacts/match_screenshot.png in the build folder) for a
// person to look at.
TEST_F(LiveRunTest, TheMatchPictureShowsGrassStandsAndEachPlayersKitWhereTheyAre) {
  StartDisplay();
  if (IsSkipped()) return;
  const int kFrames[] = {300, 450, 600, 900};
  // The kick-off fade: black at the first frames, half way at the 16th, gone
  // by the 40th (it keeps the loop's virtual clock).
  const int kFadeFrames[] = {2, 16, 40};
  GameRun run("picture", {"-skip_fe=1", "LOOP_VIRTUAL_CLOCK=1", "DIAG_TRACE=1", "HALF_SECONDS=5", "WINDOWED=1",
                          "SIMRAND_SEED=7", "AUTO_EXIT_ENABLED=1", "AUTO_EXIT_BE_PASSES=1",
                          "AUTO_EXIT_TIMEOUT_IN_FRAMES=960", "SCREENSHOT_FRAME=900",
                          "SCREENSHOT_FILE=frame900.png"});
  std::string frames;
  for (int f : kFadeFrames) frames += std::to_string(f) + ":" + (run.Folder() / ("frame" + std::to_string(f) + ".png")).string() + ";";
  for (int f : kFrames)
    if (f != 900) frames += std::to_string(f) + ":" + (run.Folder() / ("frame" + std::to_string(f) + ".png")).string() + ";";
  setenv("KIVO_FRAME_PNG", frames.c_str(), 1);
  run.Start("x11");
  unsetenv("KIVO_FRAME_PNG");
  const bool ended = run.Wait(120);
  // The artefact, whatever the checks below find.
  const fs::path kept = fs::path(KIVO_TEST_BINARY_DIR) / "artefacts";
  fs::create_directories(kept);
  std::error_code copied;
  fs::copy_file(run.Folder() / "frame900.png", kept / "match_screenshot.png", fs::copy_options::overwrite_existing,
                copied);
  ASSERT_TRUE(ended) << run.Output();
  EXPECT_EQ(run.ExitCode(), 0) << run.Output();
  EXPECT_FALSE(copied) << copied.message();

  // The traced places, frame by frame.
  struct Shot {
    double width = 0, height = 0;
    std::map<std::string, Line> points;
    std::vector<Line> figures;
  };
  std::map<int, Shot> shots;
  Shot* shot = nullptr;
  for (const Line& l : run.Trace()) {
    if (l.kind == "RM_SHOT") {
      shot = &shots[static_cast<int>(l.Num("frame"))];
      shot->width = l.Num("width");
      shot->height = l.Num("height");
    } else if (shot && l.kind == "RM_SHOT_POINT") {
      shot->points[l.Text("name")] = l;
    } else if (shot && l.kind == "RM_SHOT_FIGURE") {
      shot->figures.push_back(l);
    }
  }
  ASSERT_EQ(shots.size(), std::size(kFrames) + std::size(kFadeFrames)) << run.Output();

  // The fade, at the centre circle's grass: the same places (the camera
  // waits for the kick-off) black, then darker than once the fade is over.
  {
    std::vector<double> light[3];
    for (size_t i = 0; i < std::size(kFadeFrames); ++i) {
      const Shot& s = shots.at(kFadeFrames[i]);
      shapetool::Image image;
      std::string error;
      ASSERT_TRUE(shapetool::ReadPng((run.Folder() / ("frame" + std::to_string(kFadeFrames[i]) + ".png")).string(),
                                     &image, &error))
          << error;
      for (const char* name : {"grass0", "grass1", "grass2", "grass3"}) {
        const Line& p = s.points.at(name);
        const uint32_t c = PixelAt(image, s.width, s.height, p.Num("x"), p.Num("y"));
        light[i].push_back(Red(c) + Green(c) + Blue(c));
      }
      shots.erase(kFadeFrames[i]);
    }
    for (size_t k = 0; k < light[0].size(); ++k) {
      EXPECT_LT(light[0][k], 30) << "grass" << k << " at frame " << kFadeFrames[0];
      EXPECT_GT(light[1][k], light[0][k] + 20) << "grass" << k;
      EXPECT_LT(light[1][k], light[2][k] * 0.85) << "grass" << k;
    }
  }

  int grassSeen = 0, grassGreen = 0, standsSeen = 0, standsShown = 0, players = 0, ownKit = 0;
  std::string misses;
  for (const auto& [frame, s] : shots) {
    shapetool::Image image;
    std::string error;
    ASSERT_TRUE(shapetool::ReadPng((run.Folder() / ("frame" + std::to_string(frame) + ".png")).string(), &image,
                                   &error))
        << error;
    auto onScreen = [&s](const Line& l, double margin) {
      return l.Num("depth") > 0 && l.Num("x") >= margin && l.Num("y") >= margin && l.Num("x") < s.width - margin &&
             l.Num("y") < s.height - margin;
    };
    // The grass inside the centre circle.
    for (const char* name : {"grass0", "grass1", "grass2", "grass3"}) {
      const Line& p = s.points.at(name);
      if (!onScreen(p, 2)) continue;
      const uint32_t c = PixelAt(image, s.width, s.height, p.Num("x"), p.Num("y"));
      ++grassSeen;
      grassGreen += IsGrass(c);
      if (!IsGrass(c)) misses += "frame " + std::to_string(frame) + " " + name + " " + std::to_string(c) + "\n";
    }
    // The far touch line: the one higher on the screen. The stands rise
    // beyond it: going up a column of the picture from just above the line,
    // the grass ends within 150 rows, and the 50 rows above its end are not
    // the clear colour but the crowd's many colours (a sky or a plain
    // backdrop would be one colour). Three columns, as a figure or the
    // linesman may stand in one.
    const Line& t0 = s.points.at("touch0");
    const Line& t1 = s.points.at("touch1");
    const Line& far = t0.Num("y") < t1.Num("y") ? t0 : t1;
    if (onScreen(far, 60)) {
      const int top = static_cast<int>(far.Num("y") * image.height / s.height);
      for (const double dx : {-40.0, 0.0, 40.0}) {
        const int x = static_cast<int>((far.Num("x") + dx) * image.width / s.width);
        if (x < 0 || x >= image.width) continue;
        auto at = [&](int y) { return image.pixels[static_cast<size_t>(y) * image.width + x] & 0xFFFFFFu; };
        int y = top - 6;
        while (y > 0 && y > top - 150 && IsGrass(at(y))) --y;
        int dark = 0, steps = 0;
        for (int k = 1; k <= 50 && y - k >= 0; ++k) {
          const uint32_t a = at(y - k + 1), b = at(y - k);
          dark += IsDark(b);
          steps += std::abs(Red(a) - Red(b)) + std::abs(Green(a) - Green(b)) + std::abs(Blue(a) - Blue(b)) > 60;
        }
        const bool shown = !IsGrass(at(y)) && dark <= 5 && steps >= 4;
        ++standsSeen;
        standsShown += shown;
        if (!shown)
          misses += "frame " + std::to_string(frame) + " stands at column " + std::to_string(x) + ": grass ends at row " +
                    std::to_string(y) + ", " + std::to_string(dark) + " dark, " + std::to_string(steps) + " steps\n";
      }
    }
    // Each outfield player or goalkeeper in view: the pixels round his
    // chest that are near either team's shirt colour are nearer his own.
    uint32_t outfield[2] = {0, 0};
    for (const Line& f : s.figures)
      if (f.Num("kit") == 0 || f.Num("kit") == 2) outfield[f.Num("kit") == 0 ? 0 : 1] = f.Hex("shirt");
    ASSERT_GT(ChromaDistance(outfield[0], outfield[1]), 0.15) << "the teams' shirts look alike";
    for (const Line& f : s.figures) {
      const int team = static_cast<int>(f.Num("team"));
      if (team > 1 || f.Num("visible") != 1 || !onScreen(f, 4)) continue;
      const uint32_t own = f.Hex("shirt"), other = outfield[1 - team];
      int forOwn = 0, forOther = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const uint32_t c = PixelAt(image, s.width, s.height, f.Num("x") + dx, f.Num("y") + dy);
          if (IsDark(c)) continue;
          const double a = ChromaDistance(c, own), b = ChromaDistance(c, other);
          if (std::min(a, b) > 0.2) continue;
          (a < b ? forOwn : forOther)++;
        }
      ++players;
      ownKit += forOwn > forOther;
      if (forOwn <= forOther)
        misses += "frame " + std::to_string(frame) + " figure " + f.Text("figure") + " at " + f.Text("x") + "," +
                  f.Text("y") + ": " + std::to_string(forOwn) + " own, " + std::to_string(forOther) + " other\n";
    }
  }
  // The kick-off shows the centre circle and the far side; players are in
  // view in every frame. A player may stand on the grass looked at, or in
  // front of another: most (not all) places show what lies there.
  EXPECT_GE(grassSeen, 4);
  EXPECT_GE(grassGreen * 4, grassSeen * 3) << grassGreen << " of " << grassSeen << "\n" << misses;
  EXPECT_GE(standsSeen, 3);
  EXPECT_GE(standsShown * 3, standsSeen * 2) << standsShown << " of " << standsSeen << "\n" << misses;
  EXPECT_GE(players, 10);
  EXPECT_GE(ownKit * 4, players * 3) << ownKit << " of " << players << "\n" << misses;
}

// The clock panel's score in play: the render manager traces each new
// score ("RM_SCORE frame=F home=H away=A") and, in a saved frame, the
// score's box ("RM_SHOT_SCORE"); the box holds lit digits on the dark panel
// in both halves of its width (" 0 - 0 ": a digit each side of the hyphen).
// No text that reaches the HUD's text atlas ("RM_ATLAS_TEXT") is a
// placeholder of the language data, and the watermark reads "LIVE".
TEST_F(LiveRunTest, TheClockPanelShowsTheScoreAndTheHudNoPlaceholder) {
  StartDisplay();
  if (IsSkipped()) return;
  GameRun run("score", {"-skip_fe=1", "LOOP_VIRTUAL_CLOCK=1", "DIAG_TRACE=1", "WINDOWED=1", "AUTO_EXIT_ENABLED=1",
                        "AUTO_EXIT_BE_PASSES=1", "SIMRAND_SEED=7", "HALF_SECONDS=5",
                        "AUTO_EXIT_TIMEOUT_IN_FRAMES=640"});
  const fs::path png = run.Folder() / "score.png";
  setenv("KIVO_FRAME_PNG", ("600:" + png.string()).c_str(), 1);
  run.Start("x11");
  unsetenv("KIVO_FRAME_PNG");
  ASSERT_TRUE(run.Wait(240)) << run.Output();
  EXPECT_EQ(run.ExitCode(), 0) << run.Output();
  const std::vector<Line> trace = run.Trace();

  const std::vector<Line> scores = Only(trace, "RM_SCORE"), boxes = Only(trace, "RM_SHOT_SCORE");
  ASSERT_FALSE(scores.empty()) << "the score was never built";
  ASSERT_EQ(boxes.size(), 1u) << "the score is not drawn in the picture";
  const Line& box = boxes[0];
  const Line* shown = nullptr;
  for (const Line& l : scores)
    if (l.Num("frame") <= 600) shown = &l;
  ASSERT_TRUE(shown);
  EXPECT_EQ(box.Num("home"), shown->Num("home"));
  EXPECT_EQ(box.Num("away"), shown->Num("away"));

  shapetool::Image image;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png.string(), &image, &error)) << error;
  // Text pixels: white, or the flash's gold; the panel's are dark blue.
  auto lit = [](uint32_t c) { return Red(c) > 170 && Green(c) > 150; };
  int litHalf[2] = {0, 0}, dark = 0, all = 0;
  for (int y = 0; y < static_cast<int>(box.Num("height")); ++y)
    for (int x = 0; x < static_cast<int>(box.Num("width")); ++x) {
      const uint32_t c = PixelAt(image, 640, 480, box.Num("left") + x, box.Num("top") + y);
      ++all;
      if (lit(c)) ++litHalf[x < box.Num("width") / 2 ? 0 : 1];
      dark += Blue(c) >= Red(c) && Red(c) + Green(c) + Blue(c) < 200;
    }
  EXPECT_GE(litHalf[0], 10) << "no home digit";
  EXPECT_GE(litHalf[1], 10) << "no away digit";
  EXPECT_GE(dark, all / 2) << "not on the panel";

  int atlasTexts = 0;
  bool live = false;
  for (const Line& l : Only(trace, "RM_ATLAS_TEXT")) {
    const std::string& text = l.Text("text");
    ++atlasTexts;
    live |= text == "LIVE";
    EXPECT_EQ(text.find("Match_text"), std::string::npos) << text;
    EXPECT_EQ(text.find("Menu_text"), std::string::npos) << text;
  }
  EXPECT_GE(atlasTexts, 30);  // the team and player names, the instructions, the watermark
  EXPECT_TRUE(live);
}

// The second half is a pass of its own, whose scene loads again with the
// figures' heads: a frame of it shows no model as the loader's magenta
// placeholder box (the second half's kick-off, the players near the
// camera).
TEST_F(LiveRunTest, TheSecondHalfDrawsEveryModelItLoads) {
  StartDisplay();
  if (IsSkipped()) return;
  constexpr int kFrame = 3400;
  GameRun run("secondhalf", {"-skip_fe=1", "LOOP_VIRTUAL_CLOCK=1", "DIAG_TRACE=1", "HALF_SECONDS=5", "WINDOWED=1",
                             "SIMRAND_SEED=7", "AUTO_EXIT_ENABLED=1", "AUTO_EXIT_TIMEOUT_IN_FRAMES=3420"});
  const fs::path png = run.Folder() / "secondhalf.png";
  setenv("KIVO_FRAME_PNG", (std::to_string(kFrame) + ":" + png.string()).c_str(), 1);
  run.Start("x11");
  unsetenv("KIVO_FRAME_PNG");
  ASSERT_TRUE(run.Wait(240)) << run.Output();
  EXPECT_EQ(run.ExitCode(), 0) << run.Output();
  // The frame lies in the second pass.
  const std::vector<Line> ends = Only(run.Trace(), "BE_END");
  ASSERT_GE(ends.size(), 1u) << run.Output();
  ASSERT_LT(ends[0].Num("renders"), kFrame - 100) << "the first half ran past the frame looked at";
  shapetool::Image image;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png.string(), &image, &error)) << error;
  int magenta = 0;
  for (uint32_t c : image.pixels) magenta += Red(c & 0xFFFFFFu) > 200 && Blue(c & 0xFFFFFFu) > 200 && Green(c & 0xFFFFFFu) < 60;
  EXPECT_EQ(magenta, 0) << "placeholder pixels in the second half";
  EXPECT_EQ(run.Output().find("drawn as the placeholder"), std::string::npos) << run.Output();
}

// A fatal refusal at start-up (no room for the 280 MB swap check) prints its
// own message and nothing after it, and the run fails.
TEST_F(LiveRunTest, AFatalStartUpExitPrintsOnlyItsOwnMessage) {
#ifdef KIVO_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
  GameRun run("fatal", {"-skip_fe=1", "LOOP_VIRTUAL_CLOCK=1"});
  run.Start("dummy", false, rlim_t{400} << 20);
  ASSERT_TRUE(run.Wait(60));
  EXPECT_EQ(run.ExitCode(), 1);
  const std::string out = run.Output();
  EXPECT_NE(out.find("280 MB"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// With "VIDEO" set the game opens with the data set's clip as its intro
// movie; under widescreen the 4:3 picture stands between black side bars,
// 80 pixels wide at 640 x 480 (the 20th frame the renderer ends, saved
// through the frame hook).
TEST_F(LiveRunTest, TheIntroMoviePlaysLetterboxedUnderWidescreen) {
  StartDisplay();
  if (IsSkipped()) return;
  GameRun run("intro", {"VIDEO=1", "OPTIONS/WIDESCREEN=1", "WINDOWED=1", "DIAG_TRACE=1", "LOOP_VIRTUAL_CLOCK=1",
                        "AUTO_EXIT_ENABLED=1", "AUTO_EXIT_FE_PASSES=1", "AUTO_EXIT_TIMEOUT_IN_FRAMES=30",
                        "STANDIN_FE_PLAY_FRAMES=-1"});
  const fs::path png = run.Folder() / "intro.png";
  setenv("KIVO_FRAME_PNG", ("20:" + png.string()).c_str(), 1);
  run.Start("x11");
  unsetenv("KIVO_FRAME_PNG");
  ASSERT_TRUE(run.Wait(60)) << run.Output();
  EXPECT_EQ(run.ExitCode(), 0) << run.Output();
  Line intro;
  ASSERT_TRUE(run.WaitFor([](const Line& l) { return l.kind == "FE_INTRO"; }, &intro, 1)) << run.Output();
  EXPECT_GE(intro.Num("shown"), 20);
  EXPECT_GE(intro.Num("new"), 1);
  shapetool::Image image;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png.string(), &image, &error)) << error;
  ASSERT_EQ(image.width, 640);
  auto at = [&](int x, int y) { return image.pixels[static_cast<size_t>(y) * 640 + x]; };
  for (int y : {5, 240, 475}) {
    EXPECT_EQ(at(40, y) & 0xFFFFFFu, 0u) << y;
    EXPECT_EQ(at(600, y) & 0xFFFFFFu, 0u) << y;
  }
  const uint32_t blue = at(80 + 597 * 3 / 4, 160);  // the clip's last bar, 0 0 191
  EXPECT_LE(blue & 0xFFFF00u, 0x060600u) << std::hex << blue;
  EXPECT_NEAR(static_cast<int>(blue & 0xFF), 191, 6);
}

}  // namespace
