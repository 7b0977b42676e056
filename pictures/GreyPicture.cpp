#include "GreyPicture.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "LinearLight.h"

namespace {

// Each channel's share of the luminance, by value.
struct LuminanceShares {
  std::array<double, 256> Red, Green, Blue;
};

// Value k's luminance rounds up to k from the light of k - 1/2 on: the
// light of the values halfway between two.
struct GreyByLight {
  LuminanceShares Shares;
  std::array<double, 256> HalfwayUp;  // [k]: the light of k - 1/2; [0] unused
};

GreyByLight MakeGreyByLight() {
  GreyByLight grey{};
  for (int v = 0; v < 256; ++v) {
    const double light = LightOf(v / 255.0);
    const auto i = static_cast<std::size_t>(v);
    grey.Shares.Red[i] = 0.2126 * light;
    grey.Shares.Green[i] = 0.7152 * light;
    grey.Shares.Blue[i] = 0.0722 * light;
    grey.HalfwayUp[i] = LightOf((v - 0.5) / 255.0);
  }
  return grey;
}

const GreyByLight& ByLight() {
  static const GreyByLight grey = MakeGreyByLight();
  return grey;
}

std::uint8_t LinearGrey(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  const GreyByLight& grey = ByLight();
  const double light = grey.Shares.Red[red] + grey.Shares.Green[green] + grey.Shares.Blue[blue];
  // The largest k whose halfway light is reached.
  std::size_t value = 0;
  for (std::size_t step = 128; step > 0; step /= 2)
    if (grey.HalfwayUp[value + step] <= light) value += step;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

std::uint8_t GreyValue(std::uint32_t pixel, Greying way) {
  const std::uint32_t red = pixel >> 16 & 0xFF, green = pixel >> 8 & 0xFF, blue = pixel & 0xFF;
  if (IsGrey(pixel)) return static_cast<std::uint8_t>(red);
  if (way == Greying::Linear) return LinearGrey(red, green, blue);
  return static_cast<std::uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

void MakeGrey(std::uint32_t* pixels, int width, Greying way) {
  for (int x = 0; x < width; ++x) pixels[x] = GreyValue(pixels[x], way) * 0x010101u;
}

RowRegion GreyingSink::Begin(int width, int height) {
  Next.StoredGrey();
  const RowRegion region = Next.Begin(width, height);
  Grey.resize(static_cast<std::size_t>(ClampedRegion(region, width, height).Width));
  return region;
}

void GreyingSink::Row(int y, const std::uint32_t* pixels) {
  std::copy(pixels, pixels + Grey.size(), Grey.begin());
  MakeGrey(Grey.data(), static_cast<int>(Grey.size()), Way);
  Next.Row(y, Grey.data());
}
