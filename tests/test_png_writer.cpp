#include <gtest/gtest.h>

#include <spng.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "Exceptions.h"
#include "PngWriter.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;  // top row first

  PixelRows Rows() const { return {const_cast<std::uint32_t*>(Pixels.data()), Width, Width, Height}; }
};

Picture RandomPicture(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  Picture picture{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (auto& pixel : picture.Pixels) pixel = random() & 0xFFFFFF;
  return picture;
}

// Soft ramps: what a compressor can shrink.
Picture SmoothPicture(int width, int height) {
  Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.Pixels.push_back(static_cast<std::uint32_t>((x & 255) << 16 | (y & 255) << 8 | ((x + y) & 255)));
  return picture;
}

// Decoded by libspng to 8-bit RGB, back in 0x00RRGGBB words.
struct Decoded {
  spng_ihdr Header{};
  std::vector<std::uint32_t> Pixels;
};

Decoded DecodePng(const std::vector<std::uint8_t>& png) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), spng_ctx_free);
  Decoded decoded;
  std::size_t size = 0;
  EXPECT_EQ(spng_set_png_buffer(context.get(), png.data(), png.size()), 0);
  EXPECT_EQ(spng_get_ihdr(context.get(), &decoded.Header), 0);
  EXPECT_EQ(spng_decoded_image_size(context.get(), SPNG_FMT_RGB8, &size), 0);
  std::vector<std::uint8_t> rgb(size);
  EXPECT_EQ(spng_decode_image(context.get(), rgb.data(), rgb.size(), SPNG_FMT_RGB8, 0), 0);
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    decoded.Pixels.push_back(static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
  return decoded;
}

class PngWriterTest : public ScratchFolderTest {
protected:
  void ExpectDecodesTo(const std::vector<std::uint8_t>& png, const Picture& picture) {
    const Decoded decoded = DecodePng(png);
    EXPECT_EQ(decoded.Header.width, static_cast<std::uint32_t>(picture.Width));
    EXPECT_EQ(decoded.Header.height, static_cast<std::uint32_t>(picture.Height));
    EXPECT_EQ(decoded.Header.bit_depth, 8);
    EXPECT_EQ(decoded.Header.color_type, SPNG_COLOR_TYPE_TRUECOLOR);
    EXPECT_EQ(decoded.Header.interlace_method, SPNG_INTERLACE_NONE);
    EXPECT_TRUE(decoded.Pixels == picture.Pixels);
    // The file ends with its end chunk: nothing is cut off.
    const std::vector<std::uint8_t> iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    ASSERT_GE(png.size(), iend.size());
    EXPECT_TRUE(std::equal(iend.begin(), iend.end(), png.end() - 12));
  }
};

TEST_F(PngWriterTest, EveryPixelReadsBackAtOddSizes) {
  const Picture pictures[] = {RandomPicture(1, 1, 1), RandomPicture(3, 2, 2), RandomPicture(513, 513, 3),
                              RandomPicture(1, 300, 4), RandomPicture(300, 1, 5)};
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(std::to_string(picture.Width) + " x " + std::to_string(picture.Height));
    const std::string path = PathOf("picture.png");
    WritePng(path, picture.Rows());
    const std::vector<std::uint8_t> file = ReadBytes(path);
    ExpectDecodesTo(file, picture);
    EXPECT_EQ(EncodePng(picture.Rows()), file);
    EXPECT_EQ(Listing(), std::set<std::string>{"picture.png"});
  }
}

TEST_F(PngWriterTest, RowsAreWrittenTopRowFirstWhateverTheStorageOrder) {
  const Picture picture = RandomPicture(5, 4, 6);
  // The same picture stored bottom-up, as work pictures are.
  std::vector<std::uint32_t> bottomUp;
  for (int y = picture.Height - 1; y >= 0; --y)
    bottomUp.insert(bottomUp.end(), picture.Pixels.begin() + y * picture.Width,
                    picture.Pixels.begin() + (y + 1) * picture.Width);
  const PixelRows rows{bottomUp.data() + (picture.Height - 1) * picture.Width, -picture.Width, picture.Width,
                        picture.Height};
  ExpectDecodesTo(EncodePng(rows), picture);
}

