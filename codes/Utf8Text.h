// File names as the command line shows them: whatever bytes they hold, as
// valid JSON strings and as columns on a terminal.
#pragma once

#include <cstddef>
#include <string>

// The text as a JSON string with its quotes: valid UTF-8 whatever the bytes,
// each byte that starts no valid UTF-8 sequence becoming U+FFFD.
std::string JsonString(const std::string& text);

// The columns the text takes on a terminal: none for a combining mark, two
// for a wide (East Asian, emoji) character, one for anything else,
// including each invalid byte.
std::size_t DisplayWidth(const std::string& text);
