/*
 * Carries pictures and tables between the window and files or the clipboard. Tables leave as a
 * TableDocument, which WindowTableDocument assembles from the window's state and FormatTables
 * turns into text. Pictures leave through the PNG encoder, for a file and for the clipboard alike.
 * OpenTablesFile goes the other way, from a file stream through ReadTables to a TableDocument.
 */
#include "SavingAndCopying.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "AtomicFile.h"
#include "Exceptions.h"
#include "PngWriter.h"
#include "SysUtils.h"
#include "TablesReading.h"
#include "WorkerPool.h"

TableDocument WindowTableDocument(const WindowState& state) {
  const WindowDesign& design = state.Design;
  TableDocument document{design.Source == TablesSource::Points ? std::optional(design.Points) : std::nullopt,
                         design.Tables, std::nullopt,
                         design.Tables.Floor == LevelsFloor ? TablesOrigin::Levels : TablesOrigin::Fitted};
  const auto figure = [](double mse) { return ErrorFigure{mse, Psnr(mse)}; };
  // The dereference of LastFigures below relies on this test, so it has to stay inside the branch.
  if (state.Figures() == FiguresBelong::Here) {
    const RoundingFigures& f = design.LastFigures->Figures;
    document.Figures = TableFigures{figure(f.Simple.Mse()), figure(f.Smart.Mse()), figure(f.BestLevelsMse())};
  }
  return document;
}

void SavePicture(const std::string& path, const PixelRows& rows) {
  // Lower-casing lets "A.PNG" pass, and testing first means a refused name starts no workers and
  // touches no file.
  if (LowerCase(ExtractFileExt(path)) != ".png")
    throw ESaveError(std::filesystem::path(path).filename().string(), "pictures can be saved as .png");
  WorkerPool workers;
  WritePng(path, rows, workers);
}

// The PNG form is the file "Save picture as…" writes; the image form is
// there for programs that ask for other formats.
void CopyPicture(const PixelRows& rows) {
  WorkerPool workers;
  const std::vector<std::uint8_t> png = EncodePng(rows, workers);
  QImage image(rows.Width, rows.Height, QImage::Format_RGB32);
  for (int y = 0; y < rows.Height; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    // RGB32 wants the top byte set: 0x00C9400C is stored as 0xFFC9400C.
    for (int x = 0; x < rows.Width; ++x) line[x] = rows.Row(y)[x] | 0xFF000000u;
  }
  auto* data = new QMimeData;
  data->setImageData(image);
  // QByteArray copies the bytes, so the clipboard data outlives the local vector.
  data->setData("image/png", QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
  // The clipboard takes ownership of data, so it must not be deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
}

void SaveTables(const std::string& path, const TableDocument& document, const std::string& prefix) {
  const TableFormat format = TableFormatOfFile(path);
  WriteFileAtomically(path, FormatTables(document, format, prefix));
}

TableDocument OpenTablesFile(const std::string& path, NearestIn nearest) {
  std::ifstream file(path, std::ios::binary);
  // errno is read straight after the failed open, before another call can change it.
  if (!file) throw EFOpenError(path, std::strerror(errno));
  return ReadTables(std::filesystem::path(path).filename().string(), file, nearest);
}

void CopyTables(const TableDocument& document) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(FormatTables(document, TableFormat::CHeader)));
}
