#include "Arguments.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>

const std::string HelpText =
    "Usage: curvequant-cli COMMAND [OPTIONS] [FILES]\n"
    "Tables, roundings, figures and the best curve of the curvequant window, for\n"
    "whole pictures (.bmp, .jpg, .jpeg, .png) and many files at once.\n"
    "\n"
    "Commands:\n"
    "  tables [--points P | --tables FILE | --levels L | --levels-light Y] [--linear]\n"
    "         [--format text|csv|json|c] [--json] [--name PREFIX]\n"
    "      The curve through the points, its switching points and output levels;\n"
    "      or the tables of a tables file or of a panel's levels, printed or\n"
    "      converted.\n"
    "  round [TABLES] [--dither D] [--linear] INPUT [--simple OUT.png] [--smart OUT.png]\n"
    "        [--difference OUT.png] [--png-level 0-9] [--max-memory M]\n"
    "      The whole picture rounded to sixteen evenly spaced levels (--simple), by\n"
    "      the tables (--smart), and which of the two came closer (--difference).\n"
    "      Outputs end in .png and are never the input. An output of - is standard\n"
    "      output (one at most).\n"
    "  stats [TABLES] [--dither D] [--linear] [--json] [--format text|json]\n"
    "        [--max-memory M] INPUT...\n"
    "      MSE, PSNR and SSIM of the simple and the smart rounding, MSE and PSNR of\n"
    "      the uniform posterize (0, 17, ..., 255) and of the best sixteen levels,\n"
    "      for each file and for all files together.\n"
    "  best [--x X|any] [--dither D] [--linear] [--json] [--format text|json]\n"
    "       [--max-memory M] INPUT...\n"
    "      The y's of the curve whose smart rounding of all files together errs\n"
    "      least without dither, with the same figures for that curve, dithered;\n"
    "      with --x any, its x's too.\n"
    "  best --tables [--black] [--white] [--rising] [--floor 0|8]\n"
    "        [--format text|csv|json|c] [--json] [--name PREFIX] [--dither D] [--linear]\n"
    "        INPUT...\n"
    "      The switching points and levels whose smart rounding of all files\n"
    "      together errs least without dither, whether a curve makes them or not,\n"
    "      with figures; under the constraints given, alone or together.\n"
    "\n"
    "Options:\n"
    "TABLES is one of --points, --tables FILE, --levels and --levels-light:\n"
    "  --points X1,Y1,X2,Y2,X3,Y3   the three points (default 0,0,10,198,15,252)\n"
    "  --tables FILE                 tables as saved: JSON, CSV or C header; - is\n"
    "                                standard input\n"
    "  --levels L0,...,L15           a panel's sixteen levels, 0 to 255, never\n"
    "                                falling: each value takes the code of the\n"
    "                                nearest level, a tie the lower code\n"
    "  --levels-light Y0,...,Y15     a panel's measured light in any unit: each\n"
    "                                level is the value whose sRGB light is Y / Y15\n"
    "                                of white, rounded half up\n"
    "  --x X1,X2,X3 | any            the x's of the search (default 0,10,15); any\n"
    "                                searches every 0 <= x1 < x2 < x3 <= 15\n"
    "  --tables                      best gives tables fitted to the files\n"
    "  --black                       best --tables: the value 0 shows as 0\n"
    "  --white                       best --tables: the value 255 shows as 255\n"
    "  --rising                      best --tables: all sixteen levels strictly\n"
    "                                increase, those of codes no value takes too\n"
    "  --floor 0|8                   best --tables: the lookup raises values below\n"
    "                                the floor to it (default 8, as tables from\n"
    "                                points do); 0 is the nearest-level rule\n"
    "  --format text|csv|json|c      how tables and best --tables print them\n"
    "                                (default text); stats and best print text or\n"
    "                                json\n"
    "  --name PREFIX                 with --format c, the arrays PREFIX_SwitchPoints,\n"
    "                                PREFIX_CodeValues, PREFIX_CodeOfValue and the\n"
    "                                guard PREFIX_TABLES_H\n"
    "  --json                        the same as --format json: figures and tables\n"
    "                                for scripts; both may be given if they agree\n"
    "  --simple, --smart, --difference OUT.png   where round writes each picture\n"
    "  --dither none|fs|ordered      both roundings plain (default), by Floyd-Steinberg\n"
    "                                error diffusion or by an ordered 8 x 8 pattern\n"
    "  --linear                      dither in linear light; with levels, the\n"
    "                                nearest level is the nearest in light\n"
    "  --png-level 0-9               round's PNG compression, 0 fastest, 9 smallest\n"
    "                                (default " +
    std::to_string(DefaultPngLevel) + "; " + std::to_string(FloydSteinbergPngLevel) +
    " with --dither fs: its noise takes\n"
    "                                deflate twice as long at 4)\n"
    "  --max-memory MIB              the most a JPEG decode may hold, in MiB\n"
    "                                (default " +
    std::to_string(DefaultMaxMemoryMiB) +
    "); a progressive file needs 2 to\n"
    "                                6 bytes a pixel\n"
    "  --help, --version\n"
    "Numbers are read as the window reads them: decimal, $FF or 0x10, 0 to 255\n"
    "(quote $FF in a shell: '0,0,10,$C6,15,252'). x is a code: the curve is read at\n"
    "codes 1 to 15, so an x above 15 shapes it without being a switching point.\n"
    "The tables depend on the points' order: 0,0,10,198,15,252 switches at 198 for\n"
    "code 10, 15,252,10,198,0,0 at 197.\n"
    "Simple rounding raises each value v to at least 8 and takes (v - 7) OR 15, the\n"
    "nearest of the levels 15, 31, ..., 255 (halves up): black becomes 15.\n"
    "Smart rounding gives v the highest code j with SwitchPoints[j] <= max(v, F),\n"
    "the floor F being 8 for tables from points and 0 for tables from levels.\n"
    "With --json every run past the command line prints one document, with errors;\n"
    "its strings are UTF-8, with U+FFFD for each byte of a name that is not.\n"
    "An INPUT of - is standard input (one at most), a picture of any kind.\n"
    "\n"
    "Examples:\n"
    "  curvequant-cli tables --points 0,0,10,198,15,252 --format c > tables.h\n"
    "  curvequant-cli round photo.jpg --smart smart.png --difference diff.png\n"
    "  curvequant-cli stats --points 0,0,10,150,15,252 pictures/*.png\n"
    "  curvequant-cli best --x 0,8,15 --json pictures/*.jpg\n"
    "  curvequant-cli best --x any pictures/*.png\n"
    "  curvequant-cli best --tables --format json pictures/*.png > fitted.json\n"
    "  curvequant-cli stats --tables fitted.json pictures/*.png\n"
    "  curvequant-cli tables --tables fitted.json --format c --name oled > oled.h\n"
    "  curvequant-cli round --smart epaper.png photo.jpg \\\n"
    "      --levels-light 0.3,2,5,9,15,22,31,42,55,70,87,106,128,152,178,206\n"
    "  curvequant-cli best --tables --black --white --rising pictures/*.png\n"
    "  curvequant-cli round - --smart - < photo.jpg | display\n"
    "\n"
    "Exit status: 0 when all went well, 1 when a file or the points failed (the\n"
    "other files are still reported), 2 for a command line that cannot be run.\n";

