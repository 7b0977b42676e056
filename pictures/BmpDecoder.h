// Windows bitmap files, read without any platform help.
#pragma once

#include "ByteSource.h"
#include "Progress.h"
#include "RowSink.h"

// Decodes a whole .bmp file: the 14-byte file header ("BM"), a 12-byte core
// header or an info header of 40 bytes or more, colour table or bit masks,
// then the pixel rows at 1, 4, 8, 16, 24 or 32 bits, uncompressed, with bit
// fields, or run-length compressed at 4 and 8 bits, handing the sink the
// rows of the region it asks for, top row first. Of an uncompressed file
// only the region's bytes are read, a row at a time from where it lies (a
// bottom-up file too), so memory is a row of the region. A run-length
// stream sets rows in any order: the region is held whole, up to 240 MiB of
// words (MaxRegionBufferBytes; beyond it EInvalidGraphic), and handed over
// once the stream is read. Time grows with the region (or, run-length
// coded, with the file), not with the claimed size.
//
// Readings where files disagree or fall short:
//   - pixels start at bfOffBits when it points between the end of the
//     headers (and masks) and the end of the file, else right after the
//     colour table; file size, image size and densities are not used;
//   - a core header's colour table ends where the pixels start;
//   - an index past the colour table is black;
//   - bit-field channels of any width are scaled to 0..255 with rounding;
//     a zero mask gives 0; alpha is ignored;
//   - pixel data that end early are decoded as far as they go; every pixel
//     the file does not reach is raw value 0 (palette index 0, or black
//     for direct colour), with no message;
//   - run-length pixels the stream never sets are palette index 0; runs and
//     deltas that leave the picture are clipped; a top-down run-length file
//     is read top-down.
//
// An empty file is an empty picture. Errors:
//   EReadError       the file is shorter than its headers, or its colour
//                    table or masks are cut short;
//   EInvalidGraphic  no "BM", a plane count other than 1, or a header that
//                    cannot be a picture: header size neither 12 nor 40 or
//                    more, width <= 0, height 0, another depth, an unknown
//                    compression or one that does not fit the depth, or
//                    padded row bytes x rows of 2^31 or more; also a
//                    region's row, or a run-length file's whole region,
//                    over 240 MiB of words;
//   EAbort           progress returned false.
// An empty file calls nothing on the sink. Whatever the sink throws passes
// through.
void DecodeBmp(const ByteSource& file, RowSink& sink, const ProgressCallback& progress = {});

