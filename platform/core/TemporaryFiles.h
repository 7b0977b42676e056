// The temporary files this process has made and not yet renamed or removed,
// kept where a signal handler can read them, so that a signal which ends the
// process removes them first instead of leaving them beside the targets.
#pragma once

#include <string>

// A temporary file that the registry knows, from its creation until
// ForgetTemporary(Slot).
struct RegisteredTemporary {
  int Fd = -1;  // -1 when it could not be made; errno then says why
  int Slot = -1;
};

// Creates the file at `path` exclusively (O_EXCL; 0666 less the umask) and
// records it. Fails with errno as open() sets it (EEXIST: the name is taken),
// ENAMETOOLONG for a path longer than the registry holds, EMFILE when every
// slot in the registry is taken, EINTR when the process is being ended.
RegisteredTemporary CreateRegisteredTemporary(const std::string& path);

// The file was renamed into place or removed: no longer one to remove.
void ForgetTemporary(int slot);

// For curvequant-cli: SIGINT, SIGTERM and SIGHUP remove every registered
// temporary and end the process with status 128 + the signal's number
// (130, 143, 129). SIGXFSZ is ignored, so that a write past the file size
// limit fails with "File too large" and its save cleans up like any other.
// A signal that was already ignored when the program started (nohup, a
// background job) stays ignored.
void RemoveTemporariesOnSignals();
