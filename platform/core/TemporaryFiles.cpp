#include "TemporaryFiles.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// The registry is global, fixed-size storage because a signal handler may
// only read memory that is never allocated, moved or freed, and may only
// synchronise through lock-free atomics. It is the one global state of the
// saving code: a slot per temporary that can exist at once (each save
// makes one; curvequant-cli makes at most three at a time).
constexpr int Slots = 64;
enum SlotState : int { Free, Creating, Live };
std::atomic<int> States[Slots];  // static storage starts zeroed: Free
char Paths[Slots][PATH_MAX];
// Set by the handler before it reads any slot: a save that starts after it
// writes no path the handler could be reading.
std::atomic<bool> Ending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : EndingSignals) sigaddset(&set, signal);
  return set;
}

// While a slot is being filled this thread takes none of the ending
// signals, so the handler never runs on top of it; a handler on another
// thread waits for the slot instead.
class EndingSignalsHeld {
public:
  EndingSignalsHeld() {
    const sigset_t set = EndingSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &Before);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &Before, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
  sigset_t Before;
};

// Only async-signal-safe calls from here on: unlink and _exit.
void RemoveTemporariesAndEnd(int signal) {
  Ending = true;
  for (int slot = 0; slot < Slots; ++slot) {
    int state = States[slot].load();
    // An open() on another thread, which does not take these signals while
    // it fills the slot: it ends shortly.
    while (state == Creating) state = States[slot].load();
    if (state == Live) ::unlink(Paths[slot]);
  }
  ::_exit(128 + signal);
}

}  // namespace

RegisteredTemporary CreateRegisteredTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return {};
  }
  const EndingSignalsHeld held;
  for (int slot = 0; slot < Slots; ++slot) {
    int expected = Free;
    if (!States[slot].compare_exchange_strong(expected, Creating)) continue;
    if (Ending) {
      States[slot] = Free;
      errno = EINTR;
      return {};
    }
    std::memcpy(Paths[slot], path.c_str(), path.size() + 1);
    const int fd = ::open(Paths[slot], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int error = errno;
    States[slot] = fd >= 0 ? Live : Free;
    errno = error;
    return {fd, fd >= 0 ? slot : -1};
  }
  errno = EMFILE;
  return {};
}

void ForgetTemporary(int slot) {
  if (slot >= 0) States[slot] = Free;
}

void RemoveTemporariesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndEnd;
  action.sa_mask = EndingSignalSet();
  for (const int signal : EndingSignals) {
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    if (before.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}
