/*
 * Decides which process is first by a non-blocking flock; the socket only carries the raise
 * request. SingleInstanceAcquire either takes the lock and starts a thread running Listen, which
 * hands accepted connections to Serve, or goes to AskFirst to send the request and wait for the
 * reply. g_mutex serialises acquire and release. The thread reads g_fn and g_arg without it, which
 * works because they are set before the thread starts and cleared after it is joined. A fork
 * copies all this state, so both calls compare g_ownerPid with the current process.
 */
#include "os/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

// The listening thread is a std::thread: this stand-in sits below the
// platform's own threads.

namespace os {

namespace {

constexpr char kRequest[] = "RAISE\n";
constexpr char kReply[] = "OK\n";
constexpr int kPeerWaitMs = 2000;

std::mutex g_mutex;
int g_lockFd = -1;
int g_listenFd = -1;
int g_wakePipe[2] = {-1, -1};
std::thread* g_listener = nullptr;
pid_t g_ownerPid = 0;
std::thread* g_inheritedListener = nullptr;
std::string g_socketPath;
RaiseRequestFn g_fn = nullptr;
void* g_arg = nullptr;
// Set by the listening thread once it runs: the acquire returns only then,
// so a fork right after it never copies a thread still starting up (and
// holding the runtime's locks).
std::mutex g_readyMutex;
std::condition_variable g_readyCv;
bool g_listenerReady = false;

bool PrivateFolder(const std::string& path, bool fixMode) {
  struct stat st;
  // lstat does not follow links, so a symbolic link at the path fails the directory test even when
  // it leads to a good folder.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  // One group or other bit is enough: 0755 & 077 leaves 055, so the folder is refused, or cut to
  // 0700 when fixMode is set.
  if ((st.st_mode & 077) != 0) {
    if (!fixMode || chmod(path.c_str(), 0700) != 0) return false;
  }
  return true;
}

bool MakeAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  // sun_path holds 108 bytes on Linux and the terminator takes one: 107 characters fit, 108 are
  // refused rather than cut to a different path.
  if (path.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool PeerIsUs(int fd) {
  ucred cred;
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) return false;
  return cred.uid == geteuid();
}

// Reads until a line feed, the buffer is full, the peer closes or time runs out.
size_t ReadLine(int fd, char* buffer, size_t size, int waitMs) {
  size_t n = 0;
  // One byte is kept back for the terminator, so a 32-byte buffer takes at most 31 and the result
  // is a C string even when nothing arrived.
  while (n + 1 < size) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) break;
    ssize_t r = read(fd, buffer + n, size - 1 - n);
    if (r <= 0) break;
    n += static_cast<size_t>(r);
    if (std::memchr(buffer, '\n', n)) break;
  }
  buffer[n] = 0;
  return n;
}

void Serve(int client) {
  if (!PeerIsUs(client)) return;
  char line[32];
  ReadLine(client, line, sizeof(line), kPeerWaitMs);
  // The whole text must match, so a request cut short, or one with bytes after the line feed, is
  // dropped without a reply.
  if (std::strcmp(line, kRequest) != 0) return;
  if (g_fn) g_fn(g_arg);
  ssize_t w = send(client, kReply, sizeof(kReply) - 1, MSG_NOSIGNAL);
  (void)w;
}

void Listen(int listenFd, int wakeFd) {
  {
    std::lock_guard<std::mutex> lock(g_readyMutex);
    g_listenerReady = true;
  }
  g_readyCv.notify_all();
  for (;;) {
    pollfd p[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested before the listening socket, so a release wins over connections still queued.
    if (p[1].revents) return;
    if (p[0].revents & POLLIN) {
      int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        Serve(client);
        close(client);
      }
    }
  }
}

// A forked child inherits the parent's descriptors but not its listening
// thread: it closes its copies (the parent keeps the lock) and starts afresh.
void ForgetInherited() {
  for (int* fd : {&g_lockFd, &g_listenFd, &g_wakePipe[0], &g_wakePipe[1]}) {
    // The flock belongs to the open file shared with the parent, so closing this copy leaves it
    // held, while an explicit unlock would drop it for both. The socket file is not unlinked
    // either, as the parent still listens on it.
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  g_inheritedListener = g_listener;  // the parent's thread object: kept, never joined
  g_listener = nullptr;
  g_socketPath.clear();
  g_fn = nullptr;
  g_arg = nullptr;
}

// Returns INSTANCE_OTHER on every path: the failed flock has already shown another holder, and an
// undelivered request does not change that.
int AskFirst(const std::string& socketPath) {
  sockaddr_un addr;
  if (!MakeAddress(socketPath, &addr)) return INSTANCE_OTHER;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return INSTANCE_OTHER;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
    ssize_t w = send(fd, kRequest, sizeof(kRequest) - 1, MSG_NOSIGNAL);  // a peer that hung up is no signal
    if (w == static_cast<ssize_t>(sizeof(kRequest) - 1)) {
      char line[16];
      ReadLine(fd, line, sizeof(line), kPeerWaitMs);
    }
  }
  close(fd);
  return INSTANCE_OTHER;
}

}  // namespace

