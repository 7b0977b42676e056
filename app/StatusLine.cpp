/*
 * Turns values handed in by the caller into short texts, keeping no state between calls. PixelLine
 * and ChartLine begin with what is known without tables and return early when there are none.
 * PictureLine appends to a base text in the same way, while FiguresBelongNote picks a fixed
 * sentence. Nothing to tell gives an empty string.
 */
#include "StatusLine.h"

#include "ValueRounding.h"

namespace {

constexpr const char* Separator = " · ";

// Three numbers, red first, of a rule applied to each channel of a pixel.
template <class Rule>
std::string Channels(std::uint32_t pixel, Rule rule) {
  std::string text;
  for (int shift : {16, 8, 0}) {
    if (!text.empty()) text += ' ';
    // The cast keeps the low eight bits after the shift: 0x00C9400C gives 0xC9, 0x40 and 0x0C,
    // which the identity rule prints as "201 64 12". The conversion to int makes to_string print a
    // number.
    text += std::to_string(int{rule(static_cast<std::uint8_t>(pixel >> shift))});
  }
  return text;
}

std::string Size(int width, int height) { return std::to_string(width) + " × " + std::to_string(height); }

}  // namespace

std::string PixelLine(int x, int y, std::uint32_t original, const CodeTables* tables) {
  const auto same = [](std::uint8_t v) { return v; };
  std::string line = "x " + std::to_string(x) + " y " + std::to_string(y) + Separator +  //
                     "original " + Channels(original, same) + Separator +                 //
                     "simple " + Channels(original, SimpleLevel);
  // The two rules below dereference tables, so this return must come before they are used.
  if (!tables) return line;
  const auto smart = [&](std::uint8_t v) { return SmartLevel(*tables, v); };
  const auto code = [&](std::uint8_t v) { return SmartCode(*tables, v); };
  return line + Separator + "smart " + Channels(original, smart) + Separator + "codes " + Channels(original, code);
}

// The value must lie in 0 to 255, since the lookup takes it as a byte while the text prints it as
// given.
std::string ChartLine(int value, const CodeTables* tables) {
  std::string line = "value " + std::to_string(value);
  if (!tables) return line;
  // The code the chart's bar shows there, and the level it stands for.
  const int code = CodeOf(tables->SwitchPoints, static_cast<std::uint8_t>(value));
  return line + Separator + "code " + std::to_string(code) + Separator + "level " +
         std::to_string(tables->CodeValues[static_cast<std::size_t>(code)]);
}

std::string PictureLine(const ShownPicture& picture) {
  if (picture.Name.empty()) return {};
  std::string line = Size(picture.Width, picture.Height) + Separator + picture.Name;
  // Block averaging is told first and hides the region's size. Otherwise a region smaller than the
  // picture either way is named: 512 × 512 of 1100 × 700 reads "the top-left 512 × 512 shown" when
  // held from (0, 0), and "a 512 × 512 part shown" from (200, 0). A region covering the picture
  // adds nothing.
  const PictureRegion& shown = picture.Region;
  // The position line under the left area tells where a moved view lies;
  // this tells of the part the window holds, which a zoomed view lies in.
  if (picture.Block > 1)
    line += Separator + ("the whole shown as means of " + Size(picture.Block, picture.Block));
  else if (shown.Width < picture.Width || shown.Height < picture.Height)
    line += Separator + (picture.Held.Left == 0 && picture.Held.Top == 0
                             ? "the top-left " + Size(shown.Width, shown.Height) + " shown"
                             : "a " + Size(shown.Width, shown.Height) + " part shown");
  for (const std::string& warning : picture.Warnings) line += Separator + ("warning: " + warning);
  return line;
}

std::string FiguresBelongNote(FiguresBelong belong) {
  switch (belong) {
    case FiguresBelong::ToPreviousPicture: return "These figures belong to the previous picture.";
    case FiguresBelong::ToPreviousTables: return "These figures belong to the previous tables.";
    case FiguresBelong::ToPreviousPictureAndTables:
      return "These figures belong to the previous picture and the previous tables.";
    // Both leave the switch for the empty string below.
    case FiguresBelong::Nowhere:
    case FiguresBelong::Here: break;
  }
  return {};
}
