#include "cli/backup_command.h"

#include <cstdio>
#include <ctime>

#include "cli/save_command.h"
#include "cli/text_encoding.h"
#include "editor/save_editor.h"

namespace {

struct BackupRequest {
  std::string command;
  std::string save;
  std::string backupFolder;  // as given, UTF-8; empty for the default
  int from = 1;
};

bool ParseNumber(const std::string& text, int* number) {
  if (text.empty() || text.size() > 6) return false;
  *number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    *number = *number * 10 + (c - '0');
  }
  return *number >= 1;
}

// backups SAVE [--backup-dir DIR]; restore SAVE [--from N] [--backup-dir DIR]
bool ParseBackupRequest(const std::vector<std::string>& arguments, BackupRequest* request, std::string* problem) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    std::string value;
    bool hasValue = false;
    std::size_t equals = argument.find('=');
    if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      value = argument.substr(equals + 1);
      argument.resize(equals);
      hasValue = true;
    }
    bool isOption = argument == "--backup-dir" || argument == "--from";
    if (isOption && !hasValue) {
      if (i + 1 >= arguments.size()) {
        *problem = argument + " needs a value";
        return false;
      }
      value = arguments[++i];
    }
    if (argument == "--backup-dir") {
      request->backupFolder = value;
    } else if (argument == "--from" && request->command == "restore") {
      if (!ParseNumber(value, &request->from)) {
        *problem = "--from takes a copy's number from the list of backups, not " + value;
        return false;
      }
    } else if (argument.compare(0, 1, "-") == 0 && argument.size() > 1) {
      *problem = "unknown option " + argument;
      return false;
    } else if (request->command.empty()) {
      request->command = argument;
    } else if (request->save.empty()) {
      request->save = argument;
    } else {
      *problem = "unexpected " + argument;
      return false;
    }
  }
  if (request->save.empty()) *problem = request->command + " needs a save";
  return problem->empty();
}

std::string LocalTime(std::int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &time);
#else
  localtime_r(&time, &local);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string ListCopies(const std::vector<KeptCopy>& copies) {
  std::string text;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%3zu  %12lld bytes  ", i + 1, static_cast<long long>(copies[i].length));
    text += line + LocalTime(copies[i].modified) + "  " + Utf8FromGbk(copies[i].path) + "\n";
  }
  return text;
}

}  // namespace

bool IsBackupCommand(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i].compare(0, 1, "-") == 0) {
      if (arguments[i] == "--backup-dir") ++i;
      continue;
    }
    return arguments[i] == "backups" || arguments[i] == "restore";
  }
  return false;
}

std::string RollBackInterruptedEditNote(const std::string& path, const std::string& backupFolder,
                                        const std::string& saveForUser) {
  SaveEditor editor;
  editor.backupFolder = backupFolder;
  switch (RollBackInterruptedEdit(editor, path.c_str())) {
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
      return "jichuan-save: another save's unfinished change shares the backup name of " + saveForUser + "\n";
    case InterruptedEdit::kNone:
      break;
  }
  return std::string();
}

int RunBackupCommand(const std::vector<std::string>& arguments, std::string* out, std::string* error) {
  BackupRequest request;
  std::string problem;
  if (!ParseBackupRequest(arguments, &request, &problem)) {
    *error += "jichuan-save: " + problem + " (see jichuan-save --help)\n";
    return kStatusUsage;
  }
  std::string path, folder = request.backupFolder.empty() ? DefaultBackupFolder() : std::string();
  if (!SystemPathFromUtf8(request.save, &path)) {
    *error += "jichuan-save: cannot open " + request.save + " (its path is no path of this system)\n";
    return kStatusFailed;
  }
  if (!request.backupFolder.empty() && !SystemPathFromUtf8(request.backupFolder, &folder)) {
    *error += "jichuan-save: cannot use the backup folder " + request.backupFolder + "\n";
    return kStatusFailed;
  }
  if (folder.empty()) {
    *error += "jichuan-save: no backup folder: HOME is not set; give --backup-dir\n";
    return kStatusFailed;
  }
  SaveEditor editor;
  editor.backupFolder = folder;
  std::vector<KeptCopy> copies = KeptCopies(editor, path.c_str());
  if (request.command == "backups") {
    if (copies.empty()) {
      *error += "jichuan-save: no copies of " + request.save + " are kept\n";
      return kStatusFailed;
    }
    *out += ListCopies(copies);
    return kStatusDone;
  }
  *error += RollBackInterruptedEditNote(path, folder, request.save);
  if (static_cast<std::size_t>(request.from) > copies.size()) {
    *error += "jichuan-save: there is no copy " + std::to_string(request.from) + " of " + request.save +
              " (see jichuan-save backups)\n";
    return kStatusFailed;
  }
  std::string chosen = Utf8FromGbk(copies[static_cast<std::size_t>(request.from) - 1].path);
  switch (RestoreKeptCopy(editor, path.c_str(), request.from)) {
    case RestoreResult::kRestored:
      *out += "restored " + request.save + " from " + chosen + "\n";
      return kStatusDone;
    case RestoreResult::kNoSuchCopy:
      *error += "jichuan-save: there is no copy " + std::to_string(request.from) + " of " + request.save + "\n";
      break;
    case RestoreResult::kOpenFailed:
      *error += "jichuan-save: cannot open or back up " + request.save + "; nothing changed\n";
      break;
    case RestoreResult::kWriteFailed:
      *error += "jichuan-save: writing " + request.save + " failed; the save is as it was\n";
      break;
    case RestoreResult::kWriteFailedFileChanged:
      *error += "jichuan-save: writing " + request.save + " failed and the save could not be put back; restore it from " +
                Utf8FromGbk(editor.backupPath) + "\n";
      break;
  }
  return kStatusFailed;
}
