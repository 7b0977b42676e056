// Reading a picture file chosen by the user: which decoder its name asks
// for, and decoding it into rows for a sink or into a LoadedPicture.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ByteSource.h"
#include "LoadedPicture.h"
#include "RowSink.h"

enum class PictureKind { Bitmap, Jpeg, Png, Unsupported };

// ".bmp" is a bitmap, ".jpg" and ".jpeg" are JPEG, ".png" is PNG, in any
// letter case; the extension is the one ExtractFileExt gives.
PictureKind KindOfFile(std::string_view fileName);

// Decodes a file of the given kind, handing the rows of the region the sink
// asks for to it, top row first (see each decoder). Raises the picture's
// error; the Unsupported kind calls nothing on the sink.
void DecodePictureRows(PictureKind kind, const ByteSource& file, RowSink& sink, const LoadProgress& progress = {});

// DecodePictureRows into a KeptPicture, returned once the whole file was
// read without error; the one entry point that loading, the tests and the
// fuzzers share. The Unsupported kind decodes to an empty picture
// (LoadPictureFile never asks for it).
LoadedPicture DecodePicture(PictureKind kind, const ByteSource& file, const LoadProgress& progress = {});

inline LoadedPicture DecodePicture(PictureKind kind, std::span<const std::uint8_t> bytes,
                                   const LoadProgress& progress = {}) {
  return DecodePicture(kind, MemorySource(bytes), progress);
}

// KindOfFile, then DecodePicture from the file, which must be a regular
// file (FileSource); a name of another kind raises EUnsupportedPicture
// before the file is opened.
LoadedPicture LoadPictureFile(const std::string& path, const LoadProgress& progress = {});
