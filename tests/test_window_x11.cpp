// The built program on a real X server: Xvfb of its own, Qt's xcb platform,
// input through XTest and what the screen shows through XGetImage. It checks
// what the offscreen tests cannot: that clicks and keys reach the controls,
// that the pixels reach the screen, and that the window repaints itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

#include "BmpBuilder.h"
#include "ExpectedPictures.h"
#include "JpegBuilder.h"

// Xlib last: its macros (None, Bool, Status, ...) would clash with the rest.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::uint32_t>;
namespace fs = std::filesystem;

constexpr int Side = 513;
constexpr std::uint32_t Background = 0xF0F0F0, White = 0xFFFFFF, Black = 0, Grey = 0x808080;
constexpr std::uint32_t Blue = 0x0000FF, Grid = 0xE0E0FF, EvenBar = 0xFFE000, OddBar = 0xFFB000;

using expected::DefaultSwitchPoints, expected::DefaultCodeValues, expected::Rgb;

// Client positions of the controls the test uses: their centres.
struct Spot {
  int x, y;
};
constexpr Spot Fields[6] = {{56, 58}, {132, 58}, {56, 98}, {132, 98}, {56, 138}, {132, 138}};
constexpr Spot MakeTables{92, 180}, DemoPicture{92, 220}, LoadPicture{92, 252}, RoundColors{92, 300};
constexpr Spot LeftOriginal{228, 27}, LeftSimple{348, 27};
constexpr Spot RightSimple{764, 27}, RightSmart{880, 27}, RightCodeTable{988, 27};
constexpr Spot LeftArea{176, 48}, RightArea{712, 48};

// How long a wait for the window may take before it gives up. A wait checks
// its condition again on each X event: pixels drawn, windows mapped or gone,
// the focus moving.
constexpr std::chrono::milliseconds Patience = 20s;

// Tries `done` up to `attempts` times, calling `pause` between tries.
template <class Condition, class Pause>
bool Eventually(Condition done, Pause pause, int attempts) {
  for (int attempt = 1; attempt < attempts; ++attempt) {
    if (done()) return true;
    pause();
  }
  return done();
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A process this test started, stopped and reaped by its own id and no
// other. It also dies with the test, should the test be killed first.
class Child {
public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Stop(); }

  // Variables in `environment` ("NAME=value") replace those of the test's
  // own environment; `dropped` names more to leave out.
  void Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::vector<std::string>& dropped,
             int keptDescriptor, bool quiet) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = environment;
    const auto named = [](const std::string& entry, const std::string& name) {
      return entry.compare(0, name.size() + 1, name + "=") == 0;
    };
    for (char** entry = environ; *entry; ++entry) {
      bool replaced = false;
      for (const std::string& name : dropped) replaced = replaced || named(*entry, name);
      for (const std::string& set : environment)
        replaced = replaced || named(*entry, set.substr(0, set.find('=')));
      if (!replaced) envp.emplace_back(*entry);
    }
    // Everything the child needs is prepared before the fork.
    std::vector<char*> args, vars;
    for (auto& a : argv) args.push_back(a.data());
    for (auto& v : envp) vars.push_back(v.data());
    args.push_back(nullptr);
    vars.push_back(nullptr);
    const pid_t parent = ::getpid();

    Pid = ::fork();
    if (Pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
      if (keptDescriptor >= 0) ::fcntl(keptDescriptor, F_SETFD, 0);
      if (quiet) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
      }
      ::execve(args[0], args.data(), vars.data());
      ::_exit(127);
    }
  }

  bool Running() {
    if (Pid <= 0) return false;
    int status = 0;
    if (::waitpid(Pid, &status, WNOHANG) == 0) return true;
    Pid = -1;
    return false;
  }

  void Stop() {
    if (!Running()) return;
    ::kill(Pid, SIGTERM);
    const auto exited = [&] { return ::waitpid(Pid, nullptr, WNOHANG) == Pid; };
    if (!Eventually(exited, [] { std::this_thread::sleep_for(20ms); }, 150)) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
    Pid = -1;
  }

private:
  pid_t Pid = -1;
};

