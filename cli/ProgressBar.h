// A progress bar on standard error, for work that takes more than a second,
// and only when standard error is a terminal: scripts see none of it.
#pragma once

#include <chrono>
#include <string>

class ProgressBar {
public:
  ProgressBar();
  ~ProgressBar();  // clears the line it drew
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // The share done (0 to 1) and what it counts, e.g. "3/10 files, 120/400 MiB".
  void Show(double done, const std::string& what);

private:
  bool Terminal;
  bool Drawn = false;
  std::chrono::steady_clock::time_point Start;
};
