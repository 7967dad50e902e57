/*
 * Carries out the disk-file commands on file numbers: FileOpen opens through the current
 * file-system table and registers the handle, and every other routine finds the handle again by
 * its number through Find, so an unknown or closed number only yields the failure value. Reading,
 * writing and seeking all work at the one position the system keeps for the handle, and each
 * routine leaves that position where the next call expects it. Insertion and deletion hand the
 * moving of bytes to SpliceFile and then set the position themselves. The command faces at the end
 * unpack argument triples, fill in defaults for omitted ones and store the answer in the result.
 */
#include "commands/file_commands.h"

#include <climits>
#include <vector>

#include "base/memory.h"
#include "commands/conversions.h"
#include "commands/file_registry.h"
#include "commands/file_splice.h"
#include "commands/file_system.h"

namespace {


// An open file as the commands see it: its handle and the file system it lives on.
struct OpenFile {
  const FileSystem& system;
  FileHandle handle;

  // Seeking by 0 from the current place answers the position without moving it.
  bool Position(std::int64_t* position) const { return system.seek(handle, 0, kSeekFromCurrent, position); }
  bool MoveTo(std::int64_t position) const { return system.seek(handle, position, kSeekFromStart, nullptr); }
  bool Length(std::int64_t* length) const { return system.length(handle, length); }
  // Writes the non-empty byte sets in order at the position.
  bool WriteAll(const void* const* byteSets, int count) const {
    for (int i = 0; i < count; ++i) {
      std::size_t length = ByteSetLength(byteSets[i]);
      // Empty byte sets are passed over, so the system's write is never called with a count of 0;
      // the first refused write stops the rest.
      if (length > 0 && !system.write(handle, ByteSetBytes(byteSets[i]), length)) return false;
    }
    return true;
  }
};

// The open file behind a number; its handle is kNoFileHandle when the number is not registered.
OpenFile Find(int fileNumber) { return OpenFile{CurrentFileSystem(), RegisteredFileHandle(fileNumber)}; }

// A null pointer and an empty string both count as no name, so such names are refused before the
// system sees them.
bool IsEmptyText(const char* text) { return text == nullptr || *text == '\0'; }

}  // namespace

int FileOpen(const char* name, int mode, int share) {
  // Only modes 1 to 6 are open to the commands, though the seam takes up to 9. The answer 0 never
  // names a file, since registered numbers start at 1.
  if (IsEmptyText(name) || mode < 1 || mode > 6 || share < 1 || share > 4) return 0;
  FileHandle handle = CurrentFileSystem().open(name, mode, share);
  return handle != kNoFileHandle ? RegisterOpenFile(handle) : 0;
}

void FileClose(int file) {
  // Forgetting the number before closing makes a second close of the same number do nothing.
  FileHandle handle = UnregisterFileNumber(file);
  if (handle != kNoFileHandle) CurrentFileSystem().close(handle);
}

bool FileSeek(int file, int base, std::int32_t offset) {
  // Indexed by the base value 1 to 3; entry 0 is never read and only lets base 2 map to
  // kSeekFromEnd and base 3 to kSeekFromCurrent.
  constexpr SeekOrigin kOrigins[] = {kSeekFromStart, kSeekFromStart, kSeekFromEnd, kSeekFromCurrent};
  OpenFile open = Find(file);
  // The base is checked here, before it indexes kOrigins.
  if (open.handle == kNoFileHandle || base < kSeekBaseStart || base > kSeekBaseCurrent) return false;
  return open.system.seek(open.handle, offset, kOrigins[base], nullptr);
}

bool FileSeek(int file, std::int32_t offsetFromStart) { return FileSeek(file, kSeekBaseStart, offsetFromStart); }

bool FileSeekStart(int file) { return FileSeek(file, kSeekBaseStart, 0); }

