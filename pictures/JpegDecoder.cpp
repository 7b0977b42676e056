#include "JpegDecoder.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h, which it needs

#include "ByteSource.h"
#include "Exceptions.h"

namespace {

// A real progressive file has about ten scans; a file with endless scans
// would otherwise make libjpeg walk the whole coefficient buffer again and
// again for as long as the file lasts.
constexpr int MaxScans = 1000;

// Each scan walks every block it covers, even when its data has run out,
// and arithmetic decoding of nothing still costs tens of nanoseconds a block.
// So the scans of a multi-scan file together may visit at most this many
// blocks: a few seconds' work. The usual ten-scan script visits about five
// blocks per block of the picture; at the memory cap's two million blocks
// that is a sixth of this.
constexpr long long MaxBlockVisits = 64LL << 20;

// Fixed here so that the JPEGMEM environment variable cannot change which
// files load. Files that need a whole-picture coefficient buffer (progressive,
// multi-scan) beyond this fail with libjpeg's "backing store not supported".
// With the kept picture and libjpeg's row buffers on top, a load stays under
// 256 MiB.
constexpr long MemoryCap = 240L * 1024 * 1024;

// Progress is reported every so many rows read, and after every skip of at
// most so many rows. Each skip decodes an iMCU row or two in full, for the
// context rows of fancy upsampling: skips of 64 rows cost a fifth of what
// skipping saves, skips of 2048 rows hardly anything, and even at the widest
// a skip that long takes a fraction of a second.
constexpr JDIMENSION ProgressRowStep = 64;
constexpr JDIMENSION SkipRowStep = 2048;

// libjpeg reads the file through a buffer of this size; the byte scan and the
// stand-in report progress once per buffer.
constexpr std::size_t ReadBufferSize = 1 << 16;

enum class Failure { None, Library, TooManyScans, TooMuchScanning, Cancelled, Rethrow };

// What must survive the jump back out of libjpeg. It lives in DecodeJpeg's
// frame, above the frame that calls setjmp, so nothing in it is skipped over.
// A stretch of what a source manager hands libjpeg: bytes of the file, or a
// few bytes of its own.
struct Piece {
  std::uint64_t From = 0, To = 0;          // of the file, when Own is empty
  std::span<const std::uint8_t> Own;
};

struct DecodeContext {
  const ByteSource* File = nullptr;
  const LoadProgress* Progress = nullptr;
  RowSink* Sink = nullptr;
  RowRegion Region;
  std::vector<std::uint32_t> Words;  // a row of the region
  Failure Reason = Failure::None;
  int Code = 0;
  std::exception_ptr Error;  // thrown by the progress callback, a file read or an allocation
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

DecodeContext& ContextOf(j_common_ptr cinfo) { return *static_cast<DecodeContext*>(cinfo->client_data); }

[[noreturn]] void Fail(j_common_ptr cinfo, Failure reason) {
  ContextOf(cinfo).Reason = reason;
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->Jump, 1);
}

void OnError(j_common_ptr cinfo) {
  ContextOf(cinfo).Code = cinfo->err->msg_code;
  Fail(cinfo, Failure::Library);
}

// Warnings only count; traces are dropped. Nothing goes to stderr.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level < 0) ++cinfo->err->num_warnings;
}

void OnOutputMessage(j_common_ptr) {}

// The callback is user code: whatever it throws is kept and rethrown once
// libjpeg's frames are gone.
bool AskToContinue(DecodeContext& context, long long done) noexcept {
  done = std::max(done, context.LastDone);  // never step back
  context.LastDone = done;
  try {
    return (*context.Progress)(done, context.Total);
  } catch (...) {
    context.Error = std::current_exception();
    return false;
  }
}

void Report(j_common_ptr cinfo, long long done) {
  DecodeContext& context = ContextOf(cinfo);
  if (!context.Progress) return;
  if (!AskToContinue(context, done)) Fail(cinfo, context.Error ? Failure::Rethrow : Failure::Cancelled);
}

// Progress while the rest of the file is read: the units left, shared out
// over its bytes.
bool ContinueAtByte(DecodeContext& context, std::uint64_t at) noexcept {
  if (!context.Progress) return true;
  const std::uint64_t size = context.File->Size();
  const double share = size > context.RestFrom
                           ? double(std::min(at, size) - std::min(at, context.RestFrom)) / double(size - context.RestFrom)
                           : 1.0;
  return AskToContinue(context, context.RestDone + static_cast<long long>(share * double(context.Total - context.RestDone)));
}

