// The parts of the JPEG decoder that talk to libjpeg: the state one decode
// keeps, its error, progress and source managers, and the reading of the
// file. Only the JPEG decoder's own files include this.
#pragma once

#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE
#include <exception>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "ByteSource.h"
#include "JpegDecoder.h"
#include "Progress.h"
#include "RowSink.h"

namespace jpeg {

// A real progressive file has about ten scans; a file with endless scans
// would otherwise make libjpeg walk the whole coefficient buffer again and
// again for as long as the file lasts.
constexpr int MaxScans = 1000;

// Each scan walks every block it covers, even when its data has run out,
// and arithmetic decoding of nothing still costs tens of nanoseconds a block.
// So the scans of a multi-scan file together may visit at most this many
// blocks: a few seconds' work. The usual ten-scan script visits about five
// blocks per block of the picture; at the window's 240 MiB, two million
// blocks of 128 bytes, that is a sixth of this.
constexpr long long MaxBlockVisits = 64LL << 20;

// A higher memory limit admits larger pictures, and their scans the same
// visits per block held in it: 32 per block, no fewer than MaxBlockVisits.
long long BlockVisitLimit(long memoryLimit);

// libjpeg reads the file through a buffer of this size; the byte scan and the
// stand-in report progress once per buffer.
constexpr std::size_t ReadBufferSize = 1 << 16;

enum class Failure { None, Library, TooManyScans, TooMuchScanning, Cancelled, Rethrow };

// A stretch of what a source manager hands libjpeg: bytes of the file, or a
// few bytes of its own.
struct Piece {
  std::uint64_t From = 0, To = 0;          // of the file, when Own is empty
  std::span<const std::uint8_t> Own;
};

// What must survive the jump back out of libjpeg. It lives in DecodeJpeg's
// frame, above the frame that calls setjmp, so nothing in it is skipped over.
struct DecodeContext {
  const ByteSource* File = nullptr;
  const ProgressCallback* Progress = nullptr;
  RowSink* Sink = nullptr;
  long MemoryLimit = DefaultJpegMemoryLimit;
  RowRegion Region;
  std::vector<std::uint32_t> Words;  // a row of the region
  Failure Reason = Failure::None;
  int Code = 0;
  std::string Text;     // libjpeg's words for Code
  std::exception_ptr Error;  // thrown by the progress callback, a file read or an allocation
  // libjpeg's words for each warning, once; handed to the sink after a
  // decode without error. The stand-in for the rest of a file meets its
  // marker at once, which libjpeg warns of though the file gave no cause:
  // it hears none but the end of the file.
  std::vector<std::string> Warnings;
  bool HearWarnings = true;
  long long Total = 0;       // progress units: input pass (multi-scan only) + output rows
  long long LastDone = -1;
  std::uint64_t ScanStart = 0;  // offset of the first scan's entropy-coded data
  // Below the kept rows the rest of the file is read to the end, and progress
  // follows the bytes from RestFrom on, over the units left after RestDone.
  std::uint64_t RestFrom = 0;
  long long RestDone = 0;
  std::array<Piece, 5> RestPieces;  // see PrepareRestHead
  std::array<std::uint8_t, 4> OnePixel = {0, 1, 0, 1};  // height, then width, 16 bits each
  std::array<std::uint8_t, 2> RestMarker = {0xFF, 0};
  std::vector<std::uint8_t> Buffer = std::vector<std::uint8_t>(ReadBufferSize);      // the decode's
  std::vector<std::uint8_t> RestBuffer = std::vector<std::uint8_t>(ReadBufferSize);  // the stand-in's
};

struct ErrorManager {
  jpeg_error_mgr Pub;  // first, so libjpeg's pointer is ours
  std::jmp_buf Jump;
};

struct ProgressManager {
  jpeg_progress_mgr Pub;  // first, so libjpeg's pointer is ours
  bool ReadingInput = false;
  int ReportedScan = 0;
  long long BlockVisits = 0;
};


DecodeContext& ContextOf(j_common_ptr cinfo);

// Back to the setjmp of the decode under way, with the reason.
[[noreturn]] void Fail(j_common_ptr cinfo, Failure reason);

// Errors and messages go to our handlers, with the context at hand.
void UseOurErrors(jpeg_decompress_struct& cinfo, ErrorManager& errors, DecodeContext& context);

// Within the context's memory limit, whatever JPEGMEM says. Errors jump to
// the caller's setjmp, as from any libjpeg call.
void CreateDecompressor(jpeg_decompress_struct& cinfo);

// --- Progress ---------------------------------------------------------------

// Reports done (of the context's Total) to the caller; a cancel, or what the
// callback threw, jumps out.
void Report(j_common_ptr cinfo, long long done);

// Asks the caller to go on with done units; never steps back. What the
// callback throws is kept in the context, and the answer is false.
bool AskToContinue(DecodeContext& context, long long done) noexcept;

// Progress while the rest of the file is read: the units left, shared out
// over its bytes.
bool ContinueAtByte(DecodeContext& context, std::uint64_t at) noexcept;

// libjpeg's progress monitor: counts scans and their blocks against the
// limits, and reports the reading of a multi-scan file's scans.
void OnProgress(j_common_ptr cinfo);

// --- Reading the file -------------------------------------------------------
//
// libjpeg reads the file through a fixed buffer, refilled from the ByteSource
// as jpeg_mem_src would hand it the same bytes: past the end, a warning and
// an end-of-image marker for as long as libjpeg asks. A failed read cannot
// unwind through libjpeg's frames: it is kept, and the decode jumps out as
// from a libjpeg error, to be rethrown once libjpeg's frames are gone.

struct FileReader {
  jpeg_source_mgr Pub;  // first, so libjpeg's pointer is ours
  std::span<std::uint8_t> Buffer;
  std::uint64_t BufferStart = 0;  // offset of the buffer's first byte
  std::uint64_t NextRead = 0;
  bool AtEnd = false;  // handing out the end-of-image marker
};

// Hands libjpeg an end-of-image marker.
void GiveEndOfImage(jpeg_source_mgr& source);

// Keeps what a full decode warns when libjpeg asks for bytes past the end of
// the file, for the paths that read the rest without it.
void NoteEarlyEnd(j_common_ptr cinfo);

// Reads from the file into the buffer; 0 at its end. A failed read jumps out.
std::size_t ReadInto(j_common_ptr cinfo, std::uint64_t offset, std::span<std::uint8_t> buffer);

// A source manager that skips as jpeg_mem_src does and fills with `fill`.
void InitSource(jpeg_source_mgr& source, boolean (*fill)(j_decompress_ptr));

// FileReader's fill: the next buffer of the file, then the end-of-image
// marker with a warning.
boolean FillFromFile(j_decompress_ptr cinfo);

// The offset in the file of the next byte libjpeg will read: the file's size
// once it is given the end-of-image marker.
std::uint64_t NextByteAt(const FileReader& reader, const ByteSource& file);

}  // namespace jpeg
