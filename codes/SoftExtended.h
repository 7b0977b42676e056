// A software model of the 80-bit extended format, for platforms where long
// double is something else; the arithmetic is written once, generic over the
// type. Apart from Extended.h so that the machines that have the format in
// hardware never parse the model.
#pragma once

#include <boost/multiprecision/cpp_bin_float.hpp>

using SoftExtended = boost::multiprecision::cpp_bin_float_double_extended;
