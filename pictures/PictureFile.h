// Reading a picture file chosen by the user: which decoder its name asks
// for, and its rows handed to a sink. The window and the command line both
// load through DecodePictureFile.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ByteSource.h"
#include "JpegDecoder.h"
#include "Progress.h"
#include "RowSink.h"

enum class PictureKind { Bitmap, Jpeg, Png, Unsupported };

// ".bmp" is a bitmap, ".jpg" and ".jpeg" are JPEG, ".png" is PNG, in any
// letter case; the extension is the one ExtractFileExt gives.
PictureKind KindOfFile(std::string_view fileName);

// A picture without a name, by its first bytes: "BM" is a bitmap, the PNG
// signature PNG, FF D8 JPEG; anything else, or too few bytes, Unsupported.
PictureKind KindOfBytes(std::span<const std::uint8_t> start);

// What one decode may hold beyond its rows; the window keeps the defaults.
struct DecodeLimits {
  long JpegMemory = DefaultJpegMemoryLimit;  // libjpeg's limit, in bytes
};

// Decodes bytes of the given kind, handing the rows of the region the sink
// asks for to it, top row first (see each decoder). Raises the picture's
// error; the Unsupported kind calls nothing on the sink.
void DecodePicture(PictureKind kind, const ByteSource& bytes, RowSink& sink, const ProgressCallback& progress = {},
                   const DecodeLimits& limits = {});

// KindOfFile, then DecodePicture from the file, which must be a regular
// file (FileSource); a name of another kind raises EUnsupportedPicture
// before the file is opened. Rows may have reached the sink before an
// error: a sink that keeps a picture uses it only once this has returned.
// The window's rule: the name decides.
void DecodePictureFile(const std::string& path, RowSink& sink, const ProgressCallback& progress = {},
                       const DecodeLimits& limits = {});

// The command line's rule: a file is read as the kind its first bytes name
// (KindOfBytes), whatever its name says. Where the name's ending says
// another kind or none, the sink is warned before any warning of the
// decoder's, in the words
//   "photo.jpg" is a PNG picture; read as PNG
// (the file's name without its folder; the kinds BMP, JPEG and PNG). A file
// whose first bytes name no kind, or that cannot be opened, is read as
// DecodePictureFile reads it, with the same errors.
void DecodePictureFileByContent(const std::string& path, RowSink& sink, const ProgressCallback& progress = {},
                                const DecodeLimits& limits = {});
