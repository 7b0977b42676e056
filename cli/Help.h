// The command line's help: the whole of it, or one command's part.
#pragma once

#include <string>

#include "Arguments.h"

// Every command and option, the rules of numbers and roundings, examples
// and exit status: what --help prints and the manual page is made from.
std::string WholeHelp();

// One command's forms, the options it takes, its examples and exit status:
// what COMMAND --help and help COMMAND print.
std::string CommandHelp(Command command);