int IgnoreXError(Display*, XErrorEvent*) { return 0; }  // windows may vanish while we look

// ---- Pictures the areas should show ----------------------------------------

Words Demo() {
  Words words;
  for (unsigned y = 0; y < Side; ++y)
    for (unsigned x = 0; x < Side; ++x) words.push_back(expected::DemoPixel(x, y));
  return words;
}

template <class Level>
Words Rounded(const Words& picture, Level level) {
  Words words;
  for (std::uint32_t w : picture) words.push_back(expected::EachChannel(w, level));
  return words;
}

// What lies under the curve and the labels of the default chart.
std::uint32_t ChartUnderneath(int x, int y) {
  if (x % 20 == 0 && x <= 500) return x % 100 == 0 ? Blue : Grid;
  if (y % 32 == 0) return Grid;
  if (x == 512) return White;
  int code = 0;
  for (int j = 1; j < 16; ++j)
    if (DefaultSwitchPoints[j] <= x / 2) code = j;
  return y >= 513 - 32 * code ? (code & 1 ? OddBar : EvenBar) : White;
}

void WriteJpeg(const fs::path& path, int width, int height,
               const std::function<std::uint32_t(int, int)>& colour) {
  const std::vector<std::uint8_t> bytes =
      EncodeJpeg({.Width = width, .Height = height, .Quality = 85}, [&](int y, std::span<std::uint8_t> row) {
        for (int x = 0; x < width; ++x) {
          const std::uint32_t c = colour(x, y);
          row[3 * x] = c >> 16 & 255, row[3 * x + 1] = c >> 8 & 255, row[3 * x + 2] = c & 255;
        }
      });
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// The file as libjpeg decodes it with its default settings, row by row.
std::vector<Words> ReadJpeg(const fs::path& path) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  std::vector<Words> rows;
  std::vector<JSAMPLE> row(cinfo.output_width * cinfo.output_components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rowPointer[] = {row.data()};
    jpeg_read_scanlines(&cinfo, rowPointer, 1);
    Words words;
    for (JDIMENSION x = 0; x < cinfo.output_width; ++x)
      words.push_back(Rgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
    rows.push_back(words);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return rows;
}

// A rectangle of the screen, 0x00RRGGBB words.
struct Shot {
  int Width = 0, Height = 0;
  Words Pixels;
  std::uint32_t At(int x, int y) const { return Pixels[std::size_t(y) * Width + x]; }
};

::testing::AssertionResult SamePixels(const Shot& shown, const Words& expected) {
  if (shown.Pixels.size() != expected.size()) return ::testing::AssertionFailure() << "nothing grabbed";
  std::size_t wrong = 0, first = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (shown.Pixels[i] != expected[i] && wrong++ == 0) first = i;
  if (wrong == 0) return ::testing::AssertionSuccess();
  char line[160];
  std::snprintf(line, sizeof line, "%zu pixels differ; first at (%zu, %zu): shown %06X, expected %06X", wrong,
                first % shown.Width, first / shown.Width, shown.Pixels[first], expected[first]);
  return ::testing::AssertionFailure() << line;
}

// ---- The program on its own X server ---------------------------------------

class RealWindow : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(::access(CURVEQUANT_PROGRAM, X_OK), 0) << CURVEQUANT_PROGRAM;

    Folder = fs::temp_directory_path() / ("curvequant-x11-" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder / "run");
    fs::permissions(Folder / "run", fs::perms::owner_all);

    // Xvfb picks a free display number itself and writes it to the pipe
    // once it accepts connections; should it die first, the pipe ends, and
    // should it hang, the wait ends after half a minute.
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    Server.Start(
        xvfb, {"-displayfd", std::to_string(pipeEnds[1]), "-screen", "0", "1600x900x24", "-nolisten", "tcp"},
        {}, {}, pipeEnds[1], true);
    ::close(pipeEnds[1]);
    std::string number;
    pollfd readable{pipeEnds[0], POLLIN, 0};
    for (char c = 0; c != '\n' && ::poll(&readable, 1, 30000) == 1 && ::read(pipeEnds[0], &c, 1) == 1;)
      if (c != '\n') number += c;
    ::close(pipeEnds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display number";
    const std::string display = ":" + number;

    X = XOpenDisplay(display.c_str());
    ASSERT_NE(X, nullptr) << display;
    XSetErrorHandler(IgnoreXError);
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(X, &event, &error, &major, &minor));
    ASSERT_TRUE(XDamageQueryExtension(X, &event, &error)) << "the X server has no DAMAGE extension";
    Root = DefaultRootWindow(X);
    // Top-level windows appearing, vanishing or changing, and anything drawn
    // anywhere on the screen, wake the waits.
    XSelectInput(X, Root, SubstructureNotifyMask | PropertyChangeMask);
    XDamageCreate(X, Root, XDamageReportRawRectangles);

    if (UnderWindowManager) {
      const std::string openbox = FindOnPath("openbox");
      if (openbox.empty()) GTEST_SKIP() << "openbox is not installed";
      WindowManager.Start(openbox, {"--sm-disable"},
                          {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + (Folder / "config").string()}, {}, -1, true);
      ASSERT_TRUE(Until([&] { return WindowManagerRuns(); }, 2 * Patience)) << "openbox never took the screen";
    }

    Program.Start(
        CURVEQUANT_PROGRAM, ProgramArguments(),
        {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + (Folder / "run").string(),
         "XDG_CONFIG_HOME=" + (Folder / "config").string()},
        {"WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI"}, -1, false);

    // Under a window manager the window is a child of the manager's frame.
    ASSERT_TRUE(Until(
        [&] {
          for (Window w : TopLevels())
            if (const std::optional<Window> titled = Titled(w, "Form1")) Form = *titled;
          return Form != 0;
        },
        2 * Patience))
        << "no window titled Form1";
    Window child;
    XTranslateCoordinates(X, Form, Root, 0, 0, &Left, &Top, &child);
    XWindowAttributes attributes;
    XGetWindowAttributes(X, Form, &attributes);
    Width = attributes.width, Height = attributes.height;
    ASSERT_GE(Width, 1231);
    ASSERT_GE(Height, 567);
    // Shown once the frames are on the screen, unless a box covers them.
    if (FramesUncoveredAtStart) {
      ASSERT_TRUE(FramesShown(2 * Patience));
    }
  }

  // What the program is started with; Folder exists by then.
  virtual std::vector<std::string> ProgramArguments() { return {}; }
  bool FramesUncoveredAtStart = true;
  bool UnderWindowManager = false;  // openbox, started before the program

  void TearDown() override {
    if (X) XCloseDisplay(X);
    X = nullptr;
    Program.Stop();
    WindowManager.Stop();
    Server.Stop();
    if (!Folder.empty()) fs::remove_all(Folder);
  }

  // Tries `done` now and again after each batch of X events, until it holds
  // or `patience` has passed.
  template <class Condition>
  bool Until(Condition done, std::chrono::milliseconds patience = Patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done())
      if (!NextEvents(deadline)) return done();
    return true;
  }

  // Waits for X events until the deadline and takes all that have come;
  // false when none came in time.
  bool NextEvents(std::chrono::steady_clock::time_point deadline) {
    XFlush(X);
    while (!XPending(X)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd connection{ConnectionNumber(X), POLLIN, 0};
      ::poll(&connection, 1, static_cast<int>(left.count()) + 1);
    }
    while (XPending(X)) {
      XEvent event;
      XNextEvent(X, &event);
    }
    return true;
  }

  // The viewable top-level windows. Each also reports to us when it gains
  // or loses the input focus.
  std::vector<Window> TopLevels() {
    std::vector<Window> shown;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(X, Root, &root, &parent, &children, &count)) return shown;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(X, children[i], &attributes) && attributes.map_state == IsViewable) {
        XSelectInput(X, children[i], FocusChangeMask);
        shown.push_back(children[i]);
      }
    }
    if (children) XFree(children);
    return shown;
  }

  std::string Title(Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(X, window, &name) && name) title = name;
    if (name) XFree(name);
    return title;
  }

  // The window itself or its first descendant with that title.
  std::optional<Window> Titled(Window window, const std::string& title) {
    if (Title(window) == title) return window;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (XQueryTree(X, window, &root, &parent, &children, &count))
      for (unsigned i = 0; i < count && !found; ++i) found = Titled(children[i], title);
    if (children) XFree(children);
    return found;
  }

  // The top-level window that holds this one: the window manager's frame
  // where there is one.
  Window TopLevelOf(Window window) {
    for (;;) {
      Window root, parent, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(X, window, &root, &parent, &children, &count)) return window;
      if (children) XFree(children);
      if (parent == root) return window;
      window = parent;
    }
  }

  // A window manager that follows the EWMH names its check window on the root.
  bool WindowManagerRuns() {
    const Atom check = XInternAtom(X, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool named = XGetWindowProperty(X, Root, check, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                          &after, &data) == Success &&
                       items == 1;
    if (data) XFree(data);
    return named;
  }

  bool Viewable(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(X, window, &attributes) && attributes.map_state == IsViewable;
  }

  // Without a window manager the program gives its new windows the input
  // focus itself; keys pressed before that would go astray.
  bool Focused(Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(X, &focus, &revert);
    return focus == window;
  }

  // Waits for a viewable top-level window that is not in `before`.
  std::optional<Window> NewWindow(const std::vector<Window>& before) {
    std::optional<Window> found;
    Until([&] {
      for (Window w : TopLevels())
        if (std::find(before.begin(), before.end(), w) == before.end()) found = w;
      return found.has_value();
    });
    return found;
  }

  // ---- Seeing ----

  Shot Grab(int x, int y, int width, int height) {
    Shot shot;
    XImage* image = XGetImage(X, Root, Left + x, Top + y, width, height, AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.Width = width, shot.Height = height;
    shot.Pixels.reserve(std::size_t(width) * height);
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column)
        shot.Pixels.push_back(XGetPixel(image, column, row) & 0xFFFFFF);
    XDestroyImage(image);
    return shot;
  }
  Shot Area(Spot area) { return Grab(area.x, area.y, Side, Side); }

  // Waits until the area shows the picture, then tells how it differs.
  ::testing::AssertionResult Shows(Spot area, const Words& expected,
                                   std::chrono::milliseconds patience = Patience) {
    Shot shot;
    Until([&] { return (shot = Area(area)).Pixels == expected; }, patience);
    return SamePixels(shot, expected);
  }

  // Two rings just outside each area: black at the top and left, grey at
  // the bottom and right. Waited for, as parts of the window may be painted
  // one after the other.
  ::testing::AssertionResult FramesShown(std::chrono::milliseconds patience = Patience) {
    ::testing::AssertionResult shown = ::testing::AssertionFailure();
    Until([&] { return shown = FramesDrawn(); }, patience);
    return shown;
  }
  ::testing::AssertionResult FramesDrawn() {
    const Shot window = Grab(0, 0, 1231, 567);
    if (window.Pixels.empty()) return ::testing::AssertionFailure() << "nothing grabbed";
    for (Spot area : {LeftArea, RightArea})
      for (int k = 0; k < 2; ++k) {
        const int left = area.x - 2 + k, top = area.y - 2 + k;
        const int right = area.x + Side + 1 - k, bottom = area.y + Side + 1 - k;
        const auto wrong = [&](int x, int y, std::uint32_t expected) { return window.At(x, y) != expected; };
        for (int x = left; x <= right; ++x)
          if (wrong(x, top, Black) || wrong(x, bottom, Grey))
            return ::testing::AssertionFailure() << "frame column " << x << " of the area at " << area.x;
        for (int y = top; y <= bottom; ++y)
          if (wrong(left, y, y < bottom ? Black : Grey) || wrong(right, y, y > top ? Grey : Black))
            return ::testing::AssertionFailure() << "frame row " << y << " of the area at " << area.x;
        if (wrong(area.x - 3, area.y + 10, Background) || wrong(area.x + Side + 2, area.y + 10, Background))
          return ::testing::AssertionFailure() << "no window colour outside the frame at " << area.x;
      }
    return ::testing::AssertionSuccess();
  }

  // ---- Acting ----

  void MoveTo(Spot spot) {
    XTestFakeMotionEvent(X, DefaultScreen(X), Left + spot.x, Top + spot.y, CurrentTime);
    XSync(X, False);
  }

  void Click(Spot spot) {
    MoveTo(spot);
    XTestFakeButtonEvent(X, 1, True, CurrentTime);
    XTestFakeButtonEvent(X, 1, False, CurrentTime);
    XSync(X, False);
  }

  void Press(KeySym symbol, bool control = false) {
    const KeyCode key = XKeysymToKeycode(X, symbol);
    ASSERT_NE(key, 0) << "no key for keysym " << symbol;
    // A symbol that is not on the key's first level needs shift.
    const bool shift = XkbKeycodeToKeysym(X, key, 0, 0) != symbol;
    const KeyCode shiftKey = XKeysymToKeycode(X, XK_Shift_L), controlKey = XKeysymToKeycode(X, XK_Control_L);
    if (control) XTestFakeKeyEvent(X, controlKey, True, CurrentTime);
    if (shift) XTestFakeKeyEvent(X, shiftKey, True, CurrentTime);
    XTestFakeKeyEvent(X, key, True, CurrentTime);
    XTestFakeKeyEvent(X, key, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(X, shiftKey, False, CurrentTime);
    if (control) XTestFakeKeyEvent(X, controlKey, False, CurrentTime);
    XSync(X, False);
  }

  // Printable ASCII: the keysym of each character is its own code.
  void Type(const std::string& text) {
    for (char c : text) Press(static_cast<KeySym>(static_cast<unsigned char>(c)));
  }

  void SelectAllAndType(const std::string& text) {
    Press(XK_a, true);
    Type(text);
  }

  // The six fields x1, y1, x2, y2, x3, y3, as a user fills them in.
  void TypePoints(const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      Click(Fields[i]);
      SelectAllAndType(texts[i]);
    }
  }

  // "load picture", then the name typed into the dialog's name field and
  // Return. True once the dialog and whatever it opened are gone.
  ::testing::AssertionResult LoadThroughDialog(const fs::path& file) {
    const std::vector<Window> before = TopLevels();
    Click(LoadPicture);
    const std::optional<Window> dialog = NewWindow(before);
    if (!dialog) return ::testing::AssertionFailure() << "no dialog";
    if (!Until([&] { return Focused(*dialog); }))
      return ::testing::AssertionFailure() << "the dialog never takes the keyboard";
    // The name field has the keyboard, so the folder's listing, which ends
    // in the background, no longer overwrites it. On a busy machine the
    // name's completion list may pop up just as Return is pressed and take
    // it; a user would then type again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!Viewable(*dialog) || !Focused(*dialog)) break;
      SelectAllAndType(file.string());
      Press(XK_Return);
      if (Until([&] { return TopLevels() == before; }, attempt == 0 ? Patience / 5 : Patience))
        return ::testing::AssertionSuccess();
    }
    std::string open;
    for (Window w : TopLevels())
      if (std::find(before.begin(), before.end(), w) == before.end()) open += " \"" + Title(w) + '"';
    return ::testing::AssertionFailure() << "windows still open:" << open;
  }

  Display* X = nullptr;
  Window Root = 0, Form = 0;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  Child Server, WindowManager, Program;
  fs::path Folder;
};

