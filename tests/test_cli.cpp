// curvequant-cli through the real executable, held against the window's own
// functions: tables, roundings, figures and the search.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BestCurve.h"
#include "BestTables.h"
#include "BmpBuilder.h"
#include "ByteSource.h"
#include "CodeTables.h"
#include "Deadline.h"
#include "ColourRounding.h"
#include "DifferencePicture.h"
#include "Dithering.h"
#include "FigureWords.h"
#include "Figures.h"
#include "GreyPicture.h"
#include "Histogram.h"
#include "JpegBuilder.h"
#include "PictureFile.h"
#include "PictureRounding.h"
#include "PngBuilder.h"
#include "Report.h"
#include "RowSink.h"
#include "ScratchFolder.h"
#include "Ssim.h"
#include "PanelLevels.h"
#include "TableFormats.h"
#include "TablesReading.h"
#include "Utf8Text.h"
#include "ValueRounding.h"

// POSIX leaves the declaration of this variable to the program. EnvironmentWith copies it for
// Launch, while the tests that run on a terminal hand it on as it is.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::uint32_t>;

// How long one run of the program may take before the test fails: under
// ctest's TIMEOUT for the case, so that the failure names the run.
constexpr std::chrono::seconds RunLimit{240};

// Status stays -1 when the program could not be started or was ended by a signal, so an expected
// exit status of 0, 1 or 2 also proves that the program left by itself. PeakKiB is the child's
// largest resident size, which Linux gives in KiB.
struct Outcome {
  int Status = -1;
  std::string Out, Err;
  long PeakKiB = 0;
};


// Writes bytes to the program's standard input, a pipe, until done or
// until the program stops reading.
using Feed = std::function<void(int fd)>;

// The bytes are moved into the returned function, which therefore owns them and can run in another
// thread after the caller's string has gone.
Feed FeedBytes(std::string bytes) {
  return [bytes = std::move(bytes)](int fd) {
    // A write to a pipe may take fewer bytes than offered, so the loop goes on from where the last
    // write stopped. An error, such as EPIPE when the reader has gone, ends the feeding quietly;
    // what the program made of its input is judged by its output.
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  };
}

// Where standard output goes: a file the outcome reads, or a pipe whose
// reader has gone.
enum class Output { ToFile, ToClosedPipe };

// The program's standard streams, where a test sets them up: standard input
// from the test's own, a file, or a pipe fed by a thread.
struct Streams {
  // If both a file and a pipe were set, the pipe would win, since Launch adds its redirection
  // after the file's. With neither, the program inherits the test's own standard input. Tests name
  // just the fields they change and leave the others at these defaults.
  std::optional<fs::path> InputFile = std::nullopt;
  Feed Piped = nullptr;
  Output Out = Output::ToFile;
  // The locale's variables the program sees, all others of LC_ALL,
  // LC_CTYPE and LANG unset: UTF-8 unless a case says otherwise.
  std::vector<std::string> Locale = {"LC_ALL=C.UTF-8"};
};

// This process's environment with the locale's variables as given.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& locale) {
  // Returns whole strings and not pointers, because the array handed to posix_spawn points into
  // them: the caller has to keep this vector alive and unchanged until the program has been
  // started.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable) {
    const std::string text = *variable;
    // rfind with position 0 can match only at the very start, so this is a test for a prefix, used
    // in the same way all through these tests. The "=" belongs to the prefix, so a variable whose
    // name merely begins with LANG, such as LANGUAGE, is kept.
    if (text.rfind("LC_ALL=", 0) != 0 && text.rfind("LC_CTYPE=", 0) != 0 && text.rfind("LANG=", 0) != 0)
      variables.push_back(text);
  }
  variables.insert(variables.end(), locale.begin(), locale.end());
  return variables;
}

// The fixture of nearly all tests here. Files are made in the scratch folder with PathOf, the
// program is run on them with Launch, and its exit status, streams and output files are compared
// with what the library's functions give in this process.
class Cli : public ScratchFolderTest {
protected:
  std::vector<std::string> WriteDarkAndLight() const;

  // A command line and the usage error it gives.
  struct UsageError {
    std::vector<std::string> arguments;
    std::string error;
  };
  // Each is refused with exit 2: its message and the pointer to the help on
  // standard error, nothing on standard output.
  void ExpectUsageErrors(const std::vector<UsageError>& cases) const {
    for (const UsageError& c : cases) {
      const Outcome run = Launch(c.arguments);
      EXPECT_EQ(run.Status, 2) << c.error;
      // All of standard error is compared, so a second message or a missing pointer to the help
      // fails as well. The cases leave out the program's name and the help line, which are added
      // here once for all of them.
      EXPECT_EQ(run.Err, "curvequant-cli: " + c.error + "\nTry 'curvequant-cli --help' for more.\n");
      EXPECT_EQ(run.Out, "");
    }
  }

  // round with these outputs, refused before any work with this message.
  struct Refusal {
    std::vector<std::string> outputs;
    std::string error;
  };
  // Each refusal is a usage error (exit 2) whose message comes first.
  void ExpectRoundRefuses(const std::string& input, const std::vector<Refusal>& cases) const {
    for (const Refusal& c : cases) {
      std::vector<std::string> arguments = {"round", input};
      arguments.insert(arguments.end(), c.outputs.begin(), c.outputs.end());
      const Outcome run = Launch(arguments);
      EXPECT_EQ(run.Status, 2) << c.error;
      // Just the beginning is compared, so a case may stop before the end of the message. The
      // input is put in front of the outputs, as the words after "round".
      EXPECT_EQ(run.Err.rfind("curvequant-cli: " + c.error, 0), 0u) << run.Err;
    }
  }
  // The program with these arguments, its output and its peak memory.
  Outcome Launch(std::vector<std::string> arguments, const Streams& streams = {}) const {
    // The program's path becomes argv[0]. The pointers taken below lead into these strings, so the
    // vector must not grow or change between here and the spawn.
    arguments.insert(arguments.begin(), CURVEQUANT_CLI);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Every run of a test writes to the same two files, emptied when they are opened. A test that
    // lists its folder therefore finds "stdout" and "stderr" there, and an Outcome has to hold
    // copies, since the next run overwrites the files.
    const fs::path out = Folder / "stdout", err = Folder / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The ends stay -1 unless a pipe is made, and the closing after the spawn goes by that.
    int input[2] = {-1, -1}, output[2] = {-1, -1};
    if (streams.InputFile) posix_spawn_file_actions_addopen(&actions, 0, streams.InputFile->c_str(), O_RDONLY, 0);
    if (streams.Piped) {
      // Close-on-exec keeps the program from inheriting the pipe's own descriptors. Without it the
      // program would hold the writing end of its own standard input and would never meet its end.
      // The copy that dup2 makes as descriptor 0 does not carry the flag, so it survives the exec.
      EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
      posix_spawn_file_actions_adddup2(&actions, input[0], 0);
      // The feeder meets a program that stopped reading as EPIPE, not a signal.
      std::signal(SIGPIPE, SIG_IGN);
    }
    if (streams.Out == Output::ToClosedPipe) {
      // The reading end is closed before the program starts, so its first write already finds no
      // reader. That makes the broken pipe certain and not a matter of timing.
      EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
      ::close(output[0]);
      posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    Outcome run;
    // The program meets SIGPIPE as a shell would start it, whatever this process ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // An ignored signal stays ignored across exec. Since this process may have set SIGPIPE to be
    // ignored for its feeder, the program would start with that setting too, and the test that it
    // handles a closed pipe by itself would prove nothing.
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> variables = EnvironmentWith(streams.Locale);
    std::vector<char*> environment;
    // Made after the vector is complete, as a vector that grows may move its strings and leave
    // such pointers dangling. The null pointer ends the list, as it does for argv.
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    // posix_spawn returns an error number and leaves errno alone; 0 means that the program was
    // started. On failure the streams are still closed and the feeder joined below before the
    // function returns.
    const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // This process must give up its copies of the program's ends. As long as it held the reading
    // end of the input, the feeder would not get EPIPE when the program stops reading, and could
    // block for good on a full pipe.
    if (output[1] >= 0) ::close(output[1]);
    if (input[0] >= 0) ::close(input[0]);
    std::thread feeder;
    if (streams.Piped)
      feeder = std::thread([&] {
        // The feeding runs beside the wait, because a pipe holds only a limited amount: more than
        // that, written before waiting, would block until the program reads. The end is closed
        // even when nothing was started, and closing it is what tells the program that its input
        // is over.
        if (spawned == 0) streams.Piped(input[1]);
        ::close(input[1]);
      });
    int status = 0;
    rusage usage{};
    // A run that hangs is killed, which also ends the feeder's writes.
    if (spawned == 0 && !WaitForChild(child, status, RunLimit, &usage))
      ADD_FAILURE() << "curvequant-cli did not end within " << RunLimit.count() << " s (killed)";
    // Joined after the program has ended, when a blocked write is bound to fail, so the join
    // cannot hang. It must also come before the return, since destroying a thread that is still
    // joinable ends the process.
    if (feeder.joinable()) feeder.join();
    if (spawned != 0) return run;
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after the program has ended, when the files are complete. With a closed pipe as
    // standard output this run does not write the "stdout" file, so Out then says nothing about
    // it.
    run.Out = ReadText(out);
    run.Err = ReadText(err);
    run.PeakKiB = usage.ru_maxrss;
    return run;
  }

};

// Makes in this process the tables that a test expects from the program for the same points.
CodeTables TablesOf(const CodePoints& points) {
  CodeTables tables;
  RaiseTableFault(TryMakeTables(points, tables));
  return tables;
}

// Every row of a picture file, as the decoders hand them over.
struct WholePicture final : RowSink {
  int Width = 0, Height = 0;
  Words Pixels;
  RowRegion Begin(int width, int height) override {
    Width = width;
    Height = height;
    return {width, height};
  }
  // Rows are appended as they come, without a look at their number, so pixel (x, y) is at y *
  // Width + x as long as the rows arrive from the top. The pixels are copied, because the pointer
  // belongs to the caller.
  void Row(int, const std::uint32_t* pixels) override { Pixels.insert(Pixels.end(), pixels, pixels + Width); }
};

WholePicture Decoded(const std::string& path) {
  WholePicture picture;
  DecodePictureFile(path, picture);
  return picture;
}

// A picture larger than the window keeps, with every channel value in it.
Words NoisePicture(int width, int height) {
  // A fixed seed gives the same pixels in each run and on each call, so a failure can be repeated.
  // The generator's sequence is laid down by the C++ standard and does not depend on the platform.
  std::mt19937 random(11);
  Words pixels(static_cast<std::size_t>(width) * height);
  for (auto& p : pixels) p = random() & 0xFFFFFF;
  return pixels;
}

// Hands the pixels back through the last argument, replacing what was there, and returns the path
// so that the call can stand where a file name is needed.
std::string WriteNoiseBmp(const std::string& path, int width, int height, Words& pixels) {
  pixels = NoisePicture(width, height);
  WriteBmp(path, width, height, [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; });
  return path;
}

TEST_F(Cli, TablesInEveryFormatAreTheWindowsTables) {
  // These are the points the program takes when none are given: the runs in the loop name no
  // points and must still print the tables of these.
  const CodePoints points{0, 0, 10, 198, 15, 252};
  const TableDocument document{points, TablesOf(points), std::nullopt};
  const struct {
    const char* format;
    TableFormat expected;
  } formats[] = {{"text", TableFormat::Text}, {"csv", TableFormat::Csv}, {"json", TableFormat::Json},
                 {"c", TableFormat::CHeader}};
  for (const auto& f : formats) {
    const Outcome run = Launch({"tables", "--format", f.format});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, FormatTables(document, f.expected)) << f.format;
  }
  const CodePoints typed{0, 0, 5, 200, 15, 100};
  // "$5" and "0xC8" are hexadecimal spellings of 5 and 200, and both options are written with "=".
  // The output must be the same as for plain decimal numbers.
  EXPECT_EQ(Launch({"tables", "--points=0,0,$5,0xC8,15,100", "--format=csv"}).Out,
            FormatTables({typed, TablesOf(typed), std::nullopt}, TableFormat::Csv));
}

TEST_F(Cli, RoundWritesTheWholePictureAsTheWindowRoundsEachPixel) {
  Words original;
  const std::string input = WriteNoiseBmp(PathOf("noise.bmp"), 600, 530, original);
  // The curve through these points is 240 at codes 8 and 9 and 233.33 at code 10, which is the
  // fall the warning names. One run writes three pictures, each from its own rounding of the same
  // rows.
  const Outcome run = Launch({"round", "--points", "0,0,5,200,15,100", input, "--simple", PathOf("simple.png"), "--smart",
                       PathOf("smart.png"), "--difference", PathOf("difference.png")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  // These points rise, then fall: said, and rounded all the same.
  EXPECT_EQ(run.Err,
            "curvequant-cli: --points: warning: the switching points fall between codes 9 and 10: such tables skip "
            "codes\n");

  const CodeTables tables = TablesOf({0, 0, 5, 200, 15, 100});
  // The rule gives the difference view's colour from the original pixel alone, which is enough
  // without a dither, where each pixel is rounded by itself.
  const DifferenceRule difference(tables);
  const WholePicture simple = Decoded(PathOf("simple.png")), smart = Decoded(PathOf("smart.png")),
                     diff = Decoded(PathOf("difference.png"));
  ASSERT_EQ(simple.Width, 600);
  ASSERT_EQ(simple.Height, 530);
  for (std::size_t i = 0; i < original.size(); ++i) {
    // Takes one channel out of the packed pixel, rounds it and puts it back in its place. The
    // three results are then joined with OR, since they do not overlap.
    const auto channel = [&](int shift, auto level) {
      return std::uint32_t{level(static_cast<std::uint8_t>(original[i] >> shift))} << shift;
    };
    // SmartLevel needs the tables as well, so it is wrapped to take one value like SimpleLevel and
    // to fit the same helper.
    const auto smartLevel = [&](std::uint8_t v) { return SmartLevel(tables, v); };
    ASSERT_EQ(simple.Pixels[i], channel(16, SimpleLevel) | channel(8, SimpleLevel) | channel(0, SimpleLevel)) << i;
    ASSERT_EQ(smart.Pixels[i], channel(16, smartLevel) | channel(8, smartLevel) | channel(0, smartLevel)) << i;
    ASSERT_EQ(diff.Pixels[i], difference(original[i])) << i;
  }

  // Level 0 stores the rows: the same pixels in a file larger than them.
  const Outcome stored = Launch({"round", "--points", "0,0,5,200,15,100", input, "--smart", PathOf("stored.png"),
                                 "--png-level", "0"});
  ASSERT_EQ(stored.Status, 0) << stored.Err;
  EXPECT_EQ(Decoded(PathOf("stored.png")).Pixels, smart.Pixels);
  // The rows hold 600 * 530 * 3 = 954000 bytes. Stored without compression, the file must be
  // larger than that because of its headers, while the picture written at the usual level must be
  // smaller.
  EXPECT_GT(ReadBytes(PathOf("stored.png")).size(), 600u * 530 * 3);
  EXPECT_LT(ReadBytes(PathOf("smart.png")).size(), 600u * 530 * 3);
}

// std::to_chars without a format gives the shortest text that reads back as the same double. That
// is what the JSON is expected to contain, so the tests can look for the number as text. 32
// characters are enough for a double in this form.
std::string Number(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// std::getline drops the line ends, and a final newline does not add an empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::istringstream lines(text);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  return all;
}

// The figures' table that ends every text report: the line of the
// roundings' names, the headings, a row a file and the total. None when
// there is no table.
std::vector<std::string> FigureTableOf(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  // The headings' line is the first that starts with "file ", and the table begins one line above
  // it, with the roundings' names. A headings' line that comes first has nothing above it, so the
  // result is empty and not a pointer before the text. One file gives 4 lines: two of headings,
  // the file and the total.
  const auto heads =
      std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("file ", 0) == 0; });
  if (heads == lines.begin() || heads == lines.end()) return {};
  return std::vector<std::string>(heads - 1, lines.end());
}

// The words of a line, as a shell splits it.
std::vector<std::string> CellsOf(const std::string& row) {
  // Splits at white space, so a figure such as "31.20 dB" becomes two cells and "16 levels" does
  // too. The cell numbers used in the tests count the unit as a cell of its own; a name with a
  // space would shift them.
  std::istringstream words(row);
  return {std::istream_iterator<std::string>(words), {}};
}

TEST_F(Cli, StatsAndBestGiveTheWindowsFiguresOverWholeFiles) {
  Words first, second;
  const std::string a = WriteNoiseBmp(PathOf("a.bmp"), 520, 3, first);
  // Multiplying by 0x010101 repeats one value in the three channels, so these pixels are greys
  // from 0 to 96.
  WriteBmp(PathOf("b.bmp"), 40, 700, [](int x, int y) { return std::uint32_t(0x010101 * ((x * 3 + y) % 97)); });
  const std::string b = PathOf("b.bmp");
  ChannelHistograms countsA, countsB;
  {
    // One counter is given the pixels as generated and the other the pixels as decoded from the
    // file. The program has to arrive at the sum of both, whatever the order of its files.
    ChannelCounter counter;
    counter.Count(first.data(), first.size());
    countsA = counter.Counts();
    const WholePicture picture = Decoded(b);
    ChannelCounter other;
    other.Count(picture.Pixels.data(), picture.Pixels.size());
    countsB = other.Counts();
  }
  ChannelHistograms all = countsA;
  all += countsB;

  const CodeTables tables = TablesOf({0, 0, 10, 198, 15, 252});
  const RoundingFigures figures = MeasureRoundings(all, tables);
  const Outcome stats = Launch({"stats", "--json", a, b});
  ASSERT_EQ(stats.Status, 0) << stats.Err;
  // The total has 520 * 3 + 40 * 700 = 29560 pixels. Its figures come from the summed histograms
  // and are not an average of the two files' figures, which would weigh the small picture too
  // much.
  const std::string total = "\"total\": {\"pixels\": " + std::to_string(520 * 3 + 40 * 700) +
                            ", \"simple\": {\"mse\": " + Number(figures.Simple.Mse());
  EXPECT_NE(stats.Out.find(total), std::string::npos) << stats.Out;
  EXPECT_NE(stats.Out.find("\"smart\": {\"mse\": " + Number(figures.Smart.Mse())), std::string::npos);
  EXPECT_NE(stats.Out.find("\"bestLevels\": {\"mse\": " + Number(figures.BestLevelsMse())), std::string::npos);
  EXPECT_NE(stats.Out.find("\"uniform\": {\"mse\": " + Number(figures.Uniform.Mse())), std::string::npos)
      << stats.Out;

  // The wide table has every figure's MSE beside its PSNR.
  const Outcome text = Launch({"stats", "--wide", a, b});
  ASSERT_EQ(text.Status, 0);
  const std::vector<std::string> rows = FigureTableOf(text.Out);
  ASSERT_EQ(rows.size(), 5u) << text.Out;  // two lines of headings, two files, total
  EXPECT_EQ(rows[4].rfind("total", 0), 0u);
  EXPECT_EQ(rows[1].size(), rows[4].size()) << "aligned columns";
  EXPECT_EQ(CellsOf(rows[0]), (std::vector<std::string>{"simple", "smart", "uniform", "16", "levels"}));
  EXPECT_EQ(CellsOf(rows[1]), (std::vector<std::string>{"file", "pixels", "MSE", "PSNR", "SSIM", "MSE", "PSNR", "SSIM",
                                                        "MSE", "PSNR", "MSE", "PSNR"}));
  const std::vector<std::string> cells = CellsOf(rows[4]);
  // file, pixels, then MSE, PSNR and "dB" four times, and two SSIMs
  ASSERT_EQ(cells.size(), 16u) << rows[4];
  // The cells are the name and pixels (0, 1), simple (2 to 5), smart (6 to 9), uniform (10 to 12)
  // and the 16 levels (13 to 15). The uniform PSNR is compared as two cells joined again, because
  // its text contains a space before "dB".
  EXPECT_EQ(cells[10], MseText(figures.Uniform.Mse())) << rows[4];
  EXPECT_EQ(cells[11] + " " + cells[12], PsnrText(Psnr(figures.Uniform.Mse()))) << rows[4];

  WorkerPool pool;
  // The search runs in this process on the pooled counts of the three channels, with the x's fixed
  // as in the command line below. The program must find the same three y's from the files.
  const std::optional<BestCurve> best = FindBestCurve(pool, all.Pooled(), {0, 8, 15});
  ASSERT_TRUE(best);
  const Outcome search = Launch({"best", "--x", "0,8,15", a, b});
  ASSERT_EQ(search.Status, 0) << search.Err;
  EXPECT_EQ(search.Out.rfind("best y  " + std::to_string(best->Y1) + ", " + std::to_string(best->Y2) + ", " +
                                 std::to_string(best->Y3), 0),
            0u)
      << search.Out;
}

// A white picture, which every rounding keeps exactly: its PSNRs are
// infinite, "∞ dB" as the window writes it, null in JSON,
// and the table's columns still line up on a terminal.
TEST_F(Cli, ExactRoundingsAreInfiniteInTextAndNullInJson) {
  WriteBmp(PathOf("white.bmp"), 4, 3, [](int, int) { return 0xFFFFFFu; });
  WriteBmp(PathOf("grey.bmp"), 4, 3, [](int, int) { return 0x404040u; });
  // What the test builds on: white must survive the simple rounding unchanged. Grey 0x40 does not,
  // as 64 becomes (64 - 7) OR 15 = 63, so the text table holds an infinite and a finite row to
  // line up.
  ASSERT_EQ(SimpleLevel(255), 255);

  const Outcome json = Launch({"stats", "--json", PathOf("white.bmp")});
  ASSERT_EQ(json.Status, 0) << json.Err;
  // Under 11 pixels a side: no SSIM either.
  EXPECT_NE(json.Out.find("\"simple\": {\"mse\": 0, \"psnr\": null, \"ssim\": null}"), std::string::npos) << json.Out;
  EXPECT_NE(json.Out.find("\"smart\": {\"mse\": 0, \"psnr\": null, \"ssim\": null}"), std::string::npos) << json.Out;
  EXPECT_NE(json.Out.find("\"bestLevels\": {\"mse\": 0, \"psnr\": null}"), std::string::npos) << json.Out;

  const Outcome text = Launch({"stats", PathOf("white.bmp"), PathOf("grey.bmp")});
  ASSERT_EQ(text.Status, 0) << text.Err;
  const std::vector<std::string> rows = FigureTableOf(text.Out);
  ASSERT_EQ(rows.size(), 5u) << text.Out;
  EXPECT_NE(rows[2].find("∞ dB"), std::string::npos) << rows[2];
  EXPECT_EQ(rows[2].find("inf"), std::string::npos) << rows[2];
  // Characters, not bytes: "∞" is three bytes of UTF-8 and one column.
  const auto columns = [](const std::string& row) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are left out, so the count is of
    // characters. "∞" is the bytes E2 88 9E and counts as one.
    return std::count_if(row.begin(), row.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  };
  for (std::size_t r = 2; r < rows.size(); ++r) EXPECT_EQ(columns(rows[r]), columns(rows[1])) << rows[r];
}

