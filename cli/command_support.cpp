/*
 * Gathers the helpers the commands share: wording messages and errors, escaping outside text for a
 * terminal or for JSON with one UTF-8 validator, reading numbers and the backup folder from the
 * command line, and the checks made before a save is touched. Complain escapes its whole message,
 * so a quoted name holding a line end or a control byte cannot start a line of its own. Lines
 * written whole (the own-backup note, the rollback notes) escape their names themselves instead.
 * Several helpers build a throwaway SaveEditor with only backupFolder set, to ask the editor
 * library where a save's backup and its folders lie.
 */
#include "cli/command_support.h"

#include <cstdio>
#include <cstring>

#include "cli/platform.h"
#include "commands/file_commands.h"
#include "editor/backup_folder.h"
#include "editor/journal.h"
#include "editor/save_editor.h"

// A complaint is one line: a line end in a name it quotes must not start a line of its own.
void Complain(std::string* error, const std::string& message) {
  *error += "jichuan-save: " + TerminalText(message) + "\n";
}

// Adds the pointer to --help, complains once, and with --json also writes the same message as
// {"error": ...} on out. It always answers kStatusUsage (2).
int UsageError(const CommandRequest& request, const std::string& problem, std::string* out, std::string* error) {
  std::string message = problem + " (see jichuan-save --help)";
  Complain(error, message);
  if (request.Has(kOptionJson)) *out += "{\"error\": " + JsonText(message) + "}\n";
  return kStatusUsage;
}

// kNone, kOther and any value not listed fall to the generic wording.
std::string FileErrorText(FileErrorKind kind) {
  switch (kind) {
    case FileErrorKind::kNotFound:
      return "no such file or folder";
    case FileErrorKind::kIsFolder:
      return "is a folder";
    case FileErrorKind::kPermissionDenied:
      return "permission denied";
    case FileErrorKind::kInUse:
      return "in use by another program";
    case FileErrorKind::kDiskFull:
      return "disk full";
    case FileErrorKind::kReadOnlyFileSystem:
      return "read-only file system";
    case FileErrorKind::kFileTooLarge:
      return "file too large";
    case FileErrorKind::kNotRegularFile:
      return "not a regular file";
    case FileErrorKind::kNone:
    case FileErrorKind::kOther:
      break;
  }
  return "the system refused it";
}

std::string TooLargeText(const std::string& save) {
  return "cannot open " + save + ": " + FileErrorText(FileErrorKind::kFileTooLarge) +
         " (a save must be under 2 GiB)";
}

// The file is opened again with read and write sharing only to ask the system why. If it opens
// now, the failure has passed, and kOther gives the generic wording.
FileErrorKind WhyOpenFails(const std::string& systemPath, int mode) {
  const FileSystem& system = CurrentFileSystem();
  FileHandle file = system.open(systemPath.c_str(), mode, kShareReadWrite);
  if (file == kNoFileHandle) return LastFileError();
  system.close(file);
  return FileErrorKind::kOther;  // it opens now: no reason to give
}

bool BackupFolderOf(const CommandRequest& request, std::string* folder, std::string* problem) {
  if (!request.hasBackupFolder) {
    *folder = DefaultBackupFolder();
    // Without --backup-dir the default folder is used; an empty default is read as HOME being
    // unset.
    if (folder->empty()) *problem = "no backup folder: HOME is not set; give --backup-dir";
    return !folder->empty();
  }
  if (!SystemPathFromUtf8(request.backupFolder, folder)) {
    *problem = "cannot use the backup folder " + request.backupFolder + ": its name has characters code page 936 cannot hold";
    return false;
  }
  // Plain, so that making its levels never makes one that a later .. leaves behind.
  std::string full = FullPathOf(folder->c_str());
  // When FullPathOf cannot resolve the folder it answers empty, and the converted path is kept as
  // given.
  if (!full.empty()) *folder = full;
  return true;
}

namespace {

// The length of the UTF-8 character at the start of text, or 0 when its bytes are none
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8CharacterLength(const unsigned char* text, std::size_t left) {
  // Leads C0 and C1 are left out because they could only begin overlong forms, and F5 to FF
  // because they lie past U+10FFFF. For example, lead E2 gives 3.
  unsigned char lead = text[0];
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  // A sequence cut off by the end of the text counts as invalid, so its lead byte is escaped
  // alone.
  if (length == 0 || length > left) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((text[k] & 0xC0) != 0x80) return 0;
  }
  // The second byte bounds: E0 needs A0 or more (else overlong), ED stays below A0 (else a
  // surrogate), F0 needs 90 or more, and F4 stays below 90 (else past U+10FFFF). So ED A0 80 is
  // refused.
  if (lead == 0xE0 && text[1] < 0xA0) return 0;
  if (lead == 0xED && text[1] >= 0xA0) return 0;
  if (lead == 0xF0 && text[1] < 0x90) return 0;
  if (lead == 0xF4 && text[1] >= 0x90) return 0;
  return length;
}

}  // namespace

