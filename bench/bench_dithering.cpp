// The building blocks of dithering and SSIM in curvequant-cli, in this
// process and on one thread: the bench photograph decoded row by row into
// the work each command does per row. Floyd-Steinberg (smart rounding, as
// "round --dither fs --smart") against the plain rounding of the same rows,
// and counting plus SSIM of both roundings against the counting of "stats".
// The command line splits decoding and the row work over two threads, so
// these single-thread ratios are an upper bound of what it will see.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "ByteSource.h"
#include "CodeTables.h"
#include "ColourRounding.h"
#include "Dithering.h"
#include "Figures.h"  // the bench's own, beside this file
#include "Histogram.h"
#include "JpegPhoto.h"
#include "PictureFile.h"
#include "RowSink.h"
#include "Ssim.h"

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

void Decode(WorkSink& sink) { DecodePictureRows(PictureKind::Jpeg, MemorySource(PhotoFile()), sink); }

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
// each rounding against the row.
void CountingWithSsim(benchmark::State& state) {
  const CodeTables tables = Tables();
  std::vector<std::uint32_t> simple, smart;
  for (auto _ : state) {
    ChannelCounter counter;
    std::vector<SsimRows> ssim;
    int width = 0;
    WorkSink sink(
        [&](int w) {
          width = w, simple.resize(w), smart.resize(w);
          ssim.emplace_back(w), ssim.emplace_back(w);
        },
        [&](const std::uint32_t* row) {
          counter.Count(row, width);
          RoundColors(tables, PixelRows::OneRow(const_cast<std::uint32_t*>(row), width),
                      PixelRows::OneRow(simple.data(), width), PixelRows::OneRow(smart.data(), width));
          ssim[0].Add(row, simple.data());
          ssim[1].Add(row, smart.data());
        });
    Decode(sink);
    benchmark::DoNotOptimize(ssim[1].Sums());
  }
}

void DecodeOnly(benchmark::State& state) {
  for (auto _ : state) {
    WorkSink sink([](int) {}, [](const std::uint32_t* row) { benchmark::DoNotOptimize(row); });
    Decode(sink);
  }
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

  FastestRuns runs;
  RunBenchmarks(argc, argv, runs, 3);
  const double decode = runs.Ran({"decode"}) ? runs.Of("decode") : 0;
  if (runs.Ran({"decode, plain rounding", "decode, fs rounding"})) {
    std::printf("\nrow work alone, nanoseconds a pixel: plain rounding %.2f, fs %.2f",
                (runs.Of("decode, plain rounding") - decode) * 1e9 / (PhotoWidth * PhotoHeight),
                (runs.Of("decode, fs rounding") - decode) * 1e9 / (PhotoWidth * PhotoHeight));
    if (runs.Ran({"decode, fs rounding in linear light"}))
      std::printf(", fs in linear light %.2f",
                  (runs.Of("decode, fs rounding in linear light") - decode) * 1e9 / (PhotoWidth * PhotoHeight));
    std::printf("\n");
    PrintTarget("dither fs rows", runs.Ratio("decode, fs rounding", "decode, plain rounding"), 1.3);
  }
  if (runs.Ran({"decode, count", "decode, count and ssim"})) {
    std::printf("row work alone, nanoseconds a pixel: count %.2f, count, round and ssim of both %.2f\n",
                (runs.Of("decode, count") - decode) * 1e9 / (PhotoWidth * PhotoHeight),
                (runs.Of("decode, count and ssim") - decode) * 1e9 / (PhotoWidth * PhotoHeight));
    PrintTarget("ssim rows", runs.Ratio("decode, count and ssim", "decode, count"), 1.5);
  }
  return 0;
}
