// Feeds any bytes to the tables reader, as "open tables…" would a file:
// either tables come back, which read again from their own JSON and C
// header unchanged, or the one error of a bad file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "TablesReading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TableDocument read;
  try {
    read = ReadTables("fuzz", bytes, NearestIn::Values);
  } catch (const ETablesFile&) {
    return 0;
  }
  for (TableFormat format : {TableFormat::Json, TableFormat::CHeader})
    if (ReadTables("again", FormatTables(read, format), NearestIn::Values).Tables != read.Tables) std::abort();
  return 0;
}
