#include "ParallelDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <exception>
#include <new>

namespace {

// Deflate looks back at most this far: a piece primed with the last 32 KiB
// before it finds every match a single pass would have found there.
constexpr std::size_t DictionarySize = 32 * 1024;

// The zlib header: deflate with a 32 KiB window, the level's class in the
// flags, and the check bits that make the pair a multiple of 31.
std::array<std::uint8_t, 2> ZlibHeader(int level) {
  const int compressionClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const int method = 0x78;
  int flags = compressionClass << 6;
  flags += 31 - (method * 256 + flags) % 31;
  return {static_cast<std::uint8_t>(method), static_cast<std::uint8_t>(flags)};
}

}  // namespace

struct ParallelDeflate::Piece {
  std::vector<std::uint8_t> Dictionary, Input, Output;
  Ending Kind = Ending::Flush;
  std::uint32_t Adler = 1;
  bool Done = false;  // under the deflater's mutex
  std::exception_ptr Failure;
  z_stream Stream{};
  bool StreamReady = false;

  ~Piece() {
    if (StreamReady) deflateEnd(&Stream);
  }

  // Raw deflate of the input, primed with the dictionary; a sync flush ends
  // it on a byte boundary so that the next piece's bits can follow, and
  // only the last piece marks the final block.
  void Deflate(int level) {
    if (!StreamReady) {
      if (deflateInit2(&Stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
      StreamReady = true;
    } else {
      deflateReset(&Stream);
    }
    if (!Dictionary.empty())
      deflateSetDictionary(&Stream, Dictionary.data(), static_cast<uInt>(Dictionary.size()));
    Adler = static_cast<std::uint32_t>(adler32(1, Input.data(), static_cast<uInt>(Input.size())));

    const int flush = Kind == Ending::Last ? Z_FINISH : Z_SYNC_FLUSH;
    Output.resize(deflateBound(&Stream, Input.size()) + 16);
    Stream.next_in = Input.data();
    Stream.avail_in = static_cast<uInt>(Input.size());
    Stream.next_out = Output.data();
    Stream.avail_out = static_cast<uInt>(Output.size());
    for (;;) {
      const int result = deflate(&Stream, flush);
      if (result == Z_STREAM_END || (flush == Z_SYNC_FLUSH && Stream.avail_out != 0)) break;
      // Out of room, which the bound should rule out: more, and on.
      const std::size_t used = Output.size() - Stream.avail_out;
      Output.resize(Output.size() * 2);
      Stream.next_out = Output.data() + used;
      Stream.avail_out = static_cast<uInt>(Output.size() - used);
    }
    Output.resize(Output.size() - Stream.avail_out);
  }
};

ParallelDeflate::ParallelDeflate(WorkerPool& workers, int level, Sink output)
    : Output(std::move(output)), Level(level), MostPieces(2 * workers.Size() + 1), Tasks(workers) {
  const std::array<std::uint8_t, 2> header = ZlibHeader(level);
  Output(header);
  Filling = &FreePiece();
}

ParallelDeflate::~ParallelDeflate() = default;

void ParallelDeflate::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (Filling->Input.size() == PieceSize) Dispatch(Ending::Flush);
    const std::size_t take = std::min(bytes.size(), PieceSize - Filling->Input.size());
    Filling->Input.insert(Filling->Input.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
  }
}

void ParallelDeflate::Finish() {
  Dispatch(Ending::Last);
  while (!InFlight.empty()) PassOldest();
  const std::array<std::uint8_t, 4> trailer = {static_cast<std::uint8_t>(Adler >> 24), static_cast<std::uint8_t>(Adler >> 16),
                                               static_cast<std::uint8_t>(Adler >> 8), static_cast<std::uint8_t>(Adler)};
  Output(trailer);
}

// The filled piece goes to a worker; the next one starts with its tail as
// the dictionary. Pieces that are done by now go out, so the stream
// reaches the sink while the rest is still being made.
void ParallelDeflate::Dispatch(Ending ending) {
  Piece& piece = *Filling;
  Filling = nullptr;
  if (ending == Ending::Flush) {
    Piece& next = FreePiece();  // before `piece` is in flight: it cannot be passed on yet
    const std::size_t keep = std::min(DictionarySize, piece.Input.size());
    next.Dictionary.assign(piece.Input.end() - static_cast<std::ptrdiff_t>(keep), piece.Input.end());
    Filling = &next;
  }
  piece.Kind = ending;
  piece.Done = false;
  InFlight.push_back(&piece);
  Tasks.Run([this, &piece] { Compress(piece); });
  PassFinished();
}

// A piece to fill: a free one, a new one while there are fewer than a
// few per worker, or else the oldest in flight once it is done.
ParallelDeflate::Piece& ParallelDeflate::FreePiece() {
  if (Free.empty() && Pieces.size() < MostPieces) Free.push_back(Pieces.emplace_back(std::make_unique<Piece>()).get());
  while (Free.empty()) PassOldest();
  Piece& piece = *Free.back();
  Free.pop_back();
  piece.Input.reserve(PieceSize);
  return piece;
}

void ParallelDeflate::PassOldest() {
  Piece& oldest = *InFlight.front();
  {
    std::unique_lock lock(Mutex);
    Ended.wait(lock, [&] { return oldest.Done; });
  }
  Pass(oldest);
}

void ParallelDeflate::PassFinished() {
  while (!InFlight.empty()) {
    {
      const std::lock_guard lock(Mutex);
      if (!InFlight.front()->Done) return;
    }
    Pass(*InFlight.front());
  }
}

void ParallelDeflate::Pass(Piece& piece) {
  InFlight.pop_front();
  if (piece.Failure) std::rethrow_exception(piece.Failure);
  Output(piece.Output);
  Adler = static_cast<std::uint32_t>(adler32_combine(Adler, piece.Adler, static_cast<z_off_t>(piece.Input.size())));
  piece.Input.clear();
  piece.Dictionary.clear();
  Free.push_back(&piece);
}

void ParallelDeflate::Compress(Piece& piece) {
  try {
    piece.Deflate(Level);
  } catch (...) {
    piece.Failure = std::current_exception();
  }
  {
    const std::lock_guard lock(Mutex);
    piece.Done = true;
  }
  Ended.notify_all();
}
