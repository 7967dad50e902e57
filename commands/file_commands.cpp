#include "commands/file_commands.h"

#include <climits>
#include <vector>

#include "app/file_registry.h"
#include "app/memory.h"
#include "commands/conversions.h"
#include "commands/file_system.h"

namespace {

const FileSystem* substituteFileSystem = nullptr;

// Inserting and deleting move the rest of the file through one buffer of this size, so
// memory use does not grow with the file.
constexpr std::size_t kSpliceBlockSize = 4096;

// An open file as the commands see it: its handle and the file system it lives on.
struct OpenFile {
  const FileSystem& system;
  FileHandle handle;

  bool Position(std::int64_t* position) const { return system.seek(handle, 0, kSeekFromCurrent, position); }
  bool MoveTo(std::int64_t position) const { return system.seek(handle, position, kSeekFromStart, nullptr); }
  bool Length(std::int64_t* length) const { return system.length(handle, length); }
  bool ReadExactly(std::int64_t at, void* buffer, std::size_t count) const {
    std::size_t got = 0;
    return MoveTo(at) && system.read(handle, buffer, count, &got) && got == count;
  }
  bool WriteAt(std::int64_t at, const void* buffer, std::size_t count) const {
    return MoveTo(at) && system.write(handle, buffer, count);
  }
  // Writes the non-empty byte sets in order at the position.
  bool WriteAll(const void* const* byteSets, int count) const {
    for (int i = 0; i < count; ++i) {
      std::size_t length = ByteSetLength(byteSets[i]);
      if (length > 0 && !system.write(handle, ByteSetBytes(byteSets[i]), length)) return false;
    }
    return true;
  }
};

// The open file behind a number; its handle is kNoFileHandle when the number is not registered.
OpenFile Find(int fileNumber) { return OpenFile{CurrentFileSystem(), RegisteredFileHandle(fileNumber)}; }

bool IsEmptyText(const char* text) { return text == nullptr || *text == '\0'; }

}  // namespace

const FileSystem& CurrentFileSystem() {
  return substituteFileSystem != nullptr ? *substituteFileSystem : PlatformFileSystem();
}

const FileSystem* UseFileSystem(const FileSystem* fileSystem) {
  const FileSystem* previous = &CurrentFileSystem();
  substituteFileSystem = fileSystem;
  return previous;
}

FileErrorKind LastFileError() {
  const FileSystem& fileSystem = CurrentFileSystem();
  return fileSystem.lastError != nullptr ? fileSystem.lastError() : FileErrorKind::kOther;
}

int FileOpen(const char* name, int mode, int share) {
  if (IsEmptyText(name) || mode < 1 || mode > 6 || share < 1 || share > 4) return 0;
  FileHandle handle = CurrentFileSystem().open(name, mode, share);
  return handle != kNoFileHandle ? RegisterOpenFile(handle) : 0;
}

void FileClose(int file) {
  FileHandle handle = UnregisterFileNumber(file);
  if (handle != kNoFileHandle) CurrentFileSystem().close(handle);
}

bool FileSeek(int file, int base, std::int32_t offset) {
  constexpr SeekOrigin kOrigins[] = {kSeekFromStart, kSeekFromStart, kSeekFromEnd, kSeekFromCurrent};
  OpenFile open = Find(file);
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
  std::size_t wanted = static_cast<std::size_t>(length - position < count ? length - position : count);
  void* byteSet = TryNewUninitialisedByteSet(wanted);
  std::size_t got = 0;
  if (byteSet == nullptr || !open.system.read(open.handle, ByteSetBytes(byteSet), wanted, &got)) {
    FreeMemory(byteSet);
    open.system.seek(open.handle, 0, kSeekFromEnd, nullptr);
    return nullptr;
  }
  if (got == wanted) return byteSet;
  // The file was shorter than it said: another program cut it meanwhile.
  void* shorter = NewByteSet(ByteSetBytes(byteSet), got);
  FreeMemory(byteSet);
  return shorter;
}

bool FileWriteBytes(int file, const void* const* byteSets, int count) {
  OpenFile open = Find(file);
  std::int64_t start;
  if (open.handle == kNoFileHandle || !open.Position(&start)) return false;
  if (open.WriteAll(byteSets, count)) return true;
  open.MoveTo(start);
  return false;
}

bool FileWriteBytes(int file, const void* byteSet) { return FileWriteBytes(file, &byteSet, 1); }

