/*
 * Turns the words of a command line into one Arguments value, or throws EUsage with the message to
 * show. ParseArguments picks the command from the first word, then walks the rest through a
 * Reader. Takes is asked about an option before its value is read, so one that belongs to another
 * command is refused before it can use up a word. Rules between options wait until the loop has
 * ended, because options may come in any order. SettleFormat comes first among those rules: the
 * checks of --wide and --name read the format it settles.
 */
#include "Arguments.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace {

// help and --version are not listed because ParseArguments handles them before it looks here;
// "help help" is therefore an unknown command.
const std::map<std::string, Command> Commands = {
    {"tables", Command::Tables}, {"round", Command::Round}, {"stats", Command::Stats}, {"best", Command::Best}};

const std::map<std::string, Dither> Dithers = {
    {"none", Dither::None}, {"fs", Dither::FloydSteinberg}, {"ordered", Dither::Ordered}};

const std::map<std::string, TableFormat> Formats = {
    {"text", TableFormat::Text}, {"csv", TableFormat::Csv}, {"json", TableFormat::Json}, {"c", TableFormat::CHeader}};
// The reverse of Formats, for messages. It is read with at(), which throws when an entry is
// lacking, so a new format goes into both maps.
const std::map<TableFormat, std::string> FormatNames = {
    {TableFormat::Text, "text"}, {TableFormat::Csv, "csv"}, {TableFormat::Json, "json"}, {TableFormat::CHeader, "c"}};

// Which command takes which option.
bool Takes(Command command, const std::string& option) {
  if (option == "--points" || option == "--levels" || option == "--levels-light")
    return command == Command::Tables || command == Command::Round || command == Command::Stats;
  if (option == "--name") return command == Command::Tables || command == Command::Best || command == Command::Round;
  if (option == "--x") return command == Command::Best;
  if (option == "--format" || option == "--json")
    return command == Command::Tables || command == Command::Stats || command == Command::Best;
  if (option == "--wide") return command == Command::Stats || command == Command::Best;
  if (option == "--black" || option == "--white" || option == "--rising" || option == "--floor")
    return command == Command::Best;
  // For best this is a flag without a value, for the other commands it names a file;
  // ParseArguments tells the two apart by the command.
  if (option == "--tables") return command != Command::Help && command != Command::Version;
  // Linear light is how levels are reached as well as how the dithers mix.
  if (option == "--linear") return command != Command::Help && command != Command::Version;
  if (option == "--dither" || option == "--max-memory" || option == "--grey")
    return command == Command::Round || command == Command::Stats || command == Command::Best;
  if (option == "--codes" || option == "--layout" || option == "--nibbles" || option == "--endian")
    return command == Command::Round;
  // Unknown options end here too and give false. An option added to this function also needs its
  // own branch in ParseArguments, whose last else stores whatever remains as the --difference
  // output.
  return command == Command::Round && (option == "--simple" || option == "--smart" || option == "--difference" ||
                                       option == "--uniform" || option == "--png-level");
}

class Reader {
public:
  explicit Reader(std::vector<std::string> words) : Words(std::move(words)) {}
  bool Done() const { return Next >= Words.size(); }
  // Does not check the end: callers ask Done() first.
  const std::string& Take() { return Words[Next++]; }
  // Takes the next word when it is exactly the one given.
  bool TakeIf(const std::string& word) {
    // On a mismatch the position stays, so the word is still there for the next Take.
    if (Done() || Words[Next] != word) return false;
    ++Next;
    return true;
  }
  // The value of an option: "--name=value" or the word after "--name".
  std::string ValueOf(const std::string& option, std::optional<std::string> inline_) {
    // An inline value counts even when it is empty: "--x=" gives the empty string and leaves the
    // following word alone.
    if (inline_) return *inline_;
    if (Done()) throw EUsage("option " + option + " needs a value");
    // The word is taken whatever it looks like, so "--codes -" works, and in "--simple --smart"
    // the second word is the file name.
    return Take();
  }

private:
  std::vector<std::string> Words;
  std::size_t Next = 0;
};

Command CommandNamed(const std::string& name) {
  const auto command = Commands.find(name);
  if (command == Commands.end()) throw EUsage("unknown command '" + name + "'");
  return command->second;
}

// "help" alone, or "help COMMAND".
Arguments HelpOn(const std::vector<std::string>& words) {
  Arguments arguments;
  if (words.size() > 2) throw EUsage("help takes one command at most");
  // HelpOn is set only when a command is named; What keeps its default, as it does for a plain
  // --help.
  if (words.size() == 2) arguments.HelpOn = CommandNamed(words[1]);
  return arguments;
}

