// The 80-bit extended format (64-bit significand, round to nearest even)
// that the code curve is computed in. The tables depend on it: a curve value
// that should be a whole number lands a hair above or below it, and
// truncation keeps it or drops to the number below.
#pragma once

#include <cfloat>

#include <boost/multiprecision/cpp_bin_float.hpp>

// A software model of the format, for platforms where long double is
// something else; the arithmetic is written once, generic over the type.
using SoftExtended = boost::multiprecision::cpp_bin_float_double_extended;

#if LDBL_MANT_DIG == 64
using Extended = long double;
#else
using Extended = SoftExtended;
#endif
