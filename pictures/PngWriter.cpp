/*
 * Streams a picture into PNG form one row at a time. The encoder's constructor checks the size,
 * level and format and sends the signature and header chunks. Each row is then filtered and handed
 * to deflate, whose output gathers in a buffer and leaves as IDAT chunks. Finish has to come last,
 * after exactly as many rows as the header announced, because it ends the zlib stream and closes
 * the file. Saving and copying share this path and differ only in where the bytes go and which
 * exception is raised.
 */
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

// PNG stores its integers with the highest byte first, whatever the machine's order: 0x00000102
// becomes 0, 0, 1, 2.
void PutBigEndian(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

std::size_t ChannelsOf(PngSamples samples) { return samples == PngSamples::Rgb8 ? 3 : 1; }

int DepthOf(PngSamples samples) { return samples == PngSamples::Grey4 ? 4 : 8; }

}  // namespace

// Grey4 rounds up, so 5 pixels take 3 bytes; as Rgb8 they take 15.
std::size_t PngRowBytes(PngSamples samples, int width) {
  const auto w = static_cast<std::size_t>(width);
  return samples == PngSamples::Grey4 ? (w + 1) / 2 : w * ChannelsOf(samples);
}

// The file's bytes in order to a sink: signature and header first, the
// filtered rows' zlib stream in IDAT chunks as it is made, IEND last.
class PngEncoder {
public:
  using Sink = std::function<void(std::span<const std::uint8_t> bytes)>;
  using Raise = std::function<void(const std::string& why)>;  // throws

  PngEncoder(Sink sink, Raise raise, int width, int height, WorkerPool& workers, int level, PngFormat format = {})
      : Output(std::move(sink)), Fail(std::move(raise)), Width(width), Height(height), Format(format) {
    // Fail throws, so these checks stand before the first Output: a refused picture sends nothing
    // to the sink.
    if (width <= 0 || height <= 0) Fail("the picture has no pixels");
    if (level < 0 || level > 9) Fail("the compression level must be from 0 to 9");
    const int depth = DepthOf(format.Samples);
    if (format.SignificantBits < 0 || format.SignificantBits > depth)
      Fail("the significant bits must be from 1 to " + std::to_string(depth) + ", or 0 for all");
    Output(Signature);
    std::array<std::uint8_t, 13> header{};
    PutBigEndian(&header[0], static_cast<std::uint32_t>(width));
    PutBigEndian(&header[4], static_cast<std::uint32_t>(height));
    header[8] = static_cast<std::uint8_t>(depth);
    header[9] = format.Samples == PngSamples::Rgb8 ? 2 : 0;  // RGB or grey; compression, filter and interlace stay 0
    Chunk("IHDR", header);
    // sBIT holds one byte per channel, so 5 significant bits in Rgb8 give 5, 5, 5. It has to stand
    // between IHDR and the first IDAT.
    if (format.SignificantBits != 0 && format.SignificantBits < depth) {
      const std::vector<std::uint8_t> bits(ChannelsOf(format.Samples), static_cast<std::uint8_t>(format.SignificantBits));
      Chunk("sBIT", bits);
    }
    // PNG filters compare bytes one whole pixel apart, and one byte apart for pixels smaller than
    // a byte; the 1 that ChannelsOf gives for Grey4 fits that.
    Filter.emplace(PngRowBytes(format.Samples, width), ChannelsOf(format.Samples));
    Rgb.resize(PngRowBytes(format.Samples, width));
    // The callback holds this, so the encoder must stay at its address. A piece is appended whole
    // before the size test, so a chunk may exceed IdatSize.
    Deflate.emplace(workers, level, [this](std::span<const std::uint8_t> bytes) {
      Idat.insert(Idat.end(), bytes.begin(), bytes.end());
      if (Idat.size() >= IdatSize) PassIdat();
    });
  }

