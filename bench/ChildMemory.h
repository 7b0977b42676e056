// The peak resident memory of work done in a child process, as the benches
// that set a load's memory against an idle program measure it.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The largest resident size, in KiB, of a child that runs `work`. The child
// is forked from a helper process that waits for it and asks getrusage for
// its children, so that no earlier measurement counts.
template <class Work>
long MaxRssOfChildKiB(Work work) {
  int pipe[2];
  if (::pipe(pipe) != 0) return -1;
  const pid_t helper = fork();
  if (helper == 0) {
    ::close(pipe[0]);
    long kib = -1;
    const pid_t worker = fork();
    if (worker == 0) {
      work();
      _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (worker > 0 && waitpid(worker, &status, 0) == worker && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        getrusage(RUSAGE_CHILDREN, &usage) == 0)
      kib = usage.ru_maxrss;
    const bool written = ::write(pipe[1], &kib, sizeof kib) == sizeof kib;
    _exit(written ? 0 : 1);
  }
  ::close(pipe[1]);
  long kib = -1;
  if (helper < 0 || ::read(pipe[0], &kib, sizeof kib) != sizeof kib) kib = -1;
  ::close(pipe[0]);
  if (helper > 0) waitpid(helper, nullptr, 0);
  return kib;
}
