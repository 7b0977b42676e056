// JPEG files, through libjpeg (interface version 62).
#pragma once

#include "ByteSource.h"
#include "Progress.h"
#include "RowSink.h"

// The most libjpeg may hold for one decode, fixed here so that the JPEGMEM
// environment variable cannot change which files load. With the kept picture
// and libjpeg's row buffers on top, a load in the window stays under 256 MiB.
inline constexpr long DefaultJpegMemoryLimit = 240L * 1024 * 1024;

// libjpeg's "backing store not supported": a file that needs a whole-picture
// coefficient buffer (progressive, multi-scan) beyond the memory limit.
inline constexpr int JpegOverMemoryLimit = 49;

// Decodes a whole JPEG file with libjpeg's default settings (accurate DCT,
// fancy upsampling) at full size, or reduced by the DCT to the 1/f the
// sink asks for (RowSink::Reduction): baseline, progressive and arithmetic-coded,
// greyscale with all 256 levels, CMYK and YCCK converted to RGB. The sink
// gets the rows of the region it asks for, top row first, as libjpeg's
// scanlines come out: a row of the region is all this decoder holds (a
// multi-scan file's whole-picture coefficients are libjpeg's, under its
// cap). Yet every error a full decode would report is reported, possibly
// after rows were handed over. Warnings are not errors: a file cut short
// gives what was decoded.
//
// Errors: EJPEG with libjpeg's message code (53 no start-of-image marker,
// 42 empty file, JpegOverMemoryLimit, ...); Exception "JPEG file has more
// than 1000 scans", or "JPEG file has too many scans for the size of its
// picture" when its scans together would visit more than 64 Mi blocks (32
// for each block the memory limit holds, where that is more); EAbort when progress returned false. Whatever the
// progress callback or the sink throws passes through.
//
// A single-scan file is not decoded below the kept rows, where decoding could
// only warn: a byte scan finds the marker at which a full decode's entropy
// decoder would stop for good (restart markers taken or skipped as libjpeg
// does), and the rest of the file is checked from there as a full decode
// would read it. A multi-scan file reads all its scans, as libjpeg must.
// "Kept rows" are those down to the region's last. Rows above the region are
// skipped as libjpeg skips them (their data still read), and only the
// region's columns and a margin of two or three iMCUs to the left and one
// to the right are transformed: the pixels are a full decode's.
//
// The file is read through a fixed buffer, front to back: memory is bounded
// by the kept picture, the buffer and libjpeg's limit, whatever the file's
// size. Where the rest of the file must still be read (the byte scan, the
// stand-in) progress follows its bytes, so a cancel is heard there too. A
// failed read of the file (EReadError, say when it shrank) is raised once
// libjpeg has returned.
void DecodeJpeg(const ByteSource& file, RowSink& sink, const ProgressCallback& progress = {},
                long memoryLimit = DefaultJpegMemoryLimit);

