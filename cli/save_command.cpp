#include "cli/save_command.h"

#include <cstdio>

#include "cli/backup_command.h"
#include "cli/command.h"
#include "cli/text_encoding.h"
#include "commands/file_commands.h"

// One line per command; a command in a file of its own adds its line here.
const CommandEntry kCommandTable[] = {
    {"show", kOptionJson, 1, -1, ShowCommand, ShowHelp, true},
    {"set", kOptionJson | kOptionDryRun | kOptionFields | kOptionForce | kOptionAsTyped, 1, 1, SetCommand, SetHelp,
     true},
    {"items", kOptionJson | kOptionDryRun, 1, -1, ItemsCommand, ItemsHelp, true},
    // Listing touches no save; restore rolls back first and refuses a number the rollback moved.
    {"backups", 0, 1, 1, BackupsCommand, BackupsHelp, false},
    {"restore", kOptionFrom, 1, 1, RestoreCommand, RestoreHelp, true},
};
const int kCommandCount = static_cast<int>(sizeof kCommandTable / sizeof kCommandTable[0]);

void Complain(std::string* error, const std::string& message) { *error += "jichuan-save: " + message + "\n"; }

int UsageError(const CommandRequest& request, const std::string& problem, std::string* out, std::string* error) {
  std::string message = problem + " (see jichuan-save --help)";
  Complain(error, message);
  if (request.Has(kOptionJson)) *out += "{\"error\": " + JsonText(message) + "}\n";
  return kStatusUsage;
}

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
    if (folder->empty()) *problem = "no backup folder: HOME is not set; give --backup-dir";
    return !folder->empty();
  }
  if (!SystemPathFromUtf8(request.backupFolder, folder)) {
    *problem = "cannot use the backup folder " + request.backupFolder + ": its name has characters code page 936 cannot hold";
    return false;
  }
  return true;
}

namespace {

// The length of the UTF-8 character at the start of text, or 0 when its bytes are none
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8CharacterLength(const unsigned char* text, std::size_t left) {
  unsigned char lead = text[0];
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || length > left) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((text[k] & 0xC0) != 0x80) return 0;
  }
  if (lead == 0xE0 && text[1] < 0xA0) return 0;
  if (lead == 0xED && text[1] >= 0xA0) return 0;
  if (lead == 0xF0 && text[1] < 0x90) return 0;
  if (lead == 0xF4 && text[1] >= 0x90) return 0;
  return length;
}

}  // namespace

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

std::string CatalogueId(int row) {
  std::string id;
  for (int word = 0; word < 2; ++word) {
    for (int i = 0; i < 4; ++i) id += static_cast<char>(kItemCatalogueWords[2 * row + word] >> (8 * i));
  }
  return id;
}

const char* CatalogueName(const std::string& id) {
  for (int row = 0; row < kItemCount; ++row) {
    if (id == CatalogueId(row)) return kItemCatalogueNames[row];
  }
  return nullptr;
}

namespace {

std::string HelpText() {
  std::string text =
      "usage: jichuan-save [--backup-dir DIR] COMMAND SAVE... [options]\n"
      "\n"
      "Shows and edits a save of the game in place, as the editor's window does.\n"
      "\n"
      "Commands:\n";
  for (int i = 0; i < kCommandCount; ++i) text += kCommandTable[i].help();
  text +=
      "\n"
      "  Before any command touches a save, an edit that an earlier run began and did\n"
      "  not finish (a journal beside the backup tells) is rolled back from the\n"
      "  backup, and standard error says so.\n"
      "\n"
      "Options:\n"
      "  --backup-dir DIR  where set and items copy the save before changing it,\n"
      "                    made if missing; by default\n"
      "                    " +
      DefaultBackupFolderForHelp() +
      "\n"
      "                    The copy takes the last 11 bytes of the save's path as\n"
      "                    its name, or the save's own file name when those are no\n"
      "                    plain file name, and is replaced on every open. Without\n"
      "                    a copy on disk the save is not changed.\n"
      "  --json            results as JSON (show, set, items)\n"
      "  --dry-run         set and items: say what would change, change nothing\n"
      "  --force           set: store a value outside the field's range\n"
      "  --as-typed        set: read texts as the window reads its boxes\n"
      "  --help            this text\n"
      "\n"
      "Catalogue rows:\n";
  for (int row = 0; row < kItemCount; ++row) {
    char number[8];
    std::snprintf(number, sizeof number, "  %2d  ", row);
    text += number;
    text += CatalogueId(row);
    text += "  " + Utf8FromGbk(kItemCatalogueNames[row]);
    text += '\n';
  }
  text +=
      "\n"
      "Texts and paths on the command line are UTF-8; the save holds texts in code\n"
      "page 936. Output is UTF-8. In --json output each byte of a text that is not\n"
      "UTF-8 (a file name's, where the system allows such names) is written as\n"
      "\\ufffd; a usage error with --json prints {\"error\": MESSAGE}.\n"
      "\n"
      "Exit status: 0 done; 1 a save could not be opened, read, backed up or written,\n"
      "or has no bag (fewer than four end-of-list markers; show still prints what it\n"
      "read), with one line on standard error naming the file and the system's reason;\n"
      "2 a usage error, naming the option and the text.\n";
  return text;
}

const CommandEntry* FindCommand(const std::string& name) {
  for (int i = 0; i < kCommandCount; ++i) {
    if (name == kCommandTable[i].name) return &kCommandTable[i];
  }
  return nullptr;
}

struct FlagOption {
  const char* name;
  CommandOption bit;
};
const FlagOption kFlagOptions[] = {
    {"--json", kOptionJson},
    {"--dry-run", kOptionDryRun},
    {"--force", kOptionForce},
    {"--as-typed", kOptionAsTyped},
};

int FieldIndex(const std::string& option) {
  for (int i = 0; i < kSaveFieldCount; ++i) {
    if (option == std::string("--") + kSaveFields[i].name) return i;
  }
  return -1;
}

// Options may stand anywhere, as --name VALUE or --name=VALUE; "--" ends them.
bool ParseRequest(const std::vector<std::string>& arguments, CommandRequest* request, std::string* problem) {
  bool optionsEnded = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument.compare(0, 1, "-") != 0) {
      if (request->command.empty()) {
        request->command = argument;
      } else {
        request->operands.push_back(argument);
      }
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    std::size_t equals = argument.find('=');
    if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      value = argument.substr(equals + 1);
      argument.resize(equals);
      hasValue = true;
    }
    if (argument == "--help" || argument == "-h") {
      request->help = true;
      continue;
    }
    bool isFlag = false;
    for (const FlagOption& flag : kFlagOptions) {
      if (argument != flag.name) continue;
      if (hasValue) {
        *problem = argument + " takes no value";
        return false;
      }
      request->options |= flag.bit;
      isFlag = true;
    }
    if (isFlag) continue;
    int field = FieldIndex(argument);
    if (argument != "--backup-dir" && argument != "--from" && field < 0) {
      *problem = "unknown option " + argument;
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= arguments.size()) {
        *problem = argument + " needs a value";
        return false;
      }
      value = arguments[++i];
    }
    if (argument == "--from") {
      request->options |= kOptionFrom;
      request->fromText = value;
    } else if (field >= 0) {
      request->options |= kOptionFields;
      request->fieldGiven[field] = true;
      request->fieldTexts[field] = value;
    } else {
      request->hasBackupFolder = true;
      request->backupFolder = value;
    }
  }
  return true;
}

