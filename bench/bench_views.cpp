// The window's other views of a large picture: the whole of it fitted into
// 513 x 513 as the mean of blocks, and a 1:1 view moved to its far corner.
// Each is set against the plainest decode the libraries offer for the same
// work; a zoom step within the 1:1 pixels already decoded against drawing
// the same areas at 1:1; and the peak memory of a fit load, of the bench
// photograph and of a 16000 x 16000 PNG.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>
#include <spng.h>

#include "AtomicFile.h"
#include "ChildMemory.h"
#include "FittedPicture.h"
#include "Figures.h"
#include "JpegDecoder.h"
#include "JpegPhoto.h"
#include "LoadedPicture.h"
#include "PictureFile.h"
#include "PictureSide.h"
#include "PngWriter.h"
#include "WorkerPool.h"

namespace {

const std::string Scratch = "/tmp/curvequant-bench-views-" + std::to_string(getpid());

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A PNG written a row at a time, as "save" writes one.
template <class Rows>
void WritePng(const std::string& path, int width, int height, int level, Rows rows) {
  WorkerPool workers;
  AtomicFile file(path);
  PngRowWriter writer(file, width, height, workers, level);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    rows(y, row);
    writer.WriteRow(row.data());
  }
  writer.Finish();
  file.Commit();
}

struct Files {
  Bytes Jpeg, Png;
};

const Files& TestFiles() {
  static const Files files = [] {
    const Photo photo(PhotoWidth, PhotoHeight);
    const std::string png = Scratch + ".png";
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(PhotoWidth) * 3);
    WritePng(png, PhotoWidth, PhotoHeight, DefaultPngLevel, [&](int y, std::vector<std::uint32_t>& row) {
      photo.Row(y, rgb);
      for (int x = 0; x < PhotoWidth; ++x)
        row[x] = std::uint32_t{rgb[3 * x]} << 16 | std::uint32_t{rgb[3 * x + 1]} << 8 | rgb[3 * x + 2];
    });
    Files made{Encode(photo, false), ReadFile(png)};
    std::remove(png.c_str());
    return made;
  }();
  return files;
}

LoadedPicture Fit(PictureKind kind, const ByteSource& file) {
  FittedPicture fitted(PictureSide);
  DecodePicture(kind, file, fitted);
  return fitted.Take();
}

// --- The references ----------------------------------------------------------

// libjpeg-turbo's plain decode at 1/reduction: default settings otherwise,
// RGB out, every row read into one reused row buffer.
void LibjpegScaledDecode(const Bytes& file, unsigned reduction) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);  // the bench's own file: an error is a bug, libjpeg exits
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  cinfo.scale_denom = reduction;
  jpeg_start_decompress(&cinfo);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components);
  JSAMPROW rows[] = {row.data()};
  while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
  benchmark::DoNotOptimize(row.data());
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

// libjpeg-turbo's own way to a region: its columns cropped, the rows above
// skipped, the region's rows read, the rest left unread.
void LibjpegCropAndSkip(const Bytes& file, JDIMENSION left, JDIMENSION top, JDIMENSION width, JDIMENSION height) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  jpeg_crop_scanline(&cinfo, &left, &width);
  jpeg_skip_scanlines(&cinfo, top);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components);
  JSAMPROW rows[] = {row.data()};
  for (JDIMENSION y = 0; y < height; ++y) jpeg_read_scanlines(&cinfo, rows, 1);
  benchmark::DoNotOptimize(row.data());
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

// libspng's plain decode to 8-bit RGB rows, one reused row buffer.
void SpngDecode(const Bytes& file) {
  spng_ctx* context = spng_ctx_new(0);
  spng_set_png_buffer(context, file.data(), file.size());
  spng_ihdr header{};
  spng_get_ihdr(context, &header);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(header.width) * 3);
  spng_decode_image(context, nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE);
  while (spng_decode_row(context, row.data(), row.size()) == 0) benchmark::DoNotOptimize(row.data());
  spng_ctx_free(context);
}

// --- A zoom step --------------------------------------------------------------

// Both areas, as the window's surfaces hold them: opaque words.
constexpr std::uint32_t Opaque = 0xFF000000u;
struct Areas {
  std::vector<std::uint32_t> Left = std::vector<std::uint32_t>(PictureSide * PictureSide),
                             Right = std::vector<std::uint32_t>(PictureSide * PictureSide);
  PixelRows Rows(std::vector<std::uint32_t>& area) { return {area.data(), PictureSide, PictureSide, PictureSide}; }
};

