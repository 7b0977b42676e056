// One whole picture file through its decoder, a row at a time: counted for
// the figures, or rounded into PNG files. Memory stays bounded by a few
// rows (and the decoder's own), whatever the picture's size.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CodeTables.h"
#include "Dithering.h"
#include "Exceptions.h"
#include "Figures.h"
#include "GreyPicture.h"
#include "Histogram.h"
#include "PanelCodes.h"
#include "PictureFile.h"
#include "PngWriter.h"
#include "Progress.h"
#include "Ssim.h"
#include "StandardStreams.h"
#include "WorkerPool.h"

// A picture that decoded without a single pixel: figures of nothing and an
// empty output would pass for a success.
class ENoPixels : public Exception {
public:
  ENoPixels() : Exception("The picture has no pixels") {}
};

// An output of "round" that could not be written, with the name the user
// gave it.
class EOutputFailed : public Exception {
public:
  EOutputFailed(std::string name, const std::string& message) : Exception(message), Name(std::move(name)) {}
  const std::string& name() const noexcept { return Name; }

private:
  std::string Name;
};

// How the command line reads its pictures: libjpeg's memory limit,
// standard input for the file named "-", and whether every picture is made
// grey before anything else sees it.
struct PictureReading {
  DecodeLimits Limits;
  const StandardInput* Input = nullptr;  // read when a file is named "-"
  std::optional<Greying> Grey;
};

// The channel histograms of every pixel, counted on the pool beside the
// decoding. Every file is read by its content (DecodePictureFileByContent),
// with a warning where its name says another kind. Raises the picture's
// error, ENoPixels for a picture without pixels.
// A file's counts, and the decoder's warnings about it.
struct CountedFile {
  ChannelHistograms Counts;
  std::vector<std::string> Warnings;
};
CountedFile CountPictureFile(const std::string& path, const PictureReading& reading, WorkerPool& pool,
                             const ProgressCallback& progress = {});

// The figures of one picture by the given tables and dither, from its
// pixels as rounded: the histograms (for the 16-level optimum, which knows
// no dither), the error of each dithered rounding (a plain one's follows
// from the histograms) and the SSIM of both. Memory stays at a band of rows.
// ENoPixels for a picture without pixels.
struct PictureMeasures {
  ChannelHistograms Counts;
  RoundingError Simple, Smart;  // only for a dither
  SsimSums SimpleSsim, SmartSsim;
  std::vector<std::string> Warnings;  // the decoder's, about the file
};
PictureMeasures MeasurePictureFile(const std::string& path, const PictureReading& reading, const CodeTables& tables,
                                   const DitherChoice& dither, WorkerPool& pool, const ProgressCallback& progress = {});

// Where "round" writes each picture (an empty name is not written; "-" is
// standard output), and at which compression level.
struct RoundOutputs {
  std::string Simple, Smart, Difference;
  std::string Uniform;  // the uniform posterize, dithered as the other two
  int PngLevel = DefaultPngLevel;
  // The panel's codes, and what to tell once the picture decides their
  // layout (none asked: grey4 for a grey picture, rgb444 for a colour one).
  std::string Codes;
  CodesRequest CodesAsked;
  std::function<void(PanelLayout)> LayoutChosen;
};

// Rounds every pixel as the window does, with the given dither, and writes
// the pictures and codes asked for. The pictures of a grey picture are grey
// PNGs; grey4 codes make the picture grey first, for every output.
// Each output replaces its file only once the whole picture was read and
// written: on any error no output is left, and files of those names are as
// they were; standard output gets its bytes as they are made. EOutputFailed
// when an output cannot be written, ENoPixels for a picture without pixels.
// The pictures are compressed on the pool's workers.
// Gives the decoder's warnings about the input.
std::vector<std::string> RoundPictureFile(const std::string& path, const PictureReading& reading,
                                          const CodeTables& tables, const DitherChoice& dither,
                                          const RoundOutputs& outputs, WorkerPool& pool,
                                          const ProgressCallback& progress = {});
