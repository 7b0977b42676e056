// Waits with a deadline, for the tests: a child process that never ends or
// a pipe that is never closed fails the test that waits on it, with the
// process killed, rather than hanging it until ctest's TIMEOUT.
#pragma once

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

// Waits for `child` to end, at most `limit`, and keeps its wait status and
// resource use. A child still running then is killed and reaped, and the
// answer is false.
inline bool WaitForChild(pid_t child, int& status, std::chrono::milliseconds limit, rusage* usage = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Short pauses first: most children end within milliseconds.
  for (auto pause = std::chrono::microseconds(200);; pause = std::min(pause * 2, std::chrono::microseconds(20000))) {
    const pid_t ended = ::wait4(child, &status, WNOHANG, usage);
    if (ended == child) return true;
    if (ended < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(child, SIGKILL);
      while (::wait4(child, &status, 0, usage) < 0 && errno == EINTR) {
      }
      return false;
    }
    std::this_thread::sleep_for(pause);
  }
}

// Appends what `fd` gives to `text` until its writer closes it (or, for a
// terminal's master side, until the terminal's last user leaves), waiting
// at most `limit` in all. False when the deadline came first (or poll
// failed).
inline bool ReadUntilClosed(int fd, std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}
