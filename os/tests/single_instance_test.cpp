/*
 * Checks that one running copy holds a name in a folder and that later copies reach it through a
 * socket there. The second copy has to be another process, so the tests fork children and read the
 * verdict from their exit codes. Each test works in its own temporary folder with the raise
 * counter at zero. The instance is released before the folder is deleted.
 */
#include "os/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Atomic because the callback runs on another thread while the test sits in waitpid. A child
// counts in its own copy after the fork, so only raises served by the first copy show up here.
std::atomic<int> g_raises{0};
void CountRaise(void*) { ++g_raises; }

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kivo-inst-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    g_raises = 0;
  }
  void TearDown() override {
    // Also runs after tests that never acquired the instance, so Release must accept that.
    os::SingleInstanceRelease();
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  // Runs fn in a child process and returns its exit code.
  template <typename Fn>
  int InChild(Fn fn) {
    pid_t pid = fork();
    // _exit ends the child on the spot, so it neither runs the rest of the test nor flushes output
    // buffers copied from the parent.
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which matches none of the expected codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string dir_;
};

TEST_F(InstanceTest, FileNamesStayInsideTheFolder) {
  EXPECT_EQ(os::InstanceFileName("KIVO 2005"), "KIVO_2005");
  // Each slash and the leading dot become underscores. The later dots stay, but without a slash
  // the name cannot climb out of the folder.
  EXPECT_EQ(os::InstanceFileName("../../etc/passwd"), "_._.._etc_passwd");
  EXPECT_EQ(os::InstanceFileName(".hidden"), "_hidden");
  EXPECT_EQ(os::InstanceFileName(""), "instance");
  EXPECT_EQ(os::InstanceFileName(nullptr), "instance");
  // Long names are cut to 64 characters.
  EXPECT_EQ(os::InstanceFileName(std::string(300, 'a').c_str()).size(), 64u);
}

TEST_F(InstanceTest, RuntimeFolderMustBeOurOwnPrivateFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied because the setenv calls below may invalidate the pointer from getenv.
  std::string old = saved ? saved : "";
  std::string got;
  // mkdtemp creates the folder with mode 0700, so it must be opened up first to test the refusal.
  chmod(dir_.c_str(), 0755);
  setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  ASSERT_TRUE(os::RuntimeFolder(&got));
  EXPECT_NE(got, dir_);  // open to others: not used
  struct stat st;
  ASSERT_EQ(stat(got.c_str(), &st), 0);
  // No permission bit for group or others may be set on the folder chosen instead.
  EXPECT_EQ(st.st_mode & 077, 0u);
  chmod(dir_.c_str(), 0700);
  ASSERT_TRUE(os::RuntimeFolder(&got));
  EXPECT_EQ(got, dir_);
  setenv("XDG_RUNTIME_DIR", "relative/path", 1);
  ASSERT_TRUE(os::RuntimeFolder(&got));
  EXPECT_NE(got, "relative/path");
  if (saved)
    setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(InstanceTest, SecondCopyAsksTheFirstToRaise) {
  ASSERT_EQ(os::SingleInstanceAcquire("game", dir_.c_str(), CountRaise, nullptr), os::INSTANCE_FIRST);
  // Acquiring again in the process that already holds the instance still answers first.
  EXPECT_EQ(os::SingleInstanceAcquire("game", dir_.c_str(), CountRaise, nullptr), os::INSTANCE_FIRST);
  std::string folder = dir_;
  EXPECT_EQ(InChild([&] {
              return os::SingleInstanceAcquire("game", folder.c_str(), nullptr, nullptr) == os::INSTANCE_OTHER
                         ? 0
                         : 1;
            }),
            0);
  EXPECT_EQ(g_raises, 1);  // the answer came after the request was served
  // Released, the next copy is the first again (a stale socket is replaced).
  os::SingleInstanceRelease();
  EXPECT_EQ(InChild([&] {
              return os::SingleInstanceAcquire("game", folder.c_str(), nullptr, nullptr) == os::INSTANCE_FIRST
                         ? 0
                         : 1;
            }),
            0);
}

TEST_F(InstanceTest, PeersOfAnotherUserAreNotServed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // The folder and the socket are both opened to everyone, so file permissions do not stop the
  // child and the refusal must come from the check of the peer's user.
  chmod(dir_.c_str(), 0755);
  ASSERT_EQ(os::SingleInstanceAcquire("game", dir_.c_str(), CountRaise, nullptr), os::INSTANCE_FIRST);
  std::string sock = dir_ + "/game.sock";
  ASSERT_EQ(chmod(sock.c_str(), 0777), 0);
  int code = InChild([&] {
    // The group is changed first, since after setuid the process may no longer change it. Exit
    // codes 2 and 3 mark a setup that failed, apart from 1 for a peer that was served.
    if (setgid(65534) != 0 || setuid(65534) != 0) return 2;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, sock.c_str(), sizeof(addr.sun_path) - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return 3;
    // MSG_NOSIGNAL turns a connection already closed into an error return; without it the child
    // could die of SIGPIPE.
    if (send(fd, "RAISE\n", 6, MSG_NOSIGNAL) != 6) return 0;  // already refused
    char reply[8] = {};
    ssize_t n = read(fd, reply, sizeof(reply) - 1);  // the first copy hangs up without answering
    return n > 0 ? 1 : 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(g_raises, 0);
}

}  // namespace
