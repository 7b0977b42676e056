// "round colors", "demo picture" and the code chart on 513 x 513 work
// pictures laid out as the window lays them out, each against a plain pass
// over the same memory.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <utility>
#include <cstdint>

#include "CodeChart.h"
#include "CodeTables.h"
#include "ColourRounding.h"
#include "Controls.h"
#include "DemoPicture.h"
#include "Figures.h"
#include "Forms.h"
#include "PictureSide.h"
#include "PixelRows.h"

namespace {

constexpr unsigned Side = PictureSide;

// A work picture as FormCreate makes one: a TBitmap, rows bottom-up.
struct WorkPicture {
  TBitmap Bitmap;
  PixelRows Rows;
  WorkPicture() {
    Bitmap.SetWidth(Side);
    Bitmap.SetHeight(Side);
    Rows = Bitmap.Rows();
  }
};

struct Pictures {
  WorkPicture Original, Simple, Smart;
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

void RoundColorsBench(benchmark::State& state) {
  Pictures& p = Work();
  FillDemoPicture(p.Original.Rows);
  for (auto _ : state) {
    RoundColors(DefaultTables(), p.Original.Rows, p.Simple.Rows, p.Smart.Rows);
    benchmark::ClobberMemory();
  }
}

// Each way of rounding the processor has, for the record: RoundColors
// itself takes the fastest.
void RoundingPathBench(benchmark::State& state, RoundingPath path) {
  Pictures& p = Work();
  FillDemoPicture(p.Original.Rows);
  for (auto _ : state) {
    RoundColors(path, DefaultTables(), p.Original.Rows, p.Simple.Rows, p.Smart.Rows);
    benchmark::ClobberMemory();
  }
}

// Reads every source word once and writes two result words: the memory
// traffic of "round colors" with no rounding.
void PlainPassBench(benchmark::State& state) {
  Pictures& p = Work();
  FillDemoPicture(p.Original.Rows);
  for (auto _ : state) {
    for (unsigned y = 0; y < Side; ++y) {
      const std::uint32_t* source = p.Original.Rows.Row(y);
      std::uint32_t* simple = p.Simple.Rows.Row(y);
      std::uint32_t* smart = p.Smart.Rows.Row(y);
      for (unsigned x = 0; x < Side; ++x) {
        const std::uint32_t word = source[x] & 0x00FFFFFFu;
        simple[x] = word;
        smart[x] = word;
      }
    }
    benchmark::ClobberMemory();
  }
}

void DemoPictureBench(benchmark::State& state) {
  Pictures& p = Work();
  for (auto _ : state) {
    FillDemoPicture(p.Original.Rows);
    benchmark::ClobberMemory();
  }
}

// The floor of anything that sets every word of a work picture.
void WriteWordsBench(benchmark::State& state) {
  Pictures& p = Work();
  for (auto _ : state) {
    for (unsigned y = 0; y < Side; ++y) std::fill_n(p.Original.Rows.Row(y), Side, y);
    benchmark::ClobberMemory();
  }
}

// The chart on a shown window, so that every change the canvas reports
// reaches a visible widget as it does in the program. The repaints it asks
// for happen between iterations, outside the time.
void CodeChartBench(benchmark::State& state) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* area = new TPaintBox(form, Side, Side);
  form->resize(600, 600);
  form->show();
  QApplication::processEvents();
  for (auto _ : state) {
    DrawCodeChart(area->Canvas(), DefaultTables());
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  Application->DestroyForms();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication application(qtArgc, argv);

  benchmark::RegisterBenchmark("round colors", RoundColorsBench);
  benchmark::RegisterBenchmark("plain pass", PlainPassBench);
  for (const auto& [path, name] : {std::pair{RoundingPath::Tables, "round colors, tables"},
                                   std::pair{RoundingPath::Ssse3, "round colors, SSSE3"},
                                   std::pair{RoundingPath::Avx2, "round colors, AVX2"},
                                   std::pair{RoundingPath::Avx512Vbmi, "round colors, AVX-512 VBMI"}})
    if (RoundingPathAvailable(path)) benchmark::RegisterBenchmark(name, RoundingPathBench, path);
  benchmark::RegisterBenchmark("demo picture", DemoPictureBench);
  benchmark::RegisterBenchmark("code chart", CodeChartBench);
  benchmark::RegisterBenchmark("write words", WriteWordsBench);

  FastestRuns runs;
  RunBenchmarks(argc, argv, runs);
  if (!runs.Ran({"round colors", "plain pass", "demo picture", "code chart", "write words"})) return 0;
  std::printf("\nfastest repetition, microseconds: round colors %.1f, plain pass %.1f, demo picture %.1f, "
              "code chart %.1f, write words %.1f\n",
              runs.Of("round colors") * 1e6, runs.Of("plain pass") * 1e6, runs.Of("demo picture") * 1e6,
              runs.Of("code chart") * 1e6, runs.Of("write words") * 1e6);
  for (const char* path :
       {"round colors, tables", "round colors, SSSE3", "round colors, AVX2", "round colors, AVX-512 VBMI"})
    if (runs.Ran({path})) std::printf("%s: %.1f microseconds, %.3f of the plain pass\n", path, runs.Of(path) * 1e6,
                                      runs.Ratio(path, "plain pass"));
  PrintTarget("round colors", runs.Ratio("round colors", "plain pass"), 2.0);
  PrintFigure("demo picture", runs.Ratio("demo picture", "write words"));
  PrintFigure("code chart", runs.Ratio("code chart", "write words"));
  return 0;
}