// A whole number of MiB, from 1 to MostMaxMemoryMiB, in plain digits.
long ReadMaxMemory(const std::string& text) {
  // Seven digits at most, so that std::stol cannot overflow: the largest it sees is 9999999. A
  // sign, a space or an exponent fails the digit test, while leading zeros pass ("0512" is 512).
  const bool digits = !text.empty() && text.size() <= 7 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Text that is not a plain number becomes 0, which the range check refuses, so one message
  // serves both cases.
  const long mib = digits ? std::stol(text) : 0;
  if (mib < 1 || mib > MostMaxMemoryMiB)
    throw EUsage("--max-memory takes a whole number of MiB from 1 to " + std::to_string(MostMaxMemoryMiB) +
                 ", not '" + text + "'");
  return mib;
}

// --grey alone is luma; "--grey linear" or "--grey=linear" the luminance of
// linear light. Only that exact word is taken after it, so that any other
// stays a file (a file named linear is ./linear).
Greying ReadGreying(Reader& reader, const std::optional<std::string>& inline_) {
  // After "--grey photo.png" the picture is left for the main loop. The word luma is understood
  // only behind an equals sign; "--grey luma" leaves it as a file.
  if (!inline_) return reader.TakeIf("linear") ? Greying::Linear : Greying::Luma;
  if (*inline_ == "luma") return Greying::Luma;
  if (*inline_ == "linear") return Greying::Linear;
  throw EUsage("--grey takes luma or linear, not '" + *inline_ + "'");
}

// One way of giving the tables; --points counts once given.
void SetSource(Arguments& arguments, TablesFrom source, bool& given) {
  // ParseArguments shares one flag between the four options. Its set of seen options catches the
  // same one given twice; this catches two different ones, such as --points with --levels.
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
  // Has to come before Format is overwritten below. FormatGiven separates a typed "--format text",
  // which contradicts --json, from a format nobody chose.
  if (arguments.Json && arguments.FormatGiven && arguments.Format != TableFormat::Json)
    throw EUsage("--json and --format " + FormatNames.at(arguments.Format) + " disagree: give one of them");
  if (arguments.Json) arguments.Format = TableFormat::Json;
  // From here on Json and Format agree whichever option was used, so later code may read either.
  arguments.Json = arguments.Format == TableFormat::Json;
  const bool printsTables = arguments.What == Command::Tables || arguments.Best == BestWhat::Tables;
  // "best --format csv" and "stats --format c" are refused, "best --tables --format csv" passes.
  // Takes keeps --format from round, so the message only has to tell best from stats.
  if (!printsTables && arguments.Format != TableFormat::Text && !arguments.Json)
    throw EUsage(arguments.What == Command::Best ? "--format " + FormatNames.at(arguments.Format) +
                                                       " is for best --tables: best prints text or json"
                                                 : "--format " + FormatNames.at(arguments.Format) +
                                                       " is for tables: stats prints text or json");
}

// Standard input can be read once, and standard output hold one picture.
void RefuseSecondStandardStream(const Arguments& arguments) {
  // "--tables -" uses up standard input just as a picture named - does, so the two are added: one
  // of each makes 2 and is refused.
  const bool tablesFromInput = arguments.Source == TablesFrom::File && arguments.TablesFile == "-";
  if (std::count(arguments.Inputs.begin(), arguments.Inputs.end(), "-") + (tablesFromInput ? 1 : 0) > 1)
    throw EUsage("standard input (-) can be read only once");
  const std::string* outputs[] = {&arguments.SimpleOutput, &arguments.SmartOutput, &arguments.DifferenceOutput,
                                  &arguments.UniformOutput, &arguments.CodesOutput};
  // Outputs that were not given are empty strings and do not count.
  if (std::count_if(std::begin(outputs), std::end(outputs), [](const std::string* name) { return *name == "-"; }) > 1)
    throw EUsage("only one picture can go to standard output (-)");
}

// --codes and how its codes are packed.
void ReadCodesOption(Arguments& arguments, const std::string& option, const std::string& value) {
  if (option == "--codes") {
    arguments.CodesOutput = value;
  } else if (option == "--layout") {
    // An empty result means that the name is unknown.
    arguments.Layout = LayoutNamed(value);
    if (!arguments.Layout)
      throw EUsage("unknown layout '" + value + "' for --layout (grey4, rgb444, rgbx4444 or xrgb4444)");
  } else if (option == "--nibbles") {
    if (value != "low" && value != "high") throw EUsage("--nibbles takes low or high, not '" + value + "'");
    // Nibbles and Words stay unset until their option is given; SettleCodes relies on that to tell
    // a chosen order from none.
    arguments.Nibbles = value == "low" ? NibbleOrder::FirstLow : NibbleOrder::FirstHigh;
  } else {
    // What is left is --endian, since ParseArguments passes only the four packing options.
    if (value != "little" && value != "big") throw EUsage("--endian takes little or big, not '" + value + "'");
    arguments.Words = value == "big" ? WordOrder::Big : WordOrder::Little;
  }
}

