// curvequant-cli on the 6000 x 4000 baseline photograph: "stats" against a
// full libjpeg-turbo decode of the file to RGB, and "round" to both PNGs
// against decoding it and writing the decoded picture as one PNG at the same
// compression level. The command line runs as a child process, as a user
// runs it; the references run in this one, reading the same file.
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

#include "AtomicFile.h"
#include "Figures.h"
#include "JpegPhoto.h"
#include "PngWriter.h"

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

void FullDecode(benchmark::State& state) {
  for (auto _ : state) LibjpegDecode(ReadFile(PhotoPath));
}

void CliRound(benchmark::State& state) {
  for (auto _ : state) RunCli({"round", PhotoPath, "--simple", Folder + "/simple.png", "--smart", Folder + "/smart.png"});
}

// The decoded rows straight into one PNG file at the default level.
void DecodeAndWritePng(benchmark::State& state) {
  for (auto _ : state) {
    const Bytes file = ReadFile(PhotoPath);
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;  // 0x00RRGGBB words on a little-endian machine
    jpeg_start_decompress(&cinfo);
    AtomicFile png(Folder + "/decoded.png");
    PngRowWriter writer(png, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    std::vector<std::uint32_t> row(cinfo.output_width);
    JSAMPROW rows[] = {reinterpret_cast<JSAMPLE*>(row.data())};
    while (cinfo.output_scanline < cinfo.output_height) {
      jpeg_read_scanlines(&cinfo, rows, 1);
      writer.WriteRow(row.data());
    }
    writer.Finish();
    png.Commit();
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
  }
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
  benchmark::RegisterBenchmark("full decode", FullDecode)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("cli round", CliRound)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("decode and write one png", DecodeAndWritePng)->UseRealTime()->Unit(benchmark::kMillisecond);
  FastestRuns runs;
  RunBenchmarks(argc, argv, runs);
  std::filesystem::remove_all(Folder);
  if (runs.Ran({"cli stats", "full decode"})) PrintTarget("cli stats", runs.Ratio("cli stats", "full decode"), 1.15);
  if (runs.Ran({"cli round", "decode and write one png"}))
    PrintTarget("cli round", runs.Ratio("cli round", "decode and write one png"), 1.25);
}
