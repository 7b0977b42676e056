// curvequant-cli on the 6000 x 4000 baseline photograph: "round --smart"
// against decoding it plus one single-threaded zlib level-1 deflate of its
// rounded rows unfiltered: what writing PNG costs on one core at zlib's
// fastest, which deflate on every core has to pay the filters and the level
// out of. The written file's size is set against libspng's encoder at its
// default level on the same rows, as a figure. The command line runs as a
// child process, as a user runs it; the references run in this one, reading
// the same file. "round --dither fs --smart" is set against "round
// --smart", and "stats", which measures SSIM, against the pass it made
// before SSIM, counting the decoded rows on the same pool, run here through
// the command line's own code: the child's start and its printing weigh on
// the target's side. "round --codes out.bin" is set against decoding the
// photograph and rounding its rows plainly, their smart rounding's bytes
// written to a file, in this process.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <spng.h>
#include <zlib.h>

#include "CodeTables.h"
#include "ColourRounding.h"
#include "Figures.h"
#include "JpegPhoto.h"
#include "PictureRun.h"
#include "WorkerPool.h"

extern char** environ;

namespace {

const std::string Folder = "/tmp/curvequant-bench-cli-" + std::to_string(getpid());
const std::string PhotoPath = Folder + "/photo.jpg";

Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

void RunCli(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), CURVEQUANT_CLI);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int status = -1;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(child, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) throw std::runtime_error("curvequant-cli failed");
}

void CliStats(benchmark::State& state) {
  for (auto _ : state) RunCli({"stats", PhotoPath});
}

const std::string SmartPath = Folder + "/smart.png";

void CliRound(benchmark::State& state) {
  for (auto _ : state) RunCli({"round", PhotoPath, "--smart", SmartPath});
}

void CliRoundFs(benchmark::State& state) {
  for (auto _ : state) RunCli({"round", PhotoPath, "--dither", "fs", "--smart", Folder + "/smart-fs.png"});
}

const std::string CodesPath = Folder + "/codes.bin";

void CliRoundCodes(benchmark::State& state) {
  for (auto _ : state) RunCli({"round", PhotoPath, "--codes", CodesPath});
}

void CountedOnly(benchmark::State& state) {
  WorkerPool pool;
  for (auto _ : state) benchmark::DoNotOptimize(CountPictureFile(PhotoPath, PictureReading{}, pool).Counts.Pixels());
}

