#include "JpegRest.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <jerror.h>  // after jpeglib.h, which it needs

#include "Exceptions.h"

namespace jpeg {

namespace {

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
  // when there is none, and then an end-of-image marker that Ended tells).
  int NextMarker() {
    while (SkipPastFF()) {
      int code = Get();
      while (code == 0xFF) code = Get();
      if (code < 0) break;
      if (code != 0) return code;
    }
    Ended = true;
    return JPEG_EOI;
  }

  bool Ended = false;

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
  bool FileEnded;      // the marker is the one past the end of the file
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
  return {marker, scanner.Position(), scanner.Ended};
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

}  // namespace

// The byte scan and the stand-in's head, outside libjpeg's frames: whatever
// they raise is kept here. Marker 0 when the stand-in cannot be made.
Failure FindRest(const jpeg_decompress_struct& cinfo, DecodeContext& context, std::uint64_t next,
                 int& marker, bool& fileEnded) noexcept {
  try {
    const ScanEnd end = FindScanEnd(cinfo, context, next);
    marker = end.Marker == JPEG_EOI || PrepareRestHead(context, end) ? end.Marker : 0;
    fileEnded = end.FileEnded;
    return Failure::None;
  } catch (const Cancelled&) {
    return context.Error ? Failure::Rethrow : Failure::Cancelled;
  } catch (...) {
    context.Error = std::current_exception();
    return Failure::Rethrow;
  }
}

namespace {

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
  NoteEarlyEnd(common);
  GiveEndOfImage(reader->Pub);
  return TRUE;
}

}  // namespace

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
  context.HearWarnings = false;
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

}  // namespace jpeg
