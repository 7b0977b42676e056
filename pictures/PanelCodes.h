// The codes of a picture's smart rounding, packed as a panel takes them, and
// the files that carry them: the bytes alone, a C header, or a PNG that any
// viewer opens. The codes come from the rounding that makes the pictures, so
// that codes and pictures never disagree.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AtomicFile.h"
#include "GreyPicture.h"
#include "PictureRounding.h"
#include "PngWriter.h"
#include "Progress.h"
#include "TableFormats.h"
#include "WorkerPool.h"

// How the codes of a row lie in its bytes; every row starts on a byte.
//   Grey4:    one code a pixel, two pixels to a byte; an odd width pads the
//             last nibble with 0. Only for grey pictures.
//   Rgb444:   two pixels in three bytes, R1G1 B1R2 G2B2; an odd width ends
//             with R G, B 0.
//   Rgbx4444: a 16-bit word a pixel, R G B in the high 12 bits, 0 in the low 4.
//   Xrgb4444: the same with R G B in the low 12 bits.
enum class PanelLayout { Grey4, Rgb444, Rgbx4444, Xrgb4444 };
// Which pixel of a Grey4 byte takes the high nibble.
enum class NibbleOrder { FirstHigh, FirstLow };
// The byte order of the 16-bit words.
enum class WordOrder { Little, Big };

struct CodesLayout {
  PanelLayout Layout = PanelLayout::Rgb444;
  NibbleOrder Nibbles = NibbleOrder::FirstHigh;
  WordOrder Words = WordOrder::Little;
};

// grey4, rgb444, rgbx4444, xrgb4444.
std::string LayoutName(PanelLayout layout);
// The layout of that name, or none.
std::optional<PanelLayout> LayoutNamed(std::string_view name);
// Whether the layout is of 16-bit words, which have a byte order.
bool HasWords(PanelLayout layout);

// The bytes of one row of `width` pixels.
std::size_t CodeRowBytes(PanelLayout layout, int width);

// A row's codes, one word 0x0RGB a pixel (a grey pixel's three codes are
// equal), packed into CodeRowBytes bytes.
void PackCodes(const CodesLayout& layout, const std::uint16_t* codes, int width, std::uint8_t* bytes);

// The codes of rows rounded by the smart rounding. Without a dither each
// channel value's code is the one the tables look up for it; with one, the
// code of the level the dither chose, the lowest where codes share it.
class RowCodes {
public:
  explicit RowCodes(const CodeTables& tables);
  // `width` pixels as they went into the rounding.
  void OfValues(const std::uint32_t* pixels, int width, std::uint16_t* codes) const;
  // `width` pixels of the smart rounding's levels, as a dither chose them.
  void OfLevels(const std::uint32_t* levels, int width, std::uint16_t* codes) const;

private:
  std::array<std::uint8_t, 256> CodeOfValue{}, CodeOfLevel{};
};

// The file that carries the codes, by its name's ending in any letter case.
//   Bin:     the bytes alone.
//   CHeader: under one include guard, defines of the width, height, bytes per
//            row and layout, the tables as FormatTables writes them, and the
//            array PREFIX_Codes, at most 16 bytes a line in hex; ASCII only.
//   Png:     Grey4 as a 4-bit grey PNG whose samples are the codes; the
//            colour layouts as an 8-bit RGB PNG of code x 17 with an sBIT of 4.
enum class CodesContainer { Bin, CHeader, Png };
std::optional<CodesContainer> CodesContainerOfFile(std::string_view name);

// The most pixels a side of a picture as a C array, whose size defines
// would otherwise pass the 16 bits of small compilers' int.
inline constexpr int MostCArraySide = 65535;

// What to write: the layout (none: Grey4 for a grey picture, Rgb444 for a
// colour one), the container, the C header's prefix, and the tables with
// what made them, which the C header carries too.
struct CodesRequest {
  std::optional<PanelLayout> Layout;
  NibbleOrder Nibbles = NibbleOrder::FirstHigh;
  WordOrder Words = WordOrder::Little;
  CodesContainer Container = CodesContainer::Bin;
  std::string Prefix = "picture";
  TableDocument Tables;
  int PngLevel = DefaultPngLevel;
};

// Grey4 of a colour picture greys it first, by luma: so must the rows
// handed to a CodesWriter, and the pictures meant to agree with the codes.
inline bool GreysFirst(const CodesRequest& request) { return request.Layout == PanelLayout::Grey4; }

class CodesContainerWriter;

// The codes of a picture's rows into a file as they come, in memory bounded
// by a row. Calls in the order of a RowSink's: StoredGrey where the picture
// is grey, Begin, Row for each row, Finish; the caller commits the file.
// Errors name the file (ESaveError, EFSaveError).
class CodesWriter {
public:
  CodesWriter(SaveTarget& file, const CodesRequest& request, WorkerPool& workers);
  ~CodesWriter();
  CodesWriter(const CodesWriter&) = delete;
  CodesWriter& operator=(const CodesWriter&) = delete;

  void StoredGrey() { Grey = true; }
  // The layout written. ESaveError for Grey4 of rows not grey, and for a C
  // array of a picture over MostCArraySide a side, before any byte.
  PanelLayout Begin(int width, int height);
  // The next row: the pixels as they went into `rounding`, which has
  // rounded them (its smart row) when it dithers.
  void Row(const std::uint32_t* pixels, const RowRounding& rounding);
  void Finish();

private:
  SaveTarget& File;
  const CodesRequest Request;
  WorkerPool& Workers;
  const RowCodes Codes;
  bool Grey = false;
  int Width = 0;
  CodesLayout Layout;
  std::vector<std::uint16_t> RowCodeWords;
  std::vector<std::uint8_t> Packed;
  std::unique_ptr<CodesContainerWriter> Container;
};

// The codes of a whole picture file by the tables and dither given, into the
// file at outputPath, which is replaced only once every byte is written.
// The picture is made grey first where a way is given, as the command
// line's --grey does (and by luma for Grey4 of a colour picture). Decodes
// as DecodePictureFile does, a row at a time; raises the decoder's errors
// and CodesWriter's. Gives the layout written.
PanelLayout SaveCodesOfFile(const std::string& picturePath, const CodesRequest& request, const DitherChoice& dither,
                            std::optional<Greying> grey, const std::string& outputPath, WorkerPool& workers,
                            const ProgressCallback& progress = {});
// The same for a picture in memory (the demo pattern).
PanelLayout SaveCodesOfPicture(const PixelRows& picture, const CodesRequest& request, const DitherChoice& dither,
                               std::optional<Greying> grey, const std::string& outputPath, WorkerPool& workers);