TEST_F(Cli, BadCommandLinesAndFailuresSayWhatAndExitAsPromised) {
  Words pixels;
  const std::string good = WriteNoiseBmp(PathOf("good.bmp"), 20, 10, pixels);
  std::ofstream(PathOf("broken.jpg")) << "not a picture";
  // Status 2 is for a command line that is wrong in itself, found before a file is opened; status
  // 1 is for a run that was asked for correctly and failed. The messages are compared up to the
  // length given here, so an entry can leave out the pointer to the help or the rest of a
  // library's text.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string error;
  } cases[] = {
      {{"frobnicate"}, 2, "curvequant-cli: unknown command 'frobnicate'\nTry 'curvequant-cli --help' for more.\n"},
      {{"stats", "--colour", good}, 2, "curvequant-cli: unknown option '--colour' for stats\n"},
      {{"tables", "--points", "1,2,3"}, 2, "curvequant-cli: --points takes six numbers: X1,Y1,X2,Y2,X3,Y3\n"},
      {{"stats"}, 2, "curvequant-cli: stats needs at least one picture\n"},
      {{"round", good, "--smart", PathOf("x.png"), "--png-level", "10"}, 2,
       "curvequant-cli: --png-level takes a number from 0 to 9, not '10'\n"},
      {{"stats", "--png-level=1", good}, 2, "curvequant-cli: unknown option '--png-level' for stats\n"},
      // Options that would do nothing are refused before any work.
      {{"best", "--x", "5,5,15", good}, 2, "curvequant-cli: --x takes three different x's, not '5,5,15'\n"},
      {{"best", "--x", "3,9,3", "--json", good}, 2, "curvequant-cli: --x takes three different x's, not '3,9,3'\n"},
      {{"round", good, "--smart", PathOf("x.png"), "--smart", PathOf("y.png")}, 2,
       "curvequant-cli: option --smart is given twice\n"},
      {{"stats", "--json", good, "--json"}, 2, "curvequant-cli: option --json is given twice\n"},
      {{"best", "--dither=fs", "--dither", "ordered", good}, 2, "curvequant-cli: option --dither is given twice\n"},
      {{"tables", "--points", "0,0,10,198,15,252", "--points=0,0,10,150,15,252"}, 2,
       "curvequant-cli: option --points is given twice\n"},
      {{"tables", "--linear"}, 2,
       "curvequant-cli: --linear does nothing here: it is for a dither and for levels (--levels, --levels-light or "
       "--tables FILE)\nTry 'curvequant-cli --help' for more.\n"},
      {{"stats", "--linear", "--points", "0,0,10,198,15,252", good}, 2, "curvequant-cli: --linear does nothing here"},
      {{"round", good, "--linear", "--dither", "none", "--smart", PathOf("x.png")}, 2,
       "curvequant-cli: --linear does nothing here"},
      {{"best", "--linear", good}, 2, "curvequant-cli: --linear does nothing here"},
      {{"stats", "--dither", "random", good}, 2, "curvequant-cli: unknown dither 'random' (none, fs or ordered)\n"},
      {{"round", good, "--smart", PathOf("x.png"), "--linear=yes"}, 2, "curvequant-cli: option --linear takes no value\n"},
      {{"tables", "--dither", "fs"}, 2, "curvequant-cli: unknown option '--dither' for tables\n"},
      // "any" is taken as the x's: the file's error comes before any search.
      {{"best", "--x", "any", PathOf("missing.png")}, 1,
       "curvequant-cli: " + PathOf("missing.png") + ": Cannot open file \"" + PathOf("missing.png") +
           "\". No such file or directory\n"},
      {{"best", "--x", "some", good}, 2, "curvequant-cli: --x takes three numbers X1,X2,X3 or any\n"},
      {{"best", "--tables", "--x", "any", good}, 2, "curvequant-cli: best --tables takes no --x\n"},
      {{"best", "--format", "c", good}, 2,
       "curvequant-cli: --format c is for best --tables: best prints text or json\n"},
      {{"best", "--tables=yes", good}, 2, "curvequant-cli: option --tables takes no value\n"},
      {{"stats", PathOf("missing.png")}, 1,
       "curvequant-cli: " + PathOf("missing.png") + ": Cannot open file \"" + PathOf("missing.png") +
           "\". No such file or directory\n"},
      {{"stats", good, PathOf("broken.jpg"), good}, 1,
       "curvequant-cli: " + PathOf("broken.jpg") + ": JPEG error #53: Not a JPEG file: starts with 0x6e 0x6f\n"},
      {{"stats", "-", good, "-"}, 2, "curvequant-cli: standard input (-) can be read only once\n"},
      {{"round", good, "--smart", "-", "--difference", "-"}, 2,
       "curvequant-cli: only one picture can go to standard output (-)\n"},
      {{"stats", "--max-memory", "0", good}, 2,
       "curvequant-cli: --max-memory takes a whole number of MiB from 1 to 1048576, not '0'\n"},
      {{"best", "--max-memory=1048577", good}, 2,
       "curvequant-cli: --max-memory takes a whole number of MiB from 1 to 1048576, not '1048577'\n"},
      {{"round", good, "--smart", PathOf("x.png"), "--max-memory", "1.5"}, 2,
       "curvequant-cli: --max-memory takes a whole number of MiB from 1 to 1048576, not '1.5'\n"},
      {{"stats", good, "--max-memory"}, 2, "curvequant-cli: option --max-memory needs a value\n"},
      {{"tables", "--max-memory", "64"}, 2, "curvequant-cli: unknown option '--max-memory' for tables\n"},
      {{"stats", PathOf("notes.txt")}, 1,
       "curvequant-cli: " + PathOf("notes.txt") + ": Cannot load \"notes.txt\": only .bmp, .jpg and .png pictures can be loaded\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = Launch(c.arguments);
    EXPECT_EQ(run.Status, c.status) << c.arguments.front();
    EXPECT_EQ(run.Err.substr(0, c.error.size()), c.error);
    // Checked for usage errors alone: a run that failed on one file with status 1 may still have
    // printed the figures of the others.
    if (c.status == 2) {
      EXPECT_EQ(run.Out, "") << c.error;
    }
  }
  EXPECT_FALSE(fs::exists(PathOf("x.png")));
  EXPECT_FALSE(fs::exists(PathOf("y.png")));
  // The good files are still reported beside the broken one.
  const Outcome mixed = Launch({"stats", good, PathOf("broken.jpg"), good});
  // Two lines of headings, the good file twice and the total make 5 lines; the broken file has no
  // row.
  EXPECT_EQ(FigureTableOf(mixed.Out).size(), 5u) << mixed.Out;

  EXPECT_EQ(Launch({"--help"}).Status, 0);
  EXPECT_NE(Launch({"--help"}).Out.find("curvequant-cli best"), std::string::npos);
  EXPECT_EQ(Launch({"--version"}).Out.rfind("curvequant-cli ", 0), 0u);
}

// The window's words stay, after what happened to which number or points.
TEST_F(Cli, PointsThatGiveNoTablesSayWhatHappened) {
  // The numbers can be followed by hand. Through 0,0, 10,255 and 15,0 the curve at code 6 is 255 *
  // 6 * 9 / 50 = 275.40, while at code 5 it is exactly 255 and still allowed. A level is half the
  // sum of two neighbouring switching points and 3, so 255 and 255 give 513 div 2 = 256, one too
  // many.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"tables", "--points", "0,0,10,198,15,256"}, "--points: the 6th number, 256, is not in 0 to 255 (Range check error)"},
      {{"tables", "--points", "0,-1,10,198,15,252"}, "--points: the 2nd number, -1, is not in 0 to 255 (Range check error)"},
      {{"tables", "--points", "0,0,1x,198,15,252"},
       "--points: the 3rd number is no whole number ('1x' is not a valid integer value)"},
      {{"tables", "--points", "5,10,5,20,15,252"},
       "--points: point 1 (5,10) and point 2 (5,20) share x = 5 (Floating point division by zero)"},
      {{"tables", "--points", "0,0,9,20,9,30"},
       "--points: point 2 (9,20) and point 3 (9,30) share x = 9 (Floating point division by zero)"},
      {{"tables", "--points", "3,10,8,40,3,10"},
       "--points: point 1 and point 3 are the same point (3,10) (Invalid floating point operation)"},
      {{"tables", "--points", "5,1,5,2,5,3"}, "--points: all three points share x = 5 (Invalid floating point operation)"},
      {{"tables", "--points", "0,0,10,255,15,0"},
       "--points: the curve leaves 0 to 255 at code 6, where it is 275.40 (Range check error)"},
      {{"tables", "--points", "0,0,14,255,15,255"},
       "--points: the level of code 14, (255 + 255 + 3) div 2 = 256, is above 255 (Range check error)"},
      {{"best", "--x", "0,300,15", "none.bmp"}, "--x: the 2nd number, 300, is not in 0 to 255 (Range check error)"},
  };
  for (const auto& c : cases) {
    const Outcome run = Launch(c.arguments);
    // Status 1 and no pointer to the help, although the numbers stand on the command line: its
    // form was right, and it is the tables that could not be made. The last case names a file that
    // does not exist, but the bad x is told first.
    EXPECT_EQ(run.Status, 1) << c.error;
    EXPECT_EQ(run.Err, "curvequant-cli: " + c.error + "\n");
  }
}

// Scripts read one document, whatever failed once the command line was good.
TEST_F(Cli, JsonRunsAlwaysPrintOneDocumentWithTheErrors) {
  Words pixels;
  const std::string good = WriteNoiseBmp(PathOf("good.bmp"), 20, 10, pixels);
  // A file without a single byte. It gives the error about a picture without pixels, which the
  // documents below expect in their list.
  std::ofstream(PathOf("empty.bmp")).flush();
  const std::string empty = "{\"file\": " + std::string("\"") + PathOf("empty.bmp") + "\", \"message\": \"The picture has no pixels\"}";
  // What would have measured: no tables where none were made.
  const auto measured = [](const std::string& tables, const std::string& dither) {
    return "\"measuredWith\": {\"tables\": " + tables + ", \"dither\": \"" + dither +
           "\", \"linear\": false, \"version\": \"" CURVEQUANT_VERSION "\"}, ";
  };
  const std::string points =
      "{\"from\": \"points\", \"points\": [{\"x\": 0, \"y\": 0}, {\"x\": 10, \"y\": 198}, {\"x\": 15, \"y\": 252}]}";
  const std::string searched =
      "{\"x\": null, \"y\": null, \"squaredError\": null, \"switchPoints\": null, \"codeValues\": null, ";
  // A bad number on the command line is listed with its "option", a bad picture with its "file".
  // Once an option fails, no picture is measured: the first case has a good file, yet "files" is
  // empty. The second case has good points, so its tables are recorded though nothing was measured
  // with them.
  const struct {
    std::vector<std::string> arguments;
    std::string document;
  } cases[] = {
      {{"stats", "--json", "--points", "0,0,10,198,15,256", good},
       "{" + measured("null", "none") +
           "\"files\": [], \"errors\": [{\"option\": \"--points\", \"message\": \"the 6th number, 256, is not in 0 to 255 "
           "(Range check error)\"}], \"total\": null}\n"},
      {{"stats", "--json", "--dither", "ordered", PathOf("empty.bmp")},
       "{" + measured(points, "ordered") + "\"files\": [], \"errors\": [" + empty + "], \"total\": null}\n"},
      {{"best", "--json", PathOf("empty.bmp")},
       searched + measured("null", "none") + "\"files\": [], \"errors\": [" + empty + "], \"total\": null}\n"},
      {{"best", "--json", "--dither", "fs", "--x", "0,300,15", good},
       searched + measured("null", "fs") +
           "\"files\": [], \"errors\": [{\"option\": \"--x\", "
           "\"message\": \"the 2nd number, 300, is not in 0 to 255 (Range check error)\"}], \"total\": null}\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = Launch(c.arguments);
    EXPECT_EQ(run.Status, 1) << c.document;
    // The whole text is compared, so the order of the keys, the spaces and the final newline are
    // part of what scripts are promised.
    EXPECT_EQ(run.Out, c.document);
  }
}

// A JPEG whose data end early still gives its figures, with each of
// libjpeg's warnings on standard error and success.
TEST_F(Cli, AJpegCutShortIsReportedWithItsWarning) {
  std::vector<std::uint8_t> jpeg = EncodeJpeg({.Width = 64, .Height = 64}, [](int y, std::span<std::uint8_t> row) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 7 + y * 3);
  });
  // Half the bytes leave the headers whole, so the picture's size is still known and the decoder
  // fills in the rows that are missing. That is why 64 * 64 = 4096 pixels are counted below.
  jpeg.resize(jpeg.size() / 2);
  std::ofstream(PathOf("cut.jpg"), std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  const std::string warning = "curvequant-cli: " + PathOf("cut.jpg") + ": warning: Premature end of JPEG file\n" +
                              "curvequant-cli: " + PathOf("cut.jpg") +
                              ": warning: Corrupt JPEG data: premature end of data segment\n";

  const Outcome stats = Launch({"stats", "--json", PathOf("cut.jpg")});
  EXPECT_EQ(stats.Status, 0);
  EXPECT_EQ(stats.Err, warning);
  EXPECT_NE(stats.Out.find("\"pixels\": 4096"), std::string::npos) << stats.Out;
  const Outcome round = Launch({"round", PathOf("cut.jpg"), "--smart", PathOf("smart.png")});
  EXPECT_EQ(round.Status, 0);
  EXPECT_EQ(round.Err, warning);
  EXPECT_TRUE(fs::exists(PathOf("smart.png")));
}

// Names are bytes: JSON gets valid UTF-8 (U+FFFD for a byte that starts no
// character), and the table lines up by the columns a terminal gives them.
TEST_F(Cli, FileNamesOfAnyBytesGiveValidJsonAndAnAlignedTable) {
  Words pixels;
  // FF occurs nowhere in UTF-8, and C3 would start a character of two bytes, but "(" cannot be its
  // second. Both bytes become U+FFFD, written EF BF BD, and the "(" after them is kept.
  const std::string raw = WriteNoiseBmp(PathOf("bad\xFF\xC3(.bmp"), 20, 10, pixels);
  const std::string wide = WriteNoiseBmp(PathOf("\xE5\x86\x99\xE7\x9C\x9F.bmp"), 20, 10, pixels);  // two wide characters

  const Outcome json = Launch({"stats", "--json", raw});
  ASSERT_EQ(json.Status, 0) << json.Err;
  EXPECT_NE(json.Out.find("bad\xEF\xBF\xBD\xEF\xBF\xBD(.bmp\""), std::string::npos) << json.Out;
  EXPECT_EQ(json.Out.find('\xFF'), std::string::npos);

  // Wide, so that the whole name is shown whatever the folder.
  const Outcome table = Launch({"stats", "--wide", wide});
  ASSERT_EQ(table.Status, 0) << table.Err;
  const std::vector<std::string> rows = FigureTableOf(table.Out);
  ASSERT_EQ(rows.size(), 4u) << table.Out;
  const std::string &head = rows[1], &row = rows[2];
  // Each wide character is three bytes and two columns: one byte more than
  // its columns, so the pixel count ends two bytes past the heading's end.
  EXPECT_EQ(row.find(" 200 ") + 4, head.find("pixels") + 6 + 2) << head << "\n" << row;
}

// On a narrow terminal every drawing of the bar fits its width.
TEST_F(Cli, TheProgressBarFitsTheTerminal) {
  // A sparse 3000 x 3000 black BMP: a moment of counting, no disk.
  constexpr int side = 3000;
  const BmpFile header{.Width = side, .Height = side};
  std::vector<std::uint8_t> bytes = header.Build();
  // Keeps the 14 bytes of the file header and the 40 of the info header. The pixels come from
  // enlarging the file, which leaves a hole that reads as zeros. A row is 3000 * 3 = 9000 bytes, a
  // multiple of 4, so the size needs no padding.
  bytes.resize(54);
  { std::ofstream(PathOf("big.bmp"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 54); }
  fs::resize_file(PathOf("big.bmp"), 54 + std::uintmax_t{side} * side * 3);

  // The master side of a pseudo-terminal. The program's side has to be granted and unlocked before
  // it can be opened by its name, and the width is set before the program starts, so that it can
  // find 40 columns from the beginning.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const winsize size{.ws_row = 24, .ws_col = 40, .ws_xpixel = 0, .ws_ypixel = 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  std::string program = CURVEQUANT_CLI, command = "stats", file = PathOf("big.bmp");
  // The same file is given four times, so there are four times as many pixels to count.
  std::vector<char*> argv = {program.data(), command.data(), file.data(), file.data(), file.data(), file.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The report goes to /dev/null and just standard error to the terminal, so what is read from the
  // master is the bar and any messages.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, ptsname(master), O_RDWR, 0);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The bar waits until the work has taken a second. Rather than a second
  // of work, which the sanitizers make a minute, the program is held
  // stopped for a second at a time while it works: its clock runs on, so
  // it draws as soon as it goes on.
  std::string shown;
  bool closed = false;
  // Ends when the terminal closes, when a first drawing has come, or after 20 pauses. "\033[K"
  // clears to the end of the line, and the "[" after it is the left edge of the bar, so the two
  // together mark the start of a drawing.
  for (int pause = 0; pause < 20 && !closed && shown.find("\033[K[") == std::string::npos; ++pause) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The child has not been waited for yet, so its process number stays valid even if it has just
    // ended, and the signals cannot reach another process.
    ASSERT_EQ(kill(child, SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(kill(child, SIGCONT), 0);
    closed = ReadUntilClosed(master, shown, std::chrono::milliseconds(200));
  }
  if (!closed) {
    // The rest is read before the wait: a terminal holds a limited amount, and a program whose
    // output nobody takes could block and not end.
    EXPECT_TRUE(ReadUntilClosed(master, shown, RunLimit)) << "the terminal stayed open for " << RunLimit.count() << " s";
  }
  int status = 0;
  EXPECT_TRUE(WaitForChild(child, status, RunLimit)) << "curvequant-cli did not end (killed)";
  close(master);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  int drawings = 0;
  std::size_t at = 0;
  // Adding 3 steps over the escape sequence, so the line measured starts with the bar's "[" and
  // runs to the next CR or LF, or to the end. It must stay below the full 40 columns, since text
  // that fills a line can make the terminal wrap.
  while ((at = shown.find("\033[K[", at)) != std::string::npos) {
    at += 3;
    const std::size_t end = shown.find_first_of("\r\n", at);
    const std::string line = shown.substr(at, end == std::string::npos ? std::string::npos : end - at);
    EXPECT_LT(line.size(), 40u) << line;
    ++drawings;
  }
  EXPECT_GT(drawings, 0) << shown;
}

// Two files whose pooled values include some below 8, which the tables'
// lookup gives one code.
std::vector<std::string> Cli::WriteDarkAndLight() const {
  // The dark picture has 30 * 20 = 600 grey pixels of 0 to 8, the light one 17 * 11 = 187 pixels
  // whose channels differ. Tests that need the contents read them back from the files with
  // CountedTogether.
  WriteBmp(PathOf("dark.bmp"), 30, 20, [](int x, int y) { return std::uint32_t(0x010101 * ((x + 2 * y) % 9)); });
  WriteBmp(PathOf("light.bmp"), 17, 11, [](int x, int y) { return std::uint32_t(0x010203 * (40 + (x * y) % 70)); });
  return {PathOf("dark.bmp"), PathOf("light.bmp")};
}

// The channel values of the files, counted together.
ChannelHistograms CountedTogether(const std::vector<std::string>& files) {
  // Counts the files one after another and adds up the histograms. As these are plain sums, the
  // result is that of one picture holding all the pixels.
  ChannelHistograms all;
  for (const std::string& file : files) {
    const WholePicture picture = Decoded(file);
    ChannelCounter counter;
    counter.Count(picture.Pixels.data(), picture.Pixels.size());
    all += counter.Counts();
  }
  return all;
}

// best --tables fits the two together.
TEST_F(Cli, BestTablesFitsAllFilesTogetherInEveryFormat) {
  const std::vector<std::string> files = WriteDarkAndLight();
  const ChannelHistograms all = CountedTogether(files);
  const BestTables best = FindBestTables(all.Pooled());
  CodeTables tables;
  tables.SwitchPoints = best.SwitchPoints;
  tables.CodeValues = best.CodeValues;
  const RoundingFigures f = MeasureRoundings(all, tables);
  // The squared error is a sum over three channel values a pixel, hence the division by 3 *
  // pixels. The fit's own error and the measured one must agree to the last bit, so the fitted
  // tables are proved to give the error the fit claims.
  ASSERT_EQ(f.Smart.Mse(), static_cast<double>(best.SquaredError) / (3.0 * static_cast<double>(all.Pixels())));
  const auto figure = [](double mse) { return ErrorFigure{mse, Psnr(mse)}; };
  // Fitted tables come from no curve, so the document has no points. Its figures are three pairs
  // of MSE and PSNR: simple, smart and the best levels.
  const TableDocument document{std::nullopt, tables,
                               TableFigures{figure(f.Simple.Mse()), figure(f.Smart.Mse()), figure(f.BestLevelsMse())}};

  // Puts the command in front and the files behind, so that a call names just the format under
  // test. It hands back standard output, and a failed run is reported by the expectation inside.
  const auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"best", "--tables"});
    arguments.insert(arguments.end(), files.begin(), files.end());
    const Outcome outcome = Launch(arguments);
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    return outcome.Out;
  };
  // CSV and C headers are the tables alone.
  EXPECT_EQ(run({"--format", "csv"}), FormatTables(document, TableFormat::Csv));
  EXPECT_EQ(run({"--format", "c"}), FormatTables(document, TableFormat::CHeader));
  // Text and JSON are reports: the tables first, as the tables command
  // prints them, then each file's figures and all of them together.
  TableDocument alone = document;
  // In a text report the figures stand in the table at the end, so the tables in front are
  // compared as printed without figures.
  alone.Figures.reset();
  const std::string text = run({});
  EXPECT_EQ(text.rfind(FormatTables(alone, TableFormat::Text) + "\n", 0), 0u) << text;
  EXPECT_EQ(FigureTableOf(text).size(), 5u) << text;
  const std::string json = run({"--format", "json"});
  const nlohmann::ordered_json report = nlohmann::ordered_json::parse(json);
  const nlohmann::ordered_json file = nlohmann::ordered_json::parse(FormatTables(document, TableFormat::Json));
  // Each key that a tables file would have must be in the report with the same value; the report
  // may hold more, such as the files and the total.
  for (const auto& [key, value] : file.items()) EXPECT_EQ(report[key], value) << key;
  EXPECT_EQ(report["files"].size(), 2u);
  EXPECT_EQ(report["total"]["smart"]["mse"].get<double>(), f.Smart.Mse());
  EXPECT_EQ(report["total"]["pixels"], all.Pixels());
  // And still a tables file.
  const TableDocument read = ReadTables("fitted.json", json, NearestIn::Values);
  EXPECT_EQ(read.Tables.SwitchPoints, tables.SwitchPoints);
  EXPECT_EQ(read.Tables.CodeValues, tables.CodeValues);
}