namespace {

const std::map<std::string, Command> Commands = {
    {"tables", Command::Tables}, {"round", Command::Round}, {"stats", Command::Stats}, {"best", Command::Best}};

const std::map<std::string, Dither> Dithers = {
    {"none", Dither::None}, {"fs", Dither::FloydSteinberg}, {"ordered", Dither::Ordered}};

const std::map<std::string, TableFormat> Formats = {
    {"text", TableFormat::Text}, {"csv", TableFormat::Csv}, {"json", TableFormat::Json}, {"c", TableFormat::CHeader}};
const std::map<TableFormat, std::string> FormatNames = {
    {TableFormat::Text, "text"}, {TableFormat::Csv, "csv"}, {TableFormat::Json, "json"}, {TableFormat::CHeader, "c"}};

// Which command takes which option.
bool Takes(Command command, const std::string& option) {
  if (option == "--points" || option == "--levels" || option == "--levels-light")
    return command == Command::Tables || command == Command::Round || command == Command::Stats;
  if (option == "--name") return command == Command::Tables || command == Command::Best;
  if (option == "--x") return command == Command::Best;
  if (option == "--format" || option == "--json")
    return command == Command::Tables || command == Command::Stats || command == Command::Best;
  if (option == "--black" || option == "--white" || option == "--rising" || option == "--floor")
    return command == Command::Best;
  if (option == "--tables") return command != Command::Help && command != Command::Version;
  // Linear light is how levels are reached as well as how the dithers mix.
  if (option == "--linear") return command != Command::Help && command != Command::Version;
  if (option == "--dither" || option == "--max-memory")
    return command == Command::Round || command == Command::Stats || command == Command::Best;
  return command == Command::Round &&
         (option == "--simple" || option == "--smart" || option == "--difference" || option == "--png-level");
}

class Reader {
public:
  explicit Reader(std::vector<std::string> words) : Words(std::move(words)) {}
  bool Done() const { return Next >= Words.size(); }
  const std::string& Take() { return Words[Next++]; }
  // The value of an option: "--name=value" or the word after "--name".
  std::string ValueOf(const std::string& option, std::optional<std::string> inline_) {
    if (inline_) return *inline_;
    if (Done()) throw EUsage("option " + option + " needs a value");
    return Take();
  }

private:
  std::vector<std::string> Words;
  std::size_t Next = 0;
};

// A whole number of MiB, from 1 to MostMaxMemoryMiB, in plain digits.
long ReadMaxMemory(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 7 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const long mib = digits ? std::stol(text) : 0;
  if (mib < 1 || mib > MostMaxMemoryMiB)
    throw EUsage("--max-memory takes a whole number of MiB from 1 to " + std::to_string(MostMaxMemoryMiB) +
                 ", not '" + text + "'");
  return mib;
}

// One way of giving the tables; --points counts once given.
void SetSource(Arguments& arguments, TablesFrom source, bool& given) {
  if (given) throw EUsage("give the tables one way: --points, --tables, --levels or --levels-light");
  given = true;
  arguments.Source = source;
}

// Linear light changes how a dither mixes and which level is nearest; with
// neither, it would be taken and silently do nothing.
void RefuseLinearWithoutEffect(const Arguments& arguments) {
  if (arguments.Dithering.Light == DitherLight::Linear && arguments.Dithering.Way == Dither::None &&
      arguments.Source == TablesFrom::Points)
    throw EUsage("--linear does nothing here: it is for a dither and for levels (--levels, --levels-light or "
                 "--tables FILE)");
}

// --json is --format json: both may be given when they agree. Figures print
// as text or JSON; tables in every format.
void SettleFormat(Arguments& arguments) {
  if (arguments.Json && arguments.FormatGiven && arguments.Format != TableFormat::Json)
    throw EUsage("--json and --format " + FormatNames.at(arguments.Format) + " disagree: give one of them");
  if (arguments.Json) arguments.Format = TableFormat::Json;
  arguments.Json = arguments.Format == TableFormat::Json;
  const bool printsTables = arguments.What == Command::Tables || arguments.Best == BestWhat::Tables;
  if (!printsTables && arguments.Format != TableFormat::Text && !arguments.Json)
    throw EUsage(arguments.What == Command::Best ? "--format " + FormatNames.at(arguments.Format) +
                                                       " is for best --tables: best prints text or json"
                                                 : "--format " + FormatNames.at(arguments.Format) +
                                                       " is for tables: stats prints text or json");
}

// Standard input can be read once, and standard output hold one picture.
void RefuseSecondStandardStream(const Arguments& arguments) {
  const bool tablesFromInput = arguments.Source == TablesFrom::File && arguments.TablesFile == "-";
  if (std::count(arguments.Inputs.begin(), arguments.Inputs.end(), "-") + (tablesFromInput ? 1 : 0) > 1)
    throw EUsage("standard input (-) can be read only once");
  const std::string* outputs[] = {&arguments.SimpleOutput, &arguments.SmartOutput, &arguments.DifferenceOutput};
  if (std::count_if(std::begin(outputs), std::end(outputs), [](const std::string* name) { return *name == "-"; }) > 1)
    throw EUsage("only one picture can go to standard output (-)");
}

}  // namespace

