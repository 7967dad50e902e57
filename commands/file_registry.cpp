/*
 * Keeps each open file number in a map with its kind and handle. RegisterOpenFile counts on from
 * the last number given, and the lookups and UnregisterFileNumber answer -1 or kNoFileHandle for a
 * number not in the map. Only CloseAllRegisteredFiles closes files itself.
 */
#include "commands/file_registry.h"

#include <climits>
#include <map>

namespace {

struct RegisteredFile {
  int kind;
  FileHandle handle;
};

std::map<int, RegisteredFile> registeredFiles;
int lastFileNumber = 0;

}  // namespace

int RegisterOpenFile(FileHandle handle, int kind) {
  // Counting on from the last number; after two thousand million opens the count starts
  // again at 1, passing over numbers still open.
  do {
    // 0 and negative numbers are never given, which lets FileOpen use 0 for failure.
    lastFileNumber = lastFileNumber == INT_MAX ? 1 : lastFileNumber + 1;
  } while (registeredFiles.count(lastFileNumber) != 0);
  registeredFiles[lastFileNumber] = RegisteredFile{kind, handle};
  return lastFileNumber;
}

int CheckFileNumber(int fileNumber) {
  auto found = registeredFiles.find(fileNumber);
  return found != registeredFiles.end() ? found->second.kind : -1;
}

FileHandle RegisteredFileHandle(int fileNumber) {
  auto found = registeredFiles.find(fileNumber);
  return found != registeredFiles.end() ? found->second.handle : kNoFileHandle;
}

FileHandle UnregisterFileNumber(int fileNumber) {
  auto found = registeredFiles.find(fileNumber);
  if (found == registeredFiles.end()) return kNoFileHandle;
  FileHandle handle = found->second.handle;
  registeredFiles.erase(found);
  return handle;
}

void CloseAllRegisteredFiles() {
  const FileSystem& fileSystem = CurrentFileSystem();
  // Each handle is closed through the table current at clean-up, not necessarily the one that
  // opened it.
  for (const auto& entry : registeredFiles) fileSystem.close(entry.second.handle);
  registeredFiles.clear();
}