TEST_F(RealWindow, OpensWithItsTitleAndFramedEmptyAreas) {
  EXPECT_EQ(Title(Form), "Form1");
  // Without a window manager the client area is the whole outer size.
  EXPECT_EQ(Left, 194);
  EXPECT_EQ(Top, 122);
  EXPECT_EQ(Width, 1259);
  EXPECT_EQ(Height, 613);
  EXPECT_TRUE(Shows(LeftArea, Words(Side * Side, Background)));
  EXPECT_TRUE(Shows(RightArea, Words(Side * Side, Background)));
}

TEST_F(RealWindow, TypedPointsGiveTheirChart) {
  // Points that rise and fall: the codes of a few columns show the typed
  // y3 of 100 has arrived.
  TypePoints({"0", "0", "5", "200", "15", "100"});
  Click(MakeTables);
  const struct { int column, code; } probes[] = {{199, 2}, {401, 5}, {477, 7}, {479, 15}, {511, 15}};
  Shot chart;
  const auto barsAsProbed = [&] {
    chart = Area(RightArea);
    for (const auto& p : probes) {
      if (chart.At(p.column, 513 - 32 * p.code) != (p.code & 1 ? OddBar : EvenBar)) return false;
      if (p.code < 15 && chart.At(p.column, 511 - 32 * p.code) != White) return false;
    }
    return true;
  };
  EXPECT_TRUE(Until(barsAsProbed)) << "column 199 row 449: " << std::hex << chart.At(199, 449);

  // The default points again: every pixel is bar, grid or background, or
  // black where the curve and the labels are.
  TypePoints({"0", "0", "10", "198", "15", "252"});
  Click(MakeTables);
  ASSERT_TRUE(Until([&] { return (chart = Area(RightArea)).At(51, 481) == OddBar; }));
  EXPECT_EQ(chart.At(70, 479), White);
  EXPECT_EQ(chart.At(99, 449), EvenBar);
  EXPECT_EQ(chart.At(120, 300), Grid);
  EXPECT_EQ(chart.At(200, 100), Blue);
  std::set<std::pair<int, int>> black;
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x) {
      if (chart.At(x, y) == ChartUnderneath(x, y)) continue;
      ASSERT_EQ(chart.At(x, y), Black) << "(" << x << ", " << y << ")";
      black.emplace(x, y);
    }
  for (int y = 0; y < Side; y += 32) EXPECT_EQ(chart.At(250, y), Grid) << "grid row " << y;
  for (int x = 0; x <= 500; x += 100) EXPECT_EQ(chart.At(x, 250), Blue) << "column " << x;
  for (auto corner : {std::pair{50, 480}, {144, 416}, {266, 320}, {396, 192}, {487, 64}})
    EXPECT_TRUE(black.count(corner)) << "curve corner " << corner.first << "," << corner.second;
  EXPECT_GT(black.size(), 200u) << "curve and labels";
}

