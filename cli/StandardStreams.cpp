#include "StandardStreams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "Exceptions.h"

StandardInput::StandardInput() {
  try {
    Read();
  } catch (...) {
    Failure = std::current_exception();
  }
}

void StandardInput::Read() {
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) != 0) throw Exception(std::string("Cannot read standard input: ") + std::strerror(errno));
  if (S_ISREG(info.st_mode)) {
    Source = std::make_unique<FileSource>("/dev/stdin");
  } else {
    std::array<std::uint8_t, 1 << 16> chunk{};
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw Exception(std::string("Cannot read standard input: ") + std::strerror(errno));
      if (got == 0) break;
      if (Bytes.size() + static_cast<std::size_t>(got) > MaxStandardInput)
        throw Exception("Standard input holds more than " + std::to_string(MaxStandardInput >> 20) +
                        " MiB, the most read from a pipe; name the file, or give it with < FILE");
      Bytes.insert(Bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    Source = std::make_unique<MemorySource>(Bytes);
  }
  if (Source->Size() == 0) throw Exception("Standard input is empty");
  std::array<std::uint8_t, 8> start{};
  Kind = KindOfBytes(std::span(start).first(Source->ReadAt(0, start)));
  if (Kind == PictureKind::Unsupported)
    throw Exception("Standard input holds no .bmp, .jpg or .png picture: it begins with neither BM, FF D8 nor "
                    "the PNG signature");
}

void StandardInput::Decode(RowSink& sink, const ProgressCallback& progress, const DecodeLimits& limits) const {
  if (Failure) std::rethrow_exception(Failure);
  DecodePicture(Kind, *Source, sink, progress, limits);
}

void StandardOutput::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw EFSaveError(Name, std::strerror(written < 0 ? errno : ENOSPC));
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}
