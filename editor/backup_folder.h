#pragma once
// The backup folder: the name a save's copy gets there, the names no copy may take, and
// the folders the backup folder keeps for itself (its working files, its history and the
// history's records). Names are byte strings in the system's path encoding.
#include <string>

#include "commands/file_system.h"

// The program's backup folder.
extern const char kDefaultBackupFolder[];

// The working files' endings: each its own, so that no two saves' working files share a
// name. A copy not yet whole, an edit's journal, a kept copy taken aside for a restore,
// bytes found after an unfinished edit on their way to the history, and the record of the
// backup folder's copy while it is written.
constexpr char kPartialSuffix[] = ".partial";
constexpr char kJournalSuffix[] = ".journal";
constexpr char kRestoringSuffix[] = ".restoring";
constexpr char kKeepingSuffix[] = ".keeping";
constexpr char kNewOriginSuffix[] = ".origin-new";
// A kept copy's record ends so, and the history's folder of records is named so.
constexpr char kOriginSuffix[] = ".origin";

// The name the backup gets: the rightmost 11 bytes of the path when they are a plain file
// name, else the path's own file name; empty when that is no plain file name either.
std::string BackupName(const char* path, PathEncoding encoding);
// A backup name that would be one of the backup folder's own folders: no copy may take it.
bool IsReservedBackupName(const std::string& name);

// The backup folder with a separator at its end; empty when none is set.
std::string BackupFolderOf(const std::string& folder, PathEncoding encoding);
// The same, its levels made.
std::string PreparedBackupFolder(const std::string& folder, PathEncoding encoding);
// The history folder inside it, with its separator.
std::string HistoryFolder(const std::string& backupFolder);
// The folder of the history entries' records inside the history folder, with its separator.
std::string EntryOriginsFolder(const std::string& historyFolder);
// The folder of the working files inside the backup folder: journals and copies not yet whole.
std::string WorkFolder(const std::string& backupFolder);

// The folder named with its separator is a link: what is written there lands where it points.
bool IsLinkedFolder(const std::string& folder);
// Makes the working folder; false when it is a link: nothing is to be written through it.
bool PrepareWorkFolder(const std::string& backupFolder);
// The first folder of the backup folder's own that is a symbolic link or a junction,
// without its separator; empty when none is. Nothing is written through one.
std::string LinkAmongOwnFolders(const std::string& backupFolder);
// The first of those folders that is there and is no folder, without its separator; empty
// when none is.
std::string FileAmongOwnFolders(const std::string& backupFolder);
// Removes the working files a killed run may have left for the backup name, all but its journal.
void RemoveStaleWorkingFiles(const std::string& backupFolder, const std::string& name);
