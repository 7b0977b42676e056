// The pictures "round" writes, checked before any work.
#pragma once

#include "Arguments.h"

// Round writes PNG pictures and codes to names of their kind only, never
// over its own input or one output over another, and never to standard
// output when that is a terminal: EUsage before any work, as the command
// line cannot be carried out as typed.
void RefuseUnsafeOutputs(const Arguments& arguments);
