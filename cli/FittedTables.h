// What best --tables prints: the fitted tables in the format asked, and,
// when any constraint was asked for, what they were fitted under; when the
// pictures were made grey, how.
#pragma once

#include <optional>
#include <string>

#include "BestTables.h"
#include "JsonText.h"
#include "GreyPicture.h"
#include "TableFormats.h"

// "black, white, rising, floor 0": the constraints asked for, the floor always.
std::string ConstraintsText(const TableConstraints& constraints);

// FormatTables' text, with the constraints recorded unless they are the
// defaults (none, floor 8), and the greying unless there was none; where
// neither is recorded the text stays as FormatTables gives it:
//   Text:    after the first line, a line "under   black, rising, floor 8",
//            then a line "grey    luma";
//   Json:    "constraints": {"black", "white", "rising": true|false, "floor"}
//            and "grey": "luma"|"linear" before "figures";
//   CHeader: comments "/* Fitted under black, rising, floor 8. */" and
//            "/* Fitted to the pictures made grey by luma. */" first;
//   Csv:     nothing, its rows are the tables alone.
std::string FittedTablesText(const TableDocument& document, TableFormat format, const std::string& prefix,
                             const TableConstraints& constraints, std::optional<Greying> grey = std::nullopt);

// The Json format's document of FittedTablesText as a value.
Json FittedTablesJson(const TableDocument& document, const TableConstraints& constraints,
                      std::optional<Greying> grey = std::nullopt);