void* FileReadBytes(int file, std::int32_t count) {
  OpenFile open = Find(file);
  std::int64_t position, length;
  if (open.handle == kNoFileHandle || count <= 0 || !open.Position(&position)) return nullptr;
  // Reserving only what the file still holds keeps a huge count from costing memory.
  if (!open.Length(&length)) length = position + count;
  if (length <= position) return nullptr;
  // Example: position 100, length 130 and count 50 give wanted 30.
  std::size_t wanted = static_cast<std::size_t>(length - position < count ? length - position : count);
  void* byteSet = TryNewUninitialisedByteSet(wanted);
  std::size_t got = 0;
  if (byteSet == nullptr || !open.system.read(open.handle, ByteSetBytes(byteSet), wanted, &got)) {
    FreeMemory(byteSet);
    // A failed allocation or read leaves the position at the end of the file, so a loop that reads
    // on gets null there.
    open.system.seek(open.handle, 0, kSeekFromEnd, nullptr);
    return nullptr;
  }
  if (got == wanted) return byteSet;
  // The file was shorter than it said: another program cut it meanwhile.
  void* shorter = NewByteSet(ByteSetBytes(byteSet), got);
  FreeMemory(byteSet);
  return shorter;
}

std::int32_t FileReadInto(int file, void* buffer, std::int32_t count) {
  OpenFile open = Find(file);
  // A negative count or a null buffer is a failure; a count of 0 answers 0 without a system call.
  if (open.handle == kNoFileHandle || buffer == nullptr || count < 0) return -1;
  if (count == 0) return 0;
  std::size_t got = 0;
  if (!open.system.read(open.handle, buffer, static_cast<std::size_t>(count), &got) ||
      got > static_cast<std::size_t>(count)) {
    open.system.seek(open.handle, 0, kSeekFromEnd, nullptr);
    return -1;
  }
  return static_cast<std::int32_t>(got);
}

bool FileWriteBytes(int file, const void* const* byteSets, int count) {
  OpenFile open = Find(file);
  std::int64_t start;
  // The start is kept so that a failed write can put the position back there; bytes already
  // written from earlier sets stay in the file.
  if (open.handle == kNoFileHandle || !open.Position(&start)) return false;
  if (open.WriteAll(byteSets, count)) return true;
  open.MoveTo(start);
  return false;
}

// The single byte set is passed as an array of one through the address of the parameter.
bool FileWriteBytes(int file, const void* byteSet) { return FileWriteBytes(file, &byteSet, 1); }

bool FileInsertBytes(int file, const void* const* byteSets, int count) {
  OpenFile open = Find(file);
  std::int64_t start;
  if (open.handle == kNoFileHandle || !open.Position(&start)) return false;
  std::vector<SplicePiece> pieces;
  std::int64_t inserted = 0;
  for (int i = 0; i < count; ++i) {
    pieces.push_back(SplicePiece{ByteSetBytes(byteSets[i]), ByteSetLength(byteSets[i])});
    // Empty byte sets become pieces of length 0, which SpliceFile's piece loop passes over.
    inserted += static_cast<std::int64_t>(pieces.back().count);
  }
  Splice splice;
  splice.at = start;
  splice.pieces = pieces.data();
  splice.pieceCount = count;
  // Once any byte of the rest of the file has moved, a failure is not taken back.
  splice.undo = SpliceUndo::kUntilTailMoves;
  // A position beyond the end is refused: nothing lies there to insert between.
  bool done = SpliceFile(open.system, open.handle, splice) == SpliceResult::kDone;
  // Example: sets of 3 and 5 bytes inserted at position 10 leave the position at 18; on failure it
  // returns to 10.
  open.MoveTo(done ? start + inserted : start);
  return done;
}

bool FileInsertBytes(int file, const void* byteSet) { return FileInsertBytes(file, &byteSet, 1); }

bool FileDeleteBytes(int file, std::int32_t count) {
  OpenFile open = Find(file);
  if (open.handle == kNoFileHandle) return false;
  // A count of 0 or less deletes nothing and succeeds without touching the position.
  if (count <= 0) return true;
  std::int64_t start, end;
  // A position beyond the end is refused before any splice.
  if (!open.Position(&start) || !open.Length(&end) || start > end) return false;
  Splice splice;
  splice.at = start;
  // The count is clamped to what follows the position: at 90 in a 100-byte file a count of 30
  // removes 10.
  splice.removed = count < end - start ? count : end - start;
  splice.undo = SpliceUndo::kUntilTailMoves;
  if (SpliceFile(open.system, open.handle, splice) == SpliceResult::kDone) {
    // On success the answer is whether the position reaches the new end.
    return open.system.seek(open.handle, 0, kSeekFromEnd, nullptr);
  }
  open.MoveTo(start);
  return false;
}

