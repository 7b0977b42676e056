// What best --tables prints: the fitted tables in the format asked, and,
// when any constraint was asked for, what they were fitted under.
#pragma once

#include <optional>
#include <string>

#include "BestTables.h"
#include "JsonText.h"
#include "TableFormats.h"

// "black, white, rising, floor 0": the constraints asked for, the floor always.
std::string ConstraintsText(const TableConstraints& constraints);

// FormatTables' text, with the constraints recorded unless they are the
// defaults (none, floor 8), where the text stays as FormatTables gives it:
//   Text:    a line "under   black, rising, floor 8" after the first;
//   Json:    "constraints": {"black", "white", "rising": true|false, "floor"}
//            before "figures";
//   CHeader: a comment "/* Fitted under black, rising, floor 8. */" first;
//   Csv:     nothing, its rows are the tables alone.
std::string FittedTablesText(const TableDocument& document, TableFormat format, const std::string& prefix,
                             const TableConstraints& constraints);
