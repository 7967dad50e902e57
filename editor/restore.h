#pragma once
// The copies kept of a save, listed and put back over it.
#include <string>
#include <vector>

#include "editor/history.h"
#include "editor/save_editor.h"

// The copies kept of the save at a path (KeptCopy: first the backup folder's copy, then the
// history's, newest first); none when it can have no copy.
std::vector<KeptCopy> KeptCopies(const SaveEditor& editor, const char* savePath);

enum class RestoreResult {
  kRestored,
  kMadeAnew,      // the save was missing: the copy became the save, and nothing was backed up
  kNoSuchCopy,
  kNoSave,        // the save cannot be opened, nor is it simply missing: nothing changed
  kOriginUnknown, // the save is missing and the copy does not record which save it is of: nothing made
  kOtherSave,     // the copy was kept of another save of the same backup name: nothing changed
  kOpenFailed,    // the save could not be opened or backed up: nothing changed
  kJournalFailed, // the journal that guards the restore could not be written: nothing changed
  kWriteFailed,   // the save is as it was
  kWriteFailedFileChanged,  // the save could not be put back: its journal stays
};
// Copies kept copy `number` (1 for the first of KeptCopies) over the save, after backing up
// the save's current bytes as an open does. Closes the save. A deleted save is made anew
// from a copy recorded as its own.
RestoreResult RestoreKeptCopy(SaveEditor& editor, const char* savePath, int number);