// best --tables under each choice of constraints: the tables FindBestTables
// gives under them, and the constraints recorded in every format but CSV,
// whose rows are the tables alone. The defaults record nothing.
TEST_F(Cli, BestTablesFitUnderTheConstraintsAskedAndRecordThem) {
  const std::vector<std::string> files = WriteDarkAndLight();
  const ChannelHistograms all = CountedTogether(files);
  // The floor is named beside any other constraint, even when it is the default 8, but "--floor 8"
  // by itself is the default and leaves no record. The options come in various orders, while the
  // record keeps one order: black, white, rising, floor.
  const struct {
    std::vector<std::string> options;
    TableConstraints constraints;
    std::string record;  // as the text and the C header name them; empty for none
  } cases[] = {
      {{"--black"}, {.Black = true}, "black, floor 8"},
      {{"--white", "--rising"}, {.White = true, .Rising = true}, "white, rising, floor 8"},
      {{"--rising", "--white", "--black"}, {.Black = true, .White = true, .Rising = true}, "black, white, rising, floor 8"},
      {{"--floor", "0"}, {.Floor = 0}, "floor 0"},
      {{"--floor=0", "--black", "--rising"}, {.Black = true, .Rising = true, .Floor = 0}, "black, rising, floor 0"},
      {{"--floor", "8"}, {}, ""},
  };
  const auto figure = [](double mse) { return ErrorFigure{mse, Psnr(mse)}; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const BestTables best = FindBestTables(all.Pooled(), c.constraints);
    const RoundingFigures f = MeasureRoundings(all, TablesOf(best));
    const TableDocument document{std::nullopt, TablesOf(best),
                                 TableFigures{figure(f.Simple.Mse()), figure(f.Smart.Mse()), figure(f.BestLevelsMse())}};
    const auto run = [&](const char* format) {
      std::vector<std::string> arguments = {"best", "--tables", "--format", format};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      arguments.insert(arguments.end(), files.begin(), files.end());
      const Outcome outcome = Launch(arguments);
      EXPECT_EQ(outcome.Status, 0) << outcome.Err;
      EXPECT_EQ(outcome.Err, "");
      return outcome.Out;
    };

    EXPECT_EQ(run("csv"), FormatTables(document, TableFormat::Csv));
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(run("json"));
    nlohmann::ordered_json expected = nlohmann::ordered_json::parse(FormatTables(document, TableFormat::Json));
    // The text report's figures are its table's, not the tables file's.
    TableDocument alone = document;
    alone.Figures.reset();
    std::string text = FormatTables(alone, TableFormat::Text), header = FormatTables(document, TableFormat::CHeader);
    if (!c.record.empty()) {
      nlohmann::ordered_json recorded;
      // Builds the expected document anew, since the key has to stand in one place: the
      // constraints are put in just before the figures. An ordered JSON value keeps the order of
      // insertion and compares by it, so a key in the wrong place fails.
      for (const auto& [key, value] : expected.items()) {
        if (key == "figures")
          recorded["constraints"] = {{"black", c.constraints.Black}, {"white", c.constraints.White},
                                     {"rising", c.constraints.Rising}, {"floor", c.constraints.Floor}};
        recorded[key] = value;
      }
      expected = recorded;
      // After the first newline, so directly below the heading; in the C header the comment comes
      // before all else.
      text.insert(text.find('\n') + 1, "under   " + c.record + "\n");
      header.insert(0, "/* Fitted under " + c.record + ". */\n");
    }
    // The tables file first, then the report.
    nlohmann::ordered_json tablesPart;
    // Copies the keys up to the measurement's record. What comes before it must be exactly the
    // tables file, so the report only adds to its end.
    for (const auto& [key, value] : json.items())
      if (key == "measuredWith") break;
      else tablesPart[key] = value;
    EXPECT_EQ(tablesPart, expected);
    // Unlike the tables' own part, this record names the constraints in each case, the defaults
    // included, so a reader need not know them.
    EXPECT_EQ(json["measuredWith"]["tables"],
              (nlohmann::ordered_json{{"from", "fitted"},
                                      {"constraints",
                                       {{"black", c.constraints.Black}, {"white", c.constraints.White},
                                        {"rising", c.constraints.Rising}, {"floor", c.constraints.Floor}}}}));
    EXPECT_EQ(json["switchPoints"], nlohmann::ordered_json(best.SwitchPoints));
    EXPECT_EQ(json["codeValues"], nlohmann::ordered_json(best.CodeValues));
    const std::string shown = run("text");
    EXPECT_EQ(shown.rfind(text + "\n", 0), 0u) << shown;
    // Likewise the text names the floor here even when nothing was asked: the empty record stands
    // for "floor 8".
    EXPECT_NE(shown.find("\ntables   fitted to the files (" + (c.record.empty() ? "floor 8" : c.record) + ")\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(run("c"), header);
  }
}

// The constraints shape only best --tables: elsewhere they are an unknown
// option or a usage error, as is a floor other than 0 and 8.
TEST_F(Cli, ConstraintsAreForBestTablesAloneAndTheFloorIsZeroOrEight) {
  Words pixels;
  const std::string good = WriteNoiseBmp(PathOf("good.bmp"), 20, 10, pixels);
  // The floor is matched as it is spelled: "08" is refused although it is the number 8, and so is
  // an empty value. best without --tables refuses the constraints with a message that says where
  // they belong, while the other commands do not know them at all.
  ExpectUsageErrors({
      {{"best", "--black", good}, "--black, --white, --rising and --floor are for best --tables"},
      {{"best", "--floor", "0", "--x", "any", good}, "--black, --white, --rising and --floor are for best --tables"},
      {{"best", "--tables", "--floor", "3", good}, "--floor takes 0 or 8, not '3'"},
      {{"best", "--tables", "--floor=", good}, "--floor takes 0 or 8, not ''"},
      {{"best", "--tables", "--floor", "08", good}, "--floor takes 0 or 8, not '08'"},
      {{"best", "--tables", good, "--floor"}, "option --floor needs a value"},
      {{"best", "--tables", "--rising=yes", good}, "option --rising takes no value"},
      {{"stats", "--white", good}, "unknown option '--white' for stats"},
      {{"tables", "--floor", "0"}, "unknown option '--floor' for tables"},
  });
  const Outcome help = Launch({"--help"});
  for (const char* option : {"--black", "--white", "--rising", "--floor 0|8"})
    EXPECT_NE(help.Out.find(option), std::string::npos) << option;
}

TEST_F(Cli, AFailedRoundLeavesNoFileAndKeepsAnOldOne) {
  Words pixels;
  const std::string good = WriteNoiseBmp(PathOf("good.bmp"), 20, 10, pixels);
  std::vector<std::uint8_t> cut = BmpFile{.Width = 20, .Height = 10}.Build();
  // The file header ends at byte 14 and the info header at byte 54, so the reading stops in the
  // middle of the latter.
  cut.resize(30);  // inside the info header
  std::ofstream(PathOf("cut.bmp"), std::ios::binary).write(reinterpret_cast<const char*>(cut.data()), 30);
  std::ofstream(PathOf("old.png")) << "an older picture";

  const Outcome broken = Launch({"round", PathOf("cut.bmp"), "--smart", PathOf("old.png"), "--simple", PathOf("new.png")});
  EXPECT_EQ(broken.Status, 1);
  EXPECT_EQ(broken.Err, "curvequant-cli: " + PathOf("cut.bmp") + ": Stream read error\n");
  // One output could be written and the other could not. The run must give up both, so the picture
  // that "old.png" already holds has to be there afterwards.
  const Outcome unwritable = Launch({"round", good, "--smart", PathOf("old.png"), "--simple", PathOf("no/such/folder/x.png")});
  EXPECT_EQ(unwritable.Status, 1);
  EXPECT_NE(unwritable.Err.find("Cannot save"), std::string::npos) << unwritable.Err;

  EXPECT_EQ(ReadText(PathOf("old.png")), "an older picture");
  // The whole listing is compared, so a temporary file left behind would be found, and so would
  // "new.png". "stdout" and "stderr" are Launch's own.
  EXPECT_EQ(Listing(), (std::set<std::string>{"cut.bmp", "good.bmp", "old.png", "stderr", "stdout"}));
}

TEST_F(Cli, APictureWithoutPixelsIsAFailureAndWritesNothing) {
  std::ofstream(PathOf("empty.bmp")).flush();
  std::ofstream(PathOf("old.png")) << "an older picture";
  const std::string message = "curvequant-cli: " + PathOf("empty.bmp") + ": The picture has no pixels\n";

  const Outcome stats = Launch({"stats", PathOf("empty.bmp")});
  EXPECT_EQ(stats.Status, 1);
  EXPECT_EQ(stats.Err, message);
  EXPECT_EQ(stats.Out, "");
  // The first output exists already and the second does not: the old file must keep its contents,
  // and the new one must not appear. The empty picture gives the same message here as in stats.
  const Outcome round = Launch({"round", PathOf("empty.bmp"), "--simple", PathOf("old.png"), "--smart", PathOf("new.png")});
  EXPECT_EQ(round.Status, 1);
  EXPECT_EQ(round.Err, message);
  EXPECT_EQ(ReadText(PathOf("old.png")), "an older picture");
  EXPECT_EQ(Listing(), (std::set<std::string>{"empty.bmp", "old.png", "stderr", "stdout"}));
}

TEST_F(Cli, RoundRefusesBeforeAnyWorkAnOutputThatIsItsInputOrNoPng) {
  Words pixels;
  const std::string input = WriteNoiseBmp(PathOf("in.bmp"), 8, 4, pixels);
  const std::string before = ReadText(input);
  fs::create_directory(PathOf("sub"));
  // A second name for the same file, with the ending that round accepts. Comparing names cannot
  // find this one; it has to be seen that both lead to one file.
  fs::create_hard_link(input, PathOf("linked.png"));
  ExpectRoundRefuses(input, {
      {{"--simple", PathOf("sub/../in.bmp")}, "--simple " + PathOf("sub/../in.bmp") + ": round writes PNG pictures"},
      {{"--smart", PathOf("out.jpg")}, "--smart " + PathOf("out.jpg") + ": round writes PNG pictures"},
      {{"--smart", PathOf("png")}, "--smart " + PathOf("png") + ": round writes PNG pictures"},
      {{"--difference", PathOf("linked.png")}, "--difference " + PathOf("linked.png") + ": is the input picture"},
      {{"--simple", PathOf("a.png"), "--smart", PathOf("sub/../a.png")},
       "--smart " + PathOf("sub/../a.png") + ": is also the output of --simple"},
  });
  // An input given through a symbolic link is still the input.
  fs::create_symlink(input, PathOf("alias.png"));
  EXPECT_EQ(Launch({"round", PathOf("alias.png"), "--smart", input + ".png"}).Status, 0);  // a BMP named .png, read as BMP
  // Now the link is the output and its target the input. Writing through the link would destroy
  // the picture being read, so the run is refused, and the contents are compared with the copy
  // taken at the start.
  EXPECT_EQ(Launch({"round", input, "--smart", PathOf("alias.png")}).Status, 2);
  EXPECT_EQ(ReadText(input), before);
  // Any case of the ending is a PNG name.
  EXPECT_EQ(Launch({"round", input, "--smart", PathOf("UPPER.PNG")}).Status, 0);
  EXPECT_TRUE(fs::exists(PathOf("UPPER.PNG")));
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The noise picture as a PNG file and as a JPEG file.
void WritePngAndJpeg(const std::string& png, const std::string& jpeg, int width, int height, const Words& pixels) {
  // PNG keeps the pixels exactly, while JPEG changes them. Tests that use both must compare runs
  // on the same file and not one kind with the other.
  PngPicture picture{.Width = width, .Height = height};
  for (const std::uint32_t p : pixels)
    picture.Samples.insert(picture.Samples.end(), {std::uint16_t(p >> 16 & 0xFF), std::uint16_t(p >> 8 & 0xFF),
                                                   std::uint16_t(p & 0xFF)});
  WriteFile(png, picture.Encode());
  // The encoder asks for one row at a time. The shift 16 - 8 * c takes red for c = 0, green for 1
  // and blue for 2, the order of the bytes in the row.
  WriteFile(jpeg, EncodeJpeg({.Width = width, .Height = height}, [&](int y, std::span<std::uint8_t> row) {
              for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                  row[static_cast<std::size_t>(x * 3 + c)] =
                      static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(y) * width + x] >> (16 - 8 * c));
            }));
}

// The output of a run on a named file, as the same run on "-" gives it.
std::string NamedDash(std::string out, const std::string& path) {
  // Looks for the path as it is, so it works for paths that JSON needs no escapes for. The text
  // put in does not contain the text searched for, so going on from the same place cannot loop for
  // ever.
  const std::string named = "\"file\": \"" + path + "\"";
  for (std::size_t at = out.find(named); at != std::string::npos; at = out.find(named, at))
    out.replace(at, named.size(), "\"file\": \"-\"");
  return out;
}

// The output of a run on a file, and the same run on "-" with that file on
// standard input through a pipe or as a file.
struct DashRuns {
  std::string Expected, Piped, Redirected;
};

// "-" is standard input, a pipe or a file, of any kind by its first bytes;
// best reads it twice, as it reads every file.
TEST_F(Cli, StandardInputIsAPictureOfAnyKindNamedDash) {
  Words pixels;
  const std::string bmp = WriteNoiseBmp(PathOf("noise.bmp"), 37, 23, pixels);
  WritePngAndJpeg(PathOf("noise.png"), PathOf("noise.jpg"), 37, 23, pixels);
  // Runs one command three times: with the file's name, with its bytes through a pipe, and with
  // the file itself as standard input. Apart from the name shown, the three outputs have to be
  // equal, and reading from "-" must say nothing on standard error.
  const auto runs = [&](std::vector<std::string> arguments, const std::string& path) {
    arguments.push_back(path);
    const Outcome named = Launch(arguments);
    EXPECT_EQ(named.Status, 0) << named.Err;
    arguments.back() = "-";
    const Outcome piped = Launch(arguments, {.Piped = FeedBytes(ReadText(path))});
    const Outcome redirected = Launch(arguments, {.InputFile = path});
    EXPECT_EQ(piped.Err + redirected.Err, "");
    return DashRuns{NamedDash(named.Out, path), piped.Out, redirected.Out};
  };
  for (const std::string& path : {bmp, PathOf("noise.png"), PathOf("noise.jpg")}) {
    const DashRuns stats = runs({"stats", "--json", "--dither", "fs"}, path);
    EXPECT_NE(stats.Expected.find("\"file\": \"-\""), std::string::npos);
    EXPECT_EQ(stats.Piped, stats.Expected) << path;
    EXPECT_EQ(stats.Redirected, stats.Expected) << path;
  }
  // The search is the slow part: once, through the pipe that cannot be read
  // again. The figures come from the second reading.
  const Outcome best = Launch({"best", "--json", "--dither", "ordered", "-"}, {.Piped = FeedBytes(ReadText(bmp))});
  EXPECT_EQ(best.Status, 0) << best.Err;
  EXPECT_NE(best.Out.find("\"files\": [{\"file\": \"-\", \"figures\": {\"pixels\": 851, "), std::string::npos)
      << best.Out;
  EXPECT_NE(best.Out.find("\"errors\": []"), std::string::npos) << best.Out;

  // A pipe is kept whole up to 256 MiB; past that, and without a picture, a
  // message names "-".
  const auto zeros = [](std::string start, std::size_t count) {
    // A feed that sends a beginning and then so many zero bytes, one MiB at a time, so that the
    // large case needs no large string. It stops at the first failed write, when the program has
    // given up reading.
    return [start, count](int fd) {
      FeedBytes(start)(fd);
      const std::string block(1 << 20, '\0');
      for (std::size_t left = count; left > 0;) {
        const ssize_t n = ::write(fd, block.data(), std::min(left, block.size()));
        if (n <= 0) return;
        left -= static_cast<std::size_t>(n);
      }
    };
  };
  // The last case sends "BM" and 256 MiB after it, two bytes more than a pipe may bring. The three
  // bytes FF D8 FF are enough to be taken for a JPEG, so the error there is the JPEG decoder's and
  // not that of an unknown kind.
  const struct {
    Feed input;
    std::string error;
  } failures[] = {
      {FeedBytes(""), "curvequant-cli: -: Standard input is empty\n"},
      {FeedBytes("GIF89a"),
       "curvequant-cli: -: Standard input holds no .bmp, .jpg or .png picture: it begins with neither BM, FF D8 nor "
       "the PNG signature\n"},
      {FeedBytes("\xFF\xD8\xFF"), "curvequant-cli: -: JPEG error #"},
      {zeros("BM", std::size_t{256} << 20),
       "curvequant-cli: -: Standard input holds more than 256 MiB, the most read from a pipe; name the file, or give "
       "it with < FILE\n"},
  };
  for (const auto& f : failures) {
    const Outcome run = Launch({"stats", "-", bmp}, {.Piped = f.input});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err.substr(0, f.error.size()), f.error);
    // Four lines are the two headings, the file given by name and the total.
    EXPECT_EQ(FigureTableOf(run.Out).size(), 4u) << "the other file is still reported";
  }
}

// "-" as one output of round writes that picture to standard output, which
// gets nothing else; a pipe that closes fails the run with its message.
TEST_F(Cli, OneOutputOfRoundGoesToStandardOutput) {
  Words pixels;
  const std::string bmp = WriteNoiseBmp(PathOf("noise.bmp"), 37, 23, pixels);
  const Outcome files =
      Launch({"round", bmp, "--smart", PathOf("smart.png"), "--difference", PathOf("difference.png")});
  ASSERT_EQ(files.Status, 0) << files.Err;

  const Outcome streamed =
      Launch({"round", "-", "--smart", "-", "--difference", PathOf("beside.png")}, {.Piped = FeedBytes(ReadText(bmp))});
  ASSERT_EQ(streamed.Status, 0) << streamed.Err;
  EXPECT_EQ(streamed.Err, "");
  // Standard output is turned back into bytes and decoded as a PNG. A word of text before the
  // picture would break the signature and fail here. The second picture of the same run goes to
  // its file as usual.
  const std::vector<std::uint8_t> png(streamed.Out.begin(), streamed.Out.end());
  WholePicture fromPipe;
  DecodePicture(PictureKind::Png, MemorySource(png), fromPipe);
  const WholePicture smart = Decoded(PathOf("smart.png"));
  EXPECT_EQ(fromPipe.Width, 37);
  EXPECT_EQ(fromPipe.Height, 23);
  EXPECT_EQ(fromPipe.Pixels, smart.Pixels);
  EXPECT_EQ(Decoded(PathOf("beside.png")).Pixels, Decoded(PathOf("difference.png")).Pixels);
  // A file given with < is still the input.
  const Outcome over = Launch({"round", "-", "--smart", PathOf("smart.png")}, {.InputFile = PathOf("smart.png")});
  EXPECT_EQ(over.Status, 2);
  EXPECT_EQ(over.Err.rfind("curvequant-cli: --smart " + PathOf("smart.png") + ": is the input picture", 0), 0u)
      << over.Err;

  // The named output could have been written in full, but a run that fails on one picture leaves
  // none. The exit status shows that the program met the closed pipe as a failed write, since a
  // signal would have given -1.
  const Outcome closed = Launch({"round", bmp, "--simple", "-", "--smart", PathOf("not left.png")},
                                {.Out = Output::ToClosedPipe});
  EXPECT_EQ(closed.Status, 1) << "not ended by SIGPIPE";
  EXPECT_EQ(closed.Err, "curvequant-cli: -: Cannot save \"standard output\". Broken pipe\n");
  EXPECT_FALSE(fs::exists(PathOf("not left.png")));
  // Figures that reach no reader fail the same way.
  const Outcome unread = Launch({"stats", bmp}, {.Out = Output::ToClosedPipe});
  EXPECT_EQ(unread.Status, 1);
  EXPECT_EQ(unread.Err, "curvequant-cli: standard output: Broken pipe\n");
}

// A progressive file holds all its coefficients at once, here 2.3 MiB; a
// baseline one only a few rows, whatever the limit.
TEST_F(Cli, MaxMemoryIsLibjpegsLimitAndItsErrorNamesTheOption) {
  const auto rows = [](int y, std::span<std::uint8_t> row) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 7 + y * 3);
  };
  const std::string progressive = PathOf("progressive.jpg"), baseline = PathOf("baseline.jpg");
  WriteFile(progressive, EncodeJpeg({.Width = 1024, .Height = 768, .Progressive = true}, rows));
  WriteFile(baseline, EncodeJpeg({.Width = 1024, .Height = 768}, rows));

  // The limit is too small for the progressive picture, so libjpeg would have to move coefficients
  // to disk, which it cannot do here. The message adds the limit and the option to libjpeg's own
  // text. With 4 MiB the same picture goes through.
  const Outcome small = Launch({"stats", "--max-memory", "1", progressive});
  EXPECT_EQ(small.Status, 1);
  EXPECT_EQ(small.Err, "curvequant-cli: " + progressive +
                           ": JPEG error #49: Backing store not supported (the limit is 1 MiB; --max-memory "
                           "raises it)\n");
  const Outcome byDefault = Launch({"stats", "--json", progressive});
  EXPECT_EQ(byDefault.Status, 0) << byDefault.Err;
  EXPECT_NE(byDefault.Out.find("\"pixels\": 786432"), std::string::npos);
  EXPECT_EQ(Launch({"round", "--max-memory=4", progressive, "--smart", PathOf("smart.png")}).Status, 0);
  EXPECT_EQ(Launch({"stats", "--max-memory", "1", baseline}).Status, 0);
}

