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
  void Warning(const std::string& text) override { Warned.push_back(text); }
  std::vector<std::string> Warned;
  ChannelHistograms Counts() const { return Counter.Counts(); }

private:
  int Width = 0;
  ChannelCounter Counter;
};

// One picture of "round": its temporary file from the start, so that a
// folder that cannot take it fails before any decoding; its writer once
// the size is known.
struct Output {
  std::string Name;
  std::unique_ptr<AtomicFile> File;
  std::unique_ptr<PngRowWriter> Writer;
  std::vector<std::uint32_t> Row;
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
  RoundingSink(const CodeTables& tables, const RoundOutputs& names, WorkerPool& workers)
      : Tables(tables), Difference(tables), Level(names.PngLevel), Workers(workers) {
    for (auto [output, name] : {std::pair{&Simple, &names.Simple}, std::pair{&Smart, &names.Smart},
                                std::pair{&DifferenceOut, &names.Difference}})
      if (!name->empty()) {
        // Named apart: clang 14 takes no structured binding into a lambda.
        const std::string& path = *name;
        output->Name = path;
        output->File = OnOutput(*output, [&path] { return std::make_unique<AtomicFile>(path); });
      }
  }

  RowRegion Begin(int width, int height) override {
    Width = width;
    Height = height;
    for (Output* output : Outputs()) {
      output->Row.resize(static_cast<std::size_t>(width));
      if (output->File)
        output->Writer = OnOutput(
            *output, [&] { return std::make_unique<PngRowWriter>(*output->File, width, height, Workers, Level); });
    }
    return {width, height};
  }

  void Row(int, const std::uint32_t* pixels) override {
    for (int x = 0; x < Width; x += ColumnsAtATime) {
      const int columns = std::min(ColumnsAtATime, Width - x);
      // The decoder's words are only read.
      RoundColors(Tables, PixelRows::OneRow(const_cast<std::uint32_t*>(pixels) + x, columns),
                  PixelRows::OneRow(Simple.Row.data() + x, columns), PixelRows::OneRow(Smart.Row.data() + x, columns));
    }
    if (DifferenceOut.Writer)
      for (int x = 0; x < Width; ++x) DifferenceOut.Row[static_cast<std::size_t>(x)] = Difference(pixels[x]);
    for (Output* output : Outputs())
      if (output->Writer) OnOutput(*output, [&] { output->Writer->WriteRow(output->Row.data()); });
  }

  void Warning(const std::string& text) override { Warned.push_back(text); }
  std::vector<std::string> Warned;

  // Every picture complete, then every file in its place; none for a
  // picture without pixels, which would be an empty file passed as a success.
  void Finish() {
    if (Width == 0 || Height == 0) throw ENoPixels();
    for (Output* output : Outputs())
      if (output->Writer) OnOutput(*output, [&] { output->Writer->Finish(); });
    for (Output* output : Outputs())
      if (output->File) OnOutput(*output, [&] { output->File->Commit(); });
  }

private:
  std::array<Output*, 3> Outputs() { return {&Simple, &Smart, &DifferenceOut}; }

  const CodeTables& Tables;
  const DifferenceRule Difference;
  const int Level;
  WorkerPool& Workers;
  int Width = 0, Height = 0;
  Output Simple, Smart, DifferenceOut;
};

}  // namespace

CountedFile CountPictureFile(const std::string& path, WorkerPool& pool, const ProgressCallback& progress) {
  CountingSink sink;
  DecodeWhole(path, sink, pool, progress);
  ChannelHistograms counts = sink.Counts();
  if (counts.Pixels() == 0) throw ENoPixels();
  return {counts, sink.Warned};
}

std::vector<std::string> RoundPictureFile(const std::string& path, const CodeTables& tables, const RoundOutputs& outputs,
                             WorkerPool& pool, const ProgressCallback& progress) {
  RoundingSink sink(tables, outputs, pool);
  DecodeWhole(path, sink, pool, progress);
  sink.Finish();
  return sink.Warned;
}
