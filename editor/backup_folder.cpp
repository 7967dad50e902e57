// The backup folder's names and its own folders.
#include "editor/backup_folder.h"

#include <cstring>

#include "commands/file_commands.h"
#include "commands/values.h"
#include "editor/system_file.h"

namespace {

// The back-up name is the rightmost 11 bytes of the path.
constexpr std::size_t kBackupNameLength = 11;

// The backup folder's own folders.
constexpr char kHistoryFolderName[] = "history";
constexpr char kWorkFolderName[] = ".work";

const FileSystem& System() { return CurrentFileSystem(); }

// Bytes in the character that starts at `at`: a GBK lead byte takes the byte after it;
// UTF-8 needs no pairing, since no byte of a multibyte character is ASCII.
std::size_t CharacterLength(const std::string& text, std::size_t at, PathEncoding encoding) {
  bool pairs = encoding == PathEncoding::kGbk && IsLeadByte(static_cast<unsigned char>(text[at]));
  return pairs && at + 1 < text.size() ? 2 : 1;
}

bool StartsInsideCharacter(const std::string& text, std::size_t at, PathEncoding encoding) {
  if (encoding == PathEncoding::kUtf8) return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  std::size_t start = 0;
  while (start < at) start += CharacterLength(text, start, encoding);
  return start != at;
}

bool IsSingleByte(const std::string& text, std::size_t at, PathEncoding encoding) {
  return encoding == PathEncoding::kUtf8 || !IsLeadByte(static_cast<unsigned char>(text[at]));
}

// Names that Windows takes for devices, with or without an extension.
bool IsReservedDeviceName(const std::string& name) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "COM0", "COM1", "COM2",
                                         "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "LPT0", "LPT1",
                                         "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const char* device : kDevices) {
    if (stem == device) return true;
  }
  return false;
}

// A name that lands in the folder itself on every system: no separator or drive colon,
// nothing Windows refuses in a name, not a device, not ending in a dot or a space (which
// Windows drops, so "." and ".." are out too).
bool IsPlainFileName(const std::string& name, PathEncoding encoding) {
  if (name.empty()) return false;
  std::size_t lastCharacter = 0;
  for (std::size_t at = 0; at < name.size(); at += CharacterLength(name, at, encoding)) {
    lastCharacter = at;
    auto c = static_cast<unsigned char>(name[at]);
    if (!IsSingleByte(name, at, encoding)) {
      if (CharacterLength(name, at, encoding) < 2) return false;  // a lead byte without its trail
      continue;
    }
    if (c < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr) return false;
  }
  bool endsInDotOrSpace = IsSingleByte(name, lastCharacter, encoding) && (name.back() == '.' || name.back() == ' ');
  return !endsInDotOrSpace && !IsReservedDeviceName(name);
}

// What follows the last separator or drive colon.
std::string OwnFileName(const std::string& path, PathEncoding encoding) {
  std::size_t start = 0;
  for (std::size_t at = 0; at < path.size(); at += CharacterLength(path, at, encoding)) {
    char c = path[at];
    if (IsSingleByte(path, at, encoding) && (c == '\\' || c == '/' || c == ':')) start = at + 1;
  }
  return path.substr(start);
}

bool EndsWithFolderSeparator(const std::string& folder, PathEncoding encoding) {
  std::size_t last = std::string::npos;
  for (std::size_t at = 0; at < folder.size(); at += CharacterLength(folder, at, encoding)) last = at;
  return last != std::string::npos && IsSingleByte(folder, last, encoding) &&
         IsFolderSeparator(folder[last]);
}

// Every level of the folder: DirCreate makes one at a time. Levels that exist, or that
// cannot be made, are passed over; the copy then tells whether the folder is there.
void CreateFolderLevels(const std::string& folder, PathEncoding encoding) {
  for (std::size_t at = 1; at < folder.size(); at += CharacterLength(folder, at, encoding)) {
    if (IsSingleByte(folder, at, encoding) && IsFolderSeparator(folder[at])) {
      DirCreate(folder.substr(0, at).c_str());
    }
  }
}

}  // namespace

const char kDefaultBackupFolder[] = "c:\\sav\\";

std::string BackupName(const char* path, PathEncoding encoding) {
  std::string text = path != nullptr ? path : "";
  std::size_t cut = text.size() > kBackupNameLength ? text.size() - kBackupNameLength : 0;
  std::string rightmost = text.substr(cut);
  if (!StartsInsideCharacter(text, cut, encoding) && IsPlainFileName(rightmost, encoding)) return rightmost;
  // The 11 bytes would climb out of the folder, name a subfolder or a device, or begin with
  // half a character: the file's own name keeps the backup in the folder.
  std::string own = OwnFileName(text, encoding);
  return IsPlainFileName(own, encoding) ? own : std::string();
}

std::string BackupFolderOf(const std::string& backupFolder, PathEncoding encoding) {
  std::string folder = backupFolder;
  if (!folder.empty() && !EndsWithFolderSeparator(folder, encoding)) folder += FolderSeparator();
  return folder;
}

std::string PreparedBackupFolder(const std::string& backupFolder, PathEncoding encoding) {
  std::string folder = BackupFolderOf(backupFolder, encoding);
  if (!folder.empty()) CreateFolderLevels(folder, encoding);
  return folder;
}

std::string HistoryFolder(const std::string& backupFolder) {
  return backupFolder + kHistoryFolderName + FolderSeparator();
}

std::string EntryOriginsFolder(const std::string& historyFolder) {
  return historyFolder + kOriginSuffix + FolderSeparator();
}

std::string WorkFolder(const std::string& backupFolder) { return backupFolder + kWorkFolderName + FolderSeparator(); }

bool IsLinkedFolder(const std::string& folder) {
  const FileSystem& system = System();
  return system.isLink != nullptr && system.isLink(folder.substr(0, folder.size() - 1).c_str());
}

bool PrepareWorkFolder(const std::string& folder) {
  std::string work = WorkFolder(folder);
  DirCreate(work.substr(0, work.size() - 1).c_str());
  return !IsLinkedFolder(work);
}

std::string LinkAmongOwnFolders(const std::string& backupFolder) {
  std::string history = HistoryFolder(backupFolder);
  for (const std::string& own : {WorkFolder(backupFolder), history, EntryOriginsFolder(history)}) {
    if (IsLinkedFolder(own)) return own.substr(0, own.size() - 1);
  }
  return std::string();
}

std::string FileAmongOwnFolders(const std::string& backupFolder) {
  std::string history = HistoryFolder(backupFolder);
  for (const std::string& own : {WorkFolder(backupFolder), history, EntryOriginsFolder(history)}) {
    std::string path = own.substr(0, own.size() - 1);
    // Read only, so that nothing is made; a link there is told apart before.
    SystemFile probe(path, kOpenToRead);
    if (probe.IsOpen() || LastFileError() == FileErrorKind::kNotRegularFile) return path;
  }
  return std::string();
}

bool IsReservedBackupName(const std::string& name) {
  for (const char* own : {kHistoryFolderName, kWorkFolderName}) {
    if (SameFileName(name, own)) return true;
  }
  return false;
}

void RemoveStaleWorkingFiles(const std::string& folder, const std::string& name) {
  std::string work = WorkFolder(folder) + name;
  // A restore holds its copy open while it runs: POSIX reads it on after the removal, and
  // Windows refuses to remove a file that is open.
  for (const char* suffix : {kPartialSuffix, kKeepingSuffix, kRestoringSuffix, kNewOriginSuffix}) {
    System().removeFile((work + suffix).c_str());
  }
}
