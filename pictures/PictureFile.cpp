/*
 * Picks the decoder for a picture, by the file name's ending or by the file's first bytes, and
 * runs it into the caller's RowSink. One way in goes by the name alone. The other opens the file
 * first, lets recognised bytes overrule the name, and reports a mismatch through a sink wrapped
 * around the caller's. Both end in the same dispatch on the kind.
 */
#include "PictureFile.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <utility>

#include "BmpDecoder.h"
#include "Exceptions.h"
#include "JpegDecoder.h"
#include "PngDecoder.h"
#include "SysUtils.h"

// The ending is lowercased before it is compared, so "A.JPG" counts as Jpeg.
PictureKind KindOfFile(std::string_view fileName) {
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  if (ext == ".bmp") return PictureKind::Bitmap;
  if (ext == ".jpg" || ext == ".jpeg") return PictureKind::Jpeg;
  if (ext == ".png") return PictureKind::Png;
  return PictureKind::Unsupported;
}

PictureKind KindOfBytes(std::span<const std::uint8_t> start) {
  const auto startsWith = [start](std::initializer_list<std::uint8_t> bytes) {
    // The size test must come first: std::equal would read past the end of a shorter span. An
    // empty file therefore matches nothing.
    return start.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), start.begin());
  };
  if (startsWith({'B', 'M'})) return PictureKind::Bitmap;
  if (startsWith({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return PictureKind::Png;
  if (startsWith({0xFF, 0xD8})) return PictureKind::Jpeg;
  return PictureKind::Unsupported;
}

namespace {

std::string KindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::Bitmap: return "BMP";
    case PictureKind::Jpeg: return "JPEG";
    case PictureKind::Png: return "PNG";
    case PictureKind::Unsupported: break;
  }
  return "unknown";
}

// Hands everything on to the sink, with a warning of its own ahead of the
// decoder's. Decoders warn only once the whole file was read without error;
// Flush then gives this one where the decoder had none.
class WarnedFirst final : public RowSink {
public:
  WarnedFirst(RowSink& sink, std::string warning) : Sink(sink), Pending(std::move(warning)) {}
  int Reduction(int width, int height) override { return Sink.Reduction(width, height); }
  void StoredGrey() override { Sink.StoredGrey(); }
  RowRegion Begin(int width, int height) override { return Sink.Begin(width, height); }
  void Row(int y, const std::uint32_t* pixels) override { Sink.Row(y, pixels); }
  void Warning(const std::string& message) override {
    // Puts the mismatch ahead of the decoder's first warning; later warnings find nothing pending
    // and go straight on.
    Flush();
    Sink.Warning(message);
  }
  void Flush() {
    if (!Pending.empty()) Sink.Warning(Pending);
    // Emptying the text makes a second Flush do nothing, so the one after decoding cannot repeat
    // the warning.
    Pending.clear();
  }

private:
  RowSink& Sink;
  std::string Pending;
};

}  // namespace

void DecodePicture(PictureKind kind, const ByteSource& bytes, RowSink& sink, const ProgressCallback& progress,
                   const DecodeLimits& limits) {
  switch (kind) {
    case PictureKind::Bitmap: return DecodeBmp(bytes, sink, progress);
    case PictureKind::Jpeg: return DecodeJpeg(bytes, sink, progress, limits.JpegMemory);
    case PictureKind::Png: return DecodePng(bytes, sink, progress);
    // Returns without touching the sink, so callers have to rule this kind out beforehand, as both
    // below do.
    case PictureKind::Unsupported: return;
  }
}

void DecodePictureFile(const std::string& path, RowSink& sink, const ProgressCallback& progress,
                       const DecodeLimits& limits) {
  const PictureKind kind = KindOfFile(path);
  // Tested before the file is opened, so an unsupported name raises this error even where no such
  // file exists.
  if (kind == PictureKind::Unsupported)
    throw EUnsupportedPicture(std::filesystem::path(path).filename().string());
  const FileSource file(std::filesystem::absolute(path).string());
  DecodePicture(kind, file, sink, progress, limits);
}

void DecodePictureFileByContent(const std::string& path, RowSink& sink, const ProgressCallback& progress,
                                const DecodeLimits& limits) {
  const PictureKind named = KindOfFile(path);
  const std::string name = std::filesystem::path(path).filename().string();
  std::unique_ptr<FileSource> file;
  try {
    file = std::make_unique<FileSource>(std::filesystem::absolute(path).string());
  } catch (const EFOpenError&) {
    // A file that cannot be opened fails as it always did, its name first.
    if (named == PictureKind::Unsupported) throw EUnsupportedPicture(name);
    throw;
  }
  std::array<std::uint8_t, 8> start{};
  // Only the bytes that ReadAt counts are judged, never the zeros left in the array by a shorter
  // file.
  const PictureKind held = KindOfBytes(std::span(start).first(file->ReadAt(0, start)));
  if (held == PictureKind::Unsupported) {
    // The name's decoder says best what is wrong with the bytes.
    if (named == PictureKind::Unsupported) throw EUnsupportedPicture(name);
    return DecodePicture(named, *file, sink, progress, limits);
  }
  if (held == named) return DecodePicture(held, *file, sink, progress, limits);
  // JPEG bytes in "a.png" give: "a.png" is a JPEG picture; read as JPEG. A name of no known kind
  // comes here too, since Unsupported differs from the kind held.
  WarnedFirst warned(sink, "\"" + name + "\" is a " + KindName(held) + " picture; read as " + KindName(held));
  DecodePicture(held, *file, warned, progress, limits);
  warned.Flush();
}
