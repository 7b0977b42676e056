// A zlib stream made on every worker of a pool: the bytes are cut into
// pieces of 256 KiB, each compressed on its own as raw deflate with the
// previous piece's last 32 KiB as its dictionary, and joined in order
// between the zlib header and the Adler-32 trailer. The result is one
// ordinary zlib stream, a little larger than a single deflate pass makes
// (the pieces do not share their match state), at the pace of all cores.
// Memory stays bounded by a few pieces per worker, however many bytes come.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "WorkerPool.h"

class ParallelDeflate {
public:
  // Receives the stream in order, on the thread that calls Write and Finish.
  using Sink = std::function<void(std::span<const std::uint8_t> bytes)>;

  static constexpr std::size_t PieceSize = 256 * 1024;

  // `level` is zlib's, 0 (stored) to 9. Raises std::bad_alloc when zlib
  // finds no memory.
  ParallelDeflate(WorkerPool& workers, int level, Sink output);
  // Waits for pieces still on the workers; what they made is dropped.
  ~ParallelDeflate();
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  void Write(std::span<const std::uint8_t> bytes);
  // The last piece and the trailer; nothing may be written after it.
  void Finish();

private:
  struct Piece;
  enum class Ending { Flush, Last };

  void Dispatch(Ending ending);
  Piece& FreePiece();
  void PassOldest();
  void PassFinished();
  void Pass(Piece& piece);
  void Compress(Piece& piece);

  Sink Output;
  const int Level;
  const std::size_t MostPieces;
  std::vector<std::unique_ptr<Piece>> Pieces;  // every piece made so far
  std::vector<Piece*> Free;
  std::deque<Piece*> InFlight;  // in stream order
  Piece* Filling = nullptr;
  std::uint32_t Adler = 1;  // of every piece passed on
  std::mutex Mutex;
  std::condition_variable Ended;
  // Last, so that leaving waits for the tasks before the pieces go.
  TaskGroup Tasks;
};