TEST_F(RealWindow, InvalidPointShowsAMessageBoxAndChangesNothing) {
  Click(MakeTables);
  Shot chart;
  ASSERT_TRUE(Until([&] { return (chart = Area(RightArea)).At(51, 481) == OddBar; }));
  const Shot left = Area(LeftArea);
  TypePoints({"abc"});

  // Over the chart, and over the simple rounding (white, as nothing has
  // been rounded): no chart may be drawn before the points are read.
  const struct {
    const char* view;
    Spot button;
    Words right;
  } cases[] = {{"code table", RightCodeTable, chart.Pixels},
               {"simple rounding", RightSimple, Words(Side * Side, White)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    Click(c.button);
    ASSERT_TRUE(Shows(RightArea, c.right));
    const std::vector<Window> before = TopLevels();
    Click(MakeTables);
    const std::optional<Window> box = NewWindow(before);
    ASSERT_TRUE(box) << "no message box";
    EXPECT_EQ(Title(*box), "curvequant");
    ASSERT_TRUE(Until([&] { return Focused(*box); })) << "the box never takes the keyboard";
    Press(XK_Return);
    EXPECT_TRUE(Until([&] { return !Viewable(*box); })) << "Return leaves the box open";
    // Where the box was, the window paints itself again.
    EXPECT_TRUE(Shows(RightArea, c.right));
    EXPECT_TRUE(Shows(LeftArea, left.Pixels));
    EXPECT_TRUE(FramesShown());
  }
  // The tables are those of before.
  Click(RightCodeTable);
  EXPECT_TRUE(Shows(RightArea, chart.Pixels));
}

TEST_F(RealWindow, DemoPictureAndRoundingsFollowTheViewButtonsAndSurviveUnmapping) {
  Click(MakeTables);
  Click(DemoPicture);
  const Words demo = Demo();
  ASSERT_TRUE(Shows(LeftArea, demo));

  // With "code table" down the chart stays where it is.
  Shot chart;
  ASSERT_TRUE(Until([&] { return (chart = Area(RightArea)).At(51, 481) == OddBar; }));
  const Words simple = Rounded(demo, expected::SimpleLevel);
  const Words smart =
      Rounded(demo, [](unsigned v) { return expected::SmartLevel(DefaultSwitchPoints, DefaultCodeValues, v); });
  Click(RoundColors);
  Click(LeftSimple);
  ASSERT_TRUE(Shows(LeftArea, simple));  // so the rounding has run
  EXPECT_TRUE(Shows(RightArea, chart.Pixels, 0ms));

  Click(RightSmart);
  EXPECT_TRUE(Shows(RightArea, smart));
  Click(RightSimple);
  EXPECT_TRUE(Shows(RightArea, simple));
  Click(RightCodeTable);
  EXPECT_TRUE(Shows(RightArea, chart.Pixels));
  Click(LeftOriginal);
  EXPECT_TRUE(Shows(LeftArea, demo));
  Click(LeftSimple);
  Click(RightSmart);
  ASSERT_TRUE(Shows(LeftArea, simple));
  ASSERT_TRUE(Shows(RightArea, smart));

  // Mapped again, the window repaints its frames and both areas show what
  // was drawn into them.
  XUnmapWindow(X, Form);
  XSync(X, False);
  ASSERT_TRUE(Until([&] { return !Viewable(Form); }));
  XMapWindow(X, Form);
  XSync(X, False);
  ASSERT_TRUE(Until([&] { return Viewable(Form); }));
  EXPECT_TRUE(FramesShown());
  EXPECT_TRUE(Shows(LeftArea, simple));
  EXPECT_TRUE(Shows(RightArea, smart));

  // Made larger, the window is painted afresh: its colour in the new strip,
  // the frames drawn again, the areas from what they keep.
  XResizeWindow(X, Form, Width + 40, Height + 30);
  XSync(X, False);
  EXPECT_TRUE(Until([&] { return Grab(Width + 20, Height + 15, 1, 1).Pixels == Words{Background}; }));
  EXPECT_TRUE(FramesShown());
  EXPECT_TRUE(Shows(LeftArea, simple));
  EXPECT_TRUE(Shows(RightArea, smart));
}

TEST_F(RealWindow, LoadedPicturesLandAtTheTopLeftOfTheOriginal) {
  const auto bmpColour = [](int x, int y) { return Rgb(2 * x, 5 * y, x * y); };
  const auto jpegColour = [](int x, int y) {
    return Rgb(x * 2, 255 - y * 8, (x / 8 + y / 8) % 2 ? 200 : 40);
  };
  const fs::path bmp = Folder / "picture.bmp", jpeg = Folder / "picture.jpg";
  WriteBmp(bmp, 100, 50, bmpColour);
  WriteJpeg(jpeg, 130, 30, jpegColour);
  const std::vector<Words> decoded = ReadJpeg(jpeg);
  ASSERT_EQ(decoded.size(), 30u);

  Click(DemoPicture);
  Words expected = Demo();
  ASSERT_TRUE(Shows(LeftArea, expected));
  Click(LeftSimple);  // loading shows the original again
  ASSERT_TRUE(Until([&] { return Area(LeftArea).At(0, 0) == White; }));

  ASSERT_TRUE(LoadThroughDialog(bmp));
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) expected[y * Side + x] = bmpColour(x, y);
  EXPECT_TRUE(Shows(LeftArea, expected));

  // Over the bitmap, wider and lower than it.
  ASSERT_TRUE(LoadThroughDialog(jpeg));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 130; ++x) expected[y * Side + x] = decoded[y][x];
  EXPECT_TRUE(Shows(LeftArea, expected));
  EXPECT_TRUE(FramesShown());
}

