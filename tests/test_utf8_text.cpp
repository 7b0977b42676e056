// File names as the command line shows them: escaped as ls's shell-escape
// style escapes them, and cut in the middle to a number of columns.
#include <gtest/gtest.h>

#include <string>

#include "Utf8Text.h"

namespace {

// Compares ShellEscaped and CutInMiddle with results written out in full, for a UTF-8 and an ASCII
// terminal. The first table goes from names left bare through single and double quotes to bytes in
// octal; the second gives a text, a width and the cut expected. The two tests share nothing and
// need no setup.
TEST(ShellEscaped, QuotesAndEscapesAsLsDoes) {
  const struct {
    // The two results differ only where a name holds valid characters beyond ASCII: é is the bytes
    // C3 A9, shown as it is in UTF-8 but as \303\251 in ASCII. A lone FF is no valid UTF-8 and
    // becomes \377 in both.
    std::string name, utf8, ascii;
  } cases[] = {
      {"plain-name_1.png", "plain-name_1.png", "plain-name_1.png"},
      {"a%b+c,d:e@f]g{h}.png", "a%b+c,d:e@f]g{h}.png", "a%b+c,d:e@f]g{h}.png"},
      {"", "''", "''"},
      {"my photo.png", "'my photo.png'", "'my photo.png'"},
      {"x=y", "'x=y'", "'x=y'"},
      {"#hash", "'#hash'", "'#hash'"},
      {"mid#hash~", "mid#hash~", "mid#hash~"},
      {"~tilde", "'~tilde'", "'~tilde'"},
      {"it's", "\"it's\"", "\"it's\""},
      {"it's a", "\"it's a\"", "\"it's a\""},
      {"it's $5", "'it'\\''s $5'", "'it'\\''s $5'"},
      {"it's!", "'it'\\''s!'", "'it'\\''s!'"},
      {"a\tb", "'a'$'\\t''b'", "'a'$'\\t''b'"},
      {"new\nline", "'new'$'\\n''line'", "'new'$'\\n''line'"},
      {"\x01z", "''$'\\001''z'", "''$'\\001''z'"},
      {"\x1b[31mred", "''$'\\033''[31mred'", "''$'\\033''[31mred'"},
      {"x\x7fy", "'x'$'\\177''y'", "'x'$'\\177''y'"},
      {"a\r\vb", "'a'$'\\r\\v''b'", "'a'$'\\r\\v''b'"},
      {"it's\t", "'it'\\''s'$'\\t'", "'it'\\''s'$'\\t'"},
      {"bad\xFF", "'bad'$'\\377'", "'bad'$'\\377'"},
      {"caf\xC3\xA9", "caf\xC3\xA9", "'caf'$'\\303\\251'"},
      {"caf\xC3\xA9.png", "caf\xC3\xA9.png", "'caf'$'\\303\\251''.png'"},
      // A C1 control is no character to show either.
      {"a\xC2\x85z", "'a'$'\\302\\205''z'", "'a'$'\\302\\205''z'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShellEscaped(c.name, Charset::Utf8), c.utf8) << c.name;
    EXPECT_EQ(ShellEscaped(c.name, Charset::Ascii), c.ascii) << c.name;
  }
}

TEST(CutInMiddle, KeepsBothEndsWithinTheColumns) {
  const struct {
    std::string text;
    // Columns, not bytes: the mark of the cut takes one column in UTF-8 and three in ASCII. For 8
    // columns in UTF-8, 7 remain, 4 for the front and 3 for the back.
    std::size_t columns;
    Charset charset;
    std::string cut;
  } cases[] = {
      {"abcdefghij", 10, Charset::Utf8, "abcdefghij"},
      {"abcdefghij", 9, Charset::Utf8, "abcd…ghij"},
      {"abcdefghij", 8, Charset::Utf8, "abcd…hij"},
      {"abcdefghij", 9, Charset::Ascii, "abc...hij"},
      {"abcdefghij", 8, Charset::Ascii, "abc...ij"},
      // Two columns a character: none is split, and a column may stay empty.
      {"\xE5\x86\x99\xE7\x9C\x9F\xE5\x86\x99\xE7\x9C\x9F", 8, Charset::Utf8,
       "\xE5\x86\x99\xE7\x9C\x9F\xE5\x86\x99\xE7\x9C\x9F"},
      {"\xE5\x86\x99\xE7\x9C\x9F\xE5\x86\x99\xE7\x9C\x9F", 7, Charset::Utf8,
       "\xE5\x86\x99…\xE5\x86\x99\xE7\x9C\x9F"},
      {"\xE5\x86\x99\xE7\x9C\x9F\xE5\x86\x99\xE7\x9C\x9F", 6, Charset::Utf8, "\xE5\x86\x99…\xE7\x9C\x9F"},
  };
  for (const auto& c : cases) {
    const std::string cut = CutInMiddle(c.text, c.columns, c.charset);
    EXPECT_EQ(cut, c.cut) << c.text << " in " << c.columns;
    // At most, not exactly: two-column characters cut to 6 columns give 2 + 1 + 2 = 5.
    EXPECT_LE(DisplayWidth(cut), c.columns) << cut;
  }
}

}  // namespace