namespace {

// Walks one character at a time: a valid one is copied whole, while an invalid byte or a control
// character is written as \xNN per byte. ESC becomes \x1b and a stray FF becomes \xff. An invalid
// byte advances one byte only, so a valid character after it is still kept.
std::string EscapedForTerminal(const std::string& utf8, bool keepLineEnds) {
  std::string shown;
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t at = 0; at < utf8.size();) {
    unsigned char byte = bytes[at];
    std::size_t length = Utf8CharacterLength(bytes + at, utf8.size() - at);
    // C1 controls are U+0080..U+009F, two bytes C2 80..C2 9F.
    bool control = length == 1 ? (byte < 0x20 && !(keepLineEnds && byte == '\n')) || byte == 0x7F
                               : length == 2 && byte == 0xC2 && bytes[at + 1] < 0xA0;
    if (length == 0 || control) {
      // A terminal takes these for commands: a name must not move the cursor or recolour it.
      std::size_t count = length == 0 ? 1 : length;
      for (std::size_t k = 0; k < count; ++k) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", bytes[at + k]);
        shown += escaped;
      }
      at += count;
      continue;
    }
    shown.append(utf8, at, length);
    at += length;
  }
  return shown;
}

}  // namespace

std::string TerminalText(const std::string& utf8) { return EscapedForTerminal(utf8, false); }

std::string TerminalLines(const std::string& utf8) { return EscapedForTerminal(utf8, true); }

std::string JsonText(const std::string& utf8) {
  std::string quoted = "\"";
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t at = 0; at < utf8.size();) {
    unsigned char byte = bytes[at];
    std::size_t length = Utf8CharacterLength(bytes + at, utf8.size() - at);
    if (length == 0) {
      quoted += "\\ufffd";  // a byte that is not UTF-8 (a file name's, on POSIX)
      at += 1;
      continue;
    }
    // These bytes are all below 0x80, so length is 1 here.
    if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(byte);
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      quoted += escaped;
    } else {
      quoted.append(utf8, at, length);
    }
    at += length;
  }
  return quoted + "\"";
}

// Takes the low four bytes of each of the row's two words, lowest first, for an eight-byte id; a
// word 0x64636261 spells "abcd". The row is not bounds-checked.
std::string CatalogueId(int row) {
  std::string id;
  for (int word = 0; word < 2; ++word) {
    for (int i = 0; i < 4; ++i) id += static_cast<char>(kItemCatalogueWords[2 * row + word] >> (8 * i));
  }
  return id;
}

// A linear search that rebuilds each row's id; the first matching row wins.
const char* CatalogueName(const std::string& id) {
  for (int row = 0; row < kItemCount; ++row) {
    if (id == CatalogueId(row)) return kItemCatalogueNames[row];
  }
  return nullptr;
}

bool ReadWholeNumber(const std::string& text, std::int64_t* value) {
  // Read as the window reads a typed number, from its GBK form: one rule for both.
  std::string gbk;
  // The strlen comparison refuses text with a zero byte inside: the C-string reader would stop
  // there and read a shorter number.
  return GbkFromUtf8(text, &gbk) && gbk.size() == std::strlen(gbk.c_str()) && ReadWholeNumber(gbk.c_str(), value);
}

std::string SaveIsItsOwnBackupNote(const std::string& path, const std::string& backupFolder,
                                   const std::string& saveForUser) {
  SaveEditor editor;
  editor.backupFolder = backupFolder;
  if (!SaveIsItsOwnBackup(editor, path.c_str())) return std::string();
  // Returns a whole line with the prefix and the line end, its names escaped here, since it
  // bypasses Complain.
  return "jichuan-save: " + TerminalText(saveForUser) + " lies where its backup would go (" +
         TerminalText(Utf8FromSystemPath(BackupFolderOf(editor) + BackupName(path.c_str(), editor.pathEncoding))) +
         "); move the save out of the backup folder or choose another --backup-dir; nothing changed\n";
}

std::string AnotherEditRunningText(const std::string& saveForUser) {
  return "another edit of " + saveForUser +
         " is running now (the editor's window or another jichuan-save); nothing changed; try again when it is done";
}

