#include "PictureFile.h"

#include <filesystem>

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

void DecodePicture(PictureKind kind, const ByteSource& bytes, RowSink& sink, const ProgressCallback& progress) {
  switch (kind) {
    case PictureKind::Bitmap: return DecodeBmp(bytes, sink, progress);
    case PictureKind::Jpeg: return DecodeJpeg(bytes, sink, progress);
    case PictureKind::Png: return DecodePng(bytes, sink, progress);
    case PictureKind::Unsupported: return;
  }
}

void DecodePictureFile(const std::string& path, RowSink& sink, const ProgressCallback& progress) {
  const PictureKind kind = KindOfFile(path);
  if (kind == PictureKind::Unsupported)
    throw EUnsupportedPicture(std::filesystem::path(path).filename().string());
  const FileSource file(std::filesystem::absolute(path).string());
  DecodePicture(kind, file, sink, progress);
}
