/*
 * Turns diagnostic messages into text and passes them to output devices. PRINT_vprint is the
 * common path: it drops text whose channel is off, formats the rest once, and calls each device
 * that is on. The channel and device tables are shared, unlocked module state; the functions that
 * consult the switches first set the defaults through EnsureInit. The environment is applied again
 * after each switch or rename, so its words override what the program asked for. The file log is
 * one more device, whose descriptor is opened and closed separately from the tables.
 */
#include "platform/print.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/debugout.h"
#include "platform/exit.h"

namespace {

constexpr unsigned kOn = 1;
// Marks the built-in channels, the group that PRINT_NUVEL switches together. It survives
// PRINT_init, which clears only kOn.
constexpr unsigned kPlatform = 2;

struct Channel {
  const char* name;
  unsigned flags;
};

struct Device {
  const char* name;
  PrintOutputFn output;
  unsigned flags;
};

// The order must match the PrintChannel values, because BuildTables uses the position as the
// channel number.
const char* const kChannelNames[14] = {"all",        "nuvel",    "alert", "general", "memory",
                                       "connection", "graphics", "file",  "input",   "system",
                                       "3d",         "font",     "codec", "math"};

Channel g_channels[PRINT_MAXCHANNELS];
Device g_devices[PRINT_MAXDEVICES];
bool g_initialised = false;
bool g_tablesBuilt = false;

// Fills the built-in entries once per process. PRINT_reset does not undo this, so a built-in
// channel or device renamed by the program keeps its new name through the next PRINT_init.
void BuildTables() {
  if (g_tablesBuilt) return;
  g_tablesBuilt = true;
  for (int i = 0; i < 14; ++i) g_channels[i] = {kChannelNames[i], kPlatform};
  g_devices[PRINTDEV_CONSOLE] = {"console", PRINT_console, kOn};
  g_devices[PRINTDEV_DEBUGGER] = {"debugger", PRINT_debugger, kOn};
  g_devices[PRINTDEV_FILELOG] = {"file log", PRINTFILE_print, 0};
}

// Length of the shared beginning of a word and a name, without regard to case.
int SharedBeginning(const char* word, const char* name) {
  // Only the name is folded to lower case here; the word must already be lower case, as
  // ForEachWord delivers it. "mem" against "Memory" gives 3.
  int n = 0;
  while (word[n] && name[n]) {
    char a = word[n], b = name[n];
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) break;
    ++n;
  }
  return n;
}

// PRINT_ALL and PRINT_NUVEL act as groups: the first changes all 64 entries, the second only those
// carrying kPlatform. Numbers outside the table are ignored.
void SwitchChannel(int channel, bool on) {
  auto set = [on](Channel& c) { c.flags = on ? (c.flags | kOn) : (c.flags & ~kOn); };
  if (channel == PRINT_ALL) {
    for (auto& c : g_channels) set(c);
  } else if (channel == PRINT_NUVEL) {
    for (auto& c : g_channels)
      if (c.flags & kPlatform) set(c);
  } else if (channel >= 0 && channel < PRINT_MAXCHANNELS) {
    set(g_channels[channel]);
  }
}

// Splits a lower-cased copy of the value into words; calls fn(word, off).
template <typename Fn>
void ForEachWord(const char* value, const char* separators, bool allowBang, Fn fn) {
  // Values longer than 255 characters are cut. The copy is needed because words are ended in
  // place, and the environment's own string must not be changed.
  char buffer[256];
  size_t n = 0;
  for (; value[n] && n < sizeof(buffer) - 1; ++n) {
    char c = value[n];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    buffer[n] = c;
  }
  buffer[n] = 0;
  char* p = buffer;
  while (*p) {
    while (*p && std::strchr(separators, *p)) ++p;
    // strchr also finds the terminating zero, so the loops test for the end of the text before
    // they ask about separators.
    if (!*p) break;
    char* word = p;
    while (*p && !std::strchr(separators, *p)) ++p;
    if (*p) *p++ = 0;
    bool off = false;
    // One leading sign is removed and means off: "-mem,graphics" gives ("mem", true) and then
    // ("graphics", false). A sign standing alone gives no call.
    if (*word == '-' || (allowBang && *word == '!')) {
      off = true;
      ++word;
    }
    if (*word) fn(word, off);
  }
}

void ApplyChannelEnv() {
  const char* value = std::getenv("PRINT_CHANNEL");
  if (!value) return;
  ForEachWord(value, " \t,;", true, [](const char* word, bool off) {
    // The name sharing the longest beginning wins, and the lowest index wins a tie: "m" selects
    // memory (4) rather than math (13), while "ma" selects math. A word that shares no first
    // letter with a name is ignored. Words take effect from left to right, so "all -mem" leaves
    // everything on but memory.
    int best = -1, bestLen = 0;
    for (int i = 0; i < PRINT_MAXCHANNELS; ++i) {
      if (!g_channels[i].name) continue;
      int len = SharedBeginning(word, g_channels[i].name);
      if (len > bestLen) {
        bestLen = len;
        best = i;
      }
    }
    if (best >= 0) SwitchChannel(best, !off);
  });
}

