/*
 * Sends text unbuffered to standard error, and ends the process after flushing the C streams.
 */
#include "os/debugout.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace os {

void DebugOutput(const char* text) {
  if (!text) return;
  size_t len = std::strlen(text);
  while (len > 0) {
    // A write may take only part of the text, so the rest is tried again.
    ssize_t n = ::write(STDERR_FILENO, text, len);
    if (n <= 0) return;
    text += n;
    len -= static_cast<size_t>(n);
  }
}

void ImmediateExit(int code) {
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace os
