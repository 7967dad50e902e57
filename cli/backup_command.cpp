/*
 * Serves the backups and restore commands. Both first turn the save operand and the backup folder
 * into system paths through SystemPaths. They then ask KeptCopies for the copies kept of that
 * save, numbered from 1 in the order it returns them. Backups only prints that list through
 * ListCopies. Restore checks --from (1 by default) and refuses links or files among the backup
 * folder's own folders, then passes the number to RestoreKeptCopy and turns its RestoreResult into
 * one message or a status. The number a user reads in the list is the one restore takes, so both
 * build the editor's backup folder the same way before listing.
 */
#include "cli/backup_command.h"

#include <cstdio>

#include "cli/command_support.h"
#include "cli/platform.h"
#include "commands/file_system.h"
#include "editor/backup_folder.h"
#include "editor/restore.h"
#include "editor/save_file.h"

namespace {

// They may be what a player wants back, so they are listed and restored, but never pass for a
// version that was saved whole.
constexpr char kUnfinishedBytesText[] = "bytes an unfinished change left, not a saved version";

// Builds one line per copy: its 1-based number, its length, its modification time as local time,
// and its path escaped for the terminal. An interrupted copy gets the unfinished note in
// parentheses. An empty vector gives an empty string.
std::string ListCopies(const std::vector<KeptCopy>& copies) {
  std::string text;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    char line[64];
    // The widest prefix is 20 digits, two spaces, 20 digits and " bytes  ", which is 50
    // characters, so 64 bytes never truncate it. For example, the first copy of 1234 bytes gives "
    // 1          1234 bytes  ".
    std::snprintf(line, sizeof line, "%3zu  %12lld bytes  ", i + 1, static_cast<long long>(copies[i].length));
    text += line + LocalTimeText(copies[i].modified, "%Y-%m-%d %H:%M:%S") + "  " + TerminalText(Utf8FromSystemPath(copies[i].path)) +
            (copies[i].interrupted ? std::string("  (") + kUnfinishedBytesText + ")" : std::string()) + "\n";
  }
  return text;
}

}  // namespace

namespace {

// The save's path and the backup folder as the seam takes them; false once the complaint is said.
bool SystemPaths(const CommandRequest& request, std::string* path, std::string* folder, std::string* error) {
  // The first operand is indexed without a check, so at least one must be present.
  const std::string& save = request.operands[0];
  if (!SystemPathFromUtf8(save, path)) {
    Complain(error, "cannot open " + save + " (its name has characters code page 936 cannot hold, and it has no short name)");
    return false;
  }
  std::string problem;
  // BackupFolderOf states its own reason (HOME unset, or a name the system cannot hold), and that
  // reason becomes the complaint as it stands.
  if (!BackupFolderOf(request, folder, &problem)) {
    Complain(error, problem);
    return false;
  }
  return true;
}

// The open refuses a save of 2 GiB or more, and the restore's open with it.
bool SaveIsTooLarge(const std::string& path) {
  // Opens the save read-only once more only to read the tooLarge flag, then closes it. It runs
  // after a restore's open failed, to tell a refusal on size apart from other reasons.
  SaveEditor probe;
  bool tooLarge = OpenSaveForReading(probe, path.c_str()).tooLarge;
  CloseSave(probe);
  return tooLarge;
}

}  // namespace

int BackupsCommand(const CommandRequest& request, std::string* out, std::string* error) {
  std::string path, folder;
  if (!SystemPaths(request, &path, &folder, error)) return kStatusFailed;
  // Its copy would be the save itself: the list would offer the save as its own backup.
  std::string ownBackup = SaveIsItsOwnBackupNote(path, folder, request.operands[0]);
  if (!ownBackup.empty()) {
    *error += ownBackup;
    // The note already carries the program prefix and the line end, so it is appended directly
    // rather than passed through Complain, which would prefix it twice.
    return kStatusFailed;
  }
  SaveEditor editor;
  // KeptCopies finds the folder through the editor, so it is set before the call.
  editor.backupFolder = folder;
  std::vector<KeptCopy> copies = KeptCopies(editor, path.c_str());
  if (copies.empty()) {
    Complain(error, "no copies of " + request.operands[0] + " are kept");
    return kStatusFailed;
  }
  *out += ListCopies(copies);
  return kStatusDone;
}

