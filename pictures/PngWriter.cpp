#include "PngWriter.h"

#include <zlib.h>

#include <array>
#include <functional>
#include <optional>
#include <span>

#include "AtomicFile.h"
#include "Exceptions.h"
#include "ParallelDeflate.h"
#include "PngRowFilter.h"

namespace {

constexpr std::array<std::uint8_t, 8> Signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Compressed rows gather to about this much before they go out as one chunk.
constexpr std::size_t IdatSize = 256 * 1024;

void PutBigEndian(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

// The file's bytes in order to a sink: signature and header first, the
// filtered rows' zlib stream in IDAT chunks as it is made, IEND last.
class PngEncoder {
public:
  using Sink = std::function<void(std::span<const std::uint8_t> bytes)>;
  using Raise = std::function<void(const std::string& why)>;  // throws

  PngEncoder(Sink sink, Raise raise, int width, int height, WorkerPool& workers, int level)
      : Output(std::move(sink)), Fail(std::move(raise)), Width(width), Height(height) {
    if (width <= 0 || height <= 0) Fail("the picture has no pixels");
    if (level < 0 || level > 9) Fail("the compression level must be from 0 to 9");
    Output(Signature);
    std::array<std::uint8_t, 13> header{};
    PutBigEndian(&header[0], static_cast<std::uint32_t>(width));
    PutBigEndian(&header[4], static_cast<std::uint32_t>(height));
    header[8] = 8;  // bits per sample
    header[9] = 2;  // RGB; compression, filter method and interlace stay 0
    Chunk("IHDR", header);
    Filter.emplace(width);
    Rgb.resize(static_cast<std::size_t>(width) * 3);
    Deflate.emplace(workers, level, [this](std::span<const std::uint8_t> bytes) {
      Idat.insert(Idat.end(), bytes.begin(), bytes.end());
      if (Idat.size() >= IdatSize) PassIdat();
    });
  }

  void WriteRow(const std::uint32_t* row) {
    if (RowsDone == Height) Fail("the picture has only " + std::to_string(Height) + " rows");
    std::uint8_t* out = Rgb.data();
    for (int x = 0; x < Width; ++x) {
      *out++ = static_cast<std::uint8_t>(row[x] >> 16);
      *out++ = static_cast<std::uint8_t>(row[x] >> 8);
      *out++ = static_cast<std::uint8_t>(row[x]);
    }
    Deflate->Write(Filter->Filter(Rgb));
    ++RowsDone;
  }

  void Finish() {
    if (RowsDone != Height)
      Fail("the picture ended after " + std::to_string(RowsDone) + " of " + std::to_string(Height) + " rows");
    Deflate->Finish();
    PassIdat();
    Chunk("IEND", {});
  }

private:
  // Length, type, data and the CRC of type and data.
  void Chunk(const char (&type)[5], std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, 8> head{};
    PutBigEndian(&head[0], static_cast<std::uint32_t>(data.size()));
    std::copy(type, type + 4, head.begin() + 4);
    uLong crc = crc32(0, head.data() + 4, 4);
    if (!data.empty()) crc = crc32_z(crc, data.data(), data.size());  // no data would restart the sum
    std::array<std::uint8_t, 4> tail{};
    PutBigEndian(tail.data(), static_cast<std::uint32_t>(crc));
    Output(head);
    Output(data);
    Output(tail);
  }

  void PassIdat() {
    if (Idat.empty()) return;
    Chunk("IDAT", Idat);
    Idat.clear();
  }

  Sink Output;
  Raise Fail;
  int Width, Height;
  int RowsDone = 0;
  std::vector<std::uint8_t> Rgb, Idat;
  std::optional<PngRowFilter> Filter;
  std::optional<ParallelDeflate> Deflate;  // last: its workers stop before the rest goes
};

PngRowWriter::PngRowWriter(SaveTarget& file, int width, int height, WorkerPool& workers, int level)
    : Encoder(std::make_unique<PngEncoder>(
          [&file](std::span<const std::uint8_t> bytes) { file.Write(bytes.data(), bytes.size()); },
          [&file](const std::string& why) { throw ESaveError(file.Path(), why); },  //
          width, height, workers, level)) {}

PngRowWriter::~PngRowWriter() = default;

void PngRowWriter::WriteRow(const std::uint32_t* row) { Encoder->WriteRow(row); }

void PngRowWriter::Finish() { Encoder->Finish(); }

SaveMethod WritePng(const std::string& path, const PixelRows& rows, WorkerPool& workers, int level) {
  AtomicFile file(path);
  PngRowWriter writer(file, rows.Width, rows.Height, workers, level);
  for (int y = 0; y < rows.Height; ++y) writer.WriteRow(rows.Row(y));
  writer.Finish();
  file.Commit();
  return file.Method();
}

std::vector<std::uint8_t> EncodePng(const PixelRows& rows, WorkerPool& workers, int level) {
  std::vector<std::uint8_t> png;
  PngEncoder encoder([&png](std::span<const std::uint8_t> bytes) { png.insert(png.end(), bytes.begin(), bytes.end()); },
                     [](const std::string& why) { throw Exception("Cannot copy the picture: " + why); },  //
                     rows.Width, rows.Height, workers, level);
  for (int y = 0; y < rows.Height; ++y) encoder.WriteRow(rows.Row(y));
  encoder.Finish();
  return png;
}
