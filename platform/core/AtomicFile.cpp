#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "Exceptions.h"

namespace {

// A name no other file in the folder has yet: hidden, after the target (cut
// short so that a target of the longest allowed name still gets one), with a
// random ending. O_EXCL makes the claim; the system applies the umask.
int CreateTemporary(const std::filesystem::path& target, std::string& temporary) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  const std::string base = target.filename().string().substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "." + base + ".";
    for (int i = 0; i < 8; ++i) name += kLetters[letter(random)];
    temporary = (target.parent_path() / name).string();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Makes the rename itself durable. The file is in place by then, so a folder
// that cannot be flushed is no reason to report the save as failed.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path) {
  const std::filesystem::path target = std::filesystem::absolute(path);
  Target = target.string();
  struct stat info {};
  if (target.filename().empty() || (::stat(Target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
    Fail(EISDIR);
  Fd = CreateTemporary(target, Temporary);
  if (Fd < 0) Fail(errno);
}

AtomicFile::~AtomicFile() {
  if (!Committed) Discard();
}

void AtomicFile::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(Fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (written == 0) Fail(ENOSPC);
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

void AtomicFile::Commit() {
  if (::fsync(Fd) != 0) Fail(errno);
  const int fd = Fd;
  Fd = -1;
  if (::close(fd) != 0) Fail(errno);
  if (::rename(Temporary.c_str(), Target.c_str()) != 0) Fail(errno);
  Committed = true;
  SyncFolder(std::filesystem::path(Target).parent_path());
}

void AtomicFile::Fail(int error) {
  // The message is taken before anything else can change errno.
  EFSaveError failure(Target, std::strerror(error));
  Discard();
  throw failure;
}

void AtomicFile::Discard() {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  if (!Temporary.empty()) ::unlink(Temporary.c_str());
  Temporary.clear();
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}
