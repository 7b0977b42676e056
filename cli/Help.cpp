/*
 * Builds the help texts from lists of text blocks, each tagged with the commands it applies to.
 * WholeHelp and CommandHelp go through the same three lists, for commands, options and examples,
 * and Joined picks the blocks: all of them without a command, the tagged ones with it. One wording
 * therefore serves both texts. Nothing is kept between calls; the lists are built anew each time
 * and joined in the order they are written.
 */
#include "Help.h"

#include <algorithm>
#include <vector>

namespace {

// A piece of help and the commands it belongs to; none: the whole help's
// alone.
struct HelpBlock {
  // An option that several commands take names them all here, as --wide does with Stats and Best.
  // A command left out loses the text from its own help, while the whole help still shows it.
  std::vector<Command> For;
  // Printed as it stands, with nothing put between blocks, so each text carries its own indent and
  // ends with its own line break. Without the break the next block would start on the same line.
  std::string Text;
};

constexpr Command Tables = Command::Tables, Round = Command::Round, Stats = Command::Stats, Best = Command::Best;

// The usage forms, in the order the whole help prints them. Both forms of best stand in one block,
// so its own help shows the curve search and --tables together. The help command has an empty tag
// and appears in the whole help alone. The forms name the options but leave most of their meaning
// to OptionBlocks, so a new option needs a place in both lists, under the same commands.
std::vector<HelpBlock> CommandBlocks() {
  return {
      {{Tables},
       "  tables [--points P | --tables FILE | --levels L | --levels-light Y] [--linear]\n"
       "         [--format text|csv|json|c] [--json] [--name PREFIX]\n"
       "      The curve through the points, its switching points and output levels;\n"
       "      or the tables of a tables file or of a panel's levels, printed or\n"
       "      converted.\n"},
      {{Round},
       "  round [TABLES] [--dither D] [--linear] INPUT [--simple OUT.png] [--smart OUT.png]\n"
       "        [--difference OUT.png] [--uniform OUT.png] [--png-level 0-9]\n"
       "        [--max-memory M] [--grey [linear]]\n"
       "        [--codes OUT [--layout L] [--nibbles low|high] [--endian little|big]\n"
       "        [--name PREFIX]]\n"
       "      The whole picture rounded to sixteen evenly spaced levels (--simple), by\n"
       "      the tables (--smart), and which of the two came closer (--difference);\n"
       "      the uniform posterize (--uniform); the codes of the smart rounding,\n"
       "      packed for a panel (--codes). Pictures end in .png, codes in .bin, .h\n"
       "      or .png; no output is the input. An output of - is standard output (one\n"
       "      at most, never a terminal). A grey picture gives grey PNGs.\n"},
      {{Stats},
       "  stats [TABLES] [--dither D] [--linear] [--json] [--format text|json]\n"
       "        [--wide] [--max-memory M] [--grey [linear]] INPUT...\n"
       "      PSNR and SSIM of the simple and the smart rounding, PSNR of the uniform\n"
       "      posterize (0, 17, ..., 255) and of the best sixteen levels, for each file\n"
       "      and for all files together, after the tables, dither, light and version\n"
       "      that measured them; each MSE too with --wide and in JSON. With a dither\n"
       "      the uniform figures stay those of the plain posterize, and say so (plain\n"
       "      uniform).\n"},
      {{Best},
       "  best [--x X|any] [--dither D] [--linear] [--json] [--format text|json]\n"
       "       [--wide] [--max-memory M] [--grey [linear]] INPUT...\n"
       "      The y's of the curve whose smart rounding of all files together errs\n"
       "      least without dither (with --x any, its points), its tables, and the\n"
       "      figures stats gives for that curve, dithered.\n"
       "  best --tables [--black] [--white] [--rising] [--floor 0|8]\n"
       "        [--format text|csv|json|c] [--json] [--name PREFIX] [--dither D] [--linear]\n"
       "        [--wide] [--grey [linear]] INPUT...\n"
       "      The switching points and levels whose smart rounding of all files\n"
       "      together errs least without dither, whether a curve makes them or not,\n"
       "      under the constraints given, alone or together; in text and JSON with\n"
       "      the figures stats gives for them, the JSON still a tables file.\n"},
      {{},
       "  help [COMMAND]\n"
       "      One command's help alone, as COMMAND --help prints it; without a\n"
       "      command, this whole text.\n"},
  };
}

// The options, tagged by the commands that take them. Two names change meaning with the command:
// --tables takes a file for tables, round and stats but is a plain switch for best, and --name has
// one block for tables and best and another for round. No command gets both wordings of either;
// the whole help prints them all. The defaults of --png-level and --max-memory come from constants
// through std::to_string, so they follow the code; the other defaults are typed out and have to be
// changed here by hand.
std::vector<HelpBlock> OptionBlocks() {
  return {
      {{Tables, Round, Stats},
       "TABLES is one of --points, --tables FILE, --levels and --levels-light:\n"
       "  --points X1,Y1,X2,Y2,X3,Y3   the three points (default 0,0,10,198,15,252)\n"
       "  --tables FILE                 tables as saved: JSON, CSV or C header; - is\n"
       "                                standard input\n"
       "  --levels L0,...,L15           a panel's sixteen levels, 0 to 255, never\n"
       "                                falling: each value takes the code of the\n"
       "                                nearest level, a tie the lower code\n"
       "  --levels-light Y0,...,Y15     a panel's measured light in any unit: each\n"
       "                                level is the value whose sRGB light is Y / Y15\n"
       "                                of white, rounded half up\n"},
      {{Best},
       "  --x X1,X2,X3 | any            the x's of the search (default 0,10,15), three\n"
       "                                different ones; any searches every\n"
       "                                0 <= x1 < x2 < x3 <= 15\n"
       "  --tables                      best gives tables fitted to the files\n"
       "  --black                       best --tables: the value 0 shows as 0\n"
       "  --white                       best --tables: the value 255 shows as 255\n"
       "  --rising                      best --tables: all sixteen levels strictly\n"
       "                                increase, those of codes no value takes too\n"
       "  --floor 0|8                   best --tables: the lookup raises values below\n"
       "                                the floor to it (default 8, as tables from\n"
       "                                points do); 0 is the nearest-level rule\n"},
      {{Tables, Stats, Best},
       "  --format text|csv|json|c      how tables and best --tables print them\n"
       "                                (default text); stats and best print text or\n"
       "                                json\n"},
      {{Tables, Best},
       "  --name PREFIX                 with --format c, the arrays PREFIX_SwitchPoints,\n"
       "                                PREFIX_CodeValues, PREFIX_CodeOfValue and the\n"
       "                                guard PREFIX_TABLES_H\n"},
      {{Tables, Stats, Best},
       "  --json                        the same as --format json: figures and tables\n"
       "                                for scripts; both may be given if they agree\n"},
      {{Stats, Best},
       "  --wide                        the text table with each MSE and whole names;\n"
       "                                the default fits 100 columns, a long name cut\n"
       "                                in the middle\n"},
      {{Round}, "  --simple, --smart, --difference OUT.png   where round writes each picture\n"},
      {{Round},
       "  --uniform OUT.png             where round writes the uniform posterize,\n"
       "                                dithered as the others when a dither is chosen\n"},
      {{Round},
       "  --codes OUT.bin|OUT.h|OUT.png the smart rounding's codes, dithered as asked:\n"
       "                                the bytes alone; a C header with the array\n"
       "                                PREFIX_Codes, its size as defines, and the\n"
       "                                tables; or a PNG of the codes (grey4: 4-bit\n"
       "                                grey; else 8-bit RGB of code x 17, sBIT 4)\n"
       "  --layout grey4|rgb444|rgbx4444|xrgb4444\n"
       "                                grey4: two pixels a byte, the first high;\n"
       "                                a colour picture is greyed by luma first,\n"
       "                                for every output. rgb444: two pixels in\n"
       "                                three bytes, R1G1 B1R2 G2B2. rgbx4444 and\n"
       "                                xrgb4444: a 16-bit word a pixel, RGB in its\n"
       "                                high or low 12 bits. Default: grey4 for a\n"
       "                                grey picture, rgb444 for a colour one\n"
       "  --nibbles low|high            grey4: the first pixel in the low nibble\n"
       "                                (default high)\n"
       "  --endian little|big           rgbx4444 and xrgb4444: the words' byte order\n"
       "                                (default little)\n"
       "  --name PREFIX                 with --codes OUT.h, the names' prefix (default\n"
       "                                picture)\n"},
      {{Round, Stats, Best},
       "  --dither none|fs|ordered      both roundings plain (default), by Floyd-Steinberg\n"
       "                                error diffusion or by an ordered 8 x 8 pattern\n"},
      {{Tables, Round, Stats, Best},
       "  --linear                      dither in linear light; with levels, the\n"
       "                                nearest level is the nearest in light; refused\n"
       "                                with neither\n"},
      {{Round, Stats, Best},
       "  --grey [linear]               every picture made grey before anything else,\n"
       "                                as a grey panel shows it: by luma, (299 R +\n"
       "                                587 G + 114 B) / 1000 rounded; with linear, by\n"
       "                                the luminance of linear light. The reports say\n"
       "                                so. Only the word linear is taken after it (or\n"
       "                                --grey=linear); a file of that name is ./linear\n"},
      {{Round},
       "  --png-level 0-9               round's PNG compression, 0 fastest, 9 smallest\n"
       "                                (default " +
           std::to_string(DefaultPngLevel) + "; " + std::to_string(FloydSteinbergPngLevel) +
           " with --dither fs: its noise takes\n"
           "                                deflate twice as long at 4)\n"},
      {{Round, Stats, Best},
       "  --max-memory MIB              the most a JPEG decode may hold, in MiB\n"
       "                                (default " +
           std::to_string(DefaultMaxMemoryMiB) +
           "); a progressive file needs 2 to\n"
           "                                6 bytes a pixel\n"},
      {{}, "  --help, --version\n"},
  };
}

// Rules that hold across commands, printed in the whole help alone; CommandHelp repeats the first
// and points to the whole help for numbers and roundings. By the simple rule 22 gives 15 OR 15 =
// 15, while 23, halfway between 15 and 31, gives 16 OR 15 = 31; 0 is raised to 8 and gives 1 OR 15
// = 15. By the smart rule a value of 3 is looked up as 8 with floor 8, and as 3 with floor 0. The
// $C6 in the quoted points is 198, as in the default points.
const char* const Notes =
    "Each option is given once at most.\n"
    "Numbers are read as the window reads them: decimal, $FF or 0x10, 0 to 255\n"
    "(quote $FF in a shell: '0,0,10,$C6,15,252'). x is a code: the curve is read at\n"
    "codes 1 to 15, so an x above 15 shapes it without being a switching point.\n"
    "The tables depend on the points' order: 0,0,10,198,15,252 switches at 198 for\n"
    "code 10, 15,252,10,198,0,0 at 197. Points whose switching points fall make\n"
    "tables that skip codes, with a warning of where they first fall.\n"
    "Simple rounding raises each value v to at least 8 and takes (v - 7) OR 15, the\n"
    "nearest of the levels 15, 31, ..., 255 (halves up): black becomes 15.\n"
    "Smart rounding gives v the highest code j with SwitchPoints[j] <= max(v, F),\n"
    "the floor F being 8 for tables from points and 0 for tables from levels.\n"
    "With --json every run past the command line prints one document, with errors;\n"
    "its strings are UTF-8, with U+FFFD for each byte of a name that is not.\n"
    "An INPUT of - is standard input (one at most), a picture of any kind.\n"
    "A file is read as the kind its first bytes show, whatever its name says,\n"
    "with a warning where the name says another kind. With --json each file's\n"
    "warnings are part of its record, as well as on standard error.\n"
    "Text names files as ls's shell-escape quoting does ('a'$'\\t''b.png');\n"
    "it is ASCII (inf dB, -, ...) unless the locale's codeset is UTF-8, and C headers\n"
    "always are.\n";

std::vector<HelpBlock> ExampleBlocks() {
  return {
      {{Tables}, "  curvequant-cli tables --points 0,0,10,198,15,252 --format c > tables.h\n"},
      {{Round}, "  curvequant-cli round photo.jpg --smart smart.png --difference diff.png\n"},
      {{Stats}, "  curvequant-cli stats --points 0,0,10,150,15,252 pictures/*.png\n"},
      {{Best}, "  curvequant-cli best --x 0,8,15 --json pictures/*.jpg\n"},
      {{Best}, "  curvequant-cli best --x any pictures/*.png\n"},
      {{Best}, "  curvequant-cli best --tables --format json pictures/*.png > fitted.json\n"},
      {{Stats}, "  curvequant-cli stats --tables fitted.json pictures/*.png\n"},
      {{Tables}, "  curvequant-cli tables --tables fitted.json --format c --name oled > oled.h\n"},
      {{Round},
       "  curvequant-cli round --smart epaper.png photo.jpg \\\n"
       "      --levels-light 0.3,2,5,9,15,22,31,42,55,70,87,106,128,152,178,206\n"},
      {{Best}, "  curvequant-cli best --tables --black --white --rising pictures/*.png\n"},
      {{Best}, "  curvequant-cli best --tables --grey linear --black --white oled/*.png\n"},
      {{Round}, "  curvequant-cli round - --smart - < photo.jpg | display\n"},
      {{Round}, "  curvequant-cli round logo.png --codes logo.h --layout grey4 --name logo\n"},
      {{}, "  curvequant-cli stats --help\n"},
  };
}

// Kept apart from Notes because both texts end with it. It has to agree with the codes the program
// returns.
const char* const ExitStatus =
    "Exit status: 0 when all went well, 1 when a file or the points failed (the\n"
    "other files are still reported), 2 for a command line that cannot be run.\n";

// The blocks for the command, or all of them for none.
std::string Joined(const std::vector<HelpBlock>& blocks, const std::optional<Command>& command) {
  // An empty tag never matches, since a search of an empty list gives its end, so such a block
  // comes out only when no command is given. From the examples, Command::Stats takes two blocks
  // and std::nullopt all fourteen. A command that no block names gives an empty string, not an
  // error.
  std::string text;
  for (const HelpBlock& block : blocks)
    if (!command || std::find(block.For.begin(), block.For.end(), *command) != block.For.end()) text += block.Text;
  return text;
}

}  // namespace

