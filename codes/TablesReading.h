// Tables read back from what "Save tables as…" and the command line write:
// JSON, CSV or a C header, hand edits included as long as they keep the
// format's grammar. The format is told by the bytes, so that standard
// input needs no name.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

#include "Exceptions.h"
#include "PanelLevels.h"
#include "TableFormats.h"

// No tables file comes near this; a larger file is refused unread.
inline constexpr std::size_t MaxTablesFileBytes = std::size_t{1} << 20;

// "Cannot read tables from "<name>": <where>: <what>", where names the
// line or the key at fault.
class ETablesFile : public Exception {
public:
  ETablesFile(const std::string& name, const std::string& detail)
      : Exception("Cannot read tables from \"" + name + "\": " + detail) {}
};

// The tables of a file's bytes, `name` being how messages call the file.
//   JSON:     "switchPoints" and "codeValues" (16 whole numbers 0 to 255
//             each), "floor" (8 when absent), "points" and "curve" (null or
//             absent for tables no points made); "figures", "constraints" (what
//             the tables were fitted under) and "grey" (how the pictures they
//             were fitted to were made grey) are ignored, as are the keys of
//             the report that best --tables writes beside the tables
//             ("measuredWith", "files", "errors", "total"). With
//             "codeValues" and no "switchPoints", the tables of those levels
//             (TablesFromLevels, `nearest`), which must not decrease.
//   CSV:      the header row "code,switching point,level", the rows of codes
//             0 to 15 in order, and a row "floor,F," where the floor is not 8.
//   C header: the initialisers of the arrays named ...SwitchPoints and
//             ...CodeValues, the comment's "Floor: F" (8 when absent) and
//             "Points: (x, y), (x, y), (x, y)"; a CodeOfValue array, when
//             there, must be the codes of these tables.
// Where the file holds points, its tables must be those the points make.
// Any fault raises ETablesFile.
TableDocument ReadTables(const std::string& name, std::string_view bytes, NearestIn nearest);

// The same from a stream, read to its end but never past MaxTablesFileBytes.
TableDocument ReadTables(const std::string& name, std::istream& in, NearestIn nearest);
