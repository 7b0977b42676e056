// Which charset text for people may use, as the environment's locale says
// (LC_ALL, else LC_CTYPE, else LANG). Asked once at start-up and passed to
// what prints text.
#pragma once

#include "Utf8Text.h"

// Utf8 when the locale's codeset is UTF-8; Ascii for the C and POSIX
// locales, any other codeset, and a locale that is not installed. The
// program's own locale is left as it was.
Charset CharsetOfEnvironment();
