// File names as the command line shows them: whatever bytes they hold, as
// valid JSON strings and as columns on a terminal.
#pragma once

#include <cstddef>
#include <string>

// What text for people may hold: any UTF-8, or ASCII alone (a terminal in
// the C locale or another codeset, and C headers wherever they are made).
enum class Charset { Utf8, Ascii };

// The text as a JSON string with its quotes: valid UTF-8 whatever the bytes,
// each byte that starts no valid UTF-8 sequence becoming U+FFFD.
std::string JsonString(const std::string& text);

// The columns the text takes on a terminal: none for a combining mark, two
// for a wide (East Asian, emoji) character, one for anything else,
// including each invalid byte.
std::size_t DisplayWidth(const std::string& text);

// The name as `ls --quoting-style=shell-escape` shows it, so that a name
// of any bytes takes one line and can be pasted into a shell: as it is when
// no character needs quoting; else in single quotes (double quotes for a
// name whose only trouble is a single quote and nothing that double quotes
// expand), a single quote as '\'', and each run of control characters,
// bytes that start no valid UTF-8 and, for Ascii, every byte past ASCII as
// $'...' with C escapes (\t, \n, ...) or three octal digits:
//   "a\tb" -> 'a'$'\t''b'     "my photo.png" -> 'my photo.png'
//   "it's" -> "it's"           "caf\xC3\xA9" -> 'caf'$'\303\251' (Ascii)
std::string ShellEscaped(const std::string& name, Charset charset);

// "…" in UTF-8, "..." in ASCII.
const char* Ellipsis(Charset charset);

// The text in at most `columns` columns (DisplayWidth): as it is when it
// fits, else its start and its end with Ellipsis between them, never
// inside a character. Meant for text that ShellEscaped made.
std::string CutInMiddle(const std::string& text, std::size_t columns, Charset charset);
