// A picture's top-left corner as the window keeps it: the rows a decoder
// hands a KeptPicture that asks for the work picture's side.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ByteSource.h"
#include "LoadedPicture.h"
#include "PictureFile.h"
#include "PictureSide.h"

inline constexpr RowRegion WindowCorner = {PictureSide, PictureSide};

// The corner of a file's bytes of the given kind, once the whole decode has
// succeeded; the picture's error otherwise.
inline LoadedPicture DecodeCorner(PictureKind kind, const ByteSource& bytes, const ProgressCallback& progress = {}) {
  KeptPicture corner(WindowCorner);
  DecodePicture(kind, bytes, corner, progress);
  return corner.Take();
}

inline LoadedPicture DecodeCorner(PictureKind kind, std::span<const std::uint8_t> bytes,
                                  const ProgressCallback& progress = {}) {
  return DecodeCorner(kind, MemorySource(bytes), progress);
}

// The corner of a file, loaded as the window loads it.
inline LoadedPicture LoadCorner(const std::string& path, const ProgressCallback& progress = {}) {
  KeptPicture corner(WindowCorner);
  DecodePictureFile(path, corner, progress);
  return corner.Take();
}