TEST_F(Cli, AnOutputThatCannotBeWrittenIsNamedInItsError) {
  Words pixels;
  const std::string input = WriteNoiseBmp(PathOf("in.bmp"), 8, 4, pixels);
  std::ofstream(PathOf("file")) << "not a folder";
  // /dev/full opens like any file and fails each write with "No space left on device", so it
  // stands for a full disk. The message must name the path given on the command line, not the
  // link's target.
  fs::create_symlink("/dev/full", PathOf("full.png"));
  const struct {
    // The three fail at different moments: a folder that does not exist, a folder's name that
    // belongs to a plain file, and a device that takes no data. The message has the same beginning
    // in all three.
    std::string output, reason;
  } cases[] = {
      {"missing/out.png", "No such file or directory"},
      {"file/out.png", "Not a directory"},
      {"full.png", "No space left on device"},
  };
  for (const auto& c : cases) {
    const Outcome run = Launch({"round", input, "--smart", PathOf(c.output)});
    EXPECT_EQ(run.Status, 1) << c.output;
    EXPECT_EQ(run.Err.rfind("curvequant-cli: " + PathOf(c.output) + ": Cannot save", 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find(c.reason), std::string::npos) << run.Err;
  }
}

// A picture with smooth ramps, flat patches and edges, where the dithers
// differ from each other and from none.
Words RampPicture(int width, int height) {
  // Red rises from 0 at the left to 255 at the right, green goes up by 9 every 7 rows and starts
  // again past 255, and blue jumps from 40 to 201 in the middle. In the 301 columns used here, x =
  // 150 has red 150 * 255 / 300 = 127. The width must be at least 2, since red divides by width -
  // 1.
  Words pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y) * width + x] =
          std::uint32_t(x * 255 / (width - 1)) << 16 | std::uint32_t((y / 7) * 9 % 256) << 8 | (x < width / 2 ? 40u : 201u);
  return pixels;
}

// The ramp written as a BMP; its pixels.
Words WriteRampBmp(const std::string& path, int width, int height) {
  const Words pixels = RampPicture(width, height);
  WriteBmp(path, width, height, [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; });
  return pixels;
}

// A view of the vector's own pixels and not a copy: the roundings write their results through it.
// The vector must outlive the view and keep its size.
PixelRows RowsOf(Words& pixels, int width, int height) { return {pixels.data(), width, width, height}; }

// Each way to dither, once as options for the program and once as the library's choice; a new way
// added here is checked by all the tests that loop over the list. The spellings differ on purpose
// of coverage, with "=" and without, and with --linear before or after. "none" gives no option, so
// it also checks the default.
const struct {
  const char* name;
  std::vector<std::string> options;
  DitherChoice choice;
} Dithers[] = {{"none", {}, {Dither::None, DitherLight::Srgb}},
               {"fs", {"--dither", "fs"}, {Dither::FloydSteinberg, DitherLight::Srgb}},
               {"fs linear", {"--dither=fs", "--linear"}, {Dither::FloydSteinberg, DitherLight::Linear}},
               {"ordered", {"--linear", "--dither", "ordered"}, {Dither::Ordered, DitherLight::Linear}}};

// The compression class that the zlib header of a PNG's first IDAT gives:
// 0 for levels 0 and 1, 1 for 2 to 5, 2 for 6, 3 above.
int DeflateClass(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string png{std::istreambuf_iterator<char>(file), {}};
  // The compressed data follow the four letters of the chunk's type. Their first two bytes are the
  // zlib header, and the top two bits of the second, at idat + 5, give the class. A file without
  // them gives -1, which matches no class expected.
  const std::size_t idat = png.find("IDAT");
  if (idat == std::string::npos || idat + 6 > png.size()) return -1;
  return static_cast<std::uint8_t>(png[idat + 5]) >> 6;
}

TEST_F(Cli, RoundDithersTheWholePictureAsTheLibraryDoes) {
  const int width = 301, height = 77;
  Words original = WriteRampBmp(PathOf("ramp.bmp"), width, height);
  const CodeTables tables = TablesOf({0, 0, 10, 198, 15, 252});
  for (const auto& d : Dithers) {
    SCOPED_TRACE(d.name);
    std::vector<std::string> arguments = {"round", PathOf("ramp.bmp"), "--simple", PathOf("simple.png"), "--smart",
                                          PathOf("smart.png"), "--difference", PathOf("difference.png")};
    arguments.insert(arguments.end(), d.options.begin(), d.options.end());
    const Outcome run = Launch(arguments);
    ASSERT_EQ(run.Status, 0) << run.Err;

    Words simple(original.size()), smart(original.size()), difference(original.size());
    const PixelRows from = RowsOf(original, width, height);
    // Without a dither the difference follows from each original pixel. With one, a pixel's
    // rounding depends on its place or its neighbours, so the difference has to be taken from the
    // two finished pictures.
    if (d.choice.Way == Dither::None) {
      RoundColors(tables, from, RowsOf(simple, width, height), RowsOf(smart, width, height));
      FillDifferencePicture(tables, from, RowsOf(difference, width, height));
    } else {
      DitherPicture(SimpleRule(), d.choice.Way, d.choice.Light, from, RowsOf(simple, width, height));
      DitherPicture(SmartRule(tables), d.choice.Way, d.choice.Light, from, RowsOf(smart, width, height));
      FillDifferenceOfRoundings(from, RowsOf(simple, width, height), RowsOf(smart, width, height),
                                RowsOf(difference, width, height));
    }
    EXPECT_EQ(Decoded(PathOf("simple.png")).Pixels, simple);
    EXPECT_EQ(Decoded(PathOf("smart.png")).Pixels, smart);
    EXPECT_EQ(Decoded(PathOf("difference.png")).Pixels, difference);
    // Error diffusion's noise is deflated at level 1 unless a level is given.
    EXPECT_EQ(DeflateClass(PathOf("smart.png")), d.choice.Way == Dither::FloydSteinberg ? 0 : 1);
  }
  // A level on the command line overrides the choice made for error diffusion: level 4 gives class
  // 1. The level changes the file's size and not its pixels, so both decode to the same picture.
  for (const char* level : {"1", "4"}) {
    const Outcome told = Launch({"round", PathOf("ramp.bmp"), "--dither", "fs", "--png-level", level, "--smart",
                                 PathOf(std::string("level") + level + ".png")});
    ASSERT_EQ(told.Status, 0) << told.Err;
  }
  EXPECT_EQ(DeflateClass(PathOf("level4.png")), 1);
  EXPECT_EQ(Decoded(PathOf("level4.png")).Pixels, Decoded(PathOf("level1.png")).Pixels);
}

TEST_F(Cli, StatsGivesSsimBesidePsnrOfThePixelsAsDithered) {
  const int width = 301, height = 77;
  Words original = WriteRampBmp(PathOf("ramp.bmp"), width, height);
  const CodeTables tables = TablesOf({0, 0, 10, 198, 15, 252});
  const PixelRows from = RowsOf(original, width, height);
  std::vector<std::string> seen;
  for (const auto& d : Dithers) {
    SCOPED_TRACE(d.name);
    Words simple(original.size()), smart(original.size());
    if (d.choice.Way == Dither::None) {
      RoundColors(tables, from, RowsOf(simple, width, height), RowsOf(smart, width, height));
    } else {
      DitherPicture(SimpleRule(), d.choice.Way, d.choice.Light, from, RowsOf(simple, width, height));
      DitherPicture(SmartRule(tables), d.choice.Way, d.choice.Light, from, RowsOf(smart, width, height));
    }
    // With a dither the figures cannot be taken from a histogram, as equal values may be rounded
    // differently. They are measured here between the original and the rounded pixels, the way the
    // program must do it.
    const RoundingError simpleError = MeasureError(from, RowsOf(simple, width, height)),
                        smartError = MeasureError(from, RowsOf(smart, width, height));
    const SsimSums simpleSsim = MeasureSsim(from, RowsOf(simple, width, height)),
                   smartSsim = MeasureSsim(from, RowsOf(smart, width, height));
    ASSERT_TRUE(simpleSsim.Mean() && smartSsim.Mean());

    std::vector<std::string> arguments = {"stats", "--json", PathOf("ramp.bmp")};
    arguments.insert(arguments.end(), d.options.begin(), d.options.end());
    const Outcome json = Launch(arguments);
    ASSERT_EQ(json.Status, 0) << json.Err;
    const std::string simpleFigure = "\"simple\": {\"mse\": " + Number(simpleError.Mse()) + ", \"psnr\": " +
                                     Number(Psnr(simpleError.Mse())) + ", \"ssim\": " + Number(*simpleSsim.Mean()) + "}";
    const std::string smartFigure = "\"smart\": {\"mse\": " + Number(smartError.Mse()) + ", \"psnr\": " +
                                    Number(Psnr(smartError.Mse())) + ", \"ssim\": " + Number(*smartSsim.Mean()) + "}";
    // The search starts at the total, since the single file's own record holds the same figures
    // earlier in the text and would be found in its place.
    const std::size_t total = json.Out.find("\"total\"");
    ASSERT_NE(total, std::string::npos) << json.Out;
    EXPECT_NE(json.Out.find(simpleFigure, total), std::string::npos) << simpleFigure << "\n" << json.Out;
    EXPECT_NE(json.Out.find(smartFigure, total), std::string::npos) << smartFigure << "\n" << json.Out;
    // The optimum knows no dither.
    EXPECT_NE(json.Out.find("\"bestLevels\": {\"mse\": " +
                            Number(MeasureRoundings(CountChannels(from), tables).BestLevelsMse())),
              std::string::npos);
    // Kept for the end, where sorting brings equal figures together and std::unique would find
    // them. Without that check a program that ignored --dither could hide behind figures that
    // happen to agree.
    seen.push_back(simpleFigure + smartFigure);

    // Takes out "--json", the second word, and leaves the same command with its text report.
    arguments.erase(arguments.begin() + 1);
    const Outcome text = Launch(arguments);
    ASSERT_EQ(text.Status, 0) << text.Err;
    const std::vector<std::string> rows = FigureTableOf(text.Out);
    ASSERT_EQ(rows.size(), 4u) << text.Out;
    const std::vector<std::string> cells = CellsOf(rows[3]);  // total, pixels, PSNR, dB, SSIM, PSNR, dB, SSIM ...
    ASSERT_GE(cells.size(), 8u) << rows[3];
    // The cells of the narrow table are total, pixels, then PSNR, "dB" and SSIM for simple (2 to
    // 4) and for smart (5 to 7).
    EXPECT_EQ(cells[4], SsimText(simpleSsim.Mean())) << rows[3];
    EXPECT_EQ(cells[7], SsimText(smartSsim.Mean())) << rows[3];
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "every dither its own figures";
}

// A 12000 x 12000 baseline JPEG through stats, every row counted and
// forgotten, and through round, every row rounded and compressed as it
// comes, in a few megabytes. Level 1 keeps the wait short; every level
// holds the same pieces.
TEST_F(Cli, AHugePictureIsCountedAndRoundedInBoundedMemory) {
  const std::vector<std::uint8_t> jpeg =
      EncodeJpeg({.Width = 12000, .Height = 12000}, [](int y, std::span<std::uint8_t> row) {
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i / 97 + y / 89);
      });
  std::ofstream(PathOf("huge.jpg"), std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  const Outcome run = Launch({"stats", "--json", PathOf("huge.jpg")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("\"pixels\": 144000000"), std::string::npos);
  // Held whole at four bytes a pixel the picture would take 576 million bytes, so staying under 64
  // MiB shows that the rows are let go as they are used. The figure is the program's own, not that
  // of this process, which encoded the picture.
  EXPECT_LT(run.PeakKiB, 64L * 1024) << "KiB at most";

  const Outcome round = Launch({"round", PathOf("huge.jpg"), "--png-level", "1", "--simple", PathOf("simple.png"),
                                "--smart", PathOf("smart.png"), "--difference", PathOf("difference.png")});
  ASSERT_EQ(round.Status, 0) << round.Err;
  EXPECT_LT(round.PeakKiB, 64L * 1024) << "KiB at most";
  const Outcome reread = Launch({"stats", "--json", PathOf("smart.png")});
  EXPECT_NE(reread.Out.find("\"pixels\": 144000000"), std::string::npos) << reread.Err;

  // Floyd-Steinberg keeps one row of errors, not the picture.
  const Outcome dithered =
      Launch({"round", PathOf("huge.jpg"), "--dither", "fs", "--png-level", "1", "--smart", PathOf("smart.png")});
  ASSERT_EQ(dithered.Status, 0) << dithered.Err;
  EXPECT_LT(dithered.PeakKiB, 64L * 1024) << "KiB at most";
}

}  // namespace

namespace {

// The report model itself: the text and the JSON print the same curve,
// files and errors from one Report, the JSON readable by any reader, run
// errors before the files' and the curve's keys only where best searched.
TEST(Report, TextAndJsonPrintTheSameModel) {
  Report report;
  report.Searched = true;
  report.Best = BestPoints{{0, 7, 10, 150, 15, 250}, 1234};
  FigureRow row;
  row.Name = "a.bmp";
  row.Pixels = 6;
  // Three channel sums and the number of pixels: (3 + 6 + 9) / (3 * 6) = 1, the MSE expected in
  // the JSON. The zeros of the smart rounding give an infinite PSNR, which JSON has to show as
  // null.
  row.Figures.Simple = {{3, 6, 9}, 6};
  row.Figures.Smart = {{0, 0, 0}, 6};
  report.Files = {row};
  row.Name = "total";
  report.Total = row;
  report.Errors = {{"b.jpg", "Bad file"}};
  // Set after the files' errors, yet expected in front of them in the JSON, whichever was recorded
  // first.
  report.RunErrors = {{"--x", "No curve"}};
  report.MeasuredWith = {TablesSource{TablesMadeBy::Points, report.Best->Points, {}, {}, {}, {}},
                         {Dither::Ordered, DitherLight::Linear}, "9.9"};

  // Parsed into the unordered type, so the test does not depend on the order of an object's keys.
  // The order inside arrays still counts, as it does for the errors.
  const nlohmann::json json = nlohmann::json::parse(JsonText(ReportJson(report)));
  EXPECT_EQ(json["x"], nlohmann::json({0, 10, 15}));
  EXPECT_EQ(json["y"], nlohmann::json({7, 150, 250}));
  EXPECT_EQ(json["squaredError"], 1234);
  ASSERT_EQ(json["files"].size(), 1u);
  EXPECT_EQ(json["files"][0]["file"], "a.bmp");
  EXPECT_EQ(json["files"][0]["figures"]["simple"]["mse"], 1.0);
  EXPECT_TRUE(json["files"][0]["figures"]["smart"]["psnr"].is_null());
  EXPECT_EQ(json["errors"], nlohmann::json::parse(R"([{"option": "--x", "message": "No curve"},
                                                      {"file": "b.jpg", "message": "Bad file"}])"));
  EXPECT_EQ(json["total"]["pixels"], 6);

  EXPECT_EQ(json["measuredWith"], nlohmann::json::parse(R"({"tables": {"from": "points", "points":
      [{"x": 0, "y": 7}, {"x": 10, "y": 150}, {"x": 15, "y": 250}]}, "dither": "ordered", "linear": true,
      "version": "9.9"})"));

  const std::string record = "tables   points (0, 7), (10, 150), (15, 250)\n"
                             "dither   ordered\n"
                             "light    linear\n"
                             "version  curvequant-cli 9.9\n\n";
  const std::string text = ReportText(report);
  EXPECT_EQ(text.rfind("best y  7, 150, 250\n\n" + record, 0), 0u) << text;
  EXPECT_NE(text.find("\na.bmp "), std::string::npos) << text;
  EXPECT_NE(text.find("\ntotal "), std::string::npos) << text;
  // With free x's the heading has to show the whole points, since the y's alone would not say
  // where they lie. The rest of the text stays the same.
  report.AnyX = true;
  EXPECT_EQ(ReportText(report).rfind("best points  (0, 7), (10, 150), (15, 250)\n\n" + record, 0), 0u);

  report.Searched = false;  // stats: no curve in either
  report.Best.reset();
  EXPECT_FALSE(ReportJson(report).contains("x"));
  EXPECT_EQ(ReportText(report).rfind(record, 0), 0u);
}

}  // namespace