TEST_F(PngWriterTest, TheLevelChangesTheSizeNotThePixels) {
  const Picture picture = SmoothPicture(200, 150);
  const std::vector<std::uint8_t> stored = EncodePng(picture.Rows(), 0);
  const std::vector<std::uint8_t> smallest = EncodePng(picture.Rows(), 9);
  ExpectDecodesTo(stored, picture);
  ExpectDecodesTo(smallest, picture);
  EXPECT_GT(stored.size(), picture.Pixels.size() * 3);  // level 0 stores the rows as they are
  EXPECT_LT(smallest.size() * 10, stored.size());
}

TEST_F(PngWriterTest, RowsReachTheFileAsTheyAreWritten) {
  const Picture picture = RandomPicture(1024, 1024, 7);
  const std::string path = PathOf("streamed.png");
  AtomicFile file(path);
  PngRowWriter writer(file, picture.Width, picture.Height, 1);
  for (int y = 0; y < picture.Height / 2; ++y) writer.WriteRow(picture.Rows().Row(y));
  // Noise does not compress: half the rows are over 1.5 MB, and they must
  // already be in the file rather than held back in memory.
  struct stat info {};
  ASSERT_EQ(::fstat(file.Descriptor(), &info), 0);
  EXPECT_GT(info.st_size, 1'000'000);
  for (int y = picture.Height / 2; y < picture.Height; ++y) writer.WriteRow(picture.Rows().Row(y));
  writer.Finish();
  file.Commit();
  ExpectDecodesTo(ReadBytes(path), picture);
}

TEST_F(PngWriterTest, FailuresNameTheFileAndLeaveNoFile) {
  const Picture picture = RandomPicture(4, 4, 8);
  const std::string path = PathOf("x.png");
  const struct {
    std::string message;
    std::function<void()> save;
  } cases[] = {
      {"Cannot save \"" + PathOf("missing/x.png") + "\". No such file or directory",
       [&] { WritePng(PathOf("missing/x.png"), picture.Rows()); }},
      {"Cannot save \"" + path + "\": the picture has no pixels", [&] { WritePng(path, PixelRows{}); }},
      {"Cannot save \"" + path + "\": the compression level must be from 0 to 9",
       [&] { WritePng(path, picture.Rows(), 10); }},
      {"Cannot save \"" + path + "\": the picture ended after 3 of 4 rows",
       [&] {
         AtomicFile file(path);
         PngRowWriter writer(file, 4, 4);
         for (int y = 0; y < 3; ++y) writer.WriteRow(picture.Rows().Row(y));
         writer.Finish();
       }},
      {"Cannot copy the picture: the picture has no pixels", [&] { EncodePng(PixelRows{nullptr, 0, 5, 0}); }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf(c.save), c.message);
    EXPECT_TRUE(fs::is_empty(Folder));
  }
}

// A file size limit makes the writes fail part way, as a full disk does: the
// system's reason comes through the encoder unchanged.
TEST_F(PngWriterTest, ADiskThatFillsUpKeepsTheOldFile) {
  const std::string path = PathOf("old.png");
  const Picture small = RandomPicture(2, 2, 9);
  WritePng(path, small.Rows());
  const std::vector<std::uint8_t> before = ReadBytes(path);

  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit saved = limit;
  limit.rlim_cur = 64 * 1024;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string message = MessageOf([&] { WritePng(path, RandomPicture(513, 513, 10).Rows()); });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(message, "Cannot save \"" + path + "\". File too large");
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(Listing(), std::set<std::string>{"old.png"});
}

}  // namespace