bool FileInsertBytes(int file, const void* const* byteSets, int count) {
  OpenFile open = Find(file);
  std::int64_t start, end;
  if (open.handle == kNoFileHandle || !open.Position(&start) || !open.Length(&end)) return false;
  if (start > end) return false;  // nothing lies there to insert between
  std::int64_t inserted = 0;
  for (int i = 0; i < count; ++i) inserted += static_cast<std::int64_t>(ByteSetLength(byteSets[i]));
  // The rest of the file moves up by the inserted length, last block first, so that no
  // block is overwritten before it has moved. The first block is no longer than the
  // inserted length: the one write that grows the file then lands wholly beyond the old
  // end, and if it fails, cutting the growth off restores the file exactly.
  bool tailMoved = false;
  bool done = true;
  if (inserted > 0) {
    unsigned char buffer[kSpliceBlockSize];
    std::int64_t largestBlock = inserted < static_cast<std::int64_t>(kSpliceBlockSize)
                                    ? inserted
                                    : static_cast<std::int64_t>(kSpliceBlockSize);
    for (std::int64_t blockEnd = end; done && blockEnd > start;) {
      auto blockSize = static_cast<std::size_t>(blockEnd - start < largestBlock ? blockEnd - start : largestBlock);
      blockEnd -= static_cast<std::int64_t>(blockSize);
      done = open.ReadExactly(blockEnd, buffer, blockSize) && open.WriteAt(blockEnd + inserted, buffer, blockSize);
      tailMoved = tailMoved || done;
      largestBlock = static_cast<std::int64_t>(kSpliceBlockSize);
    }
  }
  done = done && open.MoveTo(start) && open.WriteAll(byteSets, count);
  if (done) return true;
  // Until the first block has moved, the old content is whole and only the growth needs
  // undoing; once it has, the bytes beyond the old end are the only copy of some of the
  // old ones, so the file keeps its new length.
  std::int64_t length;
  if (!tailMoved && open.Length(&length) && length > end) open.system.setLength(open.handle, end);
  open.MoveTo(start);
  return false;
}

bool FileInsertBytes(int file, const void* byteSet) { return FileInsertBytes(file, &byteSet, 1); }

bool FileDeleteBytes(int file, std::int32_t count) {
  OpenFile open = Find(file);
  if (open.handle == kNoFileHandle) return false;
  if (count <= 0) return true;
  std::int64_t start, end;
  if (!open.Position(&start) || !open.Length(&end) || start > end) return false;
  // The bytes after the removed ones move down, first block first.
  std::int64_t remaining = end - start - count;
  unsigned char buffer[kSpliceBlockSize];
  bool done = true;
  for (std::int64_t at = start; done && remaining > 0;) {
    auto blockSize = static_cast<std::size_t>(remaining < static_cast<std::int64_t>(kSpliceBlockSize)
                                                  ? remaining
                                                  : static_cast<std::int64_t>(kSpliceBlockSize));
    done = open.ReadExactly(at + count, buffer, blockSize) && open.WriteAt(at, buffer, blockSize);
    at += static_cast<std::int64_t>(blockSize);
    remaining -= static_cast<std::int64_t>(blockSize);
  }
  if (done && open.system.setLength(open.handle, end - count > start ? end - count : start)) return true;
  open.MoveTo(start);
  return false;
}

std::int32_t FileLength(int file) {
  OpenFile open = Find(file);
  std::int64_t length;
  if (open.handle == kNoFileHandle || !open.Length(&length) || length > INT_MAX) return -1;
  return static_cast<std::int32_t>(length);
}

bool DirCreate(const char* path) { return !IsEmptyText(path) && CurrentFileSystem().createDirectory(path); }

bool FileCopy(const char* source, const char* destination) {
  return !IsEmptyText(source) && !IsEmptyText(destination) && CurrentFileSystem().copyFile(source, destination);
}

// --- command faces ----------------------------------------------------------------

namespace {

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
  for (int i = 1; i < argumentCount; ++i) byteSets.push_back(ByteSetOfArgument(ArgumentAt(argumentCount, arguments, i)));
  return byteSets;
}

}  // namespace

void FileOpenCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetIntResult(result, FileOpen(TextAt(argumentCount, arguments, 0), IntegerAt(argumentCount, arguments, 1, 3),
                                IntegerAt(argumentCount, arguments, 2, 1)));
}

void FileCloseCommand(CommandResult*, int argumentCount, const ArgumentTriple* arguments) {
  FileClose(IntegerAt(argumentCount, arguments, 0));
}

void FileSeekCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetBoolResult(result, FileSeek(IntegerAt(argumentCount, arguments, 0),
                                 IntegerAt(argumentCount, arguments, 1, kSeekBaseStart),
                                 IntegerAt(argumentCount, arguments, 2)));
}

void FileSeekStartCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetBoolResult(result, FileSeekStart(IntegerAt(argumentCount, arguments, 0)));
}

void FileReadBytesCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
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
