// How much memory a piece of work takes at most, measured in a child process
// of its own so that nothing the test did before counts.
#pragma once

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>

#include "Deadline.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

// Runs `work` in a child process and returns the child's peak resident
// memory in KiB, or -1 when the child did not end normally with status 0.
// The child starts with the parent's pages, so only a comparison with a
// child that does nothing tells what the work itself took; memory the test
// freed before is handed back first, so that the work cannot reuse it
// unseen. A child whose work has not ended within `limit` is killed, which
// gives -1 too.
inline long PeakKiBOfChild(const std::function<void()>& work,
                           std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  std::fflush(nullptr);
#ifdef __GLIBC__
  malloc_trim(0);
#endif
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    work();
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (!WaitForChild(child, status, limit, &usage)) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}
