#pragma once
// Inside the editor: what keeps a save from being lost. The copy made from the open file,
// the history of earlier copies, and the journal of an edit that lets the next open roll
// an unfinished edit back.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/save_editor.h"

// The backup folder with a separator at its end; empty when none is set.
std::string BackupFolderOf(const SaveEditor& editor);
// The same, its levels made.
std::string PreparedBackupFolder(const SaveEditor& editor);
// The history folder inside it.
std::string HistoryFolder(const std::string& backupFolder);
// The folder of the working files inside it: journals and copies not yet whole.
std::string WorkFolder(const std::string& backupFolder);

// Writes the copy from the editor's open save: a temporary name, flushed, then renamed over
// the old copy, which goes into the history when it differs. Records the copy in the editor.
bool BackUpOpenSave(SaveEditor& editor, const std::string& folder, const std::string& name);
// A failed open still copies by path, as before; the copy gets ordinary attributes.
bool CopyByPath(const char* path, const std::string& folder, const std::string& name, std::int64_t now);
// The first folder of the backup folder's own (its working files, its history, the history's
// records) that is a symbolic link or a junction, without its separator; empty when none is.
// Nothing is written through one.
std::string LinkAmongOwnFolders(const std::string& backupFolder);
// The first of those folders that is there and is no folder, without its separator; empty
// when none is.
std::string FileAmongOwnFolders(const std::string& backupFolder);
// A backup name that would be one of those folders: no copy may take it.
bool IsReservedBackupName(const std::string& name);

// One part of an edit's result: a run of the backup's bytes, or new bytes.
struct ResultPart {
  bool fromBackup;
  std::int64_t from;
  std::int64_t count;
  std::string bytes;
};

enum class EditGuard {
  kJournalled,  // a journal is on disk: the edit may start
  kUnguarded,   // no verified backup (or journals are off): the edit goes on as before
  kRefused,     // the journal could not be written, or another run edits the save: nothing may be changed
};
// Before the first write of an edit whose complete result is `result`.
// A journalled edit holds the save's edit lock until FinishEdit or PutBackAfterFailedEdit.
EditGuard BeginEdit(SaveEditor& editor, const char* edit, const std::vector<ResultPart>& result,
                    const std::string& resultHash = std::string());
// After the edit is on disk: the journal goes.
void FinishEdit(SaveEditor& editor);
// After a failed edit: puts the save back from its backup unless it holds its old bytes.
// True when the save holds its bytes from before the edit; otherwise the journal stays.
bool PutBackAfterFailedEdit(SaveEditor& editor);
// Lets go of the lock an edit holds, if any.
void ReleaseEditLock(SaveEditor& editor);
// Flushes the open save when the safeguards ask for it.
bool FlushSave(const SaveEditor& editor);
