#include "ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr auto QuietFor = std::chrono::seconds(1);
constexpr int BarWidth = 24;

// The terminal's width now: asked at every redraw, so that a resize
// (SIGWINCH) is followed at the next one.
int TerminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// The text cut to at most `columns` characters, never inside one.
std::string CutTo(const std::string& text, int columns) {
  int taken = 0;
  for (std::size_t at = 0; at < text.size(); ++at)
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && taken++ == columns) return text.substr(0, at);
  return text;
}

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
  // One column short of the width, so that the terminal never wraps.
  const int columns = TerminalColumns() - 1;
  const std::string left = done > 0.01 ? Duration(elapsed.count() * (1 - done) / done) + " left" : "";
  const int width = std::clamp(columns / 3, 1, BarWidth);
  const int filled = static_cast<int>(done * width);
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(width - filled), '.');
  const int room = columns - width - 3 - 2 - static_cast<int>(left.size());
  const std::string line = "[" + bar + "] " + (room > 0 ? CutTo(what, room) + "  " + left : std::string());
  std::fprintf(stderr, "\r\033[K%s", CutTo(line, std::max(columns, 1)).c_str());
  std::fflush(stderr);
  Drawn = true;
}
