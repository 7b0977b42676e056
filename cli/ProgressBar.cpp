#include "ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr auto QuietFor = std::chrono::seconds(1);
constexpr int BarWidth = 24;

std::string Duration(double seconds) {
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

}  // namespace

ProgressBar::ProgressBar() : Terminal(::isatty(STDERR_FILENO) == 1), Start(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
  if (Drawn) std::fputs("\r\033[K", stderr);
}

void ProgressBar::Show(double done, const std::string& what) {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - Start;
  if (!Terminal || elapsed < QuietFor) return;
  done = std::clamp(done, 0.0, 1.0);
  const int filled = static_cast<int>(done * BarWidth);
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(BarWidth - filled), '.');
  const std::string left = done > 0.01 ? Duration(elapsed.count() * (1 - done) / done) + " left" : "";
  std::fprintf(stderr, "\r\033[K[%s] %s  %s", bar.c_str(), what.c_str(), left.c_str());
  std::fflush(stderr);
  Drawn = true;
}