// Every row of the photograph, decoded and rounded by the tables the
// command line uses by default, handed to `use` as RGB bytes.
template <class Use>
void RoundedRows(const Bytes& file, Use use) {
  CodeTables tables;
  RaiseTableFault(TryMakeTables({0, 0, 10, 198, 15, 252}, tables));
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRX;  // 0x00RRGGBB words on a little-endian machine
  jpeg_start_decompress(&cinfo);
  const int width = static_cast<int>(cinfo.output_width);
  std::vector<std::uint32_t> row(cinfo.output_width), simple(row.size()), smart(row.size());
  std::vector<std::uint8_t> rgb(row.size() * 3);
  JSAMPROW rows[] = {reinterpret_cast<JSAMPLE*>(row.data())};
  while (cinfo.output_scanline < cinfo.output_height) {
    jpeg_read_scanlines(&cinfo, rows, 1);
    RoundColors(tables, PixelRows::OneRow(row.data(), width),
                PixelRows::OneRow(simple.data(), width), PixelRows::OneRow(smart.data(), width));
    for (std::size_t x = 0; x < smart.size(); ++x) {
      rgb[3 * x] = static_cast<std::uint8_t>(smart[x] >> 16);
      rgb[3 * x + 1] = static_cast<std::uint8_t>(smart[x] >> 8);
      rgb[3 * x + 2] = static_cast<std::uint8_t>(smart[x]);
    }
    use(rgb);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

// Decoding and rounding, then the rounded rows, each with its filter byte
// 0, through one zlib level-1 stream on this thread.
void DecodeAndDeflateOnce(benchmark::State& state) {
  for (auto _ : state) {
    const Bytes file = ReadFile(PhotoPath);
    z_stream stream{};
    deflateInit(&stream, 1);
    std::vector<std::uint8_t> out(1 << 20);
    const auto pass = [&](std::uint8_t* bytes, std::size_t size, int flush) {
      stream.next_in = bytes;
      stream.avail_in = static_cast<uInt>(size);
      do {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
      } while (stream.avail_out == 0);
    };
    std::uint8_t filter = 0;
    RoundedRows(file, [&](std::vector<std::uint8_t>& rgb) {
      pass(&filter, 1, Z_NO_FLUSH);
      pass(rgb.data(), rgb.size(), Z_NO_FLUSH);
    });
    pass(nullptr, 0, Z_FINISH);
    benchmark::DoNotOptimize(stream.total_out);
    deflateEnd(&stream);
  }
}

// Decoding and rounding, then the rounded rows' bytes to a file as they come.
void DecodeRoundAndWrite(benchmark::State& state) {
  for (auto _ : state) {
    const Bytes file = ReadFile(PhotoPath);
    std::FILE* out = std::fopen((Folder + "/rounded.bin").c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write the rounded rows");
    RoundedRows(file, [&](std::vector<std::uint8_t>& rgb) { std::fwrite(rgb.data(), 1, rgb.size(), out); });
    std::fclose(out);
  }
}

// The size of the rounded photograph as libspng writes it at its default
// level (zlib's 6) with its own filter choice: the writer we had.
std::size_t SpngSize() {
  std::size_t size = 0;
  spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_png_stream(
      context, [](spng_ctx*, void* user, void*, std::size_t length) { *static_cast<std::size_t*>(user) += length; return 0; },
      &size);
  spng_ihdr header{PhotoWidth, PhotoHeight, 8, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
  spng_set_ihdr(context, &header);
  spng_encode_image(context, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  RoundedRows(ReadFile(PhotoPath), [&](std::vector<std::uint8_t>& rgb) { spng_encode_row(context, rgb.data(), rgb.size()); });
  spng_ctx_free(context);
  return size;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::filesystem::create_directories(Folder);
  {
    const Bytes photo = Encode(Photo(PhotoWidth, PhotoHeight), false);
    std::ofstream(PhotoPath, std::ios::binary).write(reinterpret_cast<const char*>(photo.data()),
                                                 static_cast<std::streamsize>(photo.size()));
  }
  benchmark::RegisterBenchmark("cli stats", CliStats)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("cli round", CliRound)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("decode and deflate once", DecodeAndDeflateOnce)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("cli round fs", CliRoundFs)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("cli round codes", CliRoundCodes)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("decode, round and write", DecodeRoundAndWrite)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("counted only", CountedOnly)->UseRealTime()->Unit(benchmark::kMillisecond);
  FastestRuns runs;
  RunBenchmarks(argc, argv, runs);
  if (runs.Ran({"cli round fs", "cli round"})) PrintTarget("dither fs", runs.Ratio("cli round fs", "cli round"), 1.3);
  // A guard: with the exact Gaussian, two cores cannot bring SSIM near 1.5.
  if (runs.Ran({"cli stats", "counted only"})) PrintTarget("ssim", runs.Ratio("cli stats", "counted only"), 4.5);
  if (runs.Ran({"cli round codes", "decode, round and write"}))
    PrintTarget("codes", runs.Ratio("cli round codes", "decode, round and write"), 1.1);
  if (runs.Ran({"cli round", "decode and deflate once"})) {
    PrintTarget("cli round", runs.Ratio("cli round", "decode and deflate once"), 1.0);
    PrintFigure("png size", static_cast<double>(std::filesystem::file_size(SmartPath)) / static_cast<double>(SpngSize()));
  }
  std::filesystem::remove_all(Folder);
}
