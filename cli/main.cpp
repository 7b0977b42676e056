// curvequant-cli: the tables, roundings, figures and best curve of the
// curvequant window, for whole pictures and many files, in a script.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Commands.h"
#include "TemporaryFiles.h"
#include "WorkerPool.h"

int main(int argc, char* argv[]) {
  RemoveTemporariesOnSignals();
  // A closed pipe on standard output is a failed write with its message,
  // not a silent end.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    const Arguments arguments = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    // One worker a core for every piece of work: the files, their rows
    // beside their decoding, and the search.
    WorkerPool pool;
    switch (arguments.What) {
      case Command::Help: std::cout << HelpText; return 0;
      case Command::Version: std::cout << "curvequant-cli " CURVEQUANT_VERSION "\n"; return 0;
      case Command::Tables: return RunTables(arguments);
      case Command::Round: return RunRound(arguments, pool);
      case Command::Stats: return RunStats(arguments, pool);
      case Command::Best: return RunBest(arguments, pool);
    }
  } catch (const EUsage& e) {
    std::cerr << "curvequant-cli: " << e.message() << "\nTry 'curvequant-cli --help' for more.\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "curvequant-cli: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