// libjpeg calls this once per iMCU row while it reads the scans of a
// multi-scan file, and once per jpeg_read_scanlines call.
void OnProgress(j_common_ptr cinfo) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* monitor = reinterpret_cast<ProgressManager*>(cinfo->progress);
  const int scan = decompress->input_scan_number;
  if (scan > MaxScans) Fail(cinfo, Failure::TooManyScans);
  if (monitor->ReadingInput && scan != monitor->ReportedScan) {
    monitor->ReportedScan = scan;
    monitor->BlockVisits += 1LL * decompress->MCUs_per_row * decompress->MCU_rows_in_scan * decompress->blocks_in_MCU;
    if (monitor->BlockVisits > MaxBlockVisits) Fail(cinfo, Failure::TooMuchScanning);
    // The input pass is the first half; libjpeg's own estimate of it.
    const long long height = decompress->image_height;
    const long long limit = std::max(1L, monitor->Pub.pass_limit);
    Report(cinfo, std::min(height * monitor->Pub.pass_counter / limit, height));
  }
}

// --- Reading the file ---------------------------------------------------------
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

const JOCTET EndOfImage[] = {0xFF, JPEG_EOI};

void GiveEndOfImage(jpeg_source_mgr& source) {
  source.next_input_byte = EndOfImage;
  source.bytes_in_buffer = sizeof EndOfImage;
}

// Reads from the file into the buffer; 0 at its end. A failed read jumps out.
std::size_t ReadInto(j_common_ptr cinfo, std::uint64_t offset, std::span<std::uint8_t> buffer) {
  DecodeContext& context = ContextOf(cinfo);
  std::size_t got = 0;
  bool failed = false;
  try {
    got = context.File->ReadAt(offset, buffer);
  } catch (...) {
    context.Error = std::current_exception();
    failed = true;
  }
  if (failed) Fail(cinfo, Failure::Rethrow);  // out of the handler first
  return got;
}

void NoOp(j_decompress_ptr) {}

boolean FillFromFile(j_decompress_ptr cinfo) {
  auto* reader = reinterpret_cast<FileReader*>(cinfo->src);
  const std::size_t got = ReadInto(reinterpret_cast<j_common_ptr>(cinfo), reader->NextRead, reader->Buffer);
  if (got == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    reader->AtEnd = true;
    GiveEndOfImage(reader->Pub);
    return TRUE;
  }
  reader->BufferStart = reader->NextRead;
  reader->NextRead += got;
  reader->Pub.next_input_byte = reader->Buffer.data();
  reader->Pub.bytes_in_buffer = got;
  return TRUE;
}

