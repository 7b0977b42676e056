#include "PictureFile.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "BmpDecoder.h"
#include "Exceptions.h"
#include "JpegDecoder.h"
#include "PngDecoder.h"
#include "SysUtils.h"

PictureKind KindOfFile(std::string_view fileName) {
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  if (ext == ".bmp") return PictureKind::Bitmap;
  if (ext == ".jpg" || ext == ".jpeg") return PictureKind::Jpeg;
  if (ext == ".png") return PictureKind::Png;
  return PictureKind::Unsupported;
}

PictureKind KindOfBytes(std::span<const std::uint8_t> start) {
  const auto startsWith = [start](std::initializer_list<std::uint8_t> bytes) {
    return start.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), start.begin());
  };
  if (startsWith({'B', 'M'})) return PictureKind::Bitmap;
  if (startsWith({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return PictureKind::Png;
  if (startsWith({0xFF, 0xD8})) return PictureKind::Jpeg;
  return PictureKind::Unsupported;
}

void DecodePicture(PictureKind kind, const ByteSource& bytes, RowSink& sink, const ProgressCallback& progress,
                   const DecodeLimits& limits) {
  switch (kind) {
    case PictureKind::Bitmap: return DecodeBmp(bytes, sink, progress);
    case PictureKind::Jpeg: return DecodeJpeg(bytes, sink, progress, limits.JpegMemory);
    case PictureKind::Png: return DecodePng(bytes, sink, progress);
    case PictureKind::Unsupported: return;
  }
}

void DecodePictureFile(const std::string& path, RowSink& sink, const ProgressCallback& progress,
                       const DecodeLimits& limits) {
  const PictureKind kind = KindOfFile(path);
  if (kind == PictureKind::Unsupported)
    throw EUnsupportedPicture(std::filesystem::path(path).filename().string());
  const FileSource file(std::filesystem::absolute(path).string());
  DecodePicture(kind, file, sink, progress, limits);
}
