/*
 * Tests only the last row, whose address, Row0 - (height - 1) * Step, is the lowest of all.
 */
#include "WorkRows.h"

#include <cstdint>

#include "Exceptions.h"

void CheckWorkRows(unsigned height, unsigned width, const WorkRows& rows) {
  if (height < 1 || height > 65536 || width < 1 || width > 65536) throw ERangeError();
  const std::uint64_t span = std::uint64_t{height - 1} * rows.Step;
  if (span > INT32_MAX || span > rows.Row0) throw EIntOverflow();
}