namespace {

const std::string TftLevels = "0,17,34,51,68,85,102,119,136,153,170,187,204,221,238,255";

std::string WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace

// A TFT whose levels are 17 * code rounds exactly as the uniform posterize:
// the same pixels, the same figures.
TEST_F(Cli, TheLevelsOfATftGiveTheUniformRoundingsPicturesAndFigures) {
  Words pixels;
  const std::string input = WriteNoiseBmp(PathOf("noise.bmp"), 300, 7, pixels);
  for (const char* dither : {"none", "ordered"}) {
    SCOPED_TRACE(dither);
    const Outcome run =
        Launch({"round", "--levels", TftLevels, "--dither", dither, input, "--smart", PathOf("tft.png")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The pixels are compared without a dither alone; the dithered run is checked for its success,
    // which shows that levels and a dither go together.
    if (std::string(dither) == "none") {
      const WholePicture smart = Decoded(PathOf("tft.png"));
      ASSERT_EQ(smart.Pixels.size(), pixels.size());
      for (std::size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(smart.Pixels[i], std::uint32_t{UniformLevel(pixels[i] >> 16 & 255)} << 16 |
                                       std::uint32_t{UniformLevel(pixels[i] >> 8 & 255)} << 8 |
                                       UniformLevel(pixels[i] & 255))
            << i;
    }
  }

  const Outcome stats = Launch({"stats", "--json", "--levels", TftLevels, input});
  ASSERT_EQ(stats.Status, 0) << stats.Err;
  const nlohmann::json figures = nlohmann::json::parse(stats.Out)["total"];
  // The smart rounding uses the tables made from the levels and the uniform one uses no tables, so
  // equal figures mean that the tables came out as the multiples of 17. The last check rules out
  // that both are equal for being zero.
  EXPECT_EQ(figures["smart"]["mse"], figures["uniform"]["mse"]) << stats.Out;
  EXPECT_EQ(figures["smart"]["psnr"], figures["uniform"]["psnr"]) << stats.Out;
  EXPECT_GT(figures["smart"]["mse"].get<double>(), 0);
}

// Tables saved in any format are the tables used again: the same pictures
// and figures as the points that made them, and the same tables printed.
TEST_F(Cli, SavedTablesOfEveryFormatRoundAndMeasureAsTheirPoints) {
  Words pixels;
  const std::string input = WriteNoiseBmp(PathOf("noise.bmp"), 40, 9, pixels);
  const std::string points = "0,0,5,200,15,100";
  // The figures and the picture made straight from the points are the measure for all the saved
  // files below.
  const Outcome byPoints = Launch({"stats", "--points", points, input});
  ASSERT_EQ(byPoints.Status, 0) << byPoints.Err;
  ASSERT_EQ(Launch({"round", "--points", points, input, "--smart", PathOf("points.png")}).Status, 0);
  const std::string json = Launch({"tables", "--points", points, "--format", "json"}).Out;

  for (const char* format : {"json", "csv", "c"}) {
    SCOPED_TRACE(format);
    const std::string file = WriteText(PathOf(std::string("saved.") + format),
                                       Launch({"tables", "--points", points, "--format", format}).Out);
    // The same figures, recorded as measured by the file.
    const Outcome stats = Launch({"stats", "--tables", file, input});
    ASSERT_EQ(stats.Status, 0) << stats.Err;
    EXPECT_EQ(FigureTableOf(stats.Out), FigureTableOf(byPoints.Out));
    // A CSV file keeps the tables and not the points behind them, so its origin is told as
    // "fitted"; the JSON and the C header still know the points. For the same reason the
    // conversion back to JSON is compared for those two formats alone.
    const std::string made = std::string(format) == "csv" ? "fitted" : "points (0, 0), (5, 200), (15, 100)";
    EXPECT_EQ(stats.Out.rfind("tables   file " + file + ", " + made + "\n", 0), 0u) << stats.Out;
    ASSERT_EQ(Launch({"round", "--tables", file, input, "--smart", PathOf("saved.png")}).Status, 0);
    // The files are compared byte for byte, which goes further than equal pixels: the PNGs must be
    // written in the same way too.
    EXPECT_EQ(ReadBytes(PathOf("saved.png")), ReadBytes(PathOf("points.png")));
    // Standard input is a tables file as well.
    const Outcome piped = Launch({"stats", "--tables", "-", input}, {.InputFile = file});
    EXPECT_EQ(FigureTableOf(piped.Out), FigureTableOf(byPoints.Out));
    EXPECT_EQ(piped.Out.rfind("tables   file -, " + made + "\n", 0), 0u) << piped.Out;
    // Converted back: CSV holds no points, the other two do.
    const Outcome converted = Launch({"tables", "--tables", file, "--format", "json"});
    ASSERT_EQ(converted.Status, 0) << converted.Err;
    if (std::string(format) != "csv") {
      EXPECT_EQ(converted.Out, json);
    }
  }

  // Fitted tables lead somewhere: their figures again, and a header for
  // firmware under a name of its own.
  const Outcome fitted = Launch({"best", "--tables", "--format", "json", input});
  ASSERT_EQ(fitted.Status, 0) << fitted.Err;
  const std::string file = WriteText(PathOf("fitted.json"), fitted.Out);
  const Outcome stats = Launch({"stats", "--json", "--tables", file, input});
  ASSERT_EQ(stats.Status, 0) << stats.Err;
  // The error printed when the tables were fitted must come out again when they are read from the
  // file and measured on the same picture. Equal doubles also show that nothing is lost in writing
  // and reading the JSON.
  EXPECT_EQ(nlohmann::json::parse(stats.Out)["total"]["smart"]["mse"],
            nlohmann::json::parse(fitted.Out)["figures"]["smart"]["mse"]);
  const Outcome header = Launch({"tables", "--tables", file, "--format", "c", "--name", "oled"});
  ASSERT_EQ(header.Status, 0) << header.Err;
  TableDocument document = ReadTables(file, ReadText(file), NearestIn::Values);
  // The fitted file carries figures, and a header made by the tables command has none, so they are
  // removed before the comparison.
  document.Figures.reset();
  EXPECT_EQ(header.Out, FormatTables(document, TableFormat::CHeader, "oled"));
  EXPECT_NE(header.Out.find("static const unsigned char oled_CodeOfValue[256]"), std::string::npos);
  const Outcome fittedHeader = Launch({"best", "--tables", "--format", "c", "--name", "fitted", input});
  EXPECT_EQ(fittedHeader.Out.rfind("#ifndef fitted_TABLES_H\n#define fitted_TABLES_H\n", 0), 0u) << fittedHeader.Out;
}

// A panel's levels through the command line: the tables they make, in
// linear light when asked, and measured light as levels.
TEST_F(Cli, LevelsAndMeasuredLightGiveTheTablesOfTheNearestLevel) {
  const std::string levels = "3,9,20,24,40,41,70,90,120,130,150,180,200,222,240,250";
  const CodeTable typed{3, 9, 20, 24, 40, 41, 70, 90, 120, 130, 150, 180, 200, 222, 240, 250};
  // The same levels give other tables in linear light, since the value halfway between two levels
  // lies elsewhere there. Just the option differs between the two runs.
  for (NearestIn nearest : {NearestIn::Values, NearestIn::LinearLight}) {
    std::vector<std::string> arguments = {"tables", "--levels", levels, "--format", "json"};
    if (nearest == NearestIn::LinearLight) arguments.push_back("--linear");
    TableDocument document{std::nullopt, TablesFromLevels(typed, nearest), std::nullopt, TablesOrigin::Levels};
    EXPECT_EQ(Launch(arguments).Out, FormatTables(document, TableFormat::Json));
  }
  // The light is measured against the last entry, here 1000, and turned into sRGB values. Light 1
  // is 12.92 * 0.001 * 255 = 3.29 and gives level 3, light 500 gives 188, and 999 already rounds
  // to 255. Equal light gives equal levels, which are allowed.
  const Outcome light =
      Launch({"tables", "--levels-light", "0,1,10,180,214,500,500,600,700,800,900,950,990,999,1000,1000", "--format=csv"});
  ASSERT_EQ(light.Status, 0) << light.Err;
  EXPECT_EQ(light.Out, FormatTables({std::nullopt,
                                     TablesFromLevels({0, 3, 25, 118, 127, 188, 188, 203, 218, 231, 243, 249, 254, 255,
                                                       255, 255},
                                                      NearestIn::Values),
                                     std::nullopt, TablesOrigin::Levels},
                                    TableFormat::Csv));
}

// A bad tables file stops the run before anything is written: one message
// naming the option, the file and the line or key; exit 1.
TEST_F(Cli, ABadTablesFileIsRefusedBeforeAnythingIsWritten) {
  Words pixels;
  const std::string input = WriteNoiseBmp(PathOf("noise.bmp"), 20, 5, pixels);
  // Good files written by the program itself, from which the bad ones are made by one small change
  // each, so nothing else in them can be the reason for the refusal.
  const std::string json = Launch({"tables", "--format", "json"}).Out;
  const std::string csv = Launch({"tables", "--format", "csv"}).Out;
  const std::string header = Launch({"tables", "--format", "c"}).Out;
  // Changes the first occurrence in a copy. The text searched for has to be there: otherwise
  // replace throws and the test fails at once, which tells that the format of the output has
  // changed.
  const auto edited = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const struct {
    const char* file;
    std::string text;
    std::string message;
  } cases[] = {
      {"picture.json", "GIF89a", "not a tables file (JSON, CSV or C header)"},
      {"short.json", edited(json, "[0, 25, ", "[25, "), "key \"switchPoints\" has 15 entries, not 16"},
      {"key.json", edited(json, "\"floor\"", "\"flor\""), "key \"flor\" is not a key of tables"},
      {"points.json", edited(json, "\"y\": 198", "\"y\": 199"),
       "key \"points\": the points make other tables than the file holds"},
      {"extra.csv", csv + "16,255,255\r\n", "line 18: a row past code 15"},
      {"range.h", edited(header, "{ 14, ", "{ 1400, "), "line 15: CodeValues entry 1400 is outside 0 to 255"},
      {"large.json", json + std::string(MaxTablesFileBytes, ' '), "over 1 MiB, too large to be a tables file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = WriteText(PathOf(c.file), c.text);
    const std::string error = "curvequant-cli: --tables: Cannot read tables from \"" + file + "\": " + c.message + "\n";
    // The tables are read before the output is made, so the refusal leaves no file. The other two
    // commands must give the same message and print nothing.
    const Outcome round = Launch({"round", "--tables", file, input, "--smart", PathOf("out.png")});
    EXPECT_EQ(round.Status, 1);
    EXPECT_EQ(round.Err, error);
    EXPECT_FALSE(fs::exists(PathOf("out.png")));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"stats", "--tables", file, input}, {"tables", "--tables", file, "--format", "c"}}) {
      const Outcome run = Launch(arguments);
      EXPECT_EQ(run.Status, 1) << arguments.front();
      EXPECT_EQ(run.Err, error) << arguments.front();
      EXPECT_EQ(run.Out, "") << arguments.front();
    }
  }
  const Outcome missing = Launch({"stats", "--tables", PathOf("none.json"), input});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Err, "curvequant-cli: --tables: Cannot open file \"" + PathOf("none.json") +
                             "\". No such file or directory\n");
}

TEST_F(Cli, TablesAreGivenOneWayAndEachWayChecksItsNumbers) {
  Words pixels;
  const std::string input = WriteNoiseBmp(PathOf("noise.bmp"), 8, 2, pixels);
  const std::string file = WriteText(PathOf("t.json"), Launch({"tables", "--format", "json"}).Out);
  const std::string usage = "\nTry 'curvequant-cli --help' for more.\n";
  // Errors with status 2 end with the pointer to the help and those with status 1 do not: the
  // first kind is about which options go together, the second about the numbers in them. Light is
  // checked in the same way as levels, must not fall either, and needs a white above 0, by which
  // the others are divided.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string error;
  } cases[] = {
      {{"stats", "--tables", file, "--points", "0,0,10,198,15,252", input}, 2,
       "curvequant-cli: give the tables one way: --points, --tables, --levels or --levels-light" + usage},
      {{"round", "--points", "0,0,10,198,15,252", "--tables=" + file, input, "--smart", PathOf("o.png")}, 2,
       "curvequant-cli: give the tables one way: --points, --tables, --levels or --levels-light" + usage},
      {{"tables", "--levels", TftLevels, "--levels-light", TftLevels}, 2,
       "curvequant-cli: give the tables one way: --points, --tables, --levels or --levels-light" + usage},
      {{"stats", "--tables", "-", "-"}, 2, "curvequant-cli: standard input (-) can be read only once" + usage},
      {{"tables", "--levels", "0,17,34"}, 2, "curvequant-cli: --levels takes sixteen numbers L0,...,L15" + usage},
      {{"tables", "--levels", "0,17,34,51,68,85,102,119,136,153,170,187,204,221,238,256"}, 1,
       "curvequant-cli: --levels: the 16th number, 256, is not in 0 to 255 (Range check error)\n"},
      {{"tables", "--levels", "0,17,34,51,68,85,102,119,136,153,170,187,204,221,238,200"}, 1,
       "curvequant-cli: --levels: the level of code 15, 200, is below the one before; levels must never fall\n"},
      {{"tables", "--levels-light", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,x"}, 1,
       "curvequant-cli: --levels-light: the 16th number, 'x', is no number\n"},
      {{"tables", "--levels-light", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,15,14"}, 1,
       "curvequant-cli: --levels-light: the 16th number, '14', is below the one before; light must never fall\n"},
      {{"tables", "--levels-light", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"}, 1,
       "curvequant-cli: --levels-light: the light of white, Y15, must be above 0\n"},
      {{"tables", "--format", "c", "--name", "2oled"}, 2,
       "curvequant-cli: --name takes a C identifier (letters, digits and _, not first a digit), not '2oled'" + usage},
      {{"tables", "--name", "oled"}, 2, "curvequant-cli: --name names the C header's arrays: it is for --format c" + usage},
      {{"best", "--levels", TftLevels, input}, 2, "curvequant-cli: unknown option '--levels' for best" + usage},
  };
  for (const auto& c : cases) {
    const Outcome run = Launch(c.arguments);
    EXPECT_EQ(run.Status, c.status) << c.arguments[1];
    EXPECT_EQ(run.Err, c.error);
    EXPECT_EQ(run.Out, "");
  }
  EXPECT_FALSE(fs::exists(PathOf("o.png")));
}

// --json and --format json are one switch on every command that prints;
// given together they must agree.
TEST_F(Cli, JsonIsOneSwitchOnEveryCommandThatPrints) {
  Words pixels;
  const std::string input = WriteNoiseBmp(PathOf("noise.bmp"), 12, 6, pixels);
  // Each row is one request in three spellings: the short switch, the named format, and both
  // together in varying order.
  const struct {
    std::vector<std::string> json, format, both;
  } cases[] = {
      {{"tables", "--json"}, {"tables", "--format", "json"}, {"tables", "--format=json", "--json"}},
      {{"stats", "--json", input}, {"stats", "--format", "json", input}, {"stats", "--json", "--format", "json", input}},
      {{"best", "--json", input}, {"best", "--format", "json", input}, {"best", "--format", "json", "--json", input}},
      {{"best", "--tables", "--json", input},
       {"best", "--tables", "--format", "json", input},
       {"best", "--json", "--tables", "--format", "json", input}},
  };
  for (const auto& c : cases) {
    const Outcome json = Launch(c.json);
    EXPECT_EQ(json.Status, 0) << json.Err;
    EXPECT_EQ(json.Err, "");
    EXPECT_TRUE(nlohmann::json::accept(json.Out)) << json.Out;
    for (const auto& same : {c.format, c.both}) {
      const Outcome run = Launch(same);
      EXPECT_EQ(run.Status, 0) << run.Err;
      // The outputs are compared as text, so the spellings must agree in layout as well as in
      // contents.
      EXPECT_EQ(run.Out, json.Out) << same[1];
    }
  }
  // Text stays text, named or not.
  EXPECT_EQ(Launch({"stats", "--format", "text", input}).Out, Launch({"stats", input}).Out);
  EXPECT_EQ(Launch({"tables", "--format", "text"}).Out, Launch({"tables"}).Out);

  // When the two disagree, the run is refused, and neither spelling wins by its place. round
  // prints no report, so the switch is unknown there and no picture is written.
  ExpectUsageErrors({
      {{"tables", "--json", "--format", "csv"}, "--json and --format csv disagree: give one of them"},
      {{"stats", "--format", "text", "--json", input}, "--json and --format text disagree: give one of them"},
      {{"best", "--tables", "--format=c", "--json", input}, "--json and --format c disagree: give one of them"},
      {{"stats", "--format", "csv", input}, "--format csv is for tables: stats prints text or json"},
      {{"best", "--format", "csv", "--x", "any", input}, "--format csv is for best --tables: best prints text or json"},
      {{"round", input, "--json", "--smart", PathOf("o.png")}, "unknown option '--json' for round"},
  });
  EXPECT_FALSE(fs::exists(PathOf("o.png")));
}

// COMMAND --help and help COMMAND print that command's part alone: its
// forms and the options it takes, each line as the whole help has it.
TEST_F(Cli, EachCommandHasItsOwnHelp) {
  const Outcome whole = Launch({"--help"});
  EXPECT_EQ(Launch({"help"}).Out, whole.Out);
  // Each command lists words that its help must have and words that belong to other commands. The
  // bracket or spaces after a command's name make sure that its form is meant and not a mention in
  // running text.
  const struct {
    std::string command;
    std::vector<std::string> has, hasNot;
  } cases[] = {
      {"tables", {"  tables [--points P", "--levels-light Y0", "--format text|csv|json|c", "--name PREFIX", "--json"},
       {"  round [", "  stats [", "  best [", "--dither", "--png-level", "--max-memory", "--floor", "--x X1"}},
      {"round", {"  round [TABLES]", "--simple, --smart, --difference", "--png-level 0-9", "--dither none", "--tables FILE",
                 "--codes OUT", "--layout grey4|rgb444|rgbx4444|xrgb4444", "--nibbles low|high", "--endian little|big",
                 "--name PREFIX"},
       {"  tables [", "  stats [", "  best ", "--json", "--format", "--floor"}},
      {"stats", {"  stats [TABLES]", "--json", "--format", "--max-memory MIB", "--levels L0"},
       {"  tables [", "  round [", "  best ", "--png-level", "--simple", "--x X1", "--name"}},
      {"best", {"  best [--x X|any]", "  best --tables [--black]", "--floor 0|8", "--x X1,X2,X3", "--name PREFIX"},
       {"  tables [", "  round [", "  stats [", "--png-level", "--levels L0", "--points X1"}},
  };
  for (const auto& c : cases) {
    const Outcome help = Launch({c.command, "--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Err, "");
    EXPECT_EQ(Launch({"help", c.command}).Out, help.Out);
    // Round, with its many outputs, takes more than half of the whole.
    EXPECT_LT(help.Out.size(), whole.Out.size() * 2 / 3) << c.command;
    for (const std::string& word : c.has) EXPECT_NE(help.Out.find(word), std::string::npos) << c.command << ": " << word;
    for (const std::string& word : c.hasNot) EXPECT_EQ(help.Out.find(word), std::string::npos) << c.command << ": " << word;
    // Its forms and options are the whole help's own lines.
    std::istringstream lines(help.Out);
    // Lines that start with two spaces are the forms and options. Each must stand in the whole
    // help as a complete line, so the two cannot drift apart. The line about "this help" is left
    // out of the comparison.
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("  ", 0) == 0 && line.find("this help") == std::string::npos) {
        EXPECT_NE(whole.Out.find(line + "\n"), std::string::npos) << c.command << ": " << line;
      }
  }
  // Options before --help are read as usual; what follows it is not.
  EXPECT_EQ(Launch({"stats", "--json", "--help", "--colour"}).Out, Launch({"stats", "--help"}).Out);

  // A wrong option in front of --help is still an error, as the words are read from the left,
  // whereas the run above shows that one behind it is not looked at.
  ExpectUsageErrors({
      {{"help", "frobnicate"}, "unknown command 'frobnicate'"},
      {{"help", "stats", "best"}, "help takes one command at most"},
      {{"stats", "--colour", "--help"}, "unknown option '--colour' for stats"},
  });
}

// Switching points that fall make tables, as the rules allow, with a warning
// of where they first fall; never a refusal.
TEST_F(Cli, PointsThatFallMakeTablesWithAWarning) {
  Words pixels;
  const std::string input = WriteNoiseBmp(PathOf("noise.bmp"), 8, 2, pixels);
  const std::string warning = "curvequant-cli: --points: warning: the switching points fall between codes ";
  // Through 0,255, 8,128 and 15,0 the curve is 208.25 + 32 = 240.25 at code 1 and 165.75 + 59.43 =
  // 225.18 at code 2, which switch at 240 and 225. Code 0 switches at 0 whatever its point says,
  // so the first fall lies between codes 1 and 2.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      // Falling from code 1 on: 0, 240, 225, ...
      {{"tables", "--points", "0,255,8,128,15,0"}, warning + "1 and 2: such tables skip codes\n"},
      // Rising to 202, 204 at codes 8 and 9, then 200 at code 10.
      {{"tables", "--points", "0,0,10,200,15,100", "--format", "csv"}, warning + "9 and 10: such tables skip codes\n"},
      {{"stats", "--points", "0,0,10,200,15,100", input}, warning + "9 and 10: such tables skip codes\n"},
      {{"round", "--points=0,255,8,128,15,0", input, "--smart", PathOf("fall.png")},
       warning + "1 and 2: such tables skip codes\n"},
      // Rising points say nothing.
      {{"tables", "--points", "0,0,10,198,15,252"}, ""},
  };
  for (const auto& c : cases) {
    const Outcome run = Launch(c.arguments);
    // A warning leaves the status at 0 and the work done: the tables or figures are still printed,
    // and round still writes its picture.
    EXPECT_EQ(run.Status, 0) << c.arguments[2];
    EXPECT_EQ(run.Err, c.error);
    if (c.arguments.front() != "round") {
      EXPECT_NE(run.Out, "") << c.arguments[2];
    }
  }
  EXPECT_TRUE(fs::exists(PathOf("fall.png")));
  // The tables are the rules' own: code 1 switches at 240, code 2 at 225.
  EXPECT_NE(Launch({"tables", "--points", "0,255,8,128,15,0"}).Out.find("   1              240    234\n   2              225"),
            std::string::npos);
}

// Linear light chooses the nearest level wherever levels are given, a file
// of levels included, and how any dither mixes: there it is taken.
TEST_F(Cli, LinearIsTakenWhereverItChangesTheOutcome) {
  Words pixels;
  const std::string input = WriteNoiseBmp(PathOf("noise.bmp"), 8, 2, pixels);
  const std::string levels = WriteText(PathOf("levels.json"), Launch({"tables", "--levels", TftLevels, "--format", "json"}).Out);
  // In the cases with levels the option decides which level is nearest, and in those with a dither
  // how the colours are mixed. The file saved above counts as levels, because its tables were made
  // from levels. An empty standard error shows that the option was taken without complaint.
  const std::vector<std::string> cases[] = {
      {"tables", "--levels", TftLevels, "--linear"},
      {"tables", "--linear", "--levels-light", "0.3,2,5,9,15,22,31,42,55,70,87,106,128,152,178,206"},
      {"tables", "--tables", levels, "--linear"},
      {"stats", "--linear", "--dither", "ordered", input},
      {"best", "--dither", "fs", "--linear", "--x", "0,10,15", input},
      {"round", input, "--levels", TftLevels, "--linear", "--smart", PathOf("o.png")},
  };
  for (const auto& arguments : cases) {
    const Outcome run = Launch(arguments);
    EXPECT_EQ(run.Status, 0) << arguments[1] << ": " << run.Err;
    EXPECT_EQ(run.Err, "");
  }
}

namespace {

// round --uniform writes the uniform posterize of every pixel: the window's
// own without a dither, and dithered as the library dithers the other two
// roundings with one, whether it is written alone or beside them.
TEST_F(Cli, RoundUniformWritesTheUniformPosterizeDitheredAsTheOthers) {
  const int width = 301, height = 77;
  Words original = WriteRampBmp(PathOf("ramp.bmp"), width, height);
  const CodeTables tables = TablesOf({0, 0, 10, 198, 15, 252});
  const PixelRows from = RowsOf(original, width, height);
  Words plain(original.size());
  {
    Words simple(original.size()), smart(original.size()), difference(original.size());
    // Fills four pictures in one call, of which just the uniform one is kept; the empty choice in
    // the second place means no dither. The others need buffers of their own all the same.
    RoundPicture(tables, {}, from,
                 {RowsOf(simple, width, height), RowsOf(smart, width, height), RowsOf(plain, width, height),
                  RowsOf(difference, width, height)});
  }
  for (const auto& d : Dithers) {
    SCOPED_TRACE(d.name);
    Words uniform = plain, smart(original.size());
    if (d.choice.Way == Dither::None) {
      // The simple rounding is not wanted here, so both results go to one buffer, and the test
      // relies on the smart one being what is left in it.
      RoundColors(tables, from, RowsOf(smart, width, height), RowsOf(smart, width, height));
    } else {
      DitherPicture(UniformRule(), d.choice.Way, d.choice.Light, from, RowsOf(uniform, width, height));
      DitherPicture(SmartRule(tables), d.choice.Way, d.choice.Light, from, RowsOf(smart, width, height));
      // The dither must change the picture, or the comparison below could not tell a dithered
      // output from a plain one.
      EXPECT_NE(uniform, plain);
    }
    std::vector<std::string> alone = {"round", PathOf("ramp.bmp"), "--uniform", PathOf("alone.png")};
    std::vector<std::string> beside = {"round", PathOf("ramp.bmp"), "--smart", PathOf("smart.png"), "--uniform",
                                       PathOf("beside.png")};
    // Both command lines get the dither's options at their end, after the outputs.
    for (auto* arguments : {&alone, &beside}) {
      arguments->insert(arguments->end(), d.options.begin(), d.options.end());
      const Outcome run = Launch(*arguments);
      ASSERT_EQ(run.Status, 0) << run.Err;
      EXPECT_EQ(run.Err, "");
    }
    EXPECT_EQ(Decoded(PathOf("alone.png")).Pixels, uniform);
    EXPECT_EQ(Decoded(PathOf("beside.png")).Pixels, uniform);
    EXPECT_EQ(Decoded(PathOf("smart.png")).Pixels, smart);
  }
}

// --uniform follows the rules of round's other outputs: a PNG name, never
// the input or another output, given once, standard output for "-".
TEST_F(Cli, RoundUniformIsAnOutputAsTheOthersAre) {
  Words pixels;
  const std::string input = WriteNoiseBmp(PathOf("in.bmp"), 8, 4, pixels);
  const std::string before = ReadText(input);
  // An empty list of outputs is a case of its own: round with nothing to write is refused and
  // names the options that would do. The name's ending is checked before it is asked whether the
  // output is the input, so the input's own .bmp name gives the message about PNG.
  ExpectRoundRefuses(input, {
      {{"--uniform", PathOf("out.jpg")}, "--uniform " + PathOf("out.jpg") + ": round writes PNG pictures"},
      {{"--uniform", input}, "--uniform " + input + ": round writes PNG pictures"},
      {{"--smart", PathOf("a.png"), "--uniform", PathOf("a.png")},
       "--uniform " + PathOf("a.png") + ": is also the output of --smart"},
      {{"--uniform", PathOf("a.png"), "--uniform", PathOf("b.png")}, "option --uniform is given twice"},
      {{"--uniform", "-", "--simple", "-"}, "only one picture can go to standard output (-)"},
      {{}, "round needs --simple, --smart, --uniform, --difference or --codes"},
  });
  fs::create_symlink(input, PathOf("alias.png"));
  EXPECT_EQ(Launch({"round", input, "--uniform", PathOf("alias.png")}).Status, 2);
  EXPECT_EQ(ReadText(input), before);
  // No output of the refused runs is there, not even the one that was named correctly beside a
  // wrong one.
  EXPECT_EQ(Listing(), (std::set<std::string>{"alias.png", "in.bmp", "stderr", "stdout"}));

  // Standard output takes it as it takes the others.
  const Outcome file = Launch({"round", input, "--uniform", PathOf("uniform.png")});
  ASSERT_EQ(file.Status, 0) << file.Err;
  const Outcome streamed = Launch({"round", input, "--uniform", "-", "--smart", PathOf("smart.png")});
  ASSERT_EQ(streamed.Status, 0) << streamed.Err;
  const std::vector<std::uint8_t> png(streamed.Out.begin(), streamed.Out.end());
  WholePicture fromPipe;
  DecodePicture(PictureKind::Png, MemorySource(png), fromPipe);
  // The pixels are compared and not the bytes of the files, since it is the picture that must be
  // the same in both places.
  EXPECT_EQ(fromPipe.Pixels, Decoded(PathOf("uniform.png")).Pixels);

  // round's help tells of it, stats' does not.
  EXPECT_NE(Launch({"round", "--help"}).Out.find("\n  --uniform OUT.png             where round writes the uniform posterize,\n"),
            std::string::npos);
  EXPECT_EQ(Launch({"stats", "--help"}).Out.find("--uniform"), std::string::npos);
}

// A picture's or the codes' bytes sent to a terminal would garble it: every
// output of round refuses standard output there, before any work.
TEST_F(Cli, RoundSendsNoPictureToATerminal) {
  Words pixels;
  const std::string input = WriteNoiseBmp(PathOf("in.bmp"), 8, 4, pixels);
  for (const char* option : {"--simple", "--smart", "--difference", "--uniform", "--codes"}) {
    SCOPED_TRACE(option);
    // A new terminal for each option, since reading the one before went on until it closed. No
    // size is set: it matters just that standard output is a terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string program = CURVEQUANT_CLI, command = "round", file = input, output = option, dash = "-";
    std::vector<char*> argv = {program.data(), command.data(), file.data(), output.data(), dash.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, ptsname(master), O_RDWR, 0);
    // Standard error goes to a file, so that the message can be told from what the terminal
    // receives, which must be nothing.
    posix_spawn_file_actions_addopen(&actions, 2, PathOf("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::string shown;
    // Read to the end before the wait, and a terminal that stays open past the limit is a failure,
    // not a test that hangs.
    EXPECT_TRUE(ReadUntilClosed(master, shown, RunLimit));
    int status = 0;
    EXPECT_TRUE(WaitForChild(child, status, RunLimit)) << "curvequant-cli did not end (killed)";
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(shown, "");
    EXPECT_EQ(ReadText(PathOf("stderr")), "curvequant-cli: " + std::string(option) +
                                              " -: standard output is a terminal; send the picture to a file or a "
                                              "pipe\nTry 'curvequant-cli --help' for more.\n");
  }
}

// The command line reads a file by what it holds: a picture named for
// another kind, or for none, is read as its own kind with a warning that
// names it, and gives what the rightly named file gives. The window keeps
// its rule: the name decides there.
TEST_F(Cli, AFileNamedForAnotherKindIsReadByItsContentWithAWarning) {
  Words pixels;
  WriteNoiseBmp(PathOf("noise.bmp"), 37, 23, pixels);
  WritePngAndJpeg(PathOf("noise.png"), PathOf("noise.jpg"), 37, 23, pixels);
  // Each row is a file with the right name, the name it is copied to, and the warning. Large
  // letters in an ending count as the same kind, and a name without an ending, or with one of no
  // picture, takes the warning as well.
  const struct {
    std::string rightly, misnamed, warning;
  } cases[] = {
      {"noise.png", "photo.jpg", "\"photo.jpg\" is a PNG picture; read as PNG"},
      {"noise.png", "photo.JPEG", "\"photo.JPEG\" is a PNG picture; read as PNG"},
      {"noise.jpg", "photo.bmp", "\"photo.bmp\" is a JPEG picture; read as JPEG"},
      {"noise.bmp", "photo.png", "\"photo.png\" is a BMP picture; read as BMP"},
      {"noise.jpg", "photo", "\"photo\" is a JPEG picture; read as JPEG"},
      {"noise.png", "notes.txt", "\"notes.txt\" is a PNG picture; read as PNG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.misnamed);
    fs::copy_file(PathOf(c.rightly), PathOf(c.misnamed), fs::copy_options::overwrite_existing);
    const std::string said = "curvequant-cli: " + PathOf(c.misnamed) + ": warning: " + c.warning + "\n";

    const Outcome expected = Launch({"stats", "--json", PathOf(c.rightly)});
    const Outcome stats = Launch({"stats", "--json", PathOf(c.misnamed)});
    EXPECT_EQ(stats.Status, 0);
    EXPECT_EQ(stats.Err, said);
    const nlohmann::json got = nlohmann::json::parse(stats.Out), wanted = nlohmann::json::parse(expected.Out);
    // The totals are compared and not the whole documents, because the names and the warnings
    // differ between the two runs. The warning in the JSON has neither the program's name nor the
    // path in front.
    EXPECT_EQ(got["total"], wanted["total"]);
    EXPECT_EQ(got["files"][0]["warnings"], nlohmann::json::array({c.warning}));

    const Outcome round = Launch({"round", PathOf(c.misnamed), "--smart", PathOf("smart.png")});
    EXPECT_EQ(round.Status, 0);
    EXPECT_EQ(round.Err, said);
    ASSERT_EQ(Launch({"round", PathOf(c.rightly), "--smart", PathOf("rightly.png")}).Status, 0);
    EXPECT_EQ(Decoded(PathOf("smart.png")).Pixels, Decoded(PathOf("rightly.png")).Pixels);

  }
  // Told once, though best reads the file twice.
  const Outcome best = Launch({"best", "--x", "0,10,15", PathOf("photo.jpg")});
  EXPECT_EQ(best.Status, 0);
  EXPECT_EQ(best.Err, "curvequant-cli: " + PathOf("photo.jpg") + ": warning: \"photo.jpg\" is a PNG picture; read as PNG\n");

  // Content of no known kind keeps the error its name gives.
  std::ofstream(PathOf("text.png")) << "not a picture";
  std::ofstream(PathOf("text.bmp")) << "not a picture";
  std::ofstream(PathOf("text.dat")) << "not a picture";
  // Without a known beginning the name decides: ".png" and ".bmp" go to their decoders, which fail
  // in their own words, and an unknown ending is refused. That refusal comes first even when the
  // file does not exist, while a missing file with a picture's ending is reported as one that
  // cannot be opened.
  const struct {
    std::string file, error;
  } refused[] = {
      {"text.png", "PNG error: end of stream"},
      {"text.bmp", "Stream read error"},
      {"text.dat", "Cannot load \"text.dat\": only .bmp, .jpg and .png pictures can be loaded"},
      {"missing.dat", "Cannot load \"missing.dat\": only .bmp, .jpg and .png pictures can be loaded"},
      {"missing.jpg", "Cannot open file \"" + PathOf("missing.jpg") + "\". No such file or directory"},
  };
  for (const auto& r : refused) {
    const Outcome run = Launch({"stats", PathOf(r.file)});
    EXPECT_EQ(run.Status, 1) << r.file;
    EXPECT_EQ(run.Err, "curvequant-cli: " + PathOf(r.file) + ": " + r.error + "\n");
  }

  // A broken picture named for another kind fails as its own kind, unwarned.
  std::vector<std::uint8_t> cut = ReadBytes(PathOf("noise.png"));
  // The signature at the start survives the cut, so the content still says PNG under either name.
  cut.resize(cut.size() / 2);
  WriteFile(PathOf("cut.jpg"), cut);
  WriteFile(PathOf("cut.png"), cut);
  const Outcome misnamed = Launch({"stats", PathOf("cut.jpg")}), rightly = Launch({"stats", PathOf("cut.png")});
  EXPECT_EQ(misnamed.Status, 1);
  // Takes the other run's message without its beginning, which holds the other path, and puts this
  // file's name in front. The two must then be equal, so the wrong name adds no warning when the
  // picture fails.
  EXPECT_EQ(misnamed.Err, "curvequant-cli: " + PathOf("cut.jpg") +
                             rightly.Err.substr(("curvequant-cli: " + PathOf("cut.png")).size()));
  EXPECT_NE(rightly.Err.find("PNG"), std::string::npos) << rightly.Err;
}

// A JPEG cut short, as it is named and named for another kind.
void WriteCutJpegs(const std::string& jpg, const std::string& png) {
  std::vector<std::uint8_t> jpeg = EncodeJpeg({.Width = 64, .Height = 64}, [](int y, std::span<std::uint8_t> row) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 7 + y * 3);
  });
  // Half the data leave the headers whole, so both copies are recognised as JPEG by their first
  // bytes and give libjpeg's two warnings.
  jpeg.resize(jpeg.size() / 2);
  WriteFile(jpg, jpeg);
  WriteFile(png, jpeg);
}

// A warning is part of its file's record in every JSON with records of
// files, in the order they were told; a clean file's list is empty.
TEST_F(Cli, EachFilesWarningsArePartOfItsJsonRecord) {
  WriteCutJpegs(PathOf("cut.jpg"), PathOf("cut.png"));
  Words pixels;
  const std::string clean = WriteNoiseBmp(PathOf("clean.bmp"), 20, 10, pixels);
  const nlohmann::json libjpeg = {"Premature end of JPEG file", "Corrupt JPEG data: premature end of data segment"};
  nlohmann::json misnamed = {"\"cut.png\" is a JPEG picture; read as JPEG"};
  // The expected list is the warning about the name followed by libjpeg's two, in the order in
  // which they arise: the kind is found before the decoding starts.
  misnamed.insert(misnamed.end(), libjpeg.begin(), libjpeg.end());
  // The fixed x's keep the search short. With a dither, best and best --tables need the pixels
  // again after the counting, so these runs also show that a second reading does not repeat the
  // warnings.
  const std::vector<std::string> runs[] = {
      {"stats", "--json"},
      {"stats", "--json", "--dither", "ordered"},
      {"best", "--json", "--x", "0,10,15"},
      {"best", "--json", "--x", "0,10,15", "--dither", "fs"},
      {"best", "--tables", "--json"},
      {"best", "--tables", "--format", "json", "--dither", "fs"},
  };
  for (std::vector<std::string> arguments : runs) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1] + " " + arguments.back());
    // The clean file stands between the two cut ones, so warnings kept for the wrong file would
    // show up in its record.
    arguments.insert(arguments.end(), {PathOf("cut.jpg"), clean, PathOf("cut.png")});
    const Outcome run = Launch(arguments);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const nlohmann::json files = nlohmann::json::parse(run.Out)["files"];
    ASSERT_EQ(files.size(), 3u) << run.Out;
    EXPECT_EQ(files[0]["file"], PathOf("cut.jpg"));
    EXPECT_EQ(files[0]["warnings"], libjpeg);
    EXPECT_EQ(files[1]["warnings"], nlohmann::json::array());
    EXPECT_EQ(files[2]["warnings"], misnamed);
    // Standard error tells each once, the kind first.
    EXPECT_EQ(run.Err, "curvequant-cli: " + PathOf("cut.jpg") + ": warning: Premature end of JPEG file\n" +
                           "curvequant-cli: " + PathOf("cut.jpg") +
                           ": warning: Corrupt JPEG data: premature end of data segment\n" + "curvequant-cli: " +
                           PathOf("cut.png") + ": warning: \"cut.png\" is a JPEG picture; read as JPEG\n" +
                           "curvequant-cli: " + PathOf("cut.png") + ": warning: Premature end of JPEG file\n" +
                           "curvequant-cli: " + PathOf("cut.png") +
                           ": warning: Corrupt JPEG data: premature end of data segment\n");
  }
}

// best --tables for scripts lists the files that failed as stats does, and
// prints one document even when every file failed; a fitted file with its
// record still reads back as tables.
TEST_F(Cli, BestTablesJsonListsTheErrorsInOneDocument) {
  Words pixels;
  const std::string good = WriteNoiseBmp(PathOf("good.bmp"), 20, 10, pixels);
  std::ofstream(PathOf("empty.bmp")).flush();
  const nlohmann::ordered_json empty = {{"file", PathOf("empty.bmp")}, {"message", "The picture has no pixels"}};
  const nlohmann::ordered_json missing = {
      {"file", PathOf("missing.png")},
      {"message", "Cannot open file \"" + PathOf("missing.png") + "\". No such file or directory"}};
  // The same two errors as the JSON values above, but as the exact text, with the quotes inside
  // the message escaped. The documents at the end of the test are compared as text and need it in
  // this form.
  const std::string errors = "[{\"file\": \"" + PathOf("empty.bmp") +
                             "\", \"message\": \"The picture has no pixels\"}, {\"file\": \"" + PathOf("missing.png") +
                             "\", \"message\": \"Cannot open file \\\"" + PathOf("missing.png") +
                             "\\\". No such file or directory\"}]";
  // Nothing was fitted: no tables measured anything.
  const std::string measured = "  \"measuredWith\": {\"tables\": null, \"dither\": \"none\", \"linear\": false, "
                               "\"version\": \"" CURVEQUANT_VERSION "\"},\n";

  // One file of three is good. The tables are fitted to it alone, and the status still says that
  // something failed.
  const Outcome some = Launch({"best", "--tables", "--json", PathOf("empty.bmp"), good, PathOf("missing.png")});
  EXPECT_EQ(some.Status, 1);
  const nlohmann::ordered_json fitted = nlohmann::ordered_json::parse(some.Out);
  EXPECT_EQ(fitted["errors"], nlohmann::ordered_json::array({empty, missing}));
  ASSERT_EQ(fitted["files"].size(), 1u) << some.Out;
  EXPECT_EQ(fitted["files"][0]["file"], good);
  EXPECT_EQ(fitted["files"][0]["warnings"], nlohmann::ordered_json::array());
  const Outcome alone = Launch({"best", "--tables", "--format", "json", good});
  ASSERT_EQ(alone.Status, 0) << alone.Err;
  nlohmann::ordered_json tables = nlohmann::ordered_json::parse(alone.Out);
  // The run without the bad files differs in its list of errors alone. With the other's list put
  // in, the two documents must be equal, so the failed files have no share in the tables, figures
  // or total.
  tables["errors"] = fitted["errors"];
  EXPECT_EQ(fitted, tables) << "the same tables, from the file that was read";

  const std::string file = WriteText(PathOf("fitted.json"), some.Out);
  const Outcome reread = Launch({"stats", "--json", "--tables", file, good});
  ASSERT_EQ(reread.Status, 0) << reread.Err;
  EXPECT_EQ(nlohmann::json::parse(reread.Out)["total"]["smart"]["mse"], nlohmann::json(fitted["figures"]["smart"]["mse"]));

  // When nothing could be read, the keys of a tables file are still there, with null for their
  // values, so a script need not ask whether they exist. The constraints are listed just when some
  // were asked for. CSV has no place for errors and prints nothing.
  const struct {
    std::vector<std::string> options;
    std::string document;
  } failed[] = {
      {{"--json"},
       "{\n  \"points\": null,\n  \"curve\": null,\n  \"switchPoints\": null,\n  \"codeValues\": null,\n"
       "  \"floor\": null,\n  \"figures\": null,\n" + measured + "  \"files\": [],\n  \"errors\": " + errors +
           ",\n  \"total\": null\n}\n"},
      {{"--format", "json", "--rising"},
       "{\n  \"points\": null,\n  \"curve\": null,\n  \"switchPoints\": null,\n  \"codeValues\": null,\n"
       "  \"floor\": null,\n  \"constraints\": {\"black\": false, \"white\": false, \"rising\": true, \"floor\": 8},\n"
       "  \"figures\": null,\n" + measured + "  \"files\": [],\n  \"errors\": " + errors + ",\n  \"total\": null\n}\n"},
      {{"--format", "csv"}, ""},
  };
  for (const auto& f : failed) {
    std::vector<std::string> arguments = {"best", "--tables"};
    arguments.insert(arguments.end(), f.options.begin(), f.options.end());
    arguments.insert(arguments.end(), {PathOf("empty.bmp"), PathOf("missing.png")});
    const Outcome run = Launch(arguments);
    EXPECT_EQ(run.Status, 1) << f.options[0];
    EXPECT_EQ(run.Out, f.document);
    EXPECT_EQ(run.Err, "curvequant-cli: " + PathOf("empty.bmp") + ": The picture has no pixels\ncurvequant-cli: " +
                           PathOf("missing.png") + ": Cannot open file \"" + PathOf("missing.png") +
                           "\". No such file or directory\n");
  }
}

// The uniform posterize's figures are those of the plain posterize, as
// the window gives them; with a dither, stats says so.
TEST_F(Cli, StatsSaysTheUniformFiguresArePlainWhenTheOthersAreDithered) {
  const int width = 301, height = 77;
  Words original = WriteRampBmp(PathOf("ramp.bmp"), width, height);
  const PixelRows from = RowsOf(original, width, height);
  const RoundingFigures figures = MeasureRoundings(CountChannels(from), TablesOf({0, 0, 10, 198, 15, 252}));
  // Left open at the end, because with a dither one more key follows inside the same braces.
  const std::string plain = "\"uniform\": {\"mse\": " + Number(figures.Uniform.Mse()) + ", \"psnr\": " +
                            Number(Psnr(figures.Uniform.Mse()));
  for (const auto& d : Dithers) {
    SCOPED_TRACE(d.name);
    const bool dithered = d.choice.Way != Dither::None;
    std::vector<std::string> arguments = {"stats", "--json", PathOf("ramp.bmp")};
    arguments.insert(arguments.end(), d.options.begin(), d.options.end());
    const Outcome json = Launch(arguments);
    ASSERT_EQ(json.Status, 0) << json.Err;
    const std::string figure = plain + (dithered ? ", \"dithered\": false}" : "}");
    // The first find must hit the file's record, and the second, starting one character later, the
    // total's.
    const std::size_t file = json.Out.find(figure), total = json.Out.find(figure, file + 1);
    EXPECT_NE(file, std::string::npos) << figure << "\n" << json.Out;
    EXPECT_NE(total, std::string::npos) << "the total's too";

    arguments.erase(arguments.begin() + 1);
    const Outcome text = Launch(arguments);
    ASSERT_EQ(text.Status, 0) << text.Err;
    // The rounding's name above its columns.
    const std::vector<std::string> rows = FigureTableOf(text.Out);
    ASSERT_EQ(rows.size(), 4u) << text.Out;
    const std::string& head = rows[0];
    // The heading changes its wording with a dither, and the columns move with it. The word
    // "plain" must not appear in the text at all when nothing was dithered.
    EXPECT_NE(head.find(dithered ? "  plain uniform  16 levels" : "  uniform   16 levels"), std::string::npos) << head;
    EXPECT_EQ(text.Out.find("plain") != std::string::npos, dithered) << text.Out;
  }
}

}  // namespace

namespace {

// The version every report records.
const std::string VersionLine = "version  curvequant-cli " CURVEQUANT_VERSION;

// Compares whole lines, so a line with something added at its end does not count, as it would with
// a plain search in the text.
bool HasLine(const std::string& text, const std::string& line) {
  const std::vector<std::string> lines = Lines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The cast matters where char is signed: bytes from 0x80 up would be negative there and pass the
// comparison.
bool AllAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// stats, best and best --tables report alike: what measured the figures,
// the same two lines of headings, a row a file and the total, in text; the
// same record and figures in JSON. Each measures what the others would with
// the same tables.
TEST_F(Cli, StatsBestAndBestTablesReportTheSameFiguresAlike) {
  const std::vector<std::string> files = WriteDarkAndLight();
  const std::vector<std::string> dither = {"--dither", "ordered", "--linear"};
  const auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), dither.begin(), dither.end());
    arguments.insert(arguments.end(), files.begin(), files.end());
    const Outcome outcome = Launch(arguments);
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    EXPECT_EQ(outcome.Err, "");
    return outcome.Out;
  };
  const nlohmann::json found = nlohmann::json::parse(run({"best", "--json", "--x", "0,10,15"}));
  const std::vector<int> y = found["y"];
  // The y's that best found are given to stats as points, so both commands measure with the same
  // curve and must print the same table.
  const std::string points = "0," + std::to_string(y[0]) + ",10," + std::to_string(y[1]) + ",15," + std::to_string(y[2]);
  const std::string fitted = WriteText(PathOf("fitted.json"), run({"best", "--tables", "--json"}));
  const std::string curve = "tables   points (0, " + std::to_string(y[0]) + "), (10, " + std::to_string(y[1]) +
                            "), (15, " + std::to_string(y[2]) + ")";
  // The order of the rows matters. Results are kept under the command's name, so "best --tables"
  // replaces what "best --x" left under "best", and the last row, which reads the fitted file, is
  // compared with the fitted tables as intended.
  const struct {
    std::vector<std::string> arguments;
    std::string tables;  // the record's first line
    std::string sameAs;  // a case with the same tables: the same figures
  } cases[] = {
      {{"stats", "--points", points}, curve, ""},
      {{"best", "--x", "0,10,15"}, curve, "stats"},
      {{"best", "--tables"}, "tables   fitted to the files (floor 8)", ""},
      {{"stats", "--tables", fitted}, "tables   file " + fitted + ", fitted", "best"},
  };
  std::map<std::string, std::vector<std::string>> tablesOf;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    const std::string text = run(c.arguments);
    for (const std::string& line : {c.tables, std::string("dither   ordered"), std::string("light    linear"), VersionLine})
      EXPECT_TRUE(HasLine(text, line)) << line << "\n" << text;
    const std::vector<std::string> rows = FigureTableOf(text);
    ASSERT_EQ(rows.size(), 5u) << text;
    // The uniform posterize is not dithered, and says so.
    EXPECT_EQ(CellsOf(rows[0]), (std::vector<std::string>{"simple", "smart", "plain", "uniform", "16", "levels"}));
    EXPECT_EQ(CellsOf(rows[1]),
              (std::vector<std::string>{"file", "pixels", "PSNR", "SSIM", "PSNR", "SSIM", "PSNR", "PSNR"}));
    // Each name whole, or cut in its middle where the folder is long.
    for (std::size_t i = 0; i < 2; ++i) {
      // A name that was cut must still end with "/" and the file's own name, so that the row can
      // be told from the others. How much is cut depends on the length of the scratch folder's
      // path.
      const std::string name = CellsOf(rows[2 + i])[0], end = "/" + fs::path(files[i]).filename().string();
      EXPECT_TRUE(name == files[i] || (name.find("…") != std::string::npos &&
                                       name.substr(name.size() - end.size()) == end))
          << rows[2 + i];
    }
    EXPECT_EQ(rows[4].rfind("total ", 0), 0u) << rows[4];
    if (!c.sameAs.empty()) {
      EXPECT_EQ(rows, tablesOf[c.sameAs]);
    }
    tablesOf[c.arguments[0]] = rows;

