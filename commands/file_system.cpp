#include "commands/file_system.h"

namespace {

const FileSystem* substituteFileSystem = nullptr;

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
