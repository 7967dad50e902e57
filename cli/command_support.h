#pragma once
// What the commands of jichuan-save share: the parsed command line, the exit statuses and
// the helpers for their messages and for the journal check made before a save is touched.
// A command is a routine over a parsed request; it prints to out and complains on error,
// one line each.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/file_system.h"
#include "editor/save_editor.h"

// kStatusBusy: another edit of the save (the window's or another run's) held it; nothing
// changed, and the same command may simply be run again.
enum SaveCommandStatus : int { kStatusDone = 0, kStatusFailed = 1, kStatusUsage = 2, kStatusBusy = 3 };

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
// The folder set and items back up to, as the seam takes it, made absolute and plain (no
// . or .. levels); false with a problem when there is none or it cannot be named on this
// system.
bool BackupFolderOf(const CommandRequest& request, std::string* folder, std::string* problem);
// A whole decimal number as every number on the command line is read: an optional sign,
// then ASCII or full-width digits, nothing else; a huge one is capped at 10^15.
bool ReadWholeNumber(const std::string& text, std::int64_t* value);
// A catalogue row's id, spelt by the little-endian bytes of its two catalogue words.
std::string CatalogueId(int row);
// The catalogue's name of an id (GBK), or null when the id is none of its rows.
const char* CatalogueName(const std::string& id);
// A text from outside (a name, an id, a path) for a line on a terminal: each control byte
// (C0 with the line end, DEL, C1) and each byte that is not UTF-8 is written as \xNN.
std::string TerminalText(const std::string& utf8);
// The same for whole output, whose line ends are the tool's own and kept; the texts from
// outside in it were put in through TerminalText, so none of theirs is left.
std::string TerminalLines(const std::string& utf8);
// A JSON string of UTF-8 text; each byte that is not UTF-8 becomes \ufffd.
std::string JsonText(const std::string& utf8);

// The line for standard error when the save lies where its backup would go, however
// either is spelled; nothing when it does not.
std::string SaveIsItsOwnBackupNote(const std::string& path, const std::string& backupFolder,
                                   const std::string& saveForUser);
// Rolls back an edit that the save's journal shows unfinished. Answers a line for standard
// error saying what was found and done, or nothing when there was nothing to do. `stop`
// learns whether the command must go no further (the save is to be checked, another save's
// journal blocks it, or another edit of the save is running: then `busy` is set too).
std::string RollBackInterruptedEditNote(const std::string& path, const std::string& backupFolder,
                                        const std::string& saveForUser, bool* stop, bool* rolledBack = nullptr,
                                        bool* busy = nullptr);
// "another edit of SAVE is running now ...; nothing changed": the line for kStatusBusy.
std::string AnotherEditRunningText(const std::string& saveForUser);
// Why a backup failed, asked afterwards of the backup folder and its own folders (working
// files, history): the first that refuses a new file, said as
// "cannot write in FOLDER: REASON". Empty when each takes one or is not there yet.
std::string UnwritableBackupFolderText(const std::string& backupFolder);
// That a folder of the backup folder's own (its working files, its history) is a link,
// which nothing is written through, for a message.
std::string LinkedFolderText(const std::string& folder);
// The same for one that is a file (an older build kept a save's copy under its name).
std::string FileForFolderText(const std::string& folder);