// As jpeg_mem_src skips: past the end, over end-of-image markers.
void SkipInput(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr& source = *cinfo->src;
  if (count <= 0) return;
  while (count > static_cast<long>(source.bytes_in_buffer)) {
    count -= static_cast<long>(source.bytes_in_buffer);
    source.fill_input_buffer(cinfo);
  }
  source.next_input_byte += count;
  source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void InitSource(jpeg_source_mgr& source, boolean (*fill)(j_decompress_ptr)) {
  source.next_input_byte = nullptr;
  source.bytes_in_buffer = 0;
  source.init_source = NoOp;
  source.fill_input_buffer = fill;
  source.skip_input_data = SkipInput;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = NoOp;
}

// The offset in the file of the next byte libjpeg will read: the file's size
// once it is given the end-of-image marker.
std::uint64_t NextByteAt(const FileReader& reader, const ByteSource& file) {
  if (reader.AtEnd || reader.Pub.bytes_in_buffer == 0) return reader.AtEnd ? file.Size() : reader.NextRead;
  return reader.BufferStart + static_cast<std::uint64_t>(reader.Pub.next_input_byte - reader.Buffer.data());
}

// Errors and messages go to our handlers, with the context at hand.
void UseOurErrors(jpeg_decompress_struct& cinfo, ErrorManager& errors, DecodeContext& context) {
  cinfo.err = jpeg_std_error(&errors.Pub);
  errors.Pub.error_exit = OnError;
  errors.Pub.emit_message = OnMessage;
  errors.Pub.output_message = OnOutputMessage;
  cinfo.client_data = &context;
}

// Within our memory cap, whatever JPEGMEM says. Errors jump to the caller's
// setjmp, as from any libjpeg call.
void CreateDecompressor(jpeg_decompress_struct& cinfo) {
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = MemoryCap;
}

// --- The rest of a single-scan file -------------------------------------------
//
// Below the kept rows, decoding the rest of the scan can only warn: its
// blocks are never shown, and libjpeg's entropy decoders stuff zeros and go
// on whatever the data hold. What a full decode can still report comes from
// the markers where the scan's data end and from what follows them, read by
// jpeg_finish_decompress. So the rest of the scan is not decoded: a byte scan
// finds the marker at which the entropy decoder would stop for good, and a
// one-pixel stand-in reads the file from there, as the full decode would.

bool IsRestartMarker(int marker) { return marker >= JPEG_RST0 && marker < JPEG_RST0 + 8; }

struct Cancelled {};

// Reads the file front to back from an offset, a buffer at a time, finding
// markers as libjpeg finds them: fill bytes 0xFF before the code, and a
// stuffed zero byte after 0xFF is data. Past the end of the file there is an
// end-of-image marker, as jpeg_mem_src gives it. Every buffer read is
// reported as progress; a cancel raises Cancelled.
class MarkerScanner {
public:
  MarkerScanner(DecodeContext& context, std::uint64_t at) : Context(context), Stream(*context.File, at) {}

  // The next marker; the position ends up after it (at the end of the file
  // when there is none).
  int NextMarker() {
    while (SkipPastFF()) {
      int code = Get();
      while (code == 0xFF) code = Get();
      if (code < 0) break;
      if (code != 0) return code;
    }
    return JPEG_EOI;
  }

  std::uint64_t Position() const { return Stream.Position() - (Chunk.size() - Index); }

private:
  bool Refill() {
    if (Index < Chunk.size()) return true;
    Chunk = Stream.Next();
    Index = 0;
    if (!ContinueAtByte(Context, Stream.Position())) throw Cancelled{};
    return !Chunk.empty();
  }

  int Get() { return Refill() ? Chunk[Index++] : -1; }

  // Past the next 0xFF; false at the end of the file.
  bool SkipPastFF() {
    while (Refill()) {
      const auto* ff = static_cast<const std::uint8_t*>(std::memchr(Chunk.data() + Index, 0xFF, Chunk.size() - Index));
      if (ff) {
        Index = static_cast<std::size_t>(ff - Chunk.data()) + 1;
        return true;
      }
      Index = Chunk.size();
    }
    return false;
  }

  DecodeContext& Context;
  ByteStream Stream;
  std::span<const std::uint8_t> Chunk;
  std::size_t Index = 0;
};

// The MCUs the entropy decoder has read: whole iMCU rows, since a source
// that never suspends never makes it stop within one. An iMCU row of a
// single-component scan is as many MCU rows as the component's vertical
// sampling.
long long McusRead(const jpeg_decompress_struct& cinfo) {
  const long long rowsPerImcuRow = cinfo.comps_in_scan == 1 ? cinfo.cur_comp_info[0]->v_samp_factor : 1;
  return std::min<long long>(cinfo.input_iMCU_row * rowsPerImcuRow, cinfo.MCU_rows_in_scan) * cinfo.MCUs_per_row;
}

struct ScanEnd {
  int Marker;         // the first marker jpeg_finish_decompress meets
  std::uint64_t Rest;  // offset of the bytes after it
};

// Where a full decode of the rest of the scan would leave the file. Without
// restart intervals the first marker ends the data. With them, the decoder
// looks for a marker before every interval but the first, wherever the data
// before it ended, and does what jpeg_resync_to_restart says: it takes the
// restart marker it expects or one too far off to tell, scans past invalid
// markers and restart markers already passed, leaves the next two expected
// ones for later, and stops at any other marker for good.
ScanEnd FindScanEnd(const jpeg_decompress_struct& cinfo, DecodeContext& context, std::uint64_t next) {
  MarkerScanner scanner(context, next);
  int marker = cinfo.unread_marker;
  if (cinfo.restart_interval > 0) {
    const long long interval = cinfo.restart_interval;
    const auto restartsBefore = [interval](long long mcu) { return mcu > 0 ? (mcu - 1) / interval : 0; };
    const long long read = McusRead(cinfo);
    long long restarts = restartsBefore(1LL * cinfo.MCUs_per_row * cinfo.MCU_rows_in_scan) - restartsBefore(read);
    int expected = static_cast<int>(restartsBefore(read) & 7);
    while (restarts > 0) {
      if (marker == 0) marker = scanner.NextMarker();
      if (marker >= 0xC0 && !IsRestartMarker(marker)) break;
      const int ahead = (marker - JPEG_RST0 - expected) & 7;
      if (marker < 0xC0 || ahead >= 6) {
        marker = 0;
        continue;
      }
      if (ahead != 1 && ahead != 2) marker = 0;
      expected = (expected + 1) & 7;
      --restarts;
    }
  }
  if (marker == 0) marker = scanner.NextMarker();
  return {marker, scanner.Position()};
}

// The offset of the frame header among the header segments before `end`,
// found as libjpeg found it: bytes up to a 0xFF are skipped, fill bytes too,
// and every marker but the standalone ones carries its length. The file's
// header has been read without error, so the first frame marker is the one
// libjpeg took. `end` when there is none.
std::uint64_t FrameHeaderAt(const ByteSource& file, std::uint64_t end) {
  std::array<std::uint8_t, 4096> window;
  std::uint64_t windowStart = 0;
  std::size_t windowLength = 0;
  const auto byteAt = [&](std::uint64_t at) -> int {
    if (at < windowStart || at >= windowStart + windowLength) {
      windowStart = at;
      windowLength = file.ReadAt(at, std::span(window).first(std::min<std::uint64_t>(window.size(), end - at)));
      if (windowLength == 0) throw EReadError();
    }
    return window[at - windowStart];
  };
  std::uint64_t i = 2;  // after the start-of-image marker
  while (i + 1 < end) {
    if (byteAt(i) != 0xFF || byteAt(i + 1) == 0xFF) {
      ++i;
      continue;
    }
    const int marker = byteAt(i + 1);
    i += 2;
    if (marker == 0 || marker == 0x01 || IsRestartMarker(marker)) continue;
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA) return i - 2;
    if (i + 2 > end) break;
    i += std::uint64_t(byteAt(i)) << 8 | std::uint64_t(byteAt(i + 1));
  }
  return end;
}

