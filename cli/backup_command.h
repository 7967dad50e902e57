#pragma once
// The journal check that jichuan-save's commands make before they touch a save. The
// commands for the copies kept of a save (backups, restore) are rows of the command table.
#include <string>

// The line for standard error when the save lies where its backup would go, however
// either is spelled; nothing when it does not.
std::string SaveIsItsOwnBackupNote(const std::string& path, const std::string& backupFolder,
                                   const std::string& saveForUser);

// Rolls back an edit that the save's journal shows unfinished. Answers a line for standard
// error saying what was found and done, or nothing when there was nothing to do. `stop`
// learns whether the command must go no further (the save is to be checked, or another
// save's journal blocks it).
std::string RollBackInterruptedEditNote(const std::string& path, const std::string& backupFolder,
                                        const std::string& saveForUser, bool* stop, bool* rolledBack = nullptr);
// That a folder of the backup folder's own (its working files, its history) is a link,
// which nothing is written through, for a message.
std::string LinkedFolderText(const std::string& folder);
// The same for one that is a file (an older build kept a save's copy under its name).
std::string FileForFolderText(const std::string& folder);
