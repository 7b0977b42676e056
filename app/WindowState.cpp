/*
 * Gives each work picture a bitmap plus a row address and step taken once, and turns these back
 * into pixel rows on request. The window state cuts the shown region out of those rows, maps area
 * points to picture and work pixels, and numbers each picture shown. That serial, with the tables,
 * decides whether the last figures still apply. Pictures must be created before their rows are
 * asked for.
 */
#include "WindowState.h"

#include "CodeChart.h"
#include "Exceptions.h"

namespace {

// Creates one work picture and takes its row addressing once.
void CreateWorkPicture(std::unique_ptr<TBitmap>& picture, std::uintptr_t& row0, std::uintptr_t& step) {
  auto created = std::make_unique<TBitmap>();
  created->SetWidth(PictureSide);
  created->SetHeight(PictureSide);
  const PixelRows rows = created->Rows();
  // Rows must lie bottom-up: row 0 above row 1 in memory.
  if (rows.Stride >= 0) throw EIntOverflow();
  row0 = reinterpret_cast<std::uintptr_t>(rows.Top);
  // The stride counts 32-bit pixels and is negative here, so negating it and multiplying by 4
  // gives a positive step in bytes: -513 becomes 2052.
  step = static_cast<std::uintptr_t>(-rows.Stride) * 4;
  // Handed over last: when anything above throws, the owner keeps what it held before.
  picture = std::move(created);
}

PixelRows WorkPictureRows(const std::unique_ptr<TBitmap>& picture, std::uintptr_t row0, std::uintptr_t step) {
  // Checked before the address is used, since Free leaves row0 and step at their old values.
  const TBitmap& existing = Existing(picture);
  return PixelRows::BottomUp(row0, step, existing.Width(), existing.Height());
}

}  // namespace

TBitmap& Existing(const std::unique_ptr<TBitmap>& picture) {
  if (!picture) throw Exception("The work pictures could not be created");
  return *picture;
}

void WorkPictures::Create() {
  CreateWorkPicture(OriginalPicture, OrigRow0, OrigStep);
  CreateWorkPicture(SimplePicture, SimpleRow0, SimpleStep);
  CreateWorkPicture(SmartPicture, SmartRow0, SmartStep);
  CreateWorkPicture(DifferencePicture, DifferenceRow0, DifferenceStep);
  CreateWorkPicture(UniformPicture, UniformRow0, UniformStep);
}

void WorkPictures::Free() {
  for (std::unique_ptr<TBitmap>* picture : {&OriginalPicture, &SimplePicture, &SmartPicture, &DifferencePicture, &UniformPicture})
    picture->reset();
}

PixelRows WorkPictures::OriginalRows() const { return WorkPictureRows(OriginalPicture, OrigRow0, OrigStep); }
PixelRows WorkPictures::SimpleRows() const { return WorkPictureRows(SimplePicture, SimpleRow0, SimpleStep); }
PixelRows WorkPictures::SmartRows() const { return WorkPictureRows(SmartPicture, SmartRow0, SmartStep); }
PixelRows WorkPictures::DifferenceRows() const {
  return WorkPictureRows(DifferencePicture, DifferenceRow0, DifferenceStep);
}

PixelRows WindowState::ShownRows() const { return ShownPart(Pictures.OriginalRows()); }

PixelRows WindowState::ShownPart(const PixelRows& whole) const {
  const PictureRegion& r = Picture.Region;
  // Keeps the whole picture's stride, so a narrower region still steps over full rows. The region
  // must lie within `whole`; nothing checks it here.
  return {whole.Row(r.Top) + r.Left, whole.Stride, r.Width, r.Height};
}

FiguresBelong WindowState::Figures() const {
  if (!Design.LastFigures) return FiguresBelong::Nowhere;
  const bool otherPicture = Design.LastFigures->Picture != Picture.Serial;
  const bool otherTables = Design.LastFigures->Tables != Design.Tables;
  if (otherPicture && otherTables) return FiguresBelong::ToPreviousPictureAndTables;
  if (otherPicture) return FiguresBelong::ToPreviousPicture;
  if (otherTables) return FiguresBelong::ToPreviousTables;
  return FiguresBelong::Here;
}

std::optional<PointOnPicture> PointAt(const ShownPicture& picture, int x, int y) {
  const PictureRegion& region = picture.Region;
  PointOnPicture point;
  if (picture.View.Scale == ViewScale::Fit) {
    // In the picture's own pixels: a fit view's pixel at its block's corner.
    point = {x * picture.Block, y * picture.Block, region.Left + x, region.Top + y};
  } else {
    const PictureView& view = picture.View;
    // With Left 100 and Zoom 4, x = 10 gives 100 + 10 / 4 = 102; if the held part starts at 90 and
    // the region at 0, WorkX is 12.
    point.X = view.Left + x / view.Zoom;
    point.Y = view.Top + y / view.Zoom;
    point.WorkX = region.Left + point.X - picture.Held.Left;
    point.WorkY = region.Top + point.Y - picture.Held.Top;
  }
  // Right and bottom edges are exclusive: a region at 0 of width 200 ends with pixel 199.
  const bool inside = point.WorkX >= region.Left && point.WorkX < region.Left + region.Width &&
                      point.WorkY >= region.Top && point.WorkY < region.Top + region.Height;
  return inside ? std::optional(point) : std::nullopt;
}

void WindowState::Show(ShownPicture picture) {
  // Serial and Grey come from the outgoing picture, so both must be read before it is replaced;
  // the caller's values for them are ignored.
  picture.Serial = Picture.Serial + 1;
  picture.Grey = Picture.Grey;
  Picture = std::move(picture);
}

PixelRows WorkPictures::UniformRows() const { return WorkPictureRows(UniformPicture, UniformRow0, UniformStep); }

void DrawDesignChart(TCanvas& canvas, const WindowDesign& design, const ChannelCounts* values) {
  DrawCodeChart(canvas, design.Tables, design.Source == TablesSource::Points ? ChartCurve::Drawn : ChartCurve::None,
                values);
}
