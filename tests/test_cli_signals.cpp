// curvequant-cli through its executable, ended part way: by the signals a
// user or a system sends, and by the file size limit of `ulimit -f`.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BmpBuilder.h"
#include "Deadline.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

class CliSignals : public ScratchFolderTest {
protected:
  // How long a run may take before the test fails: under ctest's TIMEOUT.
  static constexpr std::chrono::seconds RunLimit{90};

  // The program started with these arguments, its output and errors going
  // to files, under a file size limit when one is given.
  pid_t Start(std::vector<std::string> arguments, rlim_t fileSizeLimit = RLIM_INFINITY) const {
    arguments.emplace(arguments.begin(), CURVEQUANT_CLI);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = PathOf("stdout"), err = PathOf("stderr");
    const pid_t child = ::fork();
    if (child == 0) {
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(126);
      if (fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return child;
  }

  // The exit status; -1 for a process a signal ended without an exit, or
  // that had not ended within RunLimit and was killed.
  static int Finish(pid_t child) {
    int status = 0;
    if (!WaitForChild(child, status, RunLimit)) {
      ADD_FAILURE() << "curvequant-cli did not end within " << RunLimit.count() << " s (killed)";
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits until a hidden file in the folder has bytes in it: the program is
  // then writing its pictures. False if it ended first, or had not started
  // writing within RunLimit (it is then killed).
  static bool WritingStarted(pid_t child, const fs::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + RunLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        std::error_code gone;
        if (entry.path().filename().string().starts_with(".") && fs::file_size(entry.path(), gone) > 0) return true;
      }
      if (::waitpid(child, nullptr, WNOHANG) != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int status = 0;
    WaitForChild(child, status, std::chrono::milliseconds(0));
    return false;
  }

  static std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  // A picture whose rounding takes seconds: every channel value, mixed
  // well enough that the PNG encoder has work to do.
  std::string LargePicture(int width, int height) const {
    const std::string path = PathOf("large.bmp");
    WriteBmp(path, width, height, [](int x, int y) {
      const auto hash = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
      return (hash ^ (hash >> 13)) & 0xFFFFFF;
    });
    return path;
  }
};

TEST_F(CliSignals, AnEndingSignalRemovesTheTemporariesAndKeepsTheTargets) {
  const std::string input = LargePicture(3000, 2000);
  const fs::path out = Folder / "out";
  fs::create_directory(out);
  const std::string simple = (out / "simple.png").string(), smart = (out / "smart.png").string();
  std::ofstream(simple) << "an older picture";
  fs::permissions(simple, static_cast<fs::perms>(0600));

  const struct {
    int signal, status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    const pid_t child = Start({"round", input, "--simple", simple, "--smart", smart});
    ASSERT_TRUE(WritingStarted(child, out)) << "the run ended before it could be interrupted: " << ReadText(PathOf("stderr"));
    ::kill(child, c.signal);
    EXPECT_EQ(Finish(child), c.status) << strsignal(c.signal);
    EXPECT_EQ(NamesIn(out), std::set<std::string>{"simple.png"}) << strsignal(c.signal);
    EXPECT_EQ(ReadText(simple), "an older picture");
    EXPECT_EQ(fs::status(simple).permissions(), static_cast<fs::perms>(0600));
  }
}

// SIGXFSZ would end the program where it stands; ignored, the write fails
// with the system's reason and the run cleans up after itself.
TEST_F(CliSignals, AFileSizeLimitFailsTheSaveWithItsReasonAndNoLitter) {
  const std::string input = LargePicture(600, 600);
  const fs::path out = Folder / "out";
  fs::create_directory(out);
  const std::string simple = (out / "simple.png").string(), smart = (out / "smart.png").string();
  std::ofstream(smart) << "an older picture";

  const pid_t child = Start({"round", input, "--simple", simple, "--smart", smart}, 64 * 1024);
  EXPECT_EQ(Finish(child), 1);
  const std::string errors = ReadText(PathOf("stderr"));
  EXPECT_TRUE(errors.starts_with("curvequant-cli: ")) << errors;
  // Either picture may reach the limit first.
  const bool saidWhy = errors.ends_with("Cannot save \"" + simple + "\". File too large\n") ||
                       errors.ends_with("Cannot save \"" + smart + "\". File too large\n");
  EXPECT_TRUE(saidWhy) << errors;
  EXPECT_EQ(NamesIn(out), std::set<std::string>{"smart.png"});
  EXPECT_EQ(ReadText(smart), "an older picture");
}

}  // namespace
