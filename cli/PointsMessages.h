// The numbers of --points and --x read by the window's rules, with messages
// a person can act on: the window's own words, and what happened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CodeTables.h"
#include "Exceptions.h"

// "--points: the 6th number, 256, is not in 0 to 255 (Range check error)"
class EBadNumbers : public Exception {
public:
  EBadNumbers(const std::string& option, const std::string& detail)
      : Exception(option + ": " + detail), Option(option), Detail(detail) {}
  const std::string& option() const noexcept { return Option; }
  const std::string& detail() const noexcept { return Detail; }

private:
  std::string Option, Detail;
};

// "1st", "2nd", "3rd", "4th" ... for the index from 0 of a number in a list.
std::string Ordinal(std::size_t index);

// Each text as a coordinate of 0 to 255; EBadNumbers naming the first one
// that is no number or out of range.
std::vector<std::uint8_t> ReadNumbers(const std::string& option, const std::vector<std::string>& texts);

// The tables through the points; EBadNumbers saying which points share an
// x, or at which code the curve leaves 0 to 255 or a level overflows.
CodeTables MakeTablesOf(const std::string& option, const CodePoints& points);
