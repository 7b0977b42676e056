/*
 * Fills a 513 x 513 picture and holds it against pixels listed by hand, then against
 * expected::DemoPixel for the full area. The listed pixels are compared by colour alone, the sweep
 * by whole words, so only the sweep checks the top byte. A separate test asks for sizes that must
 * be refused.
 */
#include <gtest/gtest.h>

#include "DemoPicture.h"
#include "Exceptions.h"
#include "ExpectedPictures.h"
#include "WorkBuffer.h"

namespace {

struct Rgb {
  unsigned r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb ColourAt(WorkBuffer& picture, unsigned x, unsigned y) {
  const std::uint32_t word = picture.At(x, y);
  return {Red(word), Green(word), Blue(word)};
}

class DemoPicture : public ::testing::Test {
protected:
  void SetUp() override { FillDemoPicture(picture.Rows()); }
  WorkBuffer picture{513, 0xAB123456};  // top byte set: every word must be written
};

TEST_F(DemoPicture, ListedPixels) {
  // Colours wrap at 256: in the bottom right block a pixel is (x + y) mod 256, so (300, 300) gives
  // 600 - 512 = 88. Row and column 512 start the pattern again, as if they were 0.
  const struct {
    unsigned x, y;
    Rgb colour;
  } cases[] = {
      {0, 0, {0, 0, 0}},         {0, 255, {255, 0, 0}},     {100, 100, {100, 0, 0}},
      {256, 0, {0, 0, 0}},       {511, 0, {0, 255, 0}},     {511, 255, {255, 255, 0}},
      {300, 100, {100, 44, 0}},  {0, 256, {0, 7, 0}},       {248, 256, {0, 255, 0}},
      {249, 256, {0, 0, 0}},     {255, 511, {255, 6, 0}},   {100, 300, {44, 107, 0}},
      {256, 256, {0, 0, 0}},     {511, 256, {255, 255, 255}}, {256, 511, {255, 255, 255}},
      {257, 511, {0, 0, 0}},     {511, 511, {254, 254, 254}}, {300, 300, {88, 88, 88}},
      {512, 255, {255, 0, 0}},   {512, 300, {44, 7, 0}},    {300, 512, {0, 44, 0}},
      {512, 512, {0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ColourAt(picture, c.x, c.y), c.colour) << "(" << c.x << ", " << c.y << ")";
}

TEST_F(DemoPicture, EveryPixelFollowsItsBlockRule) {
  for (unsigned y = 0; y < 513; ++y)
    for (unsigned x = 0; x < 513; ++x)
      ASSERT_EQ(picture.At(x, y), expected::DemoPixel(x, y)) << "(" << x << ", " << y << ")";
}

TEST(DemoPictureLimits, RefusesRowsItCannotCountBeforeWriting) {
  WorkBuffer picture(4, 0x00FFFFFF);
  EXPECT_THROW(FillDemoPicture(picture.Rows().TopLeft(4, 0)), ERangeError);
  // The buffer is only 4 pixels wide, so the refusal must come before the first write.
  EXPECT_THROW(FillDemoPicture(picture.Rows().TopLeft(65537, 4)), ERangeError);
  EXPECT_EQ(picture.At(0, 0), 0x00FFFFFFu);
}

}  // namespace
