// Shared set-up of the file-system tests: a live file system over a fresh
// temporary folder, an error hook that records fatal messages, and small
// helpers to make files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "platform/filedevice.h"

namespace filetest {

// A one-shot gate a callback or trace hook can block on.
class Gate {
 public:
  // The flag stays set, so a Wait that starts after Open returns at once.
  void Open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return open_; });
  }
  // Marks the arrival of the side about to block. A hook can call Enter and then Wait, while the
  // test calls WaitEntered before Open and so knows the hook is being held.
  void Enter() {
    std::lock_guard<std::mutex> lock(m_);
    entered_ = true;
    cv_.notify_all();
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return entered_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  bool entered_ = false;
};

// Guards g_errors, which RecordError appends to, Errors copies and SetUp clears.
inline std::mutex g_errorMutex;
inline std::vector<std::string> g_errors;

// Formats before taking the lock; text beyond 1023 characters is cut off.
inline int RecordError(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_errorMutex);
  g_errors.push_back(text);
  return 0;
}

// Returns a copy, so the caller can compare it without holding the lock.
inline std::vector<std::string> Errors() {
  std::lock_guard<std::mutex> lock(g_errorMutex);
  return g_errors;
}

// Bytes of a test file: a fixed sequence from the project's LCG.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  // The arithmetic wraps at 32 bits and bits 16 to 23 become the byte: seed 1 gives 2745024, whose
  // first byte is 41. The same seed repeats the same bytes, so tests can rebuild the expected
  // data.
  std::vector<uint8_t> bytes(n);
  uint32_t x = seed;
  for (auto& b : bytes) {
    x = x * 214013u + 2531011u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

class FileSystemTest : public ::testing::Test {
 protected:
  // Handles and operations of the table; 0 for the defaults.
  virtual int Handles() const { return 0; }
  virtual int Ops() const { return 0; }

  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/kivo_file_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    {
      std::lock_guard<std::mutex> lock(g_errorMutex);
      g_errors.clear();
    }
    // Set before the file system starts, so that messages from the start are recorded too.
    oldHook_ = ERROR_sethook(RecordError);
    ASSERT_TRUE(FILESYS_init(Handles(), 0, Ops()));
  }

  void TearDown() override {
    // The trace goes first so that the shutdown no longer calls into the test; the allocation
    // hooks are reset only after the shutdown.
    FILESYS_settrace(nullptr);
    FILESYS_shutdown();
    removeexithandler(FILESYS_shutdown);
    FILESYS_setallochooks(nullptr, nullptr);
    ERROR_sethook(oldHook_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Makes missing parent folders and replaces a file already there. It uses plain stdio, so the
  // test data does not depend on the code under test.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = Path(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      // An empty vector may have a null data pointer; the open alone already leaves a file of
      // length zero.
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }

  std::vector<uint8_t> Read(const std::string& path) const {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    // An int, because as a char the byte 0xFF could not be told from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
  }

  std::string dir_;
  ErrorHookFn oldHook_ = nullptr;
};

}  // namespace filetest
