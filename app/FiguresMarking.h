// The figures' label marked by what they tell of: greyed, with a tooltip
// that says what they belong to, once they no longer tell of the picture
// and tables shown; the tooltip also gives every figure and the view they
// were measured on.
#pragma once

#include "Controls.h"
#include "WindowState.h"

void MarkFigures(TLabel& label, const WindowState& state);
