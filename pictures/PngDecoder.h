// PNG files, through libspng.
#pragma once

#include "ByteSource.h"
#include "Progress.h"
#include "RowSink.h"

// Decodes a whole PNG file: grey at 1, 2, 4, 8 and 16 bits, palette at 1, 2,
// 4 and 8, RGB, grey with alpha and RGBA at 8 and 16, interlaced (Adam7) or
// not, handing the sink the rows of the region it asks for, top row first.
// Every row is inflated and unfiltered and every chunk after the picture is
// read to IEND, so an error anywhere in the file is reported (after rows may
// have been handed over). Rows above the region are decoded and dropped,
// since each row depends on the one before. Non-interlaced rows go to the
// sink as they are decoded, through a row of the region; interlaced ones
// only once the last pass is read, from the whole region held, up to
// 240 MiB of words (MaxRegionBufferBytes; beyond it EPNG "PNG error: image
// too large to decode whole").
//
// The colours are the values as stored: alpha and tRNS are dropped (no
// blending), gAMA, cHRM, iCCP, sRGB and sBIT are not applied. 16-bit samples
// become (v * 255 + 32767) / 65535; grey below 8 bits is scaled as the PNG
// standard says (1 bit 0/255, 2 bits x 85, 4 bits x 17). A palette index past
// the palette is black, as libspng's own palette expansion gives it.
//
// Every chunk's CRC is checked, ancillary ones too. Limits, so that any file
// ends within seconds and a load stays under about 150 MiB:
//   - width at most 2^22 pixels: libspng keeps three rows and we one, so a
//     row of RGBA at 16 bits (32 MiB at that width) costs about 130 MiB;
//   - height at most 2^24 rows: libspng takes about 30 ns for each row,
//     however short;
//   - at most 1 GiB of pixel data (packed row bytes x height, filter bytes
//     not counted), e.g. 16384 x 16384 RGBA at 8 bits: inflating costs about
//     3 ns a byte here, even from a stream that repeats one byte;
//   - an ancillary chunk over 64 KiB is checked and skipped unread (none is
//     used), and the ones read may together take 16 MiB, inflated text and
//     profiles included.
//
// Errors: EPNG "PNG error: <libspng's message>" (an empty file or one that
// is not PNG at all: "end of stream", "invalid signature"; a damaged chunk
// "invalid chunk checksum"; ...), EPNG "PNG error: image data over 1 GiB"
// for the last of our limits; EAbort when progress returned false. Whatever
// the progress callback or the sink throws passes through. Progress counts
// scanlines, those of every interlace pass.
void DecodePng(const ByteSource& file, RowSink& sink, const ProgressCallback& progress = {});