// The packing options say how codes are packed: without --codes, or for a
// layout they do not touch, they would be taken and silently do nothing.
// The orders need the layout named, as a picture's own (grey4 or rgb444)
// is only known once it is read.
void SettleCodes(const Arguments& arguments) {
  // An empty name stands for no --codes at all, so "--codes=" is treated the same way.
  if (arguments.CodesOutput.empty()) {
    const std::pair<const char*, bool> packing[] = {{"--layout", arguments.Layout.has_value()},
                                                     {"--nibbles", arguments.Nibbles.has_value()},
                                                     {"--endian", arguments.Words.has_value()},
                                                     {"--name", !arguments.Prefix.empty()}};
    // The first option found in the order of the list is the one named in the message.
    for (const auto& [option, given] : packing)
      if (given)
        throw EUsage(std::string(option) + " is for --codes");
    return;
  }
  // A layout that was not given compares unequal to Grey4, so --nibbles without --layout is
  // refused here as well.
  if (arguments.Nibbles && arguments.Layout != PanelLayout::Grey4)
    throw EUsage("--nibbles is for --layout grey4, whose two pixels share a byte");
  // The layout is tested before it is dereferenced, as reading an empty optional is undefined.
  if (arguments.Words && !(arguments.Layout && HasWords(*arguments.Layout)))
    throw EUsage("--endian is for --layout rgbx4444 or xrgb4444, whose pixels are 16-bit words");
  // The container follows from the output's file name, so whether --name fits is known without
  // reading the picture.
  if (!arguments.Prefix.empty() && CodesContainerOfFile(arguments.CodesOutput) != CodesContainer::CHeader)
    throw EUsage("--name names the C header's arrays: it is for --codes FILE.h");
}

}  // namespace

std::string GreyingName(Greying way) { return way == Greying::Linear ? "linear" : "luma"; }

