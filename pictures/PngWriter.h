// Pictures as PNG files: 8-bit RGB, 8-bit grey or 4-bit grey, not
// interlaced. The container is
// written here; the rows' deflate runs on every worker of the pool given.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "PixelRows.h"
#include "WorkerPool.h"

class PngEncoder;

// zlib's levels, 0 (stored, fastest) to 9 (smallest). At 4 a rounded
// photograph's file is smaller than at zlib's default of 6 with the usual
// filters, in well under half the time; above it time grows much faster
// than the file shrinks.
inline constexpr int DefaultPngLevel = 4;

// The samples of each pixel in the file.
//   Rgb8:  red, green and blue, a byte each.
//   Grey8: one grey byte.
//   Grey4: one 4-bit grey, two pixels to a byte, the first in the high
//          nibble; an odd width pads the row's last nibble with 0.
enum class PngSamples { Rgb8, Grey8, Grey4 };

struct PngFormat {
  PngSamples Samples = PngSamples::Rgb8;
  // How many high bits of each sample carry the picture, 0 for all of
  // them; below the depth an sBIT chunk says so, so that a reader may
  // scale the samples back.
  int SignificantBits = 0;
};

// The bytes of one row of `width` pixels, as WriteSamples takes them.
std::size_t PngRowBytes(PngSamples samples, int width);

// A picture handed over a row at a time, top row first, its size known up
// front; the bytes go to the file as they are made, so memory stays bounded
// by a row and a few pieces of deflate per worker whatever the picture's
// height. The caller commits the file after Finish. Errors name the file:
// ESaveError for a picture PNG cannot hold (no pixels, a level outside 0 to
// 9, too few or too many rows), EFSaveError when the system refuses the
// bytes.
class PngRowWriter {
public:
  PngRowWriter(SaveTarget& file, int width, int height, WorkerPool& workers, int level = DefaultPngLevel,
               PngFormat format = {});
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  // `width` pixels 0x00RRGGBB; a grey file takes the blue channel, which
  // is the grey of a grey pixel. Not for Grey4, whose samples come packed.
  void WriteRow(const std::uint32_t* row);
  // The row's bytes as the file holds them (see PngSamples).
  void WriteSamples(std::span<const std::uint8_t> samples);
  // Checks that every row came; the file is complete after it.
  void Finish();

private:
  std::unique_ptr<PngEncoder> Encoder;
};

// The whole picture as a PNG file, in place of any file of that name only
// once every byte is written (or, where the folder takes no new file, over
// it: the method says which).
SaveMethod WritePng(const std::string& path, const PixelRows& rows, WorkerPool& workers, int level = DefaultPngLevel);

// The PNG file's bytes in memory, for the clipboard. Errors read
// "Cannot copy the picture: <why>".
std::vector<std::uint8_t> EncodePng(const PixelRows& rows, WorkerPool& workers, int level = DefaultPngLevel);
