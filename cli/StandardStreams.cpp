/*
 * Takes in a picture from standard input once, decodes it on request, and writes bytes out to
 * standard output. Building a StandardInput settles the byte source and the kind of picture, or
 * else keeps the exception. Decode then raises that exception or runs a pass over the same source,
 * which is read at offsets and so serves repeated passes.
 */
#include "StandardStreams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "Exceptions.h"

StandardInput::StandardInput() {
  try {
    Read();
  } catch (...) {
    Failure = std::current_exception();
    Source.reset();
    // Swapping with an empty vector hands the memory back; clear would keep the capacity.
    std::vector<std::uint8_t>().swap(Bytes);  // up to 256 MiB, of no further use
  }
}

void StandardInput::Read() {
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) != 0)
    throw Exception(std::string("Cannot read standard input: ") + std::strerror(errno));
  if (S_ISREG(info.st_mode)) {
    Source = std::make_unique<FileSource>(StandardInputPath);
  } else {
    // Read straight into the bytes kept, one byte past the most, so that a
    // longer input shows.
    std::size_t length = 0;
    for (;;) {
      // The buffer grows only when full: 64 KiB, 128 KiB and so on, up to one byte past the limit.
      // There is thus room at every read, and a result of 0 means the end of the input, not a
      // request for no bytes.
      if (length == Bytes.size())
        Bytes.resize(std::min(std::max<std::size_t>(2 * length, 1 << 16), MaxStandardInput + 1));
      const ssize_t got = ::read(STDIN_FILENO, Bytes.data() + length, Bytes.size() - length);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw Exception(std::string("Cannot read standard input: ") + std::strerror(errno));
      if (got == 0) break;
      length += static_cast<std::size_t>(got);
      if (length > MaxStandardInput)
        throw Exception("Standard input holds more than " + std::to_string(MaxStandardInput >> 20) +
                        " MiB, the most read from a pipe; name the file, or give it with < FILE");
    }
    Bytes.resize(length);
    Source = std::make_unique<MemorySource>(Bytes);
  }
  if (Source->Size() == 0) throw Exception("Standard input is empty");
  std::array<std::uint8_t, 8> start{};
  // Only the bytes that were read are judged, as an input may be shorter than eight.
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
    // A write of 0 bytes sets no errno and would repeat for ever, so it is raised as a full disk.
    if (written <= 0) throw EFSaveError(Name, std::strerror(written < 0 ? errno : ENOSPC));
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}