void ApplyDeviceEnv() {
  const char* value = std::getenv("PRINT_DEVICE");
  if (!value) return;
  // Matches as for channels, but ";" does not separate and "!" does not negate. A space does
  // separate, so "file" is the word that reaches "file log".
  ForEachWord(value, " \t,", false, [](const char* word, bool off) {
    int best = -1, bestLen = 0;
    for (int i = 0; i < PRINT_MAXDEVICES; ++i) {
      if (!g_devices[i].name) continue;
      int len = SharedBeginning(word, g_devices[i].name);
      if (len > bestLen) {
        bestLen = len;
        best = i;
      }
    }
    if (best >= 0) {
      if (off)
        g_devices[best].flags &= ~kOn;
      else
        g_devices[best].flags |= kOn;
    }
  });
}

void EnsureInit() {
  if (!g_initialised) PRINT_init();
}

// File log state.
int g_logFile = -1;

// Judges the spelling only; links are left to OpenLogFile. Just a component that is exactly ".."
// is refused, so "logs/../x" fails while "a..b" passes.
bool IsInsideWorkingFolder(const char* name) {
  if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
  const char* p = name;
  while (*p) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *end ? end + 1 : end;
  }
  return true;
}

// The log is truncated only once it is known to be a plain file of its own
// name reached through real folders: a symbolic link planted under the log's
// name, or under any folder on its path, would otherwise let the truncation
// reach a file outside the working folder, and a device or pipe is no log.
// Every component is opened relative to the one before, none followed when
// it is a link. A backslash separates like "/".
int OpenLogFile(const char* path) {
  // AT_FDCWD stands for the working folder and is not an open descriptor, hence the test before
  // each close. The caller must already have refused ".." components, which are not checked here.
  int dir = AT_FDCWD;
  const char* p = path;
  for (;;) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    char part[512];
    const size_t n = static_cast<size_t>(end - p);
    if (n >= sizeof part) break;
    std::memcpy(part, p, n);
    part[n] = 0;
    if (!*end) {
      // O_TRUNC is left out on purpose, since the contents may go only after fstat has shown a
      // regular file. O_NONBLOCK keeps the open from waiting on a special file. A path ending in a
      // separator has an empty last part and fails.
      const int fd = n ? ::openat(dir, part, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644) : -1;
      if (dir != AT_FDCWD) ::close(dir);
      if (fd < 0) return -1;
      struct stat st;
      if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
      }
      return fd;
    }
    // Empty and "." components stay in the current folder, so "logs//./a" opens the same file as
    // "logs/a".
    if (n > 0 && !(n == 1 && part[0] == '.')) {
      const int next = ::openat(dir, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (dir != AT_FDCWD) ::close(dir);
      if (next < 0) return -1;
      dir = next;
    }
    p = end + 1;
  }
  if (dir != AT_FDCWD) ::close(dir);
  return -1;
}

}  // namespace

void PRINT_init() {
  BuildTables();
  if (g_initialised) return;
  g_initialised = true;
  // The order matters: everything goes off, the defaults go on, and each environment variable is
  // applied after its defaults so that it can also switch off the alert channel or the console.
  for (auto& d : g_devices) d.flags &= ~kOn;
  for (auto& c : g_channels) c.flags &= ~kOn;
  for (int i = 14; i < PRINT_MAXCHANNELS; ++i) g_channels[i] = {nullptr, 0};
  for (int i = 4; i < PRINT_MAXDEVICES; ++i) g_devices[i] = {nullptr, nullptr, 0};
  g_channels[PRINT_ALERT].flags |= kOn;
  ApplyChannelEnv();
  if (g_devices[PRINTDEV_CONSOLE].output) g_devices[PRINTDEV_CONSOLE].flags |= kOn;
  ApplyDeviceEnv();
}

// Only marks the switches as stale. The next call that needs them restores the defaults, reads the
// environment again and empties channels from 14 and devices from 4 up.
void PRINT_reset() { g_initialised = false; }

void PRINT_vprint(int channel, const char* format, va_list args) {
  EnsureInit();
  if (channel < 0 || channel >= PRINT_MAXCHANNELS || !(g_channels[channel].flags & kOn)) return;
  // The channel test comes first, so a channel that is off costs no formatting. Text beyond 8191
  // characters is cut.
  char text[PRINT_BUFFERSIZE];
  if (!format) format = "";
  std::vsnprintf(text, sizeof(text), format, args);
  for (int i = 0; i < PRINT_MAXDEVICES; ++i) {
    const Device& d = g_devices[i];
    if ((d.flags & kOn) && d.output) d.output(channel, text);
  }
}