Arguments ParseArguments(const std::vector<std::string>& words) {
  Arguments arguments;
  if (words.empty()) throw EUsage("no command given");
  const std::string& first = words.front();
  if (first == "--help" || first == "-h") return arguments;
  if (first == "--version") {
    arguments.What = Command::Version;
    return arguments;
  }
  const auto command = Commands.find(first);
  if (command == Commands.end()) throw EUsage("unknown command '" + first + "'");
  arguments.What = command->second;

  Reader reader(std::vector<std::string>(words.begin() + 1, words.end()));
  bool filesOnly = false, tablesGiven = false;
  // An option given twice would have all but its last value ignored.
  std::set<std::string> seen;
  while (!reader.Done()) {
    const std::string word = reader.Take();
    if (filesOnly || word.size() < 2 || word[0] != '-' || word == "-") {
      arguments.Inputs.push_back(word);
      continue;
    }
    if (word == "--") {
      filesOnly = true;
      continue;
    }
    if (word == "--help" || word == "-h") {
      arguments.What = Command::Help;
      return arguments;
    }
    const std::size_t equals = word.find('=');
    const std::string option = word.substr(0, equals);
    const std::optional<std::string> inline_ =
        equals == std::string::npos ? std::nullopt : std::optional(word.substr(equals + 1));
    if (!Takes(arguments.What, option)) throw EUsage("unknown option '" + option + "' for " + first);
    if (!seen.insert(option).second) throw EUsage("option " + option + " is given twice");
    if (option == "--json") {
      if (inline_) throw EUsage("option --json takes no value");
      arguments.Json = true;
    } else if (option == "--linear") {
      if (inline_) throw EUsage("option --linear takes no value");
      arguments.Dithering.Light = DitherLight::Linear;
    } else if (option == "--dither") {
      const std::string name = reader.ValueOf(option, inline_);
      const auto dither = Dithers.find(name);
      if (dither == Dithers.end()) throw EUsage("unknown dither '" + name + "' (none, fs or ordered)");
      arguments.Dithering.Way = dither->second;
    } else if (option == "--tables" && arguments.What == Command::Best) {
      if (inline_) throw EUsage("option --tables takes no value");
      arguments.Best = BestWhat::Tables;
    } else if (option == "--black" || option == "--white" || option == "--rising") {
      if (inline_) throw EUsage("option " + option + " takes no value");
      bool& constraint = option == "--black"   ? arguments.Constraints.Black
                         : option == "--white" ? arguments.Constraints.White
                                               : arguments.Constraints.Rising;
      constraint = true;
      arguments.ConstraintsGiven = true;
    } else if (option == "--floor") {
      const std::string floor = reader.ValueOf(option, inline_);
      if (floor != "0" && floor != "8") throw EUsage("--floor takes 0 or 8, not '" + floor + "'");
      arguments.Constraints.Floor = static_cast<std::uint8_t>(floor[0] - '0');
      arguments.ConstraintsGiven = true;
    } else if (option == "--tables") {
      SetSource(arguments, TablesFrom::File, tablesGiven);
      arguments.TablesFile = reader.ValueOf(option, inline_);
    } else if (option == "--levels") {
      SetSource(arguments, TablesFrom::Levels, tablesGiven);
      arguments.Levels = reader.ValueOf(option, inline_);
    } else if (option == "--levels-light") {
      SetSource(arguments, TablesFrom::LevelsLight, tablesGiven);
      arguments.LevelsLight = reader.ValueOf(option, inline_);
    } else if (option == "--name") {
      arguments.Prefix = reader.ValueOf(option, inline_);
      if (!IsCIdentifier(arguments.Prefix))
        throw EUsage("--name takes a C identifier (letters, digits and _, not first a digit), not '" +
                     arguments.Prefix + "'");
    } else if (option == "--points") {
      SetSource(arguments, TablesFrom::Points, tablesGiven);
      arguments.Points = reader.ValueOf(option, inline_);
    } else if (option == "--x") {
      arguments.Xs = reader.ValueOf(option, inline_);
      arguments.XsGiven = true;
    } else if (option == "--format") {
      const std::string name = reader.ValueOf(option, inline_);
      const auto format = Formats.find(name);
      if (format == Formats.end()) throw EUsage("unknown format '" + name + "' (text, csv, json or c)");
      arguments.Format = format->second;
      arguments.FormatGiven = true;
    } else if (option == "--png-level") {
      const std::string level = reader.ValueOf(option, inline_);
      if (level.size() != 1 || level[0] < '0' || level[0] > '9')
        throw EUsage("--png-level takes a number from 0 to 9, not '" + level + "'");
      arguments.PngLevel = level[0] - '0';
    } else if (option == "--max-memory") {
      arguments.MaxMemoryMiB = ReadMaxMemory(reader.ValueOf(option, inline_));
    } else if (option == "--simple") {
      arguments.SimpleOutput = reader.ValueOf(option, inline_);
    } else if (option == "--smart") {
      arguments.SmartOutput = reader.ValueOf(option, inline_);
    } else {
      arguments.DifferenceOutput = reader.ValueOf(option, inline_);
    }
  }

  SettleFormat(arguments);
  if (!arguments.Prefix.empty() && arguments.Format != TableFormat::CHeader)
    throw EUsage("--name names the C header's arrays: it is for --format c");
  switch (arguments.What) {
    case Command::Tables:
      if (!arguments.Inputs.empty()) throw EUsage("tables takes no files");
      break;
    case Command::Round:
      if (arguments.Inputs.size() != 1) throw EUsage("round takes exactly one picture");
      if (arguments.SimpleOutput.empty() && arguments.SmartOutput.empty() && arguments.DifferenceOutput.empty())
        throw EUsage("round needs --simple, --smart or --difference");
      break;
    case Command::Best:
      if (arguments.Best == BestWhat::Tables && arguments.XsGiven) throw EUsage("best --tables takes no --x");
      if (arguments.Best == BestWhat::Curve && arguments.ConstraintsGiven)
        throw EUsage("--black, --white, --rising and --floor are for best --tables");
      [[fallthrough]];
    default:
      if (arguments.Inputs.empty()) throw EUsage(first + " needs at least one picture");
  }
  RefuseLinearWithoutEffect(arguments);
  RefuseSecondStandardStream(arguments);
  return arguments;
}