  // Turns pixels into file samples in Rgb, which is reused for each row. 0x00123456 gives 0x12,
  // 0x34, 0x56 in Rgb8 and only 0x56 in Grey8.
  void WriteRow(const std::uint32_t* row) {
    std::uint8_t* out = Rgb.data();
    switch (Format.Samples) {
      case PngSamples::Rgb8:
        for (int x = 0; x < Width; ++x) {
          *out++ = static_cast<std::uint8_t>(row[x] >> 16);
          *out++ = static_cast<std::uint8_t>(row[x] >> 8);
          *out++ = static_cast<std::uint8_t>(row[x]);
        }
        break;
      case PngSamples::Grey8:
        for (int x = 0; x < Width; ++x) *out++ = static_cast<std::uint8_t>(row[x]);
        break;
      case PngSamples::Grey4: Fail("4-bit samples come packed, not as pixels");
    }
    WriteSamples(Rgb);
  }

  void WriteSamples(std::span<const std::uint8_t> samples) {
    if (RowsDone == Height) Fail("the picture has only " + std::to_string(Height) + " rows");
    // Rgb has the length of one row in every format, so it serves as the measure even when the
    // caller's samples bypass it.
    if (samples.size() != Rgb.size())
      Fail("a row of " + std::to_string(samples.size()) + " bytes where " + std::to_string(Rgb.size()) + " belong");
    Deflate->Write(Filter->Filter(samples));
    ++RowsDone;
  }

  // The order matters: ending deflate can still add bytes to Idat, PassIdat sends what stayed
  // below IdatSize, and IEND must follow the last IDAT.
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
    // Copies four characters and leaves out the literal's closing zero.
    std::copy(type, type + 4, head.begin() + 4);
    // The sum starts at the type, four bytes in, since PNG leaves the length out of it.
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
  PngFormat Format;
  int RowsDone = 0;
  std::vector<std::uint8_t> Rgb, Idat;
  // Optional, because both are built only once the constructor has checked its arguments.
  std::optional<PngRowFilter> Filter;
  std::optional<ParallelDeflate> Deflate;  // last: its workers stop before the rest goes
};

// Both lambdas keep a reference to the file, so it must outlive the writer.
PngRowWriter::PngRowWriter(SaveTarget& file, int width, int height, WorkerPool& workers, int level,
                           PngFormat format)
    : Encoder(std::make_unique<PngEncoder>(
          [&file](std::span<const std::uint8_t> bytes) { file.Write(bytes.data(), bytes.size()); },
          [&file](const std::string& why) { throw ESaveError(file.Path(), why); },  //
          width, height, workers, level, format)) {}

// Defined here, where PngEncoder is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
PngRowWriter::~PngRowWriter() = default;

void PngRowWriter::WriteRow(const std::uint32_t* row) { Encoder->WriteRow(row); }

void PngRowWriter::WriteSamples(std::span<const std::uint8_t> samples) { Encoder->WriteSamples(samples); }

void PngRowWriter::Finish() { Encoder->Finish(); }

SaveMethod WritePng(const std::string& path, const PixelRows& rows, WorkerPool& workers, int level) {
  AtomicFile file(path);
  PngRowWriter writer(file, rows.Width, rows.Height, workers, level);
  for (int y = 0; y < rows.Height; ++y) writer.WriteRow(rows.Row(y));
  writer.Finish();
  // Reached only when every row and the closing chunk were written; an exception earlier skips the
  // commit.
  file.Commit();
  return file.Method();
}

std::vector<std::uint8_t> EncodePng(const PixelRows& rows, WorkerPool& workers, int level) {
  // Declared before the encoder, whose sink refers to it, so it is destroyed after the encoder.
  std::vector<std::uint8_t> png;
  PngEncoder encoder([&png](std::span<const std::uint8_t> bytes) { png.insert(png.end(), bytes.begin(), bytes.end()); },
                     [](const std::string& why) { throw Exception("Cannot copy the picture: " + why); },  //
                     rows.Width, rows.Height, workers, level);
  for (int y = 0; y < rows.Height; ++y) encoder.WriteRow(rows.Row(y));
  encoder.Finish();
  return png;
}
