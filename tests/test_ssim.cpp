#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <random>
#include <vector>

#include "PixelRows.h"
#include "Ssim.h"
#include "WorkerPool.h"

namespace {

struct Picture {
  int Width, Height;
  std::vector<std::uint32_t> Words;
  Picture(int width, int height, std::uint32_t fill = 0)
      : Width(width), Height(height), Words(static_cast<std::size_t>(width) * height, fill) {}
  std::uint32_t& At(int x, int y) { return Words[static_cast<std::size_t>(y) * Width + x]; }
  PixelRows Rows() { return {Words.data(), Width, Width, Height}; }
};

int ChannelOf(std::uint32_t word, int c) { return static_cast<int>((word >> (16 - 8 * c)) & 255); }

constexpr double C1 = 0.01 * 255 * 0.01 * 255, C2 = 0.03 * 255 * 0.03 * 255;

double Gaussian(int k) { return std::exp(-k * k / (2 * 1.5 * 1.5)); }
double GaussianTotal() {
  double total = 0;
  for (int k = -5; k <= 5; ++k) total += Gaussian(k);
  return total;
}

// SSIM per channel as defined, every window summed over its 121 pixels in
// double.
std::vector<double> ReferenceSsim(Picture& x, Picture& y) {
  std::vector<double> perChannel;
  const double total = GaussianTotal();
  for (int c = 0; c < 3; ++c) {
    double sum = 0;
    int windows = 0;
    for (int top = 0; top + 11 <= x.Height; ++top)
      for (int left = 0; left + 11 <= x.Width; ++left) {
        double mx = 0, my = 0, xx = 0, yy = 0, xy = 0;
        for (int j = 0; j < 11; ++j)
          for (int i = 0; i < 11; ++i) {
            const double w = Gaussian(j - 5) * Gaussian(i - 5) / (total * total);
            const double a = ChannelOf(x.At(left + i, top + j), c), b = ChannelOf(y.At(left + i, top + j), c);
            mx += w * a, my += w * b, xx += w * a * a, yy += w * b * b, xy += w * a * b;
          }
        const double sx = xx - mx * mx, sy = yy - my * my, sxy = xy - mx * my;
        sum += (2 * mx * my + C1) * (2 * sxy + C2) / ((mx * mx + my * my + C1) * (sx + sy + C2));
        ++windows;
      }
    perChannel.push_back(sum / windows);
  }
  return perChannel;
}

Picture RandomPicture(int width, int height, unsigned seed) {
  Picture picture(width, height);
  std::mt19937 random(seed);
  for (auto& word : picture.Words) word = static_cast<std::uint32_t>(random());
  return picture;
}

// The rounding stand-in: each channel moved by a seeded step of up to 24,
// on a smooth ramp so that windows have both structure and flat parts.
Picture Perturbed(Picture& original, unsigned seed) {
  Picture result(original.Width, original.Height);
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < original.Words.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const int v = std::clamp(ChannelOf(original.Words[i], c) + static_cast<int>(random() % 49) - 24, 0, 255);
      result.Words[i] |= static_cast<std::uint32_t>(v) << (16 - 8 * c);
    }
  return result;
}

Picture Ramp(int width, int height) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.At(x, y) = static_cast<std::uint32_t>((x * 7) % 256) << 16 | static_cast<std::uint32_t>(y * 9 % 256) << 8 |
                         static_cast<std::uint32_t>((x * y) % 256);
  return picture;
}

// Black pictures 26 or more wide take the largest sums of squares and
// products there are, 65536 and 32768 a pair of taps.
TEST(Ssim, IdenticalPicturesGiveExactlyOne) {
  for (Picture picture : {RandomPicture(40, 23, 7), Ramp(11, 11), Picture(300, 12, 0x00FFFFFF), Picture(12, 15, 0),
                          Picture(40, 12, 0)}) {
    Picture copy = picture;
    const SsimSums sums = MeasureSsim(picture.Rows(), copy.Rows());
    EXPECT_EQ(sums.Windows, static_cast<std::uint64_t>((picture.Width - 10) * (picture.Height - 10)));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(sums.Channel(c), 1.0) << picture.Width << " x " << picture.Height;
    EXPECT_EQ(sums.Mean(), 1.0);
  }
}

