// A colour picture made grey, as a grey panel shows it: each pixel's three
// channels become one grey value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RowSink.h"

// How a pixel becomes grey: by luma, (299 R + 587 G + 114 B +
// 500) div 1000, as most converters weigh the channels; or by luminance,
// 0.2126, 0.7152 and 0.0722 of the channels' linear light, turned back into
// an sRGB value and rounded half up, which keeps the light a patch emits.
enum class Greying { Luma, Linear };

// The grey value of a pixel 0x00RRGGBB; a grey pixel keeps its value either
// way.
std::uint8_t GreyValue(std::uint32_t pixel, Greying way);

// The pixels made grey in place, each 0x00VVVVVV.
void MakeGrey(std::uint32_t* pixels, int width, Greying way);

// Hands another sink the rows made grey, and tells it the picture is grey:
// everything after it sees the grey picture alone.
class GreyingSink final : public RowSink {
public:
  GreyingSink(RowSink& next, Greying way) : Next(next), Way(way) {}

  int Reduction(int width, int height) override { return Next.Reduction(width, height); }
  RowRegion Begin(int width, int height) override;
  void Row(int y, const std::uint32_t* pixels) override;
  void Warning(const std::string& message) override { Next.Warning(message); }

private:
  RowSink& Next;
  const Greying Way;
  std::vector<std::uint32_t> Grey;
};

// The sink a decoder hands its rows to: the given one, behind a GreyingSink
// when a way of greying is asked for.
class GreyingIfAsked {
public:
  GreyingIfAsked(RowSink& next, std::optional<Greying> way) : Next(next) {
    if (way) Greyed.emplace(next, *way);
  }
  RowSink& operator*() { return Greyed ? static_cast<RowSink&>(*Greyed) : Next; }

private:
  RowSink& Next;
  std::optional<GreyingSink> Greyed;
};
