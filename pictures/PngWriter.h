// Pictures as PNG files: 8-bit RGB, not interlaced, encoded by libspng.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "PixelRows.h"

class PngEncoder;

// libspng's own choice when no level is given: zlib's default, level 6.
// Otherwise 0 (stored, fastest) to 9 (smallest).
inline constexpr int DefaultPngLevel = -1;

// A picture handed over a row at a time, top row first, its size known up
// front; the bytes go to the file as they are made, so memory stays bounded
// by a row whatever the picture's height. The caller commits the file after
// Finish. Errors name the file: ESaveError with libspng's message (or for a
// picture PNG cannot hold: no pixels, a level outside -1 to 9, too few rows
// at Finish), EFSaveError when the system refuses the bytes.
class PngRowWriter {
public:
  PngRowWriter(AtomicFile& file, int width, int height, int level = DefaultPngLevel);
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  // `width` pixels 0x00RRGGBB.
  void WriteRow(const std::uint32_t* row);
  // Checks that every row came; the file is complete after it.
  void Finish();

private:
  std::unique_ptr<PngEncoder> Encoder;
};

// The whole picture as a PNG file, in place of any file of that name only
// once every byte is written (or, where the folder takes no new file, over
// it: the method says which).
SaveMethod WritePng(const std::string& path, const PixelRows& rows, int level = DefaultPngLevel);

// The PNG file's bytes in memory, for the clipboard. Errors read
// "Cannot copy the picture: <why>".
std::vector<std::uint8_t> EncodePng(const PixelRows& rows, int level = DefaultPngLevel);
