// Program start to the first painted window, on Qt's offscreen platform:
// the program's own start sequence against a bare Qt window with one label,
// each started as a child process and timed until it says it has painted.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Figures.h"

extern char** environ;

namespace {

// The least processor time (user and system) a whole run of each program
// took: next to the wall time, it shows how much of the start is spent
// outside the program's own work, such as in page faults that the machine
// serves slowly.
std::map<std::string, double> LeastCpuSeconds;

// Seconds from spawning the program to the end of the line it prints after
// its first paint; negative when it failed.
double StartToFirstPaint(const char* program) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // Qt's notes about the offscreen platform would fill the log.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string said;
  char buffer[64];
  ssize_t got = 0;
  while (spawned == 0 && said.find('\n') == std::string::npos && (got = ::read(out[0], buffer, sizeof buffer)) > 0)
    said.append(buffer, static_cast<std::size_t>(got));
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  ::close(out[0]);

  int status = 0;
  rusage usage{};
  if (spawned != 0 || wait4(child, &status, 0, &usage) != child) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || said != "painted\n") return -1;
  const auto toSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  const double cpu = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
  auto [least, fresh] = LeastCpuSeconds.try_emplace(program, cpu);
  if (!fresh) least->second = std::min(least->second, cpu);
  return seconds.count();
}

void StartBench(benchmark::State& state, const char* program) {
  for (auto _ : state) {
    const double seconds = StartToFirstPaint(program);
    if (seconds < 0) {
      state.SkipWithError((std::string(program) + " did not paint and quit").c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // One start of each first, so that neither pays for a cold file cache.
  for (const char* program : {START_APP, START_BARE})
    if (StartToFirstPaint(program) < 0) {
      std::fprintf(stderr, "%s did not paint and quit\n", program);
      return 1;
    }

  benchmark::RegisterBenchmark("curvequant start", StartBench, START_APP)
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("bare window start", StartBench, START_BARE)
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);

  FastestRuns runs;
  RunBenchmarks(argc, argv, runs);
  if (!runs.Ran({"curvequant start", "bare window start"})) return 0;
  std::printf("\nstart to first paint, fastest repetition: curvequant %.1f ms, bare window %.1f ms\n",
              runs.Of("curvequant start") * 1e3, runs.Of("bare window start") * 1e3);
  std::printf("processor time of a whole run, least: curvequant %.1f ms, bare window %.1f ms (ratio %.3f)\n",
              LeastCpuSeconds[START_APP] * 1e3, LeastCpuSeconds[START_BARE] * 1e3,
              LeastCpuSeconds[START_APP] / LeastCpuSeconds[START_BARE]);
  PrintTarget("start-up", runs.Ratio("curvequant start", "bare window start"), 1.2);
  return 0;
}
