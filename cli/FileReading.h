// How the commands read their pictures: every file at once on the pool,
// with a progress bar by bytes, each file's result or error kept apart.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "Arguments.h"
#include "CodeTables.h"
#include "Dithering.h"
#include "PictureRun.h"
#include "StandardStreams.h"
#include "WorkerPool.h"

// The message of whatever a piece of work raised; a JPEG error's number
// with libjpeg's words for it, which the window leaves out.
std::string MessageOf(std::exception_ptr failure);

// How this run reads its pictures: with the --max-memory given and, when a
// file is named "-", standard input, read here and once.
class RunReading {
public:
  explicit RunReading(const Arguments& arguments);
  RunReading(const RunReading&) = delete;
  RunReading& operator=(const RunReading&) = delete;
  const PictureReading& operator*() const { return Reading; }

private:
  std::optional<StandardInput> Input;
  PictureReading Reading;
};

// What one file gave (with the decoder's warnings, when it read past
// damage), or its error.
template <class Result>
struct FileResult {
  std::optional<Result> Value;  // none when the file failed
  std::string Error;
};

// The histograms of every file, for the searches.
std::vector<FileResult<CountedFile>> CountFiles(const std::vector<std::string>& paths, const PictureReading& reading,
                                                WorkerPool& pool);

// Every file rounded by the tables and the dither, and measured.
std::vector<FileResult<PictureMeasures>> MeasureFiles(const std::vector<std::string>& paths,
                                                      const PictureReading& reading, const CodeTables& tables,
                                                      const DitherChoice& dither, WorkerPool& pool);
