// The side of the square work pictures and drawing areas, in pixels: all of a
// picture that the window shows, and so all that a decoder keeps of one.
#pragma once

inline constexpr int PictureSide = 513;