// Expects the words after the program's own name, the command first. The help and version paths
// return early and skip the checks at the end, so their result holds no settled format.
Arguments ParseArguments(const std::vector<std::string>& words) {
  Arguments arguments;
  if (words.empty()) throw EUsage("no command given");
  const std::string& first = words.front();
  if (first == "--help" || first == "-h") return arguments;
  if (first == "--version") {
    arguments.What = Command::Version;
    return arguments;
  }
  if (first == "help") return HelpOn(words);
  arguments.What = CommandNamed(first);

  Reader reader(std::vector<std::string>(words.begin() + 1, words.end()));
  bool filesOnly = false, tablesGiven = false;
  // An option given twice would have all but its last value ignored.
  std::set<std::string> seen;
  while (!reader.Done()) {
    const std::string word = reader.Take();
    // Words of one character or none are files, which covers - and keeps word[0] from being read
    // on an empty word. After "--" every word is a file, even a second "--".
    if (filesOnly || word.size() < 2 || word[0] != '-' || word == "-") {
      arguments.Inputs.push_back(word);
      continue;
    }
    if (word == "--") {
      filesOnly = true;
      continue;
    }
    // Help wins over everything after it, as the remaining words are not read; a mistake in an
    // earlier word has already thrown.
    if (word == "--help" || word == "-h") {
      // The command is copied before What is replaced, so that help knows which command was asked
      // about.
      arguments.HelpOn = arguments.What;
      arguments.What = Command::Help;
      return arguments;
    }
    // Only the first equals sign splits the word: "--simple=a=b.png" gives the option --simple and
    // the value "a=b.png". Without one, substr takes the whole word and inline_ stays unset, which
    // differs from an empty value.
    const std::size_t equals = word.find('=');
    const std::string option = word.substr(0, equals);
    const std::optional<std::string> inline_ =
        equals == std::string::npos ? std::nullopt : std::optional(word.substr(equals + 1));
    if (!Takes(arguments.What, option)) throw EUsage("unknown option '" + option + "' for " + first);
    // The name is stored without its value, so "--x=1" followed by "--x 2" is caught too.
    if (!seen.insert(option).second) throw EUsage("option " + option + " is given twice");
    if (option == "--json") {
      // Flags refuse a value, since "--json=no" would otherwise switch JSON on.
      if (inline_) throw EUsage("option --json takes no value");
      arguments.Json = true;
    } else if (option == "--wide") {
      if (inline_) throw EUsage("option --wide takes no value");
      arguments.Wide = true;
    } else if (option == "--linear") {
      if (inline_) throw EUsage("option --linear takes no value");
      arguments.Dithering.Light = DitherLight::Linear;
    } else if (option == "--grey") {
      arguments.Grey = ReadGreying(reader, inline_);
    } else if (option == "--dither") {
      const std::string name = reader.ValueOf(option, inline_);
      const auto dither = Dithers.find(name);
      if (dither == Dithers.end()) throw EUsage("unknown dither '" + name + "' (none, fs or ordered)");
      arguments.Dithering.Way = dither->second;
    } else if (option == "--tables" && arguments.What == Command::Best) {
      // Must stand before the general --tables branch. No word is taken here, so in "best --tables
      // a.png" the picture remains an input.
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
      // The check above leaves only one digit, so subtracting '0' gives 0 or 8.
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
      // Kept apart from the text so that the check for best --tables also notices an --x with an
      // empty value.
      arguments.XsGiven = true;
    } else if (option == "--format") {
      const std::string name = reader.ValueOf(option, inline_);
      const auto format = Formats.find(name);
      if (format == Formats.end()) throw EUsage("unknown format '" + name + "' (text, csv, json or c)");
      arguments.Format = format->second;
      arguments.FormatGiven = true;
    } else if (option == "--png-level") {
      const std::string level = reader.ValueOf(option, inline_);
      // Exactly one digit, so "10" and "-1" fail on their length and the subtraction below gives 0
      // to 9.
      if (level.size() != 1 || level[0] < '0' || level[0] > '9')
        throw EUsage("--png-level takes a number from 0 to 9, not '" + level + "'");
      arguments.PngLevel = level[0] - '0';
    } else if (option == "--max-memory") {
      arguments.MaxMemoryMiB = ReadMaxMemory(reader.ValueOf(option, inline_));
    } else if (option == "--codes" || option == "--layout" || option == "--nibbles" || option == "--endian") {
      ReadCodesOption(arguments, option, reader.ValueOf(option, inline_));
    } else if (option == "--simple") {
      arguments.SimpleOutput = reader.ValueOf(option, inline_);
    } else if (option == "--smart") {
      arguments.SmartOutput = reader.ValueOf(option, inline_);
    } else if (option == "--uniform") {
      arguments.UniformOutput = reader.ValueOf(option, inline_);
    } else {
      // Only --difference can get here: Takes has refused unknown options and the branches above
      // have used the others.
      arguments.DifferenceOutput = reader.ValueOf(option, inline_);
    }
  }

  // Must run before the --wide check: with "--wide --json" the format is changed to Json only
  // here.
  SettleFormat(arguments);
  if (arguments.Wide && arguments.Format != TableFormat::Text)
    throw EUsage("--wide widens the text table: it does nothing with --format " + FormatNames.at(arguments.Format));
  // For round, --name depends on the --codes file, which SettleCodes checks; for the other
  // commands it depends on --format c.
  if (arguments.What == Command::Round)
    SettleCodes(arguments);
  else if (!arguments.Prefix.empty() && arguments.Format != TableFormat::CHeader)
    throw EUsage("--name names the C header's arrays: it is for --format c");
  switch (arguments.What) {
    case Command::Tables:
      if (!arguments.Inputs.empty()) throw EUsage("tables takes no files");
      break;
    case Command::Round:
      if (arguments.Inputs.size() != 1) throw EUsage("round takes exactly one picture");
      // An output that was not given is empty, so this asks for at least one; several may be given
      // together.
      if (arguments.SimpleOutput.empty() && arguments.SmartOutput.empty() && arguments.DifferenceOutput.empty() &&
          arguments.UniformOutput.empty() && arguments.CodesOutput.empty())
        throw EUsage("round needs --simple, --smart, --uniform, --difference or --codes");
      break;
    case Command::Best:
      if (arguments.Best == BestWhat::Tables && arguments.XsGiven) throw EUsage("best --tables takes no --x");
      if (arguments.Best == BestWhat::Curve && arguments.ConstraintsGiven)
        throw EUsage("--black, --white, --rising and --floor are for best --tables");
      // best still needs a picture, which the default case checks for it and for stats.
      [[fallthrough]];
    default:
      if (arguments.Inputs.empty()) throw EUsage(first + " needs at least one picture");
  }
  // Waits for the whole line, because the dither or the levels that give --linear its effect may
  // come after it.
  RefuseLinearWithoutEffect(arguments);
  RefuseSecondStandardStream(arguments);
  return arguments;
}
