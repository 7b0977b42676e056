// The name "-" on the command line: standard input as a picture to read,
// standard output as a PNG file to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ByteSource.h"
#include "PictureFile.h"
#include "Progress.h"
#include "RowSink.h"

// The name that stands for standard input or standard output.
inline const std::string StandardStreamName = "-";
// Standard input's file, where it is one.
inline const std::string StandardInputPath = "/dev/stdin";

// A pipe cannot be read at offsets, and a bitmap's rows may lie before the
// end of its headers: what is not a file is read whole into memory, up to
// this much.
constexpr std::size_t MaxStandardInput = std::size_t{256} << 20;

// Standard input as a picture, read once before any file, for every pass
// over it (best reads its files twice). A regular file (`< photo.jpg`) is
// read where it lies, as any named file; anything else, such as a pipe, is
// read whole, at most MaxStandardInput. The kind comes from the first bytes
// (KindOfBytes). What went wrong is raised by Decode, as the failure of the
// file "-".
class StandardInput {
public:
  StandardInput();
  void Decode(RowSink& sink, const ProgressCallback& progress, const DecodeLimits& limits) const;

private:
  void Read();

  std::vector<std::uint8_t> Bytes;
  std::unique_ptr<ByteSource> Source;
  PictureKind Kind = PictureKind::Unsupported;
  std::exception_ptr Failure;
};

// Standard output as one of round's pictures, written as its bytes come.
// A failed write raises EFSaveError naming "standard output": with SIGPIPE
// ignored, a closed pipe is the error EPIPE ("Broken pipe").
class StandardOutput final : public SaveTarget {
public:
  const std::string& Path() const override { return Name; }
  void Write(const void* data, std::size_t size) override;
  void Commit() override {}  // every byte went out as it came

private:
  const std::string Name = "standard output";
};