bool CheckRequest(const CommandRequest& request, const CommandEntry* entry, std::string* problem) {
  if (entry == nullptr) {
    *problem = request.command.empty() ? "no command given" : "unknown command " + request.command;
    return false;
  }
  int operands = static_cast<int>(request.operands.size());
  if (operands < entry->minimumOperands) {
    *problem = request.command + " needs a save";
    return false;
  }
  if (entry->maximumOperands >= 0 && operands > entry->maximumOperands) {
    *problem = "unexpected " + request.operands[static_cast<std::size_t>(entry->maximumOperands)];
    return false;
  }
  if (request.hasBackupFolder && request.backupFolder.empty()) {
    *problem = "--backup-dir needs a folder, not an empty text";
    return false;
  }
  for (const std::string& operand : request.operands) {
    if (operand.empty()) {
      *problem = "an empty text names no save";
      return false;
    }
  }
  unsigned refused = request.options & ~entry->options;
  if (refused == 0) return true;
  if ((refused & kOptionFields) != 0) {
    *problem = "field options belong to set";
    return false;
  }
  for (const FlagOption& flag : kFlagOptions) {
    if ((refused & flag.bit) != 0) *problem = std::string(flag.name) + " does not go with " + request.command;
  }
  if ((refused & kOptionFrom) != 0) *problem = "--from does not go with " + request.command;
  return false;
}

// A look or an edit must not find a save half edited: whatever an earlier run left
// unfinished is rolled back first, and standard error says so.
// Answers false when a save must be checked by hand first: then nothing goes ahead.
// `rolledBack` learns whether an edit was rolled back.
bool RollBackInterruptedEdits(const CommandRequest& request, std::string* error, bool* rolledBack) {
  std::string folder, problem;
  if (!BackupFolderOf(request, &folder, &problem)) return true;  // the command itself says why
  std::size_t saves = request.command == "show" ? request.operands.size() : 1;
  bool goAhead = true;
  for (std::size_t i = 0; i < saves && i < request.operands.size(); ++i) {
    std::string path;
    bool stop = false, rolled = false;
    if (SystemPathFromUtf8(request.operands[i], &path)) {
      *error += RollBackInterruptedEditNote(path, folder, request.operands[i], &stop, &rolled);
    }
    goAhead = goAhead && !stop;
    *rolledBack = *rolledBack || rolled;
  }
  return goAhead;
}

}  // namespace

int RunSaveCommand(const std::vector<std::string>& arguments, std::string* out, std::string* error) {
  CommandRequest request;
  std::string problem;
  bool parsed = ParseRequest(arguments, &request, &problem);
  if (request.help) {
    *out += HelpText();
    return kStatusDone;
  }
  const CommandEntry* entry = FindCommand(request.command);
  if (!parsed || !CheckRequest(request, entry, &problem)) return UsageError(request, problem, out, error);
  if (entry->rollsBackFirst && !RollBackInterruptedEdits(request, error, &request.rolledBack)) return kStatusFailed;
  return entry->run(request, out, error);
}
