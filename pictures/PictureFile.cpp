#include "PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "BmpDecoder.h"
#include "Exceptions.h"
#include "JpegDecoder.h"
#include "PngDecoder.h"
#include "SysUtils.h"

namespace {

// Closes the descriptor on every path out of ReadWholeFile.
struct FileDescriptor {
  int Fd;
  ~FileDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
};

}  // namespace

PictureKind KindOfFile(std::string_view fileName) {
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  if (ext == ".bmp") return PictureKind::Bitmap;
  if (ext == ".jpg" || ext == ".jpeg") return PictureKind::Jpeg;
  if (ext == ".png") return PictureKind::Png;
  return PictureKind::Unsupported;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  const auto fail = [&](int error) { throw EFOpenError(path, std::strerror(error)); };

  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.Fd < 0) fail(errno);
  struct stat info {};
  if (::fstat(file.Fd, &info) != 0) fail(errno);
  if (S_ISDIR(info.st_mode)) fail(EISDIR);

  std::vector<std::uint8_t> bytes;
  if (S_ISREG(info.st_mode)) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(file.Fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

void DecodePictureRows(PictureKind kind, const ByteSource& file, RowSink& sink, const LoadProgress& progress) {
  switch (kind) {
    case PictureKind::Bitmap: return DecodeBmp(file, sink, progress);
    case PictureKind::Jpeg: return DecodeJpeg(file, sink, progress);
    case PictureKind::Png: return DecodePng(file, sink, progress);
    case PictureKind::Unsupported: return;
  }
}

LoadedPicture DecodePicture(PictureKind kind, const ByteSource& file, const LoadProgress& progress) {
  KeptPicture picture;
  DecodePictureRows(kind, file, picture, progress);
  return picture.Take();
}

LoadedPicture LoadPictureFile(const std::string& path, const LoadProgress& progress) {
  const PictureKind kind = KindOfFile(path);
  if (kind == PictureKind::Unsupported)
    throw EUnsupportedPicture(std::filesystem::path(path).filename().string());
  const FileSource file(std::filesystem::absolute(path).string());
  return DecodePicture(kind, file, progress);
}