    std::vector<std::string> json = c.arguments;
    json.push_back("--json");
    const nlohmann::json report = nlohmann::json::parse(run(json));
    EXPECT_EQ(report["measuredWith"]["dither"], "ordered");
    EXPECT_EQ(report["measuredWith"]["linear"], true);
    EXPECT_EQ(report["measuredWith"]["version"], CURVEQUANT_VERSION);
    ASSERT_EQ(report["files"].size(), 2u);
    EXPECT_EQ(report["files"][1]["file"], files[1]);
    EXPECT_EQ(report["errors"], nlohmann::json::array());
    for (const char* rounding : {"simple", "smart"}) EXPECT_TRUE(report["total"][rounding]["ssim"].is_number());
    // Cell 7 of the total is the smart rounding's SSIM, and the number in the JSON, written as the
    // text table writes it, must be the same.
    EXPECT_EQ(SsimText(report["total"]["smart"]["ssim"].get<double>()), CellsOf(rows[4])[7]);
    // 600 pixels of the dark picture and 187 of the light one make 787.
    EXPECT_EQ(report["total"]["pixels"], 30 * 20 + 17 * 11);
  }
}

// best shows the tables of the curve it found, as the tables command
// prints them, and gives them in JSON as a tables file has them.
TEST_F(Cli, BestPrintsTheTablesOfTheCurveItFound) {
  const std::vector<std::string> files = WriteDarkAndLight();
  WorkerPool pool;
  const std::optional<BestCurve> best = FindBestCurve(pool, CountedTogether(files).Pooled(), {0, 8, 15});
  ASSERT_TRUE(best);
  // The found y's are joined with the fixed x's into points, from which the library makes the
  // tables the program has to print.
  const CodePoints points{0, best->Y1, 8, best->Y2, 15, best->Y3};
  const CodeTables tables = TablesOf(points);

  const Outcome text = Launch({"best", "--x", "0,8,15", files[0], files[1]});
  ASSERT_EQ(text.Status, 0) << text.Err;
  // The text begins with the line of the curve, then the tables as the tables command prints them,
  // then the record of what measured the figures, with an empty line after each of the first two
  // parts.
  EXPECT_EQ(text.Out.rfind(BestCurveLine(best->Y1, best->Y2, best->Y3) + "\n\n" +
                               FormatTables({points, tables, std::nullopt}, TableFormat::Text) + "\n" +
                               "tables   points " + PointsText(points) + "\n",
                           0),
            0u)
      << text.Out;

  const Outcome json = Launch({"best", "--x", "0,8,15", "--json", files[0], files[1]});
  ASSERT_EQ(json.Status, 0) << json.Err;
  const nlohmann::json report = nlohmann::json::parse(json.Out);
  EXPECT_EQ(report["switchPoints"], nlohmann::json(tables.SwitchPoints));
  EXPECT_EQ(report["codeValues"], nlohmann::json(tables.CodeValues));
  EXPECT_EQ(report["measuredWith"]["tables"],
            nlohmann::json::parse("{\"from\": \"points\", \"points\": [{\"x\": 0, \"y\": " + std::to_string(best->Y1) +
                                  "}, {\"x\": 8, \"y\": " + std::to_string(best->Y2) + "}, {\"x\": 15, \"y\": " +
                                  std::to_string(best->Y3) + "}]}"));
}

