/*
 * Saves files through AtomicFile and WriteFileAtomically in a scratch folder, then checks what is
 * left on disk: bytes, mode, owner, inode, links and the list of names, where a stray temporary
 * would show. Cases that need another user or end by a signal run in a forked child, which sends
 * its result back as text through a pipe. The umask, the working folder, the file size limit and
 * signal handling belong to the whole process, so tests that change them here put them back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "Deadline.h"
#include "Exceptions.h"
#include "ScratchFolder.h"
#include "TemporaryFiles.h"

namespace {

namespace fs = std::filesystem;

// The user the permission cases run as. Root passes every permission check,
// so a test running as root hands those cases to 'nobody' in a child process.
const uid_t OtherUser = ::geteuid() == 0 ? 65534 : ::geteuid();
// When the tests do not run as root these are the process's own ids, so the chown calls below
// change nothing and still succeed.
const gid_t OtherGroup = ::geteuid() == 0 ? 65534 : ::getegid();

// Status stays -1 if the pipe could not be made, which matches no status a test expects.
struct ChildOutcome {
  int Status = -1;  // the exit status, or 128 + the signal that ended it
  std::string Said;
};

// OtherUser changes the user only when the tests run as root; otherwise the child stays who it is.
enum class RunAs { ThisUser, OtherUser };

// Runs the action in a child process and reports what it returned or the
// message of the error it raised. Status 77: the user could not be changed.
ChildOutcome InChild(RunAs who, const std::function<std::string()>& action) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    // Groups go first and the user last, since a process that has given up root may no longer
    // change its groups. The real, effective and saved ids are all set, so the child cannot turn
    // back into root.
    if (who == RunAs::OtherUser && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(OtherGroup, OtherGroup, OtherGroup) != 0 ||
                             ::setresuid(OtherUser, OtherUser, OtherUser) != 0))
      ::_exit(77);
    std::string said;
    try {
      // A returned text and an error's message both end with status 0, so callers tell them apart
      // by the text alone.
      said = action();
    } catch (const Exception& e) {
      said = e.message();
    }
    // A short or failed write ends the child with 1, so a cut text is not taken for the whole
    // answer. _exit skips the exit handlers and buffered output the child has copied from the test
    // process.
    const bool written = ::write(channel[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(channel[1]);
  ChildOutcome outcome;
  const auto limit = std::chrono::seconds(30);
  // The parent has closed its own writing end by now; while that stayed open, the pipe would not
  // report its end even after the child was gone.
  const bool closed = ReadUntilClosed(channel[0], outcome.Said, limit);
  ::close(channel[0]);
  int status = 0;
  const bool ended = WaitForChild(child, status, limit);
  if (!closed || !ended) ADD_FAILURE() << "the child did not end within " << limit.count() << " s (killed)";
  // SIGINT is signal 2, so a child it ends gives 128 + 2 = 130.
  outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// As text, the method can come through the child's pipe and be compared in the same way as an
// error message.
std::string NameOf(SaveMethod method) {
  return method == SaveMethod::Replaced ? "replaced" : "written in place";
}

// lstat does not follow a link, so a link is reported as itself. If the call fails, the test is
// marked as failed and the zeroed struct is returned.
struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

class AtomicFileTest : public ScratchFolderTest {
protected:
  // Narrows the fixture's helper to EFSaveError: an error of another class is not turned into a
  // message but leaves the helper.
  template <class Action>
  static std::string MessageOf(Action action) {
    return ScratchFolderTest::MessageOf<EFSaveError>(action);
  }

  void WriteWithMode(const std::string& path, const std::string& text, mode_t mode) const {
    // The unnamed stream is closed at the end of this statement, before the mode is set. Setting
    // the mode explicitly keeps the umask out of it and allows modes without write permission,
    // such as 0400.
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, static_cast<fs::perms>(mode));
  }
};

TEST_F(AtomicFileTest, ANewFileGetsTheBytesAndTheUmaskPermissions) {
  // A new file's 0666 less the umask 027 leaves the 0640 expected below.
  const mode_t before = ::umask(027);
  const std::string path = PathOf("new.txt");
  // The length is given because the text holds a zero byte: 5 + 1 + 6 = 12. Without it the string
  // would end after "first".
  WriteFileAtomically(path, std::string("first\0second", 12));
  ::umask(before);

  EXPECT_EQ(ReadText(path), std::string("first\0second", 12));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Listing(), std::set<std::string>{"new.txt"});
}

TEST_F(AtomicFileTest, ANameOfTheLongestAllowedLengthIsSaved) {
  // 251 + 4 = 255 bytes, the longest name Linux file systems usually take. A temporary named by
  // adding to the target's name would be too long here.
  const std::string name = std::string(251, 'n').append(".png");
  WriteFileAtomically(PathOf(name), "long");
  EXPECT_EQ(ReadText(PathOf(name)), "long");
  EXPECT_EQ(Listing(), std::set<std::string>{name});
}

TEST_F(AtomicFileTest, ReplacingPutsANewFileInPlaceOfTheOld) {
  const std::string path = PathOf("tables.csv");
  WriteFileAtomically(path, "the old contents, longer than the new");
  // A reader that has the old file open keeps reading the old bytes: the
  // file was replaced, not overwritten.
  std::ifstream reader(path, std::ios::binary);

  WriteFileAtomically(path, "new");
  EXPECT_EQ(ReadText(path), "new");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()),
            "the old contents, longer than the new");
  EXPECT_EQ(Listing(), std::set<std::string>{"tables.csv"});
}

TEST_F(AtomicFileTest, TheTargetChangesOnlyAtCommit) {
  const std::string path = PathOf("picture.png");
  WriteFileAtomically(path, "old");
  {
    AtomicFile file(path);
    file.Write("part one, ");
    EXPECT_EQ(ReadText(path), "old");
    EXPECT_EQ(Listing().size(), 2u);  // the target and the temporary
    // Abandoned without a commit: the old file stays, the temporary goes.
  }
  EXPECT_EQ(ReadText(path), "old");
  EXPECT_EQ(Listing(), std::set<std::string>{"picture.png"});

  AtomicFile file(path);
  file.Write("part one, ");
  // Writes past the class, straight to its descriptor. The order of the parts in the result shows
  // that Write had already passed its bytes on; held in a buffer, they would land after these.
  ASSERT_EQ(::write(file.Descriptor(), "part two", 8), 8);
  file.Commit();
  EXPECT_EQ(ReadText(path), "part one, part two");
  EXPECT_EQ(Listing(), std::set<std::string>{"picture.png"});
}

TEST_F(AtomicFileTest, PlacesThatCannotTakeTheFileNameItAndTheReason) {
  fs::create_directory(Folder / "folder.png");
  WriteFileAtomically(PathOf("plain"), "x");
  const struct {
    std::string path, reason;
  } cases[] = {
      {PathOf("missing/x.png"), "No such file or directory"},
      {PathOf("plain/x.png"), "Not a directory"},
      {PathOf("folder.png"), "Is a directory"},
      {PathOf("folder.png") + "/", "Is a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf([&] { WriteFileAtomically(c.path, "bytes"); }),
              "Cannot save \"" + c.path + "\". " + c.reason);
  }
  // No refused save may leave a temporary behind, neither here nor inside the folder that was
  // named as a target.
  EXPECT_EQ(Listing(), (std::set<std::string>{"folder.png", "plain"}));
  EXPECT_TRUE(fs::is_empty(Folder / "folder.png"));
}

TEST_F(AtomicFileTest, ARelativeNameIsReportedWithItsFullPath) {
  const fs::path before = fs::current_path();
  fs::current_path(Folder);
  EXPECT_EQ(MessageOf([] { WriteFileAtomically("missing/x.png", ""); }),
            "Cannot save \"" + PathOf("missing/x.png") + "\". No such file or directory");
  WriteFileAtomically("relative.txt", "here");
  fs::current_path(before);
  EXPECT_EQ(ReadText(PathOf("relative.txt")), "here");
}

TEST_F(AtomicFileTest, AFolderEvenRootCannotWriteIsRefused) {
  // sysfs creates no files for anyone.
  if (!fs::is_directory("/sys/kernel")) GTEST_SKIP() << "no /sys here";
  EXPECT_EQ(MessageOf([] { WriteFileAtomically("/sys/kernel/x.png", "bytes"); }),
            "Cannot save \"/sys/kernel/x.png\". Permission denied");
}

TEST_F(AtomicFileTest, AReplacedFileKeepsItsPermissionsAndOwner) {
  // With this umask a mode taken from file creation would lose bits: 0664 would come out as 0644.
  const mode_t before = ::umask(022);
  for (const mode_t mode : {0600, 0640, 0664, 0755, 0400}) {
    const std::string path = PathOf("kept.png");
    WriteWithMode(path, "old", mode);
    // As root this gives the old file to another user, so a replacement that merely belonged to
    // its writer would be noticed.
    ASSERT_EQ(::chown(path.c_str(), OtherUser, OtherGroup), 0);
    EXPECT_EQ(NameOf(WriteFileAtomically(path, "new")), "replaced");
    const struct stat info = StatOf(path);
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(info.st_uid, OtherUser);
    EXPECT_EQ(info.st_gid, OtherGroup);
    EXPECT_EQ(ReadText(path), "new");
    // Each round starts without a file, so the next one is made afresh with its own mode.
    fs::remove(path);
  }
  ::umask(before);
  EXPECT_TRUE(fs::is_empty(Folder));
}

// As editors save: through the chain of links to the file at its end, whose
// temporary goes beside it, in its own folder, so the rename stays atomic.
TEST_F(AtomicFileTest, ALinkIsFollowedToTheFileItNamesAndStaysALink) {
  fs::create_directory(Folder / "real");
  const std::string file = PathOf("real/picture.png");
  WriteWithMode(file, "the old picture", 0600);
  // A relative link is resolved from the folder that holds it, not from the working folder. The
  // absolute link below points at this one, which makes a chain of two.
  fs::create_symlink("real/picture.png", Folder / "relative.png");
  fs::create_symlink(PathOf("relative.png"), Folder / "absolute.png");

  {
    AtomicFile save(PathOf("absolute.png"));
    save.Write("the new picture");
    // The old picture and the temporary: two entries in the folder of the real file, none added
    // beside the links.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder / "real"), fs::directory_iterator()), 2);
    EXPECT_EQ(save.Path(), PathOf("absolute.png"));
    save.Commit();
  }
  EXPECT_EQ(ReadText(file), "the new picture");
  EXPECT_EQ(StatOf(file).st_mode & 07777, 0600u);
  EXPECT_EQ(fs::read_symlink(Folder / "relative.png"), "real/picture.png");
  EXPECT_EQ(fs::read_symlink(Folder / "absolute.png"), PathOf("relative.png"));
  EXPECT_EQ(Listing(), (std::set<std::string>{"absolute.png", "real", "relative.png"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder / "real"), fs::directory_iterator()), 1);

  // A link to a file not there yet makes that file.
  fs::create_symlink("real/new.png", Folder / "ahead.png");
  WriteFileAtomically(PathOf("ahead.png"), "made");
  EXPECT_EQ(ReadText(PathOf("real/new.png")), "made");
  EXPECT_TRUE(fs::is_symlink(Folder / "ahead.png"));

  fs::create_symlink("loop-b", Folder / "loop-a");
  fs::create_symlink("loop-a", Folder / "loop-b");
  EXPECT_EQ(MessageOf([&] { WriteFileAtomically(PathOf("loop-a"), "x"); }),
            "Cannot save \"" + PathOf("loop-a") + "\". Too many levels of symbolic links");
}

// A folder the user may not write: an existing file they may write is written
// over in place, anything else is refused and left as it was.
TEST_F(AtomicFileTest, AFolderThatTakesNoNewFileHasItsWritableFilesWrittenInPlace) {
  const fs::path locked = Folder / "locked";
  fs::create_directory(locked);
  const std::string mine = PathOf("locked/mine.csv"), theirs = PathOf("locked/theirs.csv");
  // The old text is longer than "new", so a write in place that did not cut the file would leave
  // its tail behind.
  WriteFileAtomically(mine, "the old tables, longer than the new");
  ::chmod(mine.c_str(), 0600);
  ASSERT_EQ(::chown(mine.c_str(), OtherUser, OtherGroup), 0);
  WriteFileAtomically(theirs, "not yours");
  ::chmod(theirs.c_str(), 0444);
  // Locked only after both files are made, since from here on the other user cannot add names to
  // the folder.
  fs::permissions(locked, static_cast<fs::perms>(0555));
  // The same inode afterwards shows that the file was written over and not replaced.
  const ino_t inode = StatOf(mine).st_ino;

  // The order matters: the save that writes nothing runs after "new" was written, so a file
  // emptied on opening would show in the check of its text below.
  const struct {
    std::string name;
    std::function<std::string()> save;
    std::string said;
  } cases[] = {
      {"a file the user may write", [&] { return NameOf(WriteFileAtomically(mine, "new")); }, "written in place"},
      // Abandoned before its first byte, as when the picture cannot be read.
      {"a save that writes nothing", [&] { return NameOf(AtomicFile(mine).Method()); }, "written in place"},
      {"a file the user may not write", [&] { return NameOf(WriteFileAtomically(theirs, "mine now")); },
       "Cannot save \"" + theirs + "\". Permission denied"},
      {"a new file", [&] { return NameOf(WriteFileAtomically(PathOf("locked/x.png"), "bytes")); },
       "Cannot save \"" + PathOf("locked/x.png") + "\". Permission denied"},
  };
  for (const auto& c : cases) {
    const ChildOutcome outcome = InChild(RunAs::OtherUser, c.save);
    if (outcome.Status == 77) GTEST_SKIP() << "cannot run as another user here";
    EXPECT_EQ(outcome.Status, 0) << c.name;
    EXPECT_EQ(outcome.Said, c.said) << c.name;
  }
  EXPECT_EQ(ReadText(mine), "new");
  EXPECT_EQ(StatOf(mine).st_ino, inode);
  EXPECT_EQ(StatOf(mine).st_mode & 07777, 0600u);
  EXPECT_EQ(ReadText(theirs), "not yours");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(locked)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"mine.csv", "theirs.csv"}));
  // Without write permission on the folder, a user other than root could not remove its files in
  // TearDown.
  fs::permissions(locked, fs::perms::owner_all);
}

// Renaming over a pipe or a device would put a plain file in its place.
TEST_F(AtomicFileTest, APipeIsWrittenToNotReplaced) {
  const std::string path = PathOf("pipe");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // The reader is opened first and without blocking: a plain open of either end waits for the
  // other, and this one thread holds both.
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(NameOf(WriteFileAtomically(path, "through the pipe")), "written in place");
  char buffer[64] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 16);
  ::close(reader);
  EXPECT_EQ(std::string(buffer), "through the pipe");
  EXPECT_TRUE(S_ISFIFO(StatOf(path).st_mode));
  EXPECT_EQ(Listing(), std::set<std::string>{"pipe"});
}

// A child process with saves under way in two folders, one through a link,
// ended by each signal: every temporary goes, every target stays as it was.
TEST_F(AtomicFileTest, AnEndingSignalRemovesEveryTemporary) {
  fs::create_directory(Folder / "other");
  WriteFileAtomically(PathOf("old.png"), "old");
  fs::create_symlink("other/target.png", Folder / "link.png");
  const struct {
    int signal, status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    const ChildOutcome outcome = InChild(RunAs::ThisUser, [&] {
      // Called in the child, so the test process keeps its own signal handling.
      RemoveTemporariesOnSignals();
      // The saves are still open when the signal comes. Should the child outlive it, their
      // destructors would remove the temporaries too, and only the status would give that away.
      std::vector<std::unique_ptr<AtomicFile>> saves;
      for (const char* name : {"old.png", "new.png", "link.png"}) {
        saves.push_back(std::make_unique<AtomicFile>(PathOf(name)));
        saves.back()->Write("part of a picture");
      }
      ::raise(c.signal);
      return std::string("still running");
    });
    EXPECT_EQ(outcome.Status, c.status) << outcome.Said;
    EXPECT_EQ(Listing(), (std::set<std::string>{"link.png", "old.png", "other"}));
    EXPECT_TRUE(fs::is_empty(Folder / "other"));
    EXPECT_EQ(ReadText(PathOf("old.png")), "old");
  }
}

// A file size limit makes writes fail part way, as a full disk does, for root too.
TEST_F(AtomicFileTest, AWriteThatFailsPartWayLeavesTheOldFileAndNoTemporary) {
  const std::string path = PathOf("big.png");
  WriteFileAtomically(path, "old");

  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit before = limit;
  // Only the soft limit is lowered, so it can be raised again without privileges. Four writes make
  // 4000 bytes; the fifth would reach 5000 and crosses 4096.
  limit.rlim_cur = 4096;
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error instead. It
  // is put back only after the limit is.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string message = MessageOf([&] {
    AtomicFile file(path);
    for (int i = 0; i < 10; ++i) file.Write(std::string(1000, 'x'));
    file.Commit();
  });
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(message, "Cannot save \"" + path + "\". File too large");
  EXPECT_EQ(ReadText(path), "old");
  EXPECT_EQ(Listing(), std::set<std::string>{"big.png"});
}

}  // namespace
