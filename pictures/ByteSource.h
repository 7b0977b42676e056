// Where a decoder reads a picture file's bytes: at offsets and only as many
// as it asks for, so that no decoder holds more of a file than it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ByteSource {
public:
  virtual ~ByteSource() = default;

  // The size the bytes had when reading began.
  virtual std::uint64_t Size() const = 0;

  // Copies the bytes from offset on into the buffer, as many as fit and as
  // lie before Size(); gives their count. Raises an error when the bytes
  // cannot be read or are no longer there.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const = 0;
};

// Bytes already in memory: the fuzzers' and many tests' input.
class MemorySource final : public ByteSource {
public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : Bytes(bytes) {}
  std::uint64_t Size() const override { return Bytes.size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const override;

private:
  std::span<const std::uint8_t> Bytes;
};

// A regular file, after following links. Anything else (a folder, a pipe, a
// device) raises EFOpenError at once, before a byte is read: opening does
// not wait for a pipe's writer. A file that becomes shorter while it is read
// raises EReadError when a read comes up short, never a signal.
class FileSource final : public ByteSource {
public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t Size() const override { return Length; }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const override;

private:
  int Descriptor = -1;
  std::uint64_t Length = 0;
};

// Reads a source front to back through a fixed buffer, for decoders that
// must see every byte of a file.
class ByteStream {
public:
  explicit ByteStream(const ByteSource& source, std::uint64_t offset = 0) : Source(&source), Offset(offset) {}

  // The next bytes, at most the buffer's size and never past the end; an
  // empty span at the end.
  std::span<const std::uint8_t> Next();
  // Exactly as many bytes as the span holds; false, with nothing read, when
  // fewer are left.
  bool Read(std::span<std::uint8_t> out);
  std::uint64_t Position() const { return Offset; }

private:
  std::span<const std::uint8_t> Buffered() const;

  const ByteSource* Source;
  std::uint64_t Offset;  // of the next byte to give
  std::vector<std::uint8_t> Buffer = std::vector<std::uint8_t>(1 << 16);
  std::uint64_t BufferStart = 0;
  std::size_t BufferLength = 0;
};
