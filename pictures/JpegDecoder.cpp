#include "JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>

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

enum class Failure { None, Library, TooManyScans, TooMuchScanning, Cancelled, Rethrow };

// What must survive the jump back out of libjpeg. It lives in DecodeJpeg's
// frame, above the frame that calls setjmp, so nothing in it is skipped over.
struct DecodeContext {
  std::span<const std::uint8_t> File;
  const LoadProgress* Progress = nullptr;
  LoadedPicture Picture;
  Failure Reason = Failure::None;
  int Code = 0;
  std::exception_ptr Error;  // thrown by the progress callback or an allocation
  long long Total = 0;       // progress units: input pass (multi-scan only) + output rows
  long long LastDone = -1;
  std::size_t ScanStart = 0;  // offset of the first scan's entropy-coded data
  std::vector<std::uint8_t> RestHead;  // see PrepareRestHead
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

// The next marker from `at` on, found as libjpeg finds it: fill bytes 0xFF
// before the code, and a stuffed zero byte after 0xFF is data. Past the end
// of the file jpeg_mem_src supplies an end-of-image marker. `at` ends up
// after the marker.
int NextMarker(std::span<const std::uint8_t> file, std::size_t& at) {
  while (at < file.size()) {
    const auto* ff = static_cast<const std::uint8_t*>(std::memchr(file.data() + at, 0xFF, file.size() - at));
    if (!ff) break;
    at = static_cast<std::size_t>(ff - file.data()) + 1;
    while (at < file.size() && file[at] == 0xFF) ++at;
    if (at == file.size()) break;
    const int code = file[at++];
    if (code != 0) return code;
  }
  at = file.size();
  return JPEG_EOI;
}

// The MCUs the entropy decoder has read: whole iMCU rows, since a memory
// source never makes it stop within one. An iMCU row of a single-component
// scan is as many MCU rows as the component's vertical sampling.
long long McusRead(const jpeg_decompress_struct& cinfo) {
  const long long rowsPerImcuRow = cinfo.comps_in_scan == 1 ? cinfo.cur_comp_info[0]->v_samp_factor : 1;
  return std::min<long long>(cinfo.input_iMCU_row * rowsPerImcuRow, cinfo.MCU_rows_in_scan) * cinfo.MCUs_per_row;
}

struct ScanEnd {
  int Marker;        // the first marker jpeg_finish_decompress meets
  std::size_t Rest;  // offset of the bytes after it
};

// Where a full decode of the rest of the scan would leave the file. Without
// restart intervals the first marker ends the data. With them, the decoder
// looks for a marker before every interval but the first, wherever the data
// before it ended, and does what jpeg_resync_to_restart says: it takes the
// restart marker it expects or one too far off to tell, scans past invalid
// markers and restart markers already passed, leaves the next two expected
// ones for later, and stops at any other marker for good.
ScanEnd FindScanEnd(const jpeg_decompress_struct& cinfo, std::span<const std::uint8_t> file) {
  const JOCTET* next = cinfo.src->next_input_byte;
  // Outside the file once jpeg_mem_src gives its own end-of-image marker.
  const bool inFile = next >= file.data() && next <= file.data() + file.size();
  std::size_t at = inFile ? static_cast<std::size_t>(next - file.data()) : file.size();
  int marker = cinfo.unread_marker;
  if (cinfo.restart_interval > 0) {
    const long long interval = cinfo.restart_interval;
    const auto restartsBefore = [interval](long long mcu) { return mcu > 0 ? (mcu - 1) / interval : 0; };
    const long long read = McusRead(cinfo);
    long long restarts = restartsBefore(1LL * cinfo.MCUs_per_row * cinfo.MCU_rows_in_scan) - restartsBefore(read);
    int expected = static_cast<int>(restartsBefore(read) & 7);
    while (restarts > 0) {
      if (marker == 0) marker = NextMarker(file, at);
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
  if (marker == 0) marker = NextMarker(file, at);
  return {marker, at};
}

// The offset of the frame header among the header segments, found as libjpeg
// found it: bytes up to a 0xFF are skipped, fill bytes too, and every marker
// but the standalone ones carries its length. The file's header has been read
// without error, so the first frame marker is the one libjpeg took.
std::size_t FrameHeaderAt(std::span<const std::uint8_t> header) {
  std::size_t i = 2;  // after the start-of-image marker
  while (i + 1 < header.size()) {
    if (header[i] != 0xFF || header[i + 1] == 0xFF) {
      ++i;
      continue;
    }
    const int marker = header[i + 1];
    i += 2;
    if (marker == 0 || marker == 0x01 || (marker >= JPEG_RST0 && marker < JPEG_RST0 + 8)) continue;
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA) return i - 2;
    if (i + 2 > header.size()) break;
    i += std::size_t{header[i]} << 8 | header[i + 1];
  }
  return header.size();
}

// A stand-in for the rest of the file: its headers as they are but claiming a
// single pixel, then the marker that ended the scan. Decoded with the bytes
// that libjpeg has not read yet after it, it meets the marker at once and
// reads the same rest in the same state. False when it cannot be made.
bool PrepareRestHead(DecodeContext& context, int marker) noexcept {
  const auto header = context.File.first(context.ScanStart);
  const std::size_t frame = FrameHeaderAt(header);
  if (frame + 9 > header.size()) return false;
  try {
    context.RestHead.assign(header.begin(), header.end());
    context.RestHead.insert(context.RestHead.end(), {0xFF, static_cast<std::uint8_t>(marker)});
  } catch (...) {
    return false;  // the full decode goes on instead
  }
  std::uint8_t* size = context.RestHead.data() + frame + 5;  // height, then width, 16 bits each
  const std::uint8_t onePixel[] = {0, 1, 0, 1};
  std::copy(std::begin(onePixel), std::end(onePixel), size);
  return true;
}

// Hands libjpeg the stand-in head, then the unread rest of the file, then an
// end-of-image marker for as long as it asks, as jpeg_mem_src does. The head
// comes alone, so libjpeg meets its marker byte by byte, as the first decode
// did, and stops right after it.
struct RestSource {
  jpeg_source_mgr Pub;  // first, so libjpeg's pointer is ours
  std::span<const std::uint8_t> Rest;
};

void RestNoOp(j_decompress_ptr) {}

boolean FillRest(j_decompress_ptr cinfo) {
  static const JOCTET endOfImage[] = {0xFF, JPEG_EOI};
  auto* source = reinterpret_cast<RestSource*>(cinfo->src);
  const std::span<const std::uint8_t> next = source->Rest.empty() ? std::span(endOfImage) : source->Rest;
  source->Rest = {};
  source->Pub.next_input_byte = next.data();
  source->Pub.bytes_in_buffer = next.size();
  return TRUE;
}

void SkipRest(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr& source = *cinfo->src;
  while (count > static_cast<long>(source.bytes_in_buffer)) {
    count -= static_cast<long>(source.bytes_in_buffer);
    FillRest(cinfo);
  }
  if (count <= 0) return;
  source.next_input_byte += count;
  source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

// Decodes the stand-in to its end; what it reports is what the full decode
// would have reported after the kept rows.
Failure DecodeRest(DecodeContext& context, std::span<const std::uint8_t> rest, J_COLOR_SPACE space) {
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  RestSource source{};
  UseOurErrors(cinfo, errors, context);
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&cinfo);
    return context.Reason;
  }
  CreateDecompressor(cinfo);
  source.Pub.next_input_byte = context.RestHead.data();
  source.Pub.bytes_in_buffer = context.RestHead.size();
  source.Pub.init_source = RestNoOp;
  source.Pub.fill_input_buffer = FillRest;
  source.Pub.skip_input_data = SkipRest;
  source.Pub.resync_to_restart = jpeg_resync_to_restart;
  source.Pub.term_source = RestNoOp;
  source.Rest = rest;
  cinfo.src = &source.Pub;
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

bool PreparePicture(DecodeContext& context, int width, int height) noexcept {
  try {
    context.Picture.Pixels.assign(static_cast<std::size_t>(width) * height, 0);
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

  UseOurErrors(cinfo, errors, context);
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&cinfo);
    return context.Reason;
  }
  CreateDecompressor(cinfo);
  monitor.Pub.progress_monitor = OnProgress;
  cinfo.progress = &monitor.Pub;

  // An empty buffer is an error already here, hence after setjmp.
  jpeg_mem_src(&cinfo, context.File.data(), static_cast<unsigned long>(context.File.size()));
  jpeg_read_header(&cinfo, TRUE);
  context.ScanStart = context.File.size() - cinfo.src->bytes_in_buffer;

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

  LoadedPicture& picture = context.Picture;
  picture.FullWidth = static_cast<int>(cinfo.output_width);
  picture.FullHeight = static_cast<int>(cinfo.output_height);
  picture.Width = std::min(picture.FullWidth, KeptSide);
  picture.Height = std::min(picture.FullHeight, KeptSide);
  if (cinfo.output_width > static_cast<JDIMENSION>(KeptSide)) {
    // Columns beyond the crop are entropy-decoded but never transformed. The
    // crop may come back wider, up to an iMCU boundary.
    JDIMENSION left = 0;
    JDIMENSION width = KeptSide;
    jpeg_crop_scanline(&cinfo, &left, &width);
  }
  if (!PreparePicture(context, picture.Width, picture.Height)) Fail(reinterpret_cast<j_common_ptr>(&cinfo), Failure::Rethrow);

  // From libjpeg's pool: freed by jpeg_destroy_decompress on any path.
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * cinfo.output_components, 1);
  const JDIMENSION keptRows = static_cast<JDIMENSION>(picture.Height);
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
      const ScanEnd end = FindScanEnd(cinfo, context.File);
      if (end.Marker == JPEG_EOI || PrepareRestHead(context, end.Marker)) {
        const Failure rest = end.Marker == JPEG_EOI
                                 ? Failure::None
                                 : DecodeRest(context, context.File.subspan(end.Rest), cinfo.out_color_space);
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
      if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;  // cannot happen with a memory source
      if (y < keptRows)
        StoreRow(row[0], cinfo.out_color_space, picture.Pixels.data() + static_cast<std::size_t>(y) * picture.Width,
                 picture.Width);
      report = (y + 1) % ProgressRowStep == 0 || y + 1 == cinfo.output_height;
    }
    if (report) Report(reinterpret_cast<j_common_ptr>(&cinfo), inputShare + cinfo.output_scanline);
  }
  if (cinfo.output_scanline == cinfo.output_height) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return Failure::None;
}

}  // namespace

LoadedPicture DecodeJpeg(std::span<const std::uint8_t> file, const LoadProgress& progress) {
  DecodeContext context;
  context.File = file;
  if (progress) context.Progress = &progress;
  switch (Decode(context)) {
    case Failure::None: return std::move(context.Picture);
    case Failure::Library: throw EJPEG(context.Code);
    case Failure::TooManyScans: throw Exception("JPEG file has more than " + std::to_string(MaxScans) + " scans");
    case Failure::TooMuchScanning: throw Exception("JPEG file has too many scans for the size of its picture");
    case Failure::Cancelled: throw EAbort();
    case Failure::Rethrow: std::rethrow_exception(context.Error);
  }
  return {};
}