std::string RollBackInterruptedEditNote(const std::string& path, const std::string& backupFolder,
                                        const std::string& givenSave, bool* stop, bool* rolledBack, bool* busy) {
  // These lines are written whole, not through Complain: the names in them are escaped here.
  const std::string saveForUser = TerminalText(givenSave);
  SaveEditor editor;
  editor.backupFolder = backupFolder;
  // Its backup would be written over the save itself: nothing is touched, not even a journal.
  std::string ownBackup = SaveIsItsOwnBackupNote(path, backupFolder, givenSave);
  if (!ownBackup.empty()) {
    *stop = true;
    if (rolledBack != nullptr) *rolledBack = false;
    return ownBackup;
  }
  JournalOwner owner;
  bool staleJournal = false;
  InterruptedEdit found = RollBackInterruptedEdit(editor, path.c_str(), &owner, &staleJournal);
  // Another save's journal stops the command too: it names that save, whose next command rolls it back.
  *stop = OpenStopsAt(found, OtherSavesJournal::kStop);
  if (busy != nullptr) *busy = found == InterruptedEdit::kBusy;
  if (rolledBack != nullptr) {
    *rolledBack = found != InterruptedEdit::kNone && found != InterruptedEdit::kOtherSave && found != InterruptedEdit::kBusy;
  }
  // Nothing was rolled back (kNone): the command goes on with the save as found.
  if (staleJournal) {
    // A stale journal's note takes the place of whatever the switch below would have said.
    return "jichuan-save: " + saveForUser +
           " is not what its unfinished last change could have left (a newer save took its place); it was kept "
           "as it is and the old journal dropped\n";
  }
  switch (found) {
    case InterruptedEdit::kBusy:
      return "jichuan-save: " + AnotherEditRunningText(saveForUser) + "\n";
    case InterruptedEdit::kRolledBack:
      return "jichuan-save: the last change to " + saveForUser +
             " was not finished; the save was restored from its backup\n";
    case InterruptedEdit::kBackupIncomplete:
      return "jichuan-save: the last change to " + saveForUser +
             " was not finished and its backup is incomplete; nothing was restored, check the save\n";
    case InterruptedEdit::kRestoreFailed:
      return "jichuan-save: the last change to " + saveForUser +
             " was not finished and the save could not be restored; check the save\n";
    case InterruptedEdit::kOtherSave:
      return "jichuan-save: the journal " + TerminalText(Utf8FromSystemPath(owner.journalPath)) +
             " belongs to an unfinished change of " + TerminalText(Utf8FromSystemPath(owner.savePath)) + ", which shares the backup name of " + saveForUser +
             "; run a command on that save to roll it back (or remove the journal if that save is gone); nothing changed\n";
    case InterruptedEdit::kNone:
      break;
  }
  return std::string();
}

std::string UnwritableBackupFolderText(const std::string& backupFolder) {
  const FileSystem& system = CurrentFileSystem();
  SaveEditor editor;
  editor.backupFolder = backupFolder;
  std::string folder = BackupFolderOf(editor);
  // The backup folder, its work folder and its history folder are probed in that order; the first
  // that refuses a new file is the one reported.
  for (const std::string& own : {folder, WorkFolder(folder), HistoryFolder(folder)}) {
    std::string probe = own + ".jichuan-save-probe";
    // Created new, so nothing of anyone's is touched.
    FileHandle file = system.open(probe.c_str(), kOpenNewToWrite, kShareNothing);
    if (file != kNoFileHandle) {
      system.close(file);
      // Removed at once, so a successful probe leaves nothing behind.
      system.removeFile(probe.c_str());
      continue;
    }
    FileErrorKind why = LastFileError();
    // A folder that does not exist yet is skipped, since the backup makes it.
    if (why == FileErrorKind::kNotFound) continue;  // not made yet: the backup makes it
    // The probe name is appended to own directly, so own ends in a separator, and its last
    // character is dropped for the message.
    return "cannot write in " + Utf8FromSystemPath(own.substr(0, own.size() - 1)) + ": " + FileErrorText(why);
  }
  return std::string();
}

std::string LinkedFolderText(const std::string& folder) {
  return Utf8FromSystemPath(folder) + " in the backup folder is a link, not a folder, and nothing is written through one";
}

std::string FileForFolderText(const std::string& folder) {
  return Utf8FromSystemPath(folder) +
         " in the backup folder is a file, not a folder (an older build may have left it there; move it away)";
}