int RestoreCommand(const CommandRequest& request, std::string* out, std::string* error) {
  const std::string& save = request.operands[0];
  std::int64_t from = 1;
  // --from is read before any file is touched, so a bad value is a usage error (status 2). Zero
  // and negatives are refused, for example --from 0. A very large value passes here and is
  // measured against the list's length below.
  if (request.Has(kOptionFrom) && (!ReadWholeNumber(request.fromText, &from) || from < 1)) {
    return UsageError(request, "--from takes a copy's number from the list of backups, not " + request.fromText, out,
                      error);
  }
  std::string path, folder;
  if (!SystemPaths(request, &path, &folder, error)) return kStatusFailed;
  // The rollback kept the bytes it found in the history: the numbers the user saw moved.
  if (request.rolledBack && request.Has(kOptionFrom)) {
    Complain(error, "the list of copies of " + save +
                        " changed with the rollback; nothing was restored (see jichuan-save backups)");
    return kStatusFailed;
  }
  SaveEditor editor;
  editor.backupFolder = folder;
  // Checked before listing anything: a link or a file where one of the backup folder's own folders
  // belongs stops the restore with nothing changed.
  std::string linked = LinkAmongOwnFolders(BackupFolderOf(editor));
  if (!linked.empty()) {
    Complain(error, "cannot restore " + save + ": " + LinkedFolderText(linked) + "; nothing changed");
    return kStatusFailed;
  }
  std::string fileForFolder = FileAmongOwnFolders(BackupFolderOf(editor));
  if (!fileForFolder.empty()) {
    Complain(error, "cannot restore " + save + ": " + FileForFolderText(fileForFolder) + "; nothing changed");
    return kStatusFailed;
  }
  std::vector<KeptCopy> copies = KeptCopies(editor, path.c_str());
  if (copies.empty()) {
    Complain(error, "no copies of " + save + " are kept; nothing was restored");
    return kStatusFailed;
  }
  // from is at least 1 by now, so this bound keeps from - 1 a valid index. With three copies,
  // --from 4 is refused here.
  if (from > static_cast<std::int64_t>(copies.size())) {
    Complain(error, "there is no copy " + std::to_string(from) + " of " + save + " (see jichuan-save backups)");
    return kStatusFailed;
  }
  const KeptCopy& copy = copies[static_cast<std::size_t>(from) - 1];
  std::string chosen = Utf8FromSystemPath(copy.path);
  std::string unfinished = copy.interrupted ? std::string(": ") + kUnfinishedBytesText : std::string();
  RestoreRequest restore;
  // RestoreKeptCopy is given the number, not the path; chosen and unfinished only word the
  // messages.
  restore.number = static_cast<int>(from);
  // Without --force, a copy too short to be a save comes back as kTooShort.
  restore.evenIfTooShort = request.Has(kOptionForce);
  // Only kRestored and kMadeAnew succeed. kBusy answers kStatusBusy so the same command can be run
  // again. Each other result makes one complaint and falls through to kStatusFailed.
  switch (RestoreKeptCopy(editor, path.c_str(), restore)) {
    case RestoreResult::kRestored:
      *out += "restored " + TerminalText(save) + " from " + TerminalText(chosen) + unfinished + "\n";
      return kStatusDone;
    case RestoreResult::kMadeAnew:
      *out += "made " + TerminalText(save) + " anew from " + TerminalText(chosen) + unfinished + " (it was missing, so nothing was backed up)\n";
      return kStatusDone;
    case RestoreResult::kOriginUnknown:
      Complain(error, save + " is missing and copy " + std::to_string(from) +
                          " does not record which save it was kept of; nothing was made (copy " + chosen +
                          " back by hand if it is this save's)");
      break;
    case RestoreResult::kNoSuchCopy:
      Complain(error, "there is no copy " + std::to_string(from) + " of " + save);
      break;
    case RestoreResult::kOtherSave:
      Complain(error, "copy " + std::to_string(from) + " of " + save +
                          " was kept of another save with the same backup name; nothing changed (see jichuan-save backups)");
      break;
    case RestoreResult::kNoSave:
      Complain(error, "cannot open " + save + ": " + FileErrorText(WhyOpenFails(path, kOpenToRead)) + "; nothing changed");
      break;
    case RestoreResult::kJournalFailed:
      Complain(error, "cannot write the journal that guards the restore in " + Utf8FromSystemPath(folder) + "; nothing changed");
      break;
    case RestoreResult::kOpenFailed: {
      // The open's error is taken first, before SaveIsTooLarge and the folder probes make file
      // calls of their own. The reasons are then tried in order: size, an unwritable backup
      // folder, and last the system's reason.
      FileErrorKind why = LastFileError();
      std::string unwritable = UnwritableBackupFolderText(folder);
      if (SaveIsTooLarge(path)) {
        Complain(error, TooLargeText(save));
      } else if (!unwritable.empty()) {
        Complain(error, "cannot restore " + save + ": " + unwritable + "; nothing changed");
      } else {
        Complain(error, "cannot open or back up " + save + ": " + FileErrorText(why) + "; nothing changed");
      }
      break;
    }
    case RestoreResult::kWriteFailed:
      Complain(error, "writing " + save + " failed; the save is as it was");
      break;
    case RestoreResult::kWriteFailedFileChanged:
      // editor.backupPath is read as RestoreKeptCopy left it, and the message names it as where
      // the save's bytes can be taken back from.
      Complain(error, "writing " + save + " failed and the save could not be put back; restore it from " +
                          Utf8FromSystemPath(editor.backupPath));
      break;
    case RestoreResult::kBusy:
      Complain(error, AnotherEditRunningText(save));
      return kStatusBusy;
    case RestoreResult::kTooLarge:
      Complain(error, "copy " + std::to_string(from) + " of " + save + " (" + std::to_string(copy.length) + " bytes): " +
                          FileErrorText(FileErrorKind::kFileTooLarge) + " (a save must be under 2 GiB); nothing changed");
      break;
    case RestoreResult::kTooShort:
      Complain(error, "copy " + std::to_string(from) + " of " + save + " (" + std::to_string(copy.length) +
                          " bytes) is too short to hold the money and the four levels, so it is no save the editor "
                          "can change; nothing changed; --force restores it anyway");
      break;
    case RestoreResult::kListChanged:
      Complain(error, "the copies of " + save + " changed while it was restored; nothing changed (see jichuan-save backups)");
      break;
  }
  return kStatusFailed;
}

// Both help paragraphs are indented by two spaces for the command's line and six for its
// description.
std::string BackupsHelp() {
  return "  backups SAVE\n"
         "      Lists the copies kept of the save, newest first: the backup folder's copy\n"
         "      (the save as at its latest open), then earlier ones from its history\n"
         "      folder, with their sizes and times. Bytes an unfinished change left\n"
         "      (kept when it was rolled back) are marked as such.\n";
}

std::string RestoreHelp() {
  return "  restore SAVE [--from N] [--force]\n"
         "      Copies kept copy N of that list (1 when not given; ASCII or full-width\n"
         "      digits) back over the save, after backing up the save's current bytes.\n"
         "      A copy too short to hold the money and the levels is refused unless\n"
         "      --force is given.\n"
         "      A deleted save is made anew from a copy that records it as its save.\n";
}
