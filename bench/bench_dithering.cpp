// The building blocks of dithering and SSIM in curvequant-cli, in this
// process and on one thread: the bench photograph decoded row by row into
// the work each command does per row. Floyd-Steinberg (smart rounding, as
// "round --dither fs --smart") against the plain rounding of the same rows,
// each written as PNG, and counting plus SSIM of both roundings against
// the counting of "stats".
// The command line decodes on one thread and works on the rows on another,
// so on two free cores it takes about as long as the slower of the two; the
// "beside decoding" figures model the command that way, from the row work
// alone (each run less the decoding); where idle workers share the row
// work, both cores are busy until all of it is done. The single-thread
// ratios are an upper bound of what it will see. All of these are models
// that explain the command line's targets (bench_cli), with no goal of
// their own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Arguments.h"  // the level round writes at
#include "ByteSource.h"
#include "CodeTables.h"
#include "ColourRounding.h"
#include "Dithering.h"
#include "Figures.h"  // the bench's own, beside this file
#include "Histogram.h"
#include "JpegPhoto.h"
#include "PictureFile.h"
#include "PngWriter.h"
#include "RowSink.h"
#include "Ssim.h"
#include "WorkerPool.h"

namespace {

CodeTables Tables() {
  CodeTables tables;
  TryMakeTables({0, 0, 10, 198, 15, 252}, tables);
  return tables;
}

const Bytes& PhotoFile() {
  static const Bytes file = Encode(Photo(PhotoWidth, PhotoHeight), false);
  return file;
}

// Hands every decoded row to the work being measured.
class WorkSink final : public RowSink {
public:
  explicit WorkSink(std::function<void(int width)> begin, std::function<void(const std::uint32_t*)> row)
      : BeginWork(std::move(begin)), RowWork(std::move(row)) {}
  RowRegion Begin(int width, int height) override {
    BeginWork(width);
    return {width, height};
  }
  void Row(int, const std::uint32_t* pixels) override { RowWork(pixels); }

private:
  std::function<void(int)> BeginWork;
  std::function<void(const std::uint32_t*)> RowWork;
};

void Decode(WorkSink& sink) { DecodePicture(PictureKind::Jpeg, MemorySource(PhotoFile()), sink); }

void PlainRounding(benchmark::State& state) {
  const CodeTables tables = Tables();
  std::vector<std::uint32_t> simple, smart;
  for (auto _ : state) {
    int width = 0;
    WorkSink sink([&](int w) { width = w, simple.resize(w), smart.resize(w); },
                  [&](const std::uint32_t* row) {
                    RoundColors(tables, PixelRows::OneRow(const_cast<std::uint32_t*>(row), width),
                                PixelRows::OneRow(simple.data(), width), PixelRows::OneRow(smart.data(), width));
                  });
    Decode(sink);
  }
}

void FloydSteinbergRounding(benchmark::State& state, DitherLight light) {
  const CodeTables tables = Tables();
  const LevelRule smart = SmartRule(tables);
  std::vector<std::uint32_t> rounded;
  for (auto _ : state) {
    std::vector<DitheredRows> rows;
    WorkSink sink([&](int w) { rounded.resize(w), rows.emplace_back(smart, Dither::FloydSteinberg, light, w); },
                  [&](const std::uint32_t* row) { rows.front().Round(row, rounded.data()); });
    Decode(sink);
  }
}

// "round --smart" as the command line writes it: the rounding of each row,
// plainly or by Floyd-Steinberg, into a PNG file (left uncommitted, so it
// vanishes). A dithered picture deflates less well, which this counts.
const char* const ScratchPng = "/tmp/curvequant-bench-dithering.png";

void RoundingToPng(benchmark::State& state, Dither dither) {
  const CodeTables tables = Tables();
  const LevelRule smart = SmartRule(tables);
  std::vector<std::uint32_t> rounded;
  // One worker deflates, as the command line's second core would.
  WorkerPool deflating(1);
  for (auto _ : state) {
    AtomicFile file(ScratchPng);
    std::unique_ptr<PngRowWriter> writer;
    std::vector<DitheredRows> rows;
    WorkSink sink(
        [&](int w) {
          rounded.resize(w), rows.emplace_back(smart, dither, DitherLight::Srgb, w);
          writer = std::make_unique<PngRowWriter>(file, w, PhotoHeight, deflating,
                                                  DefaultRoundPngLevel({dither, DitherLight::Srgb}));
        },
        [&](const std::uint32_t* row) {
          rows.front().Round(row, rounded.data());
          writer->WriteRow(rounded.data());
        });
    Decode(sink);
    writer->Finish();
  }
}

void Counting(benchmark::State& state) {
  for (auto _ : state) {
    ChannelCounter counter;
    int width = 0;
    WorkSink sink([&](int w) { width = w; }, [&](const std::uint32_t* row) { counter.Count(row, width); });
    Decode(sink);
    benchmark::DoNotOptimize(counter.Counts());
  }
}

// What stats with SSIM does per row: count, round both ways, and measure
// both roundings against the row, sharing its sums.
void CountingWithSsim(benchmark::State& state) {
  const CodeTables tables = Tables();
  std::vector<std::uint32_t> simple, smart;
  for (auto _ : state) {
    ChannelCounter counter;
    std::optional<SsimRows> ssim;  // made once the width is known
    int width = 0;
    WorkSink sink(
        [&](int w) {
          width = w, simple.resize(w), smart.resize(w);
          ssim.emplace(w, 2);
        },
        [&](const std::uint32_t* row) {
          counter.Count(row, width);
          RoundColors(tables, PixelRows::OneRow(const_cast<std::uint32_t*>(row), width),
                      PixelRows::OneRow(simple.data(), width), PixelRows::OneRow(smart.data(), width));
          const std::uint32_t* rounded[] = {simple.data(), smart.data()};
          ssim->Add(row, rounded);
        });
    Decode(sink);
    benchmark::DoNotOptimize(ssim->Sums(1));
  }
}

void DecodeOnly(benchmark::State& state) {
  for (auto _ : state) {
    WorkSink sink([](int) {}, [](const std::uint32_t* row) { benchmark::DoNotOptimize(row); });
    Decode(sink);
  }
}


// The slower of decoding and the row work, against the same with the
// reference's row work: what two threads on two free cores would see.
double BesideDecoding(const FastestRuns& runs, const char* figure, const char* reference) {
  const double decode = runs.Of("decode");
  return std::max(decode, runs.Of(figure) - decode) / std::max(decode, runs.Of(reference) - decode);
}

// The same when idle workers share the row work (as SSIM's strips are):
// the two cores are busy until decoding and all the row work are done.
double SharedBesideDecoding(const FastestRuns& runs, const char* figure, const char* reference) {
  const double decode = runs.Of("decode");
  return std::max(decode, runs.Of(figure) / 2) / std::max(decode, runs.Of(reference) - decode);
}

double NanosecondsAPixel(const FastestRuns& runs, const char* name) {
  return (runs.Of(name) - runs.Of("decode")) * 1e9 / (double{PhotoWidth} * PhotoHeight);
}

}  // namespace