// One 11 x 11 window, worked out by hand. With flat pictures a and b the
// variances vanish: SSIM = (2ab + C1) / (a^2 + b^2 + C1). With one pixel
// of a flat a raised by d at the centre, whose weight is g = 1 / S^2 with
// S the sum of the 1-D Gaussian: mu_y = a + g d, sigma_y^2 = g (1 - g) d^2
// and sigma_xy = 0, so SSIM = (2 a mu_y + C1) / (a^2 + mu_y^2 + C1) *
// C2 / (sigma_y^2 + C2).
TEST(Ssim, OneWindowWorkedOutByHand) {
  const auto flat = [](double a, double b) { return (2 * a * b + C1) / (a * a + b * b + C1); };
  const double g = 1 / (GaussianTotal() * GaussianTotal());
  const auto centre = [&](double a, double d) {
    const double muY = a + g * d;
    return (2 * a * muY + C1) / (a * a + muY * muY + C1) * C2 / (g * (1 - g) * d * d + C2);
  };
  Picture flatX(11, 11, 0x641EC8), flatY(11, 11, 0x6E1EBE);  // (100, 30, 200) against (110, 30, 190)
  Picture centreX(11, 11, 0x646464), centreY(11, 11, 0x646464);
  centreY.At(5, 5) = 0x783C64;  // red 120, green 60, blue as it was
  const struct {
    const char* Name;
    Picture *X, *Y;
    double Expected[3];
  } cases[] = {{"flat against flat", &flatX, &flatY, {flat(100, 110), 1.0, flat(200, 190)}},
               {"one pixel off at the centre", &centreX, &centreY, {centre(100, 20), centre(100, -40), 1.0}}};
  for (const auto& test : cases) {
    const SsimSums sums = MeasureSsim(test.X->Rows(), test.Y->Rows());
    ASSERT_EQ(sums.Windows, 1u) << test.Name;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(*sums.Channel(c), test.Expected[c], 1e-6) << test.Name << ", channel " << c;
    EXPECT_NEAR(*sums.Mean(), (test.Expected[0] + test.Expected[1] + test.Expected[2]) / 3, 1e-6) << test.Name;
  }
}

TEST(Ssim, StreamedRowsMatchEveryWindowSummedWhole) {
  const struct {
    int Width, Height;
  } sizes[] = {{11, 30}, {37, 29}, {64, 11}, {53, 17}, {280, 90}};  // the last crosses strips and bands
  unsigned seed = 1;
  for (const auto& size : sizes)
    for (Picture original : {RandomPicture(size.Width, size.Height, seed++), Ramp(size.Width, size.Height)}) {
      Picture rounded = Perturbed(original, seed++);
      const std::vector<double> expected = ReferenceSsim(original, rounded);
      SsimRows rows(static_cast<std::size_t>(size.Width));
      for (int y = 0; y < size.Height; ++y) rows.Add(original.Rows().Row(y), rounded.Rows().Row(y));
      const SsimSums sums = rows.Sums();
      ASSERT_EQ(sums.Windows, static_cast<std::uint64_t>((size.Width - 10) * (size.Height - 10)));
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(*sums.Channel(c), expected[static_cast<std::size_t>(c)], 2e-5)
            << size.Width << " x " << size.Height << ", channel " << c;
    }
}

