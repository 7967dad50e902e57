#include "commands/file_splice.h"

#include <climits>
#include <cstring>
#include <vector>

#include "commands/file_registry.h"

namespace {

std::int64_t Smaller(std::int64_t first, std::int64_t second) { return first < second ? first : second; }

constexpr std::size_t kReadBackPiece = 64 * 1024;

// An open file seen through the seam, by absolute positions.
struct SpliceFileAccess {
  const FileSystem& system;
  FileHandle handle;
  std::vector<std::uint8_t>* readBackBuffer;  // null: writes are trusted
  bool startFlushes;

  bool ReadAt(std::int64_t at, std::uint8_t* buffer, std::size_t count) const {
    if (!system.seek(handle, at, kSeekFromStart, nullptr)) return false;
    std::size_t done = 0;
    while (done < count) {
      std::size_t got = 0;
      if (!system.read(handle, buffer + done, count - done, &got) || got == 0) return false;
      done += got;
    }
    return true;
  }
  bool WriteAt(std::int64_t at, const void* buffer, std::size_t count) const {
    if (!system.seek(handle, at, kSeekFromStart, nullptr) || !system.write(handle, buffer, count)) return false;
    if (readBackBuffer != nullptr && !ReadsBack(at, buffer, count)) return false;
    if (startFlushes) system.startFlush(handle, at, static_cast<std::int64_t>(count));
    return true;
  }
  // In pieces: a buffer the size of a block costs more in fresh pages than the reads do,
  // and a small one stays in the processor's cache.
  bool ReadsBack(std::int64_t at, const void* expected, std::size_t count) const {
    if (readBackBuffer->empty()) readBackBuffer->resize(kReadBackPiece);
    const auto* wanted = static_cast<const std::uint8_t*>(expected);
    for (std::size_t done = 0; done < count;) {
      std::size_t piece = count - done < kReadBackPiece ? count - done : kReadBackPiece;
      if (!ReadAt(at + static_cast<std::int64_t>(done), readBackBuffer->data(), piece) ||
          std::memcmp(readBackBuffer->data(), wanted + done, piece) != 0) {
        return false;
      }
      done += piece;
    }
    return true;
  }
  // Cuts the file back to `length`; a file already that long is left alone.
  bool CutTo(std::int64_t length) const {
    std::int64_t current;
    if (!system.length(handle, &current)) return false;
    return current == length || system.setLength(handle, length);
  }
};

// Moves count bytes block by block through the buffer, in the order that reads every byte
// before anything is written over it: the last block first when moving up, the first when
// moving down. It remembers how far it got and the block whose write failed (still in the
// buffer), so that it can be taken back.
struct TailMove {
  const SpliceFileAccess& file;
  std::int64_t from;
  std::int64_t to;
  std::int64_t count;
  std::vector<std::uint8_t>& buffer;
  std::int64_t moved = 0;  // the last bytes of the run when moving up, the first when moving down
  bool blockInFlight = false;
  std::int64_t blockInFlightFrom = 0;
  std::size_t blockInFlightSize = 0;

  bool MovesUp() const { return to > from; }

  bool Run() {
    while (moved < count) {
      std::int64_t size = Smaller(count - moved, static_cast<std::int64_t>(buffer.size()));
      std::int64_t source = MovesUp() ? from + count - moved - size : from + moved;
      auto blockSize = static_cast<std::size_t>(size);
      if (!file.ReadAt(source, buffer.data(), blockSize)) return false;
      if (!file.WriteAt(source + (to - from), buffer.data(), blockSize)) {
        // The failed write may have reached into its own source: the buffer keeps the bytes.
        blockInFlight = true;
        blockInFlightFrom = source;
        blockInFlightSize = blockSize;
        return false;
      }
      moved += size;
    }
    return true;
  }

  bool PutBackBlockInFlight() {
    if (!blockInFlight) return true;
    blockInFlight = !file.WriteAt(blockInFlightFrom, buffer.data(), blockInFlightSize);
    return !blockInFlight;
  }

  // The bytes that moved are whole at their new place, and the block in flight is in the
  // buffer; everything else still lies where it was.
  bool TakeBack() {
    if (!PutBackBlockInFlight()) return false;
    if (moved == 0) return true;
    TailMove back = MovesUp() ? TailMove{file, to + count - moved, from + count - moved, moved, buffer}
                              : TailMove{file, to, from, moved, buffer};
    return back.Run();
  }
};

}  // namespace