int main(int argc, char* argv[]) {
  PhotoFile();
  using Work = void (*)(benchmark::State&);
  for (auto [name, work] : {std::pair<const char*, Work>{"decode", DecodeOnly}, {"decode, plain rounding", PlainRounding},
                            {"decode, count", Counting}, {"decode, count and ssim", CountingWithSsim}})
    benchmark::RegisterBenchmark(name, work)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("decode, fs rounding", FloydSteinbergRounding, DitherLight::Srgb)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("decode, fs rounding in linear light", FloydSteinbergRounding, DitherLight::Linear)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("decode, plain rounding, png", RoundingToPng, Dither::None)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("decode, fs rounding, png", RoundingToPng, Dither::FloydSteinberg)
      ->Unit(benchmark::kMillisecond);

  FastestRuns runs;
  RunBenchmarks(argc, argv, runs, 3);
  if (!runs.Ran({"decode"})) return 0;
  if (runs.Ran({"decode, plain rounding", "decode, fs rounding"})) {
    std::printf("\nrow work alone, nanoseconds a pixel: plain rounding %.2f, fs %.2f",
                NanosecondsAPixel(runs, "decode, plain rounding"), NanosecondsAPixel(runs, "decode, fs rounding"));
    if (runs.Ran({"decode, fs rounding in linear light"}))
      std::printf(", fs in linear light %.2f", NanosecondsAPixel(runs, "decode, fs rounding in linear light"));
    std::printf("\n");
    PrintFigure("dither fs rows", runs.Ratio("decode, fs rounding", "decode, plain rounding"));
  }
  if (runs.Ran({"decode, plain rounding, png", "decode, fs rounding, png"})) {
    std::printf("row work alone, nanoseconds a pixel: plain rounding and png %.2f, fs and png %.2f\n",
                NanosecondsAPixel(runs, "decode, plain rounding, png"), NanosecondsAPixel(runs, "decode, fs rounding, png"));
    PrintFigure("dither fs to png", runs.Ratio("decode, fs rounding, png", "decode, plain rounding, png"));
    PrintFigure("dither fs to png beside decoding",
                BesideDecoding(runs, "decode, fs rounding, png", "decode, plain rounding, png"));
  }
  if (runs.Ran({"decode, count", "decode, count and ssim"})) {
    std::printf("row work alone, nanoseconds a pixel: count %.2f, count, round and ssim of both %.2f\n",
                NanosecondsAPixel(runs, "decode, count"), NanosecondsAPixel(runs, "decode, count and ssim"));
    PrintFigure("ssim rows", runs.Ratio("decode, count and ssim", "decode, count"));
    PrintFigure("ssim beside decoding", BesideDecoding(runs, "decode, count and ssim", "decode, count"));
    PrintFigure("ssim beside decoding, strips shared on two cores",
                SharedBesideDecoding(runs, "decode, count and ssim", "decode, count"));
  }
  return 0;
}
