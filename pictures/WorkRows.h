// How the system's own pixel loops reach a work picture: straight in memory,
// by arithmetic on the address of row 0 and the row step taken once when the
// picture was created. Rows lie bottom-up, so row y begins at Row0 - y * Step.
#pragma once

#include <cstdint>

struct WorkRows {
  std::uintptr_t Row0 = 0;
  std::uintptr_t Step = 0;  // bytes from one row to the next, positive

  std::uint32_t* Row(unsigned y) const { return reinterpret_cast<std::uint32_t*>(Row0 - y * Step); }
};

// A work picture has 1 to 65536 rows and columns, and none of its row
// addresses may fall below 0. Raises ERangeError for a last row or column
// outside 0 to 65535 and EIntOverflow for row addresses that do not fit,
// before anything is written.
void CheckWorkRows(unsigned height, unsigned width, const WorkRows& rows);
