/*
 * Chooses the file-system table the commands use and builds a few helpers on it. A substituted
 * table wins over the platform's until UseFileSystem is given null; the helpers fall back when a
 * substitute leaves lastError or identify null.
 */
#include "commands/file_system.h"

namespace {

const FileSystem* substituteFileSystem = nullptr;

}  // namespace

const FileSystem& CurrentFileSystem() {
  return substituteFileSystem != nullptr ? *substituteFileSystem : PlatformFileSystem();
}

const FileSystem* UseFileSystem(const FileSystem* fileSystem) {
  // The previous table is answered even when it was the platform's, so passing it back restores
  // the same routines.
  const FileSystem* previous = &CurrentFileSystem();
  substituteFileSystem = fileSystem;
  return previous;
}

FileErrorKind LastFileError() {
  const FileSystem& fileSystem = CurrentFileSystem();
  return fileSystem.lastError != nullptr ? fileSystem.lastError() : FileErrorKind::kOther;
}

bool SameFile(const char* first, const char* second) {
  const FileSystem& fileSystem = CurrentFileSystem();
  FileIdentity a{}, b{};
  // Identities are compared only when both paths can be identified; otherwise full paths are, and
  // a path that cannot be made full answers false.
  if (fileSystem.identify != nullptr && fileSystem.identify(first, &a) && fileSystem.identify(second, &b)) {
    return a.volume == b.volume && a.index == b.index;
  }
  std::string fullFirst = FullPathOf(first), fullSecond = FullPathOf(second);
  return !fullFirst.empty() && !fullSecond.empty() && SameFullPath(fullFirst, fullSecond);
}

std::string LocalTimeText(std::int64_t seconds, const char* format) {
  std::tm local{};
  LocalTimeOf(seconds, &local);
  char text[32];
  // strftime answers 0 when the text would not fit in 32 bytes, and the text is then empty.
  std::size_t written = std::strftime(text, sizeof text, format, &local);
  return std::string(text, written);
}
