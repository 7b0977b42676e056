// A byte source that counts what a decoder reads through it, so that a test
// can bound a decoder's work by what it keeps.
#pragma once

#include <cstdint>
#include <span>

#include "ByteSource.h"

class CountingSource final : public ByteSource {
public:
  explicit CountingSource(const ByteSource& inner) : Inner(inner) {}
  std::uint64_t Size() const override { return Inner.Size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const override {
    const std::size_t got = Inner.ReadAt(offset, buffer);
    Read += got;
    ++Reads;
    return got;
  }

  mutable std::uint64_t Read = 0;  // bytes
  mutable int Reads = 0;           // calls

private:
  const ByteSource& Inner;
};