// What the window's canvas does at 1:1: every word of the held pixels.
void DrawAt1To1(const PixelRows& held, const PixelRows& area) {
  for (int y = 0; y < held.Height; ++y) {
    const std::uint32_t* source = held.Row(y);
    std::uint32_t* target = area.Row(y);
    for (int x = 0; x < held.Width; ++x) target[x] = (source[x] & 0x00FFFFFFu) | Opaque;
  }
}

// --- How close a JPEG fit view comes to the exact block means ----------------

// Hands the fitted sink a full decode: it never hears that the decoder could
// reduce, so its blocks are of the full picture.
class FullSizeBlocks final : public RowSink {
public:
  RowRegion Begin(int width, int height) override { return Fitted.Begin(width, height); }
  void Row(int y, const std::uint32_t* pixels) override { Fitted.Row(y, pixels); }
  FittedPicture Fitted{PictureSide};
};

int LargestChannelDifference(const LoadedPicture& a, const LoadedPicture& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.Pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      largest = std::max(largest, std::abs(static_cast<int>(a.Pixels[i] >> shift & 0xFF) -
                                           static_cast<int>(b.Pixels[i] >> shift & 0xFF)));
  return largest;
}

// --- Peak memory ---------------------------------------------------------------

// The growth, in MiB, of a fit load of the file over a child that only
// opens it; the smaller of two rounds leaves out a stray page or two.
double FitLoadGrowthMiB(const std::string& path) {
  long idle = -1, load = -1;
  for (int round = 0; round < 2; ++round) {
    const long i = MaxRssOfChildKiB([&] { benchmark::DoNotOptimize(FileSource(path).Size()); });
    const long l = MaxRssOfChildKiB([&] {
      FittedPicture fitted(PictureSide);
      DecodePictureFile(path, fitted);
      benchmark::DoNotOptimize(fitted.Take().Pixels.data());
    });
    if (i < 0 || l < 0) continue;
    if (idle < 0 || i < idle) idle = i;
    if (load < 0 || l < load) load = l;
  }
  if (idle < 0 || load < 0) {
    std::fprintf(stderr, "the peak memory of %s could not be measured: a child failed\n", path.c_str());
    return HUGE_VAL;
  }
  return (load - idle) / 1024.0;
}

double JpegFitGrowthMiB(const Bytes& jpeg) {
  const std::string path = Scratch + ".jpg";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                              static_cast<std::streamsize>(jpeg.size()));
  const double growth = FitLoadGrowthMiB(path);
  std::remove(path.c_str());
  return growth;
}

// 16000 x 16000 of smooth ramps, quickly deflated.
double LargePngFitGrowthMiB() {
  constexpr int Side = 16000;
  const std::string path = Scratch + "-large.png";
  WritePng(path, Side, Side, 1, [](int y, std::vector<std::uint32_t>& row) {
    for (int x = 0; x < Side; ++x)
      row[x] = static_cast<std::uint32_t>(x / 63 & 0xFF) << 16 | static_cast<std::uint32_t>(y / 63 & 0xFF) << 8 |
               static_cast<std::uint32_t>((x + y) / 127 & 0xFF);
  });
  const double growth = FitLoadGrowthMiB(path);
  std::remove(path.c_str());
  return growth;
}

}  // namespace

