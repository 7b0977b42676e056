/*
 * Asks for a layout, a file and, for a C header, a name prefix, gathers the answers into one
 * request and hands it to the saver. The pixels come from the original in memory when the shown
 * picture has no path, otherwise from the file at that path. Cancelling a question returns before
 * the saver is called. The layout is remembered as soon as it is chosen, the file name only after
 * the last question.
 */
#include "CodesSaving.h"

#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>

#include <array>
#include <filesystem>

#include "Exceptions.h"
#include "ProgressDialog.h"
#include "SavingAndCopying.h"
#include "WorkerPool.h"

namespace {

struct LayoutChoice {
  const char* Words;
  CodesLayout Layout;
};

// An entry's place is its choice number, so moving entries means adjusting GreyChoice and
// ColourChoice too. The words must stay distinct, because Save finds the chosen entry again by its
// text.
constexpr std::array<LayoutChoice, 7> Choices = {{
    {"grey4: two pixels a byte, the first in the high nibble", {PanelLayout::Grey4, NibbleOrder::FirstHigh}},
    {"grey4: two pixels a byte, the first in the low nibble", {PanelLayout::Grey4, NibbleOrder::FirstLow}},
    {"rgb444: two pixels in three bytes", {PanelLayout::Rgb444}},
    {"rgbx4444: a 16-bit word a pixel, little-endian", {PanelLayout::Rgbx4444, {}, WordOrder::Little}},
    {"rgbx4444: a 16-bit word a pixel, big-endian", {PanelLayout::Rgbx4444, {}, WordOrder::Big}},
    {"xrgb4444: a 16-bit word a pixel, little-endian", {PanelLayout::Xrgb4444, {}, WordOrder::Little}},
    {"xrgb4444: a 16-bit word a pixel, big-endian", {PanelLayout::Xrgb4444, {}, WordOrder::Big}},
}};

// grey4 for a picture made grey, rgb444 for one in colour, as the command
// line chooses.
constexpr int GreyChoice = 0, ColourChoice = 2;

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

QStringList CodesLayoutChoices() {
  QStringList words;
  for (const LayoutChoice& choice : Choices) words << QString::fromUtf8(choice.Words);
  return words;
}

// at() checks the range: a choice of -1 turns into a huge index and throws std::out_of_range, as 7
// does.
CodesLayout CodesLayoutOfChoice(int choice) { return Choices.at(static_cast<std::size_t>(choice)).Layout; }

// Tables equal to a default-made CodeTables count as none.
bool CodesSaving::CanSave() const {
  return State.Pictures.Content == OriginalContent::Picture && State.Design.Tables != CodeTables{};
}

void CodesSaving::Save(const DitherChoice& dither) {
  if (!CanSave()) return;
  bool chosen = false;
  // An earlier choice wins over the picture's kind, even if a grey picture has since given way to
  // a coloured one; -1 means none was made yet.
  const int offered = LayoutChoice >= 0 ? LayoutChoice : State.Picture.Grey ? GreyChoice : ColourChoice;
  const QString layout = QInputDialog::getItem(Window, QStringLiteral("Codes for the panel"), QStringLiteral("Layout:"),
                                               CodesLayoutChoices(), offered, false, &chosen);
  if (!chosen) return;
  // The list is not editable, so the text is one of the offered words and indexOf finds it.
  LayoutChoice = static_cast<int>(CodesLayoutChoices().indexOf(layout));

  Dialog.Filter = "Codes (*.bin)|*.bin|C header (*.h)|*.h|PNG of the codes (*.png)|*.png";
  Dialog.FileName = ProposedName();
  // The default ending follows the proposed name: "map.h" gives "h", a first proposal gives "bin".
  Dialog.DefaultExt = QFileInfo(QString::fromStdString(Dialog.FileName)).suffix().toStdString();
  if (!Dialog.Execute()) return;
  const std::string path = Dialog.FileName;
  const std::optional<CodesContainer> container = CodesContainerOfFile(path);
  if (!container) throw ESaveError(FileNameOf(path), "codes can be saved as .bin, .h or .png");

  CodesRequest request;
  const CodesLayout packing = CodesLayoutOfChoice(LayoutChoice);
  request.Layout = packing.Layout;
  request.Nibbles = packing.Nibbles;
  request.Words = packing.Words;
  request.Container = *container;
  request.Tables = WindowTableDocument(State);
  if (*container == CodesContainer::CHeader) {
    const QString typed =
        QInputDialog::getText(Window, QStringLiteral("C names"), QStringLiteral("Prefix of the names (PREFIX_Codes):"),
                              QLineEdit::Normal, QString::fromStdString(Prefix), &chosen);
    if (!chosen) return;
    const std::string prefix = typed.trimmed().toStdString();
    if (!IsCIdentifier(prefix))
      throw ESaveError(FileNameOf(path),
                       "the prefix \"" + prefix + "\" is no C identifier (letters, digits and _, not first a digit)");
    // Kept only after the check, so a refused prefix is not offered next time.
    Prefix = request.Prefix = prefix;
  }
  FileName = path;

  WorkerPool workers;
  const ShownPicture& shown = State.Picture;
  if (shown.Path.empty()) {
    // The demo pattern lies whole in the original, made grey as shown.
    const PixelRows original = State.Pictures.OriginalRows().TopLeft(shown.Width, shown.Height);
    SaveCodesOfPicture(original, request, dither, shown.Grey, path, workers);
  } else {
    ProgressDialog progress(Window, QStringLiteral("Saving the codes of %1…").arg(QString::fromStdString(shown.Name)));
    SaveCodesOfFile(shown.Path, request, dither, shown.Grey, path, workers, progress.Callback());
  }
}

// A remembered name comes back whole, folder included, even for another picture; otherwise
// "photo.png" gives "photo.bin".
std::string CodesSaving::ProposedName() const {
  if (!FileName.empty()) return FileName;
  // The picture's name with the ending of codes.
  const std::string stem = State.Picture.Path.empty() ? "demo" : std::filesystem::path(State.Picture.Path).stem().string();
  return stem + ".bin";
}
