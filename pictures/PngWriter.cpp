#include "PngWriter.h"

#include <spng.h>

#include <exception>
#include <functional>

#include "AtomicFile.h"
#include "Exceptions.h"

// libspng's progressive encoder, its output going to a sink as each chunk is
// made. A sink's exception cannot pass through the C library: it is kept,
// the library told of an I/O error, and the exception raised again here.
class PngEncoder {
public:
  using Sink = std::function<void(const void* bytes, std::size_t size)>;
  using Raise = std::function<void(const std::string& why)>;  // throws

  PngEncoder(Sink sink, Raise raise, int width, int height, int level)
      : Output(std::move(sink)), Fail(std::move(raise)), Width(width), Height(height) {
    if (width <= 0 || height <= 0) Fail("the picture has no pixels");
    if (level < -1 || level > 9) Fail("the compression level must be from 0 to 9");
    Context.reset(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!Context) Fail(spng_strerror(SPNG_EMEM));
    Check(spng_set_png_stream(Context.get(), Put, this));
    if (level != DefaultPngLevel) Check(spng_set_option(Context.get(), SPNG_IMG_COMPRESSION_LEVEL, level));
    spng_ihdr header{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 8,
                     SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
    Check(spng_set_ihdr(Context.get(), &header));
    // The finalize flag has the last row end the file (IEND).
    Check(spng_encode_image(Context.get(), nullptr, 0, SPNG_FMT_PNG,
                            SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
    Rgb.resize(static_cast<std::size_t>(width) * 3);
  }

  void WriteRow(const std::uint32_t* row) {
    std::uint8_t* out = Rgb.data();
    for (int x = 0; x < Width; ++x) {
      *out++ = static_cast<std::uint8_t>(row[x] >> 16);
      *out++ = static_cast<std::uint8_t>(row[x] >> 8);
      *out++ = static_cast<std::uint8_t>(row[x]);
    }
    const int result = spng_encode_row(Context.get(), Rgb.data(), Rgb.size());
    ++RowsDone;
    // The last row reports the end of the image.
    if (!(result == SPNG_EOI && RowsDone == Height)) Check(result);
  }

  void Finish() {
    if (RowsDone != Height)
      Fail("the picture ended after " + std::to_string(RowsDone) + " of " + std::to_string(Height) + " rows");
  }

private:
  static int Put(spng_ctx*, void* user, void* bytes, std::size_t size) {
    auto* self = static_cast<PngEncoder*>(user);
    try {
      self->Output(bytes, size);
      return 0;
    } catch (...) {
      self->SinkFailure = std::current_exception();
      return SPNG_IO_ERROR;
    }
  }

  void Check(int result) {
    if (SinkFailure) std::rethrow_exception(SinkFailure);
    if (result != 0) Fail(spng_strerror(result));
  }

  Sink Output;
  Raise Fail;
  int Width, Height;
  int RowsDone = 0;
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> Context{nullptr, spng_ctx_free};
  std::vector<std::uint8_t> Rgb;
  std::exception_ptr SinkFailure;
};

PngRowWriter::PngRowWriter(AtomicFile& file, int width, int height, int level)
    : Encoder(std::make_unique<PngEncoder>(
          [&file](const void* bytes, std::size_t size) { file.Write(bytes, size); },
          [&file](const std::string& why) { throw ESaveError(file.Path(), why); },  //
          width, height, level)) {}

PngRowWriter::~PngRowWriter() = default;

void PngRowWriter::WriteRow(const std::uint32_t* row) { Encoder->WriteRow(row); }

void PngRowWriter::Finish() { Encoder->Finish(); }

SaveMethod WritePng(const std::string& path, const PixelRows& rows, int level) {
  AtomicFile file(path);
  PngRowWriter writer(file, rows.Width, rows.Height, level);
  for (int y = 0; y < rows.Height; ++y) writer.WriteRow(rows.Row(y));
  writer.Finish();
  file.Commit();
  return file.Method();
}

std::vector<std::uint8_t> EncodePng(const PixelRows& rows, int level) {
  std::vector<std::uint8_t> png;
  PngEncoder encoder(
      [&png](const void* bytes, std::size_t size) {
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        png.insert(png.end(), first, first + size);
      },
      [](const std::string& why) { throw Exception("Cannot copy the picture: " + why); },  //
      rows.Width, rows.Height, level);
  for (int y = 0; y < rows.Height; ++y) encoder.WriteRow(rows.Row(y));
  encoder.Finish();
  return png;
}
