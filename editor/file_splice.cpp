#include "editor/file_splice.h"

#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "base/memory.h"
#include "commands/file_commands.h"
#include "commands/values.h"

namespace {

// The file commands position with 32-bit offsets.
constexpr std::int64_t kLargestPosition = INT_MAX;

std::int64_t Smaller(std::int64_t first, std::int64_t second) { return first < second ? first : second; }

bool SeekTo(int file, std::int64_t position) {
  return position >= 0 && position <= kLargestPosition && FileSeek(file, static_cast<std::int32_t>(position));
}

ByteSetHolder ReadExactly(int file, std::int64_t position, std::int64_t count) {
  if (count <= 0 || count > kLargestPosition || !SeekTo(file, position)) return nullptr;
  ByteSetHolder bytes(FileReadBytes(file, static_cast<std::int32_t>(count)));
  if (static_cast<std::int64_t>(ByteSetLength(bytes.get())) != count) return nullptr;
  return bytes;
}

bool WriteAt(int file, std::int64_t position, const void* byteSet) {
  return SeekTo(file, position) && FileWriteBytes(file, byteSet);
}

// Deleting from a position to the end moves nothing and only shortens the file.
bool CutTo(int file, std::int64_t length) {
  std::int32_t current = FileLength(file);
  if (current < 0) return false;
  if (current <= length) return current == length;
  return SeekTo(file, length) && FileDeleteBytes(file, static_cast<std::int32_t>(current - length));
}

// Zeros from the end of the file until it is `count` bytes longer.
bool Extend(int file, std::int64_t end, std::int64_t count, std::size_t blockSize) {
  std::vector<std::uint8_t> zeros(static_cast<std::size_t>(Smaller(count, static_cast<std::int64_t>(blockSize))));
  ByteSetHolder block(NewByteSet(zeros.data(), zeros.size()));
  if (!SeekTo(file, end)) return false;
  for (std::int64_t left = count; left > 0;) {
    std::int64_t size = Smaller(left, static_cast<std::int64_t>(zeros.size()));
    ByteSetHolder last;
    const void* piece = block.get();
    if (size < static_cast<std::int64_t>(zeros.size())) {
      last.reset(NewByteSet(zeros.data(), static_cast<std::size_t>(size)));
      piece = last.get();
    }
    if (!FileWriteBytes(file, piece)) return false;
    left -= size;
  }
  return true;
}

// Moves count bytes block by block, in the order that reads every byte before anything
// is written over it: the last block first when moving up, the first when moving down.
// It remembers how far it got and the block whose write failed, so it can be taken back.
struct Move {
  Move(int file, std::int64_t from, std::int64_t to, std::int64_t count, std::size_t blockSize)
      : file(file), from(from), to(to), count(count), blockSize(blockSize) {}

  int file;
  std::int64_t from;
  std::int64_t to;
  std::int64_t count;
  std::size_t blockSize;
  std::int64_t moved = 0;  // the last bytes of the run when moving up, the first when moving down
  ByteSetHolder blockInFlight;
  std::int64_t blockInFlightFrom = 0;

  bool MovesUp() const { return to > from; }

  bool Run() {
    while (moved < count) {
      std::int64_t size = Smaller(count - moved, static_cast<std::int64_t>(blockSize));
      std::int64_t source = MovesUp() ? from + count - moved - size : from + moved;
      ByteSetHolder block = ReadExactly(file, source, size);
      if (block == nullptr) return false;
      if (!WriteAt(file, source + (to - from), block.get())) {
        // The failed write may have reached into its own source: keep the bytes to put back.
        blockInFlight = std::move(block);
        blockInFlightFrom = source;
        return false;
      }
      moved += size;
    }
    return true;
  }

  // The bytes that moved are whole at their new place, and the block in flight is in
  // memory; everything else still lies where it was.
  bool TakeBack() {
    if (blockInFlight != nullptr && !WriteAt(file, blockInFlightFrom, blockInFlight.get())) return false;
    if (moved == 0) return true;
    if (MovesUp()) return Move(file, to + count - moved, from + count - moved, moved, blockSize).Run();
    return Move(file, to, from, moved, blockSize).Run();
  }
};

}  // namespace

SpliceResult ReplaceFileBytes(int file, std::int64_t at, std::int64_t removed, const std::uint8_t* inserted,
                              std::size_t insertedCount, std::size_t blockSize, std::size_t undoLimit) {
  std::int64_t end = FileLength(file);
  if (end < 0 || at < 0 || removed < 0 || at > end - removed || blockSize == 0) return SpliceResult::kFailedRestored;
  const std::int64_t tailStart = at + removed;
  const std::int64_t tailLength = end - tailStart;
  const std::int64_t newTailStart = at + static_cast<std::int64_t>(insertedCount);
  const std::int64_t newEnd = newTailStart + tailLength;
  if (newEnd > kLargestPosition) return SpliceResult::kFailedRestored;

  // The removed bytes are the only ones the work overwrites for good.
  ByteSetHolder removedBytes;
  bool removedKept = removed == 0;
  if (removed > 0 && removed <= static_cast<std::int64_t>(undoLimit)) {
    removedBytes = ReadExactly(file, at, removed);
    if (removedBytes == nullptr) return SpliceResult::kFailedRestored;
    removedKept = true;
  }

  // Make the room first: the old bytes all stay in place until the file has its final length.
  if (newEnd > end && !Extend(file, end, newEnd - end, blockSize)) {
    return CutTo(file, end) ? SpliceResult::kFailedRestored : SpliceResult::kFailedChanged;
  }

  Move tail(file, tailStart, newTailStart, tailLength, blockSize);
  bool done = tailStart == newTailStart || tail.Run();
  // Moving down writes over the removed bytes from its first block on.
  bool removedTouched = newTailStart < tailStart && (tail.moved > 0 || tail.blockInFlight != nullptr);
  if (done && insertedCount > 0) {
    ByteSetHolder insertedBytes(NewByteSet(inserted, insertedCount));
    removedTouched = true;
    done = WriteAt(file, at, insertedBytes.get());
  }
  if (done && newEnd < end) done = CutTo(file, newEnd);
  if (done) return SpliceResult::kDone;

  bool restored = tail.TakeBack();
  if (restored && removedTouched) restored = removedKept && (removed == 0 || WriteAt(file, at, removedBytes.get()));
  restored = restored && CutTo(file, end);
  return restored ? SpliceResult::kFailedRestored : SpliceResult::kFailedChanged;
}
