// What leaves the window: pictures as PNG files or on the clipboard, the
// tables as a C header, CSV or JSON file, or as C on the clipboard.
#pragma once

#include <string>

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

// The format follows the name's ending (.h, .csv, .json).
void SaveTables(const std::string& path, const TableDocument& document);
void CopyTables(const TableDocument& document);
