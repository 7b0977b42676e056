// curvequant-cli: the tables, roundings, figures and best curve of the
// curvequant window, for whole pictures and many files, in a script.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Commands.h"
#include "Help.h"
#include "LocaleCharset.h"
#include "TemporaryFiles.h"
#include "WorkerPool.h"

namespace {

int Run(const std::vector<std::string>& words, Charset charset) {
  try {
    const Arguments arguments = ParseArguments(words);
    // One worker a core for every piece of work: the files, their rows
    // beside their decoding, and the search.
    WorkerPool pool;
    switch (arguments.What) {
      case Command::Help:
        std::cout << (arguments.HelpOn ? CommandHelp(*arguments.HelpOn) : WholeHelp());
        return 0;
      case Command::Version: std::cout << "curvequant-cli " CURVEQUANT_VERSION "\n"; return 0;
      case Command::Tables: return RunTables(arguments, charset);
      case Command::Round: return RunRound(arguments, pool);
      case Command::Stats: return RunStats(arguments, charset, pool);
      case Command::Best: return RunBest(arguments, charset, pool);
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

// Tables and figures that did not reach their reader (a closed pipe, a
// full disk) are a failure, told.
int AfterWriting(int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) return status;
  std::cerr << "curvequant-cli: standard output: " << (errno != 0 ? std::strerror(errno) : "Write error") << '\n';
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  RemoveTemporariesOnSignals();
  // A closed pipe on standard output is a failed write with its message,
  // not a silent end.
  std::signal(SIGPIPE, SIG_IGN);
  return AfterWriting(Run(std::vector<std::string>(argv + 1, argv + argc), CharsetOfEnvironment()));
}
