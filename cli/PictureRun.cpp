#include "PictureRun.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "AtomicFile.h"
#include "BackgroundRows.h"
#include "GreyPicture.h"
#include "PictureRounding.h"
#include "PictureFile.h"
#include "PngWriter.h"
#include "RowSink.h"
#include "StandardStreams.h"

namespace {

void Decode(const std::string& path, const PictureReading& reading, RowSink& sink, const ProgressCallback& progress) {
  GreyingIfAsked rows(sink, reading.Grey);
  try {
    if (path == StandardStreamName)
      reading.Input->Decode(*rows, progress, reading.Limits);
    else
      DecodePictureFileByContent(path, *rows, progress, reading.Limits);
  } catch (const EJPEG& e) {
    if (e.code() != JpegOverMemoryLimit) throw;
    throw EJPEG(e.code(), e.text() + " (the limit is " + std::to_string(reading.Limits.JpegMemory >> 20) +
                              " MiB; --max-memory raises it)");
  }
}

// Decoding on this thread, the work on the rows beside it on the pool.
void DecodeWhole(const std::string& path, const PictureReading& reading, RowSink& sink, WorkerPool& pool,
                 const ProgressCallback& progress) {
  BackgroundRows background(sink, pool);
  Decode(path, reading, background, progress);
  background.Finish();
}

class CountingSink final : public RowSink {
public:
  RowRegion Begin(int width, int height) override {
    Width = width;
    return {width, height};
  }
  void Row(int, const std::uint32_t* pixels) override { Counter.Count(pixels, static_cast<std::size_t>(Width)); }
  void Warning(const std::string& text) override { Warned.push_back(text); }
  std::vector<std::string> Warned;
  ChannelHistograms Counts() const { return Counter.Counts(); }

private:
  int Width = 0;
  ChannelCounter Counter;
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

  void Warning(const std::string& text) override { Measures.Warnings.push_back(text); }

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
  std::string Name;
  std::unique_ptr<SaveTarget> File;  // an AtomicFile, or standard output for "-"
  std::unique_ptr<PngRowWriter> Writer;
  std::vector<std::uint32_t> Row;  // the difference view's; the roundings have rows of their own
};

// A step of writing one output, whose failure is then told under that
// output's name rather than the input's.
template <class Step>
auto OnOutput(const Output& output, Step step) {
  try {
    return step();
  } catch (const EFSaveError& e) {
    throw EOutputFailed(output.Name, e.message());
  } catch (const ESaveError& e) {
    throw EOutputFailed(output.Name, e.message());
  }
}

class RoundingSink final : public RowSink {
public:
  RoundingSink(const CodeTables& tables, const DitherChoice& dither, const RoundOutputs& names, WorkerPool& workers)
      : Rounding(tables, dither, Read(names), names.Uniform.empty() ? UniformRead::No : UniformRead::Yes),
        Level(names.PngLevel), Workers(workers), LayoutChosen(names.LayoutChosen) {
    for (auto [output, name] :
         {std::pair{&Simple, &names.Simple}, std::pair{&Smart, &names.Smart}, std::pair{&DifferenceOut, &names.Difference},
          std::pair{&UniformOut, &names.Uniform}, std::pair{&CodesOut, &names.Codes}})
      if (!name->empty()) {
        // Named apart: clang 14 takes no structured binding into a lambda.
        const std::string& path = *name;
        output->Name = path;
        output->File = OnOutput(*output, [&path]() -> std::unique_ptr<SaveTarget> {
          if (path == StandardStreamName) return std::make_unique<StandardOutput>();
          return std::make_unique<AtomicFile>(path);
        });
      }
    if (CodesOut.File) Codes = std::make_unique<CodesWriter>(*CodesOut.File, names.CodesAsked, workers);
    // Plain codes are looked up from the pixels; a dither's are of its levels.
    RoundsRows = Rounding.Dithered() || Simple.File || Smart.File || DifferenceOut.File || UniformOut.File;
  }

  void StoredGrey() override {
    Grey = true;
    if (Codes) Codes->StoredGrey();
  }

  RowRegion Begin(int width, int height) override {
    Width = width;
    Height = height;
    Rounding.Begin(width);
    DifferenceOut.Row.resize(static_cast<std::size_t>(width));
    for (Output* output : Pictures())
      if (output->File) {
        // The roundings of a grey picture are grey; the difference view is in colour.
        const PngFormat format{Grey && output != &DifferenceOut ? PngSamples::Grey8 : PngSamples::Rgb8};
        output->Writer = OnOutput(*output, [&] {
          return std::make_unique<PngRowWriter>(*output->File, width, height, Workers, Level, format);
        });
      }
    if (Codes) {
      const PanelLayout layout = OnOutput(CodesOut, [&] { return Codes->Begin(width, height); });
      if (LayoutChosen) LayoutChosen(layout);
    }
    return {width, height};
  }

