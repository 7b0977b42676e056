// The pictures "round" writes, checked before any work.
#pragma once

#include "Arguments.h"

// Round writes PNG pictures and codes to names of their kind only, and never over its own input or one output
// over another: EUsage before any work, as the command line cannot be
// carried out as typed.
void RefuseUnsafeOutputs(const Arguments& arguments);

// Pictures and codes are bytes that a terminal would show as noise, or
// take as its own commands: EUsage for "-" where standard output is one.
void RefuseBinaryOnTerminal(const Arguments& arguments);