// A stand-in for the rest of the file: its headers as they are but claiming a
// single pixel, then the marker that ended the scan, then the bytes that
// libjpeg has not read yet after it. Decoded, it meets the marker at once and
// reads the same rest in the same state. False when it cannot be made.
bool PrepareRestHead(DecodeContext& context, const ScanEnd& end) {
  const std::uint64_t frame = FrameHeaderAt(*context.File, context.ScanStart);
  if (frame + 9 > context.ScanStart) return false;
  context.RestMarker[1] = static_cast<std::uint8_t>(end.Marker);
  context.RestPieces = {{{0, frame + 5, {}},
                         {0, 0, context.OnePixel},
                         {frame + 9, context.ScanStart, {}},
                         {0, 0, context.RestMarker},
                         {end.Rest, context.File->Size(), {}}}};
  return true;
}

// The byte scan and the stand-in's head, outside libjpeg's frames: whatever
// they raise is kept here. Marker 0 when the stand-in cannot be made.
Failure FindRest(const jpeg_decompress_struct& cinfo, DecodeContext& context, std::uint64_t next,
                 int& marker) noexcept {
  try {
    const ScanEnd end = FindScanEnd(cinfo, context, next);
    marker = end.Marker == JPEG_EOI || PrepareRestHead(context, end) ? end.Marker : 0;
    return Failure::None;
  } catch (const Cancelled&) {
    return context.Error ? Failure::Rethrow : Failure::Cancelled;
  } catch (...) {
    context.Error = std::current_exception();
    return Failure::Rethrow;
  }
}

// Hands libjpeg the stand-in's pieces one after another, each alone, so that
// libjpeg meets the marker byte by byte, as the first decode did, and stops
// right after it; then an end-of-image marker for as long as it asks, as
// jpeg_mem_src does. Reading the rest is reported as progress.
struct RestReader {
  jpeg_source_mgr Pub;  // first, so libjpeg's pointer is ours
  std::size_t Index = 0;  // of the piece to hand out next
  std::uint64_t At = 0;   // within a piece of the file
};

