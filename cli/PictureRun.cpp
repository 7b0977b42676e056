#include "PictureRun.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "AtomicFile.h"
#include "BackgroundRows.h"
#include "ColourRounding.h"
#include "DifferencePicture.h"
#include "PictureFile.h"
#include "PngWriter.h"
#include "RowSink.h"

namespace {

// The rounding loops take at most 65536 columns at a time.
constexpr int ColumnsAtATime = 65536;

void DecodeWhole(const std::string& path, RowSink& sink, WorkerPool& pool, const ProgressCallback& progress) {
  BackgroundRows background(sink, pool);
  DecodePictureFile(path, background, progress);
  background.Finish();
}

class CountingSink final : public RowSink {
public:
  RowRegion Begin(int width, int height) override {
    Width = width;
    return {width, height};
  }
  void Row(int, const std::uint32_t* pixels) override { Counter.Count(pixels, static_cast<std::size_t>(Width)); }
  ChannelHistograms Counts() const { return Counter.Counts(); }

private:
  int Width = 0;
  ChannelCounter Counter;
};

// Both roundings of a picture's rows, plain or dithered, into rows of
// their own.
class RowRounding {
public:
  RowRounding(const CodeTables& tables, const DitherChoice& dither) : Tables(tables), Choice(dither) {}

  void Begin(int width) {
    Width = width;
    SimpleRow.resize(static_cast<std::size_t>(width));
    SmartRow.resize(static_cast<std::size_t>(width));
    if (Dithered()) {
      SimpleDither.emplace(SimpleRule(), Choice.Way, Choice.Light, SimpleRow.size());
      SmartDither.emplace(SmartRule(Tables), Choice.Way, Choice.Light, SmartRow.size());
    }
  }

  void Round(const std::uint32_t* pixels) {
    if (Dithered()) {
      SimpleDither->Round(pixels, SimpleRow.data());
      SmartDither->Round(pixels, SmartRow.data());
      return;
    }
    for (int x = 0; x < Width; x += ColumnsAtATime) {
      const int columns = std::min(ColumnsAtATime, Width - x);
      // The decoder's words are only read.
      RoundColors(Tables, PixelRows::OneRow(const_cast<std::uint32_t*>(pixels) + x, columns),
                  PixelRows::OneRow(SimpleRow.data() + x, columns), PixelRows::OneRow(SmartRow.data() + x, columns));
    }
  }

  bool Dithered() const { return Choice.Way != Dither::None; }
  std::vector<std::uint32_t> SimpleRow, SmartRow;

private:
  const CodeTables& Tables;
  const DitherChoice Choice;
  int Width = 0;
  std::optional<DitheredRows> SimpleDither, SmartDither;
};

class MeasuringSink final : public RowSink {
public:
  MeasuringSink(const CodeTables& tables, const DitherChoice& dither, WorkerPool& pool)
      : Rounding(tables, dither), Pool(pool) {}

  RowRegion Begin(int width, int height) override {
    Width = static_cast<std::size_t>(width);
    Rounding.Begin(width);
    // Both roundings share the original's sums.
    Ssim.emplace(Width, 2, &Pool);
    return {width, height};
  }

  void Row(int, const std::uint32_t* pixels) override {
    Counter.Count(pixels, Width);
    Rounding.Round(pixels);
    if (Rounding.Dithered()) {
      AddRowError(Measures.Simple, pixels, Rounding.SimpleRow.data(), Width);
      AddRowError(Measures.Smart, pixels, Rounding.SmartRow.data(), Width);
    }
    const std::uint32_t* rounded[] = {Rounding.SimpleRow.data(), Rounding.SmartRow.data()};
    Ssim->Add(pixels, rounded);
  }

