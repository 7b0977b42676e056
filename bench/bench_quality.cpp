// The best-curve search against building the tables of every candidate on
// one thread, the search over every x against the one for given x's, and
// the figures of a rounding against "round colors", all on the demo
// picture at 513 x 513.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "AnyXSearch.h"
#include "BestCurve.h"
#include "CodeTables.h"
#include "ColourRounding.h"
#include "DemoPicture.h"
#include "Figures.h"  // the bench's own, beside this file
#include "Histogram.h"
#include "../quality/Figures.h"  // the rounding figures, whose header shares the name
#include "PixelRows.h"
#include "WorkerPool.h"

namespace {

constexpr unsigned Side = 513;

// A work picture: rows bottom-up in memory, as the window lays them out.
struct WorkPicture {
  std::vector<std::uint32_t> Words = std::vector<std::uint32_t>(Side * Side);
  PixelRows Rows() const {
    const auto bottom = reinterpret_cast<std::uintptr_t>(Words.data());
    return PixelRows::BottomUp(bottom + std::uintptr_t{Side - 1} * Side * 4, std::uintptr_t{Side} * 4, Side, Side);
  }
};

struct Pictures {
  WorkPicture Original, Simple, Smart;
  Pictures() { FillDemoPicture(Original.Rows()); }
};

// The tables of the window's default points, which every rounding here uses.
const CodeTables& DefaultTables() {
  static const CodeTables tables = MakeTables(CodePoints{0, 0, 10, 198, 15, 252});
  return tables;
}

Pictures& Work() {
  static Pictures pictures;
  return pictures;
}

constexpr CurveXs Xs{0, 10, 15};

// Wall time: the search runs on every core.
void BestCurveBench(benchmark::State& state) {
  const Histogram pooled = CountChannels(Work().Original.Rows()).Pooled();
  WorkerPool pool;
  for (auto _ : state) {
    const auto best = FindBestCurve(pool, pooled, Xs);
    benchmark::DoNotOptimize(best);
    if (best)
      state.SetLabel("y = " + std::to_string(best->Y1) + ", " + std::to_string(best->Y2) + ", " +
                     std::to_string(best->Y3) + ", squared error " + std::to_string(best->SquaredError));
  }
}

// Every x as well as every y, on a worker for each core.
void BestCurveAnyXBench(benchmark::State& state) {
  WorkerPool pool;
  const Histogram pooled = CountChannels(Work().Original.Rows()).Pooled();
  for (auto _ : state) {
    const auto best = FindBestCurveAnyX(pool, pooled);
    benchmark::DoNotOptimize(best);
    if (best) {
      const CodePoints& p = best->Points;
      state.SetLabel("points " + std::to_string(p.X1) + "," + std::to_string(p.Y1) + " " + std::to_string(p.X2) +
                     "," + std::to_string(p.Y2) + " " + std::to_string(p.X3) + "," + std::to_string(p.Y3) +
                     ", squared error " + std::to_string(best->SquaredError));
    }
  }
}

// The tables of all 256^3 candidates, on one thread, and nothing else.
void AllTablesBench(benchmark::State& state) {
  for (auto _ : state) {
    long long usable = 0;
    CodeTables tables;
    for (int y1 = 0; y1 < 256; ++y1)
      for (int y2 = 0; y2 < 256; ++y2)
        for (int y3 = 0; y3 < 256; ++y3) {
          const CodePoints points{Xs.X1, static_cast<std::uint8_t>(y1), Xs.X2, static_cast<std::uint8_t>(y2),
                                  Xs.X3, static_cast<std::uint8_t>(y3)};
          usable += TryMakeTables(points, tables) == TableFault::None;
        }
    benchmark::DoNotOptimize(usable);
    state.SetLabel(std::to_string(usable) + " usable curves");
  }
}

void MeasureRoundingsBench(benchmark::State& state) {
  const Pictures& p = Work();
  for (auto _ : state) {
    const RoundingFigures figures = MeasureRoundings(CountChannels(p.Original.Rows()), DefaultTables());
    benchmark::DoNotOptimize(figures);
  }
}

void RoundColorsBench(benchmark::State& state) {
  const Pictures& p = Work();
  for (auto _ : state) {
    RoundColors(DefaultTables(), p.Original.Rows(), p.Simple.Rows(), p.Smart.Rows());
    benchmark::ClobberMemory();
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  benchmark::RegisterBenchmark("best curve", BestCurveBench)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  // Three repetitions: each takes many seconds, and the fastest of three
  // is steady enough.
  benchmark::RegisterBenchmark("best curve any x", BestCurveAnyXBench)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("all tables", AllTablesBench)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("measure roundings", MeasureRoundingsBench);
  benchmark::RegisterBenchmark("round colors", RoundColorsBench);

  FastestRuns runs;
  RunBenchmarks(argc, argv, runs);
  if (runs.Ran({"best curve", "all tables"})) {
    std::printf("\nfastest repetition, milliseconds: best curve %.1f, all tables on one thread %.1f\n",
                runs.Of("best curve") * 1e3, runs.Of("all tables") * 1e3);
    PrintTarget("best curve", runs.Ratio("best curve", "all tables"), 0.25);
  }
  if (runs.Ran({"best curve any x", "best curve"})) {
    // One search for each of the 560 triples of x's would take 560 times
    // the search for one.
    std::printf("fastest repetition, seconds: best curve any x %.2f, best curve for one triple of x's %.3f\n",
                runs.Of("best curve any x"), runs.Of("best curve"));
    PrintFigure("best curve any x", runs.Of("best curve any x") / (560 * runs.Of("best curve")));
  }
  if (runs.Ran({"measure roundings", "round colors"})) {
    std::printf("fastest repetition, microseconds: measure roundings (count and figures) %.1f, round colors %.1f\n",
                runs.Of("measure roundings") * 1e6, runs.Of("round colors") * 1e6);
    PrintFigure("measure roundings", runs.Ratio("measure roundings", "round colors"));
  }
  return 0;
}
