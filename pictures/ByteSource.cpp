/*
 * Serves bytes at given offsets from memory or an open file, with a sequential reader layered on
 * top. Both sources clip a request to the length known at construction. The stream refills its one
 * buffer only when its position lies outside the buffered range, so stepping the position back
 * makes bytes available again.
 */
#include "ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Exceptions.h"

std::size_t MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  // Keeps the subtraction below from wrapping. With 10 bytes, offset 8 and a buffer of 4, 2 bytes
  // are copied.
  if (offset >= Bytes.size()) return 0;
  const std::size_t count = std::min<std::uint64_t>(buffer.size(), Bytes.size() - offset);
  std::memcpy(buffer.data(), Bytes.data() + offset, count);
  return count;
}

FileSource::FileSource(const std::string& path) {
  const auto fail = [&](int error) { throw EFOpenError(path, std::strerror(error)); };
  // Without O_NONBLOCK opening a pipe would wait for a writer for good.
  Descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Descriptor < 0) fail(errno);
  struct stat info {};
  if (::fstat(Descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(Descriptor);
    if (S_ISDIR(info.st_mode)) fail(EISDIR);
    // The struct starts zeroed, so a mode still 0 marks a failed fstat, whose error is reported.
    if (S_ISREG(info.st_mode) || info.st_mode == 0) fail(error);
    throw EFOpenError(path, "Not a regular file");
  }
  Length = static_cast<std::uint64_t>(info.st_size);
}

FileSource::~FileSource() { ::close(Descriptor); }

std::size_t FileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  if (offset >= Length) return 0;
  const std::size_t wanted = std::min<std::uint64_t>(buffer.size(), Length - offset);
  std::size_t got = 0;
  // pread may deliver less than asked, so each round continues at offset + got.
  while (got < wanted) {
    const ssize_t n = ::pread(Descriptor, buffer.data() + got, wanted - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    // An error, or the end of a file that has become shorter.
    if (n <= 0) throw EReadError();
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::span<const std::uint8_t> ByteStream::Buffered() const {
  if (Offset < BufferStart || Offset >= BufferStart + BufferLength) return {};
  return std::span<const std::uint8_t>(Buffer).subspan(Offset - BufferStart, BufferStart + BufferLength - Offset);
}

std::span<const std::uint8_t> ByteStream::Next() {
  std::span<const std::uint8_t> bytes = Buffered();
  if (bytes.empty()) {
    BufferStart = Offset;
    BufferLength = Source->ReadAt(Offset, Buffer);
    bytes = std::span<const std::uint8_t>(Buffer).first(BufferLength);
  }
  Offset += bytes.size();
  return bytes;
}

bool ByteStream::Read(std::span<std::uint8_t> out) {
  const std::uint64_t size = Source->Size();
  // Subtracting avoids overflow in Offset + out.size(), and checking before any copy leaves the
  // position unchanged on false.
  if (Offset > size || out.size() > size - Offset) return false;
  while (!out.empty()) {
    // Long reads go straight to the source; short ones through the buffer.
    if (Buffered().empty() && out.size() >= Buffer.size()) {
      const std::size_t got = Source->ReadAt(Offset, out);
      if (got != out.size()) throw EReadError();
      Offset += got;
      return true;
    }
    // Next moves Offset past the whole span: if it gives 65536 bytes for a 10-byte read, 65526 are
    // taken back below.
    const std::span<const std::uint8_t> next = Next();
    if (next.empty()) throw EReadError();
    const std::size_t used = std::min(next.size(), out.size());
    std::memcpy(out.data(), next.data(), used);
    Offset -= next.size() - used;  // the rest stays buffered
    out = out.subspan(used);
  }
  return true;
}
