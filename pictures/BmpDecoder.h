// Windows bitmap files, read without any platform help.
#pragma once

#include <cstdint>
#include <span>

#include "LoadedPicture.h"

// Decodes a whole .bmp file: the 14-byte file header ("BM"), a 12-byte core
// header or an info header of 40 bytes or more, colour table or bit masks,
// then the pixel rows at 1, 4, 8, 16, 24 or 32 bits, uncompressed, with bit
// fields, or run-length compressed at 4 and 8 bits. Only the top-left
// KeptSide x KeptSide pixels are kept; memory does not grow with the size
// the header claims.
//
// An empty file is an empty picture. Errors:
//   EReadError       the file is shorter than its headers, or its colour
//                    table or masks are cut short;
//   EInvalidGraphic  no "BM", a plane count other than 1, or a header that
//                    cannot be a picture;
//   EAbort           progress returned false.
LoadedPicture DecodeBmp(std::span<const std::uint8_t> file, const LoadProgress& progress = {});