void PRINT_channel(int channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PRINT_vprint(channel, format, args);
  va_end(args);
}

void PRINT_alert(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PRINT_vprint(PRINT_ALERT, format, args);
  va_end(args);
}

void PRINT_printf(int channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PRINT_vprint(channel, format, args);
  va_end(args);
}

void PRINT_vprintf(int channel, const char* format, va_list args) { PRINT_vprint(channel, format, args); }

// With PRINT_CHANNEL set to "-memory", switching channel 4 on here has no lasting effect, because
// the environment is applied last.
void PRINT_setchannel(int channel, int on) {
  EnsureInit();
  SwitchChannel(channel, on != 0);
  ApplyChannelEnv();
}

int PRINT_ischannelon(int channel) {
  EnsureInit();
  if (channel < 0 || channel >= PRINT_MAXCHANNELS) return 0;
  return (g_channels[channel].flags & kOn) ? 1 : 0;
}

void PRINT_setchannelname(int channel, const char* name) {
  EnsureInit();
  if (channel < 0 || channel >= PRINT_MAXCHANNELS) return;
  // The pointer is stored, not the text, so the string must outlive its use in the table. The
  // environment is read again because one of its words may match the new name.
  g_channels[channel].name = name;
  ApplyChannelEnv();
}

const char* PRINT_getchannelname(int channel) {
  EnsureInit();
  if (channel < 0 || channel >= PRINT_MAXCHANNELS) return nullptr;
  return g_channels[channel].name;
}

void PRINT_setdeviceon(int device, int on) {
  EnsureInit();
  if (device < 0 || device >= PRINT_MAXDEVICES || !g_devices[device].output) return;
  if (on)
    g_devices[device].flags |= kOn;
  else
    g_devices[device].flags &= ~kOn;
  ApplyDeviceEnv();
}

// The slot's on state is left as it was; a new device prints only after PRINT_setdeviceon or a
// matching PRINT_DEVICE word switches it on. The name must stay valid, as only its pointer is
// kept.
void PRINT_setdevice(int device, const char* name, PrintOutputFn output) {
  EnsureInit();
  if (device < 0 || device >= PRINT_MAXDEVICES) return;
  g_devices[device].name = name;
  g_devices[device].output = output;
  ApplyDeviceEnv();
}

int PRINT_isdeviceon(int device) {
  EnsureInit();
  if (device < 0 || device >= PRINT_MAXDEVICES) return 0;
  return (g_devices[device].flags & kOn) ? 1 : 0;
}

// Calls the output directly, whatever the on switches of the device and channel say. Returns 0
// when there is no output to call.
int PRINT_calldevice(int device, int channel, const char* text) {
  EnsureInit();
  if (device < 0 || device >= PRINT_MAXDEVICES || !g_devices[device].output) return 0;
  g_devices[device].output(channel, text);
  return 1;
}

void PRINT_console(int, const char* text) {
  // The text is already formatted, so it goes through "%s" to keep any percent signs in it from
  // being read as conversions.
  std::printf("%s", text);
  std::fflush(stdout);
}

void PRINT_debugger(int, const char* text) { os::DebugOutput(text); }

void PRINTFILE_print(int, const char* text) {
  if (g_logFile < 0 || !text) return;
  size_t len = std::strlen(text);
  ssize_t n = ::write(g_logFile, text, len);
  // Reported straight to the debug output, because PRINT_vprint could lead back into this
  // function.
  if (n < 0 || static_cast<size_t>(n) != len) os::DebugOutput("PRINTFILE_print: write failed.\n");
}

int PRINTFILE_open(const char* name) {
  char path[512];
  std::snprintf(path, sizeof(path), "%s", name ? name : "");
  int fd = -1;
  if (IsInsideWorkingFolder(path)) fd = OpenLogFile(path);
  if (fd < 0) {
    char msg[600];
    std::snprintf(msg, sizeof(msg), "Failed to open %s for writing.\n", path);
    os::DebugOutput(msg);
    return 0;
  }
  // The old log is closed only once the new one is open, so a failed open leaves logging as it
  // was.
  if (g_logFile >= 0) ::close(g_logFile);
  g_logFile = fd;
  addexithandler(PRINTFILE_close);
  BuildTables();
  g_devices[PRINTDEV_FILELOG].flags |= kOn;
  return 1;
}

void PRINTFILE_close() {
  if (g_logFile < 0) return;
  ::close(g_logFile);
  g_logFile = -1;
  g_devices[PRINTDEV_FILELOG].flags &= ~kOn;
}

bool PRINT_refusal(char* error, size_t capacity, const char* format, ...) {
  if (error && capacity) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(error, capacity, format, args);
    va_end(args);
    // Newlines and tabs count as control bytes too, which keeps the message on one line. The cast
    // keeps bytes from 0x80 up from comparing as negative where char is signed.
    for (char* c = error; *c; ++c)
      if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) *c = '?';
  }
  return false;
}
