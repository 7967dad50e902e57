#pragma once
// What the commands of jichuan-save share: the parsed command line, the entry each
// command has in the command table, and the helpers for their messages. A command is a
// routine over a parsed request; it prints to out and complains on error, one line each.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/file_system.h"
#include "editor/save_editor.h"

// The options a command may take besides --backup-dir and --help, as bits.
enum CommandOption : unsigned {
  kOptionJson = 1u << 0,
  kOptionDryRun = 1u << 1,
  kOptionFields = 1u << 2,  // --money, --level1 .. --level4
  kOptionForce = 1u << 3,
  kOptionAsTyped = 1u << 4,
  kOptionFrom = 1u << 5,  // --from N
};

struct CommandRequest {
  std::string command;
  std::vector<std::string> operands;  // as given, UTF-8: the saves, then any rows
  unsigned options = 0;               // the CommandOption bits given
  bool help = false;
  bool hasBackupFolder = false;
  std::string backupFolder;  // as given, UTF-8
  std::array<bool, kSaveFieldCount> fieldGiven{};
  std::array<std::string, kSaveFieldCount> fieldTexts;
  std::string fromText;  // --from's value, as given
  // Set before the command runs: an unfinished edit of its save was rolled back first.
  bool rolledBack = false;

  bool Has(CommandOption option) const { return (options & option) != 0; }
};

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

// The command table, in the order --help lists it.
extern const CommandEntry kCommandTable[];
extern const int kCommandCount;

// The edit commands and their help (edit_commands.cpp).
int ShowCommand(const CommandRequest& request, std::string* out, std::string* error);
int SetCommand(const CommandRequest& request, std::string* out, std::string* error);
int ItemsCommand(const CommandRequest& request, std::string* out, std::string* error);
std::string ShowHelp();
std::string SetHelp();
std::string ItemsHelp();
// The copies kept of a save and their restore (backup_command.cpp).
int BackupsCommand(const CommandRequest& request, std::string* out, std::string* error);
int RestoreCommand(const CommandRequest& request, std::string* out, std::string* error);
std::string BackupsHelp();
std::string RestoreHelp();

// --- helpers for the commands -----------------------------------------------------

// One line on error: "jichuan-save: " and the message.
void Complain(std::string* error, const std::string& message);
// A usage error: the complaint, and with --json also {"error": ...} on out. Answers 2.
int UsageError(const CommandRequest& request, const std::string& problem, std::string* out, std::string* error);
// The system's reason in words: "no such file or folder", "is a folder", ...
std::string FileErrorText(FileErrorKind kind);
// "cannot open SAVE: file too large ...": a save the editor refuses at the open.
std::string TooLargeText(const std::string& save);
// Why the seam refuses to open the file in this mode now (it is opened again to ask).
FileErrorKind WhyOpenFails(const std::string& systemPath, int mode);
// The folder set and items back up to, as the seam takes it; false with a problem when
// there is none or it cannot be named on this system.
bool BackupFolderOf(const CommandRequest& request, std::string* folder, std::string* problem);
// A whole decimal number as every number on the command line is read: an optional sign,
// then ASCII or full-width digits, nothing else; a huge one is capped at 10^15.
bool ReadWholeNumber(const std::string& text, std::int64_t* value);
// A catalogue row's id, spelt by the little-endian bytes of its two catalogue words.
std::string CatalogueId(int row);
// The catalogue's name of an id (GBK), or null when the id is none of its rows.
const char* CatalogueName(const std::string& id);
// A JSON string of UTF-8 text; each byte that is not UTF-8 becomes \ufffd.
std::string JsonText(const std::string& utf8);