boolean FillRest(j_decompress_ptr cinfo) {
  auto* reader = reinterpret_cast<RestReader*>(cinfo->src);
  const auto common = reinterpret_cast<j_common_ptr>(cinfo);
  DecodeContext& context = ContextOf(common);
  while (reader->Index < context.RestPieces.size()) {
    const Piece& piece = context.RestPieces[reader->Index];
    if (!piece.Own.empty()) {
      ++reader->Index;
      reader->Pub.next_input_byte = piece.Own.data();
      reader->Pub.bytes_in_buffer = piece.Own.size();
      return TRUE;
    }
    const std::uint64_t at = std::max(reader->At, piece.From);
    const std::span<std::uint8_t> buffer =
        std::span(context.RestBuffer).first(std::min<std::uint64_t>(context.RestBuffer.size(), piece.To - std::min(at, piece.To)));
    const std::size_t got = buffer.empty() ? 0 : ReadInto(common, at, buffer);
    if (got == 0) {
      ++reader->Index;
      reader->At = 0;
      continue;
    }
    reader->At = at + got;
    if (!ContinueAtByte(context, reader->At)) Fail(common, context.Error ? Failure::Rethrow : Failure::Cancelled);
    reader->Pub.next_input_byte = buffer.data();
    reader->Pub.bytes_in_buffer = got;
    return TRUE;
  }
  GiveEndOfImage(reader->Pub);
  return TRUE;
}

// Decodes the stand-in to its end; what it reports is what the full decode
// would have reported after the kept rows.
Failure DecodeRest(DecodeContext& context, J_COLOR_SPACE space) {
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  RestReader reader{};
  UseOurErrors(cinfo, errors, context);
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&cinfo);
    return context.Reason;
  }
  CreateDecompressor(cinfo);
  InitSource(reader.Pub, FillRest);
  cinfo.src = &reader.Pub;
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = space;
  jpeg_start_decompress(&cinfo);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * cinfo.output_components, 1);
  while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return Failure::None;
}

// --- The whole decode --------------------------------------------------------

// The sink is user code: whatever it throws is kept and rethrown once
// libjpeg's frames are gone.
bool BeginRows(DecodeContext& context, int width, int height) noexcept {
  try {
    context.Region = ClampedRegion(context.Sink->Begin(width, height), width, height);
    context.Words.assign(static_cast<std::size_t>(context.Region.Width), 0);
    return true;
  } catch (...) {
    context.Error = std::current_exception();
    return false;
  }
}

bool DeliverRow(DecodeContext& context, int y) noexcept {
  try {
    context.Sink->Row(y, context.Words.data());
    return true;
  } catch (...) {
    context.Error = std::current_exception();
    return false;
  }
}

void StoreRow(const JSAMPLE* row, J_COLOR_SPACE space, std::uint32_t* out, int width) {
  switch (space) {
    case JCS_GRAYSCALE:
      for (int x = 0; x < width; ++x) out[x] = row[x] * 0x010101u;
      break;
    case JCS_CMYK:
      // Adobe writes inverted CMYK: 255 means no ink.
      for (int x = 0; x < width; ++x, row += 4) {
        const unsigned k = row[3];
        const auto scale = [k](unsigned v) { return (v * k + 127) / 255; };  // exact rounding: 255 is odd
        out[x] = scale(row[0]) << 16 | scale(row[1]) << 8 | scale(row[2]);
      }
      break;
    default:  // JCS_EXT_BGRX
      for (int x = 0; x < width; ++x, row += 4)
        out[x] = std::uint32_t{row[2]} << 16 | std::uint32_t{row[1]} << 8 | row[0];
      break;
  }
}

