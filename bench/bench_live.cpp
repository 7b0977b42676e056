// One live step through the real window (a drag step of a handle: the
// fields, the tables, the chart with its handles, both roundings of the
// demo picture at 513 x 513, the difference and the figures) against the
// sum of its parts, each measured alone in the same run on the same window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>

#include <cstdio>

#include "ChartHandles.h"
#include "CodeChart.h"
#include "CodeTables.h"
#include "ColourRounding.h"
#include "DifferencePicture.h"
#include "Figures.h"  // the bench's own, beside this file
#include "Histogram.h"
#include "MainForm.h"
#include "Ssim.h"

namespace {

// A step goes back and forth between two curves, so that every one changes
// the tables and every picture.
const CodePoints Curves[] = {{0, 0, 10, 198, 15, 252}, {0, 0, 11, 190, 15, 250}};

const CodeTables& TablesOf(int which) {
  static const CodeTables tables[] = {MakeTables(Curves[0]), MakeTables(Curves[1])};
  return tables[which];
}

// The repaints a step asks for happen between iterations, outside the time,
// as they happen between steps in the program.
void Repaint(benchmark::State& state) {
  state.PauseTiming();
  QApplication::processEvents();
  state.ResumeTiming();
}

void LiveStepBench(benchmark::State& state) {
  ChartHandles& handles = *Form1->Live->Handles;
  int which = 0;
  for (auto _ : state) {
    which ^= 1;
    // What a drag step sends, and the release that runs its step at once.
    emit handles.PointsMoved(Curves[which], 1);
    emit handles.DragFinished(Curves[which ^ 1], Curves[which], 1);
    Repaint(state);
  }
  if (Form1->State.Design.Points != Curves[which]) state.SkipWithError("the live step made no tables");
}

void MakeTablesBench(benchmark::State& state) {
  int which = 0;
  for (auto _ : state) {
    which ^= 1;
    benchmark::DoNotOptimize(MakeTables(Curves[which]));
  }
}

void ChartBench(benchmark::State& state) {
  int which = 0;
  for (auto _ : state) {
    which ^= 1;
    // As the window draws it with a picture shown: the picture's values
    // counted and laid behind the bars.
    const ChannelCounts values = CountChannels(Form1->State.ShownRows()).Pooled();
    DrawCodeChart(Form1->PaintBox2->Canvas(), TablesOf(which), ChartCurve::Drawn, &values);
    Repaint(state);
  }
}

void RoundColorsBench(benchmark::State& state) {
  const WorkPictures& pictures = Form1->State.Pictures;
  int which = 0;
  for (auto _ : state) {
    which ^= 1;
    RoundColors(TablesOf(which), pictures.OriginalRows(), pictures.SimpleRows(), pictures.SmartRows());
    benchmark::ClobberMemory();
  }
}

void DifferenceBench(benchmark::State& state) {
  const WorkPictures& pictures = Form1->State.Pictures;
  int which = 0;
  for (auto _ : state) {
    which ^= 1;
    FillDifferencePicture(TablesOf(which), pictures.OriginalRows(), pictures.DifferenceRows());
    benchmark::ClobberMemory();
  }
}

void UniformBench(benchmark::State& state) {
  const WorkPictures& pictures = Form1->State.Pictures;
  for (auto _ : state) {
    RoundUniformly(pictures.OriginalRows(), pictures.UniformRows());
    benchmark::ClobberMemory();
  }
}

// Both roundings' SSIM as the step measures it, on the window's pool.
void SsimBench(benchmark::State& state) {
  WorkPictures& pictures = Form1->State.Pictures;
  const PixelRows roundings[] = {pictures.SimpleRows(), pictures.SmartRows()};
  for (auto _ : state)
    benchmark::DoNotOptimize(MeasureSsim(pictures.OriginalRows(), roundings, &Form1->State.Workers));
}

void FiguresBench(benchmark::State& state) {
  const WorkPictures& pictures = Form1->State.Pictures;
  int which = 0;
  for (auto _ : state) {
    which ^= 1;
    benchmark::DoNotOptimize(MeasureRoundings(CountChannels(pictures.OriginalRows()), TablesOf(which)));
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  Application->OnException = [](const std::exception& error) { std::fprintf(stderr, "error: %s\n", error.what()); };
  Application->CreateForm(Form1);
  Form1->show();
  QApplication::processEvents();
  // The demo picture, the chart on the right and "live" on: a drag's setting.
  Form1->Button5Click(Form1);
  Form1->Button2Click(Form1);
  Form1->Live->LiveBox->setChecked(true);
  QApplication::processEvents();

  const char* parts[] = {"make tables", "chart", "round colors", "difference", "figures", "uniform", "ssim"};
  benchmark::RegisterBenchmark("live step", LiveStepBench);
  benchmark::RegisterBenchmark(parts[0], MakeTablesBench);
  benchmark::RegisterBenchmark(parts[1], ChartBench);
  benchmark::RegisterBenchmark(parts[2], RoundColorsBench);
  benchmark::RegisterBenchmark(parts[3], DifferenceBench);
  benchmark::RegisterBenchmark(parts[4], FiguresBench);
  benchmark::RegisterBenchmark(parts[5], UniformBench);
  benchmark::RegisterBenchmark(parts[6], SsimBench);

  FastestRuns runs;
  RunBenchmarks(argc, argv, runs);
  const bool all = runs.Ran({"live step", parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]});
  Application->DestroyForms();
  if (!all) return 0;
  double sum = 0;
  std::printf("\nfastest repetition, milliseconds:");
  for (const char* part : parts) {
    sum += runs.Of(part);
    std::printf(" %s %.3f,", part, runs.Of(part) * 1e3);
  }
  std::printf(" their sum %.3f; live step %.3f (goal under 16)\n", sum * 1e3, runs.Of("live step") * 1e3);
  PrintTarget("live step", runs.Of("live step") / sum, 1.25);
  return 0;
}