int main(int argc, char* argv[]) {
  const Files& files = TestFiles();
  const int block = FitBlock(PhotoWidth, PhotoHeight, PictureSide);
  const int reduction = ReductionFor(block);
  std::printf("bench photograph %d x %d: fit block %d, JPEG reduced to 1/%d first; JPEG %.1f MiB, PNG %.1f MiB\n",
              PhotoWidth, PhotoHeight, block, reduction, files.Jpeg.size() / 1048576.0, files.Png.size() / 1048576.0);

  FullSizeBlocks exact;
  DecodeJpeg(MemorySource(files.Jpeg), exact);
  std::printf("JPEG fit view against the block means of a full decode: channels differ by at most %d\n",
              LargestChannelDifference(Fit(PictureKind::Jpeg, MemorySource(files.Jpeg)), exact.Fitted.Take()));

  // Before the benchmarks, while the program is small.
  const double jpegGrowth = JpegFitGrowthMiB(files.Jpeg);
  const double pngGrowth = LargePngFitGrowthMiB();
  std::printf("peak resident memory of a fit load above a program that only opens the file: bench photograph "
              "JPEG %.1f MiB, 16000 x 16000 PNG %.1f MiB\n\n",
              jpegGrowth, pngGrowth);

  const auto right = static_cast<JDIMENSION>(PhotoWidth - PictureSide);
  const auto bottom = static_cast<JDIMENSION>(PhotoHeight - PictureSide);
  benchmark::RegisterBenchmark("fit jpeg", [&](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Fit(PictureKind::Jpeg, MemorySource(files.Jpeg)).Pixels.data());
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scaled decode jpeg", [&](benchmark::State& state) {
    for (auto _ : state) LibjpegScaledDecode(files.Jpeg, static_cast<unsigned>(reduction));
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("move jpeg", [&](benchmark::State& state) {
    for (auto _ : state) {
      KeptPicture corner({PictureSide, PictureSide, static_cast<int>(right), static_cast<int>(bottom)});
      DecodeJpeg(MemorySource(files.Jpeg), corner);
      benchmark::DoNotOptimize(corner.Take().Pixels.data());
    }
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("crop and skip jpeg", [&](benchmark::State& state) {
    for (auto _ : state) LibjpegCropAndSkip(files.Jpeg, right, bottom, PictureSide, PictureSide);
  })->Unit(benchmark::kMillisecond);
  // The 1:1 pixels held round the middle of the photograph, and the 8:1
  // view at their centre: 64 whole pixels and the sliver of one more.
  KeptPicture middle({PictureSide, PictureSide, PhotoWidth / 2, PhotoHeight / 2});
  DecodeJpeg(MemorySource(files.Jpeg), middle);
  const LoadedPicture held = middle.Take();
  const PixelRows heldRows = held.Rows();
  const int zoom = 8, span = PictureSide / zoom + 1, from = (PictureSide - span) / 2;
  const PixelRows zoomed{heldRows.Row(from) + from, heldRows.Stride, span, span};
  Areas areas;
  benchmark::RegisterBenchmark("zoom step", [&](benchmark::State& state) {
    for (auto _ : state) {
      MagnifyRows(zoomed, zoom, areas.Rows(areas.Left), Opaque);
      MagnifyRows(zoomed, zoom, areas.Rows(areas.Right), Opaque);
      benchmark::DoNotOptimize(areas.Left.data());
      benchmark::DoNotOptimize(areas.Right.data());
    }
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("draw at 1:1", [&](benchmark::State& state) {
    for (auto _ : state) {
      DrawAt1To1(heldRows, areas.Rows(areas.Left));
      DrawAt1To1(heldRows, areas.Rows(areas.Right));
      benchmark::DoNotOptimize(areas.Left.data());
      benchmark::DoNotOptimize(areas.Right.data());
    }
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("fit png", [&](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Fit(PictureKind::Png, MemorySource(files.Png)).Pixels.data());
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("full decode png", [&](benchmark::State& state) {
    for (auto _ : state) SpngDecode(files.Png);
  })->Unit(benchmark::kMillisecond);

  FastestRuns runs;
  RunBenchmarks(argc, argv, runs);
  if (runs.Ran({"fit jpeg", "scaled decode jpeg"})) {
    // The photograph must take the reduction that leaves blocks to average.
    PrintTarget("fit jpeg", reduction == 4 && block == 12 ? runs.Ratio("fit jpeg", "scaled decode jpeg") : HUGE_VAL,
                1.15);
  }
  if (runs.Ran({"move jpeg", "crop and skip jpeg"}))
    PrintTarget("move jpeg", runs.Ratio("move jpeg", "crop and skip jpeg"), 1.2);
  if (runs.Ran({"zoom step", "draw at 1:1"})) {
    // Both goals: against 1:1, and well within a frame of a 60 Hz screen.
    const double milliseconds = runs.Of("zoom step") * 1000;
    PrintTarget("zoom step", milliseconds < 16 ? runs.Ratio("zoom step", "draw at 1:1") : HUGE_VAL, 1.5);
    PrintFigure("zoom step time", milliseconds * 1000, "µs for both areas (goal under 16 ms)");
  }
  if (runs.Ran({"fit png", "full decode png"})) PrintTarget("fit png", runs.Ratio("fit png", "full decode png"), 1.15);
  PrintFigure("fit memory jpeg", jpegGrowth, "MiB above the idle child");
  PrintFigure("fit memory png", pngGrowth, "MiB above the idle child");
  return 0;
}
