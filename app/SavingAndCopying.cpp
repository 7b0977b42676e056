#include "SavingAndCopying.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <filesystem>

#include "AtomicFile.h"
#include "Exceptions.h"
#include "PngWriter.h"
#include "SysUtils.h"

TableDocument WindowTableDocument(const WindowDesign& design) {
  TableDocument document{design.Points, design.Tables, std::nullopt};
  if (const std::optional<RoundingFigures>& f = design.LastFigures)
    document.Figures = TableFigures{.SimpleMse = f->Simple.Mse(),
                                    .SimplePsnr = Psnr(f->Simple.Mse()),
                                    .SmartMse = f->Smart.Mse(),
                                    .SmartPsnr = Psnr(f->Smart.Mse()),
                                    .BestLevelsMse = f->BestLevelsMse(),
                                    .BestLevelsPsnr = Psnr(f->BestLevelsMse())};
  return document;
}

void SavePicture(const std::string& path, const PixelRows& rows) {
  if (LowerCase(ExtractFileExt(path)) != ".png")
    throw ESaveError(std::filesystem::path(path).filename().string(), "pictures can be saved as .png");
  WritePng(path, rows);
}

void CopyPicture(const PixelRows& rows) {
  QImage image(rows.Width, rows.Height, QImage::Format_RGB32);
  for (int y = 0; y < rows.Height; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < rows.Width; ++x) line[x] = rows.Row(y)[x] | 0xFF000000u;
  }
  QGuiApplication::clipboard()->setImage(image);
}

void SaveTables(const std::string& path, const TableDocument& document) {
  const TableFormat format = TableFormatOfFile(path);
  WriteFileAtomically(path, FormatTables(document, format));
}

void CopyTables(const TableDocument& document) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(FormatTables(document, TableFormat::CHeader)));
}