// A picture named on the command line is loaded as if chosen in the dialog.
class RealWindowWithPicture : public RealWindow {
protected:
  static std::uint32_t Colour(int x, int y) { return Rgb(3 * x, 7 * y, 200); }
  std::vector<std::string> ProgramArguments() override {
    WriteBmp(Folder / "given.bmp", 60, 20, Colour);
    return {(Folder / "given.bmp").string()};
  }
};

TEST_F(RealWindowWithPicture, StartsWithThePictureLoaded) {
  Words expected(Side * Side, White);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) expected[y * Side + x] = Colour(x, y);
  EXPECT_TRUE(Shows(LeftArea, expected));
}

// A picture that cannot be loaded shows its error once the window is up.
class RealWindowWithMissingPicture : public RealWindow {
protected:
  RealWindowWithMissingPicture() { FramesUncoveredAtStart = false; }
  std::vector<std::string> ProgramArguments() override { return {(Folder / "missing.png").string()}; }
};

TEST_F(RealWindowWithMissingPicture, ShowsTheErrorOverTheWindow) {
  std::optional<Window> box;
  ASSERT_TRUE(Until([&] {
    for (Window w : TopLevels())
      if (w != Form && Title(w) == "curvequant" && Viewable(w)) box = w;
    return box.has_value();
  }, 2 * Patience)) << "no message box";
  ASSERT_TRUE(Until([&] { return Focused(*box); }));
  Press(XK_Return);
  EXPECT_TRUE(Until([&] { return !Viewable(*box); }));
  EXPECT_TRUE(FramesShown());
}

