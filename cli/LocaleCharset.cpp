#include "LocaleCharset.h"

#include <langinfo.h>

#include <clocale>
#include <string>

Charset CharsetOfEnvironment() {
  // setlocale changes the whole process: the C locale comes back at once,
  // so that nothing else reads characters by the environment's rules.
  const char* set = std::setlocale(LC_CTYPE, "");
  const std::string codeset = set ? nl_langinfo(CODESET) : "";
  std::setlocale(LC_CTYPE, "C");
  return codeset == "UTF-8" ? Charset::Utf8 : Charset::Ascii;
}