// Roundings measured together share the original's sums, and a look at the
// sums part way through changes nothing: both give exactly what one
// rounding measured alone in one go gives.
TEST(Ssim, SharedOriginalAndSumsPartWayGiveTheSameFigures) {
  for (const auto& [width, height] : {std::pair{280, 50}, std::pair{11, 11}, std::pair{30, 100}}) {
    Picture original = Ramp(width, height), first = Perturbed(original, 11), second = Perturbed(original, 12);
    SsimRows together(static_cast<std::size_t>(width), 2);
    for (int y = 0; y < height; ++y) {
      const std::uint32_t* rounded[] = {first.Rows().Row(y), second.Rows().Row(y)};
      together.Add(original.Rows().Row(y), rounded);
      if (y == height / 2) together.Sums(1);
    }
    const SsimSums alone[] = {MeasureSsim(original.Rows(), first.Rows()), MeasureSsim(original.Rows(), second.Rows())};
    for (std::size_t j = 0; j < 2; ++j) {
      const SsimSums sums = together.Sums(j);
      EXPECT_EQ(sums.Windows, alone[j].Windows);
      EXPECT_EQ(sums.Sum, alone[j].Sum) << width << " x " << height << ", rounding " << j;
    }
  }
}

// Workers that take strips leave the figures as one thread makes them, and
// a pool whose workers are all busy makes the caller measure alone rather
// than wait.
TEST(Ssim, PoolWorkersChangeNothingAndABusyPoolIsNotWaitedFor) {
  Picture original = RandomPicture(800, 60, 21), first = Perturbed(original, 22), second = Perturbed(original, 23);
  const auto measure = [&](WorkerPool* pool) {
    SsimRows rows(800, 2, pool);
    for (int y = 0; y < 60; ++y) {
      const std::uint32_t* rounded[] = {first.Rows().Row(y), second.Rows().Row(y)};
      rows.Add(original.Rows().Row(y), rounded);
    }
    return std::pair{rows.Sums(0), rows.Sums(1)};
  };
  const auto alone = measure(nullptr);
  std::atomic<bool> heldToTheDeadline = false;
  {
    WorkerPool idle(3);
    WorkerPool busy(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The busy workers wait for the test, but at most until a deadline
    // that a measure which waited for them would reach.
    for (int worker = 0; worker < 2; ++worker)
      busy.Post([released, &heldToTheDeadline] {
        if (released.wait_for(std::chrono::seconds(20)) != std::future_status::ready) heldToTheDeadline = true;
      });
    for (const auto& [name, pool] : {std::pair{"idle", &idle}, std::pair{"busy", &busy}}) {
      const auto helped = measure(pool);
      EXPECT_EQ(helped.first.Sum, alone.first.Sum) << name;
      EXPECT_EQ(helped.second.Sum, alone.second.Sum) << name;
    }
    release.set_value();
  }
  EXPECT_FALSE(heldToTheDeadline) << "the measure waited for the busy pool's workers";
}

TEST(Ssim, PicturesUnderElevenPixelsASideHaveNone) {
  for (const auto& [width, height] : {std::pair{10, 40}, std::pair{40, 10}, std::pair{1, 1}}) {
    Picture x(width, height, 0x102030), y(width, height, 0x405060);
    const SsimSums sums = MeasureSsim(x.Rows(), y.Rows());
    EXPECT_EQ(sums.Windows, 0u);
    EXPECT_FALSE(sums.Mean().has_value()) << width << " x " << height;
    EXPECT_FALSE(sums.Channel(0).has_value());
  }
}

// Pooled sums weigh every window of every picture alike.
TEST(Ssim, PooledPicturesWeighEachWindowAlike) {
  Picture a = Ramp(20, 12), b = RandomPicture(31, 14, 3);
  Picture ra = Perturbed(a, 4), rb = Perturbed(b, 5);
  const SsimSums first = MeasureSsim(a.Rows(), ra.Rows()), second = MeasureSsim(b.Rows(), rb.Rows());
  SsimSums pooled = first;
  pooled += second;
  EXPECT_EQ(pooled.Windows, 10u * 2 + 21u * 4);
  EXPECT_DOUBLE_EQ(*pooled.Mean(), (*first.Mean() * 20 + *second.Mean() * 84) / 104);
}

}  // namespace
