/*
 * Reads pictures at once on the worker pool and gives back one result or one error message for
 * each, in the order of the paths. CountFiles and MeasureFiles differ only in the reader they hand
 * to ReadFiles, which starts a task for each file and shows the bar while it waits. A failure ends
 * as text in its own file's slot, through MessageOf, so the other files go on.
 */
#include "FileReading.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>

#include "ProgressBar.h"

// Rethrows the failure so that its type picks the words. The pointer must not be null.
// std::bad_alloc is a std::exception, so its handler has to come before the general one.
std::string MessageOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EJPEG& e) {
    return e.text().empty() ? e.message() : e.message() + ": " + e.text();
  } catch (const Exception& e) {
    return e.message();
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  }
}

RunReading::RunReading(const Arguments& arguments) {
  // Shifting by 20 turns MiB into bytes: 512 becomes 536870912.
  Reading.Limits.JpegMemory = arguments.MaxMemoryMiB << 20;
  Reading.Grey = arguments.Grey;
  const auto& inputs = arguments.Inputs;
  // Reading.Input points into this object's own Input, so a copy would point at the wrong object.
  if (std::find(inputs.begin(), inputs.end(), StandardStreamName) != inputs.end()) Reading.Input = &Input.emplace();
}

namespace {

// Reads every file by `read` (path, pool, progress), as many at once as the
// pool has workers, with a progress bar by bytes.
template <class Result, class Read>
std::vector<FileResult<Result>> ReadFiles(const std::vector<std::string>& paths, WorkerPool& pool, Read read) {
  const std::size_t files = paths.size();
  std::vector<FileResult<Result>> results(files);
  std::vector<double> sizes(files);
  double totalBytes = 0;
  for (std::size_t i = 0; i < files; ++i) {
    // A size that cannot be had sets error instead of throwing; the file adds nothing to the bar
    // but is still read.
    std::error_code error;
    const auto size = std::filesystem::file_size(paths[i], error);
    // Standard input's size is not known: it counts as none.
    sizes[i] = error || paths[i] == StandardStreamName ? 0.0 : static_cast<double>(size);
    totalBytes += sizes[i];
  }
  std::vector<std::atomic<double>> shares(files);
  std::atomic<std::size_t> finished = 0;

  // The tasks refer to the vectors above, so the function must not return before they are done.
  TaskGroup reading(pool);
  for (std::size_t i = 0; i < files; ++i)
    reading.Run([&, i] {
      try {
        results[i].Value = read(paths[i], pool, [&, i](long long done, long long total) {
          if (total > 0) shares[i] = static_cast<double>(done) / static_cast<double>(total);
          return true;
        });
      } catch (...) {
        results[i].Error = MessageOf(std::current_exception());
      }
      // Set after a failure too, so a file that stopped at 0.3 counts in full and the bar can
      // reach its end.
      shares[i] = 1;
      ++finished;
    });

  ProgressBar bar;
  while (!reading.WaitFor(std::chrono::milliseconds(100))) {
    double doneBytes = 0;
    for (std::size_t i = 0; i < files; ++i) doneBytes += shares[i] * sizes[i];
    char what[96];
    std::snprintf(what, sizeof what, "%zu/%zu files, %.0f/%.0f MiB", finished.load(), files, doneBytes / 1048576,
                  totalBytes / 1048576);
    bar.Show(totalBytes > 0 ? doneBytes / totalBytes : 0, what);
  }
  reading.Wait();
  return results;
}

}  // namespace

std::vector<FileResult<CountedFile>> CountFiles(const std::vector<std::string>& paths, const PictureReading& reading,
                                                WorkerPool& pool) {
  return ReadFiles<CountedFile>(paths, pool, [&](const std::string& path, WorkerPool& workers,
                                                 const ProgressCallback& progress) {
    return CountPictureFile(path, reading, workers, progress);
  });
}

std::vector<FileResult<PictureMeasures>> MeasureFiles(const std::vector<std::string>& paths,
                                                      const PictureReading& reading, const CodeTables& tables,
                                                      const DitherChoice& dither, WorkerPool& pool) {
  return ReadFiles<PictureMeasures>(
      paths, pool, [&](const std::string& path, WorkerPool& workers, const ProgressCallback& progress) {
        return MeasurePictureFile(path, reading, tables, dither, workers, progress);
      });
}
