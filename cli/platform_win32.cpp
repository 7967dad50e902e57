// Where the command line meets Windows.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "cli/platform.h"
#include "editor/backup_folder.h"

bool SystemPathFromUtf8(const std::string& utf8, std::string* path) {
  if (GbkFromUtf8(utf8, path)) return !path->empty();
  // A name code page 936 cannot hold opens by its short name, as in the window; a path
  // made lossy would name another file.
  std::wstring wide;
  if (!WideFromUtf8(utf8, &wide) || wide.empty()) return false;
  DWORD length = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (length == 0) return false;
  std::wstring shortPath(length, L'\0');
  length = GetShortPathNameW(wide.c_str(), &shortPath[0], length);
  if (length == 0 || length >= shortPath.size()) return false;
  shortPath.resize(length);
  return GbkFromWideExactly(shortPath.c_str(), path) && !path->empty();
}

std::string Utf8FromSystemPath(const std::string& path) { return Utf8FromGbk(path); }

bool IsSpecialFile(const std::string& path) {
  std::wstring wide = WideFromGbk(path);
  if (wide.empty()) return false;
  // No access asked: a query open neither blocks nor disturbs a pipe or a device.
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD type = GetFileType(file);
  CloseHandle(file);
  return type != FILE_TYPE_DISK;
}

std::string BackupFolderProblem(const std::string& folder) {
  std::wstring path = WideFromGbk(folder);
  if (path.empty()) return std::string();
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  for (;;) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
      return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? std::string() : "not a folder";
    std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash == 0) return std::string();
    path.resize(slash);
  }
}

std::vector<std::string> CommandLineArguments(int count, char** arguments) {
  int wideCount = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &wideCount);
  if (list == nullptr) return std::vector<std::string>(arguments, arguments + count);
  std::vector<std::string> utf8;
  for (int i = 0; i < wideCount; ++i) {
    std::string argument;
    Utf8FromWide(list[i], &argument);
    utf8.push_back(argument);
  }
  LocalFree(list);
  return utf8;
}

void PrepareStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool IsConsoleHandle(void* handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != FALSE;
}

bool WriteStandardStream(bool error, const std::string& utf8) {
  std::FILE* stream = error ? stderr : stdout;
  HANDLE handle = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (!IsConsoleHandle(handle)) {
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    // A full disk or a closed pipe shows only in the stream's error flag or at the flush.
    return std::fflush(stream) == 0 && !std::ferror(stream);
  }
  std::fflush(stream);  // nothing may overtake what went through the C library before
  std::wstring wide;
  if (!WideFromUtf8(utf8, &wide)) return false;
  // In pieces: a console refuses a very large write.
  constexpr std::size_t kPiece = 8192;
  for (std::size_t at = 0; at < wide.size();) {
    std::size_t count = wide.size() - at < kPiece ? wide.size() - at : kPiece;
    // Not between the two halves of a surrogate pair.
    if (count == kPiece && IS_HIGH_SURROGATE(wide[at + count - 1])) --count;
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(count), &written, nullptr) || written == 0) {
      return false;
    }
    at += written;
  }
  return true;
}

std::string DefaultBackupFolder() { return kDefaultBackupFolder; }

std::string DefaultBackupFolderForHelp() { return kDefaultBackupFolder; }
