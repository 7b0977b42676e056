// Switching points that fall: the rules make such tables, but the lookup
// then skips codes, which the user is told of.
#pragma once

#include <optional>
#include <string>

#include "CodeTables.h"

// The code after which the switching points first fall, the next code's
// being lower; none while they never fall.
std::optional<int> FirstFall(const CodeTable& switchPoints);

// "the switching points fall between codes 7 and 8: such tables skip codes"
std::string FallingPointsWarning(int code);
