// The 80-bit extended format (64-bit significand, round to nearest even)
// that the code curve is computed in. The tables depend on it: a curve value
// that should be a whole number lands a hair above or below it, and
// truncation keeps it or drops to the number below.
#pragma once

#include <cfloat>

#if LDBL_MANT_DIG == 64
using Extended = long double;
#else
#include "SoftExtended.h"
using Extended = SoftExtended;
#endif