// The narrow table fits 100 columns, however long a name: its middle is
// cut. --wide shows every MSE beside its PSNR and the names whole.
TEST_F(Cli, TheNarrowTableFitsAHundredColumnsAndWideAddsTheMse) {
  Words pixels;
  // 78 characters for the name alone, and the folder's path comes in front, so together with the
  // figures the row cannot fit into 100 columns uncut.
  const std::string longName = std::string(70, 'n') + "-end.bmp";
  const std::string path = WriteNoiseBmp(PathOf(longName), 30, 12, pixels);
  const std::string other = WriteNoiseBmp(PathOf("short.bmp"), 12, 30, pixels);

  const Outcome narrow = Launch({"stats", path, other});
  ASSERT_EQ(narrow.Status, 0) << narrow.Err;
  // The width is counted as a terminal shows it and not in bytes, since "…" is three bytes and one
  // column.
  for (const std::string& line : Lines(narrow.Out)) EXPECT_LE(DisplayWidth(line), 100u) << line;
  const std::vector<std::string> rows = FigureTableOf(narrow.Out);
  ASSERT_EQ(rows.size(), 5u) << narrow.Out;
  EXPECT_EQ(DisplayWidth(rows[1]), 100u) << "the names take the room the figures leave";
  const std::string shown = CellsOf(rows[2])[0];
  const std::size_t cut = shown.find("…");
  ASSERT_NE(cut, std::string::npos) << shown;
  EXPECT_EQ(path.rfind(shown.substr(0, cut), 0), 0u) << shown;
  // The sign "…" takes 3 bytes, so what follows it starts at cut + 3. The part before it must be
  // the path's beginning and the part after it the path's end, of nearly the same length.
  EXPECT_EQ(path.substr(path.size() - (shown.size() - cut - 3)), shown.substr(cut + 3)) << shown;
  EXPECT_LE(std::abs(static_cast<int>(cut) - static_cast<int>(shown.size() - cut - 3)), 1) << "as much either side";
  EXPECT_EQ(CellsOf(rows[3])[0], other);

  const Outcome wide = Launch({"stats", "--wide", path, other});
  ASSERT_EQ(wide.Status, 0) << wide.Err;
  const std::vector<std::string> wideRows = FigureTableOf(wide.Out);
  ASSERT_EQ(wideRows.size(), 5u) << wide.Out;
  EXPECT_EQ(CellsOf(wideRows[1]), (std::vector<std::string>{"file", "pixels", "MSE", "PSNR", "SSIM", "MSE", "PSNR",
                                                            "SSIM", "MSE", "PSNR", "MSE", "PSNR"}));
  EXPECT_EQ(CellsOf(wideRows[2])[0], path);
  const nlohmann::json json = nlohmann::json::parse(Launch({"stats", "--json", path, other}).Out);
  const std::vector<std::string> total = CellsOf(wideRows[4]);
  ASSERT_EQ(total.size(), 16u) << wideRows[4];
  // The wide table's cells 2, 6, 10 and 13 are the four MSEs: simple and smart take four cells
  // each with their SSIM, the uniform rounding three.
  EXPECT_EQ(total[2], MseText(json["total"]["simple"]["mse"].get<double>()));
  EXPECT_EQ(total[6], MseText(json["total"]["smart"]["mse"].get<double>()));
  EXPECT_EQ(total[10], MseText(json["total"]["uniform"]["mse"].get<double>()));
  EXPECT_EQ(total[13], MseText(json["total"]["bestLevels"]["mse"].get<double>()));
  // The other lines are the narrow table's.
  const std::vector<std::string> narrowLines = Lines(narrow.Out), wideLines = Lines(wide.Out);
  // The last five lines are the table: two of headings, two files and the total. All before it
  // must be the same in both reports.
  EXPECT_EQ(std::vector<std::string>(wideLines.begin(), wideLines.end() - 5),
            std::vector<std::string>(narrowLines.begin(), narrowLines.end() - 5));
}

// A name is one row whatever it holds: escaped as ls escapes it (its
// shell-escape style), raw in JSON.
TEST_F(Cli, NamesAreEscapedInTextAsLsEscapesThem) {
  // A plain name stays bare, one with a space or a "$" is put in single quotes, and a control
  // character goes in a $'...' piece of its own, as \t, \n or three octal digits. An apostrophe
  // alone is put in double quotes; beside a "$", which those would let the shell expand, it is
  // written '\'' inside single ones.
  const struct {
    std::string name, shown;  // DIR stands for the folder
  } cases[] = {
      {"plain-name_1.bmp", "DIR/plain-name_1.bmp"},
      {"a\tb.bmp", "'DIR/a'$'\\t''b.bmp'"},
      {"new\nline.bmp", "'DIR/new'$'\\n''line.bmp'"},
      {"my photo.bmp", "'DIR/my photo.bmp'"},
      {"it's.bmp", "\"DIR/it's.bmp\""},
      {"it's $5.bmp", "'DIR/it'\\''s $5.bmp'"},
      {"\x1b[31mred.bmp", "'DIR/'$'\\033''[31mred.bmp'"},
  };
  std::vector<std::string> arguments = {"stats", "--wide"};
  Words pixels;
  for (const auto& c : cases) arguments.push_back(WriteNoiseBmp(PathOf(c.name), 4, 3, pixels));
  const Outcome text = Launch(arguments);
  ASSERT_EQ(text.Status, 0) << text.Err;
  const std::vector<std::string> rows = FigureTableOf(text.Out);
  ASSERT_EQ(rows.size(), std::size(cases) + 3) << text.Out;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string shown = cases[i].shown;
    // The folder takes the place of "DIR" inside the quotes, so this works as long as the folder's
    // own path needs no escaping. The two spaces behind show that the name ends there.
    shown.replace(shown.find("DIR"), 3, Folder.string());
    EXPECT_EQ(rows[i + 2].rfind(shown + "  ", 0), 0u) << rows[i + 2];
  }

  // Replaces "--wide", the second word, so the same files are asked for again as JSON.
  arguments[1] = "--json";
  const nlohmann::json json = nlohmann::json::parse(Launch(arguments).Out);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(json["files"][i]["file"], PathOf(cases[i].name));
}

// The locale decides, once, whether text may hold UTF-8: LC_ALL, then
// LC_CTYPE, then LANG, as the C library reads them. Without UTF-8 every
// sign has its ASCII spelling; C headers are ASCII in every locale.
TEST_F(Cli, TextIsAsciiUnlessTheLocaleIsUtf8) {
  WriteBmp(PathOf("white.bmp"), 4, 3, [](int, int) { return 0xFFFFFFu; });
  const std::string white = PathOf("white.bmp");
  // Long enough to be cut in the narrow table, so the sign for a cut shows up. The small white
  // picture gives the two other signs: its PSNR is infinite, and with 4 x 3 pixels it has no SSIM.
  const std::string long_ = PathOf(std::string(80, 'w') + ".bmp");
  fs::copy_file(white, long_);
  const std::string accented = PathOf("caf\xC3\xA9.bmp");
  fs::copy_file(white, accented);
  // LC_ALL wins over LC_CTYPE and that over LANG, whatever the ones behind say. With none set, or
  // with a locale the system does not have, the C locale remains, and the text is ASCII.
  const struct {
    std::vector<std::string> locale;
    bool utf8;
  } cases[] = {
      {{}, false},
      {{"LANG=C.UTF-8"}, true},
      {{"LC_ALL=C"}, false},
      {{"LC_ALL=POSIX"}, false},
      {{"LC_ALL=C", "LANG=C.UTF-8"}, false},
      {{"LC_CTYPE=C.UTF-8", "LANG=C"}, true},
      {{"LC_ALL=C.UTF-8", "LC_CTYPE=C"}, true},
      {{"LANG=xx_XX.UTF-8"}, false},  // no such locale: the C locale
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.empty() ? "none" : c.locale.front());
    const auto run = [&](const std::vector<std::string>& arguments) {
      const Outcome outcome = Launch(arguments, {.Locale = c.locale});
      EXPECT_EQ(outcome.Status, 0) << outcome.Err;
      return outcome.Out;
    };
    // best's search is slow: its report is checked in the first two locales.
    std::vector<std::string> texts = {run({"stats", white, long_, accented}), run({"best", "--tables", white, long_})};
    // The distance of the element's address from the start of the array is its index.
    if (&c - cases < 2) texts.push_back(run({"best", "--x", "0,10,15", white, long_}));
    for (const std::string& text : texts) {
      EXPECT_EQ(AllAscii(text), !c.utf8) << text;
      EXPECT_EQ(text.find("∞ dB") != std::string::npos, c.utf8) << text;
      EXPECT_EQ(text.find("inf dB") != std::string::npos, !c.utf8) << text;
      // Looks for the sign that belongs to the locale, with the spaces around it, so a minus or a
      // dash inside another word does not count.
      EXPECT_EQ(text.find(c.utf8 ? "  –  " : "  -  ") != std::string::npos, true) << "no SSIM\n" << text;
      EXPECT_EQ(text.find(c.utf8 ? "…" : "...") != std::string::npos, true) << "a long name cut\n" << text;
    }
    const std::string stats = run({"stats", "--wide", accented});
    EXPECT_TRUE(HasLine(stats, "tables   points (0, 0), (10, 198), (15, 252)")) << stats;
    // Without UTF-8 the two bytes of the accented letter, C3 and A9, are written as the octal
    // escapes \303 and \251 in a quoted piece of their own; with it the name is shown as it is.
    EXPECT_EQ(FigureTableOf(stats)[2].rfind(c.utf8 ? accented + " " : "'" + PathOf("caf'$'\\303\\251''.bmp'") + " ", 0),
              0u)
        << stats;
    // The figures in a C header, infinite here, are ASCII whatever the locale.
    const std::string header = run({"best", "--tables", "--format", "c", white});
    EXPECT_TRUE(AllAscii(header)) << header;
    EXPECT_NE(header.find("inf dB"), std::string::npos) << header;
    // JSON is UTF-8 in every locale, as JSON must be.
    EXPECT_NE(run({"stats", "--json", accented}).find("caf\xC3\xA9.bmp"), std::string::npos);
  }
}

// --wide is for stats' and best's text table; elsewhere it would do nothing.
TEST_F(Cli, WideIsForTheTextTableAlone) {
  Words pixels;
  const std::string input = WriteNoiseBmp(PathOf("noise.bmp"), 8, 2, pixels);
  // An option without effect is refused and not passed over. The message names the format even
  // where --json was given, as the two are one switch.
  ExpectUsageErrors({
      {{"stats", "--wide", "--json", input}, "--wide widens the text table: it does nothing with --format json"},
      {{"best", "--format", "json", "--wide", input}, "--wide widens the text table: it does nothing with --format json"},
      {{"best", "--tables", "--wide", "--format", "csv", input},
       "--wide widens the text table: it does nothing with --format csv"},
      {{"best", "--tables", "--format=c", "--wide", input}, "--wide widens the text table: it does nothing with --format c"},
      {{"stats", "--wide=yes", input}, "option --wide takes no value"},
      {{"stats", "--wide", input, "--wide"}, "option --wide is given twice"},
      {{"tables", "--wide"}, "unknown option '--wide' for tables"},
      {{"round", input, "--smart", PathOf("o.png"), "--wide"}, "unknown option '--wide' for round"},
  });
  EXPECT_FALSE(fs::exists(PathOf("o.png")));
  const Outcome wide = Launch({"best", "--tables", "--wide", "--format", "text", input});
  EXPECT_EQ(wide.Status, 0) << wide.Err;
  EXPECT_NE(wide.Out.find("  MSE  "), std::string::npos) << wide.Out;
}

// ---- grey panels: --grey makes every picture grey before all else --------

namespace {

// The picture made grey beforehand, as a grey PNG (one channel, which the
// decoder hands on as greys) or as a 24-bit bitmap of greys.
std::string WriteGreyed(const std::string& path, int width, int height, const Words& pixels, Greying way) {
  // The ending of the path chooses the form. The grey bitmap still has three equal channels a
  // pixel, while the PNG of colour type 0 stores one sample, so the two check both ways for a grey
  // picture to come in.
  if (path.ends_with(".bmp")) {
    WriteBmp(path, width, height, [&](int x, int y) {
      return GreyValue(pixels[static_cast<std::size_t>(y) * width + x], way) * 0x010101u;
    });
    return path;
  }
  PngPicture png{.Width = width, .Height = height, .ColourType = 0};
  for (const std::uint32_t p : pixels) png.Samples.push_back(GreyValue(p, way));
  WriteFile(path, png.Encode());
  return path;
}

std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
  // Goes on behind the text it has put in, so a replacement that contains the searched text is not
  // replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Fitted tables' text with a line put in after the heading and the
// constraints' line, if there is one.
std::string WithLineAfterHeading(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string next; std::getline(in, next);) lines.push_back(next);
  // The new line comes second, or third when the constraints' line stands below the heading. The
  // limit with min keeps the place within the text even when that is empty.
  const std::size_t at = lines.size() > 1 && lines[1].starts_with("under ") ? 2 : 1;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(std::min(at, lines.size())), line);
  std::string joined;
  for (const std::string& each : lines) joined += each + "\n";
  return joined;
}

// A JSON document with a key put in before another.
nlohmann::ordered_json WithKeyBefore(const nlohmann::ordered_json& document, const std::string& before,
                                     const std::string& key, const std::string& value) {
  nlohmann::ordered_json recorded;
  // The document is built anew, because an ordered object takes new keys only at its end. If the
  // key to stand before is not there, nothing is put in, and the comparison in the test fails.
  for (const auto& [name, entry] : document.items()) {
    if (name == before) recorded[key] = value;
    recorded[name] = entry;
  }
  return recorded;
}

}  // namespace

// stats, best and best --tables with --grey give what they give for the
// picture made grey beforehand, in every format, and say so: the text's
// first line, a "grey" key in JSON, a line or comment with fitted tables
// (CSV rows are the tables alone). Fitted tables that say so read back.
TEST_F(Cli, GreyFiguresAndFittedTablesAreThoseOfThePictureMadeGreyBeforehand) {
  Words colour;
  const std::string input = WriteNoiseBmp(PathOf("c.bmp"), 40, 30, colour);
  // Says where the note about grey belongs in a command's output, and so how the expected text is
  // made from the run on the picture that was grey from the start.
  enum class Shape { ReportJson, ReportText, TablesText, TablesJson, TablesC, TablesCsv };
  const struct {
    std::vector<std::string> grey;
    Greying way;
    // The names need the same length, because the table's columns depend on it: with a longer one
    // the two reports would differ in their spaces as well.
    std::string greyed;  // the file made grey beforehand: a name as long as the input's
    std::string name, words;
  } ways[] = {{{"--grey"}, Greying::Luma, PathOf("g.png"), "luma", "luma"},
              {{"--grey", "linear"}, Greying::Linear, PathOf("g.bmp"), "linear", "luminance in linear light"}};
  const struct {
    std::vector<std::string> arguments;
    Shape shape;
  } commands[] = {
      {{"stats", "--json"}, Shape::ReportJson},
      {{"stats"}, Shape::ReportText},
      {{"stats", "--dither", "fs", "--json"}, Shape::ReportJson},
      {{"best", "--x", "0,8,15", "--dither", "ordered", "--json"}, Shape::ReportJson},
      {{"best", "--tables"}, Shape::TablesText},
      {{"best", "--tables", "--rising", "--floor", "0"}, Shape::TablesText},
      {{"best", "--tables", "--format", "json", "--dither", "ordered", "--black"}, Shape::TablesJson},
      {{"best", "--tables", "--format", "c", "--name", "oled"}, Shape::TablesC},
      {{"best", "--tables", "--format", "csv"}, Shape::TablesCsv},
  };
  for (const auto& w : ways) {
    WriteGreyed(w.greyed, 40, 30, colour, w.way);
    for (const auto& c : commands) {
      SCOPED_TRACE(std::accumulate(c.arguments.begin(), c.arguments.end(), w.name,
                                   [](const std::string& all, const std::string& word) { return all + " " + word; }));
      std::vector<std::string> arguments = c.arguments;
      arguments.push_back(w.greyed);
      const Outcome plain = Launch(arguments);
      arguments.back() = input;
      // The option goes directly behind the command, so after "--grey" comes either another option
      // or the picture itself. Both must leave it at luma.
      arguments.insert(arguments.begin() + 1, w.grey.begin(), w.grey.end());
      const Outcome grey = Launch(arguments);
      ASSERT_EQ(plain.Status, 0) << plain.Err;
      ASSERT_EQ(grey.Status, 0) << grey.Err;
      EXPECT_EQ(grey.Err, "");
      // The two runs differ in the file's path, which is exchanged before the comparison. What is
      // left to differ is the note about grey alone.
      const std::string same = ReplacedAll(plain.Out, w.greyed, input);
      switch (c.shape) {
        case Shape::ReportJson:
          // In a report "grey" stands before "files"; in a tables file it stands before "figures".
          // The ordered type makes the place part of the comparison.
          EXPECT_EQ(nlohmann::ordered_json::parse(grey.Out),
                    WithKeyBefore(nlohmann::ordered_json::parse(same), "files", "grey", w.name));
          break;
        case Shape::ReportText: EXPECT_EQ(grey.Out, "pictures made grey by " + w.words + "\n\n" + same); break;
        case Shape::TablesText:
          EXPECT_EQ(grey.Out, WithLineAfterHeading(same, "grey    " + w.words));
          break;
        case Shape::TablesJson:
          EXPECT_EQ(nlohmann::ordered_json::parse(grey.Out),
                    WithKeyBefore(nlohmann::ordered_json::parse(same), "figures", "grey", w.name));
          break;
        case Shape::TablesC:
          EXPECT_EQ(grey.Out, "/* Fitted to the pictures made grey by " + w.words + ". */\n" + same);
          break;
        case Shape::TablesCsv: EXPECT_EQ(grey.Out, same); break;
      }
    }
  }
  // "--grey=" spells the same two ways.
  for (const auto& [spelled, spaced] : {std::pair{"--grey=luma", std::vector<std::string>{"--grey"}},
                                        std::pair{"--grey=linear", std::vector<std::string>{"--grey", "linear"}}}) {
    std::vector<std::string> arguments{"stats", "--json", input};
    const Outcome one = Launch({"stats", spelled, "--json", input});
    arguments.insert(arguments.begin() + 1, spaced.begin(), spaced.end());
    EXPECT_EQ(one.Status, 0) << one.Err;
    EXPECT_EQ(one.Out, Launch(arguments).Out) << spelled;
  }
  // Tables fitted to the grey picture, saved as JSON, are tables like any.
  const std::string fitted =
      WriteText(PathOf("fitted.json"), Launch({"best", "--tables", "--grey", "--json", "--white", input}).Out);
  const Outcome reread = Launch({"stats", "--tables", fitted, "--grey", input});
  EXPECT_EQ(reread.Status, 0) << reread.Err;
  EXPECT_EQ(reread.Err, "");
}

// round --grey writes the roundings of the picture made grey beforehand, for
// each dither and from standard input too: the roundings grey pixels alone,
// the difference view that of the grey picture.
TEST_F(Cli, RoundGreyWritesTheRoundingsOfThePictureMadeGreyBeforehand) {
  Words colour;
  const std::string input = WriteNoiseBmp(PathOf("c.bmp"), 37, 23, colour);
  const struct {
    std::vector<std::string> grey;
    Greying way;
  } ways[] = {{{"--grey"}, Greying::Luma}, {{"--grey", "linear"}, Greying::Linear}};
  for (const auto& w : ways) {
    const std::string greyed = WriteGreyed(PathOf("g.png"), 37, 23, colour, w.way);
    for (const char* dither : {"none", "fs", "ordered"}) {
      SCOPED_TRACE(std::string(dither) + " " + w.grey.back());
      // Both runs write to the same three names, so the first run's pictures are decoded into
      // memory before the second overwrites them.
      const std::vector<std::string> outputs{"--simple", PathOf("s.png"), "--smart", PathOf("m.png"),
                                             "--difference", PathOf("d.png")};
      std::vector<std::string> arguments{"round", greyed, "--dither", dither};
      arguments.insert(arguments.end(), outputs.begin(), outputs.end());
      ASSERT_EQ(Launch(arguments).Status, 0);
      const WholePicture simple = Decoded(PathOf("s.png")), smart = Decoded(PathOf("m.png")),
                         difference = Decoded(PathOf("d.png"));
      arguments[1] = input;
      // The third word, behind the input: the rest of the line is the same as in the run on the
      // grey picture.
      arguments.insert(arguments.begin() + 2, w.grey.begin(), w.grey.end());
      const Outcome run = Launch(arguments);
      ASSERT_EQ(run.Status, 0) << run.Err;
      EXPECT_EQ(run.Err, "");
      EXPECT_EQ(Decoded(PathOf("s.png")).Pixels, simple.Pixels);
      EXPECT_EQ(Decoded(PathOf("m.png")).Pixels, smart.Pixels);
      EXPECT_EQ(Decoded(PathOf("d.png")).Pixels, difference.Pixels);
      // The two roundings of a grey picture must have equal channels throughout. The difference
      // view is not in this check, since it uses colours to show its result.
      for (const Words* pixels : {&simple.Pixels, &smart.Pixels})
        EXPECT_TRUE(std::all_of(pixels->begin(), pixels->end(), IsGrey));
    }
    std::vector<std::string> piped{"round", "-", "--smart", PathOf("piped.png")};
    piped.insert(piped.begin() + 2, w.grey.begin(), w.grey.end());
    ASSERT_EQ(Launch(piped, {.InputFile = fs::path(input)}).Status, 0);
    ASSERT_EQ(Launch({"round", greyed, "--smart", PathOf("m.png")}).Status, 0);
    EXPECT_EQ(Decoded(PathOf("piped.png")).Pixels, Decoded(PathOf("m.png")).Pixels);
  }
}