SpliceResult SpliceFile(const FileSystem& system, FileHandle handle, const Splice& splice) {
  std::vector<std::uint8_t> readBackBuffer;
  SpliceFileAccess file{system, handle, splice.readBack ? &readBackBuffer : nullptr, splice.flushAfter};
  std::int64_t end;
  if (handle == kNoFileHandle || !system.length(handle, &end)) return SpliceResult::kFailedRestored;
  const std::int64_t at = splice.at;
  const std::int64_t removed = splice.removed;
  if (at < 0 || removed < 0 || at > end - removed || splice.blockSize == 0) return SpliceResult::kFailedRestored;
  std::int64_t insertedCount = 0;
  for (int i = 0; i < splice.pieceCount; ++i) insertedCount += static_cast<std::int64_t>(splice.pieces[i].count);
  const std::int64_t tailStart = at + removed;
  const std::int64_t tailLength = end - tailStart;
  const std::int64_t newTailStart = at + insertedCount;
  const std::int64_t newEnd = newTailStart + tailLength;
  const bool wholeUndo = splice.undo == SpliceUndo::kWhole;

  // The removed bytes are the only ones the work overwrites for good.
  std::vector<std::uint8_t> removedBytes;
  bool removedKept = removed == 0;
  if (wholeUndo && removed > 0 && removed <= static_cast<std::int64_t>(splice.undoLimit)) {
    removedBytes.resize(static_cast<std::size_t>(removed));
    if (!file.ReadAt(at, removedBytes.data(), removedBytes.size())) return SpliceResult::kFailedRestored;
    removedKept = true;
  }

  // One buffer for the whole move, no larger than what moves.
  std::int64_t largestRun = tailLength > newEnd - end ? tailLength : newEnd - end;
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(Smaller(largestRun > 0 ? largestRun : 1, static_cast<std::int64_t>(splice.blockSize))));

  // Make the room first: the old bytes all stay in place until the file has its final length.
  if (newEnd > end) {
    std::memset(buffer.data(), 0, buffer.size());
    bool extended = system.seek(handle, end, kSeekFromStart, nullptr);
    for (std::int64_t left = newEnd - end; extended && left > 0;) {
      auto size = static_cast<std::size_t>(Smaller(left, static_cast<std::int64_t>(buffer.size())));
      extended = system.write(handle, buffer.data(), size);
      left -= static_cast<std::int64_t>(size);
    }
    if (!extended) return file.CutTo(end) ? SpliceResult::kFailedRestored : SpliceResult::kFailedChanged;
  }

  TailMove tail{file, tailStart, newTailStart, tailLength, buffer};
  bool done = tailStart == newTailStart || tail.Run();
  // Moving down writes over the removed bytes from its first block on.
  bool removedTouched = newTailStart < tailStart && (tail.moved > 0 || tail.blockInFlight);
  if (done && splice.pieceCount > 0) {
    std::int64_t pieceAt = at;
    for (int i = 0; done && i < splice.pieceCount; ++i) {
      if (splice.pieces[i].count == 0) continue;
      removedTouched = true;
      done = file.WriteAt(pieceAt, splice.pieces[i].bytes, splice.pieces[i].count);
      pieceAt += static_cast<std::int64_t>(splice.pieces[i].count);
    }
  }
  if (done && newEnd < end) done = system.setLength(handle, newEnd);
  if (done) return SpliceResult::kDone;

  if (!wholeUndo && tail.moved > 0) return SpliceResult::kFailedChanged;
  bool restored = tail.TakeBack();
  if (restored && removedTouched) {
    restored = removedKept && (removed == 0 || file.WriteAt(at, removedBytes.data(), removedBytes.size()));
  }
  restored = restored && file.CutTo(end);
  return restored ? SpliceResult::kFailedRestored : SpliceResult::kFailedChanged;
}

SpliceResult ReplaceFileBytes(int file, std::int64_t at, std::int64_t removed, const std::uint8_t* inserted,
                              std::size_t insertedCount, std::size_t blockSize, std::size_t undoLimit,
                              bool readBack, bool flushAfter) {
  // The file commands count positions in 32 bits.
  std::int64_t end;
  FileHandle handle = RegisteredFileHandle(file);
  const FileSystem& system = CurrentFileSystem();
  if (handle == kNoFileHandle || !system.length(handle, &end)) return SpliceResult::kFailedRestored;
  if (end - removed + static_cast<std::int64_t>(insertedCount) > INT_MAX) return SpliceResult::kFailedRestored;
  SplicePiece piece{inserted, insertedCount};
  Splice splice;
  splice.at = at;
  splice.removed = removed;
  splice.pieces = &piece;
  splice.pieceCount = insertedCount > 0 ? 1 : 0;
  splice.blockSize = blockSize;
  splice.undoLimit = undoLimit;
  splice.readBack = readBack;
  splice.flushAfter = flushAfter;
  return SpliceFile(system, handle, splice);
}
