#pragma once
// jichuan-save's commands for the copies kept of a save: `backups SAVE` lists them, newest
// first; `restore SAVE [--from N]` copies one back over the save. And the journal check
// that every command makes before it touches a save.
#include <string>
#include <vector>

// The arguments name one of the commands of this file.
bool IsBackupCommand(const std::vector<std::string>& arguments);
// As RunSaveCommand: UTF-8 arguments with the program's name first; answers the exit status.
int RunBackupCommand(const std::vector<std::string>& arguments, std::string* out, std::string* error);
// Rolls back an edit that the save's journal shows unfinished. Answers a line for standard
// error saying what was found and done, or nothing when there was nothing to do.
std::string RollBackInterruptedEditNote(const std::string& path, const std::string& backupFolder,
                                        const std::string& saveForUser);
