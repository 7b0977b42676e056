/*
 * Loads small files from a temporary folder and compares the pixels or the error text that come
 * back. Both fixtures share that folder, which is made before each test and removed after it, so
 * no file outlives its test. The loading tests go through LoadCorner and name the exception they
 * expect; the source tests open FileSource directly, or read it and a MemorySource through
 * ByteSource.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "ByteSource.h"
#include "WindowCorner.h"

namespace {

namespace fs = std::filesystem;

// A 2 x 1 bitmap file: a red pixel, then a blue one.
const std::vector<std::uint8_t> kTinyBmp = {
    'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,           // file header
    40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,         // info header
    0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 255, 255, 0, 0, 0, 0};                               // blue-green-red, padded

// The start of a JPEG file: start-of-image and the beginning of a JFIF header.
const std::vector<std::uint8_t> kJpegStart = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0,
                                              1, 1, 0, 0, 1, 0, 1, 0, 0};

class PictureFile : public ::testing::Test {
protected:
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = Folder / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path.string();
  }
  // Checks the type along with the text: only E, or a class derived from it, is caught, and an
  // exception of another type leaves the method and fails the test.
  template <class E>
  std::string MessageOf(const std::string& path) {
    try {
      LoadCorner(path);
    } catch (const E& e) {
      return e.message();
    }
    return "no error";
  }
  void SetUp() override {
    Folder = fs::temp_directory_path() / ("curvequant-picture-file-" + std::to_string(::getpid()));
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }
  fs::path Folder;
};

// Only names are judged here; none of these files is written. The last extension counts, so
// photo.bmp.jpg is a JPEG, and a dot in a folder's name does not, so /a.bmp/photo has no
// extension.
TEST_F(PictureFile, ExtensionsChooseTheDecoderInAnyLetterCase) {
  const struct {
    const char* name;
    PictureKind kind;
  } cases[] = {
      {"photo.bmp", PictureKind::Bitmap},         {"photo.BMP", PictureKind::Bitmap},
      {"photo.jpg", PictureKind::Jpeg},           {"photo.JPG", PictureKind::Jpeg},
      {"photo.jpeg", PictureKind::Jpeg},          {"photo.JpEg", PictureKind::Jpeg},
      {"photo.bmp.jpg", PictureKind::Jpeg},       {"/a.bmp/photo", PictureKind::Unsupported},
      {"photo", PictureKind::Unsupported},        {"photo.gif", PictureKind::Unsupported},
      {"photo.png", PictureKind::Png},            {"photo.PnG", PictureKind::Png},
      {"photo.bmpx", PictureKind::Unsupported},   {"photo.", PictureKind::Unsupported},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOfFile(c.name), c.kind) << c.name;
}

TEST_F(PictureFile, LoadsByExtensionNotByContent) {
  const LoadedPicture picture = LoadCorner(Write("tiny.BMP", kTinyBmp));
  ASSERT_EQ(picture.Width, 2);
  ASSERT_EQ(picture.Height, 1);
  EXPECT_EQ(picture.Pixels, (std::vector<std::uint32_t>{0xFF0000, 0x0000FF}));

  // The name picks the decoder and the content then fails in it: bitmap bytes named .jpg raise a
  // JPEG error rather than loading as a bitmap.
  EXPECT_EQ(MessageOf<EJPEG>(Write("bitmap.jpg", kTinyBmp)), "JPEG error #53");
  EXPECT_EQ(MessageOf<EInvalidGraphic>(Write("jpeg.bmp", kJpegStart)), "Bitmap image is not valid");
  // Three bytes begin like a bitmap but end inside its 14-byte file header, which is a read error.
  // No bytes at all give a picture without pixels, while the other two formats raise an error.
  EXPECT_EQ(MessageOf<EReadError>(Write("short.bmp", {'B', 'M', 0})), "Stream read error");
  EXPECT_EQ(LoadCorner(Write("empty.bmp", {})).Pixels.size(), 0u);
  EXPECT_EQ(MessageOf<EJPEG>(Write("empty.jpeg", {})), "JPEG error #42");
  EXPECT_EQ(MessageOf<EPNG>(Write("bitmap.PNG", kTinyBmp)), "PNG error: invalid signature");
  EXPECT_EQ(MessageOf<EPNG>(Write("empty.png", {})), "PNG error: end of stream");
}

TEST_F(PictureFile, OtherNamesAreRefusedBeforeTheFileIsOpened) {
  // The file was never written, so getting this text instead of an open error shows that the name
  // is judged first. The text holds the bare file name, without the folder.
  EXPECT_EQ(MessageOf<EUnsupportedPicture>((Folder / "missing.gif").string()),
            "Cannot load \"missing.gif\": only .bmp, .jpg and .png pictures can be loaded");
  EXPECT_EQ(MessageOf<EUnsupportedPicture>(Write("photo", kTinyBmp)),
            "Cannot load \"photo\": only .bmp, .jpg and .png pictures can be loaded");
}

TEST_F(PictureFile, FilesThatCannotBeReadNameTheirFullPathAndTheReason) {
  const std::string missing = (Folder / "missing.bmp").string();
  EXPECT_EQ(MessageOf<EFOpenError>(missing),
            "Cannot open file \"" + missing + "\". No such file or directory");

  fs::create_directory(Folder / "folder.jpg");
  EXPECT_EQ(MessageOf<EFOpenError>((Folder / "folder.jpg").string()),
            "Cannot open file \"" + (Folder / "folder.jpg").string() + "\". Is a directory");

  // A relative name is reported with its full path.
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process, so it is put back before TearDown removes
  // the folder. EXPECT_EQ, unlike ASSERT_EQ, carries on after a mismatch and reaches that step.
  fs::current_path(Folder);
  EXPECT_EQ(MessageOf<EFOpenError>("missing.bmp"),
            "Cannot open file \"" + missing + "\". No such file or directory");
  fs::current_path(before);
}

TEST_F(PictureFile, FilesWithoutReadPermissionSaySo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
  const std::string locked = Write("locked.bmp", kTinyBmp);
  ::chmod(locked.c_str(), 0);
  EXPECT_EQ(MessageOf<EFOpenError>(locked), "Cannot open file \"" + locked + "\". Permission denied");
}

}  // namespace

namespace {

// An empty chunk marks the end. Each chunk is copied before Next is called again, so nothing
// depends on it outliving that call.
std::vector<std::uint8_t> ReadAll(const ByteSource& source) {
  std::vector<std::uint8_t> bytes;
  ByteStream stream(source);
  for (auto chunk = stream.Next(); !chunk.empty(); chunk = stream.Next()) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  return bytes;
}

class FileSources : public PictureFile {
protected:
  std::string OpenError(const std::string& path) {
    try {
      FileSource source(path);
    } catch (const EFOpenError& e) {
      return e.message();
    }
    return "opened";
  }
};

TEST_F(FileSources, ReadAtOffsetsAndStreamToTheEnd) {
  std::vector<std::uint8_t> bytes(200000);
  // Cut to a byte, i * 7 alone repeats every 256 bytes. Adding i / 300 shifts the pattern: byte
  // 512 is 1 where byte 0 is 0, so a chunk from the wrong place shows.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 300);
  const std::string path = Write("data.bmp", bytes);
  FileSource file(path);
  const MemorySource memory(bytes);
  for (const ByteSource* source : {static_cast<const ByteSource*>(&file), static_cast<const ByteSource*>(&memory)}) {
    EXPECT_EQ(source->Size(), bytes.size());
    std::uint8_t window[10];
    EXPECT_EQ(source->ReadAt(199995, window), 5u);
    EXPECT_EQ(window[4], bytes[199999]);
    EXPECT_EQ(source->ReadAt(200000, window), 0u);
    // The largest offset there is: adding the window's 10 to it would wrap round to 9, so an end
    // check made by such a sum would let it pass.
    EXPECT_EQ(source->ReadAt(~std::uint64_t{0}, window), 0u);
    EXPECT_EQ(ReadAll(*source), bytes);
  }
}

// Only regular files are read, and anything else is refused at once:
// opening a pipe without a writer must not wait for one.
TEST_F(FileSources, RefuseEverythingButRegularFiles) {
  const std::string pipe = (Folder / "pipe.jpg").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(OpenError(pipe), "Cannot open file \"" + pipe + "\". Not a regular file");

  const std::string zero = (Folder / "zero.bmp").string();
  fs::create_symlink("/dev/zero", zero);
  EXPECT_EQ(OpenError(zero), "Cannot open file \"" + zero + "\". Not a regular file");

  fs::create_directory(Folder / "x.jpg");
  EXPECT_EQ(OpenError((Folder / "x.jpg").string()),
            "Cannot open file \"" + (Folder / "x.jpg").string() + "\". Is a directory");

  const std::string linked = (Folder / "linked.bmp").string();
  fs::create_symlink(Write("target.bin", {1, 2, 3}), linked);
  EXPECT_EQ(OpenError(linked), "opened") << "links are followed";
}

// A read inside the 100000 bytes present at opening must not come back short: 800 + 500 crosses
// the new end at 1000 and raises an error instead of returning 200. ReadAll likewise fails rather
// than passing off 1000 bytes as the whole file.
TEST_F(FileSources, AFileThatShrinksWhileReadRaisesAReadError) {
  const std::string path = Write("shrinking.bmp", std::vector<std::uint8_t>(100000, 1));
  FileSource source(path);
  fs::resize_file(path, 1000);
  std::uint8_t buffer[500];
  EXPECT_EQ(source.ReadAt(0, buffer), sizeof buffer) << "what is still there reads";
  EXPECT_THROW(source.ReadAt(800, buffer), EReadError) << "a read across the new end";
  EXPECT_THROW(source.ReadAt(50000, buffer), EReadError);
  EXPECT_THROW(ReadAll(source), EReadError);
}

}  // namespace
