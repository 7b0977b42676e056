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
