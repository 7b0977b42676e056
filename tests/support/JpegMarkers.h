// Editing JPEG files made for a test: finding markers and rewriting the
// frame header. A file without the marker asked for is a bug in the test:
// std::logic_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Offset of the last marker 0xFF <code>; entropy-coded data never hold one.
std::size_t LastMarker(const std::vector<std::uint8_t>& file, std::uint8_t code);

// The frame header rewritten to claim another size; the data stay as they are.
std::vector<std::uint8_t> WithClaimedSize(std::vector<std::uint8_t> file, int width, int height);
