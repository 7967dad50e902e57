// Where the command line meets a POSIX system.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli/platform.h"

// The bytes pass through unchanged. The answer is false only for an empty text, which names no
// file.
bool SystemPathFromUtf8(const std::string& utf8, std::string* path) {
  *path = utf8;
  return !utf8.empty();
}

std::string Utf8FromSystemPath(const std::string& path) { return path; }

bool IsSpecialFile(const std::string& path) {
  struct stat status;
  // For a path that does not exist or cannot be examined, the answer is false, so the caller goes
  // on and its open reports the system's reason.
  if (stat(path.c_str(), &status) != 0) return false;  // the open gives the reason
  return !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

std::string BackupFolderProblem(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (;;) {
    struct stat status;
    if (stat(path.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) return "not a folder";
      // Making a file in a folder needs both write and search permission, so both are asked for.
      if (access(path.c_str(), W_OK | X_OK) == 0) return std::string();
      // Any other errno gives an empty answer: the backup itself is then tried and reports its own
      // reason.
      return errno == EROFS ? "read-only file system" : errno == EACCES ? "permission denied" : std::string();
    }
    if (path == "." || path == "/") return std::string();
    std::size_t slash = path.find_last_of('/');
    // The walk goes to the parent. "/a/b" goes to "/a", then "/". A relative "x" goes to ".". Both
    // "." and "/" end the walk above.
    path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  }
}

std::vector<std::string> CommandLineArguments(int count, char** arguments) {
  return std::vector<std::string>(arguments, arguments + count);
}

void PrepareStandardStreams() {}

bool WriteStandardStream(bool error, const std::string& utf8) {
  std::FILE* stream = error ? stderr : stdout;
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  // A full disk or a closed pipe shows only in the stream's error flag or at the flush.
  return std::fflush(stream) == 0 && !std::ferror(stream);
}

std::string DefaultBackupFolder() {
  const char* home = std::getenv("HOME");
  // An unset or empty HOME means there is no default folder. The separator is added only when HOME
  // lacks one.
  if (home == nullptr || *home == '\0') return std::string();
  std::string folder = home;
  if (folder.back() != '/') folder += '/';
  return folder + ".local/share/jichuan-save/backups/";
}

std::string DefaultBackupFolderForHelp() { return "$HOME/.local/share/jichuan-save/backups/"; }