std::string WholeHelp() {
  // The pieces are added from left to right, and each + needs a std::string on one side. The first
  // Joined supplies it, after which Notes and ExitStatus, both plain pointers, can be appended.
  // Notes follows the last option directly, with no heading of its own.
  return "Usage: curvequant-cli COMMAND [OPTIONS] [FILES]\n"
         "Tables, roundings, figures and the best curve of the curvequant window, for\n"
         "whole pictures (.bmp, .jpg, .jpeg, .png) and many files at once.\n"
         "\n"
         "Commands:\n" +
         Joined(CommandBlocks(), std::nullopt) + "\nOptions:\n" + Joined(OptionBlocks(), std::nullopt) + Notes +
         "\nExamples:\n" + Joined(ExampleBlocks(), std::nullopt) + "\n" + ExitStatus;
}

// Narrows the three lists to one command. The --help line is written out here because the block
// that names it has an empty tag and is left out; the sentence on giving an option once is
// repeated because Notes is not included. For Command::Tables the options come out as the ways to
// give TABLES, then --format, --name, --json and --linear, and last this --help line.
std::string CommandHelp(Command command) {
  return "Usage:\n" + Joined(CommandBlocks(), command) + "\nOptions:\n" + Joined(OptionBlocks(), command) +
         "  --help                        this help\n"
         "Each option is given once at most. curvequant-cli --help tells how numbers\n"
         "are read and how each rounding works.\n"
         "\nExamples:\n" +
         Joined(ExampleBlocks(), command) + "\n" + ExitStatus;
}
