// What the command line asks for: a command, its options and its files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "BestTables.h"
#include "Dithering.h"
#include "Exceptions.h"
#include "GreyPicture.h"
#include "PanelCodes.h"
#include "PngWriter.h"
#include "TableFormats.h"

enum class Command { Tables, Round, Stats, Best, Help, Version };

// What best looks for: the curve through the x's, or the tables of least
// error whether a curve makes them or not (--tables).
enum class BestWhat { Curve, Tables };

// Where tables, round and stats take their tables from.
enum class TablesFrom { Points, File, Levels, LevelsLight };

// libjpeg's memory limit in the command line: a 12000 x 12000 progressive
// JPEG needs about 412 MiB. The window keeps its own.
constexpr long DefaultMaxMemoryMiB = 1024;
// 1 TiB is beyond any machine this runs on, and far inside libjpeg's long.
constexpr long MostMaxMemoryMiB = 1L << 20;

struct Arguments {
  Command What = Command::Help;
  std::optional<Command> HelpOn;  // help on this command alone; none: the whole help
  std::string Points = "0,0,10,198,15,252";  // x1,y1,x2,y2,x3,y3 as typed
  // Where the tables come from when not from the points: at most one of
  // these, and then no --points.
  TablesFrom Source = TablesFrom::Points;
  std::string TablesFile;   // --tables FILE; "-" is standard input
  std::string Levels;       // --levels L0,...,L15 as typed
  std::string LevelsLight;  // --levels-light Y0,...,Y15 as typed
  std::string Prefix;       // --name: the C header's names
  std::string Xs = "0,10,15";  // or "any"
  bool XsGiven = false;
  TableFormat Format = TableFormat::Text;
  bool FormatGiven = false;
  bool Json = false;  // --json, or --format json: the two are one
  bool Wide = false;  // --wide: the text table with every column, names whole
  BestWhat Best = BestWhat::Curve;
  // What best --tables fits under: --black, --white, --rising and --floor.
  TableConstraints Constraints;
  bool ConstraintsGiven = false;
  std::vector<std::string> Inputs;
  std::string SimpleOutput, SmartOutput, DifferenceOutput;  // empty: not written
  std::string UniformOutput;                                // the same
  // round --codes: where the panel's codes go, and how they are packed;
  // none of the three: as CodesRequest decides.
  std::string CodesOutput;
  std::optional<PanelLayout> Layout;
  std::optional<NibbleOrder> Nibbles;
  std::optional<WordOrder> Words;
  std::optional<int> PngLevel;  // none: the default for the dither
  long MaxMemoryMiB = DefaultMaxMemoryMiB;  // libjpeg's limit
  DitherChoice Dithering;  // --dither and --linear
  std::optional<Greying> Grey;  // --grey: every picture made grey before all else
};

// "luma" or "linear": the word of --grey for the way, as reports name it.
std::string GreyingName(Greying way);

// The level "round" compresses at unless told: error diffusion's rows are
// noise to deflate, where level 4 takes nearly twice level 1's time for a
// file a fifth smaller; the ordered pattern repeats, and deflate finds it.
inline constexpr int FloydSteinbergPngLevel = 1;
inline int DefaultRoundPngLevel(const DitherChoice& dither) {
  return dither.Way == Dither::FloydSteinberg ? FloydSteinbergPngLevel : DefaultPngLevel;
}

// A command line that cannot be carried out as typed: exit code 2.
class EUsage : public Exception {
public:
  using Exception::Exception;
};

// The arguments after the program's name. EUsage for an unknown command or
// option, a missing value, or files where a command takes none or too few.
Arguments ParseArguments(const std::vector<std::string>& words);
