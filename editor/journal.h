#pragma once
// The journal of an edit: written and flushed before the edit's first write, blanked after
// its last, and locked meanwhile, so that the next open can tell an edit a killed run left
// unfinished and roll it back from the verified backup.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/save_file.h"

// One part of an edit's result: a run of the backup's bytes, or new bytes.
struct ResultPart {
  bool fromBackup;
  std::int64_t from;
  std::int64_t count;
  std::string bytes;
};

enum class EditGuard {
  kJournalled,  // a journal is on disk: the edit may start
  kUnguarded,   // no backup was made at the open (or journals are off): the edit goes on as before
  kRefused,     // the journal could not be written, or another run edits the save: nothing may be changed
};
// Before the first write of an edit whose complete result is `result`, made of the backup's
// bytes: the backup holds the save as it is. A journalled edit holds the save's edit lock
// (taken here unless the editor holds it) until FinishEdit or PutBackAfterFailedEdit.
EditGuard BeginEdit(SaveEditor& editor, const char* edit, const std::vector<ResultPart>& result,
                    const std::string& resultHash = std::string());
// After the edit is on disk: the journal goes.
void FinishEdit(SaveEditor& editor);
// Before the backup is replaced: a journal blanked after its edit is blank on disk too, or a
// power cut could bring a finished edit's journal back beside a backup it does not describe.
// False when its flush fails.
bool FlushBlankedJournal(const SaveEditor& editor);
// After a failed edit: puts the save back from its backup unless it holds its old bytes.
// True when the save holds its bytes from before the edit; otherwise the journal stays.
bool PutBackAfterFailedEdit(SaveEditor& editor);
// The save's edit lock, taken for the editor's save (by its save path) before the checks an
// edit makes and held until the edit is over, so that no other run edits the save between
// them. Its file is made when missing. kHeld also when the editor holds it already; kNone
// when the save can have no journal, or the lock's file cannot be had.
enum class EditLock { kHeld, kBusy, kNone };
EditLock TakeEditLock(SaveEditor& editor);
// Lets go of the lock an edit holds, if any.
void ReleaseEditLock(SaveEditor& editor);

// What the journal check found of an edit that an earlier run began and did not finish.
enum class InterruptedEdit {
  kNone,
  kRolledBack,        // the save was put back from its backup
  kBackupIncomplete,  // the backup does not match its journal: nothing was restored
  kRestoreFailed,     // the save could not be written: the journal stays for the next open
  kOtherSave,         // the journal is another save's of the same backup name: no copy is made
  kBusy,              // another run is changing the save now: its journal is left alone
};

// What an open does when the journal under the save's backup name is another save's.
enum class OtherSavesJournal {
  kOpenWithoutBackup,  // the save opens, without a copy, and the user is told so
  kStop,               // the open goes no further
};
// Whether an open stops at what the journal check found: always for a save to be checked
// or one another run is changing; for another save's journal as the caller chooses.
bool OpenStopsAt(InterruptedEdit found, OtherSavesJournal otherSave);

// Of a journal that belongs to another save: where it is and the save it names.
struct JournalOwner {
  std::string journalPath;
  std::string savePath;
};
// The journal check that OpenSave makes first, on its own: for a look at a save that must
// not find it half edited. Rolls back an edit the save's journal shows unfinished. It holds
// the save's edit lock while it looks (the editor's, when the editor holds it for this save).
// The journal is found by the save's full path or, where the system tells it, by the file
// itself, under whatever name its edit was made.
// `owner`, when given, learns whose journal blocks the save (kOtherSave).
// `staleJournalDropped`, when given, learns whether a journal went whose edit cannot have
// left the save as it is (a newer save took its place): the save was left alone (kNone).
InterruptedEdit RollBackInterruptedEdit(const SaveEditor& editor, const char* path, JournalOwner* owner = nullptr,
                                        bool* staleJournalDropped = nullptr);
