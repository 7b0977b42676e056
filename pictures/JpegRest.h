// The rest of a single-scan JPEG file below the kept rows, read as a full
// decode would read it but without decoding it.
#pragma once

#include <cstdint>

#include "JpegManagers.h"

namespace jpeg {

// A byte scan from `next`, the next byte libjpeg would read, finds the marker
// at which a full decode's entropy decoder would stop for good, and prepares
// the stand-in that reads the file from there. `marker` is that marker, or 0
// when no stand-in can be made (the rows must then be decoded); `fileEnded`
// when the scan ran to the end of the file, where a full decode warns.
// Whatever the scan raises, a cancel included, comes back as the failure.
Failure FindRest(const jpeg_decompress_struct& cinfo, DecodeContext& context, std::uint64_t next,
                 int& marker, bool& fileEnded) noexcept;

// Decodes the stand-in FindRest prepared to its end; what it reports is what
// the full decode would have reported after the kept rows.
Failure DecodeRest(DecodeContext& context, J_COLOR_SPACE space);

}  // namespace jpeg
