// What leaves the window: pictures as PNG files or on the clipboard, the
// tables as a C header, CSV or JSON file, or as C on the clipboard; and
// tables files read back in.
#pragma once

#include <string>

#include "PanelLevels.h"
#include "PixelRows.h"
#include "TableFormats.h"
#include "WindowState.h"

// The window's points and tables as "make tables" left them, with the
// figures of the last "round colors" only where they were measured with these
// tables on the picture now shown.
TableDocument WindowTableDocument(const WindowState& state);

// Writes the picture as a PNG file; a name with another ending is refused
// with an error naming the file.
void SavePicture(const std::string& path, const PixelRows& rows);
void CopyPicture(const PixelRows& rows);

// The format follows the name's ending (.h, .csv, .json); the prefix names
// a C header's arrays (empty: the names without one).
void SaveTables(const std::string& path, const TableDocument& document, const std::string& prefix = {});

// The tables of a file that "Save tables as…" writes, `nearest` for a
// file of levels alone. EFOpenError when it cannot be opened, ETablesFile
// naming the file and the line or key when it holds no tables.
TableDocument OpenTablesFile(const std::string& path, NearestIn nearest);
void CopyTables(const TableDocument& document);