  PictureMeasures Take() {
    Measures.Counts = Counter.Counts();
    if (Ssim) {
      Measures.SimpleSsim = Ssim->Sums(0);
      Measures.SmartSsim = Ssim->Sums(1);
    }
    return Measures;
  }

private:
  RowRounding Rounding;
  WorkerPool& Pool;
  std::size_t Width = 0;
  ChannelCounter Counter;
  std::optional<SsimRows> Ssim;
  PictureMeasures Measures;
};

// One picture of "round": its temporary file from the start, so that a
// folder that cannot take it fails before any decoding; its writer once
// the size is known.
struct Output {
  std::unique_ptr<AtomicFile> File;
  std::unique_ptr<PngRowWriter> Writer;
  std::vector<std::uint32_t> Row;  // the difference view's; the roundings have rows of their own
};

class RoundingSink final : public RowSink {
public:
  RoundingSink(const CodeTables& tables, const DitherChoice& dither, const RoundOutputs& names, WorkerPool& workers)
      : Rounding(tables, dither), Difference(tables), Level(names.PngLevel), Workers(workers) {
    for (auto [output, name] : {std::pair{&Simple, &names.Simple}, std::pair{&Smart, &names.Smart},
                                std::pair{&DifferenceOut, &names.Difference}})
      if (!name->empty()) output->File = std::make_unique<AtomicFile>(*name);
  }

  RowRegion Begin(int width, int height) override {
    Width = width;
    Rounding.Begin(width);
    DifferenceOut.Row.resize(static_cast<std::size_t>(width));
    for (Output* output : Outputs()) {
      if (output->File) output->Writer = std::make_unique<PngRowWriter>(*output->File, width, height, Workers, Level);
    }
    return {width, height};
  }

  void Row(int, const std::uint32_t* pixels) override {
    Rounding.Round(pixels);
    if (DifferenceOut.Writer) {
      if (Rounding.Dithered())
        // The dithered roundings are no per-value map: compared pixel by pixel.
        FillDifferenceOfRoundings(PixelRows::OneRow(const_cast<std::uint32_t*>(pixels), Width),
                                  PixelRows::OneRow(Rounding.SimpleRow.data(), Width),
                                  PixelRows::OneRow(Rounding.SmartRow.data(), Width),
                                  PixelRows::OneRow(DifferenceOut.Row.data(), Width));
      else
        for (int x = 0; x < Width; ++x) DifferenceOut.Row[static_cast<std::size_t>(x)] = Difference(pixels[x]);
    }
    if (Simple.Writer) Simple.Writer->WriteRow(Rounding.SimpleRow.data());
    if (Smart.Writer) Smart.Writer->WriteRow(Rounding.SmartRow.data());
    if (DifferenceOut.Writer) DifferenceOut.Writer->WriteRow(DifferenceOut.Row.data());
  }

  // Every picture complete, then every file in its place.
  void Finish() {
    for (Output* output : Outputs())
      if (output->Writer) output->Writer->Finish();
    for (Output* output : Outputs())
      if (output->File) output->File->Commit();
  }

private:
  std::array<Output*, 3> Outputs() { return {&Simple, &Smart, &DifferenceOut}; }

  RowRounding Rounding;
  const DifferenceRule Difference;
  const int Level;
  WorkerPool& Workers;
  int Width = 0;
  Output Simple, Smart, DifferenceOut;
};

}  // namespace

ChannelHistograms CountPictureFile(const std::string& path, WorkerPool& pool, const ProgressCallback& progress) {
  CountingSink sink;
  DecodeWhole(path, sink, pool, progress);
  return sink.Counts();
}

PictureMeasures MeasurePictureFile(const std::string& path, const CodeTables& tables, const DitherChoice& dither,
                                   WorkerPool& pool, const ProgressCallback& progress) {
  MeasuringSink sink(tables, dither, pool);
  DecodeWhole(path, sink, pool, progress);
  return sink.Take();
}

void RoundPictureFile(const std::string& path, const CodeTables& tables, const DitherChoice& dither,
                      const RoundOutputs& outputs, WorkerPool& pool, const ProgressCallback& progress) {
  RoundingSink sink(tables, dither, outputs, pool);
  DecodeWhole(path, sink, pool, progress);
  sink.Finish();
}