  void Row(int, const std::uint32_t* pixels) override {
    if (RoundsRows) Rounding.Round(pixels);
    if (DifferenceOut.Writer) Rounding.Difference(pixels, DifferenceOut.Row.data());
    Write(Simple, Rounding.SimpleRow.data());
    Write(Smart, Rounding.SmartRow.data());
    Write(DifferenceOut, DifferenceOut.Row.data());
    Write(UniformOut, Rounding.UniformRow.data());
    if (Codes) OnOutput(CodesOut, [&] { Codes->Row(pixels, Rounding); });
  }

  void Warning(const std::string& text) override { Warned.push_back(text); }
  std::vector<std::string> Warned;

  // Every picture complete, then every file in its place; none for a
  // picture without pixels, which would be an empty file passed as a success.
  void Finish() {
    if (Width == 0 || Height == 0) throw ENoPixels();
    for (Output* output : Pictures())
      if (output->Writer) OnOutput(*output, [&] { output->Writer->Finish(); });
    if (Codes) OnOutput(CodesOut, [&] { Codes->Finish(); });
    for (Output* output : Outputs())
      if (output->File) OnOutput(*output, [&] { output->File->Commit(); });
  }

private:
  // The difference view compares the two; the codes are the smart rounding's.
  static RoundingsRead Read(const RoundOutputs& names) {
    const bool smart = !names.Smart.empty() || !names.Codes.empty();
    if (!names.Difference.empty() || (!names.Simple.empty() && smart)) return RoundingsRead::Both;
    if (!names.Simple.empty()) return RoundingsRead::Simple;
    return smart ? RoundingsRead::Smart : RoundingsRead::Neither;
  }
  static void Write(Output& output, const std::uint32_t* row) {
    if (output.Writer) OnOutput(output, [&] { output.Writer->WriteRow(row); });
  }
  std::array<Output*, 4> Pictures() { return {&Simple, &Smart, &DifferenceOut, &UniformOut}; }
  std::array<Output*, 5> Outputs() { return {&Simple, &Smart, &DifferenceOut, &UniformOut, &CodesOut}; }

  RowRounding Rounding;
  const int Level;
  WorkerPool& Workers;
  const std::function<void(PanelLayout)> LayoutChosen;
  int Width = 0, Height = 0;
  bool Grey = false, RoundsRows = true;
  Output Simple, Smart, DifferenceOut, UniformOut, CodesOut;
  std::unique_ptr<CodesWriter> Codes;
};

}  // namespace

CountedFile CountPictureFile(const std::string& path, const PictureReading& reading, WorkerPool& pool,
                             const ProgressCallback& progress) {
  CountingSink sink;
  DecodeWhole(path, reading, sink, pool, progress);
  ChannelHistograms counts = sink.Counts();
  if (counts.Pixels() == 0) throw ENoPixels();
  return {counts, sink.Warned};
}

PictureMeasures MeasurePictureFile(const std::string& path, const PictureReading& reading, const CodeTables& tables,
                                   const DitherChoice& dither, WorkerPool& pool, const ProgressCallback& progress) {
  MeasuringSink sink(tables, dither, pool);
  // SSIM, most of the work, shares its bands with the pool by itself, and
  // the decoding thread would only wait for a second one.
  Decode(path, reading, sink, progress);
  PictureMeasures measures = sink.Take();
  if (measures.Counts.Pixels() == 0) throw ENoPixels();
  return measures;
}

std::vector<std::string> RoundPictureFile(const std::string& path, const PictureReading& reading,
                                          const CodeTables& tables, const DitherChoice& dither,
                                          const RoundOutputs& outputs, WorkerPool& pool,
                                          const ProgressCallback& progress) {
  RoundingSink sink(tables, dither, outputs, pool);
  if (!outputs.Codes.empty() && GreysFirst(outputs.CodesAsked)) {
    GreyingSink grey(sink, Greying::Luma);
    DecodeWhole(path, reading, grey, pool, progress);
  } else {
    DecodeWhole(path, reading, sink, pool, progress);
  }
  sink.Finish();
  return sink.Warned;
}
