#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "AtomicFile.h"
#include "Exceptions.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ScratchFolderTest {
protected:
  template <class Action>
  static std::string MessageOf(Action action) {
    return ScratchFolderTest::MessageOf<EFSaveError>(action);
  }
};

TEST_F(AtomicFileTest, ANewFileGetsTheBytesAndTheUmaskPermissions) {
  const mode_t before = ::umask(027);
  const std::string path = PathOf("new.txt");
  WriteFileAtomically(path, std::string("first\0second", 12));
  ::umask(before);

  EXPECT_EQ(ReadText(path), std::string("first\0second", 12));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Listing(), std::set<std::string>{"new.txt"});
}

TEST_F(AtomicFileTest, ANameOfTheLongestAllowedLengthIsSaved) {
  const std::string name = std::string(251, 'n') + ".png";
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

TEST_F(AtomicFileTest, AFolderWithoutWritePermissionIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into folders without write permission";
  fs::create_directory(Folder / "locked");
  fs::permissions(Folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(MessageOf([&] { WriteFileAtomically(PathOf("locked/x.png"), "bytes"); }),
            "Cannot save \"" + PathOf("locked/x.png") + "\". Permission denied");
}

// A file size limit makes writes fail part way, as a full disk does, for root too.
TEST_F(AtomicFileTest, AWriteThatFailsPartWayLeavesTheOldFileAndNoTemporary) {
  const std::string path = PathOf("big.png");
  WriteFileAtomically(path, "old");

  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit before = limit;
  limit.rlim_cur = 4096;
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
