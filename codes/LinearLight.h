// Channel values in linear light: lin(v) = round(65535 * s(v / 255)), with
// s the sRGB transfer function (u / 12.92 up to 0.04045, else
// ((u + 0.055) / 1.055)^2.4), computed in double once. Dithering in linear
// light carries values this way, so that a dithered patch emits the light
// of the value it stands for.
#pragma once

#include <cstdint>

// s(u): the light of an sRGB value u in [0, 1], in [0, 1].
double LightOf(double u);

// lin(v): 0 for 0, 65535 for 255, strictly increasing.
std::uint16_t LinearOf(std::uint8_t value);

// The largest channel value v with lin(v) <= linear (lin(0) = 0, so there
// is always one).
std::uint8_t ValueAtOrBelow(std::uint16_t linear);
