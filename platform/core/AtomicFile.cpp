#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "Exceptions.h"
#include "TemporaryFiles.h"

namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int MostLinksFollowed = 40;

// The file a path names once the symbolic links at its end are followed, so
// that saving replaces the link's target and the link stays a link. A link
// to nothing yields the path it points to: the new file goes there.
fs::path FollowLinks(fs::path path) {
  for (int followed = 0; followed < MostLinksFollowed; ++followed) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::error_code unreadable;
    const fs::path next = fs::read_symlink(path, unreadable);
    if (unreadable) return path;
    path = path.parent_path() / next;  // an absolute link replaces the whole path
  }
  errno = ELOOP;
  return {};
}

// A name no other file in the folder has yet: hidden, after the target (cut
// short so that a target of the longest allowed name still gets one), with a
// random ending. O_EXCL makes the claim; the system applies the umask.
RegisteredTemporary CreateTemporary(const fs::path& target, std::string& temporary) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  const std::string base = target.filename().string().substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "." + base + ".";
    for (int i = 0; i < 8; ++i) name += kLetters[letter(random)];
    temporary = (target.parent_path() / name).string();
    const RegisteredTemporary file = CreateRegisteredTemporary(temporary);
    if (file.Fd >= 0 || errno != EEXIST) return file;
  }
  errno = EEXIST;
  return {};
}

// The replacement gets the replaced file's permissions and, where the system
// allows it (root, or a group of the user's), its owner too; the owner first,
// as a change of owner clears the set-user-ID bits. A user the system does
// not allow (EPERM) keeps the new file as their own, as editors do. Returns
// the errno of a failure, 0 for none.
int KeepOwnerAndMode(int fd, const struct stat& replaced) {
  struct stat fresh {};
  if (::fstat(fd, &fresh) != 0) return errno;
  const bool otherOwner = fresh.st_uid != replaced.st_uid || fresh.st_gid != replaced.st_gid;
  if (otherOwner && ::fchown(fd, replaced.st_uid, replaced.st_gid) != 0 && errno != EPERM) return errno;
  return ::fchmod(fd, replaced.st_mode & 07777) == 0 ? 0 : errno;
}

// Makes the rename itself durable. The file is in place by then, so a folder
// that cannot be flushed is no reason to report the save as failed.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path) {
  const fs::path target = fs::absolute(path);
  Target = target.string();
  if (target.filename().empty()) Fail(EISDIR);
  const fs::path destination = FollowLinks(target);
  if (destination.empty()) Fail(errno);
  Destination = destination.string();

  struct stat existing {};
  const bool exists = ::stat(Destination.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) Fail(EISDIR);
  // Renaming over a device or a pipe would put a plain file in its place.
  if (exists && !S_ISREG(existing.st_mode)) {
    OpenInPlace(0);
    return;
  }

  const RegisteredTemporary file = CreateTemporary(destination, Temporary);
  if (file.Fd >= 0) {
    Fd = file.Fd;
    Slot = file.Slot;
    if (!exists) return;
    if (const int error = KeepOwnerAndMode(Fd, existing)) Fail(error);
    return;
  }
  const int refusal = errno;
  Temporary.clear();
  if (!exists || (refusal != EACCES && refusal != EPERM)) Fail(refusal);
  OpenInPlace(refusal);
}

AtomicFile::~AtomicFile() {
  if (!Committed) Discard();
}

// The existing file itself, opened without truncating it, so that a run that
// fails before its first byte (a picture that cannot be read) leaves it whole.
// Where it cannot be opened either, the folder's refusal is the reason given.
void AtomicFile::OpenInPlace(int refusal) {
  Fd = ::open(Destination.c_str(), O_WRONLY | O_CLOEXEC);
  if (Fd < 0) Fail(refusal != 0 ? refusal : errno);
  struct stat info {};
  TruncateBeforeWriting = ::fstat(Fd, &info) == 0 && S_ISREG(info.st_mode);
  How = SaveMethod::WrittenInPlace;
}

void AtomicFile::StartWriting() {
  if (!TruncateBeforeWriting) return;
  TruncateBeforeWriting = false;
  if (::ftruncate(Fd, 0) != 0) Fail(errno);
}

int AtomicFile::Descriptor() {
  StartWriting();
  return Fd;
}

void AtomicFile::Write(const void* data, std::size_t size) {
  StartWriting();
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
  StartWriting();
  // A pipe or a terminal cannot be flushed to a disk (EINVAL): nothing to wait for.
  if (::fsync(Fd) != 0 && !(How == SaveMethod::WrittenInPlace && errno == EINVAL)) Fail(errno);
  const int fd = Fd;
  Fd = -1;
  if (::close(fd) != 0) Fail(errno);
  if (How == SaveMethod::Replaced) {
    if (::rename(Temporary.c_str(), Destination.c_str()) != 0) Fail(errno);
    ForgetTemporary(Slot);
    Temporary.clear();
  }
  Committed = true;
  if (How == SaveMethod::Replaced) SyncFolder(fs::path(Destination).parent_path());
}

void AtomicFile::Fail(int error) {
  // The message is taken before anything else can change errno.
  EFSaveError failure(Target, std::strerror(error));
  Discard();
  throw failure;
}

// Removed first, forgotten after: a signal in between finds a name that is
// gone, never a file nobody will remove.
void AtomicFile::Discard() {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  if (Temporary.empty()) return;
  ::unlink(Temporary.c_str());
  ForgetTemporary(Slot);
  Temporary.clear();
}

SaveMethod WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit();
  return file.Method();
}
