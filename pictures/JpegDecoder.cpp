#include "JpegDecoder.h"

#include <algorithm>
#include <string>

#include "Exceptions.h"
#include "JpegManagers.h"
#include "JpegRest.h"

#include <jerror.h>  // after jpeglib.h (in JpegManagers.h), which it needs

namespace jpeg {
namespace {

// Progress is reported every so many rows read, and after every skip of at
// most so many rows. Each skip decodes an iMCU row or two in full, for the
// context rows of fancy upsampling: skips of 64 rows cost a fifth of what
// skipping saves, skips of 2048 rows hardly anything, and even at the widest
// a skip that long takes a fraction of a second.
constexpr JDIMENSION ProgressRowStep = 64;
constexpr JDIMENSION SkipRowStep = 2048;

// The sink is user code: whatever it throws is kept and rethrown once
// libjpeg's frames are gone.
bool BeginRows(DecodeContext& context, int width, int height, bool grey) noexcept {
  try {
    if (grey) context.Sink->StoredGrey();
    context.Region = ClampedRegion(context.Sink->Begin(width, height), width, height);
    context.Words.assign(static_cast<std::size_t>(context.Region.Width), 0);
    return true;
  } catch (...) {
    context.Error = std::current_exception();
    return false;
  }
}

int AskReduction(DecodeContext& context, int width, int height) noexcept {
  try {
    return context.Sink->Reduction(width, height);
  } catch (...) {
    context.Error = std::current_exception();
    return 0;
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
  // libjpeg's scaled decode: the DCT itself gives the reduced picture.
  const int reduction = AskReduction(context, static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height));
  if (reduction == 0) Fail(reinterpret_cast<j_common_ptr>(&cinfo), Failure::Rethrow);
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(reduction);
  jpeg_calc_output_dimensions(&cinfo);
  const bool multiScan = jpeg_has_multiple_scans(&cinfo);
  const long long inputShare = multiScan ? static_cast<long long>(cinfo.image_height) : 0;
  context.Total = inputShare + cinfo.output_height;

  monitor.ReadingInput = true;
  jpeg_start_decompress(&cinfo);  // reads every scan of a multi-scan file
  monitor.ReadingInput = false;

  if (!BeginRows(context, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                 cinfo.out_color_space == JCS_GRAYSCALE))
    Fail(reinterpret_cast<j_common_ptr>(&cinfo), Failure::Rethrow);
  const RowRegion region = context.Region;
  // Cropped to the region's columns and margins within which the pixels
  // are a full decode's. To the left, block smoothing (where a progressive
  // file's later scans are missing, as in a file cut short) weighs the DC
  // values of two blocks either side in every component, and at the crop's
  // first block repeats it for those beyond the crop; fancy upsampling then
  // reads one sample further left: two iMCUs and a column. To the right,
  // smoothing reads the blocks beyond the crop, which libjpeg holds, and
  // only upsampling repeats the crop's last column (a crop of 650 widened
  // to 656 changes column 649): one iMCU.
  const auto iMCU = static_cast<JDIMENSION>(cinfo.max_h_samp_factor * cinfo.min_DCT_scaled_size);
  const JDIMENSION leftMargin = 2 * iMCU + 1;
  const auto regionLeft = static_cast<JDIMENSION>(region.Left);
  const JDIMENSION cropLeft = regionLeft > leftMargin ? regionLeft - leftMargin : 0;
  const JDIMENSION cropEnd = std::min(cinfo.output_width, regionLeft + static_cast<JDIMENSION>(region.Width) + iMCU);
  JDIMENSION firstColumn = regionLeft;  // of the region, in the rows libjpeg gives
  if (cropLeft > 0 || cropEnd < cinfo.output_width) {
    // Columns outside the crop are entropy-decoded but never transformed.
    // The crop may come back wider, out to iMCU boundaries.
    JDIMENSION left = cropLeft;
    JDIMENSION width = cropEnd - cropLeft;
    jpeg_crop_scanline(&cinfo, &left, &width);
    firstColumn = regionLeft - left;
  }

  // From libjpeg's pool: freed by jpeg_destroy_decompress on any path.
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * cinfo.output_components, 1);
  const auto top = static_cast<JDIMENSION>(region.Top);
  const JDIMENSION keptRows = top + static_cast<JDIMENSION>(region.Height);  // the rows up to the region's end
  // Rows above the region are skipped. Below it, a single-scan file ends in
  // the stand-in (see FindScanEnd). A multi-scan file has read all its data
  // already; its rows are skipped, all but the last one, so that the pass
  // ends as a full decode's does. (Skipping in a single-scan file, where the
  // stand-in cannot be made, still entropy-decodes every MCU and reaches the
  // same end, only slowly.)
  const JDIMENSION lastRow = cinfo.output_height - 1;
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION y = cinfo.output_scanline;
    // Nothing can fail after an end-of-image marker; anything else is left to
    // the stand-in.
    if (y >= keptRows && !multiScan) {
      context.RestFrom = NextByteAt(reader, *context.File);
      context.RestDone = inputShare + y;
      int marker = 0;
      bool fileEnded = false;
      const Failure found = FindRest(cinfo, context, context.RestFrom, marker, fileEnded);
      if (found != Failure::None) Fail(reinterpret_cast<j_common_ptr>(&cinfo), found);
      if (fileEnded) NoteEarlyEnd(reinterpret_cast<j_common_ptr>(&cinfo));
      if (marker != 0) {
        const Failure rest = marker == JPEG_EOI ? Failure::None : DecodeRest(context, cinfo.out_color_space);
        if (rest == Failure::None) Report(reinterpret_cast<j_common_ptr>(&cinfo), context.Total);
        jpeg_destroy_decompress(&cinfo);
        return rest;
      }
    }
    bool report = false;
    if (y < lastRow && (y < top || y >= keptRows)) {
      const JDIMENSION count = std::min(SkipRowStep, (y < top ? std::min(top, lastRow) : lastRow) - y);
      if (jpeg_skip_scanlines(&cinfo, count) != count) break;  // cannot happen before the last row
      report = true;
    } else {
      if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;  // cannot happen: the source never suspends
      if (y >= top && y < keptRows) {
        StoreRow(row[0] + firstColumn * static_cast<JDIMENSION>(cinfo.output_components), cinfo.out_color_space,
                 context.Words.data(), region.Width);
        if (!DeliverRow(context, static_cast<int>(y - top))) Fail(reinterpret_cast<j_common_ptr>(&cinfo), Failure::Rethrow);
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
}  // namespace jpeg

void DecodeJpeg(const ByteSource& file, RowSink& sink, const ProgressCallback& progress, long memoryLimit) {
  using jpeg::Failure;
  jpeg::DecodeContext context;
  context.File = &file;
  context.Sink = &sink;
  context.MemoryLimit = memoryLimit;
  if (progress) context.Progress = &progress;
  switch (jpeg::Decode(context)) {
    case Failure::None:
      for (const std::string& warning : context.Warnings) sink.Warning(warning);
      return;
    case Failure::Library: throw EJPEG(context.Code, context.Text);
    case Failure::TooManyScans: throw Exception("JPEG file has more than " + std::to_string(jpeg::MaxScans) + " scans");
    case Failure::TooMuchScanning: throw Exception("JPEG file has too many scans for the size of its picture");
    case Failure::Cancelled: throw EAbort();
    case Failure::Rethrow: std::rethrow_exception(context.Error);
  }
}