bool RuntimeFolder(std::string* out) {
  const char* env = std::getenv("XDG_RUNTIME_DIR");
  if (env && env[0] == '/' && PrivateFolder(env, false)) {
    *out = env;
    return true;
  }
  std::string path = "/tmp/kivo-runtime-" + std::to_string(geteuid());
  // An existing folder passes here and is judged by PrivateFolder next, since other users can
  // create names in /tmp too.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  if (!PrivateFolder(path, true)) return false;
  *out = path;
  return true;
}

std::string InstanceFileName(const char* name) {
  std::string out;
  for (const char* p = name ? name : ""; *p && out.size() < 64; ++p) {
    char c = *p;
    // The dot rule looks at the output so far: "../app" becomes "_._app". Bytes are tested one by
    // one, so a two-byte UTF-8 letter gives two underscores.
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '_' || (c == '.' && !out.empty());
    out += keep ? c : '_';
  }
  if (out.empty()) out = "instance";
  return out;
}

std::string SingleInstanceLockFile(const char* name, const char* folder) {
  std::string dir;
  if (folder)
    dir = folder;
  else if (!RuntimeFolder(&dir))
    return std::string();
  return dir + "/" + InstanceFileName(name) + ".lock";
}

int SingleInstanceAcquire(const char* name, const char* folder, RaiseRequestFn fn, void* arg) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_lockFd >= 0 && g_ownerPid != getpid()) ForgetInherited();
  // A repeat call in the owning process keeps the first name, folder and callback; the new
  // arguments are ignored.
  if (g_lockFd >= 0) return INSTANCE_FIRST;
  std::string dir;
  if (folder)
    dir = folder;
  else if (!RuntimeFolder(&dir))
    return INSTANCE_UNCHECKED;
  std::string base = dir + "/" + InstanceFileName(name);
  std::string lockPath = base + ".lock";
  std::string socketPath = base + ".sock";

  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return INSTANCE_UNCHECKED;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first because close may overwrite errno, and only EWOULDBLOCK means that another copy
    // holds the lock.
    int err = errno;
    close(fd);
    if (err != EWOULDBLOCK) return INSTANCE_UNCHECKED;
    return AskFirst(socketPath);
  }
  g_lockFd = fd;
  g_ownerPid = getpid();
  g_fn = fn;
  g_arg = arg;

  // The lock is ours, so any socket file left there is stale.
  sockaddr_un addr;
  // The lock alone makes this copy first: if the socket cannot be set up the result is still
  // INSTANCE_FIRST, with no listener.
  if (!MakeAddress(socketPath, &addr)) return INSTANCE_FIRST;
  unlink(socketPath.c_str());
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return INSTANCE_FIRST;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(s, 4) != 0 ||
      pipe2(g_wakePipe, O_CLOEXEC) != 0) {
    close(s);
    return INSTANCE_FIRST;
  }
  g_listenFd = s;
  g_socketPath = socketPath;
  {
    std::lock_guard<std::mutex> lock(g_readyMutex);
    g_listenerReady = false;
  }
  g_listener = new std::thread(Listen, g_listenFd, g_wakePipe[0]);
  std::unique_lock<std::mutex> ready(g_readyMutex);
  g_readyCv.wait(ready, [] { return g_listenerReady; });
  return INSTANCE_FIRST;
}

void SingleInstanceRelease() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_lockFd >= 0 && g_ownerPid != getpid()) {
    ForgetInherited();
    return;
  }
  if (g_listener) {
    char c = 1;
    ssize_t w = write(g_wakePipe[1], &c, 1);
    (void)w;
    // Joined before the descriptors it polls are closed. g_mutex stays held meanwhile, so the
    // raise callback must not call acquire or release.
    g_listener->join();
    delete g_listener;
    g_listener = nullptr;
  }
  if (g_listenFd >= 0) {
    close(g_listenFd);
    // Removed while the lock is still held; later, a new first copy could already have bound its
    // own socket at this path.
    unlink(g_socketPath.c_str());
    g_listenFd = -1;
  }
  for (int& p : g_wakePipe) {
    if (p >= 0) close(p);
    p = -1;
  }
  if (g_lockFd >= 0) {
    // The lock file itself stays on disk; the flock ends once no forked copy of this descriptor is
    // open.
    close(g_lockFd);
    g_lockFd = -1;
  }
  g_fn = nullptr;
  g_arg = nullptr;
}

}  // namespace os
