// The command line's conversions on Windows, through the system's code pages.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "cli/text_encoding.h"
#include "commands/values.h"
#include "editor/backup_folder.h"

namespace {

constexpr UINT kGbkCodePage = 936;

// Strict both ways: false for input the code page does not hold.
bool WideFromCodePage(UINT codePage, const std::string& text, std::wstring* wide) {
  wide->clear();
  // Empty text converts to empty text and succeeds. The sizing call would give 0 for it, which
  // reads as a failure.
  if (text.empty()) return true;
  // The first call only measures. Because of MB_ERR_INVALID_CHARS, a byte sequence the code page
  // lacks fails here instead of turning into U+FFFD.
  int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return false;
  wide->resize(static_cast<std::size_t>(length));
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), &(*wide)[0],
                             length) == length;
}

bool CodePageFromWide(UINT codePage, const std::wstring& wide, std::string* text) {
  text->clear();
  if (wide.empty()) return true;
  // UTF-8 takes no default character; code page 936 must not put a best fit in place of one it lacks.
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultFlag = codePage == CP_UTF8 ? nullptr : &usedDefault;
  DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  int length = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                   usedDefaultFlag);
  // The default-character flag is already checked after the sizing call, so no buffer is made for
  // text that cannot be held exactly.
  if (length <= 0 || usedDefault) return false;
  text->resize(static_cast<std::size_t>(length));
  return WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), &(*text)[0], length, nullptr,
                             usedDefaultFlag) == length &&
         !usedDefault;
}

}  // namespace

bool GbkFromUtf8(const std::string& utf8, std::string* gbk) {
  std::wstring wide;
  return WideFromCodePage(CP_UTF8, utf8, &wide) && CodePageFromWide(kGbkCodePage, wide, gbk);
}

std::string Utf8FromGbk(const std::string& gbk) {
  std::string utf8;
  for (std::size_t at = 0; at < gbk.size();) {
    auto byte = static_cast<unsigned char>(gbk[at]);
    // Two bytes are taken when the byte is a lead byte and another byte follows it. A lead byte at
    // the very end is tried alone.
    std::size_t length = IsLeadByte(byte) && at + 1 < gbk.size() ? 2 : 1;
    std::wstring wide;
    std::string character;
    if (byte < 0x80) {
      utf8 += gbk[at];
    } else if (WideFromCodePage(kGbkCodePage, gbk.substr(at, length), &wide) && CodePageFromWide(CP_UTF8, wide, &character)) {
      utf8 += character;
    } else if (length == 2 && WideFromCodePage(kGbkCodePage, gbk.substr(at, 1), &wide) &&
               CodePageFromWide(CP_UTF8, wide, &character)) {
      utf8 += character;  // a single-byte character (0x80) followed by another
      length = 1;
    } else {
      // U+FFFD in UTF-8 is written once for each byte that converts neither way. The walk then
      // moves on by one byte, so nothing after it is lost.
      utf8 += "\xEF\xBF\xBD";
      length = 1;
    }
    at += length;
  }
  return utf8;
}

bool SystemPathFromUtf8(const std::string& utf8, std::string* path) {
  if (GbkFromUtf8(utf8, path)) return !path->empty();
  // A name code page 936 cannot hold opens by its short name, as in the window; a path
  // made lossy would name another file.
  std::wstring wide;
  if (!WideFromCodePage(CP_UTF8, utf8, &wide) || wide.empty()) return false;
  // The first call, with no buffer, answers the size needed including the terminating null. It
  // fails for a path that does not exist, since only an existing file has a short name.
  DWORD length = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (length == 0) return false;
  std::wstring shortPath(length, L'\0');
  length = GetShortPathNameW(wide.c_str(), &shortPath[0], length);
  // The second call answers the length without the null. A length that is not smaller than the
  // buffer means the name changed between the two calls.
  if (length == 0 || length >= shortPath.size()) return false;
  shortPath.resize(length);
  return CodePageFromWide(kGbkCodePage, shortPath, path) && !path->empty();
}

std::string Utf8FromSystemPath(const std::string& path) { return Utf8FromGbk(path); }

bool IsSpecialFile(const std::string& path) {
  std::wstring wide;
  // A path the code page cannot read gives false, and the later open reports the reason.
  if (!WideFromCodePage(kGbkCodePage, path, &wide)) return false;
  // No access asked: a query open neither blocks nor disturbs a pipe or a device.
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD type = GetFileType(file);
  CloseHandle(file);
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder open, and files and folders both report
  // FILE_TYPE_DISK. Pipes and character devices report other types.
  return type != FILE_TYPE_DISK;
}

std::string BackupFolderProblem(const std::string& folder) {
  std::wstring path;
  if (!WideFromCodePage(kGbkCodePage, folder, &path)) return std::string();
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  for (;;) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
      return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? std::string() : "not a folder";
    std::size_t slash = path.find_last_of(L"\\/");
    // The walk goes up by separators. "C:\a\b" goes to "C:\a", then "C:". No separator remains
    // after that, so the answer is empty.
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
    // When the sizing call refuses an argument (a lone surrogate, under WC_ERR_INVALID_CHARS), it
    // is kept as an empty text, which CheckRequest refuses as an operand.
    CodePageFromWide(CP_UTF8, list[i], &argument);
    utf8.push_back(argument);
  }
  LocalFree(list);
  return utf8;
}

void PrepareStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::string DefaultBackupFolder() { return kDefaultBackupFolder; }

std::string DefaultBackupFolderForHelp() { return kDefaultBackupFolder; }