// Every libjpeg call happens here. Its frame holds only trivially destructible
// objects, so a longjmp out of libjpeg skips no destructor; the decompressor
// is destroyed on every path before returning.
Failure Decode(DecodeContext& context) {
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  ProgressManager monitor{};
  FileReader reader{};

  UseOurErrors(cinfo, errors, context);
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&cinfo);
    return context.Reason;
  }
  CreateDecompressor(cinfo);
  monitor.Pub.progress_monitor = OnProgress;
  cinfo.progress = &monitor.Pub;

  // An empty file is an error already here, as for jpeg_mem_src, hence after
  // setjmp.
  if (context.File->Size() == 0) ERREXIT(&cinfo, JERR_INPUT_EMPTY);
  InitSource(reader.Pub, FillFromFile);
  reader.Buffer = context.Buffer;
  cinfo.src = &reader.Pub;
  jpeg_read_header(&cinfo, TRUE);
  context.ScanStart = NextByteAt(reader, *context.File);

  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: cinfo.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: cinfo.out_color_space = JCS_CMYK; break;
    default: cinfo.out_color_space = JCS_EXT_BGRX; break;  // libjpeg rejects what it cannot convert
  }
  const long long fullHeight = cinfo.image_height;
  const bool multiScan = jpeg_has_multiple_scans(&cinfo);
  const long long inputShare = multiScan ? fullHeight : 0;
  context.Total = inputShare + fullHeight;

  monitor.ReadingInput = true;
  jpeg_start_decompress(&cinfo);  // reads every scan of a multi-scan file
  monitor.ReadingInput = false;

  if (!BeginRows(context, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height)))
    Fail(reinterpret_cast<j_common_ptr>(&cinfo), Failure::Rethrow);
  const RowRegion region = context.Region;
  // Cropped only at the kept side, whose pixels match a full decode's: a
  // crop's upsampled pixels may differ several columns in from its edge (a
  // crop of 650 widened to 656 changes column 649; one of a single iMCU
  // changes its first), so a narrower region is cropped there too, and a
  // wider one is not cropped at all.
  const auto cropWidth = static_cast<JDIMENSION>(KeptSide);
  if (region.Width <= KeptSide && cinfo.output_width > cropWidth) {
    // Columns beyond the crop are entropy-decoded but never transformed. The
    // crop may come back wider, up to an iMCU boundary.
    JDIMENSION left = 0;
    JDIMENSION width = cropWidth;
    jpeg_crop_scanline(&cinfo, &left, &width);
  }

  // From libjpeg's pool: freed by jpeg_destroy_decompress on any path.
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * cinfo.output_components, 1);
  const JDIMENSION keptRows = static_cast<JDIMENSION>(region.Height);
  // Below the kept rows, a single-scan file ends in the stand-in (see
  // FindScanEnd). A multi-scan file has read all its data already; its rows
  // are skipped, all but the last one, so that the pass ends as a full
  // decode's does. (Skipping in a single-scan file, where the stand-in
  // cannot be made, still entropy-decodes every MCU and reaches the same
  // end, only slowly.)
  const JDIMENSION lastRow = cinfo.output_height - 1;
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION y = cinfo.output_scanline;
    // Nothing can fail after an end-of-image marker; anything else is left to
    // the stand-in.
    if (y >= keptRows && !multiScan) {
      context.RestFrom = NextByteAt(reader, *context.File);
      context.RestDone = inputShare + y;
      int marker = 0;
      const Failure found = FindRest(cinfo, context, context.RestFrom, marker);
      if (found != Failure::None) Fail(reinterpret_cast<j_common_ptr>(&cinfo), found);
      if (marker != 0) {
        const Failure rest = marker == JPEG_EOI ? Failure::None : DecodeRest(context, cinfo.out_color_space);
        if (rest == Failure::None) Report(reinterpret_cast<j_common_ptr>(&cinfo), context.Total);
        jpeg_destroy_decompress(&cinfo);
        return rest;
      }
    }
    bool report = false;
    if (y >= keptRows && y < lastRow) {
      const JDIMENSION count = std::min(SkipRowStep, lastRow - y);
      if (jpeg_skip_scanlines(&cinfo, count) != count) break;  // cannot happen before the last row
      report = true;
    } else {
      if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;  // cannot happen: the source never suspends
      if (y < keptRows) {
        StoreRow(row[0], cinfo.out_color_space, context.Words.data(), region.Width);
        if (!DeliverRow(context, static_cast<int>(y))) Fail(reinterpret_cast<j_common_ptr>(&cinfo), Failure::Rethrow);
      }
      report = (y + 1) % ProgressRowStep == 0 || y + 1 == cinfo.output_height;
    }
    if (report) Report(reinterpret_cast<j_common_ptr>(&cinfo), inputShare + cinfo.output_scanline);
  }
  if (cinfo.output_scanline == cinfo.output_height) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return Failure::None;
}

}  // namespace

void DecodeJpeg(const ByteSource& file, RowSink& sink, const LoadProgress& progress) {
  DecodeContext context;
  context.File = &file;
  context.Sink = &sink;
  if (progress) context.Progress = &progress;
  switch (Decode(context)) {
    case Failure::None: return;
    case Failure::Library: throw EJPEG(context.Code);
    case Failure::TooManyScans: throw Exception("JPEG file has more than " + std::to_string(MaxScans) + " scans");
    case Failure::TooMuchScanning: throw Exception("JPEG file has too many scans for the size of its picture");
    case Failure::Cancelled: throw EAbort();
    case Failure::Rethrow: std::rethrow_exception(context.Error);
  }
}

LoadedPicture DecodeJpeg(const ByteSource& file, const LoadProgress& progress) {
  KeptPicture picture;
  DecodeJpeg(file, picture, progress);
  return picture.Take();
}
