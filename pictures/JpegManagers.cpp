/*
 * Ties libjpeg's C callbacks to the DecodeContext of one decode, found through client_data.
 * UseOurErrors must come first, then the caller's setjmp, then CreateDecompressor, since an error
 * in a libjpeg call jumps to that point through Fail. FillFromFile feeds libjpeg from the
 * ByteSource and OnProgress charges the scans. C++ exceptions cannot cross libjpeg's frames, so
 * they are kept in the context and turned into a Failure.
 */
#include "JpegManagers.h"

#include <algorithm>

#include <jerror.h>  // after jpeglib.h, which it needs

namespace jpeg {

// At 240 MiB the second term is 1,966,080 blocks x 32 = 62,914,560, so the floor of 67,108,864
// holds; at 512 MiB it gives 134,217,728.
long long BlockVisitLimit(long memoryLimit) { return std::max<long long>(MaxBlockVisits, memoryLimit / 128 * 32); }

DecodeContext& ContextOf(j_common_ptr cinfo) { return *static_cast<DecodeContext*>(cinfo->client_data); }

// longjmp runs no destructors, so callers must have no C++ object that needs one still alive, and
// must have left any catch block.
[[noreturn]] void Fail(j_common_ptr cinfo, Failure reason) {
  ContextOf(cinfo).Reason = reason;
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->Jump, 1);
}

namespace {

std::string MessageText(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);
  return text;
}

void OnError(j_common_ptr cinfo) {
  ContextOf(cinfo).Code = cinfo->err->msg_code;
  try {
    ContextOf(cinfo).Text = MessageText(cinfo);
  } catch (...) {
    // Out of memory for the words: the number still tells.
  }
  Fail(cinfo, Failure::Library);
}

// Keeps the words of the warning in msg_code, once each.
void NoteWarning(j_common_ptr cinfo) noexcept {
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);
  std::vector<std::string>& warnings = ContextOf(cinfo).Warnings;
  try {
    if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) warnings.emplace_back(text);
  } catch (...) {
    // Out of memory for a warning's words: the picture matters more.
  }
}

// Warnings are kept; traces are dropped. Nothing goes to stderr.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  ++cinfo->err->num_warnings;
  if (ContextOf(cinfo).HearWarnings) NoteWarning(cinfo);
}

void OnOutputMessage(j_common_ptr) {}

}  // namespace

void NoteEarlyEnd(j_common_ptr cinfo) {
  cinfo->err->msg_code = JWRN_JPEG_EOF;
  NoteWarning(cinfo);
}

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

// Returns the answer and does not jump, as the byte scan calls it with C++ objects alive. With
// RestFrom 1000, size 5000, RestDone 400 and Total 600, byte 3000 is a share of 0.5 and reports
// 500.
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
    // A scan is charged whole when its number is first seen: 100 x 100 MCUs of 6 blocks add
    // 60,000. The leading 1LL keeps the product from overflowing int.
    monitor->BlockVisits += 1LL * decompress->MCUs_per_row * decompress->MCU_rows_in_scan * decompress->blocks_in_MCU;
    if (monitor->BlockVisits > BlockVisitLimit(ContextOf(cinfo).MemoryLimit)) Fail(cinfo, Failure::TooMuchScanning);
    // The input pass is the first half; libjpeg's own estimate of it.
    const long long height = decompress->image_height;
    // At least 1, so that a zero pass_limit cannot divide. Height 1000 at pass 30 of 120 reports
    // 250.
    const long long limit = std::max(1L, monitor->Pub.pass_limit);
    Report(cinfo, std::min(height * monitor->Pub.pass_counter / limit, height));
  }
}

namespace {

const JOCTET EndOfImage[] = {0xFF, JPEG_EOI};

}  // namespace

void GiveEndOfImage(jpeg_source_mgr& source) {
  source.next_input_byte = EndOfImage;
  source.bytes_in_buffer = sizeof EndOfImage;
}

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

// Both paths return TRUE with at least one byte at hand, so libjpeg never suspends here and
// SkipInput's loop ends.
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

namespace {

void NoOp(j_decompress_ptr) {}

// As jpeg_mem_src skips: past the end, over end-of-image markers.
void SkipInput(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr& source = *cinfo->src;
  if (count <= 0) return;
  // With 100 bytes buffered, a skip of 70000 drops those, then a full buffer of 65536, and steps
  // 4364 into the next.
  while (count > static_cast<long>(source.bytes_in_buffer)) {
    count -= static_cast<long>(source.bytes_in_buffer);
    source.fill_input_buffer(cinfo);
  }
  source.next_input_byte += count;
  source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

}  // namespace

void InitSource(jpeg_source_mgr& source, boolean (*fill)(j_decompress_ptr)) {
  source.next_input_byte = nullptr;
  source.bytes_in_buffer = 0;
  source.init_source = NoOp;
  source.fill_input_buffer = fill;
  source.skip_input_data = SkipInput;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = NoOp;
}

std::uint64_t NextByteAt(const FileReader& reader, const ByteSource& file) {
  // At the end next_input_byte points into EndOfImage, not Buffer, and before the first fill it is
  // null, so neither case may reach the subtraction below.
  if (reader.AtEnd || reader.Pub.bytes_in_buffer == 0) return reader.AtEnd ? file.Size() : reader.NextRead;
  return reader.BufferStart + static_cast<std::uint64_t>(reader.Pub.next_input_byte - reader.Buffer.data());
}

void UseOurErrors(jpeg_decompress_struct& cinfo, ErrorManager& errors, DecodeContext& context) {
  // jpeg_std_error fills in the whole table, so our handlers have to be set after it.
  cinfo.err = jpeg_std_error(&errors.Pub);
  errors.Pub.error_exit = OnError;
  errors.Pub.emit_message = OnMessage;
  errors.Pub.output_message = OnOutputMessage;
  cinfo.client_data = &context;
}

void CreateDecompressor(jpeg_decompress_struct& cinfo) {
  jpeg_create_decompress(&cinfo);
  // Creating the decompressor sets up the memory manager, which reads JPEGMEM, so the limit is
  // written afterwards.
  cinfo.mem->max_memory_to_use = ContextOf(reinterpret_cast<j_common_ptr>(&cinfo)).MemoryLimit;
}

}  // namespace jpeg
