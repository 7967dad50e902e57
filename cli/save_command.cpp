#include "cli/save_command.h"

#include <cstdio>

#include "cli/backup_command.h"
#include "cli/edit_commands.h"
#include "cli/platform.h"

namespace {

// Answers the exit status (SaveCommandStatus).
using CommandRoutine = int (*)(const CommandRequest& request, std::string* out, std::string* error);

struct CommandEntry {
  const char* name;
  unsigned options;  // CommandOption bits it accepts
  int minimumOperands;
  int maximumOperands;  // -1: no limit
  CommandRoutine run;
  std::string (*help)();  // its paragraph in --help, UTF-8, each line indented by two spaces
  // An edit that an earlier run left unfinished is rolled back before the command runs.
  bool rollsBackFirst;
};

// One line per command, in the order --help lists them; a command in a file of its own
// adds its line here.
const CommandEntry kCommandTable[] = {
    {"show", kOptionJson, 1, -1, ShowCommand, ShowHelp, true},
    {"set", kOptionJson | kOptionDryRun | kOptionFields | kOptionForce | kOptionAsTyped, 1, 1, SetCommand, SetHelp,
     true},
    {"items", kOptionJson | kOptionDryRun, 1, -1, ItemsCommand, ItemsHelp, true},
    // Listing touches no save; restore rolls back first and refuses a number the rollback moved.
    {"backups", 0, 1, 1, BackupsCommand, BackupsHelp, false},
    {"restore", kOptionFrom | kOptionForce, 1, 1, RestoreCommand, RestoreHelp, true},
};
const int kCommandCount = static_cast<int>(sizeof kCommandTable / sizeof kCommandTable[0]);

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
      "  backup, and standard error says so. If another program changes the save\n"
      "  between set's or items' read and their write, nothing is written, the\n"
      "  other program's bytes stay, and the exit status is 1.\n"
      "\n"
      "Options:\n"
      "  --backup-dir DIR  where set and items copy the save before changing it,\n"
      "                    made if missing (its . and .. levels resolved first);\n"
      "                    by default\n"
      "                    " +
      DefaultBackupFolderForHelp() +
      "\n"
      "                    The copy takes the last 11 bytes of the save's path as\n"
      "                    its name, or the save's own file name when those are no\n"
      "                    plain file name, and is replaced on every open. Without\n"
      "                    a copy on disk the save is not changed.\n"
      "  --json            results as JSON (show, set, items)\n"
      "  --dry-run         set and items: say what would change, change nothing\n"
      "  --force           set: store a value outside the field's range; restore:\n"
      "                    restore a copy too short to hold the money and the levels\n"
      "  --as-typed        set: store texts unchecked, read as the editor's first\n"
      "                    versions read a box\n"
      "  --help            this text\n"
      "  An option's value is given once: a second one is a usage error.\n"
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
      "page 936. Output is UTF-8 (on a Windows console, the console's own UTF-16).\n"
      "A control byte of a name, an id or a text given, and outside --json a byte\n"
      "that is not UTF-8, is written as \\xNN. In --json output each byte of a text\n"
      "that is not UTF-8 (a file name's, where the system allows such names) is\n"
      "written as \\ufffd; a usage error with --json prints {\"error\": MESSAGE}.\n"
      "\n"
      "Exit status: 0 done; 1 a save could not be opened, read, backed up or written,\n"
      "or has no bag (fewer than four end-of-list markers; show still prints what it\n"
      "read), with one line on standard error naming the file and the system's reason;\n"
      "2 a usage error, naming the option and the text; 3 another edit of the save\n"
      "(the editor's window or another jichuan-save) was running, nothing changed.\n";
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

// Options may stand anywhere, as --name VALUE or --name=VALUE; "--" ends them. An option
// with a value may be given once: which of two values was meant cannot be told.
bool ParseRequest(const std::vector<std::string>& arguments, CommandRequest* request, std::string* problem) {
  bool optionsEnded = false;
  std::vector<std::string> valued;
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
      // A following option is a value forgotten, not the value: taking it would drop a
      // --dry-run (--name=--text still gives such a text on purpose).
      if (i + 1 >= arguments.size() || arguments[i + 1].compare(0, 2, "--") == 0) {
        *problem = argument + " needs a value";
        return false;
      }
      value = arguments[++i];
    }
    for (const std::string& given : valued) {
      if (given != argument) continue;
      *problem = argument + " is given twice";
      return false;
    }
    valued.push_back(argument);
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
// Answers kStatusDone to go ahead; kStatusFailed when a save must be checked by hand first,
// kStatusBusy when another edit of it is running: then nothing goes ahead.
// `rolledBack` learns whether an edit was rolled back.
int RollBackInterruptedEdits(const CommandRequest& request, std::string* error, bool* rolledBack) {
  std::string folder, problem;
  if (!BackupFolderOf(request, &folder, &problem)) return kStatusDone;  // the command itself says why
  std::size_t saves = request.command == "show" ? request.operands.size() : 1;
  int status = kStatusDone;
  for (std::size_t i = 0; i < saves && i < request.operands.size(); ++i) {
    std::string path;
    bool stop = false, rolled = false, busy = false;
    if (SystemPathFromUtf8(request.operands[i], &path)) {
      *error += RollBackInterruptedEditNote(path, folder, request.operands[i], &stop, &rolled, &busy);
    }
    if (stop && status != kStatusFailed) status = busy ? kStatusBusy : kStatusFailed;
    *rolledBack = *rolledBack || rolled;
  }
  return status;
}

}  // namespace

namespace {

int RunRequest(const std::vector<std::string>& arguments, CommandRequest* parsedRequest, std::string* out,
               std::string* error) {
  CommandRequest& request = *parsedRequest;
  std::string problem;
  bool parsed = ParseRequest(arguments, &request, &problem);
  if (request.help) {
    *out += HelpText();
    return kStatusDone;
  }
  const CommandEntry* entry = FindCommand(request.command);
  if (!parsed || !CheckRequest(request, entry, &problem)) return UsageError(request, problem, out, error);
  if (entry->rollsBackFirst) {
    int status = RollBackInterruptedEdits(request, error, &request.rolledBack);
    if (status != kStatusDone) return status;
  }
  return entry->run(request, out, error);
}

}  // namespace

int RunSaveCommand(const std::vector<std::string>& arguments, std::string* out, std::string* error) {
  CommandRequest request;
  std::string text, complaint;
  int status = RunRequest(arguments, &request, &text, &complaint);
  for (const std::string& skipped : TakeSkippedFolderEntries()) {
    Complain(&complaint, "left " + skipped +
                             " alone: code page 936 cannot say its name exactly, so it is neither listed nor pruned");
  }
  // Names and ids come from files and the command line: their bytes reach a terminal only
  // escaped. JSON escapes its own.
  *out += request.Has(kOptionJson) && !request.help ? text : TerminalLines(text);
  *error += TerminalLines(complaint);
  return status;
}