std::int32_t FileLength(int file) {
  OpenFile open = Find(file);
  std::int64_t length;
  // A length that does not fit in 32 bits answers -1 rather than a cut value.
  if (open.handle == kNoFileHandle || !open.Length(&length) || length > INT_MAX) return -1;
  return static_cast<std::int32_t>(length);
}

bool DirCreate(const char* path) { return !IsEmptyText(path) && CurrentFileSystem().createDirectory(path); }

bool FileCopy(const char* source, const char* destination) {
  return !IsEmptyText(source) && !IsEmptyText(destination) && CurrentFileSystem().copyFile(source, destination);
}

// --- command faces ----------------------------------------------------------------

namespace {

// An omitted argument gives `omitted` instead of being converted.
std::int32_t IntegerAt(int argumentCount, const ArgumentTriple* arguments, int index, std::int32_t omitted = 0) {
  const ArgumentTriple& argument = ArgumentAt(argumentCount, arguments, index);
  return IsOmitted(argument) ? omitted : ToInteger(argument);
}

const char* TextAt(int argumentCount, const ArgumentTriple* arguments, int index) {
  return TextOfArgument(ArgumentAt(argumentCount, arguments, index));
}

// The byte sets from the second argument on.
std::vector<const void*> ByteSetsAfterFile(int argumentCount, const ArgumentTriple* arguments) {
  std::vector<const void*> byteSets;
  // With only the file number given the list is empty, and FileWriteBytes then succeeds without
  // writing.
  for (int i = 1; i < argumentCount; ++i) byteSets.push_back(ByteSetOfArgument(ArgumentAt(argumentCount, arguments, i)));
  return byteSets;
}

}  // namespace

void FileOpenCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  // Omitted mode and share default to 3 (read and write) and 1 (others may read and write), as in
  // FileOpen's declaration.
  SetIntResult(result, FileOpen(TextAt(argumentCount, arguments, 0), IntegerAt(argumentCount, arguments, 1, 3),
                                IntegerAt(argumentCount, arguments, 2, 1)));
}

// Closing answers nothing, so the result is left alone.
void FileCloseCommand(CommandResult*, int argumentCount, const ArgumentTriple* arguments) {
  FileClose(IntegerAt(argumentCount, arguments, 0));
}

void FileSeekCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  // An omitted base counts from the start and an omitted offset is 0, so the file number alone
  // goes to the start.
  SetBoolResult(result, FileSeek(IntegerAt(argumentCount, arguments, 0),
                                 IntegerAt(argumentCount, arguments, 1, kSeekBaseStart),
                                 IntegerAt(argumentCount, arguments, 2)));
}

void FileSeekStartCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetBoolResult(result, FileSeekStart(IntegerAt(argumentCount, arguments, 0)));
}

void FileReadBytesCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  // An omitted count is 0, which answers a null byte set.
  SetPointerResult(result,
                   FileReadBytes(IntegerAt(argumentCount, arguments, 0), IntegerAt(argumentCount, arguments, 1)));
}

void FileWriteBytesCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  std::vector<const void*> byteSets = ByteSetsAfterFile(argumentCount, arguments);
  SetBoolResult(result, FileWriteBytes(IntegerAt(argumentCount, arguments, 0), byteSets.data(),
                                       static_cast<int>(byteSets.size())));
}

void FileInsertBytesCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  std::vector<const void*> byteSets = ByteSetsAfterFile(argumentCount, arguments);
  SetBoolResult(result, FileInsertBytes(IntegerAt(argumentCount, arguments, 0), byteSets.data(),
                                        static_cast<int>(byteSets.size())));
}

void FileDeleteBytesCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetBoolResult(result,
                FileDeleteBytes(IntegerAt(argumentCount, arguments, 0), IntegerAt(argumentCount, arguments, 1)));
}

void FileLengthCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetIntResult(result, FileLength(IntegerAt(argumentCount, arguments, 0)));
}

void DirCreateCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetBoolResult(result, DirCreate(TextAt(argumentCount, arguments, 0)));
}

void FileCopyCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetBoolResult(result, FileCopy(TextAt(argumentCount, arguments, 0), TextAt(argumentCount, arguments, 1)));
}
