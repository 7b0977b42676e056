// Shared by the benchmark programs: each benchmark's fastest repetition,
// kept by name, and the closing lines that set a figure against the
// reference measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class FastestRuns : public benchmark::ConsoleReporter {
public:
  // No colour: bench.sh keeps the output in a log.
  FastestRuns() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      // CPU time, so that other work on the machine (two cores, shared)
      // disturbs the figures less; manual time where the bench times the
      // work itself, wall time where it asks for it (work on other
      // threads). The fastest repetition is the one disturbed least.
      const bool wall = run.run_name.time_type == "manual_time" || run.run_name.time_type == "real_time";
      const double seconds = (wall ? run.real_accumulated_time : run.cpu_accumulated_time) /
                             static_cast<double>(run.iterations);
      auto [slot, fresh] = Seconds.try_emplace(run.run_name.function_name, seconds);
      if (!fresh) slot->second = std::min(slot->second, seconds);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // False when a filter left any of them out: then there is no ratio.
  bool Ran(std::initializer_list<const char*> names) const {
    for (const char* name : names)
      if (!Seconds.count(name)) return false;
    return true;
  }

  double Of(const std::string& name) const {
    const auto found = Seconds.find(name);
    if (found == Seconds.end()) throw std::runtime_error("benchmark " + name + " did not run");
    return found->second;
  }

  double Ratio(const std::string& figure, const std::string& reference) const {
    return Of(figure) / Of(reference);
  }

private:
  std::map<std::string, double> Seconds;
};

// Runs the registered benchmarks with repetitions interleaved at random, so
// that a figure and its reference see the same load; arguments given on
// the command line come after these defaults and win.
inline void RunBenchmarks(int argc, char** argv, FastestRuns& reporter, int repetitions = 5) {
  std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args{argv[0], repeat.data(), interleave.data()};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) std::exit(2);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}

// "target NAME: ratio R (goal <= G) met|missed", the line bench.sh ends
// with: only for a goal of the design's performance targets.
inline void PrintTarget(const std::string& name, double ratio, double goal) {
  std::printf("target %s: ratio %.3f (goal <= %g) %s\n", name.c_str(), ratio, goal,
              ratio <= goal ? "met" : "missed");
}

// "figure NAME: ratio R": a figure that explains a target, a model of part
// of the work, with no goal of its own.
inline void PrintFigure(const std::string& name, double ratio) {
  std::printf("figure %s: ratio %.3f\n", name.c_str(), ratio);
}

// "figure NAME: V UNIT", the same for an amount.
inline void PrintFigure(const std::string& name, double amount, const char* unit) {
  std::printf("figure %s: %.1f %s\n", name.c_str(), amount, unit);
}
