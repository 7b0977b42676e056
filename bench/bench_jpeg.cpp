// Loading the top-left 513 x 513 of a 6000 x 4000 JPEG through DecodeJpeg:
// baseline against a full libjpeg-turbo decode of the same bytes,
// progressive against the pass that only reads every scan; and the peak
// memory of a baseline load.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "ChildMemory.h"
#include "Figures.h"
#include "JpegPhoto.h"
#include "JpegDecoder.h"
#include "LoadedPicture.h"
#include "PictureFile.h"
#include "PictureSide.h"

namespace {

// The window's corner, decoded as "load picture" does.
LoadedPicture WindowCorner(const ByteSource& file) {
  KeptPicture corner({PictureSide, PictureSide});
  DecodeJpeg(file, corner);
  return corner.Take();
}

struct Files {
  Bytes Baseline, Progressive;
};

const Files& TestFiles() {
  static const Files files = [] {
    const Photo photo(PhotoWidth, PhotoHeight);
    return Files{Encode(photo, false), Encode(photo, true)};
  }();
  return files;
}

void DecodeJpegBench(benchmark::State& state, const Bytes* file) {
  for (auto _ : state) {
    LoadedPicture picture = WindowCorner(MemorySource(*file));
    benchmark::DoNotOptimize(picture.Pixels.data());
  }
}

void FullDecodeBench(benchmark::State& state, const Bytes* file) {
  for (auto _ : state) LibjpegDecode(*file);
}

void EntropyOnlyBench(benchmark::State& state, const Bytes* file) {
  for (auto _ : state) LibjpegDecode(*file, true);
}

// --- Peak memory -------------------------------------------------------------

struct PeakMemory {
  long IdleKiB = -1, LoadKiB = -1;
  double GrowthMiB() const { return (LoadKiB - IdleKiB) / 1024.0; }
};

// Both children open the file; one of them loads it as "load picture" does.
PeakMemory MeasurePeakMemory(const Bytes& file) {
  const std::string path = "/tmp/curvequant-bench-" + std::to_string(getpid()) + ".jpg";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
  PeakMemory peak;
  // Peaks hardly vary; the smallest of three leaves out a stray page or two.
  for (int round = 0; round < 3; ++round) {
    const long idle = MaxRssOfChildKiB([&] { benchmark::DoNotOptimize(FileSource(path).Size()); });
    const long load = MaxRssOfChildKiB([&] { benchmark::DoNotOptimize(WindowCorner(FileSource(path)).Pixels.data()); });
    if (idle < 0 || load < 0) continue;
    if (peak.IdleKiB < 0 || idle < peak.IdleKiB) peak.IdleKiB = idle;
    if (peak.LoadKiB < 0 || load < peak.LoadKiB) peak.LoadKiB = load;
  }
  std::remove(path.c_str());
  return peak;
}

}  // namespace

int main(int argc, char* argv[]) {
  const Files& files = TestFiles();
  std::printf("test pictures %d x %d, 4:2:0, quality 90: baseline %.1f MiB, progressive %.1f MiB\n", PhotoWidth,
              PhotoHeight, files.Baseline.size() / 1048576.0, files.Progressive.size() / 1048576.0);

  // Before the benchmarks, while the program is small.
  const PeakMemory memory = MeasurePeakMemory(files.Baseline);
  std::printf("peak resident memory: %.1f MiB reading the file, %.1f MiB loading it: %.1f MiB more, "
              "%.3f of the 32 MiB allowed\n\n",
              memory.IdleKiB / 1024.0, memory.LoadKiB / 1024.0, memory.GrowthMiB(), memory.GrowthMiB() / 32.0);

  benchmark::RegisterBenchmark("DecodeJpeg baseline", DecodeJpegBench, &files.Baseline)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("full decode baseline", FullDecodeBench, &files.Baseline)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("entropy only baseline", EntropyOnlyBench, &files.Baseline)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DecodeJpeg progressive", DecodeJpegBench, &files.Progressive)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("full decode progressive", FullDecodeBench, &files.Progressive)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("entropy only progressive", EntropyOnlyBench, &files.Progressive)
      ->Unit(benchmark::kMillisecond);

  FastestRuns runs;
  // The progressive figure lies close to its reference: more repetitions,
  // so that a busy moment weighs less on the ratio.
  RunBenchmarks(argc, argv, runs, 9);
  if (!runs.Ran({"DecodeJpeg baseline", "full decode baseline", "entropy only baseline", "DecodeJpeg progressive",
                 "full decode progressive", "entropy only progressive"}))
    return 0;
  for (const char* kind : {"baseline", "progressive"}) {
    const std::string k = kind;
    std::printf("\n%s: DecodeJpeg %.1f ms, full decode %.1f ms, entropy decoding alone %.1f ms (%.3f of a full decode)",
                kind, runs.Of("DecodeJpeg " + k) * 1e3, runs.Of("full decode " + k) * 1e3,
                runs.Of("entropy only " + k) * 1e3, runs.Ratio("entropy only " + k, "full decode " + k));
  }
  std::printf("\n");
  // A baseline load stops decoding below the kept rows; a progressive one
  // must read every scan before its first row, so it is set against the
  // pass that does only that.
  PrintTarget("jpeg baseline", runs.Ratio("DecodeJpeg baseline", "full decode baseline"), 0.2);
  PrintTarget("jpeg progressive", runs.Ratio("DecodeJpeg progressive", "entropy only progressive"), 1.05);
  const bool measured = memory.IdleKiB >= 0 && memory.LoadKiB >= 0;
  if (!measured) std::fprintf(stderr, "the peak memory could not be measured: a child failed\n");
  PrintTarget("jpeg memory", measured ? memory.GrowthMiB() / 32.0 : HUGE_VAL, 1.0);
  return 0;
}