// Luma and the luminance of linear light part on saturated colours, where
// the eye's weights and the light's differ most, and agree on greys.
TEST_F(Cli, GreyByLumaAndByLinearLightPartOnColoursAndAgreeOnGreys) {
  const Words pixels{0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
  WriteBmp(PathOf("patches.bmp"), 4, 1, [&](int x, int) { return pixels[static_cast<std::size_t>(x)]; });
  // Luma 76 gives 69 OR 15 = 79, which is 0x4F, and luminance 220 gives 213 OR 15 = 223, which is
  // 0xDF. The grey 0x80 comes to 0x7F in all three cases. Without --grey each channel is rounded
  // by itself, and a 0 becomes 0x0F.
  const struct {
    std::vector<std::string> grey;
    Words simple;
  } cases[] = {
      // Red is 76 by luma and 127 by light, green 150 and 220, blue 29 and 76;
      // the simple rounding takes each to (v - 7) OR 15.
      {{"--grey"}, {0x4F4F4F, 0x8F8F8F, 0x1F1F1F, 0x7F7F7F}},
      {{"--grey", "linear"}, {0x7F7F7F, 0xDFDFDF, 0x4F4F4F, 0x7F7F7F}},
      {{}, {0xFF0F0F, 0x0FFF0F, 0x0F0FFF, 0x7F7F7F}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"round", PathOf("patches.bmp"), "--simple", PathOf("s.png")};
    arguments.insert(arguments.begin() + 2, c.grey.begin(), c.grey.end());
    const Outcome run = Launch(arguments);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Decoded(PathOf("s.png")).Pixels, c.simple) << (c.grey.empty() ? "colours" : c.grey.back());
  }
}

// --grey is for the commands that read pictures, once; it takes the word
// "linear" after it and nothing else, so that any other word stays a file.
TEST_F(Cli, GreyIsRefusedWhereItCannotBeCarriedOut) {
  Words pixels;
  const std::string good = WriteNoiseBmp(PathOf("good.bmp"), 20, 10, pixels);
  // The two spellings count as one option, so "--grey" and "--grey=linear" together are given
  // twice. After a space just the word "linear" is taken as a value, while after "=" any other
  // word is an error, even none.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"tables", "--grey"}, "curvequant-cli: unknown option '--grey' for tables\n"},
      {{"tables", "--grey=linear", "--format", "json"}, "curvequant-cli: unknown option '--grey' for tables\n"},
      {{"round", good, "--grey", "--smart", PathOf("x.png"), "--grey=linear"},
       "curvequant-cli: option --grey is given twice\n"},
      {{"stats", "--grey", "linear", "--grey", good}, "curvequant-cli: option --grey is given twice\n"},
      {{"best", "--grey=blue", good}, "curvequant-cli: --grey takes luma or linear, not 'blue'\n"},
      {{"best", "--tables", "--grey=", good}, "curvequant-cli: --grey takes luma or linear, not ''\n"},
      // The word after --grey is taken, not a picture.
      {{"stats", "--grey", "linear"}, "curvequant-cli: stats needs at least one picture\n"},
      {{"round", "--grey", "linear", "--smart", PathOf("x.png")}, "curvequant-cli: round takes exactly one picture\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = Launch(c.arguments);
    EXPECT_EQ(run.Status, 2) << c.error;
    EXPECT_EQ(run.Err, c.error + "Try 'curvequant-cli --help' for more.\n");
    EXPECT_EQ(run.Out, "") << c.error;
  }
  EXPECT_FALSE(fs::exists(PathOf("x.png")));
  // Any other word after --grey is a picture: luma, and the file measured.
  const Outcome luma = Launch({"stats", "--grey", good, "--json"});
  ASSERT_EQ(luma.Status, 0) << luma.Err;
  EXPECT_EQ(nlohmann::json::parse(luma.Out)["grey"], "luma");
  EXPECT_EQ(nlohmann::json::parse(luma.Out)["total"]["pixels"], 200);
}

namespace {

// round --codes: the panel's codes beside the pictures, or alone.

// The codes of pixel x of a row, 0x0RGB, by the layouts' descriptions: a
// grey code stands for all three.
std::uint16_t CodesAt(const std::string& layout, bool nibblesLow, bool bigEndian, const std::uint8_t* row, int x) {
  // Half byte n of the row, the high half of a byte first: n = 3 is the low half of byte 1. For
  // rgb444 pixel x takes the half bytes 3x to 3x + 2, so pixel 1 begins in the middle of byte 1.
  const auto nibble = [row](std::size_t n) { return n % 2 == 0 ? row[n / 2] >> 4 : row[n / 2] & 0xF; };
  const auto ux = static_cast<std::size_t>(x);
  // With the low half first, x ^ 1 exchanges the two pixels that share a byte: 0 with 1, 2 with 3.
  // Multiplying by 0x111 writes the one code in all three places.
  if (layout == "grey4") return static_cast<std::uint16_t>(nibble(nibblesLow ? ux ^ 1 : ux) * 0x111);
  if (layout == "rgb444")
    return static_cast<std::uint16_t>(nibble(3 * ux) << 8 | nibble(3 * ux + 1) << 4 | nibble(3 * ux + 2));
  // The endian order decides which of the two bytes is the upper one. rgbx4444 has its unused bits
  // at the bottom and is shifted down by 4, xrgb4444 has them at the top and is masked.
  const int word = bigEndian ? row[2 * ux] << 8 | row[2 * ux + 1] : row[2 * ux] | row[2 * ux + 1] << 8;
  return static_cast<std::uint16_t>(layout == "rgbx4444" ? word >> 4 : word & 0xFFF);
}

// The colour type byte of a PNG file's header: 0 grey, 2 RGB.
int PngColourType(const std::string& bytes) { return bytes.size() > 25 ? static_cast<unsigned char>(bytes[25]) : -1; }

// The codes of every layout and order, unpacked and mapped through
// CodeValues, are the picture of round --smart for each dither; grey4 of a
// colour picture greys every output by luma, so the two still agree.
TEST_F(Cli, RoundCodesAreThePixelsOfRoundSmart) {
  // Odd and even widths and single rows or columns are mixed, since a row that ends in the middle
  // of a byte is where packing goes wrong most easily. The third case is a colour picture in a
  // grey layout.
  const struct {
    std::string layout;
    std::vector<std::string> options;
    bool greyInput;
    int width, height;
  } cases[] = {
      {"grey4", {}, true, 7, 5},
      {"grey4", {"--nibbles", "low"}, true, 8, 1},
      {"grey4", {}, false, 1, 6},
      {"rgb444", {}, false, 9, 4},
      {"rgb444", {}, false, 1, 1},
      {"rgbx4444", {"--endian", "big"}, false, 6, 3},
      {"rgbx4444", {}, false, 5, 2},
      {"xrgb4444", {"--endian", "little"}, false, 3, 7},
  };
  for (const std::string dither : {"none", "fs", "ordered"})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.layout + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + " " + dither);
      Words pixels = NoisePicture(c.width, c.height);
      // Repeats the lowest channel in the other two, so the pixels match the one sample a pixel
      // that is written to the grey PNG.
      if (c.greyInput)
        for (std::uint32_t& p : pixels) p = (p & 0xFF) * 0x010101u;
      PngPicture picture{.Width = c.width, .Height = c.height, .ColourType = c.greyInput ? 0 : 2};
      for (const std::uint32_t p : pixels)
        if (c.greyInput)
          picture.Samples.push_back(std::uint16_t(p & 0xFF));
        else
          picture.Samples.insert(picture.Samples.end(), {std::uint16_t(p >> 16 & 0xFF), std::uint16_t(p >> 8 & 0xFF),
                                                         std::uint16_t(p & 0xFF)});
      WriteFile(PathOf("in.png"), picture.Encode());
      std::vector<std::string> arguments = {"round",   PathOf("in.png"), "--levels", "0,0,40,60,80,100,120,140,160,180,200,220,235,245,255,255",
                                            "--dither", dither, "--smart", PathOf("smart.png"), "--codes",
                                            PathOf("codes.bin"), "--layout", c.layout};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      const Outcome run = Launch(arguments);
      ASSERT_EQ(run.Status, 0) << run.Err;
      EXPECT_EQ(run.Err, "");
      const std::string smartBytes = ReadText(PathOf("smart.png"));
      // The colour type is byte 25 of the file: 8 of signature, 8 of the chunk's length and type,
      // 4 each for width and height, and 1 for the depth come before it.
      EXPECT_EQ(PngColourType(smartBytes), c.layout == "grey4" ? 0 : 2) << "a grey picture's PNG is grey";
      const WholePicture smart = Decoded(PathOf("smart.png"));
      const std::string codes = ReadText(PathOf("codes.bin"));
      // Rows are filled up to whole bytes: 7 grey pixels take 4 bytes, 9 pixels of rgb444 are 27
      // half bytes and take 14, and the 16-bit layouts take 2 a pixel. The size of the file then
      // shows that nothing stands before, between or after the rows.
      const std::size_t rowBytes = c.layout == "grey4"    ? (c.width + 1) / 2
                                   : c.layout == "rgb444" ? (3 * c.width + 1) / 2
                                                          : 2 * c.width;
      ASSERT_EQ(codes.size(), rowBytes * c.height);
      const CodeTables tables = TablesFromLevels({0, 0, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 235, 245, 255, 255},
                                                 NearestIn::Values);
      Words unpacked;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          const std::uint16_t code =
              CodesAt(c.layout, c.options == std::vector<std::string>{"--nibbles", "low"},
                      c.options == std::vector<std::string>{"--endian", "big"},
                      reinterpret_cast<const std::uint8_t*>(codes.data()) + y * rowBytes, x);
          // The codes are turned back into levels before the comparison, since these tables hold 0
          // and 255 twice, and the picture cannot tell which of two codes with the same level was
          // meant.
          unpacked.push_back(std::uint32_t{tables.CodeValues[code >> 8]} << 16 |
                             std::uint32_t{tables.CodeValues[code >> 4 & 0xF]} << 8 | tables.CodeValues[code & 0xF]);
        }
      EXPECT_EQ(unpacked, smart.Pixels);
    }
}

// Without --layout the picture chooses, and the run says which; the name
// and the tables reach the C header, one file or standard output.
TEST_F(Cli, RoundCodesWithoutALayoutSayWhichAndTakeTheTablesAndName) {
  Words pixels;
  const std::string colour = WriteNoiseBmp(PathOf("colour.bmp"), 5, 3, pixels);
  // Two rows of three grey pixels: an odd width, so each row ends with half a byte unused.
  PngPicture grey{.Width = 3, .Height = 2, .ColourType = 0, .Samples = {0, 50, 100, 150, 200, 250}};
  WriteFile(PathOf("grey.png"), grey.Encode());

  const Outcome fromColour = Launch({"round", colour, "--codes", PathOf("c.bin")});
  ASSERT_EQ(fromColour.Status, 0) << fromColour.Err;
  EXPECT_EQ(fromColour.Err, "curvequant-cli: " + colour + ": codes as rgb444, for a colour picture (--layout "
                                                          "chooses another)\n");
  // Five pixels of three half bytes make 15, which is 8 bytes a row, for 3 rows.
  EXPECT_EQ(ReadText(PathOf("c.bin")).size(), 8u * 3);
  const Outcome fromGrey = Launch({"round", PathOf("grey.png"), "--codes", "-"});
  ASSERT_EQ(fromGrey.Status, 0) << fromGrey.Err;
  EXPECT_EQ(fromGrey.Err, "curvequant-cli: " + PathOf("grey.png") +
                              ": codes as grey4, for a grey picture (--layout chooses another)\n");
  // Points 0,0,10,198,15,252: 0 -> 0, 50 -> 2, 100 -> 4, 150 -> 6, 200 -> 10, 250 -> 14.
  EXPECT_EQ(fromGrey.Out, std::string("\x02\x40\x6A\xE0", 4));

  const Outcome header = Launch({"round", PathOf("grey.png"), "--levels",
                                 "0,17,34,51,68,85,102,119,136,153,170,187,204,221,238,255", "--codes",
                                 PathOf("panel.h"), "--layout", "grey4", "--nibbles", "low", "--name", "oled"});
  ASSERT_EQ(header.Status, 0) << header.Err;
  EXPECT_EQ(header.Err, "");
  const std::string text = ReadText(PathOf("panel.h"));
  for (const std::string line :
       {"#ifndef oled_CODES_H\n#define oled_CODES_H\n", "#define oled_WIDTH 3\n", "#define oled_HEIGHT 2\n",
        "#define oled_BYTES_PER_ROW 2\n", "#define oled_LAYOUT \"grey4\"\n",
        "static const unsigned char oled_CodeValues[16] = { 0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, "
        "221, 238, 255 };\n",
        // 0, 50, 100 -> 0, 3, 6; 150, 200, 250 -> 9, 12, 15; the first pixel low.
        "static const unsigned char oled_Codes[4] = {\n  0x30, 0x06, 0xC9, 0x0F\n};\n\n#endif\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // The text starts with its own "#ifndef", so the search from the second character finds one just
  // where another header with a guard was put inside.
  EXPECT_EQ(text.find("#ifndef", 1), std::string::npos) << "one include guard";

  // Saved tables serve as well: those of the file, and their codes.
  const Outcome saved = Launch({"tables", "--levels", "0,17,34,51,68,85,102,119,136,153,170,187,204,221,238,255",
                                "--format", "json"});
  ASSERT_EQ(saved.Status, 0) << saved.Err;
  // The same levels by way of a tables file must give the same codes and the same CodeValues array
  // in the header.
  std::ofstream(PathOf("panel.json")) << saved.Out;
  const Outcome fromFile = Launch({"round", PathOf("grey.png"), "--tables", PathOf("panel.json"), "--codes",
                                   PathOf("file.h"), "--layout", "grey4", "--nibbles", "low", "--name", "oled"});
  ASSERT_EQ(fromFile.Status, 0) << fromFile.Err;
  const std::string fileText = ReadText(PathOf("file.h"));
  EXPECT_NE(fileText.find("oled_Codes[4] = {\n  0x30, 0x06, 0xC9, 0x0F\n};"), std::string::npos) << fileText;
  EXPECT_NE(fileText.find("oled_CodeValues[16] = { 0, 17, 34,"), std::string::npos) << fileText;
}

// Each bad --codes line names its option, exits 2 and writes nothing.
TEST_F(Cli, RoundCodesRefusesWhatItCannotWriteAsAsked) {
  Words pixels;
  const std::string input = WriteNoiseBmp(PathOf("in.bmp"), 4, 2, pixels);
  const std::string out = PathOf("out.bin");
  // The options that shape the codes are tied to each other: --nibbles needs grey4, --endian a
  // 16-bit layout and --layout needs --codes. --nibbles is refused too when no layout is named,
  // though the picture might have led to grey4. The one case with an empty message must succeed,
  // as its name merely begins with the input's.
  const struct {
    std::vector<std::string> options;
    std::string error;
  } cases[] = {
      {{"--codes", out, "--layout", "rgb565"},
       "unknown layout 'rgb565' for --layout (grey4, rgb444, rgbx4444 or xrgb4444)"},
      {{"--codes", out, "--layout", "rgb444", "--nibbles", "low"},
       "--nibbles is for --layout grey4, whose two pixels share a byte"},
      {{"--codes", out, "--nibbles", "low"}, "--nibbles is for --layout grey4, whose two pixels share a byte"},
      {{"--codes", out, "--layout", "grey4", "--nibbles", "middle"}, "--nibbles takes low or high, not 'middle'"},
      {{"--codes", out, "--layout", "rgb444", "--endian", "big"},
       "--endian is for --layout rgbx4444 or xrgb4444, whose pixels are 16-bit words"},
      {{"--codes", out, "--layout", "grey4", "--endian", "big"},
       "--endian is for --layout rgbx4444 or xrgb4444, whose pixels are 16-bit words"},
      {{"--codes", out, "--layout", "rgbx4444", "--endian", "middle"}, "--endian takes little or big, not 'middle'"},
      {{"--smart", PathOf("s.png"), "--layout", "grey4"}, "--layout is for --codes"},
      {{"--codes", out, "--name", "panel"}, "--name names the C header's arrays: it is for --codes FILE.h"},
      {{"--codes", PathOf("out.txt")},
       "--codes " + PathOf("out.txt") + ": round writes codes to names ending in .bin, .h or .png"},
      {{"--codes", input}, "--codes " + input + ": round writes codes to names ending in .bin, .h or .png"},
      {{"--codes", PathOf("in.bmp.png")}, ""},  // a name of its own
      {{"--smart", PathOf("same.png"), "--codes", PathOf("same.png")},
       "--codes " + PathOf("same.png") + ": is also the output of --smart"},
      {{"--smart", "-", "--codes", "-"}, "only one picture can go to standard output (-)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"round", input};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome run = Launch(arguments);
    // An empty message marks the case that is meant to work; it skips the checks for a refusal.
    if (c.error.empty()) {
      EXPECT_EQ(run.Status, 0) << run.Err;
      continue;
    }
    EXPECT_EQ(run.Status, 2) << c.error;
    EXPECT_EQ(run.Err, "curvequant-cli: " + c.error + "\nTry 'curvequant-cli --help' for more.\n");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(PathOf("same.png")));
  }
  // The input named through a link is still the input.
  fs::create_symlink(input, PathOf("alias.bin"));
  const Outcome over = Launch({"round", input, "--codes", PathOf("alias.bin")});
  EXPECT_EQ(over.Status, 2);
  EXPECT_EQ(over.Err.rfind("curvequant-cli: --codes " + PathOf("alias.bin") + ": is the input picture", 0), 0u)
      << over.Err;

  // A C array has at most 65535 pixels a side: said, and nothing written.
  PngPicture wide{.Width = 65536, .Height = 1, .ColourType = 0, .Samples = std::vector<std::uint16_t>(65536, 7)};
  WriteFile(PathOf("wide.png"), wide.Encode());
  const Outcome tooWide = Launch({"round", PathOf("wide.png"), "--codes", PathOf("wide.h")});
  EXPECT_EQ(tooWide.Status, 1);
  EXPECT_EQ(tooWide.Err, "curvequant-cli: " + PathOf("wide.h") + ": Cannot save \"" + PathOf("wide.h") +
                             "\": the picture is 65536 x 1 pixels; a C array takes at most 65535 pixels a side\n");
  EXPECT_FALSE(fs::exists(PathOf("wide.h")));
}

// A 12000 x 12000 picture's codes stream a band of rows at a time (into a
// PNG, which keeps the disk's share small; every container takes a row).
TEST_F(Cli, RoundCodesOfAHugePictureStayInBoundedMemory) {
  const std::vector<std::uint8_t> jpeg =
      EncodeJpeg({.Width = 12000, .Height = 12000}, [](int y, std::span<std::uint8_t> row) {
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i / 97 + y / 89);
      });
  WriteFile(PathOf("huge.jpg"), jpeg);
  // Without a dither and with error diffusion, which has to carry its errors from row to row. The
  // codes take 18000 bytes a row and 216 million in all, so keeping them would go far past the 64
  // MiB.
  for (const std::string dither : {"none", "fs"}) {
    const Outcome run = Launch({"round", PathOf("huge.jpg"), "--dither", dither, "--png-level", "1", "--codes",
                                PathOf("huge.png"), "--layout", "rgb444"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_LT(run.PeakKiB, 64L * 1024) << "KiB at most";
  }
}

}  // namespace

namespace {

// A picture its file stores grey (grey PNG, one-component JPEG) rounds to
// grey PNGs of the same pixels; the difference view stays in colour, and a
// colour picture's pictures stay RGB.
TEST_F(Cli, AGreyPictureRoundsToGreyPngs) {
  PngPicture grey{.Width = 4, .Height = 2, .ColourType = 0, .Samples = {0, 30, 60, 90, 120, 150, 200, 255}};
  WriteFile(PathOf("grey.png"), grey.Encode());
  // One component makes the JPEG itself grey, and the encoder then asks for one byte a pixel. Grey
  // has to be recognised from how the file stores the picture.
  WriteFile(PathOf("grey.jpg"), EncodeJpeg({.Width = 5, .Height = 3, .Components = 1}, [](int y, std::span<std::uint8_t> row) {
              for (std::size_t x = 0; x < row.size(); ++x) row[x] = static_cast<std::uint8_t>(40 * x + 70 * y);
            }));
  Words pixels;
  const std::string colour = WriteNoiseBmp(PathOf("colour.bmp"), 3, 2, pixels);
  // The expected colour type is that of the simple and smart pictures: 0 for the two grey files
  // and 2 for the colour one. The difference view is checked for 2 each time.
  for (const auto& [input, colourType] : {std::pair{PathOf("grey.png"), 0}, std::pair{PathOf("grey.jpg"), 0},
                                          std::pair{colour, 2}}) {
    SCOPED_TRACE(input);
    const Outcome run = Launch({"round", input, "--dither", "fs", "--simple", PathOf("simple.png"), "--smart",
                                PathOf("smart.png"), "--difference", PathOf("difference.png")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(PngColourType(ReadText(PathOf("simple.png"))), colourType);
    EXPECT_EQ(PngColourType(ReadText(PathOf("smart.png"))), colourType);
    EXPECT_EQ(PngColourType(ReadText(PathOf("difference.png"))), 2);
    // Decoded from the file, since a JPEG does not give back exactly the values it was made from.
    // The expected rounding must start from the pixels the program sees.
    const WholePicture original = Decoded(input);
    const CodeTables tables = TablesOf({0, 0, 10, 198, 15, 252});
    Words expected(original.Pixels.size());
    // PixelRows takes a writable pointer, so the const has to be cast away for the source. Nothing
    // may be written through that view, as the picture behind it is constant; the result goes to
    // the vector in the second one.
    DitherPicture(SmartRule(tables), Dither::FloydSteinberg, DitherLight::Srgb,
                  {const_cast<std::uint32_t*>(original.Pixels.data()), original.Width, original.Width, original.Height},
                  {expected.data(), original.Width, original.Width, original.Height});
    EXPECT_EQ(Decoded(PathOf("smart.png")).Pixels, expected);
  }
}

}  // namespace