// Under a real window manager, whose frame adds a title bar and borders.
class RealWindowUnderOpenbox : public RealWindow {
protected:
  RealWindowUnderOpenbox() { UnderWindowManager = true; }
};

TEST_F(RealWindowUnderOpenbox, TheClientAreaHoldsEveryControlAndTheWindowFitsTheScreen) {
  // The frame adds to the window: the client area keeps its designed size,
  // down to the status line at its bottom, and all of it is on the screen.
  EXPECT_EQ(Width, 1259);
  EXPECT_EQ(Height, 613);
  XWindowAttributes screen, frame;
  ASSERT_TRUE(XGetWindowAttributes(X, Root, &screen));
  ASSERT_TRUE(XGetWindowAttributes(X, TopLevelOf(Form), &frame));
  EXPECT_GT(frame.height, Height) << "a title bar";
  const int outerWidth = frame.width + 2 * frame.border_width, outerHeight = frame.height + 2 * frame.border_width;
  EXPECT_TRUE(frame.x >= 0 && frame.y >= 0 && frame.x + outerWidth <= screen.width &&
              frame.y + outerHeight <= screen.height)
      << "frame " << frame.x << "," << frame.y << " " << outerWidth << "x" << outerHeight;
  EXPECT_TRUE(Left >= 0 && Top >= 0 && Left + Width <= screen.width && Top + Height <= screen.height);

  // The lowest rows are seen: the dither row shows its captions, and the
  // status line, at 16,590 and 17 pixels high, shows what the pointer is
  // over once it moves onto the picture.
  const Shot ditherRow = Grab(712, 568, 352, 17);
  const auto dark = [](std::uint32_t pixel) { return (pixel >> 16 & 255) + (pixel >> 8 & 255) + (pixel & 255) < 192; };
  EXPECT_TRUE(std::count(ditherRow.Pixels.begin(), ditherRow.Pixels.end(), Background) > 0 &&
              std::count_if(ditherRow.Pixels.begin(), ditherRow.Pixels.end(), dark) > 0)
      << "no captions under the right area";
  Click(DemoPicture);
  ASSERT_TRUE(Shows(LeftArea, Demo()));
  const Shot before = Grab(16, 590, 1227, 17);
  MoveTo({LeftArea.x + 300, LeftArea.y + 200});
  Shot after;
  EXPECT_TRUE(Until([&] { return (after = Grab(16, 590, 1227, 17)).Pixels != before.Pixels; }))
      << "the status line never changed on the screen";
  EXPECT_GT(std::count(after.Pixels.begin(), after.Pixels.end(), Background), 1227 * 17 / 2)
      << "the window's colour behind the status line";
  EXPECT_TRUE(FramesShown());
}

}  // namespace
